#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Hexadecimal ids of the server lists ("6E001000", "0x6e001000", leading white space allowed;
// the first non-hex character ends the number). False when the text does not start with a
// hex digit or the number does not fit 64 bits; the result keeps the low 32 bits.
bool parseModelId (const juce::String& text, uint32_t& id);
// The same for effect ids, which are read as signed numbers.
bool parseEffectId (const juce::String& text, uint32_t& id);

// Whether a name from a server list may become one part of a local path: not empty, not "." or
// "..", and without a "/" or "\".
bool isSafePathPart (const std::string& name);

// The last path part of an address, a trailing "/" ignored ("http://h/a/VIC_X/" gives "VIC_X").
std::string lastPathPart (std::string address);

// Parses a list text. False when it is not JSON at all (an error page, a blank or cut-off body):
// such a text is refused, where a JSON text of the wrong shape is only warned about.
bool parseListText (const juce::String& text, juce::var& root);

// What a list text holds: not JSON (or empty), JSON without the array the list is made of (the
// key's, or with no key the whole text as an array), or the array.
enum class ListShape
{
    notJson,
    withoutList,
    withList
};
ListShape listShape (const juce::String& text, const char* arrayKey);
