#pragma once

#include <string>

// One entry of the server's application-version list.
struct AppVersion
{
    std::string appName;
    std::string appVersionWin; // the other desktop platform's version; stored, not read
    std::string appVersionMac; // compared with the running application's version
};
