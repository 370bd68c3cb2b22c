// The device's effect-list file, as read on connect, and the places an edit finds in it. The
// first four bytes give the effect id to look for; the rest is the file.
#include "FuzzTarget.h"
#include "controller/effects/DeviceEffectListEntry.h"
#include "controller/effects/EffectListFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t id = (uint32_t) data[0] | ((uint32_t) data[1] << 8) | ((uint32_t) data[2] << 16) | ((uint32_t) data[3] << 24);
    const juce::MemoryBlock file (data + 4, size - 4);

    const auto records = parseEffectListFile (file);
    fuzzCheck (records.size() * DeviceEffectListEntry::size <= file.getSize(), "no more records than the file holds");
    for (const auto& record : records)
        fuzzCheck (record.effectId() != 0 && ! record.isFreeSlot(), "empty records and free slots are skipped");

    const EffectListFile list (file);
    for (bool onlyCategory : { false, true })
    {
        for (bool newInstall : { false, true })
        {
            const auto place = list.findPlace (id, onlyCategory, newInstall);
            if (place < 0)
                continue;
            fuzzCheck ((size_t) place + DeviceEffectListEntry::size <= file.getSize(), "a place is a whole record");
            for (bool upgrade : { false, true })
            {
                const auto plan = list.planAdd ((size_t) place, id, upgrade, newInstall);
                fuzzCheck (plan.offset <= file.getSize(), "an insertion point inside the file");
            }
        }
    }
    const auto end = list.afterLastEndMarker();
    fuzzCheck (end < 0 || (size_t) end <= file.getSize(), "the end marker inside the file");
    return 0;
}
