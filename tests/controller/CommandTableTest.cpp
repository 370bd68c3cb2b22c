/*
 * Compares the commands a controller registers with a table written out by hand. The rows are
 * walked once in registration order, and each is matched with the next command of the list it
 * belongs to, sent or listener, so a command added, dropped, renamed or moved within its list is
 * noticed. Message templates are given by number and looked up in sysExTemplates, so the test
 * checks which template a command uses and not what the template should contain. Lookup by id and
 * two of the handlers are tested separately, on rigs of their own.
 */
#include "controller/core/SW.h"
#include "protocol/support/Constants.h"
#include "support/ControllerRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using strumwell::test::ControllerRig;

namespace
{
// How a command is registered. The comparison reads the kind only for RO, whose commands must have
// no replies; RR and LS mainly help the reader of the table.
enum Kind
{
    // In this table, one template each way: "Support Patch" sends 13 and takes 14.
    RR, // request and reply
    // The table's RO rows also have noReply set and stepwise off.
    RO, // request only
    // Lists of differing length, and one side may be empty: "FFS Read" has five requests and five
    // replies, "Patch Dump" has a reply and no request.
    LS  // lists
};
// Which of the manager's two lists holds the command. This does not follow from the kind: "HW
// Powerdown Done" only sends a request, yet it is among the listeners.
enum List
{
    A, // sent
    B  // listener
};
// A row states whether a handler is bound, not which one: H requires command.handler to be
// non-null, and _ requires it to be null.
constexpr bool H = true, _ = false; // a handler is bound, or none

// One expected command. The rows fill the fields by position, so a field added in the middle
// shifts the values after it in the whole table.
struct Row
{
    const char* name;
    // Signed here and cast to uint64_t for the comparison. No id in the table is negative, so the
    // cast keeps the value.
    int64_t id;
    Kind kind;
    List list;
    bool handler;
    // Indexes into sysExTemplates, in the order the command holds them. A number may repeat:
    // "Patch Param Edit" has 53 twice, and both entries are compared.
    std::vector<int> requests;
    // Numbered like the requests, so a template can be sent by one command and awaited by another:
    // 53 is the request of "Patch Param Change" and the reply of "Patch Param Change Listen".
    std::vector<int> replies;
    // -1 in rows that name no fallback. The other values stay below the row's number of replies,
    // as 3 does for the five of "FFS Read".
    int32_t fallback;
    // Not the same as an empty reply list: "Rewrite Effects" lists four replies and still has this
    // set.
    bool noReply;
    // Independent of noReply: "Rewrite Effects" has both flags set, "Patch Param Type Change" has
    // neither.
    bool stepwise;
};

// The device's command table as registered: registration order, templates, options, handler.
const std::vector<Row>& golden()
{
    // clang-format off
    static const std::vector<Row> rows {
        { "Identity", 0x6, RR, A, H, { 1 }, { 2 }, -1, false, true },
        { "Enter Async mode", 0x52, RR, A, _, { 3 }, { 0 }, -1, false, true },
        { "Enter Sync mode", 0x50, RR, A, _, { 5 }, { 0 }, -1, false, true },
        { "Exit Async mode", 0x53, RR, A, _, { 4 }, { 0 }, -1, false, true },
        { "Exit Sync mode", 0x51, RR, A, _, { 6 }, { 0 }, -1, false, true },
        { "Enable Audio", 0x57, RR, A, _, { 8 }, { 0 }, -1, false, true },
        { "Disable Audio", 0x56, RR, A, _, { 7 }, { 0 }, -1, false, true },
        { "Support VDL", 0x55, RR, A, H, { 11 }, { 12 }, -1, false, true },
        { "Support Patch", 0x48, RR, A, H, { 13 }, { 14 }, -1, false, true },
        { "Enable UI", 0x640F, RR, A, _, { 10 }, { 0 }, -1, false, true },
        { "Disable UI", 0x640E, RR, A, _, { 9 }, { 0 }, -1, false, true },
        { "FFS InfoRead", 0x6011, LS, A, H, { 21, 15 }, { 18, 17 }, -1, false, true },
        { "FFS GetDescriptor", 0x6002, LS, A, H, { 22, 15 }, { 18, 17 }, -1, false, true },
        { "FFS Find", 0x6025, LS, A, H, { 23, 15, 24 }, { 18, 17, 17 }, 1, false, true },
        { "FFS Read", 0x6022, LS, A, H, { 25, 15, 26, 15, 28 }, { 18, 17, 18, 17, 17 }, 3, false, true },
        { "FFS Space", 0x6029, LS, A, H, { 29, 15 }, { 18, 17 }, -1, false, true },
        { "FFS Unlink", 0x6024, RR, A, _, { 30 }, { 17 }, -1, false, true },
        { "FFS Write", 0x6023, LS, A, H, { 25, 15, 27, 15, 28 }, { 18, 17, 18, 17, 17 }, 1, false, true },
        { "FFS Flush", 0x6009, RR, A, _, { 31 }, { 15 }, -1, false, true },
        { "Rewrite Effects", 0x6004, LS, A, H, { 19, 17, 19, 17, 17 }, { 16, 27, 16, 28 }, 3, true, true },
        { "FX Product Info", 0x6411, RR, A, H, { 32 }, { 33 }, -1, false, true },
        { "FX Param Info", 0x6404, LS, A, H, { 34, 36 }, { 0, 37, 35 }, 2, false, true },
        { "FX Global Data", 0x640A, RR, A, H, { 38 }, { 39 }, -1, false, true },
        { "FX Edit Patch Dump", 0x6413, LS, A, H, { 40, 0 }, { 41 }, -1, false, true },
        { "FX Display Param", 0x6402, RR, A, H, { 42 }, { 43 }, -1, false, true },
        { "Patch Info", 0x44, RR, A, H, { 44 }, { 45 }, -1, false, true },
        { "Patch Load", 0x46, RR, A, H, { 46 }, { 47 }, -1, false, true },
        { "Patch Write", 0x45, LS, A, H, { 7, 47, 8 }, { 0, 0, 0 }, 2, false, true },
        { "Patch Write Only", 0x45B, RR, A, H, { 47 }, { 0 }, -1, false, true },
        { "Patch Import Clipboard", 0x45A, LS, A, H, { 9, 47, 10 }, { 0, 0, 0 }, -1, false, true },
        { "Patch Select", 0x28, RO, A, _, { 48 }, {}, -1, true, false },
        { "Patch Get Selected", 0x33, LS, A, H, { 49 }, { 50, 51, 52 }, -1, false, true },
        { "Patch Select Editor", 0xB0C0, LS, A, H, { 50, 51, 52 }, { 50, 51, 52 }, -1, false, false },
        { "Patch Param Change", 0x6403, RR, A, H, { 53 }, { 41 }, -1, false, true },
        { "Patch Param Change 2", 0x26403, RR, A, H, { 54 }, { 41 }, -1, false, true },
        { "Patch Param Change Listen", 0x6403D, LS, B, H, {}, { 53 }, -1, false, true },
        { "Patch Param Change 2 Listen", 0x26403D, LS, B, H, {}, { 54 }, -1, false, true },
        { "Patch Param Type Change", 0x6403C, LS, A, H, { 53, 53 }, { 41 }, -1, false, false },
        { "Patch Param Type Change 2", 0x26403C, LS, A, H, { 54, 54 }, { 41 }, -1, false, false },
        { "Patch Param Scroll", 0x6403A, RR, A, H, { 53 }, { 53 }, -1, false, true },
        { "Patch Param Scroll 2", 0x26403A, RR, A, H, { 54 }, { 54 }, -1, false, true },
        { "Patch Param FSW", 0x6403E, RO, A, _, { 53 }, {}, -1, true, false },
        { "Patch Param FSW 2", 0x26403E, RO, A, _, { 54 }, {}, -1, true, false },
        { "Patch Param Edit", 0x6403B, LS, A, H, { 53, 53 }, {}, -1, true, false },
        { "Patch Param Edit 2", 0x26403B, LS, A, H, { 54, 54 }, {}, -1, true, false },
        { "Patch Change Listen", 0x6412, LS, B, H, {}, { 41 }, -1, false, true },
        { "Patch Selection Listen", 0xB0C0A, LS, B, H, {}, { 50, 51, 52 }, -1, false, true },
        { "Patch Save", 0x640D, LS, A, H, { 55 }, { 47, 50, 51, 52 }, -1, false, true },
        { "Patch Dump", 0x45C, LS, B, H, {}, { 47 }, -1, false, true },
        { "Enter Tuner", 0x640B, RO, A, _, { 56 }, {}, -1, true, false },
        { "Leave Tuner", 0x640C, RO, A, _, { 57 }, {}, -1, true, false },
        { "Enter Tuner Listener", 0x640BA, LS, B, H, {}, { 56 }, -1, false, true },
        { "Leave Tuner Listener", 0x640CA, LS, B, H, {}, { 57 }, -1, false, true },
        { "Tuner Data LSB", 0x6200, LS, B, H, {}, { 58 }, -1, false, true },
        { "Tuner Data MSB", 0x6300, LS, B, H, {}, { 59 }, -1, false, true },
        { "Emulation Model", 0x58, RR, A, H, { 61 }, { 60 }, -1, false, true },
        { "Emulation Model Send", 0x583, RO, A, _, { 62 }, {}, -1, true, false },
        { "Emulation Model Sub Ready", 0x584, RR, A, _, { 63 }, { 0 }, -1, false, true },
        { "Emulation Model Sub Check", 0x585, RR, A, H, { 64 }, { 65 }, -1, false, true },
        { "Reset Machine", 0x59, RO, A, _, { 66 }, {}, -1, true, false },
        { "All Initialize", 0x5A, RO, A, _, { 67 }, {}, -1, true, false },
        { "Respondence", 0x0, LS, B, H, {}, { 0 }, -1, false, true },
        { "Respondence Send", 0xF00032, RO, A, _, { 0 }, {}, -1, true, false },
        { "Version Request", 0xF00006, RR, A, H, { 68 }, { 69 }, -1, false, true },
        { "Enter Startup Mode", 0xF00016, RR, A, _, { 70 }, { 0 }, -1, false, true },
        { "Exit Startup Mode", 0xF00017, RR, A, _, { 71 }, { 0 }, -1, false, true },
        { "App Screen Change", 0xF00022, RR, A, _, { 79 }, { 0 }, -1, false, true },
        { "Songlist Name Request", 0xF00018, RR, A, H, { 72 }, { 73 }, -1, false, true },
        { "IR Info Request", 0xF0001A, RR, A, H, { 74 }, { 75 }, -1, false, true },
        { "IR Info Listener", 0xF1001A, LS, B, H, {}, { 75 }, -1, false, true },
        { "AdvancedIR Info Request", 0xF00042, RR, A, H, { 94 }, { 95 }, -1, false, true },
        { "AdvancedIR Info Listener", 0xF10043, LS, B, H, {}, { 95 }, -1, false, true },
        { "Preselect Patch", 0xF00030, LS, B, H, {}, { 76 }, -1, false, true },
        { "Enter Async mode Listener", 0xF00034, LS, B, H, {}, { 3 }, -1, false, true },
        { "Exit Async mode Listener", 0xF00035, LS, B, H, {}, { 4 }, -1, false, true },
        { "Scan All Efx Prm Info Listener", 0xF00033, LS, B, H, {}, { 78 }, -1, false, true },
        { "Songlist Name Set", 0xF00036, RR, A, H, { 73 }, { 0 }, -1, false, true },
        { "Pedal Calibration", 0xF00023, RR, A, _, { 80 }, { 0 }, -1, false, true },
        { "Patch Delete", 0xF0001F, RR, A, H, { 81 }, { 47 }, -1, false, true },
        { "Bank Delete", 0xF0001E, RR, A, _, { 82 }, { 83 }, -1, false, true },
        { "Start IR Load", 0xF00021, RR, A, _, { 84 }, { 0 }, -1, false, true },
        { "Analyze IR", 0xF00027, RR, A, _, { 85 }, { 0 }, -1, false, true },
        { "Rhythm Looper Info", 0xF0002B, LS, B, H, {}, { 86 }, -1, false, true },
        { "All Init Done", 0xF00029, RR, A, _, { 87 }, { 0 }, -1, false, true },
        { "Enter Tap Mode", 0xF00024, LS, B, H, {}, { 88 }, -1, false, true },
        { "Exit Tap Mode", 0xF00025, LS, B, H, {}, { 89 }, -1, false, true },
        { "HW Powerdown Listener", 0xF0002C, LS, B, H, {}, { 90 }, -1, false, true },
        { "HW Powerdown Done", 0xF0002D, RO, B, _, { 91 }, {}, -1, true, false },
        { "f_open", 0xF06020, LS, B, H, {}, { 20 }, -1, false, true },
        { "Reconnect Hw", 0xF0002A, LS, B, H, {}, { 92 }, -1, false, true },
        { "Enable UI Listener", 0x640F1, LS, B, H, {}, { 10 }, -1, false, true },
        { "Disable UI Listener", 0x640E1, LS, B, H, {}, { 9 }, -1, false, true },
        { "Updater Done", 0xF0642F, RO, A, _, { 93 }, {}, -1, true, false },
        { "Updater Done Listener", 0x2F0642F, LS, B, H, {}, { 93 }, -1, false, true },
    };
    // clang-format on
    return rows;
}

// Checks that a command holds exactly the numbered templates, in this order. The last two
// arguments only label the failure messages.
void expectTemplates (const std::vector<SysExMessage>& actual, const std::vector<int>& numbers, const char* what,
                      const char* name)
{
    // A wrong size ends this function before actual[i] can run past the end. The calling test
    // carries on with the row's other fields.
    ASSERT_EQ (actual.size(), numbers.size()) << what << " of " << name;
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        // The number is used as an index as it stands, so a row may name only templates that
        // exist.
        const auto& expected = sysExTemplates[(size_t) numbers[i]];
        EXPECT_EQ (actual[i].bytes, expected.bytes) << what << " " << i << " of " << name;
        EXPECT_EQ (actual[i].variableLength, expected.variableLength) << what << " " << i << " of " << name;
        EXPECT_EQ (actual[i].isSysEx, expected.isSysEx) << what << " " << i << " of " << name;
    }
}
} // namespace

TEST (CommandTable, RegistersTheNinetyFourCommandsInTableOrder)
{
    ControllerRig rig;
    auto& manager = rig.controller().getCommandManager();
    const auto& sent = manager.getCommands();
    const auto& listeners = manager.getListenerCommands();
    EXPECT_EQ (sent.size(), 68u + 1) << "the table's, then a transfer's close on its own";
    EXPECT_EQ (listeners.size(), 26u);
    // 68 sent rows and 26 listener rows make 94.
    ASSERT_EQ (golden().size(), 94u);

    // One cursor for each list, because the table mixes both in a single order.
    size_t nextSent = 0, nextListener = 0;
    for (const auto& row : golden())
    {
        const bool isListener = row.list == B;
        const auto& list = isListener ? listeners : sent;
        // Taken by reference, so the increment below moves the chosen list's cursor and leaves the
        // other. The 36th row, "Patch Param Change Listen", is listeners[0], while "Patch Param
        // Type Change" two rows later is sent[35].
        auto& index = isListener ? nextListener : nextSent;
        // Fatal, because the next step indexes the list and must not read past its end.
        ASSERT_LT (index, list.size()) << row.name;
        const Command& command = list[index++];
        EXPECT_EQ (command.name, row.name);
        EXPECT_EQ (command.id, (uint64_t) row.id) << row.name;
        EXPECT_EQ (command.handler != nullptr, row.handler) << row.name;
        expectTemplates (command.requests, row.requests, "request", row.name);
        expectTemplates (command.replies, row.replies, "reply", row.name);
        EXPECT_EQ (command.fallbackReplyIndex, row.fallback) << row.name;
        EXPECT_EQ (command.noReply, row.noReply) << row.name;
        EXPECT_EQ (command.stepwise, row.stepwise) << row.name;
        if (row.kind == RO)
        {
            EXPECT_EQ (command.replies.size(), 0u) << row.name;
        }
    }
    // Once the rows are used up, exactly one sent command must be left. This also guarantees that
    // back() has an element to return.
    ASSERT_EQ (nextSent + 1, sent.size());
    const Command& close = sent.back();
    EXPECT_EQ (close.name, "FFS Close");
    EXPECT_EQ (close.id, 0x6021u);
    // Request 28 and reply 17 are the same pair that ends the lists of "FFS Read" and "FFS Write".
    expectTemplates (close.requests, { 28 }, "request", "FFS Close");
    expectTemplates (close.replies, { 17 }, "reply", "FFS Close");
}

TEST (CommandTable, FindsCommandsOfBothListsById)
{
    ControllerRig rig;
    auto& manager = rig.controller().getCommandManager();
    // The low 16 bits equal 0x6403, the id of "Patch Param Change", so a lookup that cut the id
    // short would find the wrong command.
    auto* change = manager.findCommand (0x26403);
    ASSERT_NE (change, nullptr);
    EXPECT_EQ (change->name, "Patch Param Change 2");

    auto* powerdown = manager.findCommand (0xF0002D);
    ASSERT_NE (powerdown, nullptr);
    EXPECT_EQ (powerdown->name, "HW Powerdown Done");
    const auto& listeners = manager.getListenerCommands();
    // Compares addresses, not ids, which shows that findCommand returned the listener list's own
    // element and not a copy.
    EXPECT_TRUE (std::any_of (listeners.begin(), listeners.end(), [&] (const Command& c) { return &c == powerdown; }))
        << "a request-only command registered as a listener";
    // An id that is in neither list gives a null pointer.
    EXPECT_EQ (manager.findCommand (0x12345), nullptr);
}

TEST (CommandTable, HandlersWithoutWorkYetTakeEveryReplyAsHandled)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    // One command with lists and one with a single request and reply. Both ids are in the table,
    // so the lookup below can be dereferenced without a null check.
    for (int64_t id : { 0x6011, 0xF00018 })
    {
        // The handler is run on a copy, so what it does to the command it is given leaves the
        // registered one as it was.
        Command copy = *sw.getCommandManager().findCommand (id);
        // Both values of the second argument must be answered with true.
        EXPECT_TRUE (copy.handler (copy, true)) << copy.name;
        EXPECT_TRUE (copy.handler (copy, false)) << copy.name;
    }
}
