// The News page judges every address a web page asks for.
#include "FuzzTarget.h"
#include "pages/news/NewsLinkPolicy.h"

// Puts one address through the policy with a fixed set of hosts and then with none, checking that
// fetching and showing stay apart and that both depend on configured hosts.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto url = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const NewsHosts hosts { "https://news.example", "http://127.0.0.1:8765", "sound.example", "https://video.example" };
    const bool archive = NewsLinkPolicy::isArchiveLink (url);
    const bool fetched = NewsLinkPolicy::mayFetchArchive (url, hosts);
    const bool shown = NewsLinkPolicy::mayShow (url, hosts);
    // Fetching implies an archive link, but not the reverse: an archive link on another host may
    // be refused.
    fuzzCheck (! fetched || archive, "only archive links are fetched");
    fuzzCheck (! (archive && shown), "an archive link is never shown");
    (void) NewsLinkPolicy::forNewWindow (url, hosts);
    // Nothing is trusted without configured hosts.
    fuzzCheck (! NewsLinkPolicy::mayFetchArchive (url, NewsHosts {}), "no archive host, no archive");
    // The blank page is the one address allowed without hosts.
    fuzzCheck (! NewsLinkPolicy::mayShow (url, NewsHosts {}) || url == "about:blank", "no host, nothing shown");
    return 0;
}
