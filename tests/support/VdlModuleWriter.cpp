/*
 * Turns a module definition into the bytes of an effect-module file, and supplies what goes into
 * one: parameter JSON, one-bit pictures and definitions read from JSON. The file is a 136-byte
 * header, the untagged picture, then chunks made of a four-byte tag, a payload size and the
 * payload. fromJson fills a definition, drawing its picture through drawnPicture and
 * oneBitPicture, and write serialises it. The helpers append to one growing block, so the order of
 * calls in write is the order in the file.
 */
#include "support/VdlModuleWriter.h"

#include "protocol/patch/ChunkHelpers.h"
#include "protocol/patch/ShiftJis.h"

#include <cmath>
#include <cstring>

namespace strumwell::test
{
namespace
{
void append (juce::MemoryBlock& block, const void* data, size_t size)
{
    // An empty block may have a null data pointer, so a zero size stops here.
    if (size > 0)
        block.append (data, size);
}

void appendUint32 (juce::MemoryBlock& block, uint32_t value)
{
    uint8_t bytes[4];
    writeUint32 (value, bytes);
    append (block, bytes, 4);
}

void appendChunk (juce::MemoryBlock& block, const char* tag, const void* data, size_t size)
{
    append (block, tag, 4);
    // The size counts the payload alone, without the eight bytes of tag and size, and no padding
    // follows the data.
    appendUint32 (block, (uint32_t) size);
    append (block, data, size);
}

std::string jsonString (const std::string& text)
{
    std::string out = "\"";
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character; the casts to uint8_t below prevent that.
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += std::string ("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else if ((uint8_t) c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) (uint8_t) c);
            out += escaped;
        }
        else
            out += c; // UTF-8 bytes stay as they are
    }
    return out + "\"";
}

void appendLanguage (juce::MemoryBlock& block, const VdlModuleDefinition::Language& language, const char* textTag)
{
    // Leaving the chunk out differs from an empty description, which still writes a chunk of size
    // 1 holding the zero byte.
    if (! language.withText)
        return;
    auto text = language.description.empty() ? std::string() : convertShiftJis (language.description, false);
    text.push_back ('\0');
    appendChunk (block, textTag, text.data(), text.size());
}

void appendParameters (juce::MemoryBlock& block, const VdlModuleDefinition::Language& language, const char* tag)
{
    if (! language.withParams)
        return;
    // Raw text goes out byte for byte and unchecked, so a test can write malformed JSON. Set but
    // empty, it gives a chunk of size 0.
    const auto json = language.rawJson ? *language.rawJson : VdlModuleWriter::parametersJson (language.params);
    appendChunk (block, tag, json.data(), json.size());
}

std::optional<VdlModuleDefinition::Language> languageFromJson (const juce::var& json)
{
    // A missing or non-object entry means the language is absent, and write then leaves out both
    // of its chunks.
    if (! json.isObject())
        return std::nullopt;
    VdlModuleDefinition::Language language;
    language.description = json.getProperty ("description", {}).toString().toStdString();
    // Without a "params" array the list stays empty but the language still counts as present, so
    // its parameter chunk is written with an empty list.
    if (const auto* params = json.getProperty ("params", {}).getArray())
        for (const auto& p : *params)
            language.params.push_back ({ p.getProperty ("name", {}).toString().toStdString(),
                                         p.getProperty ("explanation", {}).toString().toStdString(),
                                         (bool) p.getProperty ("blackback", false), (bool) p.getProperty ("pedal", false) });
    return language;
}
} // namespace

juce::MemoryBlock VdlModuleWriter::write (const VdlModuleDefinition& d)
{
    // Starts as zeros because several ranges are not set below, such as bytes 4 to 11 and 125 to
    // 131.
    uint8_t header[136] = {};
    std::memcpy (header, "VDLF", 4);
    writeUint32 (d.capabilities.generationBits, header + 12);
    // The 64-bit mask is stored as two words, low half first: feature 33 is bit 1 of the word at
    // offset 20.
    writeUint32 ((uint32_t) d.capabilities.featureMask, header + 16);
    writeUint32 ((uint32_t) (d.capabilities.featureMask >> 32), header + 20);
    std::memcpy (header + 24, d.capabilities.versions.data(), d.capabilities.versions.size());
    header[88] = d.capabilities.level;
    writeUint32 (d.id, header + 96);
    writeField (d.name, header + 100, 11);
    writeField (d.categoryText, header + 111, 11);
    header[122] = d.colour[0];
    header[123] = d.colour[1];
    header[124] = d.colour[2];
    // The picture carries no tag, so this length is what tells where the first chunk starts: at
    // 136 plus the picture's size.
    writeUint32 ((uint32_t) d.picture.getSize(), header + 132);

    juce::MemoryBlock block;
    append (block, header, sizeof (header));
    append (block, d.picture.getData(), d.picture.getSize());
    if (d.english)
        appendLanguage (block, *d.english, "TXE1");
    if (d.japanese)
        appendLanguage (block, *d.japanese, "TXJ1");
    if (d.withInfo)
    {
        // Flags lie at offset 0 and the load at 16; the bytes between stay zero.
        uint8_t info[20] = {};
        writeUint32 (d.infoFlags, info);
        uint32_t loadBits = 0;
        // Copies the float's bit pattern rather than converting its value: 1.0f is stored as
        // 0x3F800000, not as 1.
        std::memcpy (&loadBits, &d.dspLoad, sizeof (float));
        writeUint32 (loadBits, info + 16);
        appendChunk (block, "INFO", info, sizeof (info));
    }
    // Both parameter chunks follow "INFO", which is why each language is visited twice.
    if (d.english)
        appendParameters (block, *d.english, "PRME");
    if (d.japanese)
        appendParameters (block, *d.japanese, "PRMJ");
    return block;
}

std::string VdlModuleWriter::parametersJson (const std::vector<VdlParamInfo>& params)
{
    std::string json = "{\"Parameters\":[";
    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        // The comma goes before every entry but the first, so an empty list gives
        // {"Parameters":[]}.
        json += (i > 0 ? "," : "");
        json += "{\"name\":" + jsonString (p.name) + ",\"explanation\":" + jsonString (p.explanation)
                + ",\"blackback\":" + (p.blackback ? "true" : "false") + ",\"pedal\":" + (p.pedal ? "true" : "false") + "}";
    }
    return json + "]}";
}

juce::MemoryBlock VdlModuleWriter::oneBitPicture (int width, int height, const std::function<bool (int, int)>& ink)
{
    // Rounds the bits up to whole bytes, then the bytes up to a multiple of four: width 24 needs 3
    // bytes and takes 4, width 33 needs 5 and takes 8.
    const auto rowBytes = (size_t) (((width + 7) / 8 + 3) / 4 * 4);
    const auto pixelBytes = rowBytes * (size_t) height;
    // Pixels start after 54 bytes of BMP headers and the two 4-byte table entries, at 62. A 24 by
    // 24 picture is thus 62 + 24 * 4 = 158 bytes.
    const uint32_t pixelOffset = 54 + 8;

    std::vector<uint8_t> bmp (pixelOffset + pixelBytes, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    writeUint32 ((uint32_t) bmp.size(), bmp.data() + 2);
    writeUint32 (pixelOffset, bmp.data() + 10);
    writeUint32 (40, bmp.data() + 14);
    writeUint32 ((uint32_t) width, bmp.data() + 18);
    // A positive height declares the rows bottom first, which the row calculation below must
    // match.
    writeUint32 ((uint32_t) height, bmp.data() + 22);
    bmp[26] = 1;  // planes
    bmp[28] = 1;  // bits per pixel
    writeUint32 ((uint32_t) pixelBytes, bmp.data() + 34);
    writeUint32 (2835, bmp.data() + 38);
    writeUint32 (2835, bmp.data() + 42);
    writeUint32 (2, bmp.data() + 46);
    // Table: 0 black, 1 white.
    const uint8_t table[8] = { 0, 0, 0, 0, 255, 255, 255, 0 };
    std::memcpy (bmp.data() + 54, table, sizeof (table));

    for (int y = 0; y < height; ++y)
    {
        auto* row = bmp.data() + pixelOffset + rowBytes * (size_t) (height - 1 - y);
        // The buffer starts as zeros, meaning black, so just the pixels without ink set a bit. The
        // leftmost pixel is the highest bit: x = 9 is 0x40 in byte 1.
        for (int x = 0; x < width; ++x)
            if (! ink (x, y))
                row[x / 8] |= (uint8_t) (0x80 >> (x % 8));
    }
    return juce::MemoryBlock (bmp.data(), bmp.size());
}

juce::MemoryBlock VdlModuleWriter::drawnPicture (const std::string& shape, int width, int height)
{
    // Measured between pixel centres, so an even size has its centre between two pixels: width 24
    // gives 11.5.
    const double cx = (width - 1) / 2.0;
    const double cy = (height - 1) / 2.0;
    const double radius = std::min (width, height) / 2.0 - 1.0;
    return oneBitPicture (width, height, [&] (int x, int y) {
        if (shape == "ring")
        {
            // At 24 by 24 the radius is 11, so the ring covers distances 9 to 11 from the centre.
            const auto d = std::hypot (x - cx, y - cy);
            return d <= radius && d >= radius - 2.0;
        }
        // The bars are two pixels thick for an even size (11 and 12 of 24) and three for an odd
        // one.
        if (shape == "cross")
            return std::abs (x - cx) < 1.5 || std::abs (y - cy) < 1.5;
        if (shape == "stripes")
            return (x + y) % 4 < 2;
        if (shape == "checker")
            return ((x / 4) + (y / 4)) % 2 == 0;
        if (shape == "frame")
            return x == 0 || y == 0 || x == width - 1 || y == height - 1;
        // Two by two pixels when both sizes are even, a single pixel when both are odd.
        return std::abs (x - cx) < 1.0 && std::abs (y - cy) < 1.0;
    });
}

VdlModuleDefinition VdlModuleWriter::fromJson (const juce::var& json)
{
    VdlModuleDefinition d;
    d.id = (uint32_t) json.getProperty ("id", {}).toString().getHexValue64();
    d.name = json.getProperty ("name", {}).toString().toStdString();
    d.categoryText = json.getProperty ("category", {}).toString().toStdString();
    // Any array length other than three leaves the colour at zeros.
    if (const auto* colour = json.getProperty ("colour", {}).getArray(); colour != nullptr && colour->size() == 3)
        for (int i = 0; i < 3; ++i)
            d.colour[(size_t) i] = (uint8_t) (int) colour->getReference (i);
    const int generation = json.getProperty ("generation", 1);
    // The number becomes a bit position: 1 gives 2, 3 gives 8. Outside 1 to 31 no bit is set,
    // which also keeps the shift within the width of the type.
    d.capabilities.generationBits = generation > 0 && generation < 32 ? (1u << generation) : 0u;
    d.capabilities.featureMask = (uint64_t) json.getProperty ("featureMask", {}).toString().getHexValue64();
    // Keeps versions in step with the mask: each feature present gets version 1, so mask "5" sets
    // entries 0 and 2.
    for (size_t bit = 0; bit < 64; ++bit)
        if ((d.capabilities.featureMask >> bit) & 1u)
            d.capabilities.versions[bit] = 1;
    d.capabilities.level = (uint8_t) (int) json.getProperty ("level", 0);
    // With no "picture" entry the defaults still draw a 24 by 24 dot, so the definition does not
    // end up without one.
    const auto picture = json.getProperty ("picture", {});
    d.picture = drawnPicture (picture.getProperty ("shape", "dot").toString().toStdString(),
                              picture.getProperty ("width", 24), picture.getProperty ("height", 24));
    d.english = languageFromJson (json.getProperty ("english", {}));
    d.japanese = languageFromJson (json.getProperty ("japanese", {}));
    d.infoFlags = (uint32_t) json.getProperty ("infoFlags", {}).toString().getHexValue64();
    d.dspLoad = (float) (double) json.getProperty ("dspLoad", 0.0);
    return d;
}
} // namespace strumwell::test
