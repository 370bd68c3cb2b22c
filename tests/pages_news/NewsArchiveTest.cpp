/*
 * Hands archive addresses to the news browser's pageAboutToLoad() and checks what has happened by
 * the time it returns: the zip fetched from the fixture server, unpacked under Temp and its
 * patches added to the pool. ArchiveRig joins the browser to the pool panel's rig and records the
 * dialog texts: shown at the start, changed when entries were skipped or the import failed. The
 * checks then look at the pool's tree and the Temp folder, where an import must leave no files of
 * its own.
 */
#include "library_ui/PoolPanelRig.h"
#include "online/ServerConnection.h"
#include "pages/news/NewsArchiveImporter.h"
#include "pages/news/NewsBrowserComponent.h"
#include "support/ControllerRig.h"
#include "support/FixtureServer.h"
#include "support/PatchBlockBuilder.h"

#include <gtest/gtest.h>

using strumwell::test::PatchBlockBuilder;
using strumwell::test::PoolPanelRig;

namespace
{
const char* const failureText = "The patches could not be added to the Patch Pool.";

// The pool panel's rig with a web view whose dialogs are recorded.
struct ArchiveRig
{
    ArchiveRig()
    {
        auto& server = rig.device.controllerRig().fixtureServer();
        origin = server.origin();
        // The fixture server's own origin is given as host, so its archives are accepted; the same
        // server under another host name is not.
        browser = std::make_unique<NewsBrowserComponent> (rig.panel.get(), NewsHosts { origin, origin, "", "" },
                                                          rig.device.controllerRig().connection());
        browser->getDialogs().show = [this] (const juce::String& text) { shown.add (text); };
        browser->getDialogs().change = [this] (const juce::String& text) { changed.add (text); };
    }

    strumwell::test::FixtureServer& server() { return rig.device.controllerRig().fixtureServer(); }
    // Refers to the live tree, not to a copy: later imports show up in it.
    juce::ValueTree root() { return rig.panel->getStore().getRoot(); }
    juce::File temp() { return rig.documents.getChildFile ("Temp"); }
    juce::StringArray tempEntries()
    {
        juce::StringArray names;
        // Folders are listed too, so an unpack folder left behind is seen; sorting makes the order
        // independent of the file system.
        for (const auto& f : temp().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    PoolPanelRig rig;
    std::string origin;
    std::unique_ptr<NewsBrowserComponent> browser;
    juce::StringArray shown, changed;
};

juce::StringArray namesIn (const juce::ValueTree& group)
{
    juce::StringArray names;
    for (const auto& child : group)
        names.add (child["name"].toString());
    return names;
}
} // namespace

TEST (NewsArchive, AMultiEntryArchiveBecomesAGroupAndASingleEntryOnePatch)
{
    ArchiveRig a;
    const int before = a.root().getNumChildren();
    EXPECT_FALSE (a.browser->pageAboutToLoad (a.origin + "/news/patches/My%20Set.zip")) << "an archive is never shown";
    EXPECT_EQ (a.shown, juce::StringArray ("Adding Patches to the Patch Pool..."));
    EXPECT_TRUE (a.changed.isEmpty());
    ASSERT_EQ (a.root().getNumChildren(), before + 1);
    const auto group = a.root().getChild (before);
    EXPECT_EQ (group.getType().toString(), "PatchGroup");
    EXPECT_EQ (group["name"].toString(), "My%20Set") << "the archive's name as it stands in the address";
    EXPECT_EQ (namesIn (group), juce::StringArray ({ "Drive", "Echo Lead", "Glow" })) << "natural order; the .txt is left out";
    // The request is counted under the decoded path, with a space, while the group keeps the %20
    // of the address.
    EXPECT_EQ (a.server().requestCount ("/news/patches/My Set.zip"), 1);

    EXPECT_FALSE (a.browser->pageAboutToLoad (a.origin + "/news/patches/Single.zip"));
    ASSERT_EQ (a.root().getNumChildren(), before + 2);
    // One entry gives a patch without a group, named after the patch inside and not after
    // Single.zip.
    EXPECT_EQ (a.root().getChild (before + 1).getType().toString(), "Patch");
    EXPECT_EQ (a.root().getChild (before + 1)["name"].toString(), "Solo Tone");
    EXPECT_TRUE (a.changed.isEmpty());
    EXPECT_TRUE (a.tempEntries().isEmpty()) << a.tempEntries().joinIntoString (", ") << ": the unpack folders are gone";
}

TEST (NewsArchive, EachArchiveUnpacksIntoAFreshFolderAndLeavesTheDeletedEntriesFilesAlone)
{
    ArchiveRig a;
    // A pool patch deleted: its file waits in Temp for an Undo.
    a.rig.selectOnly ({ a.rig.item ("Lead") });
    // Looked up before the delete, while the entry still holds its file name.
    const auto leadFile = a.rig.documents.getChildFile ("Patches").getChildFile (
        a.root().getChildWithProperty ("name", "Lead")["filename"].toString());
    juce::MemoryBlock original;
    ASSERT_TRUE (leadFile.loadFileAsData (original));
    a.rig.panel->deleteSelection();
    ASSERT_FALSE (a.root().getChildWithProperty ("name", "Lead").isValid());
    const auto kept = a.tempEntries();
    ASSERT_EQ (kept.size(), 1);

    // An archive whose entry has that very file name, and a second one alike.
    juce::ZipFile::Builder builder;
    const auto intruder = PatchBlockBuilder::standard().name ("Intruder").build();
    // Unpacked straight into Temp, this entry would overwrite the deleted patch's file. The
    // builder takes over the stream, and true gives the stream its own copy of the bytes.
    builder.addEntry (new juce::MemoryInputStream (intruder, true), 9, kept[0], juce::Time());
    builder.addEntry (new juce::MemoryInputStream (intruder, true), 9, "Second.vptc", juce::Time());
    juce::MemoryOutputStream zip;
    builder.writeToStream (zip, nullptr);
    // The length is passed because zip data contains zero bytes, at which a plain C string would
    // end.
    a.server().setBody ("/news/patches/Clash.zip", std::string ((const char*) zip.getData(), zip.getDataSize()));

    // The second round meets a Temp folder that has been used before, so leftovers of the first
    // would show up here.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_FALSE (a.browser->pageAboutToLoad (a.origin + "/news/patches/Clash.zip"));
        EXPECT_TRUE (a.changed.isEmpty());
        EXPECT_EQ (a.tempEntries(), kept) << "round " << round << ": only the deleted entry's file is left";
        juce::MemoryBlock waiting;
        ASSERT_TRUE (a.temp().getChildFile (kept[0]).loadFileAsData (waiting));
        EXPECT_EQ (waiting, original) << "round " << round << ": what an Undo of the delete restores is untouched";
    }
    const auto last = a.root().getChild (a.root().getNumChildren() - 1);
    EXPECT_EQ (last["name"].toString(), "Clash");
    // The names come from the patches, which are alike, and not from the two different file names.
    EXPECT_EQ (namesIn (last), juce::StringArray ({ "Intruder", "Intruder" }));

    // The pool keeps one transaction: the Undo takes the last import back, the file stays.
    a.rig.undo.undo();
    // Both rounds added a group Clash; the undo takes the second away and the first is now the
    // last child.
    EXPECT_EQ (a.root().getChild (a.root().getNumChildren() - 1)["name"].toString(), "Clash");
    juce::MemoryBlock afterUndo;
    ASSERT_TRUE (a.temp().getChildFile (kept[0]).loadFileAsData (afterUndo));
    EXPECT_EQ (afterUndo, original);
}

TEST (NewsArchive, PatchesOfOneFileNameInDifferentFoldersAreAllAddedAndSkippedEntriesTold)
{
    ArchiveRig a;
    juce::ZipFile::Builder builder;
    const auto add = [&builder] (const char* patchName, const char* entryName) {
        const auto block = PatchBlockBuilder::standard().name (patchName).build();
        builder.addEntry (new juce::MemoryInputStream (block, true), 9, entryName, juce::Time());
    };
    add ("Clean", "Alice/Tone.vptc");
    add ("Crunch", "Bob/Tone.vptc");
    add ("Lead", "Tone.vptc");
    add ("Twice", "Bob/Tone.vptc"); // the same path again: skipped, and told
    builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock(), true), 9, "Alice/Empty.vptc", juce::Time());
    juce::MemoryOutputStream zip;
    builder.writeToStream (zip, nullptr);
    a.server().setBody ("/news/patches/Shared.zip", std::string ((const char*) zip.getData(), zip.getDataSize()));

    EXPECT_FALSE (a.browser->pageAboutToLoad (a.origin + "/news/patches/Shared.zip"));
    const auto last = a.root().getChild (a.root().getNumChildren() - 1);
    EXPECT_EQ (last["name"].toString(), "Shared");
    auto names = namesIn (last);
    // Sorted, since the order across folders is not what this test checks.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Clean", "Crunch", "Lead" })) << "every folder's patch is added";
    // Five entries, three added: the second Bob/Tone.vptc and the empty file are the two skipped.
    // A partial success changes the dialog text, unlike a full one.
    EXPECT_EQ (a.changed, juce::StringArray (juce::String ("Adding Patches to the Patch Pool... 2 entries of the archive were skipped.")));
    EXPECT_TRUE (a.tempEntries().isEmpty()) << a.tempEntries().joinIntoString (", ");
}

TEST (NewsArchive, RefusedAndFailedArchivesAddNothing)
{
    ArchiveRig a;
    // A deep copy is needed: the tree from root() would change along with the pool and compare
    // equal whatever was added.
    const auto before = a.root().createCopy();
    // The last colon is the one before the port, so an origin ending in host:8080 gives :8080,
    // colon included.
    const auto port = a.origin.substr (a.origin.rfind (':'));

    // Another host (the same server as "localhost"): never requested, no dialog.
    EXPECT_FALSE (a.browser->pageAboutToLoad ("http://localhost" + port + "/news/patches/Single.zip"));
    EXPECT_EQ (a.server().requestCount ("/news/patches/Single.zip"), 0);
    EXPECT_TRUE (a.shown.isEmpty());
    // ".ZIP" is a page like any other: shown from the site, not fetched as an archive.
    EXPECT_TRUE (a.browser->pageAboutToLoad (a.origin + "/news/patches/Upper.ZIP"));
    EXPECT_EQ (a.server().requestCount ("/news/patches/Upper.ZIP"), 0);
    EXPECT_TRUE (a.shown.isEmpty());

    // Each is asked for once, without a second try, and all four end in the same failure text.
    for (const char* name : { "Missing.zip", "Page.zip", "Damaged.zip", "Notes.zip" })
    {
        // Cleared so that each name is judged by its own dialog texts.
        a.shown.clear();
        a.changed.clear();
        EXPECT_FALSE (a.browser->pageAboutToLoad (a.origin + "/news/patches/" + name));
        EXPECT_EQ (a.server().requestCount (std::string ("/news/patches/") + name), 1) << name;
        EXPECT_EQ (a.shown, juce::StringArray ("Adding Patches to the Patch Pool...")) << name;
        EXPECT_EQ (a.changed, juce::StringArray (failureText)) << name;
        EXPECT_TRUE (a.root().isEquivalentTo (before)) << name;
        EXPECT_TRUE (a.tempEntries().isEmpty()) << name << ": " << a.tempEntries().joinIntoString (", ");
    }
}

TEST (NewsArchive, WithoutAPoolNothingIsAddedAndTheUserIsTold)
{
    ArchiveRig a;
    // Without a pool the call still returns false, and the dialog ends in the same text as for a
    // failed archive.
    a.browser->setPatchPool (nullptr);
    EXPECT_FALSE (a.browser->pageAboutToLoad (a.origin + "/news/patches/Single.zip"));
    EXPECT_EQ (a.changed, juce::StringArray (failureText));
    // Takes the last part of the address without .zip and leaves %20 undecoded, in line with the
    // group name checked in the first test.
    EXPECT_EQ (NewsArchiveImporter::groupNameFor ("http://h/a/b/My%20Set.zip"), "My%20Set");
}
