#include "online/ServerListFields.h"

#include <stdexcept>
#include <string>

bool parseModelId (const juce::String& text, uint32_t& id)
{
    try
    {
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
