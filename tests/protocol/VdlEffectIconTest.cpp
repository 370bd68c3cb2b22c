/*
 * Checks how an effect turns its stored BMP or SVG into the picture shown on screen. The request
 * goes through the load state first, then the device generation decides whether the SVG may be
 * used, and the BMP is the fallback. A one-bit BMP becomes white ink on a transparent ground,
 * scaled by 8/3, while an SVG keeps its own size. A finished picture is kept in the icon, so tests
 * that change the input use a fresh effect. Generation and decoder warnings are global settings,
 * restored by scope objects.
 */
#include "protocol/effects/BmpImage.h"
#include "protocol/effects/DeviceEffectGeneration.h"
#include "protocol/effects/VdlEffect.h"
#include "support/VdlModuleWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using strumwell::test::VdlModuleWriter;

namespace
{
// Copies the BMP into a buffer the icon shares ownership of, so the block passed in may be a
// temporary.
void setPicture (VdlEffect& effect, const juce::MemoryBlock& bmp)
{
    std::shared_ptr<uint8_t[]> bytes (new uint8_t[bmp.getSize()]);
    std::memcpy (bytes.get(), bmp.getData(), bmp.getSize());
    effect.icon.bmpData = bytes;
    effect.icon.bmpSize = bmp.getSize();
}

// The generation is shared by the whole process. The destructor puts it back to 0 even when a
// failed ASSERT leaves the test early, so later tests do not inherit it.
struct ScopedGeneration
{
    explicit ScopedGeneration (int generation) { DeviceEffectGeneration::set (generation); }
    ~ScopedGeneration() { DeviceEffectGeneration::set (0); }
};

// The decoder's warnings go to stdout; keep the test output readable.
struct QuietBmp
{
    QuietBmp() { bmpWarnings = false; }
    ~QuietBmp() { bmpWarnings = true; }
};

class VdlEffectIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This only picks an unused name in the temporary folder; the directory itself is made on
        // the next line.
        folder = juce::File::createTempFile ("icons");
        ASSERT_TRUE (folder.createDirectory());
        // Set here because getImage gives nothing while a load is pending.
        effect.loadState = VdlEffect::loaded;
    }
    void TearDown() override { folder.deleteRecursively(); }

    std::string writeSvg (const std::string& name, const std::string& text)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file.getFullPathName().toStdString();
    }

    juce::File folder;
    VdlEffect effect;
};

// Opaque red at 40 x 30, so neither its size nor its colour can be mistaken for a scaled white
// BMP.
const std::string squareSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\">"
                              "<rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"#ff0000\"/></svg>";
} // namespace

TEST_F (VdlEffectIconTest, OneBitPictureBecomesWhiteStrokesScaledByEightThirds)
{
    // 2 x 2: ink at the top left only.
    setPicture (effect, VdlModuleWriter::oneBitPicture (2, 2, [] (int x, int y) { return x == 0 && y == 0; }));
    const auto image = effect.icon.getImage();
    ASSERT_NE (image, nullptr);
    // 2 * 8 / 3 is 5.33, cut to 5.
    EXPECT_EQ (image->getWidth(), 5);
    EXPECT_EQ (image->getHeight(), 5);
    // The limit is below 255 because scaling can blend the ink corner with its transparent
    // neighbours.
    EXPECT_GT (image->getPixelAt (0, 0).getAlpha(), 200) << "the ink corner stays opaque white";
    EXPECT_EQ (image->getPixelAt (4, 4).getAlpha(), 0) << "white ground becomes transparent";
    EXPECT_EQ (effect.icon.getImage(), image) << "kept once built";

    // A picture all ink or all ground keeps its exact colours through the scaling.
    for (const bool ink : { true, false })
    {
        // A new effect for each colour, since the first picture built would otherwise be returned
        // again.
        VdlEffect uniform;
        uniform.loadState = VdlEffect::loaded;
        setPicture (uniform, VdlModuleWriter::oneBitPicture (3, 3, [ink] (int, int) { return ink; }));
        const auto picture = uniform.icon.getImage();
        ASSERT_NE (picture, nullptr);
        // (The resampler softens the far edge by a step or two.)
        for (int y = 0; y < picture->getHeight(); ++y)
        {
            for (int x = 0; x < picture->getWidth(); ++x)
            {
                const auto pixel = picture->getPixelAt (x, y);
                // Ink may lose a few steps at the edge, hence 250. Ground must be exactly zero in
                // all four channels, because white left under zero alpha could bleed into
                // neighbours when scaled.
                const bool near = ink ? (pixel.getAlpha() >= 250 && pixel.getRed() >= 250 && pixel.getBlue() >= 250)
                                      : pixel.getARGB() == 0u;
                ASSERT_TRUE (near) << x << "," << y << " ink " << ink;
            }
        }
        EXPECT_EQ (picture->getPixelAt (1, 1).getARGB(), ink ? 0xffffffffu : 0u);
    }
}

TEST_F (VdlEffectIconTest, ScaledSizesCutTowardZero)
{
    // Sides times 8 / 3: 32 gives 85.33 and becomes 85, 1 gives 2.67 and becomes 2. Rounding to
    // nearest would turn the latter into 3.
    const std::pair<int, int> sizes[] = { { 3, 8 }, { 32, 85 }, { 48, 128 }, { 1, 2 } };
    for (const auto& [side, scaled] : sizes)
    {
        VdlEffect e;
        e.loadState = VdlEffect::loaded;
        setPicture (e, VdlModuleWriter::oneBitPicture (side, 2, [] (int x, int) { return x % 2 == 0; }));
        const auto image = e.icon.getImage();
        ASSERT_NE (image, nullptr) << side;
        EXPECT_EQ (image->getWidth(), scaled) << side;
        EXPECT_EQ (image->getHeight(), 5) << side;
    }
}

TEST_F (VdlEffectIconTest, NoPictureUntilTheLoadHasFinished)
{
    setPicture (effect, VdlModuleWriter::oneBitPicture (4, 4, [] (int, int) { return true; }));
    for (const int state : { VdlEffect::loadNew, VdlEffect::loadQueued, VdlEffect::loading })
    {
        effect.loadState = state;
        EXPECT_EQ (effect.icon.getImage(), nullptr) << state;
        // The field is read directly to show that an early request leaves nothing behind that
        // later calls would return.
        EXPECT_EQ (effect.icon.image, nullptr) << "nothing kept in state " << state;
    }
    // The same effect now gives its picture, so the refusals above did not stick.
    effect.loadState = VdlEffect::loadFailed;
    EXPECT_NE (effect.icon.getImage(), nullptr) << "a failed load may still have its picture";
}

TEST_F (VdlEffectIconTest, NothingToDrawGivesNoPicture)
{
    QuietBmp quiet;
    EXPECT_EQ (effect.icon.getImage(), nullptr) << "neither BMP nor SVG";

    // A BMP the decoder refuses (negative height) gives no picture and keeps none.
    auto bmp = VdlModuleWriter::oneBitPicture (2, 2, [] (int, int) { return true; });
    auto* bytes = static_cast<uint8_t*> (bmp.getData());
    // Bytes 22 to 25 of a BMP hold the height as a little-endian signed number; FE FF FF FF is -2.
    bytes[22] = 0xFE, bytes[23] = 0xFF, bytes[24] = 0xFF, bytes[25] = 0xFF;
    setPicture (effect, bmp);
    EXPECT_EQ (effect.icon.getImage(), nullptr);
    EXPECT_EQ (effect.icon.image, nullptr);

    // An SVG JUCE cannot read, with a generation-2 device and no BMP.
    ScopedGeneration generation (2);
    VdlEffect svgOnly;
    svgOnly.loadState = VdlEffect::loaded;
    svgOnly.icon.svgPath = writeSvg ("broken.svg", "this is not svg");
    EXPECT_EQ (svgOnly.icon.getImage(), nullptr);
}

TEST_F (VdlEffectIconTest, ColourIconOnNewerDevicesOnly)
{
    setPicture (effect, VdlModuleWriter::oneBitPicture (3, 3, [] (int, int) { return true; }));
    effect.icon.svgPath = writeSvg ("FX.svg", squareSvg);
    {
        // The inner scope ends this generation before the older device is set up below.
        ScopedGeneration generation (2);
        const auto image = effect.icon.getImage();
        ASSERT_NE (image, nullptr);
        EXPECT_EQ (image->getWidth(), 40) << "the drawable's own size, not scaled";
        EXPECT_EQ (image->getHeight(), 30);
        EXPECT_EQ (image->getPixelAt (20, 15).getARGB(), juce::Colour (0xffff0000u).getARGB());
    }

    // A first-generation device shows the module's BMP although an icon is there.
    VdlEffect older;
    // The first effect already keeps its colour picture, so the older device needs an effect that
    // has built nothing.
    older.loadState = VdlEffect::loaded;
    setPicture (older, VdlModuleWriter::oneBitPicture (3, 3, [] (int, int) { return true; }));
    older.icon.svgPath = effect.icon.svgPath;
    ScopedGeneration generation (1);
    const auto image = older.icon.getImage();
    ASSERT_NE (image, nullptr);
    // 3 * 8 / 3 = 8, the BMP's scaled width rather than the SVG's 40.
    EXPECT_EQ (image->getWidth(), 8);
}

TEST_F (VdlEffectIconTest, EmptySvgIsDeletedAndTheBmpUsed)
{
    ScopedGeneration generation (2);
    setPicture (effect, VdlModuleWriter::oneBitPicture (3, 3, [] (int, int) { return true; }));
    effect.icon.svgPath = writeSvg ("EMPTY.svg", "");
    // Takes the path before getImage clears it, so the deletion can still be checked afterwards.
    const juce::File svg (effect.icon.svgPath.get());
    ASSERT_TRUE (svg.existsAsFile());

    const auto image = effect.icon.getImage();
    EXPECT_FALSE (svg.exists());
    EXPECT_TRUE (effect.icon.svgPath.empty());
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 8) << "the BMP, scaled";

    // A path whose file is gone is cleared the same way.
    VdlEffect missing;
    missing.loadState = VdlEffect::loaded;
    missing.icon.svgPath = folder.getChildFile ("GONE.svg").getFullPathName().toStdString();
    // With the path cleared and no BMP to fall back on, there is nothing to draw.
    EXPECT_EQ (missing.icon.getImage(), nullptr);
    EXPECT_TRUE (missing.icon.svgPath.empty());
}
