#include "controller/core/SW.h"

#include "protocol/codec/SevenBitPacking.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int64_t powerdownDoneId = 0xF0002D;
constexpr int64_t rewriteId = 0x6004;
constexpr int64_t updaterDoneId = 0xF0642F;
constexpr uint8_t openCode = 0x20;
const char* const receivingFolderName = "VEXO K517";

// One plain name inside the receiving folder: no separator, not empty, not dots only.
bool isReceivableName (const std::string& name)
{
    if (name.empty() || name.find_first_not_of ('.') == std::string::npos)
        return false;
    return name.find ('/') == std::string::npos && name.find ('\\') == std::string::npos;
}

juce::File receivingFolderFor (const std::string& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (receivingFolderName);
    const auto extension = juce::File (juce::String ("/") + juce::String (name)).getFileExtension();
    if (extension == ".VD2")
        return folder.getChildFile ("SW");
    if (extension == ".svg")
        return folder.getChildFile ("EffectIcons");
    return folder;
}
} // namespace

void SW::acknowledgePowerDown()
{
    runOnControllerThread ([this] {
        CommandRequest request;
        request.id = powerdownDoneId;
        request.noCoalesce = true; // every notice gets its own answer, also two in a row
        try
        {
            execute (request);
        }
        catch (const std::exception& e)
        {
            debugLog ("Power-down acknowledgement not sent: %s\n", e.what());
        }
    });
}

void SW::serveFileRequest (int value, std::string name)
{
    debugLog ("The device sends \"%s\" (value %d)\n", name.c_str(), value);
    if (! isReceivableName (name))
    {
        debugLog ("Refused the file the device offered: \"%s\" is not a plain file name\n", name.c_str());
        return;
    }
    runOnControllerThread ([this, name] { receiveFile (name); });
}

void SW::receiveFile (std::string name)
{
    // One transfer at a time: the transfer command carries one destination.
    std::lock_guard<std::mutex> one (fileRequestLock);
    if (stopping)
        return;
    const auto folder = receivingFolderFor (name);
    const auto target = folder.getChildFile (juce::String (name));
    if (! folder.createDirectory())
    {
        debugLog ("Unable to create %s\n", folder.getFullPathName().toRawUTF8());
        return;
    }
    // The data goes to the checked writer's temporary file beside the target, which replaces
    // the target (rename(2)) only when the whole transfer was written: the old file stays otherwise.
    bool received = false;
    const auto written = CheckedFileWriter::write (target, [&] (juce::OutputStream& file) {
        receivingStream.attach (&file);
        auto* command = commandManager->findCommand (rewriteId);
        command->workStream = &receivingStream;
        command->workFlag = true;

        CommandRequest request;
        request.id = rewriteId;
        request.payload = { openCode, 0x00, 0x04 };
        // The temporary file keeps its identifier when it becomes the target.
        appendUint32L7 (request.payload,
                        (uint32_t) (CheckedFileWriter::temporaryFileOf (file).getFileIdentifier() & 0xFFFFFFFFu));
        appendUint32L7 (request.payload, 0);
        request.resetWork = false; // the command keeps the destination
        request.noCoalesce = true;
        request.timeoutMs = (uint32_t) std::max (1, linkTimings.fileRequestTimeoutMs);
        try
        {
            const auto run = execute (request);
            received = run->workFlag;
        }
        catch (const std::exception& e)
        {
            debugLog ("Receiving %s failed: %s\n", name.c_str(), e.what());
        }
        receivingStream.detach(); // a run that outlives this call writes nowhere
        // The queue's own limit starts when the run is sent, a little after this caller's: let
        // a run that is still going end before the next transfer takes the command.
        for (int waited = 0; command->getStatus() == CommandState::Processing && waited < linkTimings.fileRequestTimeoutMs;
             waited += 10)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return received;
    });
    if (written.failed())
    {
        debugLog ("%s not received: %s\n", name.c_str(), written.getErrorMessage().toRawUTF8());
        return;
    }
    try
    {
        CommandRequest done;
        done.id = updaterDoneId;
        execute (done);
    }
    catch (const std::exception& e)
    {
        debugLog ("Updater Done not sent: %s\n", e.what());
    }
}
