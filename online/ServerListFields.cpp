#include "online/ServerListFields.h"

#include <stdexcept>
#include <string>

namespace
{
// A hexadecimal id ("0x" and leading white space allowed, the first other character ends it);
// false when the text holds none.
template <typename Convert>
bool parseHexId (const juce::String& text, uint32_t& id, Convert convert)
{
    try
    {
        id = (uint32_t) convert (text.toStdString(), nullptr, 16);
        return true;
    }
    catch (const std::logic_error&)
    {
        return false;
    }
}
} // namespace

bool parseModelId (const juce::String& text, uint32_t& id)
{
    return parseHexId (text, id, [] (const std::string& t, size_t* end, int base) { return std::stoul (t, end, base); });
}

bool parseEffectId (const juce::String& text, uint32_t& id)
{
    // Effect ids are read as signed numbers, model ids as unsigned ones; both keep the low 32 bits.
    return parseHexId (text, id, [] (const std::string& t, size_t* end, int base) { return std::stol (t, end, base); });
}

bool isSafePathPart (const std::string& name)
{
    return ! name.empty() && name != "." && name != ".." && name.find_first_of ("/\\") == std::string::npos
           && name.find ('\0') == std::string::npos;
}

std::string lastPathPart (std::string address)
{
    if (! address.empty() && address.back() == '/')
        address.pop_back();
    const auto slash = address.find_last_of ('/');
    return slash == std::string::npos ? address : address.substr (slash + 1);
}

bool parseListText (const juce::String& text, juce::var& root)
{
    root = juce::var();
    if (juce::JSON::parse (text, root).failed())
        return false;
    return root.isObject() || root.isArray();
}

ListShape listShape (const juce::String& text, const char* arrayKey)
{
    juce::var root;
    if (text.isEmpty() || ! parseListText (text, root))
        return ListShape::notJson;
    const auto& list = arrayKey == nullptr ? root : root.getProperty (arrayKey, {});
    return list.isArray() ? ListShape::withList : ListShape::withoutList;
}
