/*
 * Draws a simple picture of an effect unit for the models in a JSON list and stores each one as a
 * JPEG where the list says it is served. The write function reads the list from the output folder,
 * so the list must be there before it runs. It turns each address on the fixture origin into a
 * path below that folder, calls draw and saves the bytes. The first failure ends the run with an
 * error text.
 */
#include "FixtureModelPictures.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
const char* const listPath = "archive/STRUMWELL/AllVDL7_2.lst";
// The closing slash belongs to the prefix: once it is removed, the rest is a relative path. A
// slash left at the front would make getChildFile read an absolute one.
const char* const fixtureOrigin = "http://127.0.0.1/";

} // namespace

// All coordinates below are in a 510 x 174 space, and the transform brings them to the real size.
// An empty block means that the JPEG could not be encoded.
juce::MemoryBlock FixtureModelPictures::draw (const juce::String& name, juce::Colour colour, float scale)
{
    const int w = 510, h = 174;
    // The image size is rounded to whole pixels; a scale of 0.5 gives 255 x 87.
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true,
                       juce::SoftwareImageType());
    {
        // The graphics context ends with this block, so drawing is finished before the image is
        // encoded.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (26, 30, 36));
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto body = juce::Rectangle<float> (8.0f, 14.0f, (float) w - 16.0f, (float) h - 22.0f);
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.3f), 0.0f, body.getY(), colour.darker (0.4f),
                                                 0.0f, body.getBottom(), false));
        g.fillRoundedRectangle (body, 14.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRoundedRectangle (body, 14.0f, 3.0f);

        // Placed relative to the body, this covers x 32 to 182 and y 32 to 84; the knobs are
        // placed from its right edge and centre line.
        const juce::Rectangle<float> display (body.getX() + 24.0f, body.getY() + 18.0f, 150.0f, 52.0f);
        g.setColour (juce::Colour (20, 40, 52));
        g.fillRoundedRectangle (display, 4.0f);
        g.setColour (juce::Colour (120, 210, 240));
        g.setFont (juce::Font ("Liberation Sans", 24.0f, juce::Font::bold));
        g.drawText (name, display, juce::Justification::centred, false);

        // Knob centres lie at x 222, 276, 330, 384 and 438, which keeps the last one inside the
        // body's right edge at 502.
        for (int k = 0; k < 5; ++k)
        {
            const float cx = display.getRight() + 40.0f + 54.0f * (float) k, cy = display.getCentreY();
            g.setColour (juce::Colour (24, 26, 30));
            g.fillEllipse (cx - 17.0f, cy - 17.0f, 34.0f, 34.0f);
            g.setColour (juce::Colour (200, 200, 200));
            g.drawLine (cx, cy, cx + 10.0f, cy - 12.0f, 3.0f);
        }
        // Foot switch centres lie at x 78, 198, 318 and 438, 38 above the body's lower edge.
        for (int f = 0; f < 4; ++f)
        {
            const float cx = body.getX() + 70.0f + 120.0f * (float) f, cy = body.getBottom() - 38.0f;
            g.setColour (juce::Colour (180, 184, 190));
            g.fillEllipse (cx - 20.0f, cy - 20.0f, 40.0f, 40.0f);
            g.setColour (juce::Colour (90, 94, 100));
            g.drawEllipse (cx - 20.0f, cy - 20.0f, 40.0f, 40.0f, 3.0f);
        }
    }
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    if (! jpeg.writeImageToStream (image, out))
        return {};
    return out.getMemoryBlock();
}

juce::String FixtureModelPictures::write (const juce::File& output)
{
    const auto list = output.getChildFile (listPath);
    juce::var root;
    const auto parsed = juce::JSON::parse (list.loadFileAsString(), root);
    // getProperty returns a copy, but a var shares its array with the copy, so the pointer stays
    // valid while root lives.
    const auto* models = root.getProperty ("models", {}).getArray();
    if (parsed.failed() || models == nullptr)
        return "cannot read " + list.getFullPathName() + ": " + parsed.getErrorMessage();

    int index = 0;
    for (const auto& model : *models)
    {
        const auto address = model.getProperty ("jpegImage", {}).toString();
        // This also passes over models without a picture address, since an empty text lacks the
        // prefix.
        if (! address.startsWith (fixtureOrigin))
            continue;
        const auto target = output.getChildFile (address.fromFirstOccurrenceOf (fixtureOrigin, false, false));
        // Refuses an address whose ".." parts lead out of the output folder.
        if (! target.isAChildOf (output))
            return "bad picture address \"" + address + "\"";
        const juce::Colour bodies[] = { juce::Colour (70, 78, 92), juce::Colour (92, 62, 58), juce::Colour (58, 84, 70) };
        // The index advances only for pictures drawn, so skipped models do not disturb the cycle
        // of three colours; the fourth picture has the first colour again.
        const auto picture = draw (model.getProperty ("modelName", {}).toString(), bodies[index++ % 3], 1.0f);
        if (picture.isEmpty() || ! target.getParentDirectory().createDirectory()
            || ! target.replaceWithData (picture.getData(), picture.getSize()))
            return "cannot write " + target.getFullPathName();
    }
    return {};
}
