/*
 * Draws the monochrome tuner from the values the controller holds at paint time, keeping none
 * itself. The coarse position decides which pictures appear in their On version, and the texts
 * then go on top. The base class asks for the repaint when new tuner data is announced.
 */
#include "pages/editor/tuner/BWTunerComponent.h"

#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"
#include "controller/core/SW.h"

namespace
{
void picture (juce::Graphics& g, const char* base, bool on, int x, int y)
{
    g.drawImageAt (Pictures::get ((juce::String (base) + (on ? "On" : "Off")).toRawUTF8()), x, y);
}
} // namespace

void BWTunerComponent::paint (juce::Graphics& g)
{
    const int p = controller.getTunerValue();
    const int n = controller.getTunerNote();
    const bool note = n != 12;
    const int type = controller.getTunerType();
    {
        // Picture coordinates are twice those on screen. The saved state ends with this block, so
        // the texts below are placed in plain component pixels.
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (0.5f));
        for (int k = 0; k < 6; ++k)
            picture (g, "tunerSegment", note && p == k, 10 + 61 * k, 0);
        picture (g, "tunerLeftCentre", p == 6, 376, 0);
        picture (g, "tunerUp", note && p <= 6, 376, 60);
        picture (g, "tunerCentre", p == 7, 440, 0);
        picture (g, "tunerRightCentre", p == 8, 478, 0);
        picture (g, "tunerDown", p >= 8, 516, 60);
        // Positions 9 to 14 light the right-hand segments: 11 gives k = 2, drawn at 661 and so at
        // 330.5 after scaling.
        for (int k = 0; k < 6; ++k)
            picture (g, "tunerSegment", note && p == 9 + k, 539 + 61 * k, 0);
        if (type != 0)
            g.drawImageAt (Pictures::get ("tunerFlat"), 815, 54);
    }
    g.setColour (darkGrey());
    g.setFont (getAppFont (juce::Font::bold, 24.0f));
    g.drawText (noteName (type, controller.isBassDevice(), n), 208, 28, 40, 24, juce::Justification::centred, false);
    g.setFont (getAppFont (juce::Font::bold, 14.0f));
    g.drawText (referencePitch (controller.getTunerCalibration()), getWidth() - 110, 32, 24, 16, juce::Justification::centred, false);
    if (type != 0)
        g.drawText ("x" + juce::String (controller.getTunerFlat()), getWidth() - 36, 32, 16, 16, juce::Justification::centred, false);
}
