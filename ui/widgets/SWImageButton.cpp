/*
 * Draws a button from up to four pictures, with an optional caption over the top edge.
 * paintButton() takes the picture and the caption colour from the current state, tested in the
 * same order for both: disabled, down, over, normal. The picture keeps its proportions and stands
 * on the bottom edge of the button, placed there by fitImage().
 */
#include "ui/widgets/SWImageButton.h"

#include "ui/look/AppFont.h"

#include <cmath>

SWImageButton::SWImageButton (const juce::String& name)
    : juce::ImageButton (name), captionFont (getAppFont (juce::Font::bold, 12.0f))
{
}

SWImageButton::~SWImageButton() = default;

void SWImageButton::setImages (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                               const juce::Image& disabled)
{
    normalImage = normal;
    overImage = over;
    downImage = down;
    disabledImage = disabled;
    repaint();
}

void SWImageButton::setCaptionFont (const juce::Font& font)
{
    captionFont = font;
    repaint();
}

bool SWImageButton::isShownDown() const
{
    // A button that is toggled on looks pressed even when the mouse is elsewhere, which is how
    // check boxes show their tick.
    return getState() == buttonDown || getToggleState();
}

bool SWImageButton::isShownOver() const
{
    return getState() == buttonOver;
}

juce::Image SWImageButton::getCurrentImage() const
{
    if (! isEnabled())
        return disabledImage;
    // Missing pictures fall back from down to over to normal, so a button given just a normal
    // picture still draws in these states. The disabled picture has no such fallback.
    if (isShownDown())
        return downImage.isValid() ? downImage : (overImage.isValid() ? overImage : normalImage);
    if (isShownOver())
        return overImage.isValid() ? overImage : normalImage;
    return normalImage;
}

juce::Colour SWImageButton::getCaptionColour() const
{
    if (! isEnabled())
        return findColour (captionDisabledColourId);
    if (isShownDown())
        return findColour (captionDownColourId);
    if (isShownOver())
        return findColour (captionOverColourId);
    return findColour (captionColourId);
}

juce::Rectangle<int> SWImageButton::fitImage (int imageWidth, int imageHeight, int width, int height)
{
    // Guards the divisions below; an invalid image has size 0 and gets an empty area here.
    if (width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return {};
    const float r = (float) imageHeight / (float) imageWidth;
    int fitWidth = width, fitHeight = height;
    // Compares height-to-width ratios to find the side that limits the size. A 100 x 50 picture in
    // a 60 x 60 button has r = 0.5, below 1, so it keeps width 60 and gets height 30. A 50 x 100
    // one has r = 2 and becomes 30 wide and 60 high.
    if (r > (float) height / (float) width)
        fitWidth = juce::roundToInt ((float) height / r);
    else
        fitHeight = juce::roundToInt (r * (float) width);
    // Centred across, but any spare height goes above: the 60 x 30 result lands at (0, 30), the 30
    // x 60 one at (15, 0).
    return { (width - fitWidth) / 2, height - fitHeight, fitWidth, fitHeight };
}

void SWImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto image = getCurrentImage();
    const auto area = fitImage (image.getWidth(), image.getHeight(), getWidth(), getHeight());
    // Without a picture for the state the caption is not drawn either.
    if (! image.isValid() || area.isEmpty())
        return;

    g.setOpacity (1.0f);
    g.drawImageTransformed (image,
                            juce::AffineTransform::scale ((float) area.getWidth() / (float) image.getWidth(),
                                                          (float) area.getHeight() / (float) image.getHeight())
                                .translated ((float) area.getX(), (float) area.getY()),
                            false);

    if (showCaption)
    {
        g.setFont (captionFont);
        g.setColour (getCaptionColour());
        // The caption gets one line in a strip at the top, 4 px taller than the font: 16 px for
        // the default size of 12.
        g.drawFittedText (getButtonText(), 0, 0, getWidth(), (int) (captionFont.getHeight() + 4.0f),
                          juce::Justification::centred, 1);
    }
}

void SWImageButton::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Passed to the parent in its own coordinates, so a double-click on the button acts like one
    // on the component behind it.
    if (auto* parent = getParentComponent())
        parent->mouseDoubleClick (event.getEventRelativeTo (parent));
}
