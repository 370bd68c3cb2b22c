/*
 * Checks the clip file format from both sides: files written by the controller are read back and
 * probed at fixed offsets, and byte strings put together by hand go to the parser. A file is a
 * 31-byte header, the unit blocks, a count byte and four bytes for each id, with as many ids as
 * blocks. The later tests export a clip from a simulated device's patch and resolve a clip's ids
 * to loaded effects. A refused write gives an empty File and a refused read gives false, and
 * neither may disturb what was there before.
 */
#include "controller/core/SW.h"
#include "controller/tiles/ClipFile.h"
#include "support/PatchBlockBuilder.h"
#include "support/PatchMemoryRig.h"

#include "online/ServerConnection.h"
#include "online/ServerModel.h"

#include <gtest/gtest.h>

#include <regex>

using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;
using strumwell::test::PatchMemoryRig;

namespace
{
// Puts the low byte first whatever the host's own order: 0x01000020 becomes 20 00 00 01.
std::string le32 (uint32_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += (char) (uint8_t) (value >> (8 * i));
    return out;
}

// A clip file's bytes, field by field.
std::string clipBytes (uint8_t n, uint32_t total, const std::string& blocks, uint8_t m, const std::string& ids)
{
    // The length of 10 keeps the zero padding, which a plain C string would lose. Counts and total
    // are passed apart from the data, so a caller can make them contradict it. With the fields
    // below the header comes to 12 + 10 + 1 + 4 + 4 = 31 bytes.
    std::string bytes = le32 (3) + le32 (5) + le32 (1) + std::string ("Chain\0\0\0\0\0", 10);
    bytes += (char) n;
    bytes += std::string (4, '\0');
    bytes += le32 (total) + blocks;
    bytes += (char) m;
    return bytes + ids;
}

ClipData sample()
{
    ClipData clip;
    clip.generationBits = 3;
    // A bit is set in each half of the mask, so losing the upper 32 bits would show.
    clip.featureMask = 0x0000000100000005ull;
    // Ten letters fill the name field to its end, leaving no room for a terminator.
    clip.name = "TenLetters";
    clip.unitBlocks.emplace_back (24, true);
    clip.unitBlocks.emplace_back (24, true);
    // Marking the first byte of one block and the last byte of the other reveals swapped blocks
    // and copies that are shifted or cut short.
    static_cast<uint8_t*> (clip.unitBlocks[0].getData())[0] = 0x41;
    static_cast<uint8_t*> (clip.unitBlocks[1].getData())[23] = 0x42;
    clip.effectIds = { 0x01000020, 1 };
    return clip;
}

juce::File tempFolder()
{
    // The random name keeps tests that run side by side out of each other's files. The caller
    // deletes the folder.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("clips-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (ClipFile, RoundTripAndNameCut)
{
    PatchMemoryRig rig;
    const auto folder = tempFolder();
    const auto target = folder.getChildFile ("a.vpcd");
    ASSERT_EQ (rig.sw().writeClipFile (target, sample()), target);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    // Header, two blocks of 24 bytes, the id count and two ids of four bytes: 88 bytes in all.
    ASSERT_EQ (bytes.getSize(), 31u + 48u + 1u + 8u);
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    EXPECT_EQ (std::string ((const char*) data + 12, 10), "TenLetters");
    EXPECT_EQ (data[22], 2) << "the count follows the name at once: no terminator";
    // The low byte of the total length of the blocks, 2 times 24.
    EXPECT_EQ (data[27], 48);

    ClipData back;
    ASSERT_TRUE (rig.sw().readClipFile (target, back));
    EXPECT_EQ (back.name, "TenLetters");
    EXPECT_EQ (back.generationBits, 3u);
    EXPECT_EQ (back.featureMask, 0x0000000100000005ull);
    ASSERT_EQ (back.unitBlocks.size(), 2u);
    EXPECT_EQ (back.unitBlocks[0], sample().unitBlocks[0]);
    EXPECT_EQ (back.unitBlocks[1], sample().unitBlocks[1]);
    EXPECT_EQ (back.effectIds, sample().effectIds);
    EXPECT_TRUE (back.effects.empty()) << "no model known: nothing resolved";

    auto longer = sample();
    longer.name = "Overdrive-Chain";
    ASSERT_EQ (rig.sw().writeClipFile (target, longer), target);
    ClipData cut;
    ASSERT_TRUE (rig.sw().readClipFile (target, cut));
    // Fifteen characters were given and the field holds ten. The write still succeeds, so a long
    // name is shortened and not refused.
    EXPECT_EQ (cut.name, "Overdrive-");

    // A clip that would not read back the same is not written, and the old file stays.
    auto uneven = sample();
    // The file holds one total and no size for each block. Blocks of 24 and 20 bytes add up to 44,
    // which a reader would split into two of 22.
    uneven.unitBlocks[1].setSize (20);
    EXPECT_EQ (rig.sw().writeClipFile (target, uneven), juce::File());
    ClipData kept;
    ASSERT_TRUE (rig.sw().readClipFile (target, kept));
    EXPECT_EQ (kept.name, "Overdrive-");
    EXPECT_EQ (rig.sw().writeClipFile (folder.getChildFile ("missing").getChildFile ("b.vpcd"), sample()), juce::File())
        << "a folder that is not there";
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary file is left";
    folder.deleteRecursively();
}

TEST (ClipFile, MalformedFilesAreRefusedAndLeaveTheRecord)
{
    const std::string block (24, 'x');
    const std::string ids = le32 (0x01000020) + le32 (1);
    const std::string good = clipBytes (2, 48, block + block, 2, ids);

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Each case breaks one rule of the good file, which is 88 bytes long. Cut to 30 bytes it lacks
    // the last byte of the header, and cut to 79 it ends just before the id count. The total
    // 0xFFFFFFF0 plus the 31 header bytes wraps to 15 in 32 bits, so a bounds check of that width
    // would let it through.
    const std::vector<Case> cases {
        { "empty", "" },
        { "a short header", good.substr (0, 30) },
        { "blocks past the end", clipBytes (2, 480, block + block, 2, ids) },
        { "a length that wraps past 32 bits", clipBytes (2, 0xFFFFFFF0, block + block, 2, ids) },
        { "no id count", good.substr (0, 31 + 48) },
        { "truncated ids", good.substr (0, good.size() - 1) },
        { "counts that differ", clipBytes (2, 48, block + block, 1, le32 (0x01000020)) },
        { "a total that is not a multiple", clipBytes (2, 47, block + block.substr (1), 2, ids) },
        { "blocks without a count", clipBytes (0, 24, block, 0, "") },
    };

    ClipData parsed;
    // The good file has to parse first, or the refusals below would prove nothing.
    ASSERT_TRUE (ClipFile::parse ((const uint8_t*) good.data(), good.size(), parsed));
    EXPECT_EQ (parsed.unitBlocks.size(), 2u);
    // No blocks is fine with a total of zero. The last case above differs by having 24 bytes that
    // no block accounts for.
    const auto empty = clipBytes (0, 0, "", 0, "");
    ClipData none;
    EXPECT_TRUE (ClipFile::parse ((const uint8_t*) empty.data(), empty.size(), none)) << "an empty clip is well formed";

    PatchMemoryRig rig;
    const auto folder = tempFolder();
    for (const auto& c : cases)
    {
        // The record starts filled, so a parser that cleared or changed it before finding the
        // error would be caught by the checks below. Both ways of reading get the same record.
        ClipData out = sample();
        EXPECT_FALSE (ClipFile::parse ((const uint8_t*) c.bytes.data(), c.bytes.size(), out)) << c.what;
        const auto file = folder.getChildFile ("bad.vpcd");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE (rig.sw().readClipFile (file, out)) << c.what;
        EXPECT_EQ (out.name, "TenLetters") << c.what;
        EXPECT_EQ (out.unitBlocks.size(), 2u) << c.what;
        EXPECT_EQ (out.effectIds.size(), 2u) << c.what;
    }
    ClipData untouched;
    EXPECT_FALSE (rig.sw().readClipFile (folder.getChildFile ("absent.vpcd"), untouched));
    folder.deleteRecursively();
}

TEST (ClipFile, ExportOfATwoSlotUnitAndItsGuards)
{
    PatchMemoryRig rig;
    // Units: a plain effect, a lone slot, the two-slot effect, an empty slot.
    EdtbRecord plain { true, 0x01000030, {} }, twoSlot { true, 0x01000020, {} };
    // A value that is not zero tells this record from the others in the table.
    twoSlot.params[0] = 77;
    // Id 1 marks the continuation of the effect in the slot before it, so slots 2 and 3 form one
    // unit. The effect table below lists its records in the same order as the slots.
    const EdtbRecord second { true, 1, {} }, empty {};
    const auto block = PatchBlockBuilder()
                           .generation (3)
                           .name ("Export")
                           .slots ({ 0x01000030, 0x01000031, 0x01000020, 1, 0 })
                           .text ("TXE1", "x")
                           .text ("TXJ1", "x")
                           .effectTable ({ plain, { true, 0x01000031, {} }, twoSlot, second, empty })
                           .patchWords ("PRM2", {})
                           .build();
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    rig.memory().load (rig.memory().getLayout(), { std::vector<uint8_t> (bytes, bytes + block.getSize()) });
    // The patches are read after the block is in the device's memory, but none is being edited
    // until selectOnDevice below.
    rig.loadPatches();

    const auto folder = tempFolder();
    const auto target = folder.getChildFile ("unit.vpcd");
    EXPECT_EQ (rig.sw().exportClip (target, "x", 2, 3), juce::File()) << "no editing patch";
    rig.selectOnDevice (0);

    ASSERT_EQ (rig.sw().exportClip (target, "Twin", 2, 3), target);
    juce::MemoryBlock file;
    ASSERT_TRUE (target.loadFileAsData (file));
    const auto* data = static_cast<const uint8_t*> (file.getData());
    EXPECT_EQ (data[22], 2) << "n";
    EXPECT_EQ (data[27], 48) << "L";
    ClipData clip;
    ASSERT_TRUE (rig.sw().readClipFile (target, clip));
    EXPECT_EQ (clip.effectIds, (std::vector<uint32_t> { 0x01000020, 1 }));
    EXPECT_EQ (clip.unitBlocks[0].toString().toStdString(),
               juce::MemoryBlock (PatchBlockBuilder::packRecord (twoSlot).data(), 24).toString().toStdString());
    EXPECT_EQ (clip.generationBits, 3u);
    EXPECT_EQ (clip.name, "Twin");

    // Both ends of the range are included, as 2 to 3 gave two slots. Here 2 to 5 runs past slot 4,
    // the last one, 3 to 3 holds only the continuation of a unit, and 3 to 2 is reversed.
    for (const auto& [first, last] : std::vector<std::pair<uint8_t, uint8_t>> { { 2, 5 }, { 3, 3 }, { 3, 2 } })
        EXPECT_EQ (rig.sw().exportClip (folder.getChildFile ("no.vpcd"), "x", first, last), juce::File())
            << (int) first << ".." << (int) last;

    // A patch without an effect table, and one of no slots.
    {
        // The editing patch belongs to the controller's shared data, so its block is replaced
        // under the data lock.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        auto* editing = rig.sw().getEditingPatch();
        editing->rawBlock = std::make_shared<juce::MemoryBlock> (
            PatchBlockBuilder().slots ({ 0x01000030 }).text ("TXE1", "x").build());
    }
    EXPECT_EQ (rig.sw().exportClip (folder.getChildFile ("no.vpcd"), "x", 0, 1), juce::File()) << "no effect table";
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        // The complete block is put back first, so that the slot count is the only reason left to
        // refuse.
        rig.sw().getEditingPatch()->rawBlock = std::make_shared<juce::MemoryBlock> (block);
        rig.sw().getEditingPatch()->slotCount = 0;
    }
    EXPECT_EQ (rig.sw().exportClip (folder.getChildFile ("no.vpcd"), "x", 0, 1), juce::File()) << "no slots";
    EXPECT_FALSE (folder.getChildFile ("no.vpcd").exists());
    folder.deleteRecursively();
}

TEST (ClipFile, ReadingResolvesTheModelsEffectsAndTheirLoads)
{
    strumwell::test::ControllerRig rig;
    // The fixture's effect list, pointing at this server, with versions no other test loads.
    auto list = juce::File (std::string (STRUMWELL_FIXTURE_DIR) + "/server/archive/STRUMWELL/AllVDL7_2.lst")
                    .loadFileAsString()
                    .toStdString();
    list = std::regex_replace (list, std::regex ("http://127\\.0\\.0\\.1/"), rig.fixtureServer().origin() + "/");
    // The prefix keeps the original version as its tail and makes it differ from those in the
    // fixture as it stands.
    list = std::regex_replace (list, std::regex ("\"version\":\"([^\"]*)\""), "\"version\":\"881234.$1\"");
    rig.connection().installEffectLoader();
    ASSERT_TRUE (rig.connection().processServerInfo (list, false));
    ASSERT_TRUE (rig.openLink());
    rig.run (0x6); // identity: the fixture's TRX-5
    auto* model = rig.controller().getCurrentModel();
    ASSERT_NE (model, nullptr);
    // A record has its id once its module is loaded.
    VdlEffect *delay = nullptr, *chorus = nullptr;
    // The last branch assigns the loop variable to itself, so effects with other file names are
    // passed over.
    for (auto* effect : model->effects.snapshot())
        (effect->fileName == "DELAY.VD2" ? delay : effect->fileName == "CHORUS.VD2" ? chorus : effect) = effect;
    ASSERT_NE (delay, nullptr);
    ASSERT_NE (chorus, nullptr);
    // The modules load while this thread waits, so it polls for at most 20 seconds. Having
    // finished need not mean having loaded, which is why the states are checked separately
    // afterwards.
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (! (delay->isLoadFinished() && chorus->isLoadFinished()) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);
    ASSERT_EQ (delay->loadState.load(), VdlEffect::loaded);
    ASSERT_EQ (chorus->loadState.load(), VdlEffect::loaded);
    EXPECT_EQ (delay->id, 0x05000010u);
    EXPECT_EQ (delay->infoFlags & 5u, 5u) << "the module's INFO flags 0 and 2 (tile flag bits 6 and 8)";

    ClipData clip;
    clip.name = "Resolved";
    // One id for each way of resolving: two loaded effects, the continuation id 1, the two special
    // ids 0xFFFFFFFF and 0, and an id the model does not have.
    const std::vector<uint32_t> ids { 0x05000010, 1, 0x04000020, 0xFFFFFFFF, 0, 0x09999999 };
    for (auto id : ids)
    {
        clip.unitBlocks.emplace_back (24, true);
        clip.effectIds.push_back (id);
    }
    const auto folder = tempFolder();
    const auto file = folder.getChildFile ("resolved.vpcd");
    ASSERT_EQ (rig.controller().writeClipFile (file, clip), file);

    ClipData back;
    ASSERT_TRUE (rig.controller().readClipFile (file, back));
    EXPECT_EQ (back.effectIds, ids);
    // Six ids give four effects, in the order of the ids: 0xFFFFFFFF resolves to the invalid
    // effect and 0 to the bypass effect. As some ids resolve to nothing, effects can be shorter
    // than effectIds and the two cannot be read by a common index.
    EXPECT_EQ (back.effects, (std::vector<VdlEffect*> { delay, chorus, &rig.controller().getInvalidEffect(),
                                                        &rig.controller().getBypassEffect() }))
        << "the continuation id and an id the model lacks resolve to nothing; the model's FUZZ, which never "
           "loads and so keeps id 0, does not stand for an empty slot";

    DeviceEffectList::Product product;
    product.capacity = 100;
    rig.device().getPatches().effects.setProduct (product);
    rig.run (0x6411);
    // The two loaded effects come to 19.75 together, and the invalid and bypass effects add
    // nothing to the sum.
    EXPECT_NEAR (rig.controller().getClipDspLoad (back), 8.5f + 11.25f, 1e-3);
    EXPECT_TRUE (rig.controller().isClipUnsupported (back)) << "it holds the invalid effect";

    folder.deleteRecursively();
}
