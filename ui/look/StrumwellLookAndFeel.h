/*
 * Supplies the drawing and factory hooks that JUCE calls on the look and feel in force, so
 * standard widgets take on the scheme without code of their own. Control runs from JUCE into this
 * class: a widget being painted passes its Graphics, geometry and state as arguments, while the
 * create methods hand back new child components. The member declared here is one TypefacePolicy,
 * which getTypefacePolicy() shares by reference. That policy settles its default family names on
 * its first lookup, so the language setting has to be in place before then.
 */
#pragma once

#include "ui/look/TypefacePolicy.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The application's dark scheme: its colours and the drawing of buttons, toggles, alerts, tree
// marks, editor frames, icon-only menu items, sliders, window title bars and table headers.
// Also maps requested font families to installed ones (TypefacePolicy).
class StrumwellLookAndFeel : public juce::LookAndFeel_V3
{
public:
    StrumwellLookAndFeel();

    // JUCE asks the default look and feel for typefaces, so the family mapping takes effect once
    // this object is installed as the default; setting it on a single component is not enough.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    // In the program's font: a message in the language just chosen reads before the restart.
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour background,
                                   bool isOpen, bool isMouseOver) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    // icon and textColour are null when the item has no picture or no colour of its own.
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    // The three slider positions are pixel coordinates along the slider's axis, not values; the
    // minimum and maximum ones matter for two- and three-value styles.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                juce::Slider&) override;
    // Here position is a proportion from 0 to 1 and the angles are radians clockwise from the top.
    // The value's angle is startAngle + position * (endAngle - startAngle): 0.5 between 4 and 8
    // gives 6.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int width, int height, int titleSpaceX,
                                     int titleSpaceWidth, const juce::Image* icon, bool titleOnLeft) override;
    // buttonType is one of the DocumentWindow title-bar button flags; the window takes ownership
    // of the returned button.
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    TypefacePolicy& getTypefacePolicy() { return typefaces; }

private:
    static juce::Colour thumbColour (juce::Slider& slider);

    TypefacePolicy typefaces;
};
