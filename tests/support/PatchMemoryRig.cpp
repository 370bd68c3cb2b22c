/*
 * Fills a simulated device with named patches, links a controller to it and turns what happens on
 * other threads into steps a test can wait for. The debug log sink and the recording delegate
 * collect what the controller reports; selectOnDevice and turnKnob cause something on the device,
 * then block until the matching event or log line has arrived, and throw if it does not.
 */
#include "support/PatchMemoryRig.h"

#include "support/PatchBlockBuilder.h"

#include "protocol/support/DebugLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace strumwell::test
{
namespace
{
constexpr int64_t patchInfoId = 0x44;
constexpr int64_t supportPatchId = 0x48;
} // namespace

// The SysEx data excludes the F0 and F7 around it, so body[3] is the fifth byte on the wire.
// Command 64 is shown with the byte after it, as in "64 02"; if the data ends right after the 64,
// it is just "64". Data under 4 bytes gives "?", and a message that is not SysEx gives its status
// byte.
std::string commandOf (const juce::MidiMessage& message)
{
    char text[16];
    if (! message.isSysEx())
    {
        std::snprintf (text, sizeof (text), "%02X", (unsigned) message.getRawData()[0]);
        return text;
    }
    const auto* body = message.getSysExData();
    const auto size = message.getSysExDataSize();
    if (size >= 5 && body[3] == 0x64)
        std::snprintf (text, sizeof (text), "64 %02X", (unsigned) body[4]);
    else if (size >= 4)
        std::snprintf (text, sizeof (text), "%02X", (unsigned) body[3]);
    else
        return "?";
    return text;
}

PatchMemoryRig::PatchMemoryRig() : PatchMemoryRig (Layout {})
{
}

PatchMemoryRig::PatchMemoryRig (Layout layout)
{
    // Set before the link opens, so the log also holds the lines of the connection itself. The
    // lock is needed because lines may be added while the test's thread searches them.
    setDebugLogSink ([this] (const std::string& line) {
        {
            std::lock_guard<std::mutex> guard (logLock);
            logLines.push_back (line);
        }
        logChanged.notify_all();
    });

    DevicePatchMemory::Layout deviceLayout;
    deviceLayout.count = layout.count;
    deviceLayout.dataLength = layout.dataLength;
    deviceLayout.perBank = layout.perBank;
    deviceLayout.perRow = layout.perRow;
    std::vector<std::vector<uint8_t>> raw;
    for (unsigned n = 0; n < layout.count; ++n)
    {
        blocks.push_back (blockNamed ("Patch " + std::to_string (n)));
        const auto* data = static_cast<const uint8_t*> (blocks.back().getData());
        raw.emplace_back (data, data + blocks.back().getSize());
    }
    memory().load (deviceLayout, raw);

    embedded = layout.embedded;
    if (layout.embedded)
    {
        // Changed before the link opens, so the controller cannot read the earlier value first.
        auto values = device().getRecord().get();
        values.patchSupport.generationBits = 0x3;
        device().getRecord().set (values);
    }

    sw().addListener (&delegate);
    if (! rig.openLink())
        throw std::runtime_error ("the simulated device's ports did not open");
    if (layout.embedded)
        rig.run (supportPatchId);
    // Lets pending calls finish before the events are cleared, so that a test's counts start at
    // zero and hold nothing from the connection.
    sw().waitForAsyncCalls();
    delegate.clear();
}

PatchMemoryRig::~PatchMemoryRig()
{
    // Both must go while the members are still whole: the log's lock and lines are declared after
    // rig and so are destroyed before it, and a line logged during rig's teardown would reach
    // them.
    sw().removeListener (&delegate);
    setDebugLogSink ({});
}

juce::MemoryBlock PatchMemoryRig::blockNamed (const std::string& name)
{
    return PatchBlockBuilder::standard().name (name).build();
}

void PatchMemoryRig::loadPatches()
{
    rig.run (patchInfoId);
    sw().loadAllPatches();
}

void PatchMemoryRig::selectOnDevice (unsigned n)
{
    // Counted before the selection, so that events of an earlier one do not end the wait: with 2
    // dumps recorded, it waits for the third.
    const int dumps = delegate.count ("event:7");
    const int shown = delegate.count ("editingPatch");
    memory().selectOnDevice (n);
    // The second comes after the display texts were asked for: nothing more is on its way.
    if (! delegate.waitFor ("event:7", dumps + 1) || ! delegate.waitFor ("editingPatch", shown + 1))
        throw std::runtime_error ("the edit buffer of the selected patch was not read");
}

bool PatchMemoryRig::logged (const std::string& text) const
{
    std::lock_guard<std::mutex> guard (logLock);
    return std::any_of (logLines.begin(), logLines.end(),
                        [&] (const std::string& line) { return line.find (text) != std::string::npos; });
}

// Lines already in the log count too, so a test that wants a new line calls clearLog() first.
bool PatchMemoryRig::waitForLog (const std::string& text, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (logLock);
    return logChanged.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] {
        return std::any_of (logLines.begin(), logLines.end(),
                            [&] (const std::string& line) { return line.find (text) != std::string::npos; });
    });
}

void PatchMemoryRig::turnKnob (uint8_t origin, uint8_t target, uint8_t param, uint32_t value)
{
    // The log line comes first; a second message after it is taken in only once this one is.
    static std::atomic<uint32_t> marker { 0x10000 };
    memory().turnKnob (false, origin, target, param, value);
    // A new number for each turn, counted across all rigs, so the line of an earlier turn does not
    // end this wait. The first one waits for "value: 65536".
    const auto sentinel = marker++;
    memory().turnKnob (false, 1, embedded ? 100 : 10, 2, sentinel); // a tempo echo: changes nothing
    if (! waitForLog ("value: " + std::to_string (sentinel)))
        throw std::runtime_error ("the knob turn was not taken in");
}

void PatchMemoryRig::clearLog()
{
    std::lock_guard<std::mutex> guard (logLock);
    logLines.clear();
}

std::vector<std::string> PatchMemoryRig::receivedCommands()
{
    std::vector<std::string> commands;
    for (const auto& message : rig.device().getReceived())
        commands.push_back (commandOf (message));
    return commands;
}
} // namespace strumwell::test
