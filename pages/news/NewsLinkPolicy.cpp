/*
 * Decides from a link's text alone whether the web view may show it, fetch it as an archive or
 * hand it on as a new window. The link is split into scheme, host, port and path, which are then
 * compared with the NewsHosts settings. Those settings go through the same parser, so both sides
 * have the same letter case and default ports. Text that does not parse is refused, apart from
 * about:blank, and no state is kept between calls.
 */
#include "pages/news/NewsLinkPolicy.h"

#include "online/ServerAddresses.h"

#include <cstdlib>
#include <optional>

#ifndef STRUMWELL_AUDIO_HOST
 #define STRUMWELL_AUDIO_HOST ""
#endif
#ifndef STRUMWELL_VIDEO_HOST
 #define STRUMWELL_VIDEO_HOST ""
#endif

namespace
{
struct Address
{
    std::string scheme, host, path;
    int port = 0;
};

// Changes ASCII letters only, whatever the locale; bytes of other characters pass through as they
// are.
std::string lower (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return text;
}

// The 0 marks a scheme that is not supported, and parse refuses the link on it.
int defaultPort (const std::string& scheme)
{
    return scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
}

// scheme://[user@]host[:port][/path][?query][#fragment], http and https only. Anything else
// (other schemes, a backslash, a bad port, no host) is no address: it matches no host.
std::optional<Address> parse (const std::string& url)
{
    const auto schemeEnd = url.find ("://");
    // Browsers read a backslash in a web address as a slash, so the host found here could differ
    // from the host that is loaded.
    if (schemeEnd == std::string::npos || url.find ('\\') != std::string::npos)
        return std::nullopt;
    Address a;
    a.scheme = lower (url.substr (0, schemeEnd));
    if (defaultPort (a.scheme) == 0)
        return std::nullopt;
    const auto rest = url.substr (schemeEnd + 3);
    const auto authorityEnd = rest.find_first_of ("/?#");
    auto authority = rest.substr (0, authorityEnd);
    // User info must not be taken for the host: "site@other" names the host "other".
    if (const auto at = authority.rfind ('@'); at != std::string::npos)
        authority = authority.substr (at + 1);
    a.port = defaultPort (a.scheme);
    if (const auto colon = authority.rfind (':'); colon != std::string::npos)
    {
        const auto digits = authority.substr (colon + 1);
        // Five digits at most keep atoi within int. "99999" still passes here and is refused by
        // the range check below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of ("0123456789") != std::string::npos)
            return std::nullopt;
        a.port = std::atoi (digits.c_str());
        authority = authority.substr (0, colon);
    }
    a.host = lower (authority);
    if (a.host.empty() || a.port <= 0 || a.port > 65535)
        return std::nullopt;
    // The path stops before a query or fragment: "/embed/1?x=2" gives "/embed/1". With neither,
    // the count is larger than what is left and substr takes the rest.
    if (authorityEnd != std::string::npos && rest[authorityEnd] == '/')
        a.path = rest.substr (authorityEnd, rest.find_first_of ("?#", authorityEnd) - authorityEnd);
    else
        a.path = "/";
    return a;
}

// A setting: an origin, or a bare host name meaning https.
std::optional<Address> parseSetting (const std::string& setting)
{
    if (setting.empty())
        return std::nullopt;
    return parse (setting.find ("://") == std::string::npos ? "https://" + setting : setting);
}

// A setting that is empty or does not parse matches no link.
bool sameOrigin (const Address& a, const std::string& setting)
{
    const auto s = parseSetting (setting);
    return s && a.scheme == s->scheme && a.host == s->host && a.port == s->port;
}

bool onHostOrSubdomain (const Address& a, const std::string& setting)
{
    const auto s = parseSetting (setting);
    if (! s || a.scheme != s->scheme || a.port != s->port)
        return false;
    // For the setting "host", "a.host" matches because a dot stands before the common ending,
    // while "myhost" has a 'y' there and does not.
    return a.host == s->host
           || (a.host.size() > s->host.size() + 1 && a.host.compare (a.host.size() - s->host.size(), s->host.size(), s->host) == 0
               && a.host[a.host.size() - s->host.size() - 1] == '.');
}

// A variable that is set but empty counts as not set, so the built-in value applies.
std::string setting (const char* variable, const char* builtIn)
{
    const char* value = std::getenv (variable);
    return value != nullptr && *value != 0 ? std::string (value) : std::string (builtIn);
}

// The port is always written out, and text that does not parse becomes an empty origin, which
// matches nothing.
std::string originOf (const std::string& url)
{
    const auto a = parse (url);
    return a ? a->scheme + "://" + a->host + ":" + std::to_string (a->port) : std::string();
}
} // namespace

NewsHosts NewsHosts::fromSettings()
{
    const auto addresses = ServerAddresses::fromSettings();
    NewsHosts hosts;
    // The service addresses may carry a path; only their origin is kept for the comparison.
    hosts.site = originOf (addresses.reachabilityUrl);
    hosts.archive = originOf (addresses.archiveBaseUrl);
    hosts.audio = setting ("STRUMWELL_AUDIO_HOST", STRUMWELL_AUDIO_HOST);
    hosts.video = setting ("STRUMWELL_VIDEO_HOST", STRUMWELL_VIDEO_HOST);
    return hosts;
}

namespace NewsLinkPolicy
{
bool isArchiveLink (const juce::String& url)
{
    return url.endsWith (".zip");
}

bool mayFetchArchive (const juce::String& url, const NewsHosts& hosts)
{
    const auto a = parse (url.toStdString());
    return isArchiveLink (url) && a && (sameOrigin (*a, hosts.site) || sameOrigin (*a, hosts.archive));
}

bool mayShow (const juce::String& url, const NewsHosts& hosts)
{
    // This comes before the host checks, as an archive on the site itself would otherwise be
    // shown.
    if (isArchiveLink (url))
        return false;
    if (url == "about:blank")
        return true;
    const auto a = parse (url.toStdString());
    if (! a)
        return false;
    // The site may show any path, the player hosts only paths that begin with their player prefix.
    return sameOrigin (*a, hosts.site) || (onHostOrSubdomain (*a, hosts.audio) && a->path.rfind ("/player", 0) == 0)
           || (onHostOrSubdomain (*a, hosts.video) && a->path.rfind ("/embed", 0) == 0);
}

NewWindow forNewWindow (const juce::String& url, const NewsHosts& hosts)
{
    const auto a = parse (url.toStdString());
    if (! a)
        return NewWindow::ignore;
    if (sameOrigin (*a, hosts.archive))
        return NewWindow::loadHere;
    if (onHostOrSubdomain (*a, hosts.audio))
        return NewWindow::openInBrowser;
    return NewWindow::ignore;
}
} // namespace NewsLinkPolicy
