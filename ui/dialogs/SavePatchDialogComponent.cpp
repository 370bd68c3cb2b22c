/*
 * Lets the user choose the slot that receives the edited patch and drives the controller's save
 * sequence. The constructor sends Begin; OK then sends Save and End for a valid target, while
 * Cancel or an invalid target sends End with -1. Both indexes start at the source, and only the
 * target moves. The texts are looked up again on each paint, so a click on a step button just
 * changes targetIndex and asks for a repaint.
 */
#include "ui/dialogs/SavePatchDialogComponent.h"

#include "ui/dialogs/ModalDialog.h"
#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"
#include "controller/core/SW.h"

#include <mutex>

namespace
{
void setUpStepButton (SWImageButton& button, const char* prefix)
{
    const juce::String p (prefix);
    // The prefix picks a family of four pictures: "saveNext" loads "saveNextNormal",
    // "saveNextOver", "saveNextDown" and "saveNextDisabled".
    button.setImages (Pictures::get ((p + "Normal").toRawUTF8()), Pictures::get ((p + "Over").toRawUTF8()),
                      Pictures::get ((p + "Down").toRawUTF8()), Pictures::get ((p + "Disabled").toRawUTF8()));
    // A held button repeats after 500 ms, then every 250 ms, speeding up to 100 ms, so a long list
    // can be run through without single clicks.
    button.setRepeatSpeed (500, 250, 100);
}
} // namespace

SavePatchDialogComponent::SavePatchDialogComponent (int source) : sourceIndex (source), targetIndex (source)
{
    setUpStepButton (nextButton, "saveNext");
    setUpStepButton (prevButton, "savePrev");
    nextButton.addListener (this);
    prevButton.addListener (this);
    okButton.setButtonText (TRANS ("OK"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    okButton.addListener (this);
    cancelButton.addListener (this);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (prevButton);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    SW::getInstance()->Save (SW::SaveCommand::Begin, -1);
}

SavePatchDialogComponent::~SavePatchDialogComponent()
{
    nextButton.removeListener (this);
    prevButton.removeListener (this);
}

int SavePatchDialogComponent::patchCount()
{
    auto* sw = SW::getInstance();
    std::lock_guard<std::recursive_mutex> guard (sw->getDataLock());
    return (int) sw->getPatchList().size();
}

juce::String SavePatchDialogComponent::numberText (int index)
{
    if (index < 0 || index >= patchCount())
        return {};
    return TRANS ("PATCH ") + juce::String (SW::getInstance()->patchNumberLabel (index));
}

juce::String SavePatchDialogComponent::nameText (int index)
{
    auto* sw = SW::getInstance();
    // The lock is held until the name has been copied into the returned string, because the
    // reference points into the shared list.
    std::lock_guard<std::recursive_mutex> guard (sw->getDataLock());
    const auto& patches = sw->getPatchList();
    if (index < 0 || (size_t) index >= patches.size())
        return {};
    const auto& name = patches[(size_t) index].name;
    return juce::String::fromUTF8 (name.data(), (int) name.size()).trimEnd();
}

void SavePatchDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 32, 38));
    g.setFont (getAppFont (juce::Font::bold, 15.0f));
    g.setColour (juce::Colours::white);
    const auto draw = [&g] (const juce::String& text, int x, int y) {
        g.drawText (text, x, y, 105, 15, juce::Justification::topRight, false);
    };
    // Both columns are 105 px wide and right-aligned, so they end at 137 and 300; the arrow fills
    // 155 to 190 between them.
    draw (numberText (sourceIndex), 32, 28);
    draw (nameText (sourceIndex), 32, 43);
    draw (numberText (targetIndex), 195, 28);
    draw (nameText (targetIndex), 195, 43);
    g.drawImage (Pictures::get ("saveArrow"), 155, 32, 35, 25, 0, 0, 70, 50);
}

void SavePatchDialogComponent::resized()
{
    nextButton.setBounds (310, 48, 10, 6);
    prevButton.setBounds (310, 32, 10, 6);
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

bool SavePatchDialogComponent::keyPressed (const juce::KeyPress& key)
{
    return ModalDialog::answerKey (key, *this, &okButton, cancelButton) || juce::Component::keyPressed (key);
}

void SavePatchDialogComponent::buttonClicked (juce::Button* button)
{
    const int count = patchCount();
    if (button == &nextButton)
    {
        // With 3 patches, 2 steps to 0. A negative target also goes to 0.
        targetIndex = targetIndex + 1 < count && targetIndex >= 0 ? targetIndex + 1 : 0;
        repaint();
    }
    else if (button == &prevButton)
    {
        // With 3 patches, 0 steps to 2, and so does a target left beyond a list that has shrunk.
        // An empty list gives 0 instead of -1.
        targetIndex = targetIndex >= 1 && targetIndex <= count ? targetIndex - 1 : std::max (0, count - 1);
        repaint();
    }
    else if (button == &okButton)
    {
        finish (1);
        auto* sw = SW::getInstance();
        // The target was valid when chosen, but the list may have shrunk since, so it is checked
        // against the count taken at this click. The dialog's result is 1 on both paths.
        if (targetIndex >= 0 && targetIndex < count)
        {
            sw->Save (SW::SaveCommand::Save, targetIndex);
            sw->Save (SW::SaveCommand::End, targetIndex);
        }
        else
        {
            sw->Save (SW::SaveCommand::End, -1);
        }
    }
    else if (button == &cancelButton)
    {
        finish (0);
        SW::getInstance()->Save (SW::SaveCommand::End, -1);
    }
}

void SavePatchDialogComponent::finish (int result)
{
    chosenResult = result;
    ModalDialog::end (*this, result);
}
