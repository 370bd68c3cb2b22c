#pragma once

#include <cstdint>

class VdlEffect;
class VdlEffectList;

// What the patch queries need to know about the connected device. The controller implements it
// and installs itself; until then (and after) a context without a device answers.
class PatchQueryContext
{
public:
    virtual ~PatchQueryContext() = default;

    // Units a patch can hold on the connected device: 0 unless connected, else 9 or 11.
    virtual int getMaxUnits() const = 0;
    virtual uint32_t getDeviceId() const = 0;
    // The on/off global settings of the device, by setting type (10 and 11 here).
    virtual bool isGlobalSettingOn (int type) const = 0;
    // The effects on the device; null when there is no such list.
    virtual VdlEffectList* getDeviceEffects() const = 0;
    // The current model's effect list from the server; null when no model is known.
    virtual const VdlEffectList* getCurrentModelEffects() const = 0;
    // The placeholder that stands for an empty slot (id 0).
    virtual VdlEffect* getBypassEffect() const = 0;
    // The unit of the editing patch that occupies the slot.
    virtual unsigned unitIndexOfSlot (unsigned slot) const = 0;

    static const PatchQueryContext& current();
    // Installs the context the queries use; null puts back the one without a device. The
    // installed object must outlive every query that may still run.
    static void install (const PatchQueryContext* context);
    // Puts back the context without a device, only while `context` is the one installed.
    static void uninstall (const PatchQueryContext* context);
};
