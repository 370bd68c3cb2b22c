/*
 * Builds a fixed effect list in memory and hands it to EffectListWriter for the byte layout.
 */
#include "sim/effects/ShowcaseEffectList.h"

#include "sim/effects/EffectListWriter.h"

// Keep records of one category next to each other, since the writer starts a new section at each
// change of the id's top byte. The empty record carries 0x02000000 for that reason: it stays
// inside section 2. These 18 records in 12 categories give 18 * 26 + 12 * 52 = 1092 bytes.
std::vector<uint8_t> ShowcaseEffectList::make()
{
    // { file name (empty: an empty record), version, id, favourite, installed }
    const std::vector<EffectListWriter::Record> records {
        { "SHCOMP.VD2", "1.00", 0x01000201, true, true },  { "SHLIMIT.VD2", "1.00", 0x01000202, false, true },
        { "SHGATE.VD2", "1.00", 0x01000203, false, false }, { "SHWAH.VD2", "1.00", 0x02000204, false, true },
        { "", "", 0x02000000, false, false },               { "SHEQ.VD2", "1.00", 0x02000205, false, true },
        { "SHOD.VD2", "1.00", 0x03000206, true, true },     { "SHDIST.VD2", "1.00", 0x03000208, false, true },
        { "SHCHO.VD2", "1.00", 0x0400020A, false, true },   { "SHDLY.VD2", "1.01", 0x0500020E, false, true },
        { "SHTAPE.VD2", "1.00", 0x0500020F, false, true },  { "SHHALL.VD2", "1.00", 0x06000211, false, true },
        { "SHMYST.VD2", "1.00", 0x07000216, false, true },  { "SHSYS.VD2", "1.00", 0x1A00021A, false, true },
        { "SHIR.VD2", "1.00", 0x1B00021B, false, true },    { "SHCAB.VD2", "1.00", 0x1C00021C, false, true },
        { "SHHID.VD2", "1.00", 0x1E00021E, false, true },   { "SHSPEC.VD2", "1.00", 0x1F00021F, false, true },
    };
    return EffectListWriter::write (records);
}
