#pragma once

#include <string>
#include <tuple>
#include <vector>

class DevicePatch;

// What the controller tells the user interface. Every default does nothing, so a delegate
// overrides only what it uses. Calls arrive on threads other than the message thread; a delegate
// that touches components hops there with callAsync and a SafePointer, never with a blocking call.
class StrumwellDeviceDelegate
{
public:
    // Display name, old version text, new version text.
    using UpgradedEffect = std::tuple<std::string, std::string, std::string>;

    virtual ~StrumwellDeviceDelegate() = default;

    virtual void deviceStateChanged() {}
    virtual void deviceInfoReceived() {}
    virtual void unusedNotification() {}
    virtual void effectListChanged() {}
    virtual void effectsUpgraded (std::vector<UpgradedEffect>) {}
    virtual void editingPatchChanged() {}
    virtual void irListChanged() {}
    virtual void effectDisplayChanged (DevicePatch*) {}
    virtual void editingPatchReset (DevicePatch*) {}
    virtual void deviceEvent (int) {}
    virtual void patchListChanged() {}
    // 0 new tuner data (or a global setting changed on the device), 2 tuner entered, 3 tuner
    // left, 4 tap mode entered, 5 tap mode left.
    virtual void hardwareModeEvent (int) {}
    virtual void storageFull (int) {}
    // The device had no effect list, or one without records: 0 the copy kept for its model was
    // written back; 1 it was not (a module it names is missing, or the write failed) and the
    // device's own list is used; 2 there is no kept copy and the list is empty.
    virtual void effectListRecovered (int) {}
    virtual void editorPageLeft() {}
    // 1 the device locked its own controls, 2 it released them.
    virtual void hardwareUiStateChanged (int) {}
    virtual void rhythmLooperInfoReceived() {}
    // 0 started, 1 writing (fraction so far), 2 done, 3 failed.
    virtual void firmwareUpdateProgress (int, float) {}
    // Before an emulation change without backup replaces the device's patch memory, its patches
    // are kept in the file at this path; when that failed (saved false), the memory was left alone.
    virtual void patchMemoryKept (std::string /*path*/, bool /*saved*/) {}
};
