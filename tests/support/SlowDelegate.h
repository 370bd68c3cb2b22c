#pragma once

#include "support/RecordingDelegate.h"

#include <condition_variable>
#include <mutex>

namespace strumwell::test
{
// A delegate that keeps the controller's notification thread in deviceStateChanged until the
// test lets it go (or 20 s pass).
class SlowDelegate : public RecordingDelegate
{
public:
    void deviceStateChanged() override;
    bool waitEntered (int timeoutMs = 10000);
    void release();

private:
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
};
} // namespace strumwell::test
