/*
 * Pins down which links the news view may show, which archives may be fetched, what a link asking
 * for a new window does, and where the host settings come from. The policy checks are plain calls
 * that take a link and, where the host matters, a NewsHosts value, so tables of literal cases
 * suffice and nothing is loaded. The last test reads the environment and needs the test main to
 * have set the site first.
 */
#include "pages/news/NewsBrowserComponent.h"
#include "pages/news/NewsLinkPolicy.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
NewsHosts hosts()
{
    // Site, archive, audio player and video player, in that order. The audio entry is a bare host
    // and the video entry has its scheme, so the tables cover both spellings.
    return { "https://news.vexo.example", "http://127.0.0.1:8765", "sound.example", "https://video.example" };
}
} // namespace

TEST (NewsLinkPolicy, WhatTheWebViewMayShow)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    // The site must match in scheme, host and port: 443 is the https default and passes, 8443 does
    // not. Player hosts also admit subdomains, but only under /player/ for audio and /embed/ for
    // video. The .zip row is refused while .ZIP passes because the archive ending is compared with
    // case, so the latter counts as an ordinary site page.
    const Case cases[] = {
        { "about:blank", true },
        { "https://news.vexo.example/en/strumwell-news/", true },
        { "https://news.vexo.example:443/ja/", true },
        { "https://NEWS.vexo.example/x", true },
        { "https://news.vexo.example:8443/en/", false },
        { "http://news.vexo.example/en/", false },
        { "https://evil.example/?next=https://news.vexo.example/", false },
        { "https://evil.example/https://news.vexo.example/", false },
        { "https://news.vexo.example.evil.example/", false },
        { "https://news.vexo.example@evil.example/", false },
        { "https://www.news.vexo.example/", false },
        { "https://sound.example/player/1", true },
        { "https://w.sound.example/player?url=x", true },
        { "https://sound.example/tracks/1", false },
        { "https://badsound.example/player/1", false },
        { "http://sound.example/player/1", false },
        { "https://video.example/embed/abc", true },
        { "https://www.video.example/embed/abc", true },
        { "https://video.example/watch?v=abc", false },
        { "https://video.example/player/1", false },
        { "https://sound.example/embed/1", false },
        { "https://news.vexo.example/patches/set.zip", false },
        { "https://news.vexo.example/patches/set.ZIP", true },
        { "https://evil.example/patches/set.ZIP", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https:///nohost", false },
        { "https://news.vexo.example:99999/", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NewsLinkPolicy::mayShow (c.url, hosts()), c.allowed) << c.url;
}

TEST (NewsLinkPolicy, ArchivesComeFromTheSiteOrTheArchiveHostOnly)
{
    struct Case
    {
        const char* url;
        bool archive, fetched;
    };
    // The archive column depends on the ending of the whole link, so ?x=1 after .zip makes it
    // false. The fetched column also needs the origin of the site or the archive host: the
    // loopback link without a port means 80, not 8765, and localhost is not taken for the numeric
    // form.
    const Case cases[] = {
        { "https://news.vexo.example/patches/My%20Set.zip", true, true },
        { "http://127.0.0.1:8765/news/patches/Single.zip", true, true },
        { "http://127.0.0.1/news/patches/Single.zip", true, false },
        { "http://localhost:8765/news/patches/Single.zip", true, false },
        { "https://127.0.0.1:8765/news/patches/Single.zip", true, false },
        { "https://sound.example/player/a.zip", true, false },
        { "https://evil.example/?from=https://news.vexo.example/a.zip", true, false },
        { "https://news.vexo.example/patches/set.ZIP", false, false },
        { "https://news.vexo.example/patches/set.zip?x=1", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (NewsLinkPolicy::isArchiveLink (c.url), c.archive) << c.url;
        EXPECT_EQ (NewsLinkPolicy::mayFetchArchive (c.url, hosts()), c.fetched) << c.url;
    }
}

TEST (NewsLinkPolicy, NewWindowsAndEmptyHostSettings)
{
    using W = NewsLinkPolicy::NewWindow;
    EXPECT_EQ (NewsLinkPolicy::forNewWindow ("http://127.0.0.1:8765/news/patches/Single.zip", hosts()), W::loadHere);
    EXPECT_EQ (NewsLinkPolicy::forNewWindow ("https://m.sound.example/tracks/1", hosts()), W::openInBrowser);
    EXPECT_EQ (NewsLinkPolicy::forNewWindow ("https://video.example/embed/abc", hosts()), W::ignore);
    EXPECT_EQ (NewsLinkPolicy::forNewWindow ("https://news.vexo.example/en/", hosts()), W::ignore);

    // An empty host must match nothing rather than everything; about:blank needs no host and stays
    // allowed.
    const NewsHosts none {};
    for (const char* url : { "https://news.vexo.example/en/", "https://sound.example/player/1", "https://video.example/embed/a" })
        EXPECT_FALSE (NewsLinkPolicy::mayShow (url, none)) << url;
    EXPECT_TRUE (NewsLinkPolicy::mayShow ("about:blank", none));
    EXPECT_EQ (NewsLinkPolicy::forNewWindow ("https://sound.example/x", none), W::ignore);
}

TEST (NewsLinkPolicy, TheSettingsAndTheirEnvironmentOverrides)
{
    setenv ("STRUMWELL_AUDIO_HOST", "sound.example", 1);
    unsetenv ("STRUMWELL_VIDEO_HOST");
    const auto hosts = NewsHosts::fromSettings();
    // The variable is cleared before the checks; hosts keeps its own value, while the second
    // fromSettings call reads the environment afresh and finds none.
    unsetenv ("STRUMWELL_AUDIO_HOST");
    EXPECT_EQ (hosts.audio, "sound.example");
    EXPECT_EQ (hosts.video, "") << "no player host unless configured";
    EXPECT_EQ (NewsHosts::fromSettings().audio, "");
    // The test main points the web site at the fixture server.
    EXPECT_EQ (hosts.site.rfind ("http://127.0.0.1:", 0), 0u) << hosts.site;
    EXPECT_EQ (hosts.archive, hosts.site);
    EXPECT_EQ (NewsBrowserComponent::newsPageFor ("en", hosts), juce::String (hosts.site + "/en/strumwell-news/"));
    EXPECT_EQ (NewsBrowserComponent::newsPageFor ("de", hosts), juce::String (hosts.site + "/ja/strumwell-news/"));
}
