/*
 * Defines the constant tables that describe text fields and MIDI messages, and the names under
 * which settings are stored. Objects in one source file are constructed from top to bottom, but
 * the order between source files is not fixed, so a static object elsewhere must not read these
 * while it is being constructed itself. After start-up they are only read, and no lock is needed.
 * The message rows are built through the helper T, with M and X filling in for the maker's id and
 * the bytes that vary.
 */
#include "protocol/support/Constants.h"

// Everything lives in this one file so that the construction order below holds.

const std::vector<std::string> defaultMidiPortNames { "Unknown-test" };

// Twelve entries that add up to 86. Taken as consecutive widths, each start is the sum of those
// before it: index 8 starts at 7 * 9 + 7 = 70. A changed or inserted entry therefore moves all
// that follow.
const std::vector<int> pprmFieldWidths { 9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4 };
// Twenty-six entries that add up to 256: the first row of numbers makes 105 and the second 151, so
// index 13 starts at 105 when the widths are laid end to end. An edit that should keep the total
// has to take from one entry what it gives to another.
const std::vector<int> prm2FieldWidths { 11, 11, 11, 11, 11, 11, 11, 8, 4, 4, 4, 4, 4,
                                         12, 11, 11, 11, 11, 11, 22, 5, 5, 8, 8, 8, 28 };
// Twenty-one entries that add up to 189. The single-character entries at the start and the end
// count as well: index 2 starts at 1 + 29 = 30.
const std::vector<int> edtbFieldWidths { 1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1 };

namespace
{
// Rows that begin with this are manufacturer-specific messages. The few that begin with 0x7E are
// MIDI's universal ones, where 0x06 0x01 asks for a device's identity and 0x06 0x02 answers.
constexpr uint8_t M = manufacturerId;
// Data bytes in MIDI stay within 0x00 to 0x7F, so 0xFF cannot be mistaken for a fixed byte of a
// row. A written 0x00 is a real value: rows 15 and 16 differ just in having 0x00 or X at the
// second and the last byte.
constexpr uint8_t X = 0xFF; // placeholder

// Both flags are bool, so the compiler does not notice if they are swapped: variableLength comes
// first, isSysEx second. The SysEx rows leave out the framing bytes 0xF0 and 0xF7. Rows 50 to 52,
// 58 and 59 are channel messages and start with their status byte, as in 0xB0 0x00 X, a bank
// select with its value open. The number behind a row is its position in the list, counted from 0,
// so a row added or removed in the middle renumbers all later ones; new rows fit at the end.
SysExMessage T (std::vector<uint8_t> bytes, bool variableLength, bool isSysEx)
{
    return SysExMessage (std::move (bytes), variableLength, isSysEx);
}
} // namespace

// clang-format off
const std::vector<SysExMessage> sysExTemplates {
        T ({ M, 0x00, 0x6E, 0x00, X }, false, true), // 0
        T ({ 0x7E, X, 0x06, 0x01 }, false, true), // 1
        T ({ 0x7E, 0x00, 0x06, 0x02, M, X, X, X, X, X, X, X, X }, false, true), // 2
        T ({ M, 0x00, 0x6E, 0x52 }, false, true), // 3
        T ({ M, 0x00, 0x6E, 0x53 }, false, true), // 4
        T ({ M, 0x00, 0x6E, 0x50 }, false, true), // 5
        T ({ M, 0x00, 0x6E, 0x51 }, false, true), // 6
        T ({ M, 0x00, 0x6E, 0x56 }, false, true), // 7
        T ({ M, 0x00, 0x6E, 0x57 }, false, true), // 8
        T ({ M, 0x00, 0x6E, 0x64, 0x0E }, false, true), // 9
        T ({ M, 0x00, 0x6E, 0x64, 0x0F }, false, true), // 10
        T ({ M, 0x00, 0x6E, 0x55 }, false, true), // 11
        T ({ M, 0x00, 0x6E, 0x54 }, true, true), // 12
        T ({ M, 0x00, 0x6E, 0x48 }, false, true), // 13
        T ({ M, 0x00, 0x6E, 0x47 }, true, true), // 14
        T ({ M, 0x00, 0x6E, 0x60, 0x05, 0x00 }, false, true), // 15
        T ({ M, X, 0x6E, 0x60, 0x05, X }, false, true), // 16
        T ({ M, 0x00, 0x6E, 0x60, 0x03, X, X, X, X, X }, false, true), // 17
        T ({ M, X, 0x6E, 0x60, 0x04, X, X, X }, true, true), // 18
        T ({ M, 0x00, 0x6E, 0x60, 0x04 }, true, true), // 19
        T ({ M, X, 0x6E, 0x60, 0x20, X, X }, true, true), // 20
        T ({ M, 0x00, 0x6E, 0x60, 0x11 }, false, true), // 21
        T ({ M, 0x00, 0x6E, 0x60, 0x02 }, false, true), // 22
        T ({ M, 0x00, 0x6E, 0x60, 0x25, 0x00, 0x00, X, X, X, X, X, X, X, X, X, X, X, X, X }, true, true), // 23
        T ({ M, 0x00, 0x6E, 0x60, 0x27 }, false, true), // 24
        T ({ M, 0x00, 0x6E, 0x60, 0x20, X, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, true, true), // 25
        T ({ M, 0x00, 0x6E, 0x60, 0x22, X, X, X, X, X, X, X, X, X, X }, false, true), // 26
        T ({ M, 0x00, 0x6E, 0x60, 0x23 }, true, true), // 27
        T ({ M, 0x00, 0x6E, 0x60, 0x21, X, X, X, X, X }, false, true), // 28
        T ({ M, 0x00, 0x6E, 0x60, 0x29 }, false, true), // 29
        T ({ M, 0x00, 0x6E, 0x60, 0x24, X, X, X, X, X, X, X, X, X, X, X, X, X }, false, true), // 30
        T ({ M, 0x00, 0x6E, 0x60, 0x09 }, false, true), // 31
        T ({ M, 0x00, 0x6E, 0x64, 0x11 }, false, true), // 32
        T ({ M, X, 0x6E, 0x64, 0x10 }, true, true), // 33
        T ({ M, 0x00, 0x6E, 0x64, 0x04 }, false, true), // 34
        T ({ M, X, 0x6E, 0x64, 0x07 }, false, true), // 35
        T ({ M, 0x00, 0x6E, 0x64, 0x05 }, false, true), // 36
        T ({ M, X, 0x6E, 0x64, 0x06 }, true, true), // 37
        T ({ M, 0x00, 0x6E, 0x64, 0x0A }, false, true), // 38
        T ({ M, X, 0x6E, 0x64, 0x09 }, true, true), // 39
        T ({ M, 0x00, 0x6E, 0x64, 0x13 }, false, true), // 40
        T ({ M, X, 0x6E, 0x64, 0x12 }, true, true), // 41
        T ({ M, X, 0x6E, 0x64, 0x02, X, X, X }, false, true), // 42
        T ({ M, X, 0x6E, 0x64, 0x01 }, true, true), // 43
        T ({ M, 0x00, 0x6E, 0x44 }, false, true), // 44
        T ({ M, X, 0x6E, 0x43 }, true, true), // 45
        T ({ M, 0x00, 0x6E, 0x46, X, X, X, X, X, X }, false, true), // 46
        T ({ M, 0x00, 0x6E, 0x45 }, true, true), // 47
        T ({ M, 0x00, 0x6E, 0x28 }, true, true), // 48
        T ({ M, 0x00, 0x6E, 0x33 }, false, true), // 49
        T ({ 0xB0, 0x00, X }, false, false), // 50
        T ({ 0xB0, 0x20, X }, false, false), // 51
        T ({ 0xC0, X }, false, false), // 52
        T ({ M, 0x00, 0x6E, 0x64, 0x03, X, X, X, X, X, X, X, X }, false, true), // 53
        T ({ M, 0x00, 0x6E, 0x64, 0x20, X, X, X, X, X, X, X, X }, false, true), // 54
        T ({ M, 0x00, 0x6E, 0x64, 0x0D, X, X, X, X, X, X }, false, true), // 55
        T ({ M, 0x00, 0x6E, 0x64, 0x0B }, false, true), // 56
        T ({ M, 0x00, 0x6E, 0x64, 0x0C }, false, true), // 57
        T ({ 0xB0, 0x62, X }, false, false), // 58
        T ({ 0xB0, 0x63, X }, false, false), // 59
        T ({ M, X, 0x6E, 0x58, 0x01, X, X, X, X }, false, true), // 60
        T ({ M, 0x00, 0x6E, 0x58, 0x02 }, false, true), // 61
        T ({ M, 0x00, 0x6E, 0x58, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, false, true), // 62
        T ({ M, 0x00, 0x6E, 0x58, 0x04 }, false, true), // 63
        T ({ M, 0x00, 0x6E, 0x58, 0x05 }, false, true), // 64
        T ({ M, 0x00, 0x6E, 0x58, 0x06, X }, false, true), // 65
        T ({ M, 0x00, 0x6E, 0x59 }, false, true), // 66
        T ({ M, 0x00, 0x6E, 0x5A }, false, true), // 67
        T ({ M, 0x00, 0x6E, 0x64, 0x14 }, false, true), // 68
        T ({ M, 0x00, 0x6E, 0x64, 0x15 }, true, true), // 69
        T ({ M, 0x00, 0x6E, 0x64, 0x16 }, false, true), // 70
        T ({ M, 0x00, 0x6E, 0x64, 0x17 }, false, true), // 71
        T ({ M, 0x00, 0x6E, 0x64, 0x18, X, X, X, X }, false, true), // 72
        T ({ M, 0x00, 0x6E, 0x64, 0x19 }, true, true), // 73
        T ({ M, 0x00, 0x6E, 0x64, 0x1A }, false, true), // 74
        T ({ M, 0x00, 0x6E, 0x64, 0x1B }, true, true), // 75
        T ({ M, 0x00, 0x6E, 0x64, 0x26, X, X, X, X, X, X }, false, true), // 76
        T ({ M, 0x00, 0x6E }, false, true), // 77
        T ({ M, 0x00, 0x6E, 0x64, 0x1C }, false, true), // 78
        T ({ M, 0x00, 0x6E, 0x64, 0x22, X }, false, true), // 79
        T ({ M, 0x00, 0x6E, 0x64, 0x23, X, X, X, X }, false, true), // 80
        T ({ M, 0x00, 0x6E, 0x64, 0x1F, X, X, X, X, X, X }, false, true), // 81
        T ({ M, 0x00, 0x6E, 0x64, 0x1E, X, X, X, X }, false, true), // 82
        T ({ M, 0x00, 0x6E, 0x64, 0x28 }, false, true), // 83
        T ({ M, 0x00, 0x6E, 0x64, 0x21 }, false, true), // 84
        T ({ M, 0x00, 0x6E, 0x64, 0x27 }, true, true), // 85
        T ({ M, 0x00, 0x6E, 0x64, 0x2B }, true, true), // 86
        T ({ M, 0x00, 0x6E, 0x64, 0x29 }, false, true), // 87
        T ({ M, 0x00, 0x6E, 0x64, 0x24 }, false, true), // 88
        T ({ M, 0x00, 0x6E, 0x64, 0x25 }, false, true), // 89
        T ({ M, 0x00, 0x6E, 0x64, 0x2C }, false, true), // 90
        T ({ M, 0x00, 0x6E, 0x64, 0x2D }, false, true), // 91
        T ({ M, 0x00, 0x6E, 0x64, 0x2A }, false, true), // 92
        T ({ M, 0x00, 0x6E, 0x64, 0x2F }, false, true), // 93
        T ({ M, 0x00, 0x6E, 0x64, 0x42 }, false, true), // 94
        T ({ M, 0x00, 0x6E, 0x64, 0x43 }, true, true), // 95
};
// clang-format on

namespace SettingsKeys
{
// The quoted texts are the keys in the user's settings file. Changing one makes a value saved
// under the old text unreachable, and readers get their default instead; the C++ name can change
// freely.
const juce::String autoLaunch ("autoLaunch");
const juce::String notifyNewApp ("notifyNewApp");
const juce::String notifyNewFirmware ("notifyNewFirmware");
const juce::String libraryPath ("libraryPath");
// configureApplicationProperties reads this key at start-up and, when it is absent, stores the
// language it gets from AppUtils. With another text here, a user's saved choice would be replaced
// that way once.
const juce::String language ("language");
const juce::String showWarningOnImport ("showWarningOnImport");
const juce::String assetVozo ("assetVozo");
const juce::String assetLibMode ("assetLibMode");
} // namespace SettingsKeys
