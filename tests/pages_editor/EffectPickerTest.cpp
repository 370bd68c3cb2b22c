/*
 * Drives the effect picker against the fixture's device and checks both what the lists show and
 * what reaches the device. A test builds a picker for an effect id and slot, selects rows as a
 * user would, and lets the message loop run so that deferred work can happen. Selecting a category
 * fills the effect list; selecting an enabled effect there sends two changes, which the tests read
 * back with sentChanges. The order of selecting and pumping matters, because a selection is
 * delivered later than the call that makes it.
 */
#include "TileDeviceFixture.h"

#include "pages/editor/picker/EffectCategoryModel.h"
#include "pages/editor/tiles/EffectPedalComponent.h"
#include "pages/editor/picker/EffectPickerComponent.h"

using strumwell::test::runMessageLoopUntil;
using strumwell::test::sentChanges;
using strumwell::test::TileDeviceTest;
using strumwell::test::TileEffects;

namespace
{
// The condition never holds, so messages are dispatched for the full time. The tests use it both
// to let pending work finish and to give an unwanted message time to appear.
void pump (int ms)
{
    runMessageLoopUntil ([] { return false; }, ms);
}

juce::StringArray namesOf (const juce::ValueTree& category)
{
    juce::StringArray names;
    for (const auto& node : category)
        names.add (node.getProperty ("name").toString());
    return names;
}

class EffectPicker : public TileDeviceTest
{
protected:
    std::unique_ptr<EffectPickerComponent> picker (uint32_t effectId, int slot)
    {
        auto p = std::make_unique<EffectPickerComponent> (rig.sw(), (int) effectId, slot);
        p->setSize (409, 233);
        return p;
    }

    int rowOf (const juce::ValueTree& category, const juce::String& name)
    {
        for (int i = 0; i < category.getNumChildren(); ++i)
            if (category.getChild (i).getProperty ("name").toString() == name)
                return i;
        return -1;
    }
};
} // namespace

TEST (EffectPickerLoad, WholePercentOfTheCapacity)
{
    struct Case
    {
        float load;
        unsigned capacity;
        const char* text;
    };
    // 125 of 1000 is 12.5% and rounds up to 13, while 124.9 is 12.49% and rounds down to 12. A
    // capacity of 0 has to give 0% and not a division by zero.
    for (const auto& c : { Case { 125.0f, 1000, "13%" }, Case { 124.9f, 1000, "12%" }, Case { 50.0f, 0, "0%" },
                           Case { 0.0f, 1000, "0%" } })
        EXPECT_EQ (EffectCategoryModel::loadText (c.load, c.capacity), c.text) << c.load << " of " << c.capacity;
}

TEST_F (EffectPicker, OpensOnTheCurrentEffectAndSendsNothing)
{
    auto p = picker (TileEffects::plain, 2);
    // A full second, so that a change sent late by merely opening the picker would still be caught
    // below.
    pump (1000);
    EXPECT_TRUE (sentChanges (rig.device()).empty());
    const auto& tree = p->getCategoryModel().getTree();
    ASSERT_EQ (tree.getNumChildren(), 5);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "0");
    EXPECT_EQ (tree.getChild (0).getProperty ("name").toString(), "BYPASS");
    juce::StringArray categories;
    for (const auto& c : tree)
        categories.add (c.getProperty ("name").toString());
    EXPECT_EQ (categories.joinIntoString (","), "BYPASS,MOD,RHYTHM,DYN,FILTER") << "in the order the device list names them";
    EXPECT_EQ (p->getCategoryList().getSelectedRow(), 1);
    EXPECT_EQ (p->getTypeList().getSelectedRow(), 1) << namesOf (tree.getChild (1)).joinIntoString (",");
    EXPECT_EQ (tree.getChild (1).getChild (1).getProperty ("load").toString(), "10%");

    // Nothing in any category: BYPASS and its (empty) row 0.
    auto none = picker (0, 2);
    pump (100);
    EXPECT_EQ (none->getCategoryList().getSelectedRow(), 0);
    EXPECT_EQ (none->getTypeModel().getNumRows(), 0);
    EXPECT_TRUE (sentChanges (rig.device()).empty());
}

TEST_F (EffectPicker, EffectsSortByIdWithoutCategoryKeepingListOrderOnTies)
{
    // Lowest is added third yet has to come first, because its id is the smallest. EqFirst and
    // EqSecond share an id, so only a stable order keeps them as added. Gone has availability 1
    // and must not be listed.
    for (const auto& [name, id] : std::vector<std::pair<std::string, uint32_t>> {
             { "EqFirst", 0x01000117 }, { "EqSecond", 0x01000117 }, { "Lowest", 0x01000100 }, { "Gone", 0x01000101 } })
    {
        auto* e = rig.sw().getDeviceEffects().findOrCreate (name, 100);
        e->name = name;
        e->id = id;
        e->versionText = "MOD";
        e->availability = name == "Gone" ? 1 : 0;
        e->loadState = VdlEffect::loaded;
    }
    auto p = picker (TileEffects::plain, 2);
    EXPECT_EQ (namesOf (p->getCategoryModel().getTree().getChild (1)).joinIntoString (","),
               "Lowest,TwinLoop,Chorus,Delay,EqFirst,EqSecond");
}

TEST_F (EffectPicker, EnabledRowSendsTheTypeChangeAndTheTileFollows)
{
    // The tile watches the same slot 2 that the picker edits, so it shows whether the change came
    // back into the controller.
    auto tile = std::make_unique<EffectPedalComponent> (rig.sw(), rig.sw().getEditingPatch(), 1, 2, 0);
    auto p = picker (TileEffects::plain, 2);
    const auto& tree = p->getCategoryModel().getTree();

    // RHYTHM cannot go into slot 2 of this patch: highlighted, nothing sent.
    p->getCategoryList().selectRow (2);
    pump (50);
    ASSERT_EQ (p->getTypeModel().getNumRows(), 1);
    EXPECT_FALSE ((bool) tree.getChild (2).getChild (0).getProperty ("enabled"));
    p->getTypeList().selectRow (0);
    pump (200);
    EXPECT_EQ (p->getTypeList().getSelectedRow(), 0);
    EXPECT_TRUE (sentChanges (rig.device()).empty());

    // DYN's compressor can: the window position, then the slot's new id; one dump comes back.
    p->getCategoryList().selectRow (3);
    pump (50);
    EXPECT_EQ (p->getTypeList().getSelectedRow(), -1) << "a category switch clears the effect row";
    p->getTypeList().selectRow (0);
    // The selection is only announced here; the changes follow once the message loop runs, so the
    // test waits for both before reading them.
    ASSERT_TRUE (waitForChanges (2));
    const auto changes = sentChanges (rig.device());
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_EQ (changes[0].target(), 10);
    EXPECT_EQ (changes[0].param(), 1);
    EXPECT_EQ (changes[1].target(), 2);
    EXPECT_EQ (changes[1].param(), 1);
    EXPECT_EQ (changes[1].value(), TileEffects::fourth);
    // The tile is refreshed on each pass, because its info is read again only when
    // refreshEffectInfo is called.
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        tile->refreshEffectInfo();
        return tile->getInfo().name == "Comp";
    }));
    EXPECT_EQ (bufferField (2, 1), TileEffects::fourth);
}

TEST_F (EffectPicker, TheChosenEffectGoesOutEvenAfterACategorySwitch)
{
    auto p = picker (TileEffects::plain, 2);
    p->getCategoryList().selectRow (1);
    pump (50);
    p->getTypeList().selectRow (2); // Delay, announced but not yet delivered
    // No pump comes between the two selections, so the category changes while Delay is still
    // undelivered. The picker must send the effect that was chosen and not look up row 2 in the
    // list now shown, which is empty.
    p->getCategoryList().selectRow (0);
    ASSERT_TRUE (waitForChanges (2));
    EXPECT_EQ (sentChanges (rig.device()).back().value(), TileEffects::far);
    pump (100);
    EXPECT_EQ (sentChanges (rig.device()).size(), 2u) << "the empty BYPASS list sends nothing";
}

TEST_F (EffectPicker, RightArrowSelectsTheFirstEffect)
{
    auto p = picker (TileEffects::plain, 2);
    pump (50);
    EXPECT_TRUE (p->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // Row 0 of MOD is the two-slot effect, while the picker opened on row 1, so the arrow makes a
    // real change and sends it.
    EXPECT_EQ (p->getTypeList().getSelectedRow(), 0);
    ASSERT_TRUE (waitForChanges (2));
    EXPECT_EQ (sentChanges (rig.device()).back().value(), TileEffects::twoSlot);
    EXPECT_TRUE (p->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    // A key the picker has no use for must be reported as unhandled, so that JUCE can offer it to
    // other components.
    EXPECT_FALSE (p->keyPressed (juce::KeyPress ('a')));
}
