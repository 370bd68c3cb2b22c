/*
 * Turns device and server notifications into the state of the bar's buttons, pictures and notices,
 * and turns clicks into page changes or controller work. Notifications that touch components are
 * run on the message thread, posted there when they arrive on another one, while disconnecting and
 * reconnecting go to the controller thread. The selected page is held only in the page buttons'
 * toggle states; listeners get a change message and then ask for the page. Device pictures come
 * back through the fetcher's callback and are matched against the address last requested. The
 * notice records have their own lock, because the version callbacks use them on whichever thread
 * calls.
 */
#include "pages/NavBarComponent.h"

#include "ui/pictures/Pictures.h"
#include "ui/widgets/SWDialogComponent.h"
#include "controller/core/SW.h"
#include "online/Cache.h"
#include "online/ServerConnection.h"
#include "protocol/patch/BitFields.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"

namespace
{
constexpr uint32_t emulatingDeviceId = 0x6E001000;
constexpr int pictureConnectionTimeoutMs = 5000;
// Only marked for translation here; showNotice translates it when it is used, since no
// translations are loaded yet during static initialisation.
const char* const noticeTitle = NEEDS_TRANS ("VEXO Strumwell");

// A notice counts as switched on when the settings can't be opened or the key was never stored.
bool settingOn (const juce::String& key)
{
    if (auto* settings = getApplicationProperties().getUserSettings())
        return settings->getBoolValue (key, true);
    return true;
}

// Empty when no application object exists, in which case appVersionsReceived gives no notice.
juce::String runningVersion()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return {};
}

bool emulationOffered (uint32_t modelId)
{
    for (const auto* model : ServerConnection::getInstance().GetAvailableEmulations())
        if (model->modelId == modelId)
            return true;
    return false;
}
} // namespace

// The fetcher's callback hops to the message thread before it touches the bar, and the safe
// pointer drops a picture that arrives after the bar is gone.
NavBarComponent::NavBarComponent()
    : pictureFetcher ([safe = SafePointer<NavBarComponent> (this)] (const std::string& address, const juce::Image& picture) {
                          juce::MessageManager::callAsync ([safe, address, picture] {
                              if (safe != nullptr)
                                  safe->pictureArrived (address, picture);
                          });
                      },
                      pictureConnectionTimeoutMs)
{
    applicationVersion = runningVersion();
    backgroundTile = Pictures::get ("navBackground");
    logo = Pictures::get ("navLogo");
    onlinePicture = Pictures::get ("connectionOnline");
    offlinePicture = Pictures::get ("connectionOffline");

    addChildComponent (devicePicture);
    devicePicture.setBounds (32, 8, 255, 87);
    addAndMakeVisible (connectionPicture);

    initButton (ejectButton, NEEDS_TRANS ("Eject"), "eject", { 292, 46, 14, 14 });
    initButton (reloadButton, NEEDS_TRANS ("Reload"), "reload", { 292, 46, 14, 14 });
    initButton (emulationButton, NEEDS_TRANS ("Emulation"), "emulation", { 166, 12, 80, 19 });
    ejectButton.setClickingTogglesState (true);
    reloadButton.setClickingTogglesState (true);
    // Hiding has to follow initButton, which makes each button visible. updateForDeviceState shows
    // these three again when the device calls for them.
    ejectButton.setVisible (false);
    reloadButton.setVisible (false);
    emulationButton.setVisible (false);

    // The page buttons start with empty bounds; resized places them.
    initButton (effectButton, NEEDS_TRANS ("Effect"), "pageEffect", {});
    initButton (editorButton, NEEDS_TRANS ("Editor"), "pageEditor", {});
    initButton (patchButton, NEEDS_TRANS ("Patch"), "pagePatch", {});
    initButton (newsButton, NEEDS_TRANS ("News"), "pageNews", {});
    initButton (irButton, NEEDS_TRANS ("IR"), "pageIR", {});
    irButton.setVisible (false);
    effectButton.setToggleState (true, juce::dontSendNotification);

    // Setting the size runs resized, so the buttons must be set up and the IR button hidden by
    // now. The listeners are added last, so that a notification finds a finished bar.
    setSize (1280, 98);
    ServerConnection::getInstance().addListener (this);
    SW::getInstance()->addListener (this);
}

NavBarComponent::~NavBarComponent()
{
    SW::getInstance()->removeListener (this);
    ServerConnection::getInstance().removeListener (this);
}

// The picture names are the prefix plus a state: "eject" gives ejectNormal, ejectOver, ejectDown
// and ejectDisabled.
void NavBarComponent::initButton (SWImageButton& button, const char* text, const char* pictures, juce::Rectangle<int> bounds)
{
    const juce::String prefix (pictures);
    button.setButtonText (TRANS (text));
    button.setImages (Pictures::get ((prefix + "Normal").toRawUTF8()), Pictures::get ((prefix + "Over").toRawUTF8()),
                      Pictures::get ((prefix + "Down").toRawUTF8()), Pictures::get ((prefix + "Disabled").toRawUTF8()));
    button.setBounds (bounds);
    button.addListener (this);
    addAndMakeVisible (button);
}

// The order must match the Page enum: getButton uses a page as an index into this list, and
// buttonClicked casts an index back to a page.
std::vector<SWImageButton*> NavBarComponent::pageButtons()
{
    return { &effectButton, &patchButton, &editorButton, &newsButton, &irButton };
}

SWImageButton& NavBarComponent::getButton (Page page)
{
    return *pageButtons()[(size_t) page];
}

void NavBarComponent::paint (juce::Graphics& g)
{
    // Both pictures are drawn at half their size.
    if (backgroundTile.isValid())
    {
        const int tile = backgroundTile.getWidth() / 2;
        for (int x = 0; x < getWidth(); x += tile)
            for (int y = 0; y < getHeight(); y += backgroundTile.getHeight() / 2)
                g.drawImage (backgroundTile, x, y, tile, backgroundTile.getHeight() / 2, 0, 0,
                             backgroundTile.getWidth(), backgroundTile.getHeight());
    }
    if (logo.isValid())
        g.drawImage (logo, getWidth() - 137, 30, logo.getWidth() / 2, logo.getHeight() / 2, 0, 0, logo.getWidth(),
                     logo.getHeight());
}

void NavBarComponent::resized()
{
    const bool withIr = irButton.isVisible();
    // Buttons are 72 wide and 112 apart. Four span 3 * 112 + 72 = 408, so the row starts 204 left
    // of the centre; a fifth adds 112, half of it on each side. At a width of 1280 the row starts
    // at 436, or at 380 with IR.
    const int x0 = getWidth() / 2 - 204 - (withIr ? 56 : 0);
    effectButton.setBounds (x0, 24, 72, 72);
    patchButton.setBounds (x0 + 112, 24, 72, 72);
    if (withIr)
    {
        irButton.setBounds (x0 + 224, 24, 72, 72);
        editorButton.setBounds (x0 + 336, 24, 72, 72);
        newsButton.setBounds (x0 + 448, 24, 72, 72);
    }
    else
    {
        editorButton.setBounds (x0 + 224, 24, 72, 72);
        newsButton.setBounds (x0 + 336, 24, 72, 72);
    }
    connectionPicture.setBounds (getWidth() - 46, 60, 30, 20);
}

// The effect page is the answer when none of the other four buttons is on.
NavBarComponent::Page NavBarComponent::getSelectedPage() const
{
    if (patchButton.getToggleState())
        return patchPage;
    if (editorButton.getToggleState())
        return editorPage;
    if (newsButton.getToggleState())
        return newsPage;
    if (irButton.getToggleState())
        return irPage;
    return effectPage;
}

// Choosing the page already shown sends no message. The toggles are all set before the message
// goes out, so a listener that calls getSelectedPage reads the new page. The synchronous form
// calls the listeners directly and so belongs on the message thread.
void NavBarComponent::selectPage (Page page, bool synchronous)
{
    auto& chosen = getButton (page);
    if (chosen.getToggleState())
        return;
    for (auto* button : pageButtons())
        button->setToggleState (button == &chosen, juce::dontSendNotification);
    if (synchronous)
        sendSynchronousChangeMessage();
    else
        sendChangeMessage();
}

void NavBarComponent::selectEffectPage()
{
    selectPage (effectPage, true);
}

void NavBarComponent::buttonClicked (juce::Button* button)
{
    if (button == &ejectButton)
    {
        ejectButton.setEnabled (false);
        reloadButton.setEnabled (true);
        reloadButton.setToggleState (false, juce::dontSendNotification);
        // Set before the disconnect is queued, so that the state update it leads to finds the flag
        // and shows Reload. The flag stays set until a device is connected again.
        ejected = true;
        SW::getInstance()->runOnControllerThread ([] { SW::getInstance()->disconnect(); });
        return;
    }
    if (button == &reloadButton)
    {
        // Reload works once per eject: it stays disabled until the next Eject click enables it.
        reloadButton.setEnabled (false);
        SW::getInstance()->runOnControllerThread ([] { SW::getInstance()->resumeAutoConnect(); });
        return;
    }
    if (button == &emulationButton)
    {
        auto built = buildEmulationMenu();
        if (built.modelIds.empty())
            return;
        // The menu returns at once and its result comes later, so the callback carries its own
        // copy of the ids and checks that the bar still exists.
        built.menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&emulationButton).withStandardItemHeight (64),
                                  [safe = SafePointer<NavBarComponent> (this), ids = built.modelIds] (int result) {
                                      if (safe != nullptr)
                                          safe->emulationChosen (result, ids);
                                  });
        return;
    }
    const auto buttons = pageButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (button == buttons[i])
            selectPage ((Page) i);
}

// Ids count only the models that are added, starting at 1 because a menu reports 0 when dismissed.
// If the second of three models has no cached picture, the first gets id 1 and the third id 2. The
// picture stands in for the item's text, so a model without one is left out.
NavBarComponent::EmulationMenu NavBarComponent::buildEmulationMenu()
{
    EmulationMenu built;
    const auto* current = SW::getInstance()->findEmulatableModel (255);
    if (current == nullptr)
        return built;
    const auto currentId = current->modelId;
    for (const auto* model : ServerConnection::getInstance().GetAvailableEmulations())
    {
        const auto picture = DevicePictureFetcher::loadCached (model->jpegImage);
        if (! picture.isValid())
            continue;
        built.modelIds.push_back (model->modelId);
        built.menu.addItem ((int) built.modelIds.size(), {}, true, model->modelId == currentId, picture);
    }
    return built;
}

void NavBarComponent::emulationChosen (int result, const std::vector<uint32_t>& modelIds)
{
    // By the id the item was built for: the list may have been rebuilt since.
    if (result <= 0 || result > (int) modelIds.size())
        return;
    // Item ids start at 1, so result 2 reads modelIds[1].
    const auto modelId = modelIds[(size_t) result - 1];
    // The server's list may have changed while the menu was open, so the model is looked up again.
    if (! emulationOffered (modelId))
        return;
    // Switches synchronously, so the page listeners have finished before the emulation changes.
    selectEffectPage();
    SW::getInstance()->changeEmulation ((int) modelId, true);
}

bool NavBarComponent::allEffectsAvailable()
{
    // False when a module only the device has could not be read and stored.
    return SW::getInstance()->allDeviceEffectsAvailable();
}

// Reads the controller's current state rather than being told what changed, so it can run at any
// time and more than once. It sets components and must run on the message thread.
void NavBarComponent::updateForDeviceState()
{
    auto* sw = SW::getInstance();
    const auto state = sw->getState();
    const bool connected = sw->isConnected();
    const auto deviceId = sw->getDeviceId();
    // Stays null while disconnected, which skips the picture and page permissions below.
    const auto* model = connected ? sw->getCurrentModel() : nullptr;

    if (model != nullptr && ! model->jpegImage.empty())
    {
        if (deviceId == emulatingDeviceId)
        {
            // Only from the cache; the emulation download keeps the emulated model's own picture.
            auto picture = DevicePictureFetcher::loadCached (model->jpegImage);
            if (! picture.isValid())
                if (const auto* emulated = sw->findEmulatableModel (255))
                    picture = DevicePictureFetcher::loadCached (emulated->jpegImage);
            if (picture.isValid())
                devicePicture.setImage (picture);
        }
        else if (model->jpegImage != pictureAddress || ! devicePicture.getImage().isValid())
        {
            // Stored before the request, because pictureArrived accepts only a picture for this
            // address. The same address is asked for again only while no valid picture is shown.
            pictureAddress = model->jpegImage;
            pictureFetcher.request (pictureAddress);
        }

        const bool patchAllowed = model->patch;
        const bool editorAllowed = model->editor && allEffectsAvailable();
        // A page the device doesn't allow must not stay open when its button is disabled below, so
        // the bar moves to the effect page, by a click posted for after this update.
        if ((! patchAllowed || ! editorAllowed) && (patchButton.getToggleState() || editorButton.getToggleState()))
            juce::MessageManager::callAsync ([safe = SafePointer<NavBarComponent> (this)] {
                if (safe != nullptr)
                    safe->effectButton.triggerClick();
            });
        patchButton.setEnabled (patchAllowed);
        editorButton.setEnabled (editorAllowed);
    }

    if (connected)
        ejected = false;
    // Offered only after the user's own eject, not after a lost connection, and hidden while the
    // state is Offline or Loading.
    reloadButton.setVisible (! connected && ejected && state != DeviceState::Offline && state != DeviceState::Loading);

    ejectButton.setToggleState (false, juce::dontSendNotification);
    ejectButton.setEnabled (connected);
    ejectButton.setVisible (connected);
    devicePicture.setVisible (connected);

    if (deviceId == emulatingDeviceId || ! connected)
        emulationButton.setVisible (connected && deviceId == emulatingDeviceId);

    const bool withIr = connected && highestSetBit (sw->getEffectSupport().generationBits) > 1;
    // The other page buttons shift to make room for IR, so the row is laid out again, but only
    // when its visibility really changes.
    if (withIr != irButton.isVisible())
    {
        irButton.setVisible (withIr);
        resized();
    }

    // Once the device has gone, the same firmware may be announced again on the next connection.
    // Loading doesn't count as gone, so passing through it brings no second notice.
    if (! connected && state != DeviceState::Loading)
    {
        const std::lock_guard<std::mutex> guard (noticeLock);
        firmwareNoticeShownFor.reset();
    }
}

void NavBarComponent::pictureArrived (const std::string& address, const juce::Image& picture)
{
    // A picture for another model than the one connected now is dropped; a failed fetch keeps
    // the previous picture.
    if (address != pictureAddress)
        return;
    if (picture.isValid())
        devicePicture.setImage (picture);
}

void NavBarComponent::showNoConnection()
{
    showNoConnection (ServerConnection::getInstance().getStatus());
}

// Any status but Online shows the offline picture, yet only Offline goes on to the dialog.
void NavBarComponent::showNoConnection (ServerStatus status)
{
    connectionPicture.setImage (status == ServerStatus::Online ? onlinePicture : offlinePicture);
    if (status != ServerStatus::Offline)
        return;
    // With a device connected the dialog is held back, except on the news page.
    if (SW::getInstance()->getState() == DeviceState::Connected && ! newsButton.getToggleState())
        return;
    SWDialogComponent::launch (
        new SWDialogComponent (TRANS ("Please connect to the internet to see new patches and effects, receive updates and news."),
                               true, false),
        TRANS ("No Connection"), 352, 124);
}

void NavBarComponent::deviceStateChanged()
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        updateForDeviceState();
        return;
    }
    juce::MessageManager::callAsync ([safe = SafePointer<NavBarComponent> (this)] {
        if (safe != nullptr)
            safe->updateForDeviceState();
    });
}

// The status passed in is ignored: the posted call asks the server connection when it runs, so it
// shows the latest status even if several changes were queued.
void NavBarComponent::serverStatusChanged (ServerStatus)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        showNoConnection();
        return;
    }
    juce::MessageManager::callAsync ([safe = SafePointer<NavBarComponent> (this)] {
        if (safe != nullptr)
            safe->showNoConnection();
    });
}

void NavBarComponent::appVersionsReceived()
{
    if (! settingOn (SettingsKeys::notifyNewApp))
        return;
    // No notice without both versions, nor when the running one is equal or newer.
    const auto serverVersion = ServerConnection::getInstance().GetAppVersion().appVersionMac;
    if (serverVersion.empty() || applicationVersion.isEmpty()
        || compareVersionTexts (applicationVersion, juce::String::fromUTF8 (serverVersion.c_str())) >= 0)
        return;
    {
        // Checking and recording happen under one lock, so two callbacks at once can't both
        // announce the same version. The lock is released before the notice is posted.
        const std::lock_guard<std::mutex> guard (noticeLock);
        if (appNoticeShownFor == serverVersion)
            return;
        appNoticeShownFor = serverVersion;
    }
    showNotice (TRANS ("A new version of Strumwell is available on our web site."));
}

void NavBarComponent::modelVersionsReceived()
{
    if (! settingOn (SettingsKeys::notifyNewFirmware))
        return;
    auto* sw = SW::getInstance();
    const auto deviceId = sw->getDeviceId();
    // An id of 0 is taken as no device to compare.
    if (deviceId == 0)
        return;
    const auto record = ServerConnection::getInstance().GetModelVersion ((int) deviceId);
    const auto firmware = sw->getFirmwareVersion();
    if (record.modelVersion.empty() || record.update
        || compareVersionTexts (juce::String::fromUTF8 (firmware.c_str()), juce::String::fromUTF8 (record.modelVersion.c_str())) >= 0)
        return;
    {
        // The key is the id in hex and the device's own firmware, such as "6e001000 1.10". Another
        // device or an updated one is therefore announced anew, while repeated callbacks for the
        // same pair stay silent until the disconnect clears the key.
        const auto key = juce::String::toHexString ((juce::int64) deviceId).toStdString() + " " + firmware;
        const std::lock_guard<std::mutex> guard (noticeLock);
        if (firmwareNoticeShownFor == key)
            return;
        firmwareNoticeShownFor = key;
    }
    showNotice (TRANS ("New firmware is available for your device."));
}

// The firmware check needs both the device's details and the server's versions, so it runs again
// when the device's arrive; the recorded key prevents a second notice.
void NavBarComponent::deviceInfoReceived()
{
    modelVersionsReceived();
}

void NavBarComponent::showNotice (const juce::String& message)
{
    // Posted: the framework's asynchronous alert blocks when called off the message thread.
    juce::MessageManager::callAsync ([message] {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, TRANS (noticeTitle), message);
    });
}
