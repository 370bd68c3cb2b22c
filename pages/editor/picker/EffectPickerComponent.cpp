/*
 * Shows a category list beside an effect list and puts the chosen effect into one slot. Selecting
 * a category changes the type model's tree at once, and the change message that follows refreshes
 * the second list; a message from the type model leads to the controller call that changes the
 * slot's effect. The constructor has to preselect the current effect and drain the pending
 * messages before it registers as listener. A timer polls the slot and closes the picker when the
 * slot is gone.
 */
#include "pages/editor/picker/EffectPickerComponent.h"

#include "controller/core/SW.h"

EffectPickerComponent::EffectPickerComponent (SW& sw, int effectId, int pickerSlot) : controller (sw), slot (pickerSlot)
{
    typeModel = std::make_unique<EffectTypeModel>();
    typeList.setModel (typeModel.get());
    typeList.setRowHeight (20);
    addAndMakeVisible (typeList);

    // The type model must exist first, because the category model keeps a raw pointer to it and
    // fills it on selection.
    categoryModel = std::make_unique<EffectCategoryModel> (controller, typeModel.get(), slot);
    categoryList.setModel (categoryModel.get());
    categoryList.setRowHeight (20);
    addAndMakeVisible (categoryList);

    for (auto* list : { &categoryList, &typeList })
    {
        list->setColour (juce::ListBox::backgroundColourId, juce::Colour (41, 47, 57));
        list->setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    }

    const auto [categoryRow, effectRow] = categoryModel->findEffect (effectId);
    categoryList.selectRow (categoryRow);
    // The list caches its row count, so it must recount after the category selection has changed
    // the model's tree; otherwise effectRow could lie beyond the old count and not be selected.
    typeList.updateContent();
    typeList.selectRow (effectRow);
    typeList.repaint();

    // The selections above announced themselves; delivered now, to nobody, so opening sends nothing.
    categoryModel->dispatchPendingMessages();
    typeModel->dispatchPendingMessages();
    typeModel->addChangeListener (this);
    categoryModel->addChangeListener (this);
    startTimer (500);
}

EffectPickerComponent::~EffectPickerComponent()
{
    stopTimer();
    typeModel->removeChangeListener (this);
    categoryModel->removeChangeListener (this);
    // The lists hold raw model pointers; clearing them here means the order in which the members
    // are destroyed does not matter.
    categoryList.setModel (nullptr);
    typeList.setModel (nullptr);
}

void EffectPickerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (41, 47, 57));
    g.setColour (juce::Colour (45, 66, 80));
    g.drawLine (190.0f, 8.0f, 190.0f, (float) getHeight() - 16.0f, 1.0f);
}

void EffectPickerComponent::resized()
{
    categoryList.setBounds (10, 10, 180, 223);
    typeList.setBounds (200, 10, 208, 223);
}

bool EffectPickerComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::leftKey)
    {
        if (! categoryList.hasKeyboardFocus (true) && categoryList.isShowing())
            categoryList.grabKeyboardFocus();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::rightKey)
    {
        if (! typeList.hasKeyboardFocus (true))
        {
            if (typeList.isShowing()) // only what is on screen takes the focus
                typeList.grabKeyboardFocus();
            // Reached only when focus was elsewhere, so pressing right inside the effect list
            // keeps its current row.
            typeList.selectRow (0);
        }
        return true;
    }
    return false;
}

void EffectPickerComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == categoryModel.get())
    {
        // The old row number would point at an unrelated effect of the new category, so the
        // selection goes before the recount.
        typeList.deselectAllRows();
        typeList.updateContent();
        typeList.repaint();
    }
    else if (source == typeModel.get())
    {
        // The id was taken when the row was selected; without one nothing goes out (id 0 would
        // empty the slot).
        const int effectId = typeModel->getSelectedEffectId();
        if (typeModel->getSelectedIndex() >= 0 && effectId != 0)
            controller.changeUnitEffect ((uint8_t) slot, (unsigned) effectId, true);
    }
}

void EffectPickerComponent::timerCallback()
{
    bool gone = false;
    {
        std::lock_guard<std::recursive_mutex> guard (controller.getDataLock());
        const auto* patch = controller.getEditingPatch();
        if (patch == nullptr)
            return;
        // The cast turns a negative slot into a huge number, which also counts as gone.
        gone = (size_t) slot >= patch->slotEffectIds.size() || patch->slotEffectIds[(size_t) slot] == 1;
    }
    // Runs after the lock's scope has ended, and dismisses every open modal component, not just
    // this picker.
    if (gone)
        if (auto* manager = juce::ModalComponentManager::getInstanceWithoutCreating())
            manager->cancelAllModalComponents();
}
