/*
 * Builds the stage for the effect-list tests: a controller linked to a simulated device, an
 * optional library from the fixture server, and readers for what the device holds and received.
 * SetUp opens the link and empties the delegate's record, so a test sees only its own events. The
 * support setters change the device's record and then run a request, because the controller learns
 * the new values only from the reply. The list helpers write straight into the device's file
 * store, have the controller read the list, and compare stored bytes or decoded messages
 * afterwards.
 */
#include "EffectListFixture.h"

#include "online/ServerConnection.h"
#include "online/ServerModel.h"
#include "protocol/support/AppUtils.h"

#include <regex>
#include <thread>

namespace strumwell::test
{
namespace
{
ControllerRig::Settings settingsFor (std::array<uint8_t, 4> deviceId)
{
    ControllerRig::Settings settings;
    settings.device.deviceId = deviceId;
    settings.fileWriteTimeoutMs = 1500; // a write the device leaves unanswered fails soon
    return settings;
}

// The condition is tried before the clock is looked at, so one that already holds succeeds even
// with a timeout of 0. It runs again about every 5 ms on the calling thread, so it must be cheap
// and free of side effects.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}
} // namespace

// Joins the whole report into one string, so that a test can match it exactly: one effect going
// from 1.0 to 1.1 gives "upgraded:NAME 1.0->1.1;". An empty vector still records the bare
// "upgraded:", which tells "reported with nothing upgraded" from "not reported".
void EffectDelegate::effectsUpgraded (std::vector<UpgradedEffect> effects)
{
    std::string text = "upgraded:";
    for (const auto& [name, oldVersion, newVersion] : effects)
        text += name + " " + oldVersion + "->" + newVersion + ";";
    record (text);
}

EffectListFixture::EffectListFixture (std::array<uint8_t, 4> deviceId) : rig (settingsFor (deviceId))
{
}

void EffectListFixture::SetUp()
{
    // The delegate listens before the link opens. What the connection itself reports is then
    // waited for and cleared below, so it cannot be counted in a test.
    sw().addListener (&delegate);
    ASSERT_TRUE (rig.openLink());
    folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("effect-list");
    // Files left by an earlier run would otherwise mix with those makeEffect writes here.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    sw().waitForAsyncCalls();
    delegate.clear();
}

void EffectListFixture::TearDown()
{
    // Pending writes may still read module files from the folder, so they end before it is
    // deleted. The listener has to go here too: delegate is declared after rig and is therefore
    // destroyed before the controller that would call it.
    waitForWrites();
    sw().waitForAsyncCalls();
    sw().removeListener (&delegate);
    folder.deleteRecursively();
}

CapabilityInfo EffectListFixture::capability (uint32_t generationBits, uint64_t mask, uint8_t level)
{
    CapabilityInfo info;
    info.generationBits = generationBits;
    info.featureMask = mask;
    info.level = level;
    return info;
}

void EffectListFixture::setEffectSupport (uint32_t generationBits, uint64_t mask, uint8_t level)
{
    auto values = rig.device().getRecord().get();
    // The empty braces zero the feature versions, and the next line raises them all to 1. Left at
    // zero, they would refuse modules that ask for version 1.
    values.effectSupport = { generationBits, mask, {}, level };
    values.effectSupport.versions.fill (1); // the fixture modules need version 1 of their features
    rig.device().getRecord().set (values);
    rig.run (0x55);
    // Checks the controller's value and not the device's, which proves the reply was taken in
    // before the test relies on it.
    ASSERT_EQ (sw().getEffectSupport().generationBits, generationBits);
}

void EffectListFixture::setPatchSupport (uint32_t generationBits, uint64_t mask, uint8_t level)
{
    auto values = rig.device().getRecord().get();
    values.patchSupport = { generationBits, mask, {}, level };
    rig.device().getRecord().set (values);
    rig.run (0x48);
}

void EffectListFixture::identify()
{
    rig.run (0x6);
    sw().waitForAsyncCalls();
}

void EffectListFixture::loadLibrary()
{
    auto& connection = rig.connection();
    // The loader is installed before the list is processed, since the waits below count on the
    // listed modules being loaded.
    connection.installEffectLoader();
    const std::string root = std::string (STRUMWELL_FIXTURE_DIR) + "/server";
    auto text = juce::File (root + "/archive/STRUMWELL/AllVDL7_2.lst").loadFileAsString().toStdString();
    // The stored list names a fixed local origin. Each such address is pointed at the origin the
    // running fixture server reports.
    text = std::regex_replace (text, std::regex ("http://127\\.0\\.0\\.1/"), rig.fixtureServer().origin() + "/");
    ASSERT_TRUE (connection.processServerInfo (text, false));
    for (auto* model : connection.getServerModels())
    {
        for (auto* effect : model->effects.snapshot())
        {
            // The limit of 20 seconds is for each effect, not for the whole library. Finished is
            // all that is asked here; a test that needs the module itself checks loadState for
            // loaded.
            ASSERT_TRUE (waitUntil ([effect] { return effect->isLoadFinished(); }, 20000)) << effect->fileName;
        }
    }
    // The ".VIC" files come after the loads, on threads of their own.
    if (auto* comp = libraryEffect (0x6E001900, "COMP.VD2"))
    {
        ASSERT_TRUE (waitUntil ([comp] { return ! comp->icon.vicPath.empty(); }, 20000));
    }
}

std::string EffectListFixture::categoryTextOf (uint32_t id)
{
    // The top byte of the id is its category: 0x05000020 gives "CAT5".
    return "CAT" + std::to_string (id >> 24);
}

// Null means either that the model is unknown or that it lists no such file, so callers check the
// result before using it.
VdlEffect* EffectListFixture::libraryEffect (uint32_t modelId, const std::string& fileName)
{
    auto* model = rig.connection().FindModelById ((int) modelId);
    if (model == nullptr)
        return nullptr;
    for (auto* effect : model->effects.snapshot())
        if (effect->fileName == fileName)
            return effect;
    return nullptr;
}

VdlEffect* EffectListFixture::makeEffect (const std::string& fileName, const std::string& versionText, uint32_t id,
                                          CapabilityInfo capabilities)
{
    // The record is used long after this list goes out of scope, so the helper relies on the list
    // not owning its records.
    VdlEffectList scratch;
    auto* effect = scratch.findOrCreate (fileName, versionToNumber (juce::String (versionText)));
    effect->id = id;
    effect->serverVersionText = versionText;
    // versionText holds the category text; the version itself is in serverVersionText.
    effect->versionText = categoryTextOf (id);
    effect->name = fileName;
    effect->capabilities = capabilities;
    // The version is part of the file name and of the content, so A20.VD2 in 1.0 and 1.1 are two
    // files with different bytes and a test can tell which one was copied.
    const auto file = folder.getChildFile (fileName + "_" + versionText);
    const std::string content = "module " + fileName + " " + versionText;
    EXPECT_TRUE (file.replaceWithText (content));
    effect->localPath = file.getFullPathName().toStdString();
    effect->loadState = VdlEffect::loaded;
    return effect;
}

void EffectListFixture::putDeviceFile (const std::string& name, const juce::MemoryBlock& bytes)
{
    putDeviceFile (name, bytesOf (bytes));
}

void EffectListFixture::putDeviceFile (const std::string& name, const std::vector<uint8_t>& bytes)
{
    files().store().store (name, bytes, 0);
}

void EffectListFixture::readListAfresh (const juce::MemoryBlock& list, const std::vector<std::string>& moduleFiles,
                                        const std::vector<VdlEffect*>& records)
{
    sw().getDeviceEffects().clear();
    for (auto* effect : records)
    {
        effect->availability = 2;
        effect->favorite = false;
    }
    // Empties the whole store, modules included, so only the files named in this call are on the
    // device for the read.
    files().store().clear();
    putDeviceFile (listName, list);
    for (const auto& name : moduleFiles)
        putDeviceFile (name, std::vector<uint8_t> { 1, 2, 3 });
    sw().getFxParamInfo (false);
    ASSERT_TRUE (sw().allDeviceEffectsAvailable());
    rig.device().clearReceived();
}

std::vector<uint8_t> EffectListFixture::deviceFile (const std::string& name)
{
    // A missing file and an empty one both come back as an empty vector. Ask the store's contains
    // when the difference matters.
    return files().store().read (name).value_or (std::vector<uint8_t> {});
}

std::vector<uint8_t> EffectListFixture::bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return std::vector<uint8_t> (data, data + block.getSize());
}

std::vector<uint8_t> EffectListFixture::localFileBytes (const std::string& path)
{
    juce::MemoryBlock block;
    juce::File (juce::String::fromUTF8 (path.c_str())).loadFileAsData (block);
    return bytesOf (block);
}

std::vector<uint32_t> EffectListFixture::deviceListIds()
{
    const auto raw = deviceFile (listName);
    std::vector<uint32_t> ids;
    // Zero ids and free slots do not show up here, because the parser skips them.
    for (const auto& entry : parseEffectListFile (juce::MemoryBlock (raw.data(), raw.size())))
        ids.push_back (entry.effectId());
    return ids;
}

std::vector<std::string> EffectListFixture::fileOperations()
{
    std::vector<std::string> operations;
    for (const auto& m : rig.device().getReceived())
    {
        // JUCE leaves the framing bytes out of the SysEx data, so index 3 is the fourth byte after
        // the start byte. The size test comes first because d[4] is read below.
        if (! m.isSysEx() || m.getSysExDataSize() < 5 || m.getSysExData()[3] != 0x60)
            continue;
        const auto* d = m.getSysExData();
        const auto size = (size_t) m.getSysExDataSize();
        // Skips zero bytes before the name, then takes characters up to the next zero, the end of
        // the data or 13 characters, the longest name a list record holds.
        auto nameAt = [&] (size_t at) {
            while (at < size && d[at] == 0)
                ++at;
            std::string name;
            for (; at < size && d[at] != 0 && name.size() < 13; ++at)
                name.push_back ((char) d[at]);
            return name;
        };
        switch (d[4])
        {
            case 0x24: operations.push_back ("unlink " + nameAt (5)); break;
            case 0x25: operations.push_back ("find " + nameAt (5)); break;
            case 0x09: operations.push_back ("flush"); break;
            case 0x29: operations.push_back ("space"); break;
            // Other file messages are dropped, so a test that compares the whole sequence says
            // nothing about them.
            default: break;
        }
    }
    return operations;
}

std::vector<std::string> EffectListFixture::fileOperations (const std::string& kind)
{
    std::vector<std::string> matching;
    for (auto& operation : fileOperations())
        if (operation.rfind (kind, 0) == 0)
            matching.push_back (operation);
    return matching;
}

bool EffectListFixture::waitForWrites (int timeoutMs)
{
    return waitUntil ([this] { return sw().getPendingFxWrites() == 0; }, timeoutMs);
}
} // namespace strumwell::test
