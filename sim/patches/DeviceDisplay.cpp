/*
 * Answers display requests with the texts a test has set for each slot, or with values read live
 * from the edit buffer. Injected faults are looked at first, then the request's length, and only
 * then is the reply built, slot by slot. The mutex guards the slot map, which setSlot and clear
 * may change while the device is answering.
 */
#include "sim/patches/DeviceDisplay.h"

#include "sim/SimulatedDevice.h"
#include "sim/patches/EditBufferBlock.h"

#include "protocol/support/Constants.h"

namespace
{
constexpr size_t textLength = 10;

void appendRecord (std::vector<uint8_t>& body, int slot, int param, uint8_t flags, const std::string& text)
{
    body.push_back ((uint8_t) (slot & 0x7F));
    body.push_back ((uint8_t) (param & 0x7F));
    body.push_back (flags & 0x7F);
    body.push_back (0);
    // The text field has a fixed width: short texts are filled with zeros and longer ones cut, so
    // a record is 4 + 10 = 14 bytes.
    for (size_t i = 0; i < textLength; ++i)
        body.push_back (i < text.size() ? (uint8_t) (text[i] & 0x7F) : (uint8_t) 0);
}
} // namespace

DeviceDisplay::DeviceDisplay (SimulatedDevice& d, StepFaults& f) : device (d), faults (f)
{
    using Replies = SimulatedDevice::Replies;
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x02 }), [this] (const SimulatedDevice::Request& request) {
        const auto fault = faults.find (StepFaults::Step::DisplayParam);
        if (fault.drop)
            return Replies {};
        if (fault.status.has_value())
            return Replies { SimulatedDevice::statusReply (*fault.status) };
        // Bytes 5 and 6 hold the slot range, so a shorter request is refused with status 2.
        if (request.body.size() < 7)
            return Replies { SimulatedDevice::statusReply (2) };
        const int first = request.body[5], last = request.body[6];

        std::vector<uint8_t> body { manufacturerId, 0x00, 0x6E, 0x64, 0x01 };
        // Held until the reply is complete, so followedText must not take this lock itself.
        std::lock_guard<std::mutex> guard (lock);
        // The range includes both ends: 1 to 3 gives three slots, while a first above the last
        // gives a reply with no records.
        for (int s = first; s <= last; ++s)
        {
            auto it = slots.find (s);
            // A slot without texts still gets its on/off record, with the default "1" and no
            // knobs.
            const Slot texts = it != slots.end() ? it->second : Slot {};
            // A looper's state text wins over a followed field, and that over the fixed on/off
            // text.
            appendRecord (body, s, 0, 0,
                          texts.looper ? texts.looperText : (texts.onOffFollows ? followedText (s, 0) : texts.onOff));
            for (size_t k = 0; k < texts.knobs.size(); ++k)
            {
                // Knobs count from parameter 2, as 0 is the on/off record. Flag bit 0 tells the
                // name record from the value record of the same parameter; name flags of 4 go out
                // as 5.
                appendRecord (body, s, (int) k + 2, (uint8_t) (1 | (texts.knobs[k].nameFlags & 0x0E)), texts.knobs[k].name);
                const auto& knob = texts.knobs[k];
                appendRecord (body, s, (int) k + 2, 0, knob.followsField >= 0 ? followedText (s, knob.followsField) : knob.value);
            }
        }
        return Replies { SimulatedDevice::sysEx (body) };
    });
}

void DeviceDisplay::setSlot (int slot, Slot texts)
{
    std::lock_guard<std::mutex> guard (lock);
    slots[slot] = std::move (texts);
}

void DeviceDisplay::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    slots.clear();
}

std::string DeviceDisplay::followedText (int slot, int field) const
{
    EditBufferBlock block;
    // An edit buffer that cannot be read shows as "?" instead of failing the whole reply.
    if (! block.read (device.getPatches().memory.getEditBuffer()))
        return "?";
    // The field goes out as its plain decimal number, with no unit or scaling.
    return std::to_string (block.getRecordField ((unsigned) slot, (unsigned) field));
}
