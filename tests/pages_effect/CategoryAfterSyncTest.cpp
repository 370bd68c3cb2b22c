#include "EffectPageFixture.h"

#include "controller/core/SW.h"
#include "library/effects/EffectPoolComponent.h"
#include "pages/editor/picker/EffectCategoryModel.h"
#include "pages/effect/EffectListComponent.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
// After the connect's read of the device's list, the views still group by the modules' category
// texts, and every record the controller writes carries the module's version.
class CategoryAfterSync : public EffectPageFixture
{
protected:
    // The version text of the device file's record of that id ("-" when there is none).
    std::string recordVersion (uint32_t id)
    {
        const auto raw = deviceFile (listName);
        for (const auto& entry : parseEffectListFile (juce::MemoryBlock (raw.data(), raw.size())))
            if (entry.effectId() == id)
                return SW::effectVersionText (entry);
        return "-";
    }

    struct Expected
    {
        uint32_t id;
        const char* category;
    };
    // On the device with the server's version, with a newer one, and upgraded from an older one.
    const std::vector<Expected> onDevice { { showcaseIds::comp, "Dynamics" }, { showcaseIds::delay, "Delay" },
                                           { showcaseIds::tape, "Delay" }, { showcaseIds::hall, "Reverb" },
                                           { showcaseIds::cab, "Cab" } };
    static constexpr const char* versions[] { "1.00", "1.01", "2.00" };
};
} // namespace

TEST_F (CategoryAfterSync, TheEffectPoolGroupsByCategory)
{
    EffectPoolComponent pool (sw());
    pool.setSize (300, 700);
    pool.deviceStateChanged();
    ASSERT_TRUE (pumpUntil ([&] { return pool.getRootItem() != nullptr; }));
    for (const auto& e : onDevice)
    {
        SCOPED_TRACE (e.category);
        auto* item = effectItem (pool, e.id);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getParentItem(), group (pool, e.category));
    }
    for (auto* version : versions)
        EXPECT_EQ (group (pool, version), nullptr) << version << " is a version, not a category";
}

TEST_F (CategoryAfterSync, TheEffectListShowsTheCategory)
{
    EffectListComponent list (sw(), nullptr);
    list.setSize (900, 600);
    list.refresh();
    settle();
    for (const auto& e : onDevice)
    {
        SCOPED_TRACE (e.category);
        bool found = false;
        for (const auto& row : list.getRows())
            if ((uint32_t) row.effectId == e.id)
            {
                found = true;
                EXPECT_EQ (row.categoryName, e.category);
            }
        EXPECT_TRUE (found);
    }
}

TEST_F (CategoryAfterSync, ThePickerNamesItsCategoriesByTheModules)
{
    EffectCategoryModel categories (sw(), nullptr, 0);
    for (const auto& e : onDevice)
    {
        SCOPED_TRACE (e.category);
        const auto node = categories.getTree().getChildWithName (juce::String (e.id >> 24));
        ASSERT_TRUE (node.isValid());
        EXPECT_EQ (node["name"].toString(), e.category);
    }
}

TEST_F (CategoryAfterSync, WrittenRecordsCarryTheModulesVersion)
{
    using namespace showcaseIds;
    // The connect's read upgraded the tape echo from 1.00 to the server's 2.00.
    EXPECT_EQ (recordVersion (tape), "2.00");
    EXPECT_TRUE (delegate.waitFor ("upgraded:TapeEcho 1.00->2.00;")) << "old and new version, no category";
    EXPECT_EQ (recordVersion (comp), "1.00") << "a record the read left alone";

    // A new install and a restore of a removed record.
    auto* plate = model ("SHPLATE.VD2");
    auto* gate = model ("SHGATE.VD2");
    ASSERT_NE (plate, nullptr);
    ASSERT_NE (gate, nullptr);
    sw().addEffects ({ plate, gate });
    EXPECT_EQ (recordVersion (showcaseIds::plate), "1.00");
    EXPECT_EQ (recordVersion (showcaseIds::gate), "1.00");
    EXPECT_EQ (installedByte (showcaseIds::gate), 1);
    std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
    EXPECT_EQ (plate->versionText, "Reverb");
    EXPECT_EQ (plate->deviceVersionText, "1.00");
}
} // namespace strumwell::test
