/*
 * Turns hexadecimal id text into 32-bit numbers; the conversions' exceptions for missing digits or
 * overflow become false, and id then keeps its old value.
 */
#include "online/ServerIds.h"

#include <stdexcept>
#include <string>

bool parseModelId (const juce::String& text, uint32_t& id)
{
    try
    {
        // Where unsigned long has 64 bits the cast drops the upper half: "16E001000" gives
        // 0x6E001000.
        id = (uint32_t) std::stoul (text.toStdString(), nullptr, 16);
        return true;
    }
    catch (const std::logic_error&)
    {
        return false;
    }
}

bool parseEffectId (const juce::String& text, uint32_t& id)
{
    try
    {
        id = (uint32_t) std::stol (text.toStdString(), nullptr, 16);
        return true;
    }
    catch (const std::logic_error&)
    {
        return false;
    }
}
