/*
 * Writes small WAV files to the temp folder, adds them to the IR pool and scrolls the slot list to
 * its factory and user boundary. The rename set-up runs all of that first, because it needs a pool
 * entry to open its dialog on.
 */
#include "app/demo/IrScreenSetUps.h"

#include "ui/dialogs/IRPropertiesComponent.h"
#include "app/shell/MainWindow.h"
#include "ui/widgets/SWDialogComponent.h"

namespace
{
// A short silent mono PCM ".wav" file.
juce::File writeWav (const juce::File& folder, const juce::String& name)
{
    juce::MemoryOutputStream out;
    const int samples = 256;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own 8-byte start: 36 header bytes plus 256 samples of 2 bytes
    // make 548, in a file of 556.
    out.writeInt (36 + samples * 2);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    // 44100 frames of one 2-byte sample make the 88200 bytes a second that follow; a change of
    // rate or width must reach both.
    out.writeInt (44100);
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (samples * 2);
    for (int i = 0; i < samples; ++i)
        out.writeShort (0);
    const auto file = folder.getChildFile (name + ".wav");
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

void seedPool (IRPoolComponent& pool)
{
    // A pool that already has entries stays as it is, so a second run adds no duplicates.
    if (pool.getStore().getRoot().getNumChildren() > 0)
        return;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ir-screens");
    folder.createDirectory();
    std::vector<juce::File> group { writeWav (folder, "Studio A"), writeWav (folder, "Studio B"),
                                    writeWav (folder, "Small Room") };
    pool.addFiles (group, 0, "Rooms");
    std::vector<juce::File> loose { writeWav (folder, "4x12 Vintage") };
    pool.addFiles (loose, 1, {});
    std::vector<juce::File> other { writeWav (folder, "2x10 Open") };
    pool.addFiles (other, 2, {});
    if (auto* root = pool.getRootItem())
        if (root->getNumSubItems() > 0)
            root->getSubItem (0)->setOpen (true);
}
} // namespace

namespace IrScreenSetUps
{
void showSlotsAndPool (MainWindow& window)
{
    auto& page = window.getContent().getIrPage();
    seedPool (page.getPool());
    auto& list = page.getList();
    // Refreshed before the factory count is read and the list scrolled, so both work on current
    // rows.
    list.refresh();
    // Where the factory slots end and the user slots begin.
    const int first = juce::jmax (0, list.getFactoryCount() - 3);
    // With 50 factory slots first is row 47, leaving three factory rows above the user ones.
    // Ensuring a row is on screen may leave it at the bottom edge, so the view position is set
    // last.
    list.getVerticalScrollBar().setCurrentRangeStart (first);
    list.scrollToEnsureRowIsOnscreen (first);
    list.getViewport()->setViewPosition (0, first * list.getRowHeight());
}

void showRenameDialog (MainWindow& window)
{
    showSlotsAndPool (window);
    auto& pool = window.getContent().getIrPage().getPool();
    // The root's second entry; with fewer than two the tree is invalid and no dialog opens.
    const auto entry = pool.getStore().getRoot().getChild (1);
    if (! entry.isValid())
        return;
    // The pool's own dialog window, launched without waiting: the picture is taken meanwhile.
    SWDialogComponent::launch (new IRPropertiesComponent (entry), TRANS ("Rename IR"), 352, 128);
}
} // namespace IrScreenSetUps
