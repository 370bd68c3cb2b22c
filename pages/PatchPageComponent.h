#pragma once

#include "ui/widgets/SWImageComponent.h"
#include "controller/core/StrumwellDeviceDelegate.h"
#include "library/PatchPoolComponent.h"
#include "protocol/link/DeviceState.h"
#include "pages/patch/PatchListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The Patch page: the device's patch list on the left, the Patch Pool on the right, a bar
// between them, and under the bar "Backup All" (every device patch into a new backup group) or,
// while a backup group is selected in the focused pool, "Restore All". Rows dragged out of the
// window become patch files.
class PatchPageComponent : public juce::Component,
                           public juce::Button::Listener,
                           public juce::DragAndDropContainer,
                           public juce::ChangeListener,
                           public StrumwellDeviceDelegate
{
public:
    PatchPageComponent();
    PatchPageComponent (SW& sw, juce::File documents, juce::File legacy, juce::UndoManager& undo,
                        PatchPoolComponent::Dialogs poolDialogs = {}, PatchListComponent::Dialogs listDialogs = {});
    ~PatchPageComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void deviceStateChanged() override;
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                              juce::StringArray& files, bool& canMoveFiles) override;

    PatchListComponent& getPatchList() { return patchList; }
    PatchPoolComponent& getPatchPool() { return patchPool; }
    juce::TextButton& getBackupAllButton() { return backupAllButton; }
    juce::TextButton& getRestoreAllButton() { return restoreAllButton; }
    juce::StretchableLayoutResizerBar& getResizerBar() { return *resizerBar; }
    SWImageComponent& getArrow (int index); // backup left, right, restore left, right

private:
    void backUpAll();
    void showRestoreSet (bool restore);
    void enableFor (DeviceState state);

    SW& sw;
    juce::UndoManager& undo;
    PatchListComponent patchList;
    PatchPoolComponent patchPool;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    juce::TextButton backupAllButton, restoreAllButton;
    SWImageComponent backupArrowLeft, backupArrowRight, restoreArrowLeft, restoreArrowRight;
    juce::Component::SafePointer<PatchPageComponent> self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPageComponent)
};
