/*
 * Shows the clips of one folder as table rows and lets them be added, renamed, reordered and
 * deleted. The store holds the index of files, while clips and icons hold the decoded clip and its
 * drawn strip under the same row numbers, so rows added, removed or moved in one have to change in
 * the others too. Loading the index leaves blank rows; refreshRows reads the clip files once the
 * device connects or its effect list changes. Clicks and selection changes set clickedRow, which
 * the getters read.
 */
#include "library/clipboard/ClipboardComponent.h"

#include "ui/dialogs/MessageQueue.h"
#include "ui/look/AppFont.h"
#include "controller/core/SW.h"
#include "ui/pictures/Pictures.h"
#include "protocol/effects/VdlEffect.h"
#include "protocol/patch/BitFields.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

namespace
{
const juce::Colour cellColour (113, 137, 152);
const juce::Colour orange (246, 171, 109);
const juce::Colour loadColour (51, 64, 75);
const juce::Colour tooHighColour (139, 0, 0);
const juce::Colour stripColour (40, 47, 57);
constexpr int clipRowHeight = 67;

ClipboardComponent::ShowMessage withDefault (ClipboardComponent::ShowMessage show)
{
    if (show)
        return show;
    return [] (const juce::String& message) { MessageQueue::post (message); };
}
} // namespace

ClipboardComponent::ClipboardComponent() : ClipboardComponent (*SW::getInstance(), getClipboardFolder())
{
}

// The order matters: the problem handler is set before the index loads, the header and row height
// exist before a strip is drawn to their size, and the model is set last, when the rows can
// already be counted.
ClipboardComponent::ClipboardComponent (SW& controller, juce::File folder, ShowMessage shown, PoolClock clock)
    : juce::TableListBox (juce::String(), nullptr),
      sw (controller),
      showMessage (withDefault (std::move (shown))),
      store (std::move (folder), std::move (clock))
{
    renameLabel = std::make_unique<ClipboardLabelCellComponent> (this);
    renameLabel->setFont (getAppFont (juce::Font::bold, 20.0f));
    renameLabel->setColour (juce::Label::backgroundColourId, cellColour);
    renameLabel->setBorderSize ({ 10, 12, 10, 12 });
    // renameClip cuts at 10 characters as well, so the two limits have to change together.
    renameLabel->maxLength = 10;
    addChildComponent (*renameLabel);
    setRowHeight (clipRowHeight);
    setHeaderHeight (35);
    setMultipleSelectionEnabled (false);
    auto titled = std::make_unique<ClipboardHeaderComponent>();
    titled->addColumn (TRANS ("Number"), numberColumn, 50, 50, 50, juce::TableHeaderComponent::visible);
    titled->addColumn (TRANS ("Name"), nameColumn, 124, 124, 124, juce::TableHeaderComponent::visible);
    titled->addColumn (TRANS ("Icons"), iconsColumn, 233, 233, 233,
                       juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable);
    setHeader (std::move (titled));
    getHeader().setStretchToFitActive (true);
    store.onProblem = [this] (const juce::String& text) { tell (text); };
    load();
    self = this; // made here, on the message thread; the notifications copy it
    sw.addListener (this);
    setModel (this);
}

ClipboardComponent::~ClipboardComponent()
{
    // Notifications stop first. The table then lets go of its model, which is this same object,
    // before the members that the model reads are destroyed.
    sw.removeListener (this);
    setModel (nullptr);
    renameLabel.reset();
}

juce::File ClipboardComponent::getClipboardFolder()
{
    return AppUtils::GetDocumentsFolder().getChildFile ("Clipboard");
}

void ClipboardComponent::tell (const juce::String& text)
{
    if (showMessage)
        showMessage (text);
}

// Sizes both lists to the index but reads no clip file; new entries stay blank until refreshRows.
// validRow tests a row against the clips and the store, so their sizes have to agree.
void ClipboardComponent::load()
{
    store.load();
    icons.resize ((size_t) store.size());
    clips.resize ((size_t) store.size());
}

void ClipboardComponent::save()
{
    store.save();
}

// Rebuilds both lists in index order. The strips show which effects the device lacks, so they are
// drawn anew instead of being kept when the device or its list changes.
void ClipboardComponent::refreshRows()
{
    icons.clear();
    clips.clear();
    for (int row = 0; row < store.size(); ++row)
    {
        ClipData clip;
        const auto file = store.fileOf (row);
        if (file.existsAsFile() && sw.readClipFile (file, clip))
        {
            icons.push_back (makeClipIcon (clip));
            clips.push_back (std::move (clip));
        }
        else
        {
            // A missing or unreadable file still takes an entry: were row 2 of 5 skipped, the
            // clips of rows 3 and 4 would move up and no longer match the index.
            icons.emplace_back();
            clips.emplace_back();
        }
    }
    updateContent();
    repaint();
}

bool ClipboardComponent::addClip (const juce::File& clipFile)
{
    ClipData clip;
    if (clipFile.getParentDirectory() != store.getFolder() || ! sw.readClipFile (clipFile, clip))
        return false;
    // The index is given the bare file name, which is why a file from another folder was turned
    // away above. The usage is the number of effect ids in the clip.
    appendItem (clipFile.getFileName(), (int) clip.effectIds.size());
    icons.push_back (makeClipIcon (clip));
    clips.push_back (std::move (clip));
    save();
    updateContent();
    // The selection and the getters' clip are one: dragging the row at once inserts this clip.
    selectRow (getNumRows() - 1);
    clickedRow = getNumRows() - 1;
    repaint();
    return true;
}

// Extends the index alone; the caller adds the matching icon and clip, as addClip does, or
// validRow rejects the new row.
void ClipboardComponent::appendItem (juce::String fileName, int usage)
{
    store.append (fileName, usage);
}

int ClipboardComponent::getNumRows()
{
    return store.size();
}

juce::String ClipboardComponent::getSelectedClipFileName()
{
    return validRow (clickedRow) ? store.fileNameOf (clickedRow) : juce::String();
}

juce::String ClipboardComponent::getSelectedClipName()
{
    return validRow (clickedRow) ? juce::String::fromUTF8 (clips[(size_t) clickedRow].name.c_str()) : juce::String();
}

int ClipboardComponent::getSelectedClipUsage()
{
    return validRow (clickedRow) ? store.usageOf (clickedRow) : 0;
}

bool ClipboardComponent::isSelectedClipCompatible()
{
    return validRow (clickedRow) && sw.canInsertClip (clips[(size_t) clickedRow]);
}

float ClipboardComponent::getSelectedClipTotalLoad()
{
    // The clip's load is in percent and the patch's is a fraction: a clip of 30 on a patch of 0.55
    // gives 85. Without a valid row the result is 0.
    return validRow (clickedRow) ? sw.getClipDspLoad (clips[(size_t) clickedRow]) + currentPatchLoad * 100.0f : 0.0f;
}

const ClipData* ClipboardComponent::getSelectedClip() const
{
    // The pointer leads into the clips list, so adding, deleting, moving or refreshing rows can
    // leave it dangling; read it at once and do not keep it.
    return validRow (clickedRow) ? &clips[(size_t) clickedRow] : nullptr;
}

juce::String ClipboardComponent::rowNumberText (int row)
{
    // Rows count from 0 but are shown from 1: row 0 gives 001, row 41 gives 042, and row 1000
    // gives 1001 uncut.
    return juce::String (row + 1).paddedLeft ('0', 3);
}

// Draws the clip's effects as a chain in one picture for the icons column. It scales the pictures,
// adds up widths to place the chain, then draws cell by cell from the left, with line stubs that
// meet at the cell borders.
juce::Image ClipboardComponent::makeClipIcon (const ClipData& clip)
{
    const int w = getHeader().getColumnWidth (iconsColumn), h = getRowHeight();
    if (w <= 0 || h <= 0)
        return {};
    juce::Image strip (juce::Image::ARGB, w, h, true);
    juce::Graphics g (strip);
    g.setColour (stripColour);
    const int generation = highestSetBit (sw.getEffectSupport().generationBits);

    std::vector<juce::Image> pictures;
    for (auto* clipEffect : clip.effects)
    {
        juce::Image picture;
        // Halving a one-pixel side would give 0, so such pictures are left out; the empty entry
        // keeps pictures in step with clip.effects.
        if (clipEffect != nullptr)
            if (auto image = clipEffect->icon.getImage(); image != nullptr && image->isValid() && image->getWidth() >= 2
                                                       && image->getHeight() >= 2)
                picture = image->rescaled (image->getWidth() / 2, image->getHeight() / 2,
                                           juce::Graphics::mediumResamplingQuality);
        pictures.push_back (picture);
    }
    // The effects skip the second slots of two-slot units, so each is known by its own id.
    const auto idOf = [&] (size_t k) { return clip.effects[k] != nullptr ? (int64_t) (int32_t) clip.effects[k]->id : -1; };
    int sum = 0;
    for (size_t k = 0; k < pictures.size(); ++k)
        sum += pictures[k].isValid() ? pictures[k].getWidth() + 12 : idOf (k) == -1 ? 99 : idOf (k) == 0 ? 12 : 0;

    // Two pictures 40 wide take 52 each, 104 together; in a strip of 233 the chain starts at half
    // of the remaining 129, cut to 64.
    int x = (int) ((w - sum) * 0.5);
    const int c = (int) ((h - 6) * 0.5);
    auto& effects = sw.getDeviceEffects();
    for (size_t k = 0; k < pictures.size() && x < w; ++k)
    {
        const auto id = idOf (k);
        const auto* known = id > 0 ? effects.findById ((uint32_t) id) : nullptr;
        // An effect is missing when its entry is null, when the device's list does not have its
        // id, or when that list gives it an availability other than 0. Id 0 is exempt. An id with
        // the top bit set turns negative, skips the lookup and counts as missing.
        const bool missing = id == -1 || (id != 0 && (known == nullptr || known->availability != 0));
        // Origin and clip region are restored at the end of each turn, so x stays measured from
        // the strip's left edge.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, 0);
        int cell = 12;
        if (missing)
        {
            cell = 46;
            g.reduceClipRegion (0, 0, cell, h);
            const auto mark = Pictures::get ("clipMissingEffect").rescaled (43, 45, juce::Graphics::mediumResamplingQuality);
            g.drawImageAt (mark, 2, (int) ((h - 44) * 0.5), true);
            g.fillRect (0, c, 12, 6);
            g.fillRect (cell - 12, c, 12, 6);
        }
        else if (pictures[k].isValid())
        {
            const auto& picture = pictures[k];
            cell = picture.getWidth() + 12;
            g.reduceClipRegion (0, 0, cell, h);
            // Below generation 2 the picture serves only as a mask filled with the strip colour,
            // like the missing mark; from 2 on it keeps its own colours.
            g.drawImageAt (picture, 6, (int) ((h - picture.getHeight()) * 0.5), generation < 2);
            g.fillRect (0, c, 6, 6);
            g.fillRect (cell - 6, c, 6, 6);
        }
        else
        {
            g.reduceClipRegion (0, 0, cell, h);
            g.fillRect (0, c, 12, 6);
        }
        x += cell;
    }
    return strip;
}

void ClipboardComponent::paintOverChildren (juce::Graphics& g)
{
    juce::TableListBox::paintOverChildren (g);
    if (fileHover)
    {
        g.setColour (orange);
        g.drawRect (getViewport()->getBounds(), 2);
    }
}

void ClipboardComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected)
{
    g.setColour (cellColour);
    for (int id : { numberColumn, nameColumn, iconsColumn })
    {
        const auto cell = getHeader().getColumnPosition (getHeader().getIndexOfColumnId (id, true));
        g.fillRect (cell.getX(), 0, cell.getWidth() - 1, height - 1);
    }
    g.setColour (orange);
    if (rowIsSelected)
        g.drawRect (0, 0, width - 1, height - 1, 2);
    // The line shows where a dragged row would land, along the bottom of the row above: insertRow
    // 3 draws it in row 2.
    if (reorderHover && insertRow - 1 == row)
        g.fillRect (0, height - 3, width, 2);
}

void ClipboardComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (! validRow (row))
        return;
    const auto& clip = clips[(size_t) row];
    const bool unsupported = sw.isClipUnsupported (clip);
    const auto text = juce::Colours::black.withAlpha (unsupported ? 0.3f : 1.0f);
    if (columnId == numberColumn)
    {
        g.setFont (getAppFont (juce::Font::bold, 20.0f));
        g.setColour (text);
        g.drawText (rowNumberText (row), 8, 0, width - 16, getRowHeight(), juce::Justification::centred, false);
    }
    else if (columnId == nameColumn)
    {
        g.setFont (getAppFont (juce::Font::bold, 20.0f));
        g.setColour (text);
        g.drawFittedText (juce::String::fromUTF8 (clip.name.c_str()), 12, 0, width - 24, getRowHeight(),
                          juce::Justification::centredLeft, 1, 0.7f);
        const float load = sw.getClipDspLoad (clip);
        g.setFont (getAppFont (juce::Font::bold, 13.0f));
        // The colour judges the sum while the text shows the clip alone: a load of 40 with a patch
        // at 0.65 makes 105, past the limit of 100, yet reads 40%.
        g.setColour (load + currentPatchLoad * 100.0f > 100.0f ? tooHighColour : loadColour);
        g.drawText (juce::String (juce::roundToInt (load)) + "%", 12, 42, 80, 16, juce::Justification::centredLeft, true);
    }
    else if (columnId == iconsColumn && row < (int) icons.size() && icons[(size_t) row].isValid())
    {
        g.setOpacity (unsupported ? 0.3f : 1.0f);
        g.drawImageAt (icons[(size_t) row], 0, 0);
    }
    juce::ignoreUnused (height);
}

void ClipboardComponent::cellClicked (int row, int, const juce::MouseEvent& e)
{
    const int previous = clickedRow;
    clickedRow = row;
    repaintRow (row);
    repaintRow (previous);
    if (isRowMenuClick (e.mods))
        showRowMenu (row);
}

bool ClipboardComponent::isRowMenuClick (const juce::ModifierKeys& mods)
{
    // Linux: JUCE's popup test knows only the right button; the control key counts too, as in the pools.
    return mods.isPopupMenu() || mods.isCtrlDown();
}

void ClipboardComponent::selectedRowsChanged (int lastRow)
{
    // Selection by keyboard or by code arrives here too; with nothing selected the row is -1,
    // which empties the getters.
    clickedRow = validRow (lastRow) ? lastRow : -1;
}

void ClipboardComponent::cellDoubleClicked (int row, int columnId, const juce::MouseEvent&)
{
    if (columnId != nameColumn || ! validRow (row))
        return;
    // The label remembers its cell, since textWasEdited hands both numbers back to renameClip.
    renameLabel->row = row;
    renameLabel->columnId = nameColumn;
    renameLabel->setText (juce::String::fromUTF8 (clips[(size_t) row].name.c_str()), juce::dontSendNotification);
    const auto column = getHeader().getColumnPosition (getHeader().getIndexOfColumnId (nameColumn, true));
    const auto rowArea = getRowPosition (row, false);
    renameLabel->setBounds (column.getX(), rowArea.getY(), column.getWidth() - 1, getRowHeight() - 1);
    renameLabel->setVisible (true);
    renameLabel->toFront (false);
    if (isShowing()) // an editor needs the focus, which only a shown component can take
        renameLabel->showEditor();
}

juce::var ClipboardComponent::getDragSourceDescription (const juce::SparseSet<int>&)
{
    // isInterestedInDragSource compares with this same text, so the two have to match.
    return "ClipboardItem";
}

void ClipboardComponent::showRowMenu (int row)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, TRANS ("Delete"), true);
    // The menu answers later, when the panel may be gone or the rows changed; hence the safe
    // pointer here and the new row check in deleteClip. A dismissed menu gives 0 and deletes
    // nothing.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safe = juce::Component::SafePointer<ClipboardComponent> (this), row] (int result) {
                            if (safe != nullptr)
                                safe->deleteClip (result, row);
                        });
}

void ClipboardComponent::deleteClip (int menuResult, int row)
{
    if (menuResult != 1 || ! validRow (row))
        return;
    store.remove (row); // saves the index
    clips.erase (clips.begin() + row);
    icons.erase (icons.begin() + row);
    // The selection stays with its clip: with row 5 clicked, deleting row 2 keeps 4, deleting row
    // 5 keeps none, and deleting row 7 leaves 5.
    const int kept = clickedRow == row ? -1 : clickedRow > row ? clickedRow - 1 : clickedRow;
    updateContent();
    if (kept >= 0)
        selectRow (kept);
    else
        deselectAllRows();
    clickedRow = kept;
    repaint();
}

void ClipboardComponent::renameClip (int columnId, int row, juce::String text)
{
    if (columnId != nameColumn || ! validRow (row))
        return;
    // A copy is renamed and written first, and the list takes it only if that write did not fail,
    // so the old name stays on show after an error. The cut counts characters, not bytes, and the
    // file name in the index is not touched.
    auto renamed = clips[(size_t) row];
    renamed.name = text.substring (0, 10).toStdString();
    const auto file = store.fileOf (row);
    if (file.existsAsFile() && sw.writeClipFile (file, renamed) == juce::File())
    {
        tell (TRANS ("The clip could not be renamed."));
        repaintRow (row);
        return;
    }
    clips[(size_t) row] = std::move (renamed);
    repaintRow (row);
}

bool ClipboardComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).hasFileExtension (".vpcd");
}

void ClipboardComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    fileHover = true;
    repaint();
}

void ClipboardComponent::fileDragMove (const juce::StringArray&, int, int) {}

void ClipboardComponent::fileDragExit (const juce::StringArray&)
{
    fileHover = false;
    repaint();
}

void ClipboardComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
    {
        const juce::File source (files[0]);
        if (! store.getFolder().isDirectory())
            store.getFolder().createDirectory();
        // The file is copied into the folder first because addClip accepts only files from there;
        // a copy that does not read as a clip is deleted again.
        const auto copy = store.freshFile (source.getFileNameWithoutExtension());
        const auto copied = CheckedFileWriter::copyFile (source, copy);
        if (copied.failed())
        {
            debugLog ("Clipboard: %s\n", copied.getErrorMessage().toRawUTF8());
            tell (TRANS ("The clip file could not be copied into the Clipboard."));
        }
        else if (! addClip (copy))
        {
            copy.deleteFile();
            tell (TRANS ("The file is not a clip this application can read."));
        }
    }
    // This also clears the selection addClip has just made, so a drop ends with no clip selected.
    deselectAllRows();
    fileHover = false;
    insertRow = -1;
    repaint();
}

void ClipboardComponent::deviceStateChanged()
{
    if (sw.getState() != DeviceState::Connected)
        return;
    // The notification may come from another thread, while the rows belong to the message thread.
    // Copying self avoids making a new safe pointer here, and the check covers a panel deleted in
    // between.
    juce::MessageManager::callAsync ([safe = self] {
        if (safe != nullptr)
            safe->refreshRows();
    });
}

void ClipboardComponent::effectListChanged()
{
    juce::MessageManager::callAsync ([safe = self] {
        if (safe != nullptr)
            safe->refreshRows();
    });
}

bool ClipboardComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == "ClipboardItem";
}

void ClipboardComponent::itemDragEnter (const SourceDetails& details)
{
    reorderHover = true;
    insertRow = getInsertionIndexForPosition (details.localPosition.x, details.localPosition.y);
    repaint();
}

void ClipboardComponent::itemDragMove (const SourceDetails& details)
{
    const int row = getInsertionIndexForPosition (details.localPosition.x, details.localPosition.y);
    if (row != insertRow)
    {
        insertRow = row;
        repaint();
    }
}

void ClipboardComponent::itemDragExit (const SourceDetails&)
{
    reorderHover = false;
    insertRow = -1;
    repaint();
}

void ClipboardComponent::itemDropped (const SourceDetails&)
{
    const int a = getSelectedRow(), b = insertRow;
    // The row to move is the selected one; the drag supplies only the insertion point b. A
    // negative or unchanged destination moves nothing.
    const int to = ClipStore::destinationOf (a, b, getNumRows());
    if (to >= 0 && to != a && validRow (a))
    {
        store.move (a, b);
        auto clip = std::move (clips[(size_t) a]);
        auto icon = icons[(size_t) a];
        clips.erase (clips.begin() + a);
        icons.erase (icons.begin() + a);
        // The destination counts without the moved row, so the entry is erased before it is put
        // back: moving row 1 to 3 in a list of four leaves three, and inserting at 3 appends.
        clips.insert (clips.begin() + to, std::move (clip));
        icons.insert (icons.begin() + to, icon);
        save();
    }
    deselectAllRows();
    clickedRow = -1;
    reorderHover = false;
    insertRow = -1;
    updateContent();
    repaint();
}
