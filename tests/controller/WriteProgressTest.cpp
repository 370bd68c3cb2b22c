/*
 * Checks that writing a file to the device reports progress to listeners during a firmware upgrade
 * and stays silent in another state. A recording delegate collects the reports, and the tests read
 * them once the asynchronous calls have ended.
 */
#include "DeviceFileFixture.h"

#include <algorithm>
#include <mutex>

using strumwell::test::DeviceFileFixture;

namespace
{
class ProgressDelegate : public StrumwellDeviceDelegate
{
public:
    void firmwareUpdateProgress (int stage, float fraction) override
    {
        std::lock_guard<std::mutex> guard (lock);
        seen.emplace_back (stage, fraction);
    }

    // Sorts a copy by stage, then fraction, which makes the arrival order irrelevant.
    std::vector<std::pair<int, float>> sorted()
    {
        std::lock_guard<std::mutex> guard (lock);
        auto copy = seen;
        std::sort (copy.begin(), copy.end());
        return copy;
    }

private:
    std::mutex lock;
    std::vector<std::pair<int, float>> seen;
};

class WriteProgress : public DeviceFileFixture
{
protected:
    // Starts in the upgrading state, which the reports depend on.
    WriteProgress() : DeviceFileFixture ({}, DeviceState::UpgradingFirmware) {}
};
} // namespace

TEST_F (WriteProgress, EveryDataAnswerOfAFirmwareWriteReportsTheShareSent)
{
    ProgressDelegate progress;
    sw().addListener (&progress);
    const auto path = localFile ("firmware.bin", pattern (1500));
    EXPECT_TRUE (sw().writeLocalFile ("SYSTEM.VUF", path, 0));
    // Wait before removing the listener: reports still under way would otherwise be missed.
    sw().waitForAsyncCalls();
    sw().removeListener (&progress);

    // Delivered on a thread each, so in no set order; the last is the end mark (the dialog clamps).
    const std::vector<std::pair<int, float>> expected { { 1, 760.0f / 1500.0f }, { 1, 1.0f }, { 1, 1501.0f / 1500.0f } };
    // 1500 bytes go as 760 and 740, giving about 0.507 and 1.0; the end mark counts one more,
    // 1501.
    EXPECT_EQ (progress.sorted(), expected);
}

TEST_F (WriteProgress, OtherStatesReportNoProgress)
{
    ProgressDelegate progress;
    sw().addListener (&progress);
    sw().setState (DeviceState::Connected);
    EXPECT_TRUE (sw().writeLocalFile ("LIST.VT2", localFile ("list.bin", pattern (1500)), 0));
    sw().waitForAsyncCalls();
    sw().removeListener (&progress);
    EXPECT_TRUE (progress.sorted().empty());
}
