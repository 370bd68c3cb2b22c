/*
 * Holds the one installed context in an atomic pointer and, while it is null, answers for a
 * missing device: 0 units, settings off and no effect lists.
 */
#include "protocol/patch/PatchQueryContext.h"

#include "protocol/effects/VdlEffect.h"

#include <atomic>

namespace
{
class NoDeviceContext : public PatchQueryContext
{
public:
    int getMaxUnits() const override { return 0; }
    uint32_t getDeviceId() const override { return 0; }
    bool isGlobalSettingOn (int) const override { return false; }
    VdlEffectList* getDeviceEffects() const override { return nullptr; }
    const VdlEffectList* getCurrentModelEffects() const override { return nullptr; }
    VdlEffect* getBypassEffect() const override
    {
        // Built once on first use and shared by every caller.
        static VdlEffect* const bypass = [] {
            static VdlEffect record;
            record.name = "Bypass";
            record.loadState = VdlEffect::loadFailed; // nothing to load
            return &record;
        }();
        return bypass;
    }
    unsigned unitIndexOfSlot (unsigned slot) const override { return slot; }
};

const NoDeviceContext noDevice;
std::atomic<const PatchQueryContext*> installed { nullptr };
} // namespace

const PatchQueryContext& PatchQueryContext::current()
{
    // Loaded once: a second load could return null if uninstall() ran in between.
    const auto* context = installed.load();
    return context != nullptr ? *context : noDevice;
}

void PatchQueryContext::install (const PatchQueryContext* context)
{
    installed = context;
}

void PatchQueryContext::uninstall (const PatchQueryContext* context)
{
    // Swaps only if context is still installed, so a departing one cannot push out its successor.
    installed.compare_exchange_strong (context, nullptr);
}
