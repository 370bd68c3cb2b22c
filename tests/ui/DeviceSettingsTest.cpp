/*
 * Tests the device settings panel against a simulated device, in both directions: what each
 * control sends, and what a new panel shows for stored settings. Connected prepares the device's
 * settings, connects and drops the traffic of connecting, so that settingsReceived reports just
 * what a test caused. The tests operate the panel's controls directly and compare the decoded
 * messages, in order, with the expected target, type and value. Sending and receiving need the
 * message loop, so each check of traffic pumps it first.
 */
#include "ui/panels/DeviceSettingsComponent.h"
#include "controller/link/ConnectFixture.h"
#include "sim/DeviceCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

using strumwell::test::ConnectFixture;
using strumwell::test::runMessageLoopUntil;

namespace
{
struct Setting
{
    int target, type, value;
    bool operator== (const Setting& o) const { return target == o.target && type == o.type && value == o.value; }
};

// Lets GoogleTest print readable values when a comparison of settings fails.
std::ostream& operator<< (std::ostream& out, const Setting& s)
{
    return out << "(" << s.target << ", " << s.type << ", " << s.value << ")";
}

// The parameter messages the device received since the last clear: target, parameter and the
// value from its five 7-bit groups, read from the bytes as they arrived.
std::vector<Setting> settingsReceived (SimulatedDevice& device)
{
    std::vector<Setting> out;
    for (const auto& m : device.getReceived())
    {
        // The five value bytes sit at 8 to 12, so a shorter message must be dropped before they
        // are read.
        if (! m.isSysEx() || m.getSysExDataSize() < 13)
            continue;
        const auto* d = m.getSysExData();
        // Other kinds of message are passed over, not treated as errors.
        if (d[2] != 0x6E || d[3] != 0x64 || (d[4] != 0x03 && d[4] != 0x20) || d[5] != 0x00)
            continue;
        out.push_back ({ d[6], d[7], (int) DeviceCodec::fromGroups (d + 8, 5) });
    }
    return out;
}

// A connected device of that profile with the given stored settings 10 to 19.
struct Connected
{
    explicit Connected (DeviceProfile profile, std::array<uint8_t, 10> base = {})
        : f (std::move (profile))
    {
        // Reads the whole block, replaces base and writes it back, which keeps the other stored
        // values. This comes before the start, so the controller finds these settings when it
        // connects.
        auto values = f.device().getPatches().settings.get();
        values.base = base;
        f.device().getPatches().settings.set (values);
        f.startServer();
        connected = f.startAndWaitFor (DeviceState::Connected);
        // The condition is never true, so this runs the loop for the full 100 ms. Clearing any
        // earlier could leave late connect messages to be counted as the test's own.
        runMessageLoopUntil ([] { return false; }, 100); // the connect's own parameter traffic settles
        f.device().clearReceived();
    }

    std::vector<Setting> waitForSettings (size_t count)
    {
        // Returns as soon as enough messages are there. If fewer arrive within 3 seconds, the
        // caller gets those and its comparison fails.
        runMessageLoopUntil ([&] { return settingsReceived (f.device()).size() >= count; }, 3000);
        // Surplus messages land in the result too, so comparing with the expected list also
        // catches a control that sends twice.
        runMessageLoopUntil ([] { return false; }, 100); // and nothing more follows
        return settingsReceived (f.device());
    }

    ConnectFixture f;
    // Kept for the test to assert on, as GoogleTest's fatal assertions cannot be used in a
    // constructor.
    bool connected = false;
};

// Settings 10..19 as the device stores them: 12 calibration, 13 type, 14 flat, 16 output sound,
// 17 balance, 18 gain, 19 loopback.
std::array<uint8_t, 10> stored (uint8_t calibration, uint8_t type, uint8_t flat, uint8_t outputSound, uint8_t balance,
                                uint8_t gain, uint8_t loopback)
{
    // Index 0 is setting 10, so calibration at index 2 is setting 12. Settings 10, 11 and 15 stay
    // zero.
    return { 0, 0, calibration, type, flat, 0, outputSound, balance, gain, loopback };
}
} // namespace

TEST (DeviceSettings, EachControlSendsItsSettingToThePseudoUnit)
{
    struct Case
    {
        const char* what;
        std::function<void (DeviceSettingsComponent&)> act;
        std::vector<Setting> expected;
    };
    // Calibration is sent as the distance from 435 Hz, so 440 becomes 5. The list boxes send their
    // item ID less one: type ID 2 goes out as 1, flat ID 3 as 2.
    const std::vector<Case> cases {
        { "440 Hz", [] (auto& p) { p.calibrationBox.setSelectedId (440, juce::sendNotificationSync); }, { { 10, 12, 5 } } },
        { "GUITAR after CHROMATIC", [] (auto& p) { p.typeBox.setSelectedId (2, juce::sendNotificationSync); }, { { 10, 13, 1 } } },
        { "flat b x2", [] (auto& p) {
              // The type comes first because the flat list has a single entry, "----", while the
              // type is CHROMATIC.
              p.typeBox.setSelectedId (2, juce::sendNotificationSync);
              p.flatBox.setSelectedId (3, juce::sendNotificationSync);
          },
          { { 10, 13, 1 }, { 10, 14, 2 } } },
        { "Bypass to Mute", [] (auto& p) { p.muteButton.setToggleState (true, juce::sendNotificationSync); }, { { 10, 16, 1 } } },
        { "Mute back to Bypass", [] (auto& p) {
              // The panel starts on Bypass, so choosing it is a change only after Mute. Two
              // messages are expected, which means the button that switches off sends none of its
              // own.
              p.muteButton.setToggleState (true, juce::sendNotificationSync);
              p.bypassButton.setToggleState (true, juce::sendNotificationSync);
          },
          { { 10, 16, 1 }, { 10, 16, 0 } } },
        { "balance dragged from 50 to 53", [] (auto& p) {
              // Set silently, so the three steps that follow are the first to send. The end of the
              // drag sends the last value again, hence four messages with 53 twice.
              p.monitorBalanceSlider.setValue (50, juce::dontSendNotification);
              for (int v : { 51, 52, 53 })
                  p.monitorBalanceSlider.setValue (v, juce::sendNotificationSync);
              p.sliderDragEnded (&p.monitorBalanceSlider);
          },
          { { 10, 17, 51 }, { 10, 17, 52 }, { 10, 17, 53 }, { 10, 17, 53 } } },
        { "gain to +6 dB", [] (auto& p) { p.recordingGainSlider.setValue (12, juce::sendNotificationSync); }, { { 10, 18, 12 } } },
        { "loopback ticked", [] (auto& p) { p.loopbackCheck.setToggleState (true, juce::sendNotificationSync); }, { { 10, 19, 1 } } },
    };
    // One connection serves all the cases, so each case must restore these values before the next
    // begins.
    Connected device (DeviceProfile::emulating (false), stored (0, 0, 0, 0, 50, 6, 0));
    ASSERT_TRUE (device.connected);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DeviceSettingsComponent panel (device.f.sw());
        // Cleared after the panel is built, so the comparison covers the action alone.
        device.f.device().clearReceived();
        c.act (panel);
        EXPECT_EQ (device.waitForSettings (c.expected.size()), c.expected);
        // Put the device back as it was for the next case.
        device.f.device().clearReceived();
        // Restores the starting values: balance (17) to 50, gain (18) to 6, the rest to 0. One
        // message goes out per expected entry, so the same count can be waited for below, and none
        // is left to arrive during the next case.
        for (const auto& s : c.expected)
            device.f.sw().SetGlobalParam ((uint8_t) s.type, s.type == 17 ? 50 : (s.type == 18 ? 6 : 0));
        device.waitForSettings (c.expected.size());
    }
}

TEST (DeviceSettings, TheFlatListFollowsTheTunerTypeWithItsFirstItemSelected)
{
    Connected device (DeviceProfile::emulating (false), stored (0, 0, 0, 0, 50, 6, 0));
    ASSERT_TRUE (device.connected);
    DeviceSettingsComponent panel (device.f.sw());
    // Reads the box afresh on each call, so the same check works after every rebuild of the list.
    auto items = [&] {
        juce::StringArray texts;
        for (int i = 0; i < panel.flatBox.getNumItems(); ++i)
            texts.add (panel.flatBox.getItemText (i));
        return texts.joinIntoString (",");
    };
    EXPECT_EQ (items(), "----");
    EXPECT_EQ (panel.typeBox.getText(), "CHROMATIC");

    panel.typeBox.setSelectedId (2, juce::sendNotificationSync); // GUITAR
    EXPECT_EQ (items(), "b x0,b x1,b x2,b x3");
    EXPECT_EQ (panel.flatBox.getText(), "b x0");

    panel.flatBox.setSelectedId (3, juce::sendNotificationSync);
    // Lets the type and flat messages arrive before the log is cleared; a late one would spoil the
    // next comparison.
    device.waitForSettings (2);
    device.f.device().clearReceived();
    panel.typeBox.setSelectedId (3, juce::sendNotificationSync); // OPEN A
    EXPECT_EQ (items(), "b x0,b x1,b x2,b x3");
    EXPECT_EQ (panel.flatBox.getText(), "b x2") << "kept";
    // Moving between two types with the same flat list sends the type alone, with no second
    // message for the flat that was kept.
    EXPECT_EQ (device.waitForSettings (1), (std::vector<Setting> { { 10, 13, 2 } }));

    device.f.device().clearReceived();
    panel.typeBox.setSelectedId (1, juce::sendNotificationSync); // CHROMATIC
    EXPECT_EQ (items(), "----");
    // The flat list shrinks from four entries to one here, and still the type is the single
    // message.
    EXPECT_EQ (device.waitForSettings (1), (std::vector<Setting> { { 10, 13, 0 } })) << "the rebuild sends nothing";
}

TEST (DeviceSettings, ThePanelStartsFromTheDevicesStoredSettings)
{
    struct Case
    {
        const char* what;
        DeviceProfile profile;
        std::array<uint8_t, 10> base;
        const char* calibration;
        const char* type;
        const char* flat;
        bool mute;
        int balance, gain;
        bool loopback;
    };
    auto bass = DeviceProfile::emulating (false);
    bass.bass = true;
    // In "all set", 10 gives 435 + 10 = 445 Hz, type 6 is the seventh name and flat 3 is "b x3".
    // Type 1 reads BASS on a bass device and GUITAR on others. In the last case calibration 11
    // lies past 445 Hz and flat 1 past the single "----", and output sound 2 is expected to count
    // as not muted.
    const Case cases[] = {
        { "defaults", DeviceProfile::emulating (false), stored (0, 0, 0, 0, 0, 0, 0), "435 Hz", "CHROMATIC", "----", false, 0, 0, false },
        { "all set", DeviceProfile::emulating (false), stored (10, 6, 3, 1, 77, 12, 1), "445 Hz", "DADGAD", "b x3", true, 77, 12, true },
        { "bass device, type 1", bass, stored (5, 1, 1, 0, 50, 6, 0), "440 Hz", "BASS", "b x1", false, 50, 6, false },
        // Out of the lists: the boxes stay empty.
        { "flat 1 on the chromatic list", DeviceProfile::emulating (false), stored (11, 0, 1, 2, 50, 6, 0), "", "CHROMATIC", "", false, 50, 6, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case connects anew, because the profile and stored settings have to be in place
        // before the connection.
        Connected device (c.profile, c.base);
        ASSERT_TRUE (device.connected);
        DeviceSettingsComponent panel (device.f.sw());
        EXPECT_EQ (panel.calibrationBox.getText(), c.calibration);
        EXPECT_EQ (panel.typeBox.getText(), c.type);
        EXPECT_EQ (panel.typeBox.getNumItems(), c.profile.bass ? 2 : 7);
        EXPECT_EQ (panel.flatBox.getText(), c.flat);
        EXPECT_EQ (panel.muteButton.getToggleState(), c.mute);
        EXPECT_EQ (panel.bypassButton.getToggleState(), ! c.mute);
        EXPECT_EQ ((int) panel.monitorBalanceSlider.getValue(), c.balance);
        EXPECT_EQ ((int) panel.recordingGainSlider.getValue(), c.gain);
        EXPECT_EQ (panel.loopbackCheck.getToggleState(), c.loopback);
        // Without this pause the check for silence could pass before a message had arrived.
        runMessageLoopUntil ([] { return false; }, 100);
        EXPECT_TRUE (settingsReceived (device.f.device()).empty()) << "building sends nothing";
    }
}

TEST (DeviceSettings, AnEmbeddedDeviceIsAddressedAtUnitHundred)
{
    Connected device (DeviceProfile::emulating (true), stored (0, 0, 0, 0, 50, 6, 0));
    ASSERT_TRUE (device.connected);
    DeviceSettingsComponent panel (device.f.sw());
    panel.calibrationBox.setSelectedId (440, juce::sendNotificationSync);
    // The type and value match the 440 Hz case above; the target alone changes, from 10 to 100.
    EXPECT_EQ (device.waitForSettings (1), (std::vector<Setting> { { 100, 12, 5 } }));
}

TEST (DeviceSettings, AReconnectedDeviceReportsTheLastChoicesToANewPanel)
{
    Connected device (DeviceProfile::emulating (false), stored (0, 0, 0, 0, 50, 6, 0));
    ASSERT_TRUE (device.connected);
    {
        // The inner scope destroys this panel before the device is unplugged, so the panel checked
        // at the end starts fresh.
        DeviceSettingsComponent panel (device.f.sw());
        panel.calibrationBox.setSelectedId (442, juce::sendNotificationSync);
        panel.typeBox.setSelectedId (4, juce::sendNotificationSync);
        panel.flatBox.setSelectedId (2, juce::sendNotificationSync);
        panel.muteButton.setToggleState (true, juce::sendNotificationSync);
        panel.monitorBalanceSlider.setValue (20, juce::sendNotificationSync);
        panel.recordingGainSlider.setValue (9, juce::sendNotificationSync);
        panel.loopbackCheck.setToggleState (true, juce::sendNotificationSync);
        // All seven choices differ from the stored values, so each sends one message. The device
        // must have them all before it is unplugged, or it could not report them back.
        ASSERT_EQ (device.waitForSettings (7).size(), 7u);
    }
    device.f.device().unplug();
    // Waiting for the disconnect keeps the later wait for Connected from being met by the old
    // connection.
    ASSERT_TRUE (device.f.waitForState (DeviceState::Disconnected));
    // Forget what the controller stored as it sent, so the values can only come from the device.
    device.f.sw().getDeviceData().tuner.calibration = 0;
    device.f.sw().getDeviceData().monitorBalance = 0;
    device.f.device().plug();
    ASSERT_TRUE (device.f.waitForState (DeviceState::Connected));

    DeviceSettingsComponent panel (device.f.sw());
    // Zeros left in the controller's data would show as 435 Hz and a balance of 0, so 442 Hz and
    // 20 show that these two were read from the device.
    EXPECT_EQ (panel.calibrationBox.getText(), "442 Hz");
    // Type ID 4 was chosen above, the fourth name in the list, and flat ID 2 is its second entry,
    // "b x1".
    EXPECT_EQ (panel.typeBox.getText(), "OPEN D");
    EXPECT_EQ (panel.flatBox.getText(), "b x1");
    EXPECT_TRUE (panel.muteButton.getToggleState());
    EXPECT_EQ ((int) panel.monitorBalanceSlider.getValue(), 20);
    EXPECT_EQ ((int) panel.recordingGainSlider.getValue(), 9);
    EXPECT_TRUE (panel.loopbackCheck.getToggleState());
}
