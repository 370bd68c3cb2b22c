#pragma once

#include <string>

// Where a redirect leads: the "Location" a server sent, resolved against the address that
// was asked for. Only http and https addresses are followed; anything else (another scheme, a
// control character or white space inside, no host) gives an empty text, and the request fails.
namespace RedirectAddress
{
std::string resolve (const std::string& from, const std::string& location);
bool isHttp (const std::string& address);
} // namespace RedirectAddress
