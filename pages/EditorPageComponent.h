#pragma once

#include "ui/widgets/SWImageButton.h"
#include "controller/core/StrumwellDeviceDelegate.h"
#include "library/clipboard/ClipboardComponent.h"
#include "pages/editor/chain/EffectOverviewComponent.h"
#include "pages/editor/page/EditorPageLayout.h"
#include "pages/editor/page/TapTempo.h"
#include "pages/editor/tiles/EffectPedalComponent.h"
#include "pages/editor/tuner/TunerComponent.h"
#include "pages/patch/PatchListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SW;

// What the editor page runs outside itself; tests put their own in.
struct EditorPageOptions
{
    PatchListComponent::Dialogs listDialogs;
    ClipboardComponent::ShowMessage clipMessage;
    // Runs the effect picker modally (owning it); empty: a dialog window.
    std::function<void (juce::Component* picker)> runPicker;
    // Wall-clock milliseconds for tap tempo; empty: the system clock.
    std::function<juce::int64()> clock;
    int settingRestoreDelayMs = 2000;
};

// The Editor page: the editing patch's number, name, load, LEVEL and tempo in a header band with
// the edit-mode buttons and the chain strip (or the tuner), a scrolling row of pedal tiles, and
// the device's patch list beside the Clipboard. Every device notification becomes a refresh on
// the message thread; the page never waits for one.
class EditorPageComponent : public juce::Component,
                            public juce::Button::Listener,
                            public juce::Label::Listener,
                            public juce::Slider::Listener,
                            public juce::ChangeListener,
                            public juce::DragAndDropContainer,
                            public EffectOverviewComponent::Listener,
                            public StrumwellDeviceDelegate,
                            public juce::Timer
{
public:
    using Options = EditorPageOptions;

    EditorPageComponent();
    EditorPageComponent (SW& sw, juce::File clipboardFolder, juce::UndoManager& undo, Options options = {});
    ~EditorPageComponent() override;

    // Selects the editing patch's row in the page's patch list; scrolls to it when asked.
    void selectEditingPatchRow (bool scrollToRow);
    void clearPatchSelection();
    // Before the page is left while connected: asks to save an edited patch (not on embedded
    // devices, nor with saving without asking on) and has the device reload the stored one.
    void askBeforeLeaving();

    void updateFromPatch();
    // A device echo's handling: every tile reads its record again; those that changed update.
    void refreshTiles();
    void updateSaveButton();
    void cancelEditMode();
    void resetEditModes();
    void showTuner (bool on);
    void onTap (juce::int64 nowMs);
    void openEffectPicker (int tileIndex);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                              juce::StringArray& files, bool& canMoveFiles) override;

    // EffectOverviewComponent::Listener
    void chainChanged (EffectOverviewComponent*) override {}
    void itemClicked (int target) override;
    void clipRangeSelected (int first, int end) override;
    void clipDropped (int afterIndex) override;
    void unitMoved (EffectOverviewComponent*, int from, int to) override;

    // StrumwellDeviceDelegate
    void deviceStateChanged() override;
    void editingPatchChanged() override;
    void effectDisplayChanged (DevicePatch*) override;
    void deviceEvent (int code) override;
    void patchListChanged() override;
    void hardwareModeEvent (int code) override;

    // The children, for tools and tests.
    juce::Slider& getLevelSlider() { return levelSlider; }
    PatchListComponent& getPatchList() { return patchList; }
    ClipboardComponent& getClipboard() { return clipboard; }
    EffectOverviewComponent& getChainOverview() { return chainOverview; }
    SWImageButton& getAddButton() { return addButton; }
    SWImageButton& getDeleteButton() { return deleteButton; }
    SWImageButton& getClipButton() { return clipButton; }
    SWImageButton& getSaveButton() { return saveButton; }
    SWImageButton& getTapButton() { return tapButton; }
    SWImageButton& getTunerButton() { return tunerButton; }
    SWImageButton& getWideTilesButton() { return wideTilesButton; }
    juce::Label& getBpmLabel() { return bpmLabel; }
    juce::Label& getPatchNumberLabel() { return patchNumberLabel; }
    juce::Label& getPatchNameLabel() { return patchNameLabel; }
    juce::Label& getProcessorLabel() { return processorLabel; }
    juce::Component& getTileHolder() { return tileHolder; }
    juce::Viewport& getTileViewport() { return tileViewport; }
    const std::vector<EffectPedalComponent*>& getPedalTiles() const { return pedalTiles; }
    TunerComponent* getTuner() const { return tuner.get(); }
    float getDspLoad() const { return dspLoad; }
    bool getShownEditedState() const { return shownEditedState; }

    int getSelectionCalls() const { return selectionCalls; }
    int getClearCalls() const { return clearCalls; }

private:
    void styleButton (SWImageButton& button, const juce::String& caption, const char* role);
    void setMode (SWImageButton* on, int mode);
    void clearPedalTiles();
    void addPedalTile (DevicePatch& patch, int unit, int& counter, int kind, int highlightedIndex);
    bool saveBeforeClipWork();
    void showBpm (int bpm);
    juce::String bpmSuffix() const;
    void applyDeviceState();
    juce::Image headerPicture() const;
    // Runs the work on the message thread later, unless the page is gone by then.
    void onMessageThread (std::function<void (EditorPageComponent&)> work);

    SW& sw;
    Options options;
    juce::Slider levelSlider;
    PatchListComponent patchList;
    ClipboardComponent clipboard;
    juce::StretchableLayoutManager bottomLayout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    std::vector<EffectPedalComponent*> pedalTiles;
    juce::Component tileHolder;
    juce::Viewport tileViewport;
    EffectOverviewComponent chainOverview;
    std::unique_ptr<TunerComponent> tuner;
    SWImageButton wideTilesButton;
    SWImageButton addButton, deleteButton, clipButton, saveButton, tapButton, tunerButton;
    juce::Label bpmLabel, patchNumberLabel, patchNameLabel, processorLabel;
    TapTempo tapTempo;
    float dspLoad = 0.0f;
    int shownTempo = -1;
    bool shownEditedState = false;
    juce::Image irPicture;
    int selectionCalls = 0, clearCalls = 0;
    juce::Component::SafePointer<EditorPageComponent> self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPageComponent)
};
