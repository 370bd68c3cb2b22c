#pragma once

#include <string>

// The maker's two endpoints and the archive's sub-folders. Every folder address ends with "/"
// so that a file name can follow directly.
struct ServerAddresses
{
    std::string reachabilityUrl;   // root of the web site, tested for reachability
    std::string archiveBaseUrl;    // base of every server list
    std::string colorIconBaseUrl;  // colour-icon archives
    std::string firmwareBaseUrl;   // firmware archives
    std::string vdlBaseUrl;        // effect-module archives
    std::string emulationBaseUrl;  // the emulatable-model list

    // siteUrl: the web site's root; archiveOrigin: scheme and host of the archive (with port).
    static ServerAddresses forHosts (const std::string& siteUrl, const std::string& archiveOrigin);

    // The build's settings, each overridable by the environment variable of the same name
    // (STRUMWELL_SITE_URL, STRUMWELL_ARCHIVE_URL).
    static ServerAddresses fromSettings();
};
