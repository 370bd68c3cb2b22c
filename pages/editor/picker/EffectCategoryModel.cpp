/*
 * Builds a two-level tree of categories and effects once, at construction, and serves its top
 * level as list rows. Effect data is copied out under the data lock, and the tree is then filled
 * from those copies with the lock released. Selecting a row hands that category's node to the type
 * model and then announces the change. Rows are child indices of the tree, so the pair from
 * findEffect can be used directly as rows of the two lists.
 */
#include "pages/editor/picker/EffectCategoryModel.h"

#include "ui/look/AppFont.h"
#include "controller/core/SW.h"
#include "pages/editor/picker/EffectTypeModel.h"

#include <cstdio>

namespace
{
struct ByIdWithoutCategory
{
    static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        const auto x = (uint32_t) (int) a.getProperty ("effectId") & 0xFFFFFFu;
        const auto y = (uint32_t) (int) b.getProperty ("effectId") & 0xFFFFFFu;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};
} // namespace

EffectCategoryModel::EffectCategoryModel (SW& sw, EffectTypeModel* types, int slot) : controller (sw), typeModel (types)
{
    buildTree (slot);
}

// Adding 0.5 before the cast rounds to the nearest percent: a load of 27 with a capacity of 400 is
// 6.75 and shows as 7%.
juce::String EffectCategoryModel::loadText (float effectLoad, unsigned capacity)
{
    // An unknown capacity (0) would make the share infinite.
    const int percent = capacity == 0 ? 0 : (int) (effectLoad / (float) capacity * 100.0f + 0.5f);
    return juce::String (percent) + "%";
}

void EffectCategoryModel::buildTree (int slot)
{
    // Created before the loop so that it is row 0; effects whose id has a top byte of 0 join this
    // node and leave its name alone.
    tree.getOrCreateChildWithName ("0", nullptr).setProperty ("name", "BYPASS", nullptr);

    struct Entry
    {
        uint32_t id;
        std::string name, categoryName;
        float load;
    };
    std::vector<Entry> entries;
    {
        std::lock_guard<std::recursive_mutex> guard (controller.getDataLock());
        for (const auto* effect : controller.getDeviceEffects().snapshot())
            if (effect != nullptr && effect->availability == 0)
                entries.push_back ({ effect->id, effect->getDisplayName (true), effect->versionText, effect->dspLoad });
    }
    const unsigned capacity = controller.getDspCapacity();
    for (const auto& e : entries)
    {
        auto category = tree.getOrCreateChildWithName (juce::String (e.id >> 24), nullptr);
        // The first effect met in a category names it: id 0x07000012 goes under the node "7".
        if (! category.hasProperty ("name"))
            category.setProperty ("name", juce::String::fromUTF8 (e.categoryName.c_str()), nullptr);
        const auto name = juce::String::fromUTF8 (e.name.c_str());
        // The node's type is never read; an identifier cannot be empty.
        juce::ValueTree node (name.isEmpty() ? juce::Identifier ("Effect") : juce::Identifier (name));
        node.setProperty ("name", name, nullptr);
        node.setProperty ("load", loadText (e.load, capacity), nullptr);
        // Stored as a signed int, so an id with its top bit set reads back negative; the
        // comparator casts it to unsigned again for that reason.
        node.setProperty ("effectId", (int) e.id, nullptr);
        node.setProperty ("enabled", controller.canPlaceEffect (e.id, (uint8_t) slot), nullptr);
        category.appendChild (node, nullptr);
        std::printf ("Adding %s\n", e.name.c_str());
    }
    std::fflush (stdout);

    ByIdWithoutCategory order;
    // A ValueTree copy refers to the same node, so this sorts the real children. The last argument
    // keeps effects that compare equal in their list order.
    for (auto category : tree)
        category.sort (order, nullptr, true);
}

int EffectCategoryModel::getNumRows() { return tree.getNumChildren(); }

void EffectCategoryModel::paintListBoxItem (int row, juce::Graphics& g, int, int, bool selected)
{
    if (selected)
        g.fillAll (juce::Colour (54, 66, 80));
    g.setFont (getAppFont (juce::Font::bold, 14.0f));
    g.setColour (juce::Colour (212, 236, 243));
    g.drawText (tree.getChild (row).getProperty ("name").toString(), 6, 3, 120, 14, juce::Justification::centredLeft, true);
}

void EffectCategoryModel::selectedRowsChanged (int row)
{
    // The type model gets its tree before the message goes out, so listeners that refresh on it
    // find the new effects. A row of -1 yields an invalid tree.
    if (typeModel != nullptr)
        typeModel->setTree (tree.getChild (row));
    sendChangeMessage();
}

std::pair<int, int> EffectCategoryModel::findEffect (int effectId) const
{
    for (int c = 0; c < tree.getNumChildren(); ++c)
    {
        const auto category = tree.getChild (c);
        for (int e = 0; e < category.getNumChildren(); ++e)
            if ((int) category.getChild (e).getProperty ("effectId") == effectId)
                return { c, e };
    }
    return { 0, 0 };
}
