/*
 * Serves the simulated device's product figures and its list of effects. The list is read step by
 * step: one request rewinds a cursor, and each further one takes the next effect until an end
 * message tells that there are no more. The cursor belongs to the list, not to a reader, so two
 * readers at once would share it. The mutex guards effects, cursor and product figures; faults can
 * be injected into the product and rewind steps.
 */
#include "sim/patches/DeviceEffectList.h"

#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

namespace
{
constexpr uint8_t M = manufacturerId;
constexpr size_t nameLength = 14;

void append (std::vector<uint8_t>& body, const std::vector<uint8_t>& more)
{
    for (auto b : more)
        body.push_back (b);
}

void appendParam (std::vector<uint8_t>& body, const DeviceEffectList::Param& p)
{
    // A parameter takes 2 + 2 + 2 + 5 = 11 bytes. Two groups carry 14 bits, which is why the first
    // three values must stay below 16384.
    append (body, DeviceCodec::toGroups (p.a, 2));
    append (body, DeviceCodec::toGroups (p.b, 2));
    append (body, DeviceCodec::toGroups (p.c, 2));
    append (body, DeviceCodec::toGroups (p.flags, 5));
}
} // namespace

DeviceEffectList::DeviceEffectList (SimulatedDevice& device, StepFaults& f) : faults (f)
{
    registerHandlers (device);
}

void DeviceEffectList::setEffects (std::vector<Effect> newEffects)
{
    std::lock_guard<std::mutex> guard (lock);
    effects = std::move (newEffects);
    // The cursor may lie beyond the end of a shorter new list, so a replaced list is read from its
    // start.
    next = 0;
}

std::vector<DeviceEffectList::Effect> DeviceEffectList::getEffects() const
{
    std::lock_guard<std::mutex> guard (lock);
    return effects;
}

void DeviceEffectList::setProduct (const Product& newProduct)
{
    std::lock_guard<std::mutex> guard (lock);
    product = newProduct;
}

DeviceEffectList::Product DeviceEffectList::getProduct() const
{
    std::lock_guard<std::mutex> guard (lock);
    return product;
}

juce::MidiMessage DeviceEffectList::effectMessage (const Effect& effect)
{
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x64, 0x06 };
    // The name field is 14 bytes, filled with zeros; a name of full length has no closing zero.
    for (size_t i = 0; i < nameLength; ++i)
        body.push_back (i < effect.fileName.size() ? (uint8_t) (effect.fileName[i] & 0x7F) : (uint8_t) 0);
    for (auto b : effect.record)
        body.push_back (b & 0x7F);
    body.push_back (effect.byte & 0x7F);
    // It has the size of a parameter, so an effect with two parameters carries three records: 5 +
    // 14 + 16 + 1 + 33 = 69 bytes in the body. A reader has to skip the first.
    appendParam (body, Param { 0x7F, 0, 0, 0 }); // the leading record
    for (const auto& p : effect.params)
        appendParam (body, p);
    return SimulatedDevice::sysEx (body);
}

void DeviceEffectList::registerHandlers (SimulatedDevice& device)
{
    using Request = SimulatedDevice::Request;
    using Replies = SimulatedDevice::Replies;
    using Step = StepFaults::Step;

    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x11 }), [this] (const Request&) {
        // A drop goes before a status, and either one replaces the figures altogether.
        const auto fault = faults.find (Step::ProductInfo);
        if (fault.drop)
            return Replies {};
        if (fault.status.has_value())
            return Replies { SimulatedDevice::statusReply (*fault.status) };
        std::lock_guard<std::mutex> guard (lock);
        std::vector<uint8_t> body { M, 0x00, 0x6E, 0x64, 0x10 };
        // The capacity needs two groups: 1000 is 7 * 128 + 104 and goes out as 68 07.
        append (body, DeviceCodec::toGroups (product.capacity, 2));
        body.push_back (product.unused & 0x7F);
        body.push_back (product.windowWidth & 0x7F);
        body.push_back (product.bass & 0x7F);
        return Replies { SimulatedDevice::sysEx (body) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x04 }), [this] (const Request&) {
        const auto fault = faults.find (Step::ParamInfo);
        // A dropped request returns before the rewind, so the cursor stays where it was.
        if (fault.drop)
            return Replies {};
        std::lock_guard<std::mutex> guard (lock);
        // The rewind also happens when a fault status is sent, so requests after a reported
        // failure still start at the first effect.
        next = 0;
        return Replies { SimulatedDevice::statusReply (fault.status.value_or (0)) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x05 }), [this] (const Request&) {
        std::lock_guard<std::mutex> guard (lock);
        // With two effects, the third request gets the end message, and so do later ones until a
        // rewind or a new list. An empty list answers with it at once.
        if (next >= effects.size())
            return Replies { SimulatedDevice::sysEx ({ M, 0x00, 0x6E, 0x64, 0x07 }) };
        // The cursor moves when the answer is built, so an effect is not repeated without a
        // rewind.
        return Replies { effectMessage (effects[next++]) };
    });
}
