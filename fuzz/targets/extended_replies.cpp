// The device's extended-function messages: the input is matched against the song-list, IR-list,
// preselect, rhythm-looper and file-open templates and read; a read either throws before it has
// produced a record or gives one that keeps within what the message holds.
#include "FuzzTarget.h"
#include "controller/extended/ExtendedReplyReader.h"
#include "protocol/support/Constants.h"

#include <stdexcept>

namespace
{
// Tries the bytes against one template and calls the reader only on a match, so most inputs end
// here. Only std::runtime_error counts as a reader giving up; a std::out_of_range, being a
// logic_error, would pass through and end the run as a failure.
template <typename Read>
void readAs (int templateNumber, const uint8_t* body, size_t size, Read read)
{
    // Works on a copy, so what one input captures is not left in the shared template table for the
    // next.
    SysExMessage message = sysExTemplates[(size_t) templateNumber];
    if (! message.matchAndCapture (body, size))
        return;
    try
    {
        read (message);
    }
    catch (const std::runtime_error&)
    {
    }
}

// Shared by both IR-list templates, which differ only in the number of mask words they are read
// with.
void checkIrList (const SysExMessage& m, int words)
{
    const auto list = ExtendedReplyReader::readIrList (m, words);
    fuzzCheck (list.maskWords.size() == (size_t) words, "every mask word is read");
    fuzzCheck (list.entries.size() <= list.slotCount, "no more entries than slots");
    fuzzCheck (list.entries.size() * ExtendedReplyReader::irNameLength <= m.bytes.size(), "names come from the message");
    for (size_t i = 0; i < list.entries.size(); ++i)
    {
        const auto& e = list.entries[i];
        fuzzCheck (e.slot == i, "entries in slot order");
        fuzzCheck (e.name.size() <= ExtendedReplyReader::irNameLength, "a name fits its field");
        // One word covers 32 slots: with two words, slots 0 to 63 have a bit and slot 64 gives 64
        // / 32 = 2, which has no word to come from.
        if (e.slot / 32 >= (unsigned) words)
            fuzzCheck (e.usageWord == 0, "a slot past the words is not in use");
    }
}
} // namespace

// Offers the whole input to six templates in turn; each reader runs only if its own template
// matches.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    readAs (73, data, size, [size] (const SysExMessage& m) {
        const auto list = ExtendedReplyReader::readSongList (m);
        // Both ends count: 3 to 5 allows three songs. A reversed range allows none, and testing
        // for it first keeps the unsigned subtraction from wrapping.
        fuzzCheck (list.songs.size() <= (list.last >= list.first ? (size_t) (list.last - list.first) + 1 : 0u),
                   "no song beyond the asked range");
        for (size_t i = 0; i < list.songs.size(); ++i)
        {
            fuzzCheck (list.songs[i].number == list.first + i, "songs numbered from the first");
            fuzzCheck (list.songs[i].name.size() <= list.nameLength, "a name fits its field");
        }
        // Songs start after 11 bytes, so two 16-byte names need at least 43. Skipped when names
        // have no length or the list carries an error.
        if (list.nameLength > 0 && list.error.empty())
            fuzzCheck (11 + list.songs.size() * list.nameLength <= size, "whole names come from the message");
    });
    readAs (75, data, size, [] (const SysExMessage& m) { checkIrList (m, ExtendedReplyReader::irInfoWords); });
    readAs (95, data, size, [] (const SysExMessage& m) { checkIrList (m, ExtendedReplyReader::advancedIrWords); });
    readAs (76, data, size, [] (const SysExMessage& m) {
        const auto p = ExtendedReplyReader::readPreselect (m);
        // 16384 is 2 to the 14th, the limit for two 7-bit groups.
        fuzzCheck (p.bank < 16384 && p.row < 16384 && p.column < 16384, "14-bit numbers");
    });
    readAs (86, data, size, [] (const SysExMessage& m) { (void) ExtendedReplyReader::readRhythmLooper (m); });
    readAs (20, data, size, [] (const SysExMessage& m) {
        fuzzCheck (ExtendedReplyReader::readFileOpen (m).name.size() <= 12, "the name fits its field");
    });
    return 0;
}
