/*
 * Adds nine recipes to the table: four states of the up arrow, four of the down arrow, and the
 * wide arrow to the right. The state number ties the parts together, as it selects the name's
 * suffix from stateNames and the colour from inkFor().
 */
#include "SaveDialogPictures.h"

#include <memory>

namespace
{
const char* const stateNames[] = { "Normal", "Over", "Down", "Disabled" };

// The numbers are indexes into stateNames, so the two must keep the same order. State 0, Normal,
// takes the default branch.
juce::Colour inkFor (int state)
{
    switch (state)
    {
        case 1: return juce::Colour (255, 255, 255);
        case 2: return juce::Colour (246, 171, 109);
        case 3: return juce::Colour (90, 98, 108);
        default: return juce::Colour (212, 236, 243);
    }
}

void paintStepArrow (juce::Graphics& g, float w, float h, bool up, int state)
{
    juce::Path triangle;
    if (up)
        triangle.addTriangle (w / 2, h * 0.1f, w * 0.1f, h * 0.9f, w * 0.9f, h * 0.9f);
    else
        triangle.addTriangle (w * 0.1f, h * 0.1f, w * 0.9f, h * 0.1f, w / 2, h * 0.9f);
    g.setColour (inkFor (state));
    g.fillPath (triangle);
}

void paintSaveArrow (juce::Graphics& g, float w, float h)
{
    juce::Path arrow;
    // In the 70 x 50 picture this gives a shaft 11 px thick with a head 31 px wide and 21 px long.
    arrow.addArrow ({ w * 0.08f, h / 2, w * 0.92f, h / 2 }, h * 0.22f, h * 0.62f, w * 0.3f);
    g.setColour (juce::Colour (246, 171, 109));
    g.fillPath (arrow);
}
} // namespace

void appendSaveDialogPictures (std::vector<PictureRecipe>& table)
{
    // The role names live as long as the table, which is static.
    static std::vector<std::unique_ptr<juce::String>> names;
    for (const bool up : { true, false })
        for (int s = 0; s < 4; ++s)
        {
            // The recipe keeps a bare pointer into the string's text, so the String is held on the
            // heap: when the vector grows it moves the unique_ptrs, not the Strings. With up false
            // and s = 2 the role is "saveNextDown".
            names.push_back (std::make_unique<juce::String> (juce::String (up ? "savePrev" : "saveNext") + stateNames[s]));
            table.push_back ({ names.back()->toRawUTF8(), 20, 12,
                               [up, s] (juce::Graphics& g, float w, float h) { paintStepArrow (g, w, h, up, s); } });
        }
    table.push_back ({ "saveArrow", 70, 50, paintSaveArrow });
}
