#pragma once

#include "EffectListFixture.h"

#include "library/effects/EffectPoolComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace strumwell::test
{
// The showcase model's thirty effects on the fixture server and a device holding part of them:
// categories 26 to 31, an empty record, a removed module, favourites, one older than the
// server's and one the device cannot run. The controller has read the device's list.
class EffectPageFixture : public EffectListFixture
{
protected:
    static constexpr std::array<uint8_t, 4> showcase { 0x6E, 0x00, 0x15, 0x00 };
    static constexpr uint32_t modelId = 0x6E001500;

    EffectPageFixture() : EffectListFixture (showcase) {}

    void SetUp() override;
    void TearDown() override;

    // The device's list as the fixture gives it, then read by the controller.
    static juce::MemoryBlock deviceList();
    void sync();

    VdlEffect* model (const std::string& fileName) { return libraryEffect (modelId, fileName); }
    VdlEffect* onDevice (uint32_t id);
    // The installed byte and favourite byte of the device file's record of that id (-1: none).
    int installedByte (uint32_t id);
    int favoriteByte (uint32_t id);
    void setUsage (uint32_t id, int32_t usage);
    // Runs the message loop until the condition holds.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000);
    // Lets pending notifications reach the components.
    void settle();

    // The pool's items: the group of that name (opened), the effect row of that id in any group
    // (every group opened).
    static EffectPoolItem* group (EffectPoolComponent& pool, const juce::String& name);
    static EffectPoolItem* effectItem (EffectPoolComponent& pool, uint32_t id);
};

// Ids of the showcase effects (low 24 bits 0x2xx; the top byte is the category).
namespace showcaseIds
{
constexpr uint32_t comp = 0x01000201, limiter = 0x01000202, gate = 0x01000203, wah = 0x02000204,
                   eq = 0x02000205, overdrive = 0x03000206, boost = 0x03000207, dist = 0x03000208,
                   fuzz = 0x03000209, chorus = 0x0400020A, flanger = 0x0400020B, delay = 0x0500020E,
                   tape = 0x0500020F, hall = 0x06000211, plate = 0x06000214, shimmer = 0x06000215,
                   mystery = 0x07000216, noName = 0x07000217, system = 0x1A00021A, ir = 0x1B00021B,
                   cab = 0x1C00021C, hidden = 0x1E00021E, special = 0x1F00021F;
}
} // namespace strumwell::test
