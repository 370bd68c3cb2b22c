#pragma once

#include "ui/widgets/LoadingIndicatorComponent.h"
#include "controller/core/StrumwellDeviceDelegate.h"
#include "online/ConnectionListener.h"
#include "pages/EditorPageComponent.h"
#include "pages/EffectPageComponent.h"
#include "pages/IRPageComponent.h"
#include "pages/NavBarComponent.h"
#include "pages/NewsPageComponent.h"
#include "pages/PatchPageComponent.h"
#include "protocol/link/DeviceState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The main window's content: the navigation bar over one page at a time, the command target of
// every application command, and what the user sees of the device's state. Starts the online
// services and, once their module list is in, the device link; stops both when it goes.
class MainContentComponent : public juce::Component,
                             public juce::ChangeListener,
                             public juce::ApplicationCommandTarget,
                             public StrumwellDeviceDelegate,
                             public ConnectionListener
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform (const InvocationInfo& info) override;

    void showAbout();
    void showPreferences();
    void showDeviceSettings();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Controller notifications: any thread; component work is posted to the message thread.
    void deviceStateChanged() override;
    void effectListChanged() override;
    void effectsUpgraded (std::vector<UpgradedEffect> effects) override;
    void storageFull (int kind) override;
    void patchMemoryKept (std::string path, bool saved) override;
    void effectListRecovered (int outcome) override;

    // Online-service notifications.
    void serverInfoReceived() override;
    void queryLanguage (std::string& language) override;

    // Dismisses every modal component and shows a one-button message 352 px wide. Any thread:
    // posted as one call, or run at once on the message thread; never waits for the dialog.
    static void showMessage (const juce::String& message, const juce::String& title, int height);

    // The reaction to the controller's state, on the message thread. Skips the state it handled last.
    void handleDeviceStateChange();

    // The upgrade report's text and height for a list of upgraded effects.
    static std::pair<juce::String, int> upgradeReport (const std::vector<UpgradedEffect>& effects);
    // The address of the update-history document for a language.
    static juce::String updateHistoryAddress (const juce::String& language);

    NavBarComponent& getNavBar() { return navBar; }
    EffectPageComponent& getEffectPage() { return effectPage; }
    PatchPageComponent& getPatchPage() { return patchPage; }
    EditorPageComponent& getEditorPage() { return editorPage; }
    NewsPageComponent& getNewsPage() { return newsPage; }
    IRPageComponent& getIrPage() { return irPage; }
    LoadingIndicatorComponent& getLoadingIndicator() { return loadingIndicator; }
    // The page shown now.
    juce::Component* getShownPage();

private:
    bool isShown (juce::Component& page) { return page.getParentComponent() == this; }
    void closeUpdatingDialog();

    NavBarComponent navBar;
    EffectPageComponent effectPage;
    PatchPageComponent patchPage;
    EditorPageComponent editorPage;
    NewsPageComponent newsPage { &patchPage };
    IRPageComponent irPage;
    LoadingIndicatorComponent loadingIndicator;

    std::optional<DeviceState> lastHandledState;
    juce::Component::SafePointer<juce::DialogWindow> updatingDialog;
    bool serverListening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
