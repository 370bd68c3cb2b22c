/*
 * Tests the effect pool at two levels. The first tests build the tree from hand-written entries
 * and check grouping, order, marks, colours and the badge without a device. The later ones run the
 * component against the simulated device: rows are selected, hidden or loaded, and the outcome is
 * read from the tree's marks and from the files and installed bytes on the device. Loading runs
 * beside the message loop, so these tests pump messages until isLoading() turns false before they
 * look at the result.
 */
#include "EffectPageFixture.h"

#include "controller/core/SW.h"
#include "library/effects/EffectPoolComponent.h"
#include "pages/effect/EffectListComponent.h"
#include "sim/SimulatedDevice.h"
#include "protocol/support/ApplicationProperties.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
using Entry = EffectPoolComponent::Entry;

std::vector<juce::String> childNames (const juce::ValueTree& node)
{
    std::vector<juce::String> names;
    for (const auto& child : node)
        names.push_back (child["name"].toString());
    return names;
}

// Goes by whether a property is present, not by its value, and names the marks in a fixed order,
// so the result does not depend on the order in which they were set.
juce::String marks (const juce::ValueTree& node)
{
    juce::String text;
    for (auto* mark : { "deleted", "new", "incompatible" })
        if (node.hasProperty (mark))
            text << (text.isEmpty() ? "" : " ") << mark;
    return text;
}

// Clears first and then adds row by row, so the last item in the list is also the one selected
// last.
void select (EffectPoolComponent& pool, std::initializer_list<juce::TreeViewItem*> items)
{
    pool.getTree().clearSelectedItems();
    for (auto* item : items)
        item->setSelected (true, false);
}
} // namespace

TEST (EffectPoolBuild, GroupsSortsAndMarks)
{
    // The fields used here are the raw name, the file name that stands in for an empty one, the
    // group, the effect id, the availability and whether the effect is supported. The entries are
    // out of order on purpose, so the tree's order has to come from sorting.
    std::vector<Entry> entries {
        { "Echo", "Echo", "Delay", 0x05000003, 0, true },
        { "", "BLANK", "Delay", 0x05000009, 0, true },
        { "Ech", "Ech", "Delay", 0x05000004, 1, true },
        { "echo", "echo", "Delay", 0x05000005, 2, true },
        { "Zed", "Zed", "", 0x09000001, 3, true },
        { "Mute", "Mute", "", 0x08000002, 0, true },
        { "Crunch", "Crunch", "Drive", 0x03000001, 2, false },
        { "Burn", "Burn", "Distortion", 0x03000002, 1, false },
        { "Comp", "Comp", "Dynamics", 0x01000001, 0, true },
    };
    // The top byte of an id is the group's number: 0x05000003 gives 5 for Delay. The groups come
    // out as 1, 3, 3, 5 and 8, in ascending order.
    const auto root = EffectPoolComponent::buildTree (entries, 0x6E001500);
    EXPECT_EQ (root.getType().toString(), "root");
    EXPECT_EQ (root["name"].toString(), juce::String (0x6E001500u));

    ASSERT_EQ (root.getNumChildren(), 5);
    EXPECT_EQ (root.getChild (0)["name"].toString(), "Dynamics");
    // One number, two names: adjacent, in either order.
    const auto second = root.getChild (1)["name"].toString(), third = root.getChild (2)["name"].toString();
    EXPECT_TRUE ((second == "Drive" && third == "Distortion") || (second == "Distortion" && third == "Drive"));
    EXPECT_EQ ((int) root.getChild (1)["id"], 3);
    EXPECT_EQ (root.getChild (3)["name"].toString(), "Delay");

    const auto delay = root.getChild (3);
    EXPECT_EQ (delay.getType().toString(), "Delay");
    // In byte order capitals come before small letters, so "Echo" stands before "echo", and "Ech"
    // before "Echo" because a prefix sorts first. "BLANK" leads because its raw name is empty, not
    // because of its B.
    EXPECT_EQ (childNames (delay), (std::vector<juce::String> { "BLANK", "Ech", "Echo", "echo" }))
        << "raw names in byte order, the empty one first, shown by its file name";
    const auto unknown = root.getChild (4);
    EXPECT_EQ (unknown.getType().toString(), "<unknown>");
    // Entries without a group share one node although their ids differ: "Mute" has 0x08 and "Zed"
    // 0x09. "Mute" sorts first, so the node gets 8.
    EXPECT_EQ ((int) unknown["id"], 8) << "the number of the first effect in name order";
    EXPECT_EQ (childNames (unknown), (std::vector<juce::String> { "Mute", "Zed" }));

    struct Case
    {
        juce::ValueTree node;
        const char* expected;
    };
    // Availability 0 gives no mark, 1 "deleted", 2 "new" and 3 "incompatible". The Drive and
    // Distortion effects have 2 and 1 but are unsupported, which leaves "incompatible" alone; that
    // makes the check independent of which of the two groups comes first.
    for (const auto& c : { Case { delay.getChild (2), "" }, Case { delay.getChild (1), "deleted" },
                           Case { delay.getChild (3), "new" }, Case { unknown.getChild (1), "incompatible" },
                           Case { root.getChild (1).getChild (0), "incompatible" },
                           Case { root.getChild (2).getChild (0), "incompatible" } })
        EXPECT_EQ (marks (c.node), c.expected) << c.node["name"].toString();
}

TEST (EffectPoolBuild, MarkUpdates)
{
    struct Case
    {
        const char* before;
        int availability;
        bool supported;
        const char* after;
    };
    // For a supported effect the new availability replaces the old mark. For an unsupported one
    // "incompatible" is added and the old mark stays, whatever the availability: "new" with 1
    // becomes "new incompatible", not "deleted incompatible".
    for (const auto& c : { Case { "new", 0, true, "" }, Case { "", 1, true, "deleted" }, Case { "deleted", 2, true, "new" },
                           Case { "new", 3, true, "incompatible" }, Case { "incompatible", 2, true, "new" },
                           Case { "deleted", 0, false, "deleted incompatible" },
                           Case { "new", 1, false, "new incompatible" } })
    {
        juce::ValueTree node ("effect");
        for (auto& mark : juce::StringArray::fromTokens (c.before, " ", ""))
            if (mark.isNotEmpty())
                node.setProperty (juce::Identifier (mark), 1, nullptr);
        EffectPoolComponent::setMarks (node, c.availability, c.supported);
        EXPECT_EQ (marks (node), c.after) << c.before << " with " << c.availability << (c.supported ? "" : ", unsupported");
    }
}

TEST (EffectPoolBuild, RowColoursAndTheNewBadge)
{
    const std::vector<Entry> entries { { "Old", "Old", "Mod", 0x04000001, 1, true }, { "Fresh", "Fresh", "Mod", 0x04000002, 2, true },
                                       { "Both", "Both", "Mod", 0x04000003, 1, false }, { "Here", "Here", "Mod", 0x04000004, 0, true },
                                       { "Only", "Only", "Reverb", 0x06000001, 0, true } };
    const auto root = EffectPoolComponent::buildTree (entries, 1);
    // The items are built on bare nodes with null for the other arguments, so colours and badge
    // have to follow from the node alone. "Fresh" has availability 2 and gives its group the
    // badge; the Reverb group holds nothing new.
    EffectPoolItem mod (root.getChild (0), nullptr, nullptr), reverb (root.getChild (1), nullptr, nullptr);
    EXPECT_TRUE (mod.showsNewBadge());
    EXPECT_FALSE (reverb.showsNewBadge());
    struct Case
    {
        const char* name;
        juce::Colour colour;
    };
    // "Both" has availability 1 but is unsupported, so it gets the dark colour of an incompatible
    // row and not the yellow of a deleted one like "Old".
    for (const auto& c : { Case { "Both", juce::Colour (20, 20, 20) }, Case { "Fresh", juce::Colours::white },
                           Case { "Here", juce::Colour (169, 169, 169) }, Case { "Old", juce::Colour (244, 215, 90) } })
    {
        const auto node = root.getChild (0).getChildWithProperty ("name", c.name);
        EffectPoolItem row (node, nullptr, nullptr);
        EXPECT_EQ (row.textColour(), c.colour) << c.name;
        EXPECT_FALSE (row.showsNewBadge()) << c.name << ": only group rows show the badge";
    }
}

class EffectPoolDevice : public EffectPageFixture
{
protected:
    void SetUp() override
    {
        EffectPageFixture::SetUp();
        pool = std::make_unique<EffectPoolComponent> (sw());
        pool->setSize (300, 700);
        // Unlike a direct refresh(), this takes the path of a device change, and the tree appears
        // only after messages have been handled; hence the wait.
        pool->deviceStateChanged();
        ASSERT_TRUE (pumpUntil ([this] { return pool->getRootItem() != nullptr; }));
    }

    void TearDown() override
    {
        // Goes before the fixture that owns the controller it was built on.
        pool.reset();
        EffectPageFixture::TearDown();
    }

    std::unique_ptr<EffectPoolComponent> pool;
};

TEST_F (EffectPoolDevice, ShowsTheModelWithTheDevicesMarks)
{
    using namespace showcaseIds;
    const auto root = pool->getRootItem()->getNode();
    EXPECT_GT (root.getNumChildren(), 6);
    auto* plateRow = effectItem (*pool, plate);
    ASSERT_NE (plateRow, nullptr);
    EXPECT_EQ (marks (plateRow->getNode()), "new") << "only the server has it";
    EXPECT_EQ (marks (effectItem (*pool, shimmer)->getNode()), "incompatible");
    auto* gateRow = effectItem (*pool, gate);
    ASSERT_NE (gateRow, nullptr);
    EXPECT_EQ (marks (gateRow->getNode()), "deleted");
    EXPECT_EQ (marks (effectItem (*pool, comp)->getNode()), "");
    EXPECT_TRUE (group (*pool, "Reverb")->showsNewBadge());
    EXPECT_NE (group (*pool, "<unknown>"), nullptr);
    // An effect without a group still gets a number for its node from its id, so the unknown group
    // has one like the named groups.
    EXPECT_EQ ((int) group (*pool, "<unknown>")->getNode()["id"], 7);
    ASSERT_NE (effectItem (*pool, noName), nullptr);
    EXPECT_EQ (effectItem (*pool, noName)->getUniqueName(), "SHNONAME");
    EXPECT_EQ (effectItem (*pool, noName)->getParentItem(), group (*pool, "<unknown>"));

    // The device loses the gate's record: its mark follows the list.
    {
        // The model is shared data, so it is changed under the data lock. The braces release the
        // lock before the pool is told and messages are pumped.
        std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
        model ("SHGATE.VD2")->availability = 2;
    }
    pool->effectListChanged();
    // The row is looked up again on each poll, so the check also holds if the update replaced the
    // tree's items.
    EXPECT_TRUE (pumpUntil ([&] { return marks (effectItem (*pool, gate)->getNode()) == "new"; }));
}

TEST_F (EffectPoolDevice, DeleteKeyHidesRowsUntilTheNextConnect)
{
    using namespace showcaseIds;
    auto* reverb = group (*pool, "Reverb");
    // The count is taken before the deletion and serves twice: two fewer after the key, the same
    // number again after the reconnect.
    const auto before = reverb->getNode().getNumChildren();
    select (*pool, { effectItem (*pool, plate), effectItem (*pool, 0x06000212) });
    EXPECT_TRUE (pool->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (reverb->getNode().getNumChildren(), before - 2);
    EXPECT_EQ (effectItem (*pool, plate), nullptr);
    // False leaves a key that the pool has no use for to other handlers.
    EXPECT_FALSE (pool->keyPressed (juce::KeyPress ('a')));

    sw().setState (DeviceState::Disconnected);
    pool->deviceStateChanged();
    // The empty tree is awaited before connecting again. Without this step the two state changes
    // could run together, and the test would not show that the hidden rows come back with a newly
    // built tree.
    EXPECT_TRUE (pumpUntil ([&] { return pool->getTree().getRootItem() == nullptr; }));
    sw().setState (DeviceState::Connected);
    pool->deviceStateChanged();
    EXPECT_TRUE (pumpUntil ([&] { return effectItem (*pool, plate) != nullptr; }));
    EXPECT_EQ (group (*pool, "Reverb")->getNode().getNumChildren(), before);
}

TEST_F (EffectPoolDevice, LoadsExactlyTheSelectedEffectRows)
{
    using namespace showcaseIds;
    // The group, two of its effects (one the device cannot run) and the removed gate.
    auto* reverb = group (*pool, "Reverb");
    ASSERT_NE (model ("SHROOM.VD2"), nullptr);
    select (*pool, { reverb, effectItem (*pool, plate), effectItem (*pool, shimmer),
                     effectItem (*pool, gate) });
    // Called directly instead of through the button: the load counts as running as soon as the
    // call returns, so waiting for isLoading() to turn false cannot succeed too early.
    pool->loadSelectionToDevice();
    EXPECT_TRUE (pumpUntil ([this] { return ! pool->isLoading(); }, 20000));

    EXPECT_FALSE (deviceFile ("SHPLATE.VD2").empty());
    EXPECT_FALSE (deviceFile ("SHGATE.VD2").empty());
    EXPECT_TRUE (deviceFile ("SHSHIM.VD2").empty()) << "nothing the device cannot run is written";
    EXPECT_TRUE (deviceFile ("SHROOM.VD2").empty()) << "a selected group loads nothing by itself";
    EXPECT_EQ (installedByte (plate), 1);
    EXPECT_EQ (installedByte (gate), 1);
    // -1 stands for an effect that was not installed. It is expected for the incompatible one and
    // for the room effect, whose group was selected but not its own row.
    EXPECT_EQ (installedByte (shimmer), -1);
    EXPECT_EQ (installedByte (0x06000212), -1);
    EXPECT_TRUE (pumpUntil ([&] { return marks (effectItem (*pool, plate)->getNode()).isEmpty(); }));
}

TEST_F (EffectPoolDevice, ASlowLoadLeavesTheMessageThreadRunningAndShowsItsResult)
{
    using namespace showcaseIds;
    // Holding this reply back for 1500 ms keeps the load running long enough to test what happens
    // meanwhile.
    rig.device().delayReplyTo (SimulatedDevice::makerKey ({ 0x60, 0x09 }), 1500); // the flush: a slow copy
    select (*pool, { effectItem (*pool, plate) });
    EffectListComponent list (sw(), pool.get());

    // Counts only while the copy runs: a blocked message thread would count nothing.
    struct Ticks : juce::Timer
    {
        explicit Ticks (EffectPoolComponent& p) : pool (p) {}
        // Runs on the message thread. At 20 ms a tick, 1500 ms allow about 75 counts, so the later
        // demand for more than 10 leaves room for a slow machine.
        void timerCallback() override { count += pool.isLoading() ? 1 : 0; }
        EffectPoolComponent& pool;
        int count = 0;
    } ticks (*pool);
    ticks.startTimer (20);

    pool->loadSelectionToDevice();
    ASSERT_TRUE (pool->isLoading());
    EXPECT_TRUE (pool->getLoadingIndicator().isVisible());
    EXPECT_EQ (pool->getLoadingIndicator().getBounds().getCentre(), pool->getTree().getBounds().getCentre());
    // While it runs, another load (the button, a drop on the effect list) is refused.
    select (*pool, { effectItem (*pool, gate) });
    // The gate alone would enable the button, as it is a deleted effect; it is disabled here
    // because a load is running.
    EXPECT_FALSE (pool->getInfoPanel().getLoadButton().isEnabled());
    EXPECT_FALSE (list.isInterestedInDragSource ({ "EffectPoolItem", pool.get(), {} }));
    // Has to be dropped, not queued: the gate is now selected, and its file must not turn up after
    // the first load either.
    pool->loadSelectionToDevice();

    EXPECT_TRUE (pumpUntil ([this] { return ! pool->isLoading(); }, 20000));
    EXPECT_GT (ticks.count, 10) << "the message thread ran during the copy";
    EXPECT_FALSE (pool->getLoadingIndicator().isVisible());
    EXPECT_FALSE (deviceFile ("SHPLATE.VD2").empty());
    EXPECT_TRUE (marks (effectItem (*pool, plate)->getNode()).isEmpty()) << "the loaded effect shows as on the device";
    // Gives a wrongly queued second load time to write its file; checked at once, the absence
    // would prove little.
    settle();
    EXPECT_TRUE (deviceFile ("SHGATE.VD2").empty()) << "the load asked for while the first ran was refused";
    EXPECT_TRUE (list.isInterestedInDragSource ({ "EffectPoolItem", pool.get(), {} }));
}

// The device identifies itself as one that has no model in the controller, so getCurrentModel() is
// null while the pool is used.
class EffectPoolWithoutModel : public EffectListFixture
{
protected:
    EffectPoolWithoutModel() : EffectListFixture (unlisted) {}
    void SetUp() override
    {
        EffectListFixture::SetUp();
        configureApplicationProperties ("Strumwell"); // the panel's fonts read the language setting
    }
    void TearDown() override
    {
        EffectListFixture::TearDown();
        // Closed after the base fixture is down, the reverse of SetUp().
        closeApplicationProperties();
    }
};

TEST_F (EffectPoolWithoutModel, ShowsNothingAndLoadsNothing)
{
    identify();
    ASSERT_EQ (sw().getCurrentModel(), nullptr);
    EffectPoolComponent pool (sw());
    pool.refresh();
    EXPECT_EQ (pool.getTree().getRootItem(), nullptr);
    // Forgets the traffic of the identification, so what is found below can only come from the
    // load request.
    rig.device().clearReceived();
    pool.loadSelectionToDevice();
    // Pending writes and asynchronous calls are finished first; an empty record means something
    // only when nothing is still on its way.
    EXPECT_TRUE (waitForWrites());
    sw().waitForAsyncCalls();
    EXPECT_TRUE (fileOperations ("unlink").empty());
    EXPECT_EQ (deviceFile (listName), std::vector<uint8_t> {});
}
} // namespace strumwell::test
