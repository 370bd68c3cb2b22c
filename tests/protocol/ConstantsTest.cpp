/*
 * Checks the table of message templates and the shared constants against fixed numbers, so an
 * accidental edit to an entry shows up here. The first test looks at the shape of the whole table;
 * the next ones take single templates by index and match received messages or build one to send.
 * Matching writes the received bytes into the template, so the tests work on copies and leave the
 * shared table as it is.
 */
#include "protocol/support/Constants.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
juce::MidiMessage sysEx (const std::vector<uint8_t>& body)
{
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}
} // namespace

TEST (Constants, TemplateTableHasTheProtocolsShape)
{
    ASSERT_EQ (sysExTemplates.size(), (size_t) numSysExTemplates);

    int fixedSysEx = 0, variableSysEx = 0, shortMessages = 0;
    for (size_t n = 0; n < sysExTemplates.size(); ++n)
    {
        const auto& t = sysExTemplates[n];
        if (! t.isSysEx)
        {
            ++shortMessages;
            // The low four bits of a channel message's status byte hold the channel, and 0 stands
            // for channel 1.
            EXPECT_EQ (t.bytes[0] & 0x0F, 0) << n << ": short messages are on channel 1";
            continue;
        }
        ++(t.variableLength ? variableSysEx : fixedSysEx);
        // These two entries are exempt from the maker check. Entry 2 matches the identity reply
        // below, which opens with the universal SysEx byte 0x7E and carries the maker only at byte
        // 4.
        if (n != 1 && n != 2)
        {
            EXPECT_EQ (t.bytes[0], manufacturerId) << n;
        }
        for (size_t i = 0; i < t.bytes.size(); ++i)
            EXPECT_TRUE (t.bytes[i] <= 0x7F || t.bytes[i] == 0xFF) << n << " byte " << i;
    }
    // Together 69 + 22 + 5 = 96 entries, so 95, checked below, is the last index.
    EXPECT_EQ (fixedSysEx, 69);
    EXPECT_EQ (variableSysEx, 22);
    EXPECT_EQ (shortMessages, 5);

    const std::vector<std::pair<int, size_t>> placeholderCounts {
        { 0, 1 }, { 1, 1 }, { 2, 8 }, { 17, 5 }, { 23, 13 }, { 26, 10 }, { 30, 13 }, { 42, 4 },
        { 46, 6 }, { 53, 8 }, { 54, 8 }, { 62, 0 }, { 77, 0 }, { 95, 0 },
    };
    for (auto [n, count] : placeholderCounts)
        EXPECT_EQ (sysExTemplates[(size_t) n].placeholders.size(), count) << n;
}

TEST (Constants, IdentityReplyNeedsTheMakerAndThirteenBytes)
{
    auto identity = sysExTemplates[2];
    const std::vector<uint8_t> reply { 0x7E, 0x00, 0x06, 0x02, manufacturerId, 0x6E, 0x00, 0x10, 0x00, '1', '.', '0', '0' };
    EXPECT_TRUE (identity.matches (sysEx (reply)));
    // A match fills the placeholders with what arrived: bytes 5 to 12, the eight that the counts
    // above give for entry 2.
    EXPECT_EQ (std::vector<uint8_t> (identity.bytes.begin() + 5, identity.bytes.end()),
               std::vector<uint8_t> (reply.begin() + 5, reply.end()));

    auto otherMaker = reply;
    otherMaker[4] = 0x41;
    // A new copy, because identity has already been filled by the first match.
    auto fresh = sysExTemplates[2];
    EXPECT_FALSE (fresh.matches (sysEx (otherMaker)));
    auto longer = reply;
    longer.push_back (0);
    EXPECT_FALSE (identity.matches (sysEx (longer)));
}

TEST (Constants, PatchDataAndBankSelectPatterns)
{
    auto patchData = sysExTemplates[47];
    EXPECT_TRUE (patchData.matches (sysEx ({ manufacturerId, 0x00, 0x6E, 0x45 })));
    EXPECT_TRUE (patchData.matches (sysEx ({ manufacturerId, 0x00, 0x6E, 0x45, 1, 2, 3 })));
    // The longer message was stored whole: four fixed bytes plus 1, 2, 3 make 7.
    EXPECT_EQ (patchData.bytes.size(), 7u);
    EXPECT_FALSE (patchData.matches (sysEx ({ manufacturerId, 0x00, 0x6E, 0x46, 1 })));

    auto bankMsb = sysExTemplates[50];
    auto bankLsb = sysExTemplates[51];
    auto program = sysExTemplates[52];
    EXPECT_TRUE (bankMsb.matches (juce::MidiMessage::controllerEvent (1, 0, 3)));
    // Controllers 0 and 0x20 are the high and low halves of a MIDI bank select, so each needs its
    // own template.
    EXPECT_TRUE (bankLsb.matches (juce::MidiMessage::controllerEvent (1, 0x20, 4)));
    EXPECT_TRUE (program.matches (juce::MidiMessage::programChange (1, 7)));
    EXPECT_FALSE (bankMsb.matches (juce::MidiMessage::controllerEvent (2, 0, 3)));
    EXPECT_FALSE (program.matches (juce::MidiMessage::programChange (3, 7)));
}

TEST (Constants, ModeChangeIsSentAsStored)
{
    auto emulationSend = sysExTemplates[62];
    // Entry 62 has no placeholders, so the three values have nowhere to go and the message equals
    // the stored bytes. The size of 18 leaves out the SysEx start and end bytes.
    const auto sent = emulationSend.createMessage (std::vector<uint8_t> { 1, 2, 3 });
    ASSERT_EQ (sent.getSysExDataSize(), 18);
    EXPECT_EQ (std::vector<uint8_t> (sent.getSysExData(), sent.getSysExData() + 18), sysExTemplates[62].bytes);
}

TEST (Constants, SharedTablesAndKeys)
{
    EXPECT_EQ (defaultMidiPortNames, (std::vector<std::string> { "Unknown-test" }));
    // The sum shows a changed width even when the number of fields stays the same.
    EXPECT_EQ (std::accumulate (pprmFieldWidths.begin(), pprmFieldWidths.end(), 0), 86);
    EXPECT_EQ (std::accumulate (prm2FieldWidths.begin(), prm2FieldWidths.end(), 0), 256);
    EXPECT_EQ (std::accumulate (edtbFieldWidths.begin(), edtbFieldWidths.end(), 0), 189);
    EXPECT_EQ (prm2FieldWidths.size(), 26u);
    EXPECT_EQ (edtbFieldWidths.size(), 21u);
    EXPECT_EQ (SettingsKeys::language, "language");
    EXPECT_EQ (SettingsKeys::assetLibMode, "assetLibMode");
}
