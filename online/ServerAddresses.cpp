/*
 * Builds the server addresses from two roots, each taken from the environment or else from the
 * value set at build time. Trailing slashes are stripped before the fixed parts are added, so a
 * root may be given with or without them.
 */
#include "online/ServerAddresses.h"

#include <cstdlib>

#ifndef STRUMWELL_SITE_URL
 #define STRUMWELL_SITE_URL "http://127.0.0.1:8765/"
#endif
#ifndef STRUMWELL_ARCHIVE_URL
 #define STRUMWELL_ARCHIVE_URL "http://127.0.0.1:8765"
#endif

namespace
{
std::string withoutTrailingSlashes (std::string text)
{
    while (! text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

std::string setting (const char* variable, const char* builtIn)
{
    // A variable that is set but empty counts as unset.
    const char* value = std::getenv (variable);
    return value != nullptr && *value != 0 ? std::string (value) : std::string (builtIn);
}
} // namespace

ServerAddresses ServerAddresses::forHosts (const std::string& siteUrl, const std::string& archiveOrigin)
{
    ServerAddresses a;
    a.reachabilityUrl = withoutTrailingSlashes (siteUrl) + "/";
    a.archiveBaseUrl = withoutTrailingSlashes (archiveOrigin) + "/archive/STRUMWELL/";
    // The folders below extend archiveBaseUrl, so it must be set before them.
    a.colorIconBaseUrl = a.archiveBaseUrl + "ColorSvg/";
    a.firmwareBaseUrl = a.archiveBaseUrl + "FirmwareUpdate/";
    a.vdlBaseUrl = a.archiveBaseUrl + "VDLF7_2/";
    a.emulationBaseUrl = a.archiveBaseUrl + "TRX/";
    return a;
}

ServerAddresses ServerAddresses::fromSettings()
{
    return forHosts (setting ("STRUMWELL_SITE_URL", STRUMWELL_SITE_URL),
                     setting ("STRUMWELL_ARCHIVE_URL", STRUMWELL_ARCHIVE_URL));
}
