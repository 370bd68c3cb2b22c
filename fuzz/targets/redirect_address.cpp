// A redirect's "Location" comes from the server: it is resolved against the address asked for,
// and only an http or https address comes out.
#include "FuzzTarget.h"
#include "online/RedirectAddress.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    // The first line is the address asked for, the rest the Location.
    const auto newline = input.find ('\n');
    const auto from = newline == std::string::npos ? std::string ("http://127.0.0.1:8765/archive/list.lst")
                                                   : input.substr (0, newline);
    const auto location = newline == std::string::npos ? input : input.substr (newline + 1);
    const auto resolved = RedirectAddress::resolve (from, location);
    fuzzCheck (resolved.empty() || RedirectAddress::isHttp (resolved), "only http and https are followed");
    fuzzCheck (resolved.find_first_of (std::string (" \t\r\n\0", 5)) == std::string::npos, "no white space or NUL");
    if (! resolved.empty())
        fuzzCheck (RedirectAddress::resolve (resolved, "#") == resolved, "a resolved address holds no fragment and resolves to itself");
    return 0;
}
