/*
 * Draws the colour tuner by looking up, for each of nine boxes, how strongly the current deviation
 * lights it. The deviation becomes an index from 0 to 100 into the box's table, and the opacity
 * found there blends red or green over the unlit colour. Neighbouring tables overlap, so the light
 * glides from box to box instead of jumping. The arrows use the same deviation, while the texts
 * come from the controller's other tuner values.
 */
#include "pages/editor/tuner/ColorTunerComponent.h"

#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"
#include "controller/core/DeviceData.h"
#include "controller/core/SW.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace
{
using Table = std::array<float, 101>;

// A box's table: zeros but for runs of (value, count) from its start index.
Table run (int start, std::initializer_list<std::pair<float, int>> runs)
{
    // The zeros matter: a deviation outside a box's runs leaves that box unlit. The bound on i
    // cuts off a run that would pass the last index.
    Table t {};
    int i = start;
    for (const auto& [value, count] : runs)
        for (int c = 0; c < count && i <= 100; ++c)
            t[(size_t) i++] = value;
    return t;
}

// Built once, on the first call. At a deviation of -5 the index is 45, where box 3 gives 0.5 and
// box 4 gives 0.8; at 0 box 4 alone is lit.
const std::array<Table, 9>& tables()
{
    static const std::array<Table, 9> all {
        run (0, { { 0.6f, 6 }, { 1.0f, 4 }, { 0.8f, 3 }, { 0.6f, 3 }, { 0.4f, 2 } }),
        run (10, { { 0.4f, 3 }, { 0.6f, 3 }, { 0.8f, 2 }, { 1.0f, 4 }, { 0.8f, 2 }, { 0.6f, 2 }, { 0.4f, 2 } }),
        run (20, { { 0.4f, 2 }, { 0.6f, 2 }, { 0.8f, 2 }, { 1.0f, 6 }, { 0.8f, 2 }, { 0.6f, 2 }, { 0.4f, 2 } }),
        run (30, { { 0.4f, 2 }, { 0.6f, 2 }, { 0.8f, 2 }, { 1.0f, 5 }, { 0.9f, 1 }, { 0.8f, 1 }, { 0.7f, 1 }, { 0.6f, 1 },
                   { 0.5f, 1 }, { 0.4f, 1 }, { 0.3f, 1 } }),
        run (40, { { 0.3f, 1 }, { 0.4f, 1 }, { 0.5f, 1 }, { 0.6f, 1 }, { 0.7f, 1 }, { 0.8f, 1 }, { 0.9f, 1 }, { 1.0f, 7 },
                   { 0.9f, 1 }, { 0.8f, 1 }, { 0.7f, 1 }, { 0.6f, 1 }, { 0.5f, 1 }, { 0.4f, 1 }, { 0.3f, 1 } }),
        run (53, { { 0.3f, 1 }, { 0.4f, 1 }, { 0.5f, 1 }, { 0.6f, 1 }, { 0.7f, 1 }, { 0.8f, 1 }, { 0.9f, 1 }, { 1.0f, 5 },
                   { 0.8f, 2 }, { 0.6f, 2 }, { 0.4f, 2 } }),
        run (63, { { 0.4f, 2 }, { 0.6f, 2 }, { 0.8f, 2 }, { 1.0f, 6 }, { 0.8f, 2 }, { 0.6f, 2 }, { 0.4f, 2 } }),
        run (73, { { 0.4f, 2 }, { 0.6f, 2 }, { 0.8f, 2 }, { 1.0f, 6 }, { 0.6f, 3 }, { 0.4f, 3 } }),
        run (83, { { 0.4f, 2 }, { 0.6f, 3 }, { 0.8f, 3 }, { 1.0f, 4 }, { 0.6f, 6 } }),
    };
    return all;
}

const juce::Colour unlit (21, 33, 48);
} // namespace

int ColorTunerComponent::tableIndex (float d)
{
    // For example, -2.5 rounds to -3 and gives index 47, and 70 gives 120, which is limited to
    // 100.
    return juce::jlimit (0, 100, (int) std::round (d) + 50);
}

float ColorTunerComponent::boxOpacity (int box, float d)
{
    // The check for not-a-number has to come before the table lookup, since converting such a
    // value to int is undefined.
    if (std::isnan (d) || box < 0 || box > 8)
        return 0.0f;
    // Far outside the table's range the cast below would be undefined.
    if (d < -1000.0f || d > 1000.0f)
        d = d < 0 ? -50.0f : 50.0f;
    return tables()[(size_t) box][(size_t) tableIndex (d)];
}

juce::Colour ColorTunerComponent::boxColour (int box, float d)
{
    const juce::Colour base = box == 4 ? juce::Colour (170, 242, 0) : juce::Colour (255, 0, 0);
    // The result is an opaque mix, so a box at opacity 0 still shows in the unlit colour.
    return unlit.overlaidWith (base.withAlpha (boxOpacity (box, d)));
}

void ColorTunerComponent::paint (juce::Graphics& g)
{
    const float d = tunerNeedleOffset (controller.getDeviceData());
    const int type = controller.getTunerType();
    auto half = [&] (const char* role, float x, float y) {
        const auto image = Pictures::get (role);
        g.drawImage (image, { x, y, (float) image.getWidth() / 2, (float) image.getHeight() / 2 });
    };
    if (! std::isnan (d))
    {
        // Exactly 0 passes both tests below and shows both arrows in green; any other deviation
        // shows one red arrow.
        const bool inTune = d == 0.0f;
        if (d <= 0.0f)
            half (inTune ? "tunerColourUpGreen" : "tunerColourUpRed", 190, 30);
        if (d >= 0.0f)
            half (inTune ? "tunerColourDownGreen" : "tunerColourDownRed", 264, 30);
    }
    if (type != 0)
        half ("tunerColourFlat", 420, 27);
    // Runs without a deviation too, painting nine unlit boxes. Steps of 52 with a width of 48
    // leave gaps of 4 pixels.
    for (int k = 0; k < 9; ++k)
    {
        g.setColour (boxColour (k, d));
        g.fillRect (52 * k, 2, 48, 24);
    }
    g.setColour (juce::Colours::white);
    g.setFont (getAppFont (juce::Font::bold, 24.0f));
    g.drawText (noteName (type, controller.isBassDevice(), controller.getTunerNote()), 208, 28, 48, 24,
                juce::Justification::centred, false);
    g.setColour (juce::Colour (225, 248, 255));
    g.setFont (getAppFont (juce::Font::bold, 14.0f));
    g.drawText (referencePitch (controller.getTunerCalibration()), getWidth() - 110, 32, 24, 16, juce::Justification::centred, false);
    if (type != 0)
        g.drawText ("x" + juce::String (controller.getTunerFlat()), getWidth() - 36, 32, 16, 16, juce::Justification::centred, false);
}
