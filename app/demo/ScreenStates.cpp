#include "app/demo/ScreenStates.h"

#include "ui/panels/SettingsComponent.h"
#include "app/shell/MainWindow.h"
#include "app/demo/IrScreenSetUps.h"
#include "app/demo/EditorScreenSetUps.h"
#include "library/PatchPoolItem.h"

namespace
{
// What each picture waits for: the shown page's rows once connected, the news page and its web
// view, and the dialog or menu a set-up opens.
std::vector<ScreenState> withConditions (std::vector<ScreenState> states)
{
    using namespace ScreenConditions;
    const juce::StringArray dialogs { "message", "menu-edit", "message-ja", "preferences", "preferences-japanese",
                                      "about", "device-settings", "firmware-update", "ir-rename" };
    for (auto& state : states)
    {
        const juce::String page (state.page), name (state.name);
        if (state.waitFor == DeviceState::Connected)
            state.shows.push_back ([page] (MainWindow& w) { return pageRowsFilled (w, page); });
        if (page == "news")
        {
            state.shows.push_back (&newsTreeFilled);
            state.shows.push_back (&newsPageLoaded);
        }
        if (dialogs.contains (name))
            state.shows.push_back (&dialogOnScreen);
    }
    return states;
}
} // namespace

const std::vector<ScreenState>& screenStates()
{
    static const std::vector<ScreenState> states = withConditions ({
        { "no-device", false, "effect", {} },
        { "no-device-news", false, "news", {} },
        { "connected-effect", true, "effect", {}, DeviceState::Connected },
        { "connected-patch", true, "patch", {}, DeviceState::Connected },
        { "connected-editor", true, "editor", {}, DeviceState::Connected },
        { "connected-news", true, "news", {}, DeviceState::Connected },
        // A VX-20IR (firmware newer than the fixture's) with 50 factory and 50 user IR slots beside a small IR Pool.
        { "connected-ir", true, "ir", IrScreenSetUps::showSlotsAndPool, DeviceState::Connected, -1, 0.0, nullptr, 0x6E001900, "1.6.0" },
        { "message", true, "effect",
          [] (MainWindow&) {
              MainContentComponent::showMessage (MainContentComponent::upgradeReport (
                                                     { { "Comp", "1.00", "1.10" }, { "Drive", "1.02", "1.20" },
                                                       { "Delay", "2.00", "2.01" } })
                                                     .first,
                                                 TRANS ("Updated Effects"), 164);
          },
          DeviceState::Connected },
        { "menu-edit", true, "effect",
          [] (MainWindow& window) {
              if (auto* bar = dynamic_cast<juce::MenuBarComponent*> (window.getMenuBarComponent()))
                  bar->showMenu (0);
          },
          DeviceState::Connected },
        // The device found and the link settling: the spinner and the loading line.
        { "loading", true, "effect", {}, DeviceState::Loading, 0, 3000.0 },
        { "no-device-ja", false, "effect", {}, std::nullopt, -1, 0.0, "ja" },
        { "message-ja", true, "effect",
          [] (MainWindow&) {
              MainContentComponent::showMessage (TRANS ("The effect storage space on the device is full.Please delete effects from the device to make more space available."),
                                                 TRANS ("Error"), 124);
          },
          DeviceState::Connected, -1, 0.0, "ja" },
        { "preferences", true, "effect", [] (MainWindow& w) { w.getContent().showPreferences(); }, DeviceState::Connected },
        // Japanese chosen: the restart notice over the panel; the settings now say "ja".
        { "preferences-japanese", true, "effect",
          [] (MainWindow& w) {
              w.getContent().showPreferences();
              auto* window = dynamic_cast<juce::DialogWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
              if (auto* panel = window != nullptr ? dynamic_cast<SettingsComponent*> (window->getContentComponent()) : nullptr)
                  panel->japaneseButton.setToggleState (true, juce::sendNotificationSync);
          },
          DeviceState::Connected },
        { "about", true, "effect", [] (MainWindow& w) { w.getContent().showAbout(); }, DeviceState::Connected },
        { "device-settings", true, "effect", [] (MainWindow& w) { w.getContent().showDeviceSettings(); }, DeviceState::Connected },
        // A VX-20IR with firmware older than the fixture's, which marks it for update.
        { "firmware-update", true, "effect", {}, DeviceState::UpgradingFirmware, -1, 0.0, nullptr, 0x6E001900, "1.40" },
        // The same with the pool's rename dialog open.
        { "ir-rename", true, "ir", IrScreenSetUps::showRenameDialog, DeviceState::Connected, -1, 0.0, nullptr, 0x6E001900, "1.6.0" },
        // Two device rows selected, and a fresh backup selected in the focused pool: "Restore All" shows.
        { "patch-backup-selected", true, "patch",
          [] (MainWindow& w) {
              auto& page = w.getContent().getPatchPage();
              page.buttonClicked (&page.getBackupAllButton());
              page.getPatchList().selectRow (1);
              page.getPatchList().selectRow (2, false, false);
              auto& pool = page.getPatchPool();
              auto* root = pool.getRootItem();
              for (int i = 0; root != nullptr && i < root->getNumSubItems(); ++i)
                  if (auto* item = dynamic_cast<PatchPoolItem*> (root->getSubItem (i)); item != nullptr && item->isBackupGroup())
                  {
                      pool.tree.clearSelectedItems();
                      item->setSelected (true, true);
                      break;
                  }
              pool.tree.grabKeyboardFocus();
              pool.sendChangeMessage();
          },
          DeviceState::Connected },
        // The effect page with a pool group open and its first effect shown in the panel.
        { "effect-pool-selected", true, "effect", [] (MainWindow& w) { w.getContent().getEffectPage().getPool().showFirstEffect(); },
          DeviceState::Connected },
        // The showcase device: thirty effects on the server, part of them on the device.
        { "effect-showcase", true, "effect", [] (MainWindow& w) { w.getContent().getEffectPage().getPool().showFirstEffect(); },
          DeviceState::Connected, -1, 0.0, nullptr, 0x6E001500 },
        // The Japanese news page in the web view, and its tree (which comes with the news list a
        // moment after the first paint).
        { "news-ja", false, "news", {}, std::nullopt, -1, 0.0, "ja" },
        // The Editor page in the clip mode with a unit selected, and with the tuner in place of the strip.
        { "editor-clip-selection", true, "editor", EditorScreenSetUps::showClipSelection, DeviceState::Connected },
        { "editor-tuner", true, "editor", EditorScreenSetUps::showTuner, DeviceState::Connected },
    });
    return states;
}

const ScreenState* findScreenState (const juce::String& name)
{
    for (const auto& state : screenStates())
        if (name == state.name)
            return &state;
    return nullptr;
}
