#pragma once

#include <atomic>

// Marks the controller's long operations (connect, the firmware update, the emulation change,
// ALL Initialize) so that the presence poll can end them when the device's ports vanish: the
// operation then fails at its next step instead of waiting out each command's time limit.
class OperationWatch
{
public:
    // One operation, from construction to destruction. Operations may nest (ALL Initialize
    // connects again); the first one to begin clears what an earlier one left.
    class Scope
    {
    public:
        explicit Scope (OperationWatch& w) : watch (w) { watch.begin(); }
        ~Scope() { watch.end(); }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        OperationWatch& watch;
    };

    bool isRunning() const { return running.load() > 0; }
    // The device's ports vanished while the operation running began; false once none runs.
    void markLost() { lost = true; }
    bool isLost() const { return isRunning() && lost.load(); }

private:
    void begin();
    void end();

    std::atomic<int> running { 0 };
    std::atomic<bool> lost { false };
};
