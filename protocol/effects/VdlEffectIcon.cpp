#include "protocol/effects/VdlEffectIcon.h"

#include "protocol/effects/BmpImage.h"
#include "protocol/effects/DeviceEffectGeneration.h"
#include "protocol/effects/VdlEffect.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The module pictures are drawn for a third of the size the lists show them at.
constexpr double bmpScale = 2.6666666666666665;

std::shared_ptr<juce::Image> drawSvg (const juce::File& file)
{
    auto drawable = juce::Drawable::createFromSVGFile (file);
    if (drawable == nullptr)
        return {};
    const auto bounds = drawable->getDrawableBounds();
    const int width = (int) bounds.getWidth();
    const int height = (int) bounds.getHeight();
    if (width <= 0 || height <= 0 || width > BmpImage::maxSide || height > BmpImage::maxSide)
        return {};

    juce::Image picture (juce::Image::ARGB, width, height, true);
    {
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
            picture.setPixelAt (x, y, juce::Colour (g, g, g, g));
        }
    }
    const int scaledWidth = (int) (width * bmpScale);
    const int scaledHeight = (int) (height * bmpScale);
    return std::make_shared<juce::Image> (
        picture.rescaled (scaledWidth, scaledHeight, juce::Graphics::mediumResamplingQuality));
}
} // namespace

std::shared_ptr<juce::Image> VdlEffectIcon::getImage()
{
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
