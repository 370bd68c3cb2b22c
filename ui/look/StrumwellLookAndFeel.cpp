/*
 * Gives JUCE's stock widgets the program's dark look through a colour table set at construction
 * and a set of drawing overrides. JUCE calls the overrides while it paints or builds a widget, and
 * they read the colours back through findColour; where the component itself is asked, a colour set
 * on that component wins over the table. Pictures supply the ticks, knobs and the star, and fonts
 * from getAppFont follow the language setting. Popup items with text and the thumbs of sliders
 * that are not LinearHorizontal are passed on to LookAndFeel_V2.
 */
#include "ui/look/StrumwellLookAndFeel.h"

#include "ui/look/AppFont.h"
#include "ui/look/StrumwellWindowButton.h"
#include "ui/pictures/Pictures.h"

#include <cmath>

using juce::Colour;

StrumwellLookAndFeel::StrumwellLookAndFeel()
{
    // The ids come from different enums, so the pairs store them as int. Colours with three
    // numbers are opaque, while the hex ones are ARGB and need the leading FF: Colour (28, 32, 38)
    // is the same as 0xFF1C2026.
    const std::pair<int, Colour> scheme[] = {
        { juce::PopupMenu::backgroundColourId, Colour (28, 32, 38) },
        { juce::PopupMenu::textColourId, Colour (223, 248, 255) },
        { juce::PopupMenu::highlightedTextColourId, Colour (223, 248, 255) },
        { juce::PopupMenu::highlightedBackgroundColourId, Colour (54, 66, 88) },
        { juce::TextEditor::backgroundColourId, Colour (28, 32, 38) },
        { juce::TextEditor::outlineColourId, Colour (54, 66, 80) },
        { juce::TextEditor::textColourId, juce::Colours::white },
        { juce::TextEditor::highlightColourId, Colour (212, 236, 243) },
        { juce::TextEditor::highlightedTextColourId, juce::Colours::black },
        { juce::TextEditor::focusedOutlineColourId, Colour (247, 170, 103) },
        { juce::CaretComponent::caretColourId, Colour (0xFF8C8C8C) },
        { juce::TextButton::buttonColourId, Colour (0xFF282F39) },
        { juce::TextButton::textColourOffId, Colour (212, 236, 243) },
        { juce::ComboBox::buttonColourId, Colour (0xFF282F39) },
        { juce::ComboBox::textColourId, Colour (0xFF8C8C8C) },
        { juce::ComboBox::arrowColourId, Colour (0xFF8C8C8C) },
        { juce::ComboBox::outlineColourId, Colour (0xFF5C5C5C) },
        { juce::AlertWindow::backgroundColourId, Colour (28, 32, 38) },
        { juce::AlertWindow::textColourId, Colour (212, 236, 243) },
        { juce::AlertWindow::outlineColourId, Colour (54, 66, 80) },
        { juce::DocumentWindow::textColourId, Colour (212, 236, 243) },
        { juce::ResizableWindow::backgroundColourId, Colour (28, 32, 38) },
        { juce::ProgressBar::backgroundColourId, Colour (0xFF282F39) },
        { juce::ProgressBar::foregroundColourId, Colour (0xFF8C8C8C) },
        { juce::BubbleComponent::backgroundColourId, Colour (0xFF3D527D) },
        { juce::TooltipWindow::textColourId, Colour (0xFFE6FAFF) },
        { juce::ListBox::backgroundColourId, Colour (0xFF282F39) },
        { juce::Slider::rotarySliderFillColourId, Colour (143, 159, 167) },
        { juce::Slider::rotarySliderOutlineColourId, Colour (143, 159, 167) },
    };
    for (const auto& [id, colour] : scheme)
        setColour (id, colour);
}

juce::Typeface::Ptr StrumwellLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return typefaces.typefaceFor (font);
}

// Draws a rounded frame in the background colour and leaves the inside as it is. The rectangle is
// inset by 2 px and the line is 2 px thick, so the stroke stays inside the button.
void StrumwellLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const Colour& background,
                                                 bool highlighted, bool down)
{
    // A fully transparent button colour is the way to have a button without a frame.
    if (background.isTransparent())
        return;
    auto colour = background;
    // The pressed state counts only while the button is highlighted. On hover a bright colour is
    // darkened and a dark one brightened, so the change shows at both ends of the scale.
    if (highlighted)
        colour = down ? colour.brighter (0.4f) : (colour.getBrightness() > 0.5f ? colour.darker (0.1f) : colour.brighter (0.1f));

    const int w = button.getWidth(), h = button.getHeight();
    // The corner is a tenth of the shorter side: an 80 x 26 button gives 2.6, rounded to 3.
    const float corner = (float) juce::roundToInt (juce::jmin (0.1 * w, 0.1 * h));
    g.setColour (colour);
    g.drawRoundedRectangle (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f, corner, 2.0f);
}

void StrumwellLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The tick keeps its 16 px size and its place at the top left whatever the button's height;
    // the 32 px picture is drawn at half size.
    g.drawImage (Pictures::get (button.getToggleState() ? "tickOn" : "tickOff"), 4, 4, 16, 16, 0, 0, 32, 32);

    g.setColour (button.findColour (juce::ToggleButton::textColourId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // The text is three quarters of the button's height but at most 15: a height of 16 gives 12,
    // and 20 or more gives 15.
    g.setFont (juce::jmin (0.75f * (float) button.getHeight(), 15.0f));
    // The text starts 8 px after the tick, which ends at 20, and stops 2 px before the right edge.
    g.drawFittedText (button.getButtonText(), 28, 0, button.getWidth() - 30, button.getHeight(),
                      juce::Justification::centredLeft, 10);
}

void StrumwellLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                         const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The outline colour serves as a 30 px strip along the top. It goes over the background and
    // under the text, so the order of the calls matters.
    g.fillRect (0, 0, alert.getWidth(), 30);
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    layout.draw (g, textArea.toFloat());
}

juce::Font StrumwellLookAndFeel::getAlertWindowMessageFont()
{
    return getAppFont (juce::Font::plain, 15.0f);
}

juce::Font StrumwellLookAndFeel::getAlertWindowFont()
{
    return getAppFont (juce::Font::plain, 12.0f);
}

int StrumwellLookAndFeel::getAlertBoxWindowFlags()
{
    // windowHasTitleBar is left out, so the box gets no native title bar; the strip in
    // drawAlertBox stands at its top instead.
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

void StrumwellLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                     Colour background, bool isOpen, bool isMouseOver)
{
    // The triangle is built in a unit square, pointing down when open and right when closed, and
    // scaled afterwards. The true passed to the scaling keeps its proportions, and a 20 x 20 area
    // leaves 8 x 8 for it.
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
    // A colour contrasting with the background keeps the arrow visible on light and dark rows;
    // hovering only raises its opacity.
    g.setColour (background.contrasting (1.0f).withAlpha (isMouseOver ? 0.7f : 0.5f));
    g.fillPath (triangle, triangle.getTransformToScaleToFit (area.reduced (6.0f), true));
}

void StrumwellLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The focus colour is for editors that can be typed in, so a read-only one keeps the plain
    // outline even while it has the focus. Passing true to hasKeyboardFocus also counts a focused
    // child of the editor.
    if (editor.isEnabled())
        g.setColour (editor.hasKeyboardFocus (true) && ! editor.isReadOnly()
                         ? editor.findColour (juce::TextEditor::focusedOutlineColourId)
                         : editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 2);
}

void StrumwellLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                              bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                              const juce::String& text, const juce::String& shortcutKeyText,
                                              const juce::Drawable* icon, const Colour* textColour)
{
    // Only an item with an icon and no text is drawn here. This test also guarantees that icon is
    // not null for the drawing below.
    if (isSeparator || icon == nullptr || text.isNotEmpty())
    {
        LookAndFeel_V2::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                           shortcutKeyText, icon, textColour);
        return;
    }
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area.reduced (1));
    }
    if (isTicked)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
        // A ticked icon item is marked by a frame instead of a tick. It is drawn after the
        // highlight fill, which would otherwise cover it.
        g.drawRect (area.reduced (1), 2);
    }
    // onlyReduceInSize shrinks an icon that is too large for the area but leaves a smaller one at
    // its own size, centred.
    icon->drawWithin (g, area.reduced (4).toFloat(),
                      juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

// A disabled slider keeps its hue with half the saturation, so it looks faded. The bar and the
// horizontal thumb both take their colour from here.
Colour StrumwellLookAndFeel::thumbColour (juce::Slider& slider)
{
    auto colour = slider.findColour (juce::Slider::thumbColourId);
    return colour.withMultipliedSaturation (slider.isEnabled() ? 1.0f : 0.5f);
}

void StrumwellLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int, int, float sliderPos,
                                             float minSliderPos, float maxSliderPos,
                                             const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const int w = slider.getWidth(), h = slider.getHeight();
    // Rescales the position from the full width to the width without a 3 px margin on each side:
    // with w = 106, a position of 53 becomes 50, and the bar then runs from 3 to 53. The test for
    // w avoids a division by zero.
    const float p = w > 0 ? (float) (w - 6) * sliderPos / (float) w : 0.0f;
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        auto colour = thumbColour (slider);
        if (slider.isEnabled() && (slider.isMouseOverOrDragging()))
            colour = slider.isMouseButtonDown()
                         ? colour.brighter (0.4f)
                         : (colour.getBrightness() > 0.5f ? colour.darker (0.1f) : colour.brighter (0.1f));
        g.setColour (colour);
        g.fillRect (3.0f, 3.0f, p, (float) h - 6.0f);
        // Bar styles have no frame or thumb, so they end here; the other styles go on to the two
        // methods below with the rescaled position.
        return;
    }
    drawLinearSliderBackground (g, x + 3, y + 3, w, h, p, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x + 3, y + 3, w, h, p, minSliderPos, maxSliderPos, style, slider);
}

void StrumwellLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int, int, int width, int height, float,
                                                       float, float, const juce::Slider::SliderStyle style,
                                                       juce::Slider&)
{
    if (style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
        || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag)
        return;
    // This asks the look-and-feel and not the slider, so an outline colour set on a single slider
    // has no effect on the frame.
    g.setColour (findColour (juce::Slider::textBoxOutlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void StrumwellLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPos, float minSliderPos, float maxSliderPos,
                                                  const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
        return;
    }
    // The circle keeps 3 px free above and below. At a height of 18 it is 12 px wide and reaches
    // from sliderPos - 6 to sliderPos + 6.
    const float diameter = (float) height - 6.0f;
    g.setColour (thumbColour (slider));
    g.fillEllipse (sliderPos - 6.0f, 3.0f, diameter, diameter);
}

void StrumwellLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                             float startAngle, float endAngle, juce::Slider& slider)
{
    const auto knob = Pictures::get (slider.isSymmetricSkew() ? "knobSymmetric" : "knob");
    g.drawImageWithin (knob, x, y, width, height, juce::RectanglePlacement::centred);

    // Sizes are designed for a knob 54 px high: there s is 1, the pointer is 2 px thick and runs
    // from 2 to 10.8 px above the centre.
    const float s = (float) height / 54.0f;
    juce::Path pointer;
    pointer.startNewSubPath (0.0f, -2.0f * s);
    pointer.lineTo (0.0f, -(float) juce::jmin (width, height) / 5.0f);
    // Position 0 to 1 is spread evenly over the angle range. From 1.2 pi to 2.8 pi, position 0.5
    // gives 2 pi, which points straight up like the unrotated path.
    const float angle = startAngle + position * (endAngle - startAngle);
    // The pointer is built around the origin, so it must be rotated first and moved to the knob's
    // centre second; the other order would swing it around the component's corner.
    const auto transform = juce::AffineTransform::rotation (angle).translated ((float) x + (float) width / 2.0f,
                                                                               (float) y + (float) height / 2.0f);
    if (slider.isEnabled())
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId)
                         .withAlpha (slider.isMouseOverOrDragging() ? 1.0f : 0.7f));
    else
        g.setColour (Colour (0x80808080));
    g.strokePath (pointer, juce::PathStrokeType (2.0f * s), transform);
}

// Builds the value label of a slider; the caller takes ownership. In a vertical bar the font
// follows the slider's height, 18 for a height of 20, and is capped at 28.
juce::Label* StrumwellLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new juce::Label();
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    if (slider.getSliderStyle() == juce::Slider::LinearBarVertical)
    {
        label->setFont (getAppFont (juce::Font::plain, juce::jmin (0.9f * (float) slider.getHeight(), 28.0f)));
        label->setJustificationType (juce::Justification::centredRight);
    }
    else
    {
        label->setFont (getAppFont (juce::Font::plain, 13.0f));
        label->setJustificationType (juce::Justification::centredTop);
    }
    // A label text colour set on the slider itself wins over the default grey-blue.
    const auto text = slider.isColourSpecified (juce::Label::textColourId) ? slider.findColour (juce::Label::textColourId)
                                                                           : Colour (169, 187, 203);
    label->setColour (juce::Label::textColourId, text);
    // While a value is edited, the label opens a text editor that takes over the label's
    // TextEditor colours. Setting them here keeps the text colour and adds no box or outline
    // during typing.
    label->setColour (juce::TextEditor::textColourId, text);
    // The casts give the ids of two different enums one type, which the braced list needs.
    for (auto id : { (int) juce::Label::backgroundColourId, (int) juce::Label::outlineColourId,
                     (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::outlineColourId,
                     (int) juce::TextEditor::focusedOutlineColourId })
        label->setColour (id, juce::Colours::transparentBlack);
    return label;
}

void StrumwellLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                       int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                       bool titleOnLeft)
{
    if (w * h == 0)
        return;
    const bool isActive = window.isActiveWindow();
    g.fillAll (Colour (54, 66, 80));
    const auto font = getAppFont (juce::Font::bold, 14.0f);
    g.setFont (font);

    int textW = font.getStringWidth (window.getName());
    int iconW = 0, iconH = 0;
    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconH = (int) font.getHeight();
        // The icon is scaled to the font height, and 4 px are added for a gap: a 32 x 32 icon at
        // height 14 gives 18. The height test above avoids a division by zero.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }
    textW = juce::jmin (titleSpaceW, textW + iconW);
    // A centred title is centred in the whole bar and not just in the space beside the buttons,
    // then pushed back into that space if it runs over. With w = 400, a space of 300 from x = 6
    // and a title of 250, it starts at 75, would end at 325 and is moved to 56.
    int textX = titleOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;
    if (icon != nullptr && iconW > 0)
    {
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }
    // Setting the colour also replaces the icon's opacity, so the title looks the same in active
    // and inactive windows.
    g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

// Returns a new button that the caller owns, or null for an unknown type. Each button gets two
// shapes, the second for its toggled state; minimise and close use the same one twice.
juce::Button* StrumwellLookAndFeel::createDocumentWindowButton (int buttonType)
{
    juce::Path normal, toggled;
    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        normal.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.25f);
        toggled = normal;
        return new StrumwellWindowButton ("minimise", Colour (0xFFAA8811), normal, toggled);
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        normal.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, 0.25f);
        normal.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.25f);
        // The toggled shape is two overlapping squares. The first is left open between (100, 45)
        // and (45, 100), where the second one, from 45 to 145, covers its corner.
        juce::Path outline;
        outline.startNewSubPath (45.0f, 100.0f);
        outline.lineTo (0.0f, 100.0f);
        outline.lineTo (0.0f, 0.0f);
        outline.lineTo (100.0f, 0.0f);
        outline.lineTo (100.0f, 45.0f);
        outline.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // Turns the lines into an outline 30 units thick, so the toggled shape has an area to fill
        // like the plus sign.
        juce::PathStrokeType (30.0f).createStrokedPath (toggled, outline);
        return new StrumwellWindowButton ("maximise", Colour (0xFF119911), normal, toggled);
    }
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        normal.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.35f);
        normal.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.35f);
        toggled = normal;
        return new StrumwellWindowButton ("close", Colour (0xFFDD1100), normal, toggled);
    }
    return nullptr;
}

void StrumwellLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll (Colour (54, 66, 79));
    g.setColour (Colour (40, 47, 57));
    const int h = header.getHeight();
    // The jmin calls keep the strip and the separators inside a header lower than 5 px or a column
    // narrower than 4 px.
    const int strip = juce::jmin (h, 5);
    g.fillRect (0, h - strip, header.getWidth(), strip);
    // Counts visible columns only. Each gets a separator in its last 4 px: a column from 0 to 100
    // has it from 96 to 100.
    for (int i = header.getNumColumns (true); --i >= 0;)
    {
        const auto column = header.getColumnPosition (i);
        const int w = juce::jmin (column.getWidth(), 4);
        g.fillRect (column.getRight() - w, 0, w, h);
    }
}

void StrumwellLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                                  const juce::String& columnName, int, int width, int height,
                                                  bool isMouseOver, bool, int columnFlags)
{
    // Leaves 4 px on the left and 4 for the separator on the right: a column 100 wide and 30 high
    // gives an area from 4 to 96, 28 high. Raising the width to 8 before subtracting keeps it from
    // going negative.
    const int tw = juce::jmax (width, 8) - 8;
    const int th = juce::jmax (juce::jmax (height, 0) - 2, 0);
    auto area = juce::Rectangle<int> (4, 0, tw, th);

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    const bool sortable = (columnFlags & juce::TableHeaderComponent::sortable) != 0;
    // A sortable column that is not sorted shows an arrow while the mouse is over it, and it is
    // the downward one, since forwards is false.
    if (forwards || backwards || (sortable && isMouseOver))
    {
        // For the 100 x 30 column, m is 15: the arrow's box starts at 77 and is 7 wide and 20
        // high, and the area for the name shrinks from 92 to 77.
        const int m = juce::jmin (tw, height / 2);
        juce::Path arrow;
        arrow.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        const auto box = juce::Rectangle<float> ((float) (tw - m), 4.0f, (float) (juce::jmax (m, 8) - 8),
                                                 (float) (juce::jmax (th, 8) - 8));
        g.setColour (Colour (0xFF808080));
        g.fillPath (arrow, arrow.getTransformToScaleToFit (box, true));
        area.setWidth (tw - m);
    }
    // The column is recognised by its exact name, so renaming or translating it would bring the
    // text back. The star replaces the name but leaves the arrow drawn above.
    if (columnName == "Fav")
    {
        g.drawImage (Pictures::get ("star"), (area.getWidth() - 16) / 2, 6, 16, 16, 0, 0, 32, 32);
        return;
    }
    g.setColour (Colour (169, 169, 169));
    g.setFont (getAppFont (juce::Font::bold, 16.0f));
    g.drawFittedText (columnName, area, juce::Justification::centred, 1);
}
