#include "sim/patches/DemoEffectList.h"

#include <string>

namespace
{
struct Module
{
    const char* fileName;
    const char* version;
    uint32_t id;
};

// The modules of the demonstration patches, as the fixture library lists them.
constexpr Module modules[] { { "CHORUS.VD2", "2.0", 0x04000020 }, { "DELAY.VD2", "1.01", 0x05000010 } };

void appendText (std::vector<uint8_t>& out, const std::string& text, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back (i < text.size() ? (uint8_t) text[i] : 0);
}

void appendLittleEndian (std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) (value >> (8 * i)));
}
} // namespace

std::vector<uint8_t> DemoEffectList::make()
{
    std::vector<uint8_t> file;
    for (const auto& module : modules)
    {
        // A section: 22 zero bytes, ">>>", the category, padding, its records, "<<<".
        file.insert (file.end(), 22, 0);
        appendText (file, ">>>", 4);
        appendLittleEndian (file, module.id >> 24);
        file.insert (file.end(), 18, 0);
        appendText (file, module.fileName, 13);
        appendText (file, module.version, 4);
        file.push_back (0); // not a favourite
        file.push_back (1); // installed
        appendLittleEndian (file, module.id);
        file.insert (file.end(), 3, 0);
        appendText (file, "<<<", 4);
    }
    return file;
}
