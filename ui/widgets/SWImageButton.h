#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The picture button of the interface: one of four pictures by state, fitted keeping its
// proportions (centred across, standing on the bottom edge), with an optional caption across the
// top. The base class's own images are not used.
class SWImageButton : public juce::ImageButton
{
public:
    enum ColourIds
    {
        captionColourId = 0x1005010,
        captionOverColourId = 0x1005011,
        captionDownColourId = 0x1005012,
        captionDisabledColourId = 0x1005013
    };

    explicit SWImageButton (const juce::String& name = {});
    ~SWImageButton() override;

    // Any of them may be null; a missing down picture falls back to over, then normal.
    void setImages (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                    const juce::Image& disabled);
    void setCaptionFont (const juce::Font& font);

    juce::Image getCurrentImage() const;
    juce::Colour getCaptionColour() const;

    // Where a picture of that size goes in a button of that size; empty for an empty button.
    static juce::Rectangle<int> fitImage (int imageWidth, int imageHeight, int width, int height);

    void mouseDoubleClick (const juce::MouseEvent& event) override;

    bool showCaption = false;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool isShownDown() const;
    bool isShownOver() const;

    juce::Image normalImage, overImage, downImage, disabledImage;
    juce::Font captionFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SWImageButton)
};
