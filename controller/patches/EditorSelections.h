#pragma once

#include <chrono>
#include <deque>
#include <mutex>

// The patch selections the editor itself sent ("Patch Select Editor"), so that the device's echo
// of one, reaching the selection listener late, is told apart from a selection made on the
// device. An echo is expected from the send until the run's time limit after the run ended.
class EditorSelections
{
public:
    using Clock = std::chrono::steady_clock;

    // The selection of `number` is about to go out; `afterImport`: an import of it went first.
    void sent (int number, bool afterImport);
    // Its run ended (answered, timed out or failed): the echo may still come within windowMs.
    void ended (int number, int windowMs);
    // True, once, for the echo of a selection of `number` whose window is open.
    bool takeEcho (int number);
    // Whether the latest selection of `number` still expected followed an import of it.
    bool followsImport (int number) const;
    // A selection made on the device came: the device has echoed every run that ended before.
    void deviceSelected();

private:
    struct Sent
    {
        int number = -1;
        bool afterImport = false;
        bool open = true;      // the run has not ended yet
        Clock::time_point until; // once ended
    };
    static constexpr size_t kept = 8; // a few selections in a row; the oldest go first

    void dropExpired (Clock::time_point now);

    mutable std::mutex lock;
    std::deque<Sent> selections;
};
