#include "online/RedirectAddress.h"

#include <algorithm>
#include <cctype>

namespace
{
std::string lowered (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

// The scheme of an address ("http" of "http://h/"), or empty when it names none.
std::string schemeOf (const std::string& address)
{
    if (address.empty() || ! std::isalpha ((unsigned char) address[0]))
        return {};
    for (size_t i = 1; i < address.size(); ++i)
    {
        const auto c = (unsigned char) address[i];
        if (c == ':')
            return lowered (address.substr (0, i));
        if (! std::isalnum (c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return {};
}

// "http://host:port" of an absolute http address.
std::string originOf (const std::string& address)
{
    const auto start = address.find ("://") + 3;
    const auto end = address.find_first_of ("/?#", start);
    return address.substr (0, end);
}

std::string withoutFragment (const std::string& address)
{
    return address.substr (0, address.find ('#'));
}
} // namespace

namespace RedirectAddress
{
bool isHttp (const std::string& address)
{
    const auto scheme = schemeOf (address);
    if (scheme != "http" && scheme != "https")
        return false;
    if (address.compare (scheme.size(), 3, "://") != 0)
        return false;
    // A host must follow (an empty one, "http:///x", names nothing).
    const auto hostStart = scheme.size() + 3;
    return hostStart < address.size() && address.find_first_of ("/?#", hostStart) != hostStart;
}

std::string resolve (const std::string& from, const std::string& location)
{
    if (! isHttp (from))
        return {};
    const auto unusable = [] (unsigned char c) { return c <= ' ' || c == 0x7f; };
    if (std::any_of (from.begin(), from.end(), unusable))
        return {}; // the address asked for is no address either
    // Surrounding white space is the header's; inside, nothing below '!' or DEL is taken.
    const auto first = location.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    const auto last = location.find_last_not_of (" \t\r\n");
    const auto target = withoutFragment (location.substr (first, last - first + 1));
    if (std::any_of (target.begin(), target.end(), unusable))
        return {};
    if (target.empty())
        return withoutFragment (from);

    std::string resolved;
    if (target.rfind ("//", 0) == 0)
        resolved = schemeOf (from) + ":" + target;
    else if (! schemeOf (target).empty())
        resolved = target;
    else if (target.front() == '/')
        resolved = originOf (from) + target;
    else
    {
        const auto base = withoutFragment (from);
        if (target.front() == '?')
            resolved = base.substr (0, base.find ('?')) + target;
        else
        {
            // Relative to the folder of the path asked for.
            const auto path = base.substr (0, base.find ('?'));
            const auto origin = originOf (path);
            const auto slash = path.rfind ('/');
            resolved = (slash == std::string::npos || slash < origin.size() ? origin + "/" : path.substr (0, slash + 1)) + target;
        }
    }
    return isHttp (resolved) ? resolved : std::string();
}
} // namespace RedirectAddress
