/*
 * Builds the controller, simulated device and server connection for connect tests, and turns the
 * device's message log into readable command names. The constructor captures the debug log and
 * fills the device; startServer then runs before the controller is started, so that the version
 * list is there for the connect. The device log feeds both receivedNames, which condenses it into
 * a sequence, and received, which counts single entries, and both rely on nameOf.
 */
#include "controller/link/ConnectFixture.h"

#include "protocol/support/DebugLog.h"
#include "sim/files/DeviceFileSystem.h"
#include "support/PatchBlockBuilder.h"
#include "support/TestEnvironment.h"

#include <cstdio>
#include <map>

namespace strumwell::test
{
const std::string ConnectFixture::modelVersionPath = "/archive/STRUMWELL/ModelVersion7_2.lst";
// A true flag alone does not ask for an update: the device's firmware must also be older than
// modelVersion.
const std::string ConnectFixture::connectableVersions = R"({"models":[
 {"modelId":"6E001000","modelVersion":"2.10","update":true},
 {"modelId":"6E001900","modelVersion":"1.60","update":true},
 {"modelId":"6E001200","modelVersion":"1.00","update":false}]})";

// Only the device part goes through the profile; other settings, such as effectLoadWaitMs, stay as
// the caller gave them.
ControllerRig::Settings ConnectFixture::withDevice (const DeviceProfile& profile, ControllerRig::Settings settings)
{
    settings.device = profile.config (settings.device);
    return settings;
}

// profile is declared before rig and so already holds the moved value when withDevice reads it.
// Swapping the two members would break this.
ConnectFixture::ConnectFixture (DeviceProfile p, ControllerRig::Settings settings)
    : profile (std::move (p)), rig (withDevice (profile, settings))
{
    // The lock keeps a line logged on another thread from changing logLines while a test searches
    // it.
    setDebugLogSink ([this] (const std::string& line) {
        std::lock_guard<std::mutex> guard (logLock);
        logLines.push_back (line);
    });
    profile.apply (device(), standardBlocks (profile.patchCount));
    device().getFileSystem().store().store ("FLST_SEQ.VT2", { 1, 2, 3, 4 }, 0);
    sw().addListener (&delegate);
}

// The controller goes first, while the sink still records what it logs. The listener must leave
// the connection here because it is declared after rig and is destroyed before it. The sink
// captures this, so it must not outlive the fixture.
ConnectFixture::~ConnectFixture()
{
    destroyController();
    rig.connection().removeListener (&listener);
    setDebugLogSink ({});
}

void ConnectFixture::destroyController()
{
    // A test may call this early and the destructor calls it again, so the work is done once. sw()
    // must not be used afterwards.
    if (controllerGone)
        return;
    controllerGone = true;
    sw().removeListener (&delegate);
    rig.destroyController();
}

std::vector<std::vector<uint8_t>> ConnectFixture::standardBlocks (uint16_t count)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (uint16_t n = 0; n < count; ++n)
    {
        const auto block = PatchBlockBuilder::standard().name ("Patch " + std::to_string (n)).build();
        const auto* data = static_cast<const uint8_t*> (block.getData());
        blocks.emplace_back (data, data + block.getSize());
    }
    return blocks;
}

void ConnectFixture::startServer (const std::string& modelVersions)
{
    // Body and listener are set before Start, so that the request gets this list and "serverInfo"
    // cannot pass unheard.
    rig.fixtureServer().setBody (modelVersionPath, modelVersions);
    rig.connection().addListener (&listener);
    rig.connection().Start();
    listener.waitFor ("serverInfo", 1, 20000);
}

bool ConnectFixture::startAndWaitFor (DeviceState state, int timeoutMs)
{
    sw().start();
    return waitForState (state, timeoutMs);
}

bool ConnectFixture::waitForState (DeviceState state, int timeoutMs)
{
    // Looks only at the current state: one that already holds gives true at once, and false means
    // the time ran out.
    return runMessageLoopUntil ([&] { return sw().getState() == state; }, timeoutMs);
}

std::string ConnectFixture::nameOf (const SimulatedDevice::LogEntry& entry)
{
    static const std::map<std::vector<uint8_t>, std::string> names {
        { { 0x52 }, "Enter Async mode" }, { { 0x53 }, "Exit Async mode" },
        { { 0x50 }, "Enter Sync mode" }, { { 0x51 }, "Exit Sync mode" },
        { { 0x57 }, "Enable Audio" }, { { 0x55 }, "Support VDL" }, { { 0x48 }, "Support Patch" },
        { { 0x58, 0x02 }, "Emulation Model" }, { { 0x58, 0x05 }, "Emulation Model Sub Check" },
        { { 0x59 }, "Reset Machine" }, { { 0x44 }, "Patch Info" }, { { 0x46 }, "Patch Load" },
        { { 0x33 }, "Patch Get Selected" }, { { 0x60, 0x11 }, "FFS InfoRead" },
        { { 0x60, 0x02 }, "FFS GetDescriptor" }, { { 0x60, 0x29 }, "FFS Space" },
        { { 0x60, 0x24 }, "FFS Unlink" }, { { 0x60, 0x09 }, "FFS Flush" }, { { 0x60, 0x25 }, "FFS Find" },
        { { 0x60, 0x20, 0x01 }, "FFS Write open" }, { { 0x60, 0x20, 0x02 }, "FFS Read open" },
        { { 0x60, 0x23 }, "FFS Write chunk" }, { { 0x60, 0x22 }, "FFS Read chunk" },
        { { 0x60, 0x21 }, "FFS Close" }, { { 0x60, 0x27 }, "FFS Find end" },
        { { 0x64, 0x11 }, "FX Product Info" }, { { 0x64, 0x04 }, "FX Param Info" },
        { { 0x64, 0x05 }, "FX Param Info next" }, { { 0x64, 0x0A }, "FX Global Data" },
        { { 0x64, 0x13 }, "FX Edit Patch Dump" }, { { 0x64, 0x18 }, "Songlist Name Request" },
        { { 0x64, 0x1A }, "IR Info Request" }, { { 0x64, 0x42 }, "AdvancedIR Info Request" },
        { { 0x64, 0x2D }, "HW Powerdown Done" }, { { 0x64, 0x2F }, "Updater Done" },
        { { 0x64, 0x0E }, "Disable UI" }, { { 0x64, 0x0F }, "Enable UI" },
        { { 0x60, 0x04 }, "FFS data answer" }, { { 0x60, 0x05 }, "" }, { { 0x60, 0x03 }, "" },
        { { 0x00 }, "" },
    };
    const auto& key = entry.key;
    // Tested first, because the second byte is 0x06 and the next check would name this key "7E".
    if (key.size() >= 3 && key[0] == 0x7E && key[1] == 0x06 && key[2] == 0x01)
        return "Identity";
    if (key.size() < 3 || key[1] != 0x6E)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "%02X", key.empty() ? 0u : (unsigned) key[0]);
        return text;
    }
    const std::vector<uint8_t> command (key.begin() + 2, key.end());
    // A pointer tells "no match" from a match with an empty name, which is returned as it is and
    // makes receivedNames leave the entry out. The longest matching prefix wins, whatever the
    // order of the map.
    const std::string* best = nullptr;
    size_t bestLength = 0;
    for (const auto& [prefix, name] : names)
        if (prefix.size() <= command.size() && prefix.size() > bestLength
            && std::equal (prefix.begin(), prefix.end(), command.begin()))
        {
            best = &name;
            bestLength = prefix.size();
        }
    if (best != nullptr)
        return *best;
    // Without a table entry the first two command bytes become the name: 64 02 07 gives "64 02", a
    // form tests can match.
    std::string text;
    for (size_t i = 0; i < command.size() && i < 2; ++i)
    {
        char part[4];
        std::snprintf (part, sizeof (part), "%02X", (unsigned) command[i]);
        text += (text.empty() ? "" : " ") + std::string (part);
    }
    return text;
}

std::vector<std::string> ConnectFixture::receivedNames()
{
    std::vector<std::string> names;
    bool inSync = false;
    std::string last;
    int run = 0;
    // Adds the count to the latest name. run is 0 before the first one, so back() is not called on
    // an empty vector.
    auto flush = [&] {
        if (run > 1)
            names.back() += " x" + std::to_string (run);
        run = 0;
    };
    for (const auto& entry : rig.device().getLog())
    {
        if (entry.fromDevice)
            continue;
        // Entries skipped below leave last and run alone, so a command, an acknowledgement and the
        // same command again still give one name with "x2".
        const auto name = nameOf (entry);
        if (name.empty() || name == "FX Param Info next" || name == "FX Edit Patch Dump")
            continue; // answers, the steps of one run, and the selection's background read
        if (name == "Support Patch")
            inSync = true;
        else if (name == "FX Param Info")
            inSync = false;
        else if (inSync && name.rfind ("FFS", 0) == 0)
            continue; // the effect synchronisation's own file traffic
        if (name == last)
        {
            ++run;
            continue;
        }
        flush();
        names.push_back (name);
        last = name;
        run = 1;
    }
    // No further name follows to close the last run, so its count is added here.
    flush();
    return names;
}

// Counts entries without the filters or folding of receivedNames: three equal commands give 3. The
// name must match nameOf's result exactly.
int ConnectFixture::received (const std::string& name)
{
    int n = 0;
    for (const auto& entry : rig.device().getLog())
        if (! entry.fromDevice && nameOf (entry) == name)
            ++n;
    return n;
}

bool ConnectFixture::logged (const std::string& text) const
{
    // The text must lie within one line. Lines are kept for the fixture's whole life, so a match
    // may stem from an earlier connect.
    std::lock_guard<std::mutex> guard (logLock);
    for (const auto& line : logLines)
        if (line.find (text) != std::string::npos)
            return true;
    return false;
}
} // namespace strumwell::test
