/*
 * Runs exchanges about song lists, IR slots and device events between the controller and a
 * simulated device, most of them as rows of one table. A row acts on a fresh fixture, may name a
 * notification that has to arrive, and then checks the stored state. The fixture opens the link
 * and drops the notifications of the connect, so what the delegate holds later stems from the
 * exchange. Where a message should change nothing, a later harmless one is sent and awaited to
 * show that the first has been dealt with.
 */
#include "controller/core/SW.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"
#include "support/ControllerRig.h"
#include "support/RecordingDelegate.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using strumwell::test::ControllerRig;
using strumwell::test::RecordingDelegate;

namespace
{
constexpr int64_t songlistRequestId = 0xF00018;
constexpr int64_t songlistSetId = 0xF00036;
constexpr int64_t irInfoRequestId = 0xF0001A;
constexpr int64_t advancedIrRequestId = 0xF00042;
constexpr uint8_t M = manufacturerId;

std::vector<std::string> songNames (int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        char name[16];
        // "Song100" has seven characters and so fits the 8-byte name fields most cases use.
        std::snprintf (name, sizeof (name), "Song%03d", i);
        names.push_back (name);
    }
    return names;
}

class ExtendedFixture
{
public:
    ExtendedFixture()
    {
        // The sink can be called from whichever thread writes a log line, hence the lock around
        // the vector.
        setDebugLogSink ([this] (const std::string& line) {
            std::lock_guard<std::mutex> guard (logLock);
            logLines.push_back (line);
        });
        sw().addListener (&delegate);
        openedLink = rig.openLink();
        // Opening the link queues notifications. They must be delivered before the clear, or they
        // would turn up later as if the test had caused them.
        sw().waitForAsyncCalls();
        delegate.clear();
    }

    ~ExtendedFixture()
    {
        // The listener and the sink must be taken back here: members are destroyed in reverse
        // order, so the delegate and the log vector are gone before the rig is, and the rig could
        // still call them.
        sw().removeListener (&delegate);
        setDebugLogSink ({});
    }

    SW& sw() { return rig.controller(); }
    SimulatedDevice& device() { return rig.device(); }

    void requestSongs (uint16_t first, uint16_t last)
    {
        CommandRequest request;
        request.id = songlistRequestId;
        // Slot numbers travel as two 7-bit bytes, low part first: 100 becomes 100 and 0, while 300
        // would become 44 and 2.
        request.params = { (uint8_t) (first & 0x7F), (uint8_t) (first >> 7), (uint8_t) (last & 0x7F), (uint8_t) (last >> 7) };
        sw().execute (request);
    }

    void run (int64_t id)
    {
        CommandRequest request;
        request.id = id;
        sw().execute (request);
    }

    // The device's messages are handled in order: once a later one has been announced, the
    // earlier one has been handled.
    bool settle()
    {
        // Forgets earlier notifications, so the "hardware:5" waited for is the answer to the tap
        // mode message sent next.
        delegate.clear();
        device().getEvents().sendTapMode (false);
        return delegate.waitFor ("hardware:5");
    }

    // IR entries of the device effect list for slots 0 to count - 1, named "old<slot>".
    void addIrEffects (int count)
    {
        for (int slot = 0; slot < count; ++slot)
        {
            auto* effect = sw().getDeviceEffects().findOrCreate ("EXT_IR" + std::to_string (slot) + ".VD2", 1);
            // IR replies find their effect by this id, which is the first IR id plus the slot. The
            // name "old" marks effects that a reply has not renamed.
            effect->id = 0x1B000010 + (uint32_t) slot;
            effect->name = "old" + std::to_string (slot);
        }
    }

    // Expects addIrEffects to have made the slot, since the looked-up pointer is used without a
    // test for null.
    std::string irEffectName (int slot) { return sw().getDeviceEffects().findById (0x1B000010 + (uint32_t) slot)->name; }

    std::vector<DeviceData::Song> songs()
    {
        // Returns a copy made under the lock, so the caller can inspect it while the controller
        // goes on working.
        std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
        return sw().getDeviceData().songs;
    }

    bool logged (const std::string& text)
    {
        std::lock_guard<std::mutex> guard (logLock);
        return std::any_of (logLines.begin(), logLines.end(), [&] (const std::string& l) { return l.find (text) != std::string::npos; });
    }

    ControllerRig rig;
    RecordingDelegate delegate;
    bool openedLink = false;
    std::mutex logLock;
    std::vector<std::string> logLines;
};

struct ExtendedCase
{
    const char* name;
    std::function<void (ExtendedFixture&)> act; // the exchange, and what the test must wait for
    std::string event;                          // announced at the end ("" for none)
    // May be empty for rows where the arrival of the notification is the whole check.
    std::function<void (ExtendedFixture&)> check;
};

// Lets the test framework print a row by its name; it would otherwise dump the bytes of the
// struct.
std::ostream& operator<< (std::ostream& out, const ExtendedCase& c)
{
    return out << c.name;
}

const std::vector<ExtendedCase> extendedCases {
    { "HundredAndOneSongs",
      [] (ExtendedFixture& f) {
          // Both ends of the range are inclusive, so 0 to 100 asks for 101 songs.
          f.device().getSongList().setSongs (songNames (101), 8);
          f.requestSongs (0, 100);
      },
      "",
      [] (ExtendedFixture& f) {
          const auto songs = f.songs();
          ASSERT_EQ (songs.size(), 101u);
          EXPECT_EQ (songs.front().number, 0);
          EXPECT_EQ (songs.back().number, 100);
          EXPECT_EQ (songs.back().name, "Song100");
          EXPECT_EQ (f.sw().getDeviceData().songNameLength, 8);
          EXPECT_TRUE (f.sw().getDeviceData().songListFlag);
      } },
    { "TruncatedSongNameKeepsTheNamesBefore",
      [] (ExtendedFixture& f) {
          f.device().getSongList().setSongs (songNames (3), 8);
          // An 11-byte header, two complete 8-byte names and three bytes of the third: the reply
          // stops inside "Song002", which must not be stored in part.
          f.device().getSongList().setReplyLength (11 + 2 * 8 + 3);
          f.requestSongs (0, 2);
      },
      "",
      [] (ExtendedFixture& f) {
          const auto songs = f.songs();
          ASSERT_EQ (songs.size(), 2u);
          EXPECT_EQ (songs[1].name, "Song001");
          EXPECT_TRUE (f.logged ("Error processing command Songlist Name Request"));
      } },
    { "SongListShorterThanItsHeaderChangesNothing",
      [] (ExtendedFixture& f) {
          f.device().getSongList().setSongs (songNames (3), 8);
          f.requestSongs (0, 2);
          // The second reply announces a name length of 4 and a cleared flag, but at 10 bytes it
          // is one short of its header. None of it may be taken over, so the values of the first
          // reply remain.
          f.device().getSongList().setSongs (songNames (3), 4, false);
          f.device().getSongList().setReplyLength (10);
          f.requestSongs (0, 2);
      },
      "",
      [] (ExtendedFixture& f) {
          EXPECT_EQ (f.songs().size(), 3u);
          EXPECT_EQ (f.sw().getDeviceData().songNameLength, 8);
          EXPECT_TRUE (f.sw().getDeviceData().songListFlag);
      } },
    { "LastSongBelowFirstGivesNoSongs",
      [] (ExtendedFixture& f) {
          f.device().getSongList().setSongs (songNames (10), 8);
          // Asks for 5 to 2. The empty range has to give an empty list; an unsigned count of last
          // minus first would come out huge.
          f.requestSongs (5, 2);
      },
      "", [] (ExtendedFixture& f) { EXPECT_TRUE (f.songs().empty()); } },
    { "IrInfoReadsSevenMaskWords",
      [] (ExtendedFixture& f) {
          f.addIrEffects (3);
          f.device().getIrSlots().setSlots ({ { "Cab A", true }, { "Cab B", false }, { "Cab C", true } }, 2);
          f.run (irInfoRequestId);
      },
      "irList",
      [] (ExtendedFixture& f) {
          const auto slots = f.sw().getIrSlots();
          ASSERT_EQ (slots.size(), 3u);
          for (const auto& slot : slots)
              EXPECT_EQ (slot.usageWord, 5) << slot.name;
          EXPECT_EQ (slots[2].name, "Cab C");
          EXPECT_EQ (f.sw().getFactoryIrCount(), 2);
          EXPECT_EQ (f.irEffectName (0), "Cab A");
          EXPECT_EQ (f.irEffectName (1), "old1") << "a slot not in use does not name its effect";
          EXPECT_EQ (f.irEffectName (2), "Cab C");
      } },
    { "AdvancedIrReadsSixteenMaskWords",
      [] (ExtendedFixture& f) {
          std::vector<DeviceIrSlots::Slot> slots (40);
          for (size_t i = 0; i < slots.size(); ++i)
              slots[i].name = "IR" + std::to_string (i);
          slots[0].used = true;
          // Slot 33 lies in the second mask word at bit 33 - 32 = 1, which is why its usage word
          // is 2, while slots 0 to 31 share the first word with the value 1.
          slots[33].used = true;
          f.device().getIrSlots().setSlots (slots, 20);
          f.run (advancedIrRequestId);
      },
      "irList",
      [] (ExtendedFixture& f) {
          const auto slots = f.sw().getIrSlots();
          ASSERT_EQ (slots.size(), 40u);
          EXPECT_EQ (slots[0].usageWord, 1);
          EXPECT_EQ (slots[31].usageWord, 1) << "each entry carries the word of its group of 32";
          EXPECT_EQ (slots[33].usageWord, 2);
          EXPECT_EQ (slots[39].name, "IR39");
          EXPECT_EQ (f.sw().getFactoryIrCount(), 20);
          EXPECT_TRUE (f.sw().getDeviceData().isIrSlotUsed (33));
          EXPECT_FALSE (f.sw().getDeviceData().isIrSlotUsed (32));
      } },
    { "IrListSentUnaskedWithMissingNames",
      [] (ExtendedFixture& f) {
          f.device().getIrSlots().setSlots ({ { "One", true }, { "Two", true }, { "Three", true } }, 0);
          // Ten header bytes, seven mask words of five bytes and two 9-byte names, then four bytes
          // of the third name. A 32-bit word takes five bytes because a SysEx byte carries seven
          // bits.
          f.device().getIrSlots().setReplyLength (10 + 7 * 5 + 2 * 9 + 4);
          f.device().getIrSlots().sendList (false);
      },
      "irList",
      [] (ExtendedFixture& f) {
          const auto slots = f.sw().getIrSlots();
          ASSERT_EQ (slots.size(), 2u) << "a slot whose name is not there is left out";
          EXPECT_EQ (slots[1].name, "Two");
          // The mask arrived complete, so the word is binary 111 and still counts the slot whose
          // name was cut off.
          EXPECT_EQ (slots[1].usageWord, 7);
      } },
    { "IrListCutInItsMaskWordsChangesNothing",
      [] (ExtendedFixture& f) {
          f.device().getIrSlots().setSlots ({ { "Kept", true } }, 1);
          f.run (irInfoRequestId);
          // Waits for the first list, so that there is a known state to keep and its notification
          // can't be mistaken for one from the cut list.
          ASSERT_TRUE (f.delegate.waitFor ("irList"));
          f.device().getIrSlots().setSlots ({ { "New", false }, { "New2", false } }, 0);
          // The message ends after three mask words. Without the full mask the names can't be
          // located, so the whole list is ignored and "Kept" stays.
          f.device().getIrSlots().setReplyLength (10 + 3 * 5);
          f.device().getIrSlots().sendList (true);
          ASSERT_TRUE (f.settle());
      },
      "",
      [] (ExtendedFixture& f) {
          const auto slots = f.sw().getIrSlots();
          ASSERT_EQ (slots.size(), 1u);
          EXPECT_EQ (slots[0].name, "Kept");
          EXPECT_EQ (f.sw().getFactoryIrCount(), 1);
          EXPECT_EQ (f.delegate.count ("irList"), 0);
      } },
    { "PreselectBankOneRowZeroColumnTwoIsTwelve",
      [] (ExtendedFixture& f) {
          {
              std::lock_guard<std::recursive_mutex> guard (f.sw().getDataLock());
              // The position is turned into a patch number with these sizes: 1 * 10 + 0 * 5 + 2 =
              // 12. They are set before the event, because the conversion uses the layout known
              // when it arrives.
              f.sw().getPatchBank().patchesPerBank = 10;
              f.sw().getPatchBank().patchesPerRow = 5;
          }
          f.device().getEvents().sendPreselect (1, 0, 2);
      },
      "event:15", [] (ExtendedFixture& f) { EXPECT_EQ (f.sw().getPreselectedPatch(), 12); } },
    { "PreselectWithoutItsColumnChangesNothing",
      [] (ExtendedFixture& f) {
          // Built by hand because the message has to stop early: bank 1 and row 0 take two bytes
          // each, and the two bytes for the column are left out.
          f.device().sendUnsolicited (SimulatedDevice::sysEx ({ M, 0x00, 0x6E, 0x64, 0x26, 1, 0, 0, 0 }));
          ASSERT_TRUE (f.settle());
      },
      "",
      [] (ExtendedFixture& f) {
          // -1 is the value from before any preselection, so a partly read position was not
          // stored.
          EXPECT_EQ (f.sw().getPreselectedPatch(), -1);
          EXPECT_EQ (f.delegate.count ("event:15"), 0);
      } },
    { "RhythmLooperValues",
      [] (ExtendedFixture& f) { f.device().getEvents().sendRhythmLooper ({ 1, 2, 3, 4, 5 }, 6, 300, 7); },
      "rhythmLooper",
      [] (ExtendedFixture& f) {
          std::lock_guard<std::recursive_mutex> guard (f.sw().getDataLock());
          const auto& data = f.sw().getDeviceData();
          EXPECT_EQ (data.rhythmLooperBytes, (std::array<uint8_t, 5> { 1, 2, 3, 4, 5 }));
          EXPECT_EQ (data.rhythmLooperValueA, 6);
          EXPECT_EQ (data.rhythmLooperValueB, 300);
          EXPECT_EQ (data.rhythmLooperValueC, 7);
      } },
    { "TapModeEntered", [] (ExtendedFixture& f) { f.device().getEvents().sendTapMode (true); }, "hardware:4", {} },
    { "ControlsLocked", [] (ExtendedFixture& f) { f.device().getEvents().sendControlsLocked (true); }, "ui:1", {} },
    { "ControlsReleased", [] (ExtendedFixture& f) { f.device().getEvents().sendControlsLocked (false); }, "ui:2", {} },
    { "UpdateDone", [] (ExtendedFixture& f) { f.device().getEvents().sendUpdaterDone(); }, "firmware:2:100", {} },
    { "SongNameSetIsConfirmed",
      [] (ExtendedFixture& f) {
          // Gives the device a status reply of 0 for this command; the notification the row waits
          // for is the confirmation of that reply.
          f.device().setHandler (SimulatedDevice::makerKey ({ 0x64, 0x19 }), [] (const SimulatedDevice::Request&) {
              return SimulatedDevice::Replies { SimulatedDevice::statusReply (0) };
          });
          CommandRequest request;
          request.id = songlistSetId;
          request.payload = { 0, 0, 0, 0, 0, 1, 'A', 'B' };
          f.sw().execute (request);
      },
      "event:12", {} },
    { "ScanQueuesTheEffectInformation",
      [] (ExtendedFixture& f) {
          // Cleared so that the first message found afterwards is the one the scan event led to.
          f.device().clearReceived();
          f.device().getEvents().sendScanEffects();
          ASSERT_TRUE (f.device().waitForReceived (1, 5000));
          const auto received = f.device().getReceived();
          EXPECT_EQ (SimulatedDevice::keyOf (received[0]), SimulatedDevice::makerKey ({ 0x64, 0x04 }));
      },
      "", {} },
    { "FileOpenHandsOverTheName",
      [] (ExtendedFixture& f) {
          f.device().getEvents().sendFileOpen (77, "EFFECT12.VD2", 3);
          // This event has no notification to wait for, so the later tap mode message tells when
          // the log line can be looked up.
          ASSERT_TRUE (f.settle());
      },
      "", [] (ExtendedFixture& f) { EXPECT_TRUE (f.logged ("\"EFFECT12.VD2\" (value 77)")); } },
};

class ExtendedReplies : public ::testing::TestWithParam<ExtendedCase>
{
};
} // namespace

TEST_P (ExtendedReplies, DeviceMessagesAreReadAndAnnounced)
{
    const auto& c = GetParam();
    ExtendedFixture f;
    ASSERT_TRUE (f.openedLink);
    // A failed ASSERT inside act leaves that function alone, so the steps below still run and may
    // report failures that follow from it.
    c.act (f);
    if (! c.event.empty())
    {
        ASSERT_TRUE (f.delegate.waitFor (c.event)) << c.event;
    }
    // An empty std::function throws when called, hence the test before the call.
    if (c.check)
        c.check (f);
}

// Row names become parts of test names, so they must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P (Table, ExtendedReplies, ::testing::ValuesIn (extendedCases),
                          [] (const ::testing::TestParamInfo<ExtendedCase>& row) { return std::string (row.param.name); });

// The acknowledgement to the device and the notification to listeners are separate paths:
// switching the broadcaster off may silence the second but not the first, or the device would be
// left without its answer.
TEST (ExtendedDeviceMessages, AsyncModeIsAcknowledgedWhileTheBroadcasterIsDisabled)
{
    ExtendedFixture f;
    ASSERT_TRUE (f.openedLink);
    f.sw().setEnabled (false);
    f.device().getEvents().sendAsyncMode (true);
    ASSERT_TRUE (f.device().getEvents().waitForAcknowledgements (1, 5000));

    f.sw().setEnabled (true);
    f.device().getEvents().sendAsyncMode (false);
    ASSERT_TRUE (f.device().getEvents().waitForAcknowledgements (2, 5000));
    // The later "ui:2" serves as the marker. Once it is there, a "ui:1" from the first message
    // would have been counted too.
    ASSERT_TRUE (f.delegate.waitFor ("ui:2"));
    EXPECT_EQ (f.delegate.count ("ui:1"), 0) << "nobody is told while the broadcaster is off";
    EXPECT_EQ (f.device().getEvents().acknowledgements(), 2);
}

TEST (ExtendedDeviceMessages, EveryNoticeInARowGetsItsOwnAnswer)
{
    ExtendedFixture f;
    ASSERT_TRUE (f.openedLink);
    f.device().getEvents().sendPowerDown();
    f.device().getEvents().sendPowerDown();
    f.device().getEvents().sendAsyncMode (true);
    f.device().getEvents().sendAsyncMode (false);
    ASSERT_TRUE (f.device().getEvents().waitForPowerDownAcknowledgements (2, 5000));
    ASSERT_TRUE (f.device().getEvents().waitForAcknowledgements (2, 5000));
    // The waits above are satisfied by two answers. Letting one more message go through gives
    // surplus answers time to appear before the exact counts are compared.
    ASSERT_TRUE (f.settle());
    EXPECT_EQ (f.device().getEvents().powerDownAcknowledgements(), 2);
    EXPECT_EQ (f.device().getEvents().acknowledgements(), 2);
}

TEST (ExtendedDeviceMessages, ReconnectRequestEndsTheLinkAndThePollConnectsAgain)
{
    ExtendedFixture f;
    ASSERT_TRUE (f.openedLink);
    ASSERT_TRUE (f.sw().start()) << "the presence poll runs, and finds the device connected";
    // The flag has to be off beforehand, or the later check that it is on would prove nothing
    // about the reconnect.
    f.sw().setEnabled (false); // as an emulation change leaves it
    f.device().getEvents().sendReconnect();

    // The disconnect is not announced (the broadcaster is still off then); the new connect is.
    ASSERT_TRUE (strumwell::test::runMessageLoopUntil ([&] { return f.delegate.count ("state") > 0; }, 10000));
    EXPECT_TRUE (f.sw().isEnabled());
    // The new connect asks the device who it is (the model lists are not loaded here, so it
    // ends there; the connect tests follow it through).
    EXPECT_TRUE (strumwell::test::runMessageLoopUntil ([&] {
        for (const auto& m : f.device().getReceived())
            if (m.isSysEx() && m.getSysExDataSize() >= 3 && m.getSysExData()[0] == 0x7E && m.getSysExData()[2] == 0x06)
                return true;
        return false;
    }));
}
