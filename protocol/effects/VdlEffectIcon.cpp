/*
 * Builds an effect's picture on first request and keeps it in the image field. getImage() waits
 * for no one: it returns null while the record's loader is unfinished, then forgets an empty
 * colour icon file and chooses between the SVG and the BMP. Both drawing helpers return null on
 * failure, so nothing is kept then and the next call tries again.
 */
#include "protocol/effects/VdlEffectIcon.h"

#include "protocol/effects/BmpImage.h"
#include "protocol/effects/DeviceEffectGeneration.h"
#include "protocol/effects/VdlEffect.h"
#include "protocol/support/BoundedFileReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

namespace
{
// Far above any colour icon.
constexpr size_t svgFileLimit = size_t (4) << 20;

// The module pictures are drawn for a third of the size the lists show them at.
constexpr double bmpScale = 2.6666666666666665;

std::shared_ptr<juce::Image> drawSvg (const juce::File& file)
{
    // A downloaded file: a regular one of a size a picture has, UTF-8 text.
    juce::MemoryBlock bytes;
    if (BoundedFileReader::read (file, svgFileLimit, bytes).failed() || bytes.isEmpty())
        return {};
    const auto* text = static_cast<const char*> (bytes.getData());
    // isValidString stops at a zero byte, so zeros are ruled out first; otherwise the bytes behind
    // one would go unchecked.
    if (std::memchr (text, 0, bytes.getSize()) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, (int) bytes.getSize()))
        return {};
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) bytes.getSize()));
    if (xml == nullptr)
        return {};
    auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr)
        return {};
    const auto bounds = drawable->getDrawableBounds();
    // Fractions are cut off, so a drawing 0.8 wide counts as 0 and is refused. The sides are
    // checked before the image is allocated.
    const int width = (int) bounds.getWidth();
    const int height = (int) bounds.getHeight();
    if (width <= 0 || height <= 0 || width > BmpImage::maxSide || height > BmpImage::maxSide)
        return {};

    juce::Image picture (juce::Image::ARGB, width, height, true);
    {
        // The inner block ends the graphics context, so drawing is finished before the picture is
        // shared.
        juce::Graphics g (picture);
        drawable->drawAt (g, 0.0f, 0.0f, 1.0f);
    }
    return std::make_shared<juce::Image> (picture);
}

std::shared_ptr<juce::Image> drawBmp (const uint8_t* data, uint64_t size)
{
    BmpImage bmp;
    if (! bmp.readFromMemory (data, (size_t) size))
        return {};

    const int width = bmp.getWidth();
    const int height = bmp.getHeight();
    juce::Image picture (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Black strokes become opaque white, the white ground transparent.
            const auto g = (uint8_t) (255 - bmp.getPixel (x, y).green);
            // The inverted green value serves as grey level and as alpha: green 155 gives grey 100
            // at alpha 100.
            picture.setPixelAt (x, y, juce::Colour (g, g, g, g));
        }
    }
    // The product is cut down to whole pixels: a side of 40 becomes 106, not 106.67.
    const int scaledWidth = (int) (width * bmpScale);
    const int scaledHeight = (int) (height * bmpScale);
    return std::make_shared<juce::Image> (
        picture.rescaled (scaledWidth, scaledHeight, juce::Graphics::mediumResamplingQuality));
}
} // namespace

std::shared_ptr<juce::Image> VdlEffectIcon::getImage()
{
    // A kept picture is returned as it is, so an svgPath set later has no effect until image is
    // reset.
    if (image != nullptr)
        return image;
    // The loader thread is still writing the picture data.
    if (owner != nullptr && ! owner->isLoadFinished())
        return {};
    auto svg = svgPath.get();
    if (bmpData == nullptr && svg.empty())
        return {};

    if (! svg.empty())
    {
        const juce::File svgFile (juce::String::fromUTF8 (svg.c_str()));
        // A missing file has size 0 too. In both cases the path is forgotten, so the choice below
        // can fall to the BMP.
        if (svgFile.getSize() == 0)
        {
            svgFile.deleteFile();
            svgPath.clear();
            svg.clear();
        }
    }

    if (DeviceEffectGeneration::get() > 1 && ! svg.empty())
        image = drawSvg (juce::File (juce::String::fromUTF8 (svg.c_str())));
    else if (bmpData != nullptr)
        image = drawBmp (bmpData.get(), bmpSize);
    return image;
}
