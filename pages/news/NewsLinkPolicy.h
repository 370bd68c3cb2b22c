#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The four hosts the News page trusts. site and archive are origins ("https://host[:port]"); audio
// and video are origins or bare host names (then https on its default port). An empty value
// trusts nothing.
struct NewsHosts
{
    std::string site, archive, audio, video;

    // The build's settings: the web site and archive of the online services, and the player
    // hosts STRUMWELL_AUDIO_HOST and STRUMWELL_VIDEO_HOST, each overridable by the environment
    // variable of the same name.
    static NewsHosts fromSettings();
};

// What the web view may load, fetch and open. Hosts are compared with scheme and port, case
// aside; a sub-domain of a player host matches at a dot boundary only.
namespace NewsLinkPolicy
{
// A link the page downloads as a patch archive instead of showing it (".zip", case-sensitive).
bool isArchiveLink (const juce::String& url);
// Whether an archive link may be downloaded: from the web site or the archive host only.
bool mayFetchArchive (const juce::String& url, const NewsHosts& hosts);
// Whether the web view may navigate to url (an archive link never: it is fetched instead).
bool mayShow (const juce::String& url, const NewsHosts& hosts);

enum class NewWindow
{
    loadHere,       // the archive host: in this web view
    openInBrowser,  // the audio service: in the system's browser
    ignore
};
NewWindow forNewWindow (const juce::String& url, const NewsHosts& hosts);
} // namespace NewsLinkPolicy
