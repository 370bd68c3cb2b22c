/*
 * Shows the news view in real windows and judges it by the colour the X server displays, so it
 * needs a display. Loads and paints arrive through the message loop, which is why the checks pump
 * it until a colour, a finished address or a request count appears. The first test uses the window
 * shared with other tests, while the other two build their own window and fixture server. Those
 * two keep the view until its reports have been taken, as destroying it earlier can block.
 */
#include "SharedWindow.h"

#include "app/shell/MainWindow.h"
#include "app/demo/ScreenGrab.h"
#include "app/demo/ScreenshotTaker.h"
#include "pages/NavBarComponent.h"
#include "pages/NewsPageComponent.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/DebugLog.h"
#include "support/FixtureServer.h"
#include "support/TestEnvironment.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using strumwell::test::runMessageLoopUntil;
using strumwell::test::sharedWindow;

namespace
{
// The colour in the middle of the web view, as the X server shows it.
juce::Colour shownColour (juce::Component& view)
{
    // A 4 by 4 square whose pixel (2, 2) is the centre itself. A failed grab gives the default
    // transparent black, which is near neither page colour.
    const auto centre = view.getScreenBounds().getCentre();
    const auto shot = ScreenGrab::grab ({ centre.x - 2, centre.y - 2, 4, 4 });
    return shot.isValid() ? shot.getPixelAt (2, 2) : juce::Colour();
}

bool near (juce::Colour a, juce::Colour b)
{
    // Each channel may be off by up to 11: red 189 counts as the English 200, 188 does not. The
    // two page colours differ by 150 in red, so they cannot be confused.
    return std::abs (a.getRed() - b.getRed()) < 12 && std::abs (a.getGreen() - b.getGreen()) < 12
           && std::abs (a.getBlue() - b.getBlue()) < 12;
}

// Waits until the page has loaded and the X server shows its colour.
bool showsColour (juce::Component& view, juce::Colour expected, int timeoutMs = 20000)
{
    return runMessageLoopUntil ([&] { return near (shownColour (view), expected); }, timeoutMs);
}

const juce::Colour english (0xc8, 0x32, 0x32), japanese (0x32, 0x46, 0xc8);

juce::String describe (juce::Colour c)
{
    return juce::String (c.getRed()) + "," + juce::String (c.getGreen()) + "," + juce::String (c.getBlue());
}
} // namespace

TEST (NewsPageWindowed, StartsOnTheNewsPageAndComesBackAfterAPageSwitch)
{
    auto& window = sharedWindow();
    auto& bar = window.getContent().getNavBar();
    bar.selectPage (NavBarComponent::newsPage, true);
    auto& page = window.getContent().getNewsPage();
    auto* view = page.getBrowser().getWebView();
    ASSERT_NE (view, nullptr) << "a display, so a web view";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getBrowser().getLastFinishedUrl().endsWith ("/en/strumwell-news/"); },
                                      30000))
        << page.getBrowser().getLastFinishedUrl();
    EXPECT_TRUE (showsColour (*view, english)) << describe (shownColour (*view));
    strumwell::test::saveSharedWindowPicture ("news-page");

    bar.selectPage (NavBarComponent::patchPage, true);
    runMessageLoopUntil ([] { return false; }, 300);
    // Looks at the browser component rather than the web view: its place on the screen must no
    // longer show the page.
    EXPECT_FALSE (near (shownColour (page.getBrowser()), english)) << "the view goes with its page";
    bar.selectPage (NavBarComponent::newsPage, true);
    EXPECT_TRUE (showsColour (*view, english, 10000)) << "the view comes back: " << describe (shownColour (*view));
}

TEST (NewsPageWindowed, TheJapaneseSettingStartsOnTheJapanesePage)
{
    strumwell::test::FixtureServer server (STRUMWELL_FIXTURE_DIR "/server");
    auto* settings = getApplicationProperties().getUserSettings();
    const auto language = settings->getValue ("language", "en");
    // The language is changed only while the component is constructed and put back at once, so
    // later tests do not inherit it. The Japanese page must still come, so the choice has to be
    // made in the constructor.
    settings->setValue ("language", "ja");
    const NewsHosts hosts { server.origin(), server.origin(), "", "" };
    juce::DocumentWindow window ("News", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    auto* browser = new NewsBrowserComponent (nullptr, hosts);
    settings->setValue ("language", language);
    browser->setSize (600, 400);
    // The window takes ownership, so browser must not be deleted here and is invalid once the
    // window goes.
    window.setContentOwned (browser, true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    ASSERT_NE (browser->getWebView(), nullptr);
    EXPECT_TRUE (showsColour (*browser->getWebView(), japanese)) << describe (shownColour (*browser->getWebView()));
    EXPECT_EQ (server.requestCount ("/ja/strumwell-news/"), 1);
    // Zero English requests show that the right page was asked for first, not corrected
    // afterwards.
    EXPECT_EQ (server.requestCount ("/en/strumwell-news/"), 0);
    // Its process's reports are all taken before the view goes (see below).
    runMessageLoopUntil ([&] { return browser->getLastFinishedUrl().contains ("/ja/"); }, 5000);
    runMessageLoopUntil ([] { return false; }, 300);
}

// Whether WebKitGTK asks the program about a link aimed at a named frame (JUCE passes on only
// the navigations its policy callback sees without a frame name). The README says what this
// test shows.
TEST (NewsPageWindowed, ANavigationIntoANamedFrameIsAskedAbout)
{
    std::mutex lock;
    std::vector<std::string> lines;
    // The lock keeps the sink and refused() apart should a line be logged from another thread. The
    // sink refers to locals, so it has to be removed before the test ends.
    setDebugLogSink ([&] (const std::string& line) {
        std::lock_guard<std::mutex> guard (lock);
        lines.push_back (line);
    });
    const auto refused = [&] {
        std::lock_guard<std::mutex> guard (lock);
        for (const auto& line : lines)
            if (line.find ("Refused the page") != std::string::npos && line.find ("into-frame") != std::string::npos)
                return true;
        return false;
    };

    strumwell::test::FixtureServer server (STRUMWELL_FIXTURE_DIR "/server");
    const NewsHosts hosts { server.origin(), server.origin(), "", "" };
    juce::DocumentWindow window ("News", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    auto* browser = new NewsBrowserComponent (nullptr, hosts);
    browser->setSize (600, 400);
    window.setContentOwned (browser, true);
    window.setVisible (true);
    browser->goToURL (server.origin() + "/news/frames.html");
    // Stops at either outcome, a logged refusal or a request for the framed page, so a wrong
    // result is seen without the full 15 seconds.
    runMessageLoopUntil ([&] { return refused() || server.requestCount ("/news/fw152.html") > 0; }, 15000);
    // The web view is not destroyed while its process still reports: JUCE's view waits for the
    // message thread to take each report, and its destructor waits for that wait.
    runMessageLoopUntil ([&] { return browser->getLastFinishedUrl().contains ("frames.html"); }, 5000);
    runMessageLoopUntil ([] { return false; }, 500);
    setDebugLogSink ({});
    EXPECT_EQ (server.requestCount ("/news/frames.html"), 1);
    EXPECT_TRUE (refused()) << "not asked about the frame's link";
    EXPECT_EQ (server.requestCount ("/news/fw152.html"), 0) << "the frame loaded another host's page";
}
