/*
 * Shows the device's effects as a sortable table and passes the user's actions on to the
 * controller. A refresh copies the effect records into rows under the data lock, and the header
 * then has them sorted; painting works from these copies. Clicks, the row menu and the dialogs
 * carry an effect id rather than a row number, because rows move or vanish when the list is sorted
 * or refreshed. Device notifications are posted to the message thread, where rows are rebuilt or
 * cleared. Drops from the pool are handed back to the pool, which does the loading.
 */
#include "pages/effect/EffectListComponent.h"

#include "ui/dialogs/EffectPropertiesComponent.h"
#include "ui/look/AppFont.h"
#include "ui/look/DeviceStatusMessage.h"
#include "ui/pictures/Pictures.h"
#include "controller/core/SW.h"
#include "library/effects/EffectPoolComponent.h"
#include "online/ServerConnection.h"
#include "pages/effect/EffectListComparator.h"
#include "protocol/support/LanguageFlag.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour cyan (0, 255, 255);
const juce::Colour oddFill (33, 38, 45);
const juce::Colour greyText (153, 153, 153);

bool isPopupClick (const juce::MouseEvent& e)
{
    // Linux: the right button, or Ctrl with any button.
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}

void drawPicture (juce::Graphics& g, const juce::Image& image, float scale, float x, float y)
{
    // The scale is applied before the shift, so x and y are plain cell pixels whatever the scale.
    // An effect without an icon draws nothing.
    if (image.isValid())
        g.drawImageTransformed (image, juce::AffineTransform::scale (scale).translated (x, y), false);
}
} // namespace

EffectListComponent::EffectListComponent (EffectPoolComponent* effectPool) : EffectListComponent (*SW::getInstance(), effectPool)
{
    // Runs after the other constructor has set its own default, and replaces it.
    isEnglish = [] { return ServerConnection::getInstance().IsEnglish(); };
}

EffectListComponent::EffectListComponent (SW& controller, EffectPoolComponent* effectPool)
    : juce::TableListBox ({}, nullptr), sw (controller), pool (effectPool)
{
    setRowHeight (56);
    auto& columns = getHeader();
    columns.setStretchToFitActive (true);
    setHeaderHeight (35);
    constexpr int sortable = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                             | juce::TableHeaderComponent::sortable;
    constexpr int plain = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    // The ids 1 to 6 must match the cases in paintCell and the columns of EffectListComparator.
    // Comment is not sortable because the comparator has no order for it. The three numbers after
    // the id are width, minimum and maximum; where they are equal the column keeps its width.
    columns.addColumn (TRANS ("Category"), 1, 160, 160, 256, sortable);
    columns.addColumn (TRANS ("Effect"), 2, 170, 160, 256, sortable);
    columns.addColumn (TRANS ("Power"), 3, 96, 96, 96, sortable);
    columns.addColumn (TRANS ("Comment"), 4, 180, 180, 1000, plain);
    columns.addColumn (TRANS ("Use"), 5, 80, 80, 80, sortable);
    columns.addColumn ("Fav", 6, 64, 64, 64, sortable);
    columns.setSortColumnId (1, true);
    setModel (this);

    // With no callback given, the box runs modally and returns the answer. Messages are still
    // handled meanwhile, which is why deleteEffect checks afterwards that this component and the
    // effect still exist.
    confirm = [] (const juce::String& title, const juce::String& message) {
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, title, message, {}, {}, nullptr, nullptr);
    };
    isEnglish = [] { return LanguageFlag::isEnglish(); };
    openRowMenu = [this] (int row) { showRowMenu (row); };
    // Joined last, so that a notification finds the header, the model and the callbacks in place.
    sw.addListener (this);
}

EffectListComponent::~EffectListComponent()
{
    sw.removeListener (this);
    // This object is its own model, and the table base is destroyed after the members here; the
    // base must not keep a pointer to a model that is already gone.
    setModel (nullptr);
    rows.clear();
}

bool EffectListComponent::isListed (uint32_t effectId)
{
    // The top byte of an id is its category: 0x1A000001 gives 26 and gets no row.
    const auto category = effectId >> 24;
    return effectId != 0 && category != 26 && category != 27 && category != 30 && category != 31;
}

void EffectListComponent::refresh()
{
    rows.clear();
    std::vector<VdlEffect*> listed;
    {
        // The rows take copies of what the cells show, so the lock is needed here and not while
        // painting or sorting.
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        for (auto* record : sw.getDeviceEffects().snapshot())
        {
            const auto* e = record;
            if (! isListed (e->id))
                continue;
            EffectListRow row;
            row.category = (int32_t) (e->id >> 24);
            row.categoryName = e->versionText;
            row.name = e->getDisplayName (true);
            row.description = e->description;
            row.load = e->dspLoad;
            row.usage = e->usageCount;
            row.favorite = e->favorite;
            row.availability = e->availability;
            // The same 32 bits, kept as a signed number; loadEffect and deleteEffect cast them
            // back before they search the store.
            row.effectId = (int32_t) e->id;
            row.colour = juce::Colour (e->colour[0], e->colour[1], e->colour[2]);
            rows.push_back (std::move (row));
            listed.push_back (record);
        }
    }
    // Pairs rows and records by index, so this has to be done before the sort below moves the
    // rows.
    for (size_t i = 0; i < rows.size(); ++i)
        if (auto image = listed[i]->icon.getImage())
            rows[i].icon = *image;
    // On the message thread already: no lock needed for the update.
    updateContent();
    // The rows are still in the store's order. The header answers with a later call to
    // sortOrderChanged for its current column and direction.
    getHeader().reSortTable();
}

// Searches afresh on each call, since a sort changes the positions. The result -1 means that the
// effect has lost its row.
int EffectListComponent::rowOf (int32_t effectId) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].effectId == effectId)
            return (int) i;
    return -1;
}

float EffectListComponent::powerFraction (float load, uint16_t capacity)
{
    // A load of 30 on a capacity of 120 gives 0.25, which shows as "25%" and, in a cell 96 wide,
    // as a bar of 21 pixels.
    return capacity == 0 ? 0.0f : load / (float) capacity;
}

juce::String EffectListComponent::powerText (float fraction)
{
    // The added half turns the cut to int into rounding: 0.125 shows as "13%".
    return juce::String ((int) (fraction * 100.0f + 0.5f)) + "%";
}

int EffectListComponent::powerBarWidth (int cellWidth, float fraction)
{
    // The bar starts at 4, so a full one ends 8 pixels before the cell's right edge.
    return (int) ((float) (cellWidth - 12) * fraction);
}

juce::String EffectListComponent::commentText (const std::string& description)
{
    // Each character is replaced by itself, so a carriage return with a line feed leaves two
    // blanks.
    return juce::String::fromUTF8 (description.c_str()).replaceCharacter ('\r', ' ').replaceCharacter ('\n', ' ');
}

void EffectListComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool isSelected)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    const bool odd = (row % 2) == 1;
    const auto& r = rows[(size_t) row];
    // Both shades come from the effect's own colour, odd rows being the darker ones.
    const auto colour = odd ? r.colour.withMultipliedSaturation (0.8f).withMultipliedBrightness (0.5f)
                            : r.colour.withMultipliedSaturation (0.85f).withMultipliedBrightness (0.74f);
    auto& columns = getHeader();
    g.setColour (colour);
    // Here k counts visible columns from the left and is not a column id. The 4 pixels left free
    // on the right and below form the grid between cells.
    for (int k = 0; k < 3 && k < columns.getNumColumns (true); ++k)
    {
        const auto column = columns.getColumnPosition (k);
        g.fillRect (column.getX(), 0, column.getWidth() - 4, getRowHeight() - 4);
    }
    // Even rows get no fill in the last three columns and show the table's background there.
    if (odd)
    {
        g.setColour (oddFill);
        for (int k = 3; k < 6 && k < columns.getNumColumns (true); ++k)
        {
            const auto column = columns.getColumnPosition (k);
            g.fillRect (column.getX(), 0, column.getWidth() - 4, height);
        }
    }
    if (isSelected)
    {
        g.setColour (cyan);
        // Ends 4 pixels early, so the frame follows the coloured cells and stays out of the gap
        // between rows.
        g.drawRect (juce::Rectangle<int> (0, 0, width - 1, height - 4), 2);
    }
}

void EffectListComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto& r = rows[(size_t) row];
    const int rowH = getRowHeight();
    switch (columnId)
    {
        case 1:
            g.setFont (getAppFont (juce::Font::bold, 22.0f));
            g.setColour (juce::Colours::white);
            g.drawText (juce::String::fromUTF8 (r.categoryName.c_str()), 32, 0, width - 40, rowH,
                        juce::Justification::centredLeft, false);
            // The category strip uses the unchanged colour, which stands out against the
            // toned-down row behind it.
            g.setColour (r.colour);
            g.fillRect (12, 6, 8, height - 16);
            break;
        case 2:
        {
            g.setFont (getAppFont (juce::Font::bold, 22.0f));
            g.setColour (juce::Colours::white);
            g.drawText (juce::String::fromUTF8 (r.name.c_str()), 64, 0, width - 40, rowH,
                        juce::Justification::centredLeft, true);
            constexpr float scale = 0.375f;
            // Centres the icon on x = 32: one of 64 by 64 pixels is drawn 24 wide, from 20 across
            // and, in a row of 56, from 16 down. The lower limit of 0 keeps a tall icon from
            // starting above the cell.
            if (r.icon.isValid())
                drawPicture (g, r.icon, scale, 32.0f - 0.5f * scale * (float) r.icon.getWidth(),
                             std::max (0.0f, ((float) rowH - scale * (float) r.icon.getHeight()) / 2.0f));
            // The same value makes a click on the name load the effect, and puts Load in the row
            // menu in place of Delete.
            if (r.availability == 1)
                drawPicture (g, Pictures::get ("effectDeletedBadge"), 0.5f, 16.0f, 12.0f);
            break;
        }
        case 3:
        {
            // The capacity is read at paint time and not stored in the row, so a new value shows
            // at the next repaint without a refresh.
            const auto fraction = powerFraction (r.load, sw.getDspCapacity());
            g.setColour (juce::Colours::white.withAlpha (0.23f));
            g.fillRect (4, 16, powerBarWidth (width, fraction), 20);
            g.setFont (getAppFont (juce::Font::plain, 17.0f));
            g.setColour (juce::Colours::white);
            g.drawText (powerText (fraction), 8, 0, width - 20, rowH, juce::Justification::centredRight, true);
            break;
        }
        case 4:
            g.setFont (getAppFont (juce::Font::plain, 15.0f));
            g.setColour (greyText);
            // Wraps to at most three lines; the closing 0 asks JUCE for its default limit on
            // squeezing the text.
            g.drawFittedText (commentText (r.description), 24, 8, width - 32, rowH - 16,
                              juce::Justification::centredLeft, 3, 0.0f);
            break;
        case 5:
            g.setFont (getAppFont (juce::Font::plain, 15.0f));
            g.setColour (greyText);
            g.drawText (juce::String (r.usage), 8, 0, width - 16, rowH, juce::Justification::centred, true);
            break;
        case 6:
            drawPicture (g, Pictures::get (r.favorite ? "favoriteOn" : "favoriteOff"), 0.5f, 22.0f, 18.0f);
            break;
        default:
            break;
    }
}

void EffectListComponent::paintOverChildren (juce::Graphics& g)
{
    // Called first, so that the frame and the status message lie above what the base draws.
    juce::TableListBox::paintOverChildren (g);
    if (dragHover)
    {
        g.setColour (cyan);
        g.drawRect (getLocalBounds(), 2);
    }
    if (! sw.isConnected())
        drawDeviceStatusMessage (g, getWidth(), getHeight(), (int) sw.getState());
}

void EffectListComponent::sortOrderChanged (int columnId, bool forwards)
{
    // Leaves the rows in their present order; sorting with a comparator that calls them all
    // equivalent could shuffle them.
    if (! EffectListComparator::sorts (columnId))
        return;
    std::sort (rows.begin(), rows.end(), EffectListComparator (columnId, forwards));
    updateContent();
    repaint();
}

void EffectListComponent::toggleFavorite (int32_t effectId)
{
    // The star flips at once; the device's list follows.
    sw.toggleEffectFavorite (effectId);
    const auto row = rowOf (effectId);
    if (row >= 0)
    {
        // The row is a copy and does not follow the controller by itself. It also keeps its place,
        // even in a list sorted by favourites, until the next sort.
        rows[(size_t) row].favorite = ! rows[(size_t) row].favorite;
        repaintRow (row);
    }
}

void EffectListComponent::loadEffect (int32_t effectId)
{
    VdlEffect* record = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        record = sw.getDeviceEffects().findById ((uint32_t) effectId);
    }
    // An id that is no longer in the store is passed over without a message.
    if (record != nullptr)
        sw.addEffect (record);
}

void EffectListComponent::deleteEffect (int32_t effectId)
{
    // Name and usage are copied out so that the lock is free while the question is open; held that
    // long, it would block other threads that need the data.
    juce::String name;
    int usage = 0;
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        const auto* record = sw.getDeviceEffects().findById ((uint32_t) effectId);
        if (record == nullptr)
            return;
        name = juce::String::fromUTF8 (record->getDisplayName (true).c_str());
        usage = record->usageCount;
    }
    const auto question = TRANS ("Are you sure you want to delete");
    // The name closes the English sentence, with a question mark, but comes before the translated
    // text in other languages.
    const auto line1 = isEnglish() ? question + " " + name + "?" : name + " " + question;
    const auto line2 = name + " " + TRANS ("Usage:") + " " + juce::String (usage) + " " + TRANS ("Patches");
    // A local copy is needed: if the component is deleted while the question is open, the member
    // self goes with it.
    auto safe = self;
    const bool ok = confirm (TRANS ("VEXO Strumwell"), line1 + "\n" + line2);
    if (! ok || safe == nullptr)
        return;
    // The list may have changed while the question was open: act only on the same effect.
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        if (sw.getDeviceEffects().findById ((uint32_t) effectId) == nullptr)
            return;
    }
    // The row is not taken out here; it disappears at a refresh that no longer finds the effect.
    sw.removeEffect (effectId);
}

void EffectListComponent::cellClicked (int row, int columnId, const juce::MouseEvent& event)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    // Taken before the actions below, which work by id.
    const auto effectId = rows[(size_t) row].effectId;
    if (columnId == 6)
        toggleFavorite (effectId);
    else if (columnId == 2 && ! isPopupClick (event) && rows[(size_t) row].availability == 1)
        loadEffect (effectId);
    // JUCE reports a click on a table cell to cellClicked, so the row handling is called from
    // here.
    listBoxItemClicked (row, event);
}

void EffectListComponent::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    // Kept so that the row losing its current state is repainted as well.
    const auto previous = currentRow;
    currentRow = row;
    repaintRow (row);
    repaintRow (previous);
    if (isPopupClick (event) && row >= 0 && row < (int) rows.size() && openRowMenu)
        openRowMenu (row);
}

void EffectListComponent::cellDoubleClicked (int row, int columnId, const juce::MouseEvent&)
{
    // The favourite column is left out because quick clicks on a star are meant as toggles.
    if (columnId != 6 && row >= 0 && row < (int) rows.size())
        showProperties (rows[(size_t) row].effectId);
}

juce::PopupMenu EffectListComponent::buildRowMenu (int row) const
{
    juce::PopupMenu menu;
    if (row < 0 || row >= (int) rows.size())
        return menu;
    const auto& r = rows[(size_t) row];
    // The ids start at 1, as JUCE reports 0 for a menu closed without a choice.
    menu.addItem (favoriteItem, TRANS ("Favorite"), true, r.favorite);
    if (r.availability == 1)
        menu.addItem (loadItem, TRANS ("Load to Device"));
    else
        menu.addItem (deleteItem, TRANS ("Delete from Device"));
    menu.addItem (propertiesItem, TRANS ("Properties..."));
    return menu;
}

// Needs a row in range; listBoxItemClicked checks that before it calls openRowMenu.
void EffectListComponent::showRowMenu (int row)
{
    auto menu = buildRowMenu (row);
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu remembers the effect, not the row: a re-sort in between moves rows.
    const auto effectId = rows[(size_t) row].effectId;
    // This returns at once and the answer comes later, when the component may be gone; hence the
    // safe pointer.
    menu.showMenuAsync (juce::PopupMenu::Options(), [safe = self, effectId] (int result) {
        if (safe != nullptr)
            safe->handleMenuResult (effectId, result);
    });
}

void EffectListComponent::handleMenuResult (int32_t effectId, int result)
{
    // Besides a dismissed menu, this stops a choice for an effect that a refresh removed while the
    // menu was open.
    if (result == 0 || rowOf (effectId) < 0)
        return;
    switch (result)
    {
        case favoriteItem: toggleFavorite (effectId); break;
        case loadItem: loadEffect (effectId); break;
        case deleteItem: deleteEffect (effectId); break;
        case propertiesItem: showProperties (effectId); break;
        default: break;
    }
}

void EffectListComponent::showProperties (int32_t effectId)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Effect Properties");
    options.dialogBackgroundColour = juce::Colour (28, 32, 38);
    auto* content = new EffectPropertiesComponent ((uint32_t) effectId, &sw.getDeviceEffects());
    content->setSize (535, 337);
    // Hands the content over to the dialog, which deletes it.
    options.content.setOwned (content);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    if (auto* window = options.create())
    {
        // Set before the content size, because the window adds the title bar's height to that
        // size.
        window->setTitleBarHeight (24);
        // The title bar has no buttons, so Escape is what triggers the close action.
        window->setTitleBarButtonsRequired (0, false);
        window->setContentComponentSize (535, 337);
        // The last argument lets the window delete itself when dismissed, so no pointer to it is
        // kept.
        window->enterModalState (true, nullptr, true);
    }
}

bool EffectListComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // A drop loads as the pool's button does: not while a load runs.
    return details.description.toString() == "EffectPoolItem" && details.description.isString()
           && (pool == nullptr || ! pool->isLoading());
}

void EffectListComponent::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void EffectListComponent::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void EffectListComponent::itemDropped (const SourceDetails& details)
{
    // Checked again at the drop, since a load may have begun after the drag entered.
    if (details.description.toString() != "EffectPoolItem" || pool == nullptr || pool->isLoading())
        return;
    // The drag carries just a marker text; which effects to load comes from the pool's own
    // selection.
    pool->loadSelectionToDevice();
    deselectAllRows();
    // JUCE sends no itemDragExit after a drop, so the frame has to be switched off here.
    dragHover = false;
    updateContent();
    repaint();
}

void EffectListComponent::deviceStateChanged()
{
    juce::MessageManager::callAsync ([safe = self] {
        if (safe == nullptr)
            return;
        // The state is read when the message runs, not when it was posted, so after quick changes
        // the latest one counts.
        switch (safe->sw.getState())
        {
            // The rows stay as they are; the repaint brings up the status message if the device
            // does not count as connected.
            case DeviceState::Loading: safe->repaint(); break;
            case DeviceState::Connected: safe->refresh(); break;
            case DeviceState::Disconnected:
            case DeviceState::Unloading:
            case DeviceState::Initializing:
                safe->rows.clear();
                safe->updateContent();
                safe->repaint();
                break;
            // These states leave the rows untouched. Naming them instead of using a default lets
            // compilers warn about a new state not handled here.
            case DeviceState::Offline:
            case DeviceState::UpgradingFx:
            case DeviceState::Error:
            case DeviceState::UpgradingFirmware:
                break;
        }
    });
}

void EffectListComponent::effectListChanged()
{
    // Posted because refresh replaces rows that the message thread paints from.
    juce::MessageManager::callAsync ([safe = self] {
        if (safe == nullptr)
            return;
        safe->refresh();
        safe->repaint();
    });
}
