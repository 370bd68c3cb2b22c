#include "sim/patches/DemoEffectList.h"

#include "sim/effects/EffectListWriter.h"

std::vector<uint8_t> DemoEffectList::make()
{
    // The modules of the demonstration patches, as the fixture library lists them: installed,
    // no favourites, a category each.
    return EffectListWriter::write ({ { "CHORUS.VD2", "2.0", 0x04000020, false, true },
                                      { "DELAY.VD2", "1.01", 0x05000010, false, true } });
}
