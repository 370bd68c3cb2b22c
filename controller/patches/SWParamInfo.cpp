#include "controller/core/SW.h"
#include "controller/patches/ParamInfoReply.h"
#include "controller/patches/PatchCommandIds.h"

#include "online/ServerModel.h"
#include "protocol/effects/EffectRegistry.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"

using namespace PatchCommandIds;

namespace
{
constexpr uint32_t firstIrId = 0x1B000010;
constexpr uint64_t newRecordVersion = 100;

bool isIrName (const std::string& name)
{
    return name.size() >= 2 && name[0] == 'I' && name[1] == 'R';
}
} // namespace

void SW::paramInfoStarted()
{
    irRecordsThisRun = 0;
}

void SW::paramInfoReceived (Command& command, const SysExMessage& reply)
{
    if (reply != sysExTemplates[effectMessageTemplate])
        return; // the end message completes the run
    // Asked for again before the message is read, so one bad message does not stall the list.
    command.replyIndex -= 1;
    command.requestIndex -= 1;

    const auto info = ParamInfoReply::read (reply);
    // The n-th IR record of a run is slot n's: its id follows the slot, whoever made the record.
    const bool ir = isIrName (info.fileName);
    const uint32_t irId = ir ? firstIrId + irRecordsThisRun++ : 0;
    VdlEffect* effect = deviceEffects.findByFile (info.fileName, 0);
    if (effect == nullptr)
    {
        bool created = false;
        effect = deviceEffects.findOrCreate (info.fileName, newRecordVersion, &created);
        int expected = VdlEffect::loadNew;
        if (created && effect->loadState.compare_exchange_strong (expected, VdlEffect::loadQueued))
        {
            // Queued before it is filled: no one else writes it, no loader reads it half-made.
            effect->availability = 0;
            if (ir)
            {
                effect->isDeviceIr = true;
                effect->id = irId;
                effect->versionText = "IR";
                if (const auto* model = getCurrentModel())
                    effect->dspLoad = model->ir_processload;
                effect->capabilities.generationBits = 12;
                effect->capabilities.featureMask = 0x100000001ull;
                effect->capabilities.versions[0] = 0x80;
                effect->capabilities.versions[32] = 0x80;
            }
            debugLog ("Creating VDL %s [0x%X] [cat: %s]\n", info.fileName.c_str(), (unsigned) effect->id,
                      effect->versionText.c_str());
            try
            {
                EffectRegistry::instance().startLoader (*effect);
            }
            catch (const std::exception&)
            {
                effect->loadState = VdlEffect::loadFailed;
            }
        }
        else if (! created)
        {
            // Made by another thread meanwhile: loaded again only when no loader has it.
            effect->availability = 0;
            int failed = VdlEffect::loadFailed;
            effect->loadState.compare_exchange_strong (failed, VdlEffect::loadNew);
            effect->startLoading(); // from state 0 only
        }
    }

    std::lock_guard<std::recursive_mutex> guard (dataLock);
    if (ir && effect->isDeviceIr)
        effect->id = irId;
    effect->deviceRecord = info.deviceRecord;
    effect->deviceByte = info.deviceByte;
    effect->deviceParams = info.params;
}
