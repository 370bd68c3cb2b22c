/*
 * Turns each controller callback into a short text and appends it to one list in the order of
 * arrival. A test reads the whole list, counts one text or blocks until it has come often enough.
 * Codes become part of the text, so a test can wait for one code alone; patch pointers are left
 * out, so the list does not depend on how long a patch lives.
 */
#pragma once

#include "controller/core/StrumwellDeviceDelegate.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace strumwell::test
{
// A controller delegate that writes down what it is told ("state", "info", "hardware:0", ...)
// and lets a test wait for it.
class RecordingDelegate : public StrumwellDeviceDelegate
{
public:
    void deviceStateChanged() override { record ("state"); }
    void deviceInfoReceived() override { record ("info"); }
    void effectListChanged() override { record ("effects"); }
    void editingPatchChanged() override { record ("editingPatch"); }
    void irListChanged() override { record ("irList"); }
    void deviceEvent (int code) override { record ("event:" + std::to_string (code)); }
    void patchListChanged() override { record ("patchList"); }
    void hardwareModeEvent (int code) override { record ("hardware:" + std::to_string (code)); }
    void hardwareUiStateChanged (int code) override { record ("ui:" + std::to_string (code)); }
    void effectDisplayChanged (DevicePatch*) override { record ("display"); }
    void editingPatchReset (DevicePatch*) override { record ("reset"); }
    void editorPageLeft() override { record ("editorLeft"); }
    void storageFull (int code) override { record ("storageFull:" + std::to_string (code)); }
    void effectListRecovered (int code) override { record ("listRecovered:" + std::to_string (code)); }
    void rhythmLooperInfoReceived() override { record ("rhythmLooper"); }
    void firmwareUpdateProgress (int stage, float fraction) override
    {
        // The fraction is recorded as a whole percentage, cut and not rounded: stage 2 at 0.5
        // gives "firmware:2:50", and 0.999 gives 99.
        record ("firmware:" + std::to_string (stage) + ":" + std::to_string ((int) (fraction * 100.0f)));
    }
    void patchMemoryKept (std::string path, bool saved) override
    {
        // The path comes last, so everything after the flag belongs to it, even if it contains
        // colons.
        record (std::string ("memoryKept:") + (saved ? "1:" : "0:") + path);
    }

    std::vector<std::string> events() const;
    int count (const std::string& event) const;
    // Waits until the event has been recorded `times` times in all; false after the time limit.
    bool waitFor (const std::string& event, int times = 1, int timeoutMs = 5000) const;
    void clear();

protected:
    void record (std::string event);

private:
    // Mutable, so that the const readers can lock and wait.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<std::string> recorded;
};
} // namespace strumwell::test
