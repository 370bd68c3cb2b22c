#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The simulated device's view of a patch block, enough to apply the editor's changes to its edit
// buffer: the name, the slot ids, one effect-table record per slot and the patch-level words.
// Read and written with its own bit-field code; the chain edits rebuild the block, so that the
// device's dumps show the new chain.
class EditBufferBlock
{
public:
    // Reads the block (padding after its stated length is ignored); false when it is no block.
    bool read (const std::vector<uint8_t>& raw);
    // The block as it is now, padded with zeros to `length`.
    std::vector<uint8_t> write (size_t length) const;

    void setNameCharacter (unsigned index, uint8_t character);
    // A field of slot's effect-table record: 0 on/off, 1 the effect id (also the slot id), 2.. the
    // unit's parameters. False for a slot or field the block does not have.
    bool setRecordField (unsigned slot, unsigned field, uint32_t value);
    uint32_t getRecordField (unsigned slot, unsigned field) const;
    bool setWord (unsigned word, uint32_t value);
    uint32_t getWord (unsigned word) const;
    size_t slotCount() const { return slotIds.size(); }
    uint32_t slotId (unsigned slot) const { return slot < slotIds.size() ? slotIds[slot] : 0; }

    // Chain edits by slot: an empty slot in at `slot`; the unit starting at `slot` (with its
    // second slot) out; that unit moved so that it starts where slot `to` was.
    bool insertSlot (unsigned slot);
    bool deleteUnit (unsigned slot);
    // The unit at the from-slot takes the place of the unit at the to-slot (the slot count: the end).
    bool moveUnit (unsigned from, unsigned to);

private:
    struct Chunk
    {
        std::string tag;
        std::vector<uint8_t> data;
    };

    unsigned unitSpan (unsigned slot) const;
    std::vector<int> wordWidths() const;
    Chunk* find (const std::string& tag);
    const Chunk* find (const std::string& tag) const;
    void rebuildTable();

    std::vector<uint8_t> header; // up to the slot ids
    std::vector<uint32_t> slotIds;
    std::vector<std::vector<uint8_t>> records; // one per slot
    std::vector<Chunk> chunks;
};
