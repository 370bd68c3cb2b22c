/*
 * Builds the fixture the panel tests run on: the constructor loads the patches, lets the device
 * take the test clips, selects patch 0 and ends in reopen, which makes the panel. Later calls to
 * reopen replace only the panel, so a test can tell what was kept on disk from what was held in
 * memory.
 */
#include "ClipboardRig.h"

#include "controller/core/SW.h"
#include "protocol/support/ApplicationProperties.h"

namespace strumwell::test
{
void allowTestClips (SW& sw, uint8_t level)
{
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    auto& support = sw.getDeviceData().patchSupport;
    support.generationBits = 0x3;
    support.featureMask = 0x5;
    support.versions.fill (0xff);
    support.level = level;
}

ClipData testClip (const std::string& name, std::vector<uint32_t> ids)
{
    ClipData clip;
    clip.generationBits = 3;
    clip.featureMask = 5;
    clip.name = name;
    // One zeroed 24-byte block for each id, counted before ids is moved away below.
    for (size_t k = 0; k < ids.size(); ++k)
        clip.unitBlocks.emplace_back (24, true);
    clip.effectIds = std::move (ids);
    return clip;
}

ClipboardRig::ClipboardRig() : documents (juce::File::createTempFile ("clipboard"))
{
    configureApplicationProperties ("Strumwell");
    device.loadPatches();
    allowTestClips (device.sw());
    device.selectOnDevice (0);
    documents.createDirectory();
    folder = documents.getChildFile ("Clipboard");
    reopen();
}

ClipboardRig::~ClipboardRig()
{
    // The panel refers to the device and works in the folder, so it goes first.
    panel.reset();
    documents.deleteRecursively();
    closeApplicationProperties();
}

ClipboardComponent& ClipboardRig::reopen()
{
    panel.reset();
    // The clock reads now at each call, so a test moves time by changing the field.
    PoolClock clock { [this] { return now; }, [] { return juce::Time::getCurrentTime(); } };
    panel = std::make_unique<ClipboardComponent> (device.sw(), folder, [this] (const juce::String& m) { messages.add (m); },
                                                  clock);
    panel->setSize (420, 400);
    panel->refreshRows();
    return *panel;
}

juce::File ClipboardRig::writeClip (const juce::String& fileName, const std::string& name, std::vector<uint32_t> ids,
                                    juce::File where)
{
    // A default argument cannot name a member, so an empty File stands for the rig's folder.
    if (where == juce::File())
        where = folder;
    where.createDirectory();
    return device.sw().writeClipFile (where.getChildFile (fileName), testClip (name, std::move (ids)));
}

juce::StringArray ClipboardRig::fileNames() const
{
    juce::StringArray names;
    for (int row = 0; row < panel->getNumRows(); ++row)
        names.add (panel->getStore().fileNameOf (row));
    return names;
}
} // namespace strumwell::test
