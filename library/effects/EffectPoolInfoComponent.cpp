/*
 * Turns the id of a selected row into the title, texts and button state of the panel. setEffect()
 * looks the effect up in the current model, copies its values under the controller's data lock and
 * then changes the labels. refresh() repeats that for the stored id, or drops the id once the pool
 * no longer has the effect selected. Clicks on the button go back to the owning pool. The title is
 * no child component: it is kept as a string and drawn in paint().
 */
#include "library/effects/EffectPoolInfoComponent.h"

#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"
#include "controller/core/SW.h"
#include "library/effects/EffectPoolComponent.h"
#include "online/ServerModel.h"

namespace
{
void setUpLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (getAppFont (juce::Font::plain, 15.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (166, 166, 166));
    label.setEditable (false);
    label.setJustificationType (justification);
}
} // namespace

EffectPoolInfoComponent::EffectPoolInfoComponent (EffectPoolComponent* ownerPool) : owner (ownerPool)
{
    setUpLabel (description, TRANS ("Description"), juce::Justification::topLeft);
    description.setMinimumHorizontalScale (0.8f);
    setUpLabel (version, TRANS ("Version"), juce::Justification::centredLeft);

    loadButton.setButtonText (TRANS ("Load to Device"));
    loadButton.setImages (Pictures::get ("effectLoadNormal"), Pictures::get ("effectLoadOver"),
                          Pictures::get ("effectLoadDown"), Pictures::get ("effectLoadDisabled"));
    loadButton.showCaption = true;
    loadButton.setCaptionFont (getAppFont (juce::Font::bold, 15.0f));
    // One colour for the four states, so only the image changes when the mouse is over the button
    // or it is disabled.
    for (auto id : { SWImageButton::captionColourId, SWImageButton::captionOverColourId,
                     SWImageButton::captionDownColourId, SWImageButton::captionDisabledColourId })
        loadButton.setColour (id, juce::Colour (42, 50, 63));
    loadButton.addListener (this);
    loadButton.setBounds (16, 144, 127, 23);

    // Added without being made visible: the children stay hidden until setEffect() finds an
    // effect.
    addChildComponent (description);
    addChildComponent (version);
    addChildComponent (loadButton);
}

EffectPoolInfoComponent::~EffectPoolInfoComponent()
{
    loadButton.removeListener (this);
}

void EffectPoolInfoComponent::showEmpty()
{
    title = "Effect Info";
    loadButton.setVisible (false);
    description.setVisible (false);
    version.setVisible (false);
}

void EffectPoolInfoComponent::setEffect (int id)
{
    effectId = id;
    if (id == -1)
    {
        showEmpty();
    }
    else if (owner != nullptr)
    {
        auto& sw = owner->getController();
        const auto* model = sw.getCurrentModel();
        if (const auto* fx = model != nullptr ? model->effects.findById ((uint32_t) id) : nullptr)
        {
            int availability = 0;
            juce::String name, category, versionText, text;
            {
                // fromUTF8() makes copies, so the label changes and the repaint below run after
                // the lock is released.
                std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
                availability = fx->availability;
                name = juce::String::fromUTF8 (fx->name.c_str());
                category = juce::String::fromUTF8 (fx->versionText.c_str());
                versionText = juce::String::fromUTF8 (fx->serverVersionText.c_str());
                text = juce::String::fromUTF8 (fx->description.c_str());
            }
            title = name + " [" + category + "]";
            version.setText (versionText, juce::dontSendNotification);
            description.setText (text, juce::dontSendNotification);
            loadButton.setVisible (true);
            description.setVisible (true);
            version.setVisible (true);
            // Within this panel the enabled state is worked out only here, so a changed
            // availability or a finished load shows after the next setEffect() or refresh().
            // Availability 2 during a load still gives a disabled button.
            loadButton.setEnabled ((availability == 1 || availability == 2) && ! owner->isLoading());
        }
    }
    repaint();
}

void EffectPoolInfoComponent::refresh()
{
    if (effectId == -1)
        return;
    if (owner != nullptr && owner->isEffectSelected (effectId))
    {
        setEffect (effectId);
        return;
    }
    // showEmpty() leaves the id alone. Reset here, it makes later clicks and refreshes do nothing.
    effectId = -1;
    showEmpty();
    repaint();
}

void EffectPoolInfoComponent::buttonClicked (juce::Button* button)
{
    if (button == &loadButton && effectId != -1 && owner != nullptr)
        owner->loadSelectionToDevice();
}

void EffectPoolInfoComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.fillAll (background);
    g.setColour (titleBand);
    g.fillRect (0, 0, w, 30);
    // A temporary header that is never shown; the look and feel needs one as an argument to draw
    // the title in the style of a table column.
    juce::TableHeaderComponent header;
    header.setSize (w, 35);
    getLookAndFeel().drawTableHeaderColumn (g, header, title, 1, w, 35, false, false, 0);
}

void EffectPoolInfoComponent::resized()
{
    const auto w = getWidth();
    // Only the width is flexible. At a width of 200 both labels end at 192 (14 + 178 and 16 +
    // 176), which leaves a margin of 8.
    description.setBounds (14, 40, w - 22, 80);
    version.setBounds (16, 120, w - 24, 15);
}
