/*
 * Turns a list of effect records into one byte vector, front to back in a single pass. Records
 * keep their order; a change in the top byte of the id closes the current section and opens the
 * next. Fixed-width fields give 48 bytes per section header, 26 per record and 4 per closing mark.
 */
#include "sim/effects/EffectListWriter.h"

namespace
{
void appendText (std::vector<uint8_t>& out, const std::string& text, size_t width)
{
    // Longer text is cut at the width without a terminator; "SHLIMIT.VD2" in 13 bytes gets two
    // zeros.
    for (size_t i = 0; i < width; ++i)
        out.push_back (i < text.size() ? (uint8_t) text[i] : 0);
}

void appendLittleEndian (std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) (value >> (8 * i)));
}
} // namespace

std::vector<uint8_t> EffectListWriter::write (const std::vector<Record>& records)
{
    std::vector<uint8_t> file;
    // No section is open yet; a category is at most 0xFF after the shift, so it can't equal this.
    uint32_t open = 0xFFFFFFFF;
    for (const auto& record : records)
    {
        const auto category = record.id >> 24;
        if (category != open)
        {
            if (open != 0xFFFFFFFF)
                appendText (file, "<<<", 4);
            file.insert (file.end(), 22, 0);
            appendText (file, ">>>", 4);
            appendLittleEndian (file, category);
            file.insert (file.end(), 18, 0);
            open = category;
        }
        const bool empty = record.fileName.empty();
        appendText (file, record.fileName, 13);
        appendText (file, record.version, 4);
        file.push_back (record.favorite ? 1 : 0);
        file.push_back (record.installed ? 1 : 0);
        // An empty record loses its id here, yet the id's top byte has already chosen its section.
        appendLittleEndian (file, empty ? 0 : record.id);
        file.insert (file.end(), 3, 0);
    }
    if (open != 0xFFFFFFFF)
        appendText (file, "<<<", 4);
    return file;
}
