#include "sim/effects/ShowcaseEffectList.h"

#include <string>

namespace
{
struct Module
{
    const char* fileName; // empty: an empty record
    const char* version;
    uint32_t id;
    bool favorite;
    bool installed;
};

constexpr Module modules[] {
    { "SHCOMP.VD2", "1.00", 0x01000201, true, true },  { "SHLIMIT.VD2", "1.00", 0x01000202, false, true },
    { "SHGATE.VD2", "1.00", 0x01000203, false, false }, { "SHWAH.VD2", "1.00", 0x02000204, false, true },
    { "", "", 0x02000000, false, false },               { "SHEQ.VD2", "1.00", 0x02000205, false, true },
    { "SHOD.VD2", "1.00", 0x03000206, true, true },     { "SHDIST.VD2", "1.00", 0x03000208, false, true },
    { "SHCHO.VD2", "1.00", 0x0400020A, false, true },   { "SHDLY.VD2", "1.01", 0x0500020E, false, true },
    { "SHTAPE.VD2", "1.00", 0x0500020F, false, true },  { "SHHALL.VD2", "1.00", 0x06000211, false, true },
    { "SHMYST.VD2", "1.00", 0x07000216, false, true },  { "SHSYS.VD2", "1.00", 0x1A00021A, false, true },
    { "SHIR.VD2", "1.00", 0x1B00021B, false, true },    { "SHCAB.VD2", "1.00", 0x1C00021C, false, true },
    { "SHHID.VD2", "1.00", 0x1E00021E, false, true },   { "SHSPEC.VD2", "1.00", 0x1F00021F, false, true },
};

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

std::vector<uint8_t> ShowcaseEffectList::make()
{
    std::vector<uint8_t> file;
    uint32_t open = 0xFFFFFFFF;
    for (const auto& module : modules)
    {
        const auto category = module.id >> 24;
        if (category != open)
        {
            if (open != 0xFFFFFFFF)
                appendText (file, "<<<", 4);
            // A section: 22 zero bytes, ">>>", the category, padding, then its records.
            file.insert (file.end(), 22, 0);
            appendText (file, ">>>", 4);
            appendLittleEndian (file, category);
            file.insert (file.end(), 18, 0);
            open = category;
        }
        const bool empty = module.fileName[0] == 0;
        appendText (file, module.fileName, 13);
        appendText (file, module.version, 4);
        file.push_back (module.favorite ? 1 : 0);
        file.push_back (module.installed ? 1 : 0);
        appendLittleEndian (file, empty ? 0 : module.id); // an empty record has no id
        file.insert (file.end(), 3, 0);
    }
    appendText (file, "<<<", 4);
    return file;
}
