#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PatchPoolComponent;

// One row of the Patch Pool's tree: a group or a patch (the hidden root holds the top level).
class PatchPoolItem : public juce::TreeViewItem, public juce::ValueTree::Listener
{
public:
    enum MenuId
    {
        copyToDeviceId = 1,
        deleteId = 2,
        undoId = 3,
        propertiesId = 4
    };

    PatchPoolItem (juce::ValueTree node, PatchPoolComponent& owner, juce::UndoManager* undoManager);
    ~PatchPoolItem() override;

    bool mightContainSubItems() override { return node.getNumChildren() > 0; }
    juce::String getUniqueName() const override { return node["name"].toString(); }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return 26; }
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    void itemDoubleClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}

    bool updateCompatibility();
    void refreshSubItems();
    void showPopupMenu();
    juce::PopupMenu buildMenu();
    void handleMenuResult (int id);
    void showProperties();
    bool isBackupGroup() const;
    bool isPatch() const;
    void copyToDevice (int slot);

    const juce::ValueTree& getNode() const { return node; }
    bool isCompatible() const { return compatible; }
    bool hasMissingEffects() const { return missingEffects; }

    // Linux: JUCE's popup test knows only the right button; the control key counts too.
    static bool isPopupClick (const juce::MouseEvent& e);

private:
    void childrenChanged (juce::ValueTree& parent);

    juce::ValueTree node;
    PatchPoolComponent* owner;
    juce::UndoManager* undoManager;
    bool compatible = true;
    bool missingEffects = false;
};
