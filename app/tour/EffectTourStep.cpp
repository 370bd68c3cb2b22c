/*
 * Puts one effect from the Effect Pool onto the simulated device and confirms it landed.
 * chooseNewEffect() selects a pool item and stores its id in effectId; the drop stage then calls
 * the list's drag handlers directly, with no mouse involved. Two polled checks follow, one against
 * the device's list file and one against the page's rows, and both compare with effectId, so the
 * stages depend on their order. Actions return an empty string on success and the reason on
 * failure.
 */
#include "app/tour/EffectTourStep.h"

#include "app/shell/MainWindow.h"
#include "controller/effects/DeviceEffectListEntry.h"
#include "sim/SimulatedDevice.h"
#include "sim/files/DeviceFileSystem.h"

#include <iostream>

namespace
{
// The device's effect-list file.
constexpr const char* listFile = "FLST_SEQ.VT2";
} // namespace

std::vector<TourStage> EffectTourStep::makeStages()
{
    auto& page = window.getContent().getEffectPage();
    return {
        { "the Effect Pool shows the model's effects",
          {},
          [&page] { return page.getPool().getRootItem() != nullptr && page.getPool().getRootItem()->getNumSubItems() > 0; } },
        { "an effect the device lacks chosen in the Effect Pool", [this] { return chooseNewEffect(); }, {} },
        { "the chosen effect dropped on the device's list",
          [this, &page] {
              const juce::DragAndDropTarget::SourceDetails drag { "EffectPoolItem", &page.getPool(), {} };
              if (! page.getList().isInterestedInDragSource (drag))
                  return juce::String ("the list refuses the pool's drag");
              page.getList().itemDropped (drag);
              return juce::String();
          },
          {} },
        { "the device's list file holds the effect as installed", {}, [this] { return deviceListHolds(); }, 30000 },
        { "the device's list shows the effect",
          {},
          [this, &page] {
              // Ids are compared as unsigned 32-bit values, the form effectId is stored in.
              for (const auto& row : page.getList().getRows())
                  if ((uint32_t) row.effectId == effectId)
                      return true;
              return false;
          } },
    };
}

juce::String EffectTourStep::chooseNewEffect()
{
    auto& pool = window.getContent().getEffectPage().getPool();
    auto* root = pool.getRootItem();
    for (int g = 0; root != nullptr && g < root->getNumSubItems(); ++g)
    {
        auto* group = root->getSubItem (g);
        // Opened before its children are counted, because a JUCE tree item may create them on
        // opening. A group without a match is closed again, so the chosen item's group stays open
        // and the item can be scrolled to.
        group->setOpen (true);
        for (int e = 0; e < group->getNumSubItems(); ++e)
            if (auto* item = dynamic_cast<EffectPoolItem*> (group->getSubItem (e)))
            {
                const auto& node = item->getNode();
                if (! (bool) node["new"] || (bool) node["incompatible"])
                    continue;
                pool.getTree().clearSelectedItems();
                item->setSelected (true, true);
                pool.getTree().scrollToKeepItemVisible (item);
                // juce::var converts to int, not to uint32_t, so the id goes through int. The bits
                // survive: -1 becomes 0xffffffff.
                effectId = (uint32_t) (int) node["id"];
                effectName = node["name"].toString();
                std::cout << "tour: effect: chose " << effectName << " (" << juce::String::toHexString ((int) effectId) << ")" << std::endl;
                return {};
            }
        group->setOpen (false);
    }
    return "no effect of the pool is new to the device and runs on it";
}

bool EffectTourStep::deviceListHolds() const
{
    // A read that gives no value becomes an empty block, not an error, and the stage polls again
    // until its 30 seconds are up.
    const auto raw = device.getFileSystem().store().read (listFile).value_or (std::vector<uint8_t> {});
    for (const auto& entry : parseEffectListFile (juce::MemoryBlock (raw.data(), raw.size())))
        if (entry.effectId() == effectId && entry.installed() == 1)
            return true;
    return false;
}
