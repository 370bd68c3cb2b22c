#pragma once

#include "ui/widgets/SWImageButton.h"
#include "ui/widgets/SWImageComponent.h"
#include "controller/core/StrumwellDeviceDelegate.h"
#include "online/ConnectionListener.h"
#include "pages/navbar/DevicePictureFetcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The bar across the top of the window: the page buttons (a change message when another page is
// chosen), Eject and Reload, the emulating device's model menu, the connected device's picture,
// the server connection's picture, and the notices of newer software and a missing connection.
class NavBarComponent : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::Button::Listener,
                        public ConnectionListener,
                        public StrumwellDeviceDelegate
{
public:
    enum Page
    {
        effectPage = 0,
        patchPage = 1,
        editorPage = 2,
        newsPage = 3,
        irPage = 4
    };

    // An emulation menu with the model id of each item id.
    struct EmulationMenu
    {
        juce::PopupMenu menu;
        std::vector<uint32_t> modelIds; // item id i + 1 is modelIds[i]
    };

    NavBarComponent();
    ~NavBarComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    Page getSelectedPage() const;
    // Chooses a page as a click does; synchronous: the page has switched when it returns.
    void selectPage (Page page, bool synchronous = false);
    void selectEffectPage();
    void buttonClicked (juce::Button* button) override;

    // The models whose picture is cached, the current one ticked; empty without an emulated model.
    static EmulationMenu buildEmulationMenu();
    // A menu result: switches to the item's model when the server still offers it.
    void emulationChosen (int result, const std::vector<uint32_t>& modelIds);

    void updateForDeviceState();
    void showNoConnection();
    void showNoConnection (ServerStatus status);

    void deviceStateChanged() override;
    void deviceInfoReceived() override;
    void serverStatusChanged (ServerStatus status) override;
    void appVersionsReceived() override;
    void modelVersionsReceived() override;

    // The version the application notice compares with the server's (the running program's).
    void setApplicationVersion (const juce::String& version) { applicationVersion = version; }

    SWImageButton& getButton (Page page);
    SWImageButton& getEjectButton() { return ejectButton; }
    SWImageButton& getReloadButton() { return reloadButton; }
    SWImageButton& getEmulationButton() { return emulationButton; }
    SWImageComponent& getDevicePicture() { return devicePicture; }
    SWImageComponent& getConnectionPicture() { return connectionPicture; }

private:
    void initButton (SWImageButton& button, const char* text, const char* pictures, juce::Rectangle<int> bounds);
    std::vector<SWImageButton*> pageButtons(); // Effect, Patch, Editor, News, IR
    void pictureArrived (const std::string& address, const juce::Image& picture);
    void showNotice (const juce::String& message);
    static bool allEffectsAvailable();

    SWImageComponent devicePicture, connectionPicture;
    SWImageButton ejectButton, reloadButton, emulationButton;
    SWImageButton effectButton, editorButton, patchButton, newsButton, irButton;
    juce::Image backgroundTile, logo, onlinePicture, offlinePicture;

    juce::String applicationVersion;
    bool ejected = false;          // the user ejected and has not reconnected since
    std::string pictureAddress;    // the picture the bar waits for or shows (message thread)

    std::mutex noticeLock;
    std::optional<std::string> appNoticeShownFor;       // the server version already told of
    std::optional<std::string> firmwareNoticeShownFor;  // device id and firmware, this connection

    // Last: joined first in the destructor, before the members its deliveries reach.
    DevicePictureFetcher pictureFetcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavBarComponent)
};
