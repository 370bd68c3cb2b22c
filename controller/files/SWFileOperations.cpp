#include "controller/core/SW.h"

#include "controller/files/DeviceFileName.h"
#include "controller/files/FileSystemSteps.h"
#include "online/ServerConnection.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace
{
constexpr uint32_t findTimeoutMs = 5000;
constexpr uint32_t unlinkTimeoutMs = 5000;
} // namespace

std::shared_ptr<const Command> SW::readDeviceFile (VdlEffect& effect)
{
    try
    {
        auto read = readDeviceFileData (makeEffectFileName (effect.fileName));
        juce::MemoryBlock bytes (read->workData);
        server.ParseVdlData (bytes, &effect, true);
        return read;
    }
    catch (...)
    {
        return nullptr; // not on the device, not read or not a module: the caller goes without
    }
}

std::shared_ptr<const Command> SW::readDeviceFileData (const std::string& deviceName, int timeoutMs)
{
    std::lock_guard<std::mutex> guard (transferLock);
    return readDeviceFileLocked (deviceName, timeoutMs);
}

std::shared_ptr<const Command> SW::readDeviceFileLocked (const std::string& deviceName, int timeoutMs, bool* missing)
{
    const auto found = findDeviceFileLocked (deviceName);
    if (found == nullptr)
    {
        if (missing != nullptr)
        {
            *missing = true;
            return nullptr;
        }
        failWith ("ERROR executing command : FFS Find - " + deviceName + " is not on the device");
    }

    CommandRequest read;
    read.id = FileSystemSteps::readId;
    read.payload = DeviceFileName::openPayload (DeviceFileName::readMode, found->workText);
    read.argument = found->workSize;
    read.timeoutMs = (uint32_t) std::max (1, timeoutMs);
    read.noCoalesce = true;
    const auto run = runTransfer (read);
    if (run.first == CommandState::Completed && run.second != nullptr)
        return run.second;
    const auto ended = run.first == CommandState::Completed ? CommandState::Error : run.first;
    failWith ("ERROR executing command : FFS Read - " + Command::getStatusText ((int) ended));
}

std::shared_ptr<const Command> SW::findDeviceFileLocked (const std::string& deviceName)
{
    CommandRequest find;
    find.id = FileSystemSteps::findId;
    find.text = deviceName;
    find.timeoutMs = findTimeoutMs;
    // Not execute: a run that failed hands back whether the device said it has no such file.
    const auto outcome = commandManager->enqueue (find);
    const auto future = outcome->getFuture();
    auto ended = CommandState::Timeout;
    if (future.wait_for (std::chrono::milliseconds (findTimeoutMs)) == std::future_status::ready)
        ended = future.get();
    const auto run = outcome->getResult();
    if (ended == CommandState::Completed && run != nullptr)
        return run;
    if (ended == CommandState::Error && run != nullptr && run->workFlag)
        return nullptr;
    std::string text = "ERROR executing command : FFS Find - " + Command::getStatusText ((int) ended);
    if (run != nullptr && ! run->failureText.empty())
        text += " - " + run->failureText;
    failWith (text);
}

std::shared_ptr<const Command> SW::writeDeviceFile (const std::string& name, bool unlinkFirst, bool ownsData,
                                                    std::shared_ptr<juce::MemoryBlock> data, int timeoutMs)
{
    std::lock_guard<std::mutex> guard (transferLock);
    const auto run = runDeviceWrite (name, unlinkFirst, ownsData, std::move (data), timeoutMs);
    if (run.first == CommandState::Completed || (run.second != nullptr && run.second->workFlag))
        return run.second; // out of space: the caller reads the flag
    failDeviceWrite (run);
}

bool SW::writeLocalFile (const std::string& deviceName, const std::string& localPath, int timeoutMs)
{
    const juce::File file = juce::File::isAbsolutePath (localPath) ? juce::File (localPath) : juce::File();
    std::unique_ptr<juce::FileInputStream> stream;
    if (file != juce::File())
        stream = file.createInputStream();
    if (stream == nullptr)
    {
        debugLog ("Error: Invalid file - %s\n", localPath.c_str());
        return false;
    }
    auto block = std::make_shared<juce::MemoryBlock>();
    if (stream->readIntoMemoryBlock (*block) == 0)
    {
        debugLog ("Error: Unable to read file into memory - %s\n", localPath.c_str());
        return false;
    }
    stream.reset();

    return writeWholeFile (deviceName, std::move (block), timeoutMs);
}

bool SW::writeWholeFile (const std::string& deviceName, std::shared_ptr<juce::MemoryBlock> block, int timeoutMs)
{
    std::lock_guard<std::mutex> guard (transferLock);
    const auto run = runDeviceWrite (deviceName, true, true, std::move (block), timeoutMs);
    if (run.first == CommandState::Completed)
        return true;
    if (run.first == CommandState::Timeout || run.second == nullptr)
        failDeviceWrite (run); // the device is not answering (or the link went): nothing to clean up

    // The device answered: what it stored of the file goes.
    try
    {
        unlinkDeviceFile (deviceName);
    }
    catch (const std::exception& e)
    {
        debugLog ("Error: the partial file [%s] could not be removed - %s\n", deviceName.c_str(), e.what());
    }
    if (! run.second->workFlag)
        failDeviceWrite (run);
    debugLog ("Error: unable to write [%s], out of space\n", deviceName.c_str());
    return false;
}

SW::WriteRun SW::runDeviceWrite (const std::string& name, bool unlinkFirst, bool ownsData,
                                 std::shared_ptr<juce::MemoryBlock> data, int timeoutMs)
{
    if (data != nullptr && data->getSize() >= (size_t) std::numeric_limits<int32_t>::max())
        failWith ("ERROR executing command : FFS Write - the block is too large for a device file");
    if (unlinkFirst)
        unlinkDeviceFile (name);

    CommandRequest request;
    request.id = FileSystemSteps::writeId;
    request.payload = DeviceFileName::openPayload (DeviceFileName::writeMode, name);
    request.data = data == nullptr || ownsData ? std::move (data) : std::make_shared<juce::MemoryBlock> (*data);
    request.timeoutMs = (uint32_t) (timeoutMs > 0 ? timeoutMs : fileWriteTimeoutMs);
    request.noCoalesce = true;

    // Not execute: a run that ended with Error still hands back its results (the out-of-space
    // flag, the device's failure), which the caller needs to clean up.
    return runTransfer (std::move (request));
}

SW::WriteRun SW::runTransfer (CommandRequest request)
{
    using Clock = std::chrono::steady_clock;
    const auto silenceLimit = std::chrono::milliseconds (transferSilenceMs);
    const auto slice = std::chrono::milliseconds (std::clamp (transferSilenceMs / 4, 1, 100));
    const auto deadline = Clock::now() + std::chrono::milliseconds (request.timeoutMs);

    transferWatch.arm();
    const auto outcome = commandManager->enqueue (request);
    request.data.reset(); // the run holds its block; this copy must not keep it alive
    const auto future = outcome->getFuture();

    const char* cut = nullptr; // why the run is being ended here
    while (future.wait_until (std::min (deadline, Clock::now() + slice)) != std::future_status::ready)
    {
        if (operations.isLost())
            cut = "the device was unplugged";
        else if (Clock::now() >= deadline)
            cut = "the transfer's time limit passed";
        else if (transferWatch.silentFor() >= silenceLimit)
            cut = "the device stopped answering";
        if (cut != nullptr)
            break;
    }
    if (cut != nullptr && transferWatch.isInFlight() && ! outcome->isFulfilled())
    {
        // Only this transfer runs the command (the transfer lock): failing it ends this run and
        // no other; the worker then hands back what the run had, its handle included.
        if (auto* command = commandManager->findCommand (request.id))
            command->fail();
        future.wait_for (std::chrono::milliseconds (std::min (transferSilenceMs, 2000)));
    }
    transferWatch.disarm();

    auto ended = CommandState::Timeout;
    if (future.wait_for (std::chrono::seconds (0)) == std::future_status::ready)
        ended = future.get();
    auto result = ended == CommandState::Timeout ? nullptr : outcome->getResult();
    if (cut != nullptr)
    {
        debugLog ("%s ended: %s\n", request.id == FileSystemSteps::readId ? "FFS Read" : "FFS Write", cut);
        if (ended != CommandState::Completed && ! operations.isLost())
            ended = CommandState::Timeout; // not the device's failure: it did not answer in time
    }
    if (ended != CommandState::Completed && result != nullptr)
        closeAfterFailedTransfer (*result);
    return { ended, result };
}

void SW::closeAfterFailedTransfer (const Command& run)
{
    // The ack after the open went out only once the device had answered it with a handle; the
    // close is the run's last request (index 4), which went out when the index passed it.
    constexpr uint32_t closeRequest = 4;
    if (mustEnd() || run.requestIndex < 2 || run.requestIndex > closeRequest)
        return;
    CommandRequest close;
    close.id = FileSystemSteps::closeId;
    close.payload.assign (run.workParams.begin(), run.workParams.end());
    close.timeoutMs = (uint32_t) std::min (transferSilenceMs, 2000);
    close.noCoalesce = true;
    try
    {
        execute (close);
    }
    catch (const std::exception& e)
    {
        debugLog ("The device file stays open: %s\n", e.what());
    }
}

void SW::registerTransferClose()
{
    // A transfer's own close step, on its own: for a run that ended before reaching it.
    commandManager->registerCommand (Command ("FFS Close", (uint64_t) FileSystemSteps::closeId,
                                              sysExTemplates.at (FileSystemSteps::closeTemplate),
                                              sysExTemplates.at (FileSystemSteps::statusTemplate), {}));
}

void SW::sendMessage (const juce::MidiMessage& message)
{
    transferWatch.noteSent (message);
    VexoDevice::sendMessage (message);
}

void SW::failDeviceWrite (const WriteRun& run)
{
    std::string text = "ERROR executing command : FFS Write - " + Command::getStatusText ((int) run.first);
    if (run.second != nullptr && ! run.second->workText.empty())
        text += " (" + run.second->workText + ")";
    failWith (text);
}

void SW::unlinkDeviceFile (const std::string& name)
{
    CommandRequest unlink;
    unlink.id = FileSystemSteps::unlinkId;
    unlink.text = name;
    unlink.timeoutMs = unlinkTimeoutMs;
    unlink.noCoalesce = true;
    execute (unlink); // whatever its status: a missing file is fine
}
