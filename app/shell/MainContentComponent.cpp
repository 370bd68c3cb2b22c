/*
 * Switches pages by attaching exactly one of them as a child, so a page counts as shown when its
 * parent is this component. That test also decides whether undo is active and whether a new
 * connection enters the editor. Navigation changes arrive in changeListenerCallback, which tells
 * the controller about the switch. Device notifications may come from other threads and are posted
 * to the message thread, where handleDeviceStateChange reads the current state and updates
 * dialogs, indicator and pages. Whatever alters a command's availability must be followed by
 * commandStatusChanged.
 */
#include "app/shell/MainContentComponent.h"

#include "ui/look/AppFont.h"
#include "ui/panels/AboutComponent.h"
#include "ui/panels/DeviceSettingsComponent.h"
#include "ui/panels/SWUpdaterProgressComponent.h"
#include "ui/panels/SettingsComponent.h"
#include "app/shell/AppCommand.h"
#include "app/shell/ControllerCalls.h"
#include "ui/DocumentLauncher.h"
#include "ui/widgets/SWDialogComponent.h"
#include "ui/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "online/ServerConnection.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"

namespace
{
constexpr uint32_t emulatingDeviceId = 0x6E001000;
const char* const applicationName = "VEXO Strumwell";

// Decides whether Device Settings and ALL Initialize are active; other device ids leave both
// commands disabled.
bool deviceIsEmulating()
{
    return SW::getInstance()->getDeviceId() == emulatingDeviceId;
}

// The fallback serves both when there is no settings file and when the file has no language entry.
juce::String languageOr (const char* fallback)
{
    if (auto* settings = getApplicationProperties().getUserSettings())
        return settings->getValue (SettingsKeys::language, fallback);
    return fallback;
}

// Takes ownership of content, and the window sizes itself to it, so a panel must set its size in
// its constructor. The call returns while the window is still open. Without a background, the
// launch options keep their default colour.
void launchPanel (juce::Component* content, const juce::String& title, bool nativeTitleBar,
                  std::optional<juce::Colour> background)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.content.setOwned (content);
    options.useNativeTitleBar = nativeTitleBar;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    if (background)
        options.dialogBackgroundColour = *background;
    options.launchAsync();
}
} // namespace

MainContentComponent::MainContentComponent()
{
    addAndMakeVisible (navBar);
    addAndMakeVisible (effectPage);
    navBar.addChangeListener (this);
    // Runs resized() at once, which gives every page its bounds, attached or not.
    setSize (1280, 700);

    // Calls getAllCommands and getCommandInfo straight away, so the pages and the controller must
    // already be usable here.
    getApplicationCommandManager().registerAllCommandsForTarget (this);

    auto& server = ServerConnection::getInstance();
    // Registered before Start() so that no early notification is missed.
    server.addListener (this);
    serverListening = true;
    server.Start();

    // Still in time for the link's start: serverInfoReceived posts that to the message thread,
    // which is busy with this constructor until it returns.
    SW::getInstance()->addListener (this);
}

MainContentComponent::~MainContentComponent()
{
    // Out of both lists first: removal waits for a call in progress, which only posts.
    SW::getInstance()->removeListener (this);
    auto& server = ServerConnection::getInstance();
    if (serverListening)
        server.removeListener (this);
    SW::getInstance()->stop();
    server.Stop();
    closeUpdatingDialog();
    navBar.removeChangeListener (this);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (16.0f));
    g.drawText ("Strumwell 3", getLocalBounds(), juce::Justification::centred, true);
}

void MainContentComponent::resized()
{
    // The bar takes the top 98 pixels and the pages the rest: 602 of the initial 700. Detached
    // pages are laid out too, because changeListenerCallback attaches a page without setting its
    // bounds.
    navBar.setBounds (0, 0, getWidth(), 98);
    for (juce::Component* page : { (juce::Component*) &effectPage, (juce::Component*) &patchPage,
                                   (juce::Component*) &editorPage, (juce::Component*) &newsPage,
                                   (juce::Component*) &irPage })
        page->setBounds (0, 98, getWidth(), getHeight() - 98);
}

// Null when no page is attached, so callers must check.
juce::Component* MainContentComponent::getShownPage()
{
    for (juce::Component* page : { (juce::Component*) &effectPage, (juce::Component*) &patchPage,
                                   (juce::Component*) &editorPage, (juce::Component*) &newsPage,
                                   (juce::Component*) &irPage })
        if (page->getParentComponent() == this)
            return page;
    return nullptr;
}

juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    // Commands not handled here go on to the nearest parent that is a command target.
    return findFirstTargetParentComponent();
}

void MainContentComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ AppCommand::about, AppCommand::preferences, AppCommand::manual, AppCommand::deviceSettings,
                         AppCommand::updateHistory, AppCommand::allInitialize, AppCommand::undo });
}

// Runs again whenever the manager needs a command's current state, so the active flags are
// computed afresh and not stored.
void MainContentComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const juce::String category ("General");
    // Command on macOS, Ctrl on other systems.
    const auto command = juce::ModifierKeys::commandModifier;
    switch (id)
    {
        case AppCommand::about:
            info.setInfo (TRANS ("About"), "Shows about box", category, 0);
            break;
        case AppCommand::preferences:
            info.setInfo (TRANS ("Preferences..."), "Shows the settings window", category, 0);
            info.addDefaultKeypress (',', command);
            break;
        case AppCommand::manual:
            info.setInfo (juce::String (applicationName) + " " + TRANS ("Manual"), "Shows help docs", category, 0);
            info.addDefaultKeypress ('h', command);
            break;
        case AppCommand::deviceSettings:
            info.setInfo (TRANS ("Device Settings..."), "Shows the device settings window", category, 0);
            info.setActive (deviceIsEmulating());
            break;
        case AppCommand::updateHistory:
            info.setInfo (TRANS ("Update History"), "Shows app update info", category, 0);
            break;
        case AppCommand::allInitialize:
            info.setInfo (TRANS ("ALL Initialize..."), "Initialize device settings", category, 0);
            info.setActive (deviceIsEmulating());
            break;
        case AppCommand::undo:
            info.setInfo (TRANS ("Undo"), "Undo action", category, 0);
            info.addDefaultKeypress ('z', command);
            // JUCE does not invoke an inactive command, which is why perform() calls undo without
            // repeating this test.
            info.setActive (isShown (patchPage) && getUndoManager().canUndo());
            break;
        default:
            break;
    }
}

// True means the command was handled here, even if the user cancelled or no document was found;
// false lets the next target try.
bool MainContentComponent::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case AppCommand::about: showAbout(); return true;
        case AppCommand::preferences: showPreferences(); return true;
        case AppCommand::deviceSettings: showDeviceSettings(); return true;
        case AppCommand::manual:
        {
            const auto path = juce::String::fromUTF8 (
                AppUtils::GetReferenceGuidePath (languageOr ("en").toStdString()).c_str());
            // The absolute-path test comes before the File is built, since juce::File expects an
            // absolute path. A missing guide is passed over silently.
            if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                DocumentLauncher::open (path);
            return true;
        }
        case AppCommand::updateHistory:
            DocumentLauncher::open (updateHistoryAddress (languageOr ("en")));
            return true;
        case AppCommand::allInitialize:
            // With no callback given, the box runs its own modal loop and returns the choice, so
            // the initialization starts only after OK.
            if (juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, TRANS ("ALL Initialize?"),
                                                    TRANS ("Are you sure you want to restore default settings and patches on this device?"),
                                                    {}, {}, nullptr, nullptr))
                ControllerCalls::allInitialize();
            return true;
        case AppCommand::undo:
            getUndoManager().undo();
            return true;
        default:
            return false;
    }
}

void MainContentComponent::showAbout()
{
    launchPanel (new AboutComponent(), TRANS ("About"), true, std::nullopt);
}

void MainContentComponent::showPreferences()
{
    launchPanel (new SettingsComponent(), TRANS ("Preferences"), false, juce::Colour (28, 32, 38));
}

void MainContentComponent::showDeviceSettings()
{
    launchPanel (new DeviceSettingsComponent(), TRANS ("Device Settings"), false, juce::Colour (28, 32, 38));
}

// The order matters: the editor asks about its edits, all pages are detached, the chosen one is
// attached, and the controller is told last. Going from the effect page to the patch page while
// connected calls appScreenChange (9), then leaveEditorPage, then clears the editor's selection.
void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &navBar)
        return;

    const auto page = navBar.getSelectedPage();
    // Asked before the controller leaves the editor: after that nothing counts as edited.
    if (page != NavBarComponent::editorPage && isShown (editorPage))
        editorPage.askBeforeLeaving();
    // Removing a component that is not a child does nothing, so the previous page need not be
    // known.
    for (juce::Component* p : { (juce::Component*) &effectPage, (juce::Component*) &patchPage,
                                (juce::Component*) &editorPage, (juce::Component*) &newsPage,
                                (juce::Component*) &irPage })
        removeChildComponent (p);

    const bool connected = SW::getInstance()->isConnected();
    // Set for every page but the editor, whether or not the editor was showing before. While
    // disconnected, the leave step is skipped.
    bool leaveEditor = connected;
    switch (page)
    {
        case NavBarComponent::effectPage:
            addAndMakeVisible (effectPage);
            ControllerCalls::appScreenChange (8);
            break;
        case NavBarComponent::patchPage:
            addAndMakeVisible (patchPage);
            ControllerCalls::appScreenChange (9);
            break;
        case NavBarComponent::editorPage:
            addAndMakeVisible (editorPage);
            leaveEditor = false;
            // Without a connection the page is only attached; the Connected branch of
            // handleDeviceStateChange enters the editor once the device is there.
            if (connected)
            {
                ControllerCalls::enterEditorPage();
                editorPage.selectEditingPatchRow (true);
            }
            break;
        case NavBarComponent::newsPage:
            addAndMakeVisible (newsPage);
            break;
        case NavBarComponent::irPage:
            addAndMakeVisible (irPage);
            ControllerCalls::appScreenChange (11);
            break;
    }
    if (leaveEditor)
    {
        ControllerCalls::leaveEditorPage();
        editorPage.clearPatchSelection();
    }
    // Undo depends on which page is shown, so its state has to be queried again.
    getApplicationCommandManager().commandStatusChanged();
}

// The message carries no state; the handler reads it on arrival. If Loading turns into Connected
// before the first message runs, both messages see Connected and the second is skipped. The
// SafePointer covers a component deleted in the meantime.
void MainContentComponent::deviceStateChanged()
{
    juce::MessageManager::callAsync ([safe = SafePointer<MainContentComponent> (this)] {
        if (safe != nullptr)
            safe->handleDeviceStateChange();
    });
}

void MainContentComponent::effectListChanged()
{
    juce::MessageManager::callAsync ([safe = SafePointer<MainContentComponent> (this)] {
        if (safe != nullptr)
            safe->effectPage.repaint();
    });
}

// Lists one to ten effects singly; an empty or longer list gets only the count. The height grows
// by 40 per effect from the third on: 124 for one or two, 164 for three, 444 for ten.
std::pair<juce::String, int> MainContentComponent::upgradeReport (const std::vector<UpgradedEffect>& effects)
{
    const auto n = effects.size();
    if (n == 0 || n > 10)
        return { juce::String ((int) n) + " " + TRANS ("Effects were successfully updated."), 124 };

    juce::String text;
    for (const auto& [name, oldVersion, newVersion] : effects)
        text << juce::String::fromUTF8 (name.c_str()) << ": version " << juce::String::fromUTF8 (oldVersion.c_str())
             << " to " << juce::String::fromUTF8 (newVersion.c_str()) << "\n\n";
    return { text, n <= 2 ? 124 : 44 + 40 * (int) n };
}

void MainContentComponent::effectsUpgraded (std::vector<UpgradedEffect> effects)
{
    // Touches no component, so it can run on the notifying thread; showMessage does the posting.
    const auto [text, height] = upgradeReport (effects);
    showMessage (text, TRANS ("Updated Effects"), height);
}

// Kinds other than 0 show nothing.
void MainContentComponent::storageFull (int kind)
{
    if (kind == 0)
        showMessage (TRANS ("The effect storage space on the device is full.Please delete effects from the device to make more space available."),
                     TRANS ("Error"), 124);
}

void MainContentComponent::patchMemoryKept (std::string path, bool saved)
{
    // The path replaces %1 after translation, so the lookup key stays constant and a translation
    // can place the path where it needs it.
    const auto file = juce::String::fromUTF8 (path.c_str());
    // Room for the file's path in the 352-pixel-wide message.
    if (saved)
        showMessage (TRANS ("Before replacing the device's patch memory, its patches were saved as %1.").replace ("%1", file),
                     TRANS ("Emulation"), 184);
    else
        showMessage (TRANS ("The device's patches could not be saved as %1, so its patch memory was not replaced.")
                         .replace ("%1", file),
                     TRANS ("Error"), 184);
}

// Outcomes other than 0, 1 and 2 are ignored. Outcome 1 has the longest text and so a taller
// window.
void MainContentComponent::effectListRecovered (int outcome)
{
    if (outcome == 0)
        showMessage (TRANS ("The device had lost its effect list. The copy Strumwell kept has been written back to the device."),
                     TRANS ("Effect List"), 124);
    else if (outcome == 1)
        showMessage (TRANS ("The device had lost its effect list. The copy Strumwell kept was not written back, because some of its effects are no longer on the device. The effects the device lists are shown."),
                     TRANS ("Effect List"), 164);
    else if (outcome == 2)
        showMessage (TRANS ("The device has no effect list, and Strumwell kept no copy of one for this model. No effects of the device are shown."),
                     TRANS ("Effect List"), 124);
}

void MainContentComponent::serverInfoReceived()
{
    // Started from the message thread: the link's first presence check runs there.
    juce::MessageManager::callAsync ([] { SW::getInstance()->start(); });
}

void MainContentComponent::queryLanguage (std::string& language)
{
    // The marker lets the caller tell an unset language from a stored one.
    language = languageOr ("<nonexist>").toStdString();
}

void MainContentComponent::showMessage (const juce::String& message, const juce::String& title, int height)
{
    // Captures copies, because a posted call runs after the caller's arguments are gone. Of two
    // messages in quick succession, the second dismisses the first.
    auto show = [message, title, height] {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        SWDialogComponent::launch (new SWDialogComponent (message, true, false), title, 352, height);
    };
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        show();
    else
        juce::MessageManager::callAsync (show);
}

juce::String MainContentComponent::updateHistoryAddress (const juce::String& language)
{
    // The archive's origin: scheme and host (with port) of the configured archive address.
    const juce::String archive (ServerConnection::getInstance().getAddresses().archiveBaseUrl);
    const int hostStart = archive.indexOf ("://");
    // Starts past the scheme's slashes: with "://" at index 5, the search begins at 8. If there is
    // no scheme or no path, the result is -1 and the whole address is used as the origin.
    const int pathStart = hostStart < 0 ? -1 : archive.indexOfChar (hostStart + 3, '/');
    auto origin = pathStart < 0 ? archive : archive.substring (0, pathStart);
    // Plain HTTP, as the archive serves these documents.
    if (origin.startsWithIgnoreCase ("https://"))
        origin = "http://" + origin.substring (8);
    return origin + "/archive/STRUMWELL/EffectUpateHistory/Effect_Update_History_"
           + (language == "en" ? "EN" : "JP") + ".pdf";
}

// May be called at any time: the SafePointer is null when no dialog was opened or the window has
// already been deleted.
void MainContentComponent::closeUpdatingDialog()
{
    if (updatingDialog != nullptr)
        updatingDialog->exitModalState (0);
    // Cleared at once, so a second call cannot end the same dialog again.
    updatingDialog = nullptr;
}

void MainContentComponent::handleDeviceStateChange()
{
    auto* sw = SW::getInstance();
    const auto state = sw->getState();
    // The optional is empty at first, so the first state is handled whatever it is.
    if (lastHandledState == state)
        return;
    lastHandledState = state;

    switch (state)
    {
        case DeviceState::Offline: debugLog ("State changed to <Offline>!\n"); break;
        case DeviceState::Loading: debugLog ("State changed to <Loading>!\n"); break;
        case DeviceState::UpgradingFx: debugLog ("State changed to <UpgradingFx>!\n"); break;
        case DeviceState::Connected: debugLog ("State changed to <Connected>!\n"); break;
        case DeviceState::Disconnected: debugLog ("State changed to <Disconnected>!\n"); break;
        case DeviceState::Unloading: debugLog ("State changed to <Unloading>!\n"); break;
        case DeviceState::Error: debugLog ("State changed to <Error>: %s!\n", sw->getLastError().c_str()); break;
        case DeviceState::Initializing:
        case DeviceState::UpgradingFirmware: break;
    }

    // Any state but Loading takes the indicator down, so a failed load does not leave it on
    // screen.
    if (state != DeviceState::Loading && loadingIndicator.isVisible())
    {
        loadingIndicator.setVisible (false);
        removeChildComponent (&loadingIndicator);
    }
    // Other states leave the effect-update dialog open; it goes when the device connects, fails or
    // disconnects.
    if (state == DeviceState::Connected || state == DeviceState::Error || state == DeviceState::Disconnected)
        closeUpdatingDialog();

    switch (state)
    {
        case DeviceState::Loading:
        {
            // A quarter of the width beyond 720, and never negative: 1280 gives 140. Vertically
            // the 100-pixel box is centred: a height of 700 gives y = 300.
            const int x = (int) ((getWidth() < 720 ? 0 : getWidth() - 720) * 0.25);
            const int y = (int) (getHeight() * 0.5 - 50);
            loadingIndicator.setBounds (x, y, 100, 100);
            addAndMakeVisible (loadingIndicator);
            break;
        }
        case DeviceState::UpgradingFx:
            // Ends an earlier dialog before its pointer is overwritten; otherwise nothing here
            // could close it.
            closeUpdatingDialog();
            updatingDialog = SWDialogComponent::launch (new SWDialogComponent (TRANS ("Updating Effects..."), false, false),
                                                        TRANS ("VEXO Strumwell"), 352, 124);
            break;
        case DeviceState::Connected:
            // Makes up for the entry that changeListenerCallback skips when the editor is opened
            // without a connection.
            if (isShown (editorPage))
            {
                ControllerCalls::enterEditorPage();
                editorPage.selectEditingPatchRow (false);
                editorPage.repaint();
            }
            effectPage.repaint();
            // The device id may have changed, and two commands depend on it.
            getApplicationCommandManager().commandStatusChanged();
            break;
        case DeviceState::Disconnected:
            // Ends every modal component, not just the dialogs opened by this class.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            getApplicationCommandManager().commandStatusChanged();
            break;
        case DeviceState::Initializing:
            effectPage.repaint();
            patchPage.repaint();
            editorPage.repaint();
            break;
        case DeviceState::UpgradingFirmware:
            // Not kept in updatingDialog, so closeUpdatingDialog leaves this window alone.
            SWUpdaterProgressComponent::launch (new SWUpdaterProgressComponent());
            break;
        case DeviceState::Offline:
        case DeviceState::Unloading:
        case DeviceState::Error:
            break;
    }
    // The pages paint the state themselves.
    if (auto* page = getShownPage())
        page->repaint();
}
