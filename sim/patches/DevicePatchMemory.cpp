/*
 * Plays the device's side of the patch protocol: handlers keyed by message prefix decode a request
 * body, read or change the slots and the edit buffer, and return the reply messages. Handlers,
 * getters and the on-cue senders share that state under one mutex. It is not recursive, so the
 * helpers that expect the lock to be held must not take it themselves. A handler waits out the
 * hold before it locks for its own work. Parameter changes edit the raw block through
 * EditBufferChanges, and later dumps then carry flag 0. Until load supplies a layout there are no
 * slots to address.
 */
#include "sim/patches/DevicePatchMemory.h"

#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"
#include "sim/patches/EditBufferChanges.h"

#include "protocol/support/Constants.h"

#include <chrono>
#include <thread>

namespace
{
constexpr uint8_t M = manufacturerId;
// Also sent when a body is too short to hold its fields, so the editor sees a truncated block and
// a damaged one alike.
constexpr uint8_t crcMismatchStatus = 8;
constexpr uint8_t onOffTarget = 90; // a later generation's foot switches

// Builds keys for plain MIDI messages, which begin with the status byte itself; the system
// exclusive commands use makerKey instead.
std::vector<uint8_t> rawKey (std::initializer_list<uint8_t> bytes)
{
    std::vector<uint8_t> key;
    for (auto b : bytes)
        key.push_back (b);
    return key;
}
} // namespace

// The handlers capture this, so the object must stay at one address for as long as the device can
// call them.
DevicePatchMemory::DevicePatchMemory (SimulatedDevice& d, StepFaults& f) : device (d), faults (f)
{
    registerHandlers (device);
}

void DevicePatchMemory::load (const Layout& newLayout, const std::vector<std::vector<uint8_t>>& blocks)
{
    std::lock_guard<std::mutex> guard (lock);
    layout = newLayout;
    // Sizes the memory from the layout alone. Blocks beyond layout.count are ignored, and a
    // shorter or longer block is fitted below.
    slots.assign (layout.count, std::vector<uint8_t> (layout.dataLength, 0));
    for (size_t i = 0; i < blocks.size() && i < slots.size(); ++i)
        slots[i] = fitted (blocks[i]);
    selected = 0;
    // With a count of 0 the buffer still gets dataLength zeros, so dumps and edits have a block to
    // work on.
    editBuffer = slots.empty() ? std::vector<uint8_t> (layout.dataLength, 0) : slots[0];
    writtenSlots.clear();
}

std::vector<uint8_t> DevicePatchMemory::fitted (std::vector<uint8_t> raw) const
{
    // Works on the by-value copy: with a dataLength of 512, a 500-byte block gains 12 zeros and a
    // 600-byte block loses its last 88 bytes.
    raw.resize (layout.dataLength, 0);
    return raw;
}

DevicePatchMemory::Layout DevicePatchMemory::getLayout() const
{
    std::lock_guard<std::mutex> guard (lock);
    return layout;
}

std::vector<uint8_t> DevicePatchMemory::getSlot (unsigned slot) const
{
    std::lock_guard<std::mutex> guard (lock);
    // A slot outside the memory gives an empty vector, not an error.
    return slot < slots.size() ? slots[slot] : std::vector<uint8_t> {};
}

std::vector<uint8_t> DevicePatchMemory::getEditBuffer() const
{
    std::lock_guard<std::mutex> guard (lock);
    return editBuffer;
}

void DevicePatchMemory::setEditBuffer (std::vector<uint8_t> raw)
{
    std::lock_guard<std::mutex> guard (lock);
    // A buffer set this way does not count as an import, so selecting the current number again
    // reloads its slot.
    editBuffer = fitted (std::move (raw));
    importedBuffer = false;
}

unsigned DevicePatchMemory::getSelected() const
{
    std::lock_guard<std::mutex> guard (lock);
    return selected;
}

void DevicePatchMemory::setEditBufferFlag (uint8_t flag)
{
    std::lock_guard<std::mutex> guard (lock);
    editBufferFlag = flag;
}

void DevicePatchMemory::setEchoOrigin (uint8_t origin)
{
    std::lock_guard<std::mutex> guard (lock);
    echoOrigin = origin;
}

void DevicePatchMemory::setEchoUnitEdits (bool echo)
{
    std::lock_guard<std::mutex> guard (lock);
    echoUnitEdits = echo;
}

std::vector<unsigned> DevicePatchMemory::getWrittenSlots() const
{
    std::lock_guard<std::mutex> guard (lock);
    return writtenSlots;
}

// With perBank 12 and perRow 3, bank 2, row 1, column 2 gives 2 * 12 + 1 * 3 + 2 = 29. Row and
// column are not checked against the layout, so the handlers compare the result with slots.size()
// before they index. The layout is read without locking here.
unsigned DevicePatchMemory::slotOf (const DevicePatchMessages::Location& where) const
{
    return where.bank * layout.perBank + where.row * layout.perRow + where.column;
}

// The inverse of slotOf: with the same 12 and 3, slot 29 is in bank 2, and the remaining 5 split
// into row 1, column 2. A layout with a zero divisor gives location 0, 0, 0 instead of a division
// by zero.
DevicePatchMessages::Location DevicePatchMemory::locationOf (unsigned slot) const
{
    DevicePatchMessages::Location where;
    if (layout.perBank == 0 || layout.perRow == 0)
        return where;
    where.bank = slot / layout.perBank;
    where.row = (slot % layout.perBank) / layout.perRow;
    where.column = (slot % layout.perBank) % layout.perRow;
    return where;
}

// Copies the slot into the edit buffer and marks it as stored. A number past the last slot is
// still remembered as selected, but the buffer keeps its content.
void DevicePatchMemory::select (unsigned number)
{
    // Selecting the patch an import went to keeps the import, as the device keeps its edits.
    const bool keep = importedBuffer && number == selected;
    // The mark serves one selection only: choosing the same number a second time reloads the slot
    // and drops the import.
    importedBuffer = false;
    selected = number;
    if (! keep && number < slots.size())
    {
        editBuffer = slots[number];
        editBufferStored = true;
    }
}

uint8_t DevicePatchMemory::bufferFlag() const
{
    return editBufferStored ? editBufferFlag : 0; // an edited buffer is not as stored
}

// Takes just the CRC switch from the fault; silence or a forced status is the caller's matter. The
// slot is indexed unchecked, so callers test its range first.
juce::MidiMessage DevicePatchMemory::slotMessage (unsigned slot, StepFaults::Step step) const
{
    const auto fault = faults.find (step, (int) slot);
    return DevicePatchMessages::patchData (locationOf (slot), slots[slot], fault.corruptCrc);
}

//==============================================================================
void DevicePatchMemory::turnKnob (bool secondForm, uint8_t origin, uint8_t target, uint8_t param, uint32_t value)
{
    // Sends the message alone. The edit buffer is not touched and none of the guarded state is
    // read, so no lock is taken.
    device.sendUnsolicited (DevicePatchMessages::paramChange (secondForm, origin, target, param, value));
}

// The mutex stays held during the send, here and in the next two methods, so sendUnsolicited must
// not call back into a method that locks.
void DevicePatchMemory::sendEditBuffer()
{
    std::lock_guard<std::mutex> guard (lock);
    const auto fault = faults.find (StepFaults::Step::EditDump);
    device.sendUnsolicited (DevicePatchMessages::editBuffer (bufferFlag(), editBuffer, fault.corruptCrc));
}

void DevicePatchMemory::selectOnDevice (unsigned number)
{
    // The selection changes before it is announced and under the same lock, so a request answered
    // afterwards sees the new patch.
    std::lock_guard<std::mutex> guard (lock);
    select (number);
    for (const auto& message : DevicePatchMessages::selection (number, layout.perRow))
        device.sendUnsolicited (message);
}

void DevicePatchMemory::sendPatchDump (unsigned slot)
{
    std::lock_guard<std::mutex> guard (lock);
    if (slot < slots.size())
        device.sendUnsolicited (slotMessage (slot, StepFaults::Step::PatchDump));
}

//==============================================================================
void DevicePatchMemory::registerHandlers (SimulatedDevice& d)
{
    using Request = SimulatedDevice::Request;
    using Step = StepFaults::Step;

    // Each exchange first consults its fault switch: a status instead, or nothing at all.
    const auto add = [this, &d] (std::vector<uint8_t> key, Step step, std::function<Replies (const Request&)> answer) {
        // The fault is looked up after the wait, so a switch set during a hold still takes effect.
        // No slot is known at this point; patchLoad looks again once it has read one.
        d.setHandler (key, [this, step, answer] (const Request& request) {
            waitOutHold();
            const auto fault = faults.find (step);
            if (fault.drop)
                return Replies {};
            if (fault.status.has_value())
                return Replies { SimulatedDevice::statusReply (*fault.status) };
            return answer (request);
        });
    };

    add (SimulatedDevice::makerKey ({ 0x44 }), Step::PatchInfo, [this] (const Request&) { return patchInfo(); });
    add (SimulatedDevice::makerKey ({ 0x46 }), Step::PatchLoad, [this] (const Request& r) { return patchLoad (r.body); });
    // Slot faults of patch data are looked up once the slot is known.
    d.setHandler (SimulatedDevice::makerKey ({ 0x45 }), [this] (const Request& r) {
        waitOutHold();
        return patchDataReceived (r.body);
    });
    // A selection arrives as three separate messages: controller 0, controller 32 and the program
    // change. Each is handled and answered alone, and pendingBank carries the bank from one to the
    // next.
    for (auto key : { rawKey ({ 0xB0, 0x00 }), rawKey ({ 0xB0, 0x20 }), rawKey ({ 0xC0 }) })
        add (key, Step::Selection, [this] (const Request& r) { return selectionPart (r.body); });
    add (SimulatedDevice::makerKey ({ 0x33 }), Step::Selection, [this] (const Request&) {
        std::lock_guard<std::mutex> guard (lock);
        return DevicePatchMessages::selection (selected, layout.perRow);
    });
    add (SimulatedDevice::makerKey ({ 0x64, 0x0D }), Step::PatchSave, [this] (const Request& r) { return patchSave (r.body); });
    add (SimulatedDevice::makerKey ({ 0x64, 0x1F }), Step::PatchDelete, [this] (const Request& r) { return patchDelete (r.body); });
    add (SimulatedDevice::makerKey ({ 0x64, 0x13 }), Step::EditDump, [this] (const Request&) { return editDump(); });
    // Both command bytes lead to the same code. Its echoes copy the request's body, so they keep
    // the command byte that the editor used.
    add (SimulatedDevice::makerKey ({ 0x64, 0x03 }), Step::ParamChange, [this] (const Request& r) { return paramChange (r.body); });
    add (SimulatedDevice::makerKey ({ 0x64, 0x20 }), Step::ParamChange, [this] (const Request& r) { return paramChange (r.body); });
    // Uses the faults of the PatchData step without a slot, since this message names none.
    add (SimulatedDevice::makerKey ({ 0x28 }), Step::PatchData, [this] (const Request& r) { return patchSelect (r.body); });
}

// A later call replaces the deadline, even with an earlier one. A handler that is already asleep
// keeps the deadline it copied.
void DevicePatchMemory::holdAnswers (int milliseconds)
{
    std::lock_guard<std::mutex> guard (lock);
    holdUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
}

// Copies the deadline under the lock and sleeps after releasing it, so getters and cues keep
// working during a hold. The caller must not hold the mutex.
void DevicePatchMemory::waitOutHold()
{
    std::chrono::steady_clock::time_point until;
    {
        std::lock_guard<std::mutex> guard (lock);
        until = holdUntil;
    }
    std::this_thread::sleep_until (until); // at once when no hold is set
}

DevicePatchMemory::Replies DevicePatchMemory::patchSelect (const std::vector<uint8_t>& body)
{
    // M 00 6E 28, the packed block, its CRC: into the edit buffer, not stored; no answer.
    if (body.size() < 4 + 5)
        return { SimulatedDevice::statusReply (crcMismatchStatus) };
    // A body of exactly 9 bytes makes the two iterators meet and the block empty. Anything shorter
    // would put them out of order, hence the check above.
    const std::vector<uint8_t> packed (body.begin() + 4, body.end() - 5);
    const auto raw = DeviceCodec::unpack (packed);
    const auto sent = (uint32_t) DeviceCodec::fromGroups (body.data() + body.size() - 5, 5);
    std::lock_guard<std::mutex> guard (lock);
    // Bytes beyond dataLength are cut before the checksum is taken. A shorter block is checked as
    // it came and padded only afterwards, because the CRC was computed without the added zeros.
    std::vector<uint8_t> exact (raw.begin(), raw.begin() + (long) std::min<size_t> (raw.size(), layout.dataLength));
    if (DeviceCodec::crc (exact) != sent)
        return { SimulatedDevice::statusReply (crcMismatchStatus) };
    editBuffer = fitted (exact);
    return {};
}

DevicePatchMemory::Replies DevicePatchMemory::patchInfo()
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x43 };
    // Four 14-bit numbers, lowest seven bits first: a count of 300 goes out as 44, 2, since 2 *
    // 128 + 44 = 300.
    for (auto value : { layout.count, layout.dataLength, layout.perBank, layout.perRow })
        for (auto b : DeviceCodec::toGroups (value, 2))
            body.push_back (b);
    body.push_back (layout.numberingMode & 0x7F);
    // System exclusive data bytes must have the top bit clear, so the offset and the four format
    // bytes are masked to seven bits.
    const auto part = [&body] (uint8_t offset, const std::array<uint8_t, 4>& format) {
        body.push_back (offset & 0x7F);
        for (auto b : format)
            body.push_back (b & 0x7F);
    };
    // Column comes first and bank last, the reverse of the order in a patch location.
    part (layout.columnOffset, layout.columnFormat);
    part (layout.rowOffset, layout.rowFormat);
    part (layout.bankOffset, layout.bankFormat);
    return { SimulatedDevice::sysEx (body) };
}

DevicePatchMemory::Replies DevicePatchMemory::patchLoad (const std::vector<uint8_t>& body)
{
    // The location starts right after the command byte, at 4. Commands under 0x64 have a second
    // command byte, so theirs starts at 5.
    const auto where = DevicePatchMessages::readLocation (body, 4);
    std::lock_guard<std::mutex> guard (lock);
    // slotOf reads the layout, so this test needs the lock. A body too short for a location gets
    // the same status as a slot that does not exist.
    if (! where.has_value() || slotOf (*where) >= slots.size())
        return { SimulatedDevice::statusReply (2) };
    const auto slot = slotOf (*where);
    // Now that the slot is known, a fault can be aimed at a single patch. slotMessage asks once
    // more for the CRC switch.
    const auto fault = faults.find (StepFaults::Step::PatchLoad, (int) slot);
    if (fault.drop)
        return {};
    if (fault.status.has_value())
        return { SimulatedDevice::statusReply (*fault.status) };
    return { slotMessage (slot, StepFaults::Step::PatchLoad) };
}

DevicePatchMemory::Replies DevicePatchMemory::patchDataReceived (const std::vector<uint8_t>& body)
{
    const auto received = DevicePatchMessages::readPatchData (body);
    if (! received.has_value())
        return { SimulatedDevice::statusReply (crcMismatchStatus) };

    std::lock_guard<std::mutex> guard (lock);
    const auto slot = slotOf (received->location);
    // Faults come before the CRC and range checks, so a forced status or silence wins over the
    // real result. The slot may still lie outside the memory here, as it only serves as a search
    // key.
    const auto fault = faults.find (StepFaults::Step::PatchData, (int) slot);
    if (fault.drop)
        return {};
    if (fault.status.has_value())
        return { SimulatedDevice::statusReply (*fault.status) };
    if (! received->crcMatches)
        return { SimulatedDevice::statusReply (crcMismatchStatus) };

    // With audio off it is a patch write; with only the controls off an import into the edit buffer.
    if (device.isAudioEnabled() && ! device.isUiEnabled())
    {
        // The location plays no part in an import and no slot changes. The mark lets the next
        // selection of the current number keep this buffer.
        editBuffer = fitted (received->raw);
        importedBuffer = true;
        return { SimulatedDevice::statusReply (0) };
    }
    if (slot >= slots.size())
        return { SimulatedDevice::statusReply (2) };
    slots[slot] = fitted (received->raw);
    // One entry per write, so a slot written twice is listed twice. Imports, refused writes and
    // patchSave add none.
    writtenSlots.push_back (slot);
    return { SimulatedDevice::statusReply (0) };
}

DevicePatchMemory::Replies DevicePatchMemory::selectionPart (const std::vector<uint8_t>& raw)
{
    std::lock_guard<std::mutex> guard (lock);
    // The inverse of DevicePatchMessages::selection: with perRow 3, MSB 1, LSB 2 and program 1
    // select 3 * (1 * 128 + 2) + 1 = 391. The bank values stay after the program change, so a
    // program change sent alone reuses the last bank.
    if (raw.size() == 3 && raw[0] == 0xB0)
        pendingBank[raw[1] == 0x00 ? 0 : 1] = raw[2];
    else if (raw.size() == 2 && raw[0] == 0xC0)
        select (layout.perRow * (pendingBank[0] * 128u + pendingBank[1]) + raw[1]);
    // Each part is sent back unchanged as its own answer.
    const auto* bytes = raw.data();
    if (raw.size() == 3)
        return { juce::MidiMessage (bytes[0], bytes[1], bytes[2]) };
    return { juce::MidiMessage (bytes[0], raw.size() > 1 ? bytes[1] : 0) };
}

DevicePatchMemory::Replies DevicePatchMemory::patchSave (const std::vector<uint8_t>& body)
{
    const auto where = DevicePatchMessages::readLocation (body, 5);
    std::lock_guard<std::mutex> guard (lock);
    if (! where.has_value() || slotOf (*where) >= slots.size())
        return { SimulatedDevice::statusReply (2) };
    const auto slot = slotOf (*where);
    // The slot must take the edits before select runs, because select normally copies the slot
    // back into the edit buffer; the other way round, the old patch would overwrite the edits.
    slots[slot] = editBuffer;
    select (slot);
    // The stored patch goes first, followed by the three messages that announce the slot as
    // selected.
    Replies replies { slotMessage (slot, StepFaults::Step::PatchSave) };
    for (const auto& message : DevicePatchMessages::selection (slot, layout.perRow))
        replies.push_back (message);
    return replies;
}

DevicePatchMemory::Replies DevicePatchMemory::patchDelete (const std::vector<uint8_t>& body)
{
    const auto where = DevicePatchMessages::readLocation (body, 5);
    std::lock_guard<std::mutex> guard (lock);
    if (! where.has_value() || slotOf (*where) >= slots.size())
        return { SimulatedDevice::statusReply (2) };
    // The edit buffer keeps its content even when the emptied slot is the selected one.
    const auto slot = slotOf (*where);
    // An emptied slot keeps its block with the name cleared.
    constexpr size_t nameOffset = 26, nameLength = 10;
    // Clears bytes 26 to 35, or fewer when the block ends earlier.
    for (size_t i = nameOffset; i < nameOffset + nameLength && i < slots[slot].size(); ++i)
        slots[slot][i] = 0;
    return { slotMessage (slot, StepFaults::Step::PatchDelete) };
}

DevicePatchMemory::Replies DevicePatchMemory::editDump()
{
    std::lock_guard<std::mutex> guard (lock);
    const auto fault = faults.find (StepFaults::Step::EditDump);
    // The editor's acknowledgement that follows has no handler: it stays unanswered.
    return { DevicePatchMessages::editBuffer (bufferFlag(), editBuffer, fault.corruptCrc) };
}

// Reads body bytes 6 to 12 without a test, so the caller must have checked for at least 13 bytes,
// as paramChange does.
DevicePatchMemory::Replies DevicePatchMemory::switchUnit (const std::vector<uint8_t>& body, bool embedded)
{
    EditBufferChanges::Change change;
    change.target = body[6];
    change.param = body[7];
    change.value = (uint32_t) DeviceCodec::fromGroups (body.data() + 8, 5);
    std::lock_guard<std::mutex> guard (lock);
    const auto switched = EditBufferChanges::switchUnit (editBuffer, layout.dataLength, change, embedded);
    // An empty result sends no reply and leaves the stored flag as it was.
    if (! switched.has_value())
        return {};
    editBufferStored = false;
    // The device reports the unit's new state: an embedded device on the on/off target by slot,
    // the others as the slot's own on/off parameter.
    auto report = body;
    // Only bytes 5 to 12 are rewritten; the command bytes carry over. Slot 3 switched on is
    // reported as target 90, param 3 by an embedded device and as target 3, param 0 by the others,
    // with the value groups 1, 0, 0, 0, 0 in both cases.
    report[5] = echoOrigin & 0x7F;
    report[6] = (uint8_t) (embedded ? onOffTarget : switched->slot & 0x7F);
    report[7] = (uint8_t) (embedded ? switched->slot & 0x7F : 0);
    for (size_t g = 0; g < 5; ++g)
        report[8 + g] = (uint8_t) (g == 0 && switched->on ? 1 : 0);
    return { SimulatedDevice::sysEx (report) };
}

DevicePatchMemory::Replies DevicePatchMemory::paramChange (const std::vector<uint8_t>& body)
{
    if (body.size() < 13)
        return {};
    const auto generationBits = device.getRecord().get().patchSupport.generationBits;
    // Two different tests use these bits: the bit of value 2 makes the device embedded, while
    // anything above 1 counts as a later generation. A value of 4 is therefore later but not
    // embedded.
    const bool embedded = (generationBits & 2u) != 0;
    const uint8_t nameTarget = embedded ? 95 : 9;
    const uint8_t target = body[6], param = body[7];
    // Has to come before the general path, which would take target 90 for a slot number.
    if (generationBits > 1 && target == onOffTarget)
        return switchUnit (body, embedded);
    // A device of a later generation takes the patch pseudo-unit at 100 too.
    const bool toPatch = target == (embedded ? 100 : 10) || (generationBits > 1 && target == 100);

    // A chain edit or a newly placed effect is answered with the whole buffer, a simple value with
    // an echo, and the rest with silence. Patch parameter 8 gives a dump, 12 an echo and 1
    // nothing.
    bool dump = false, echo = false;
    if (toPatch)
    {
        dump = param == 7 || param == 8 || param == 9; // chain edits
        echo = ! dump && param != 1;                   // the display window moves silently
        // Stored before the buffer is edited, because apply is handed the same settings object
        // below. DeviceSettings has its own lock, so this one is not needed yet.
        if (param >= 10 && param <= 19)
            device.getPatches().settings.store (param, (uint32_t) DeviceCodec::fromGroups (&body[8], 5));
    }
    else if (target == nameTarget)
    {
        echo = true;
    }
    else
    {
        dump = param == 1; // an effect placed in a slot
    }

    EditBufferChanges::Change change;
    change.target = target;
    change.param = param;
    change.value = (uint32_t) DeviceCodec::fromGroups (body.data() + 8, 5);
    std::lock_guard<std::mutex> guard (lock);
    change.kind = toPatch ? EditBufferChanges::Kind::Patch
                          : (target == nameTarget ? EditBufferChanges::Kind::Name : EditBufferChanges::Kind::Slot);
    // The return value decides whether the buffer still counts as stored, but a dump or echo
    // chosen above is sent either way.
    const bool applied = EditBufferChanges::apply (editBuffer, layout.dataLength, change, device.getPatches().settings);
    if (applied)
        editBufferStored = false;
    // Param 1 is left out so that placing an effect reaches the dump below.
    if (applied && echoUnitEdits && change.kind == EditBufferChanges::Kind::Slot && target < 90 && param >= 2)
    {
        auto copy = body;
        copy[5] = 2;
        return { SimulatedDevice::sysEx (copy) };
    }
    // This dump looks up no CRC fault, so its checksum is always the real one.
    if (dump)
        return { DevicePatchMessages::editBuffer (bufferFlag(), editBuffer, false) };
    if (echo)
    {
        auto copy = body;
        copy[5] = echoOrigin & 0x7F;
        return { SimulatedDevice::sysEx (copy) };
    }
    return {};
}
