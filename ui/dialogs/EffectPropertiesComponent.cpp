/*
 * Shows one effect's picture, texts and parameter list in a dialog with an OK button. The
 * constructor copies the title, description and picture into child components, while the parameter
 * rows are read from the effect list again through findEffect() whenever the list box asks for
 * them. If the effect disappears later, the heading therefore stays and the rows vanish. OK stores
 * the result and ends the surrounding modal window.
 */
#include "ui/dialogs/EffectPropertiesComponent.h"

#include "ui/dialogs/ModalDialog.h"
#include "ui/look/AppFont.h"
#include "controller/core/SW.h"
#include "protocol/effects/VdlEffectList.h"

namespace
{
const juce::Colour background (28, 32, 38);
const juce::Colour band (54, 66, 80);
const juce::Colour lightText (212, 236, 243);

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace

EffectPropertiesComponent::EffectPropertiesComponent (uint32_t id, const VdlEffectList* list)
    : effectId (id), effects (list != nullptr ? list : &SW::getInstance()->getDeviceEffects())
{
    titleLabel.setFont (getAppFont (juce::Font::bold, 30.0f));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setEditable (false, false, false);
    descriptionLabel.setFont (getAppFont (juce::Font::plain, 12.0f));
    descriptionLabel.setJustificationType (juce::Justification::topLeft);
    descriptionLabel.setColour (juce::Label::textColourId, lightText);
    descriptionLabel.setEditable (false, false, false);

    // One text line high, used when the effect can't be found; the title and description then stay
    // empty too.
    int rowHeight = 21;
    if (auto* record = findEffect())
    {
        titleLabel.setText (fromUtf8 (record->getDisplayName (true)), juce::dontSendNotification);
        descriptionLabel.setText (fromUtf8 (record->description), juce::dontSendNotification);
        rowHeight = rowHeightFor (*record);
        if (auto image = record->icon.getImage(); image != nullptr && image->isValid())
        {
            // The picture is shown at half its pixel size, rounded down: 121 x 80 becomes 60 x 40.
            const int w = image->getWidth() / 2, h = image->getHeight() / 2;
            // A picture of 1 px across has nothing left at half size.
            if (w > 0 && h > 0)
            {
                picture.setImage (image->rescaled (w, h, juce::Graphics::mediumResamplingQuality));
                // The right edge is fixed at x = 124, 20 px left of the vertical line that paint()
                // draws at 144. A picture 60 px wide starts at x = 64.
                pictureBounds = { 124 - w, 40, w, h };
                addAndMakeVisible (picture);
            }
        }
    }

    parameterList.setModel (this);
    parameterList.setRowHeight (rowHeight);
    parameterList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    parameterList.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);

    okButton.setButtonText (TRANS ("OK"));
    okButton.addListener (this);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (descriptionLabel);
    addAndMakeVisible (parameterList);
    addAndMakeVisible (okButton);
}

EffectPropertiesComponent::~EffectPropertiesComponent()
{
    // Detaches the list box before this object is taken apart, so the list can't call back into a
    // half-destroyed model.
    parameterList.setModel (nullptr);
}

// Callers look the effect up afresh for each use and check for null. Don't keep the pointer beyond
// the call, because the list may be rebuilt in between.
VdlEffect* EffectPropertiesComponent::findEffect() const
{
    auto* record = effects->findById (effectId);
    // Its loader thread writes the parameter descriptions until it has finished.
    return record != nullptr && record->isLoadFinished() ? record : nullptr;
}

// The list box has a single height for all its rows, so the longest explanation decides it.
int EffectPropertiesComponent::rowHeightFor (const VdlEffect& record)
{
    size_t longest = 0;
    for (const auto& param : record.params)
        longest = std::max (longest, param.explanation.size());
    // Division rounded up: 75 bytes give 149 / 75 = 1 line, 76 give 150 / 75 = 2 lines and thus 42
    // px. No parameters or empty explanations give 0, which the next step raises to 1.
    const int lines = (int) ((longest + 74) / 75);
    return 21 * std::max (1, lines);
}

int EffectPropertiesComponent::getNumRows()
{
    auto* record = findEffect();
    return record == nullptr ? 0 : (int) record->params.size();
}

void EffectPropertiesComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    auto* record = findEffect();
    // The list keeps its old row count while the device's list is being rebuilt.
    if (record == nullptr || row < 0 || (size_t) row >= record->params.size())
        return;
    const auto& param = record->params[(size_t) row];
    const auto name = fromUtf8 (param.name);

    // Such a name is drawn dark on a light plate, across the space that the pedal mark and the
    // plain name share otherwise.
    if (param.blackback)
    {
        g.setColour (lightText);
        g.fillRect (2, 2, 54, 14);
        g.setColour (background);
        g.drawFittedText (name, 2, 3, 54, 12, juce::Justification::centredTop, 1);
    }
    else
    {
        // The mark takes x 0 to 10, and the name starts at 13 whether or not the mark is there, so
        // names line up between rows.
        if (param.pedal)
        {
            g.setColour (lightText);
            g.fillRect (0, 2, 10, 14);
            g.setColour (background);
            g.drawText ("P", 0, 3, 10, 12, juce::Justification::centred);
        }
        g.setColour (lightText);
        g.setFont (getAppFont (juce::Font::bold, 13.0f));
        g.drawFittedText (name, 13, 3, 45, 12, juce::Justification::topRight, 1);
    }

    g.setColour (juce::Colours::white);
    g.setFont (getAppFont (juce::Font::plain, 13.0f));
    g.drawFittedText (fromUtf8 (param.explanation), 90, 3, width - 90, 40, juce::Justification::topLeft, 2);

    g.setColour (band);
    // The separator takes the row's last pixel line, so it follows the row height computed in the
    // constructor.
    g.fillRect (0, height - 1, width, 1);
}

void EffectPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (band);
    // This line matches the parameter list's top edge (y = 116) and its extent (73 to 73 + 428 =
    // 501) in resized(); move them together.
    g.drawLine (73.0f, 116.0f, 501.0f, 116.0f, 2.0f);
    g.drawLine (144.0f, 29.0f, 144.0f, 278.0f, 2.0f);
}

void EffectPropertiesComponent::resized()
{
    titleLabel.setBounds (162, 36, 340, 32);
    descriptionLabel.setBounds (162, 70, 340, 36);
    // Without a picture these bounds are empty and the component was never made visible.
    picture.setBounds (pictureBounds);
    parameterList.setBounds (73, 116, 428, 168);
    okButton.setBounds (getWidth() / 2 - 22, getHeight() - 42, 44, 26);
}

void EffectPropertiesComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // Stored before the window is ended, so getChosenResult() also works when the sheet has no
        // dialog window around it. It stays -1 if the sheet closes without OK.
        chosenResult = 1;
        ModalDialog::end (*this, 1);
    }
}
