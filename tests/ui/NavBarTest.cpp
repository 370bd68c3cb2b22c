/*
 * Tests the navigation bar on its own, without the main window: where the page buttons sit, when a
 * page change is announced, and which page counts as selected. The last test covers the fetcher
 * for device pictures, which downloads from the fixture server and falls back to the cache. The
 * tests call the bar directly and run the message loop only where a notification or download has
 * to arrive.
 */
#include "UiTestEnvironment.h"

#include "online/Cache.h"
#include "pages/NavBarComponent.h"
#include "pages/navbar/DevicePictureFetcher.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>

using strumwell::test::runMessageLoopUntil;

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

int xOf (NavBarComponent& bar, NavBarComponent::Page page)
{
    return bar.getButton (page).getX();
}
} // namespace

TEST (NavBar, PageRowIsCentredAndMakesRoomForIr)
{
    struct Case
    {
        int width;
        bool withIr;
        int effect, patch, ir, editor, news;
    };
    // The numbers follow from buttons 72 wide with gaps of 40. Four take 4 * 72 + 3 * 40 = 408, so
    // at width 1280 the row starts at (1280 - 408) / 2 = 436; five take 520 and start at 380. The
    // -1 marks a position that is not checked.
    const Case cases[] = {
        { 1280, false, 436, 548, -1, 660, 772 },
        { 1280, true, 380, 492, 604, 716, 828 },
        { 1140, false, 366, 478, -1, 590, 702 },
        { 1140, true, 310, 422, 534, 646, 758 },
    };
    NavBarComponent bar;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + (c.withIr ? " with IR" : " without IR"));
        bar.getButton (NavBarComponent::irPage).setVisible (c.withIr);
        bar.setSize (c.width, 98);
        // Called explicitly because setSize does nothing when the size stays the same, as between
        // the first two rows, where only the visibility of IR changes.
        bar.resized();
        EXPECT_EQ (xOf (bar, NavBarComponent::effectPage), c.effect);
        EXPECT_EQ (xOf (bar, NavBarComponent::patchPage), c.patch);
        if (c.withIr)
        {
            EXPECT_EQ (xOf (bar, NavBarComponent::irPage), c.ir);
        }
        EXPECT_EQ (xOf (bar, NavBarComponent::editorPage), c.editor);
        EXPECT_EQ (xOf (bar, NavBarComponent::newsPage), c.news);
        // The x positions were checked above, so they are set to 0 here and one rectangle covers
        // the top edge and size of all four buttons.
        for (auto page : { NavBarComponent::effectPage, NavBarComponent::patchPage, NavBarComponent::editorPage, NavBarComponent::newsPage })
            EXPECT_EQ (bar.getButton (page).getBounds().withX (0), juce::Rectangle<int> (0, 24, 72, 72));
        // This picture keeps its distance from the right edge: x is 1234 at width 1280 and 1094 at
        // 1140.
        EXPECT_EQ (bar.getConnectionPicture().getBounds(), juce::Rectangle<int> (c.width - 46, 60, 30, 20));
    }
    EXPECT_EQ (bar.getEjectButton().getBounds(), juce::Rectangle<int> (292, 46, 14, 14));
    EXPECT_EQ (bar.getReloadButton().getBounds(), bar.getEjectButton().getBounds());
    EXPECT_EQ (bar.getEmulationButton().getBounds(), juce::Rectangle<int> (166, 12, 80, 19));
    EXPECT_EQ (bar.getDevicePicture().getBounds(), juce::Rectangle<int> (32, 8, 255, 87));
}

TEST (NavBar, PageClicksAnnounceOnlyAChange)
{
    NavBarComponent bar;
    ChangeCounter counter;
    bar.addChangeListener (&counter);
    EXPECT_EQ (bar.getSelectedPage(), NavBarComponent::effectPage);
    EXPECT_TRUE (bar.getButton (NavBarComponent::effectPage).getToggleState());

    // The handler is called directly, so the click itself takes effect at once and only the
    // announcement is left to the message loop.
    bar.buttonClicked (&bar.getButton (NavBarComponent::effectPage));
    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (counter.count, 0) << "the page already on";

    bar.buttonClicked (&bar.getButton (NavBarComponent::newsPage));
    EXPECT_EQ (counter.count, 0) << "asynchronous";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.count == 1; }, 2000));
    EXPECT_EQ (bar.getSelectedPage(), NavBarComponent::newsPage);
    // Counts the lit buttons, the IR button included, to show that selecting News switched Effect
    // off.
    int on = 0;
    for (auto page : { NavBarComponent::effectPage, NavBarComponent::patchPage, NavBarComponent::editorPage, NavBarComponent::newsPage, NavBarComponent::irPage })
        on += bar.getButton (page).getToggleState() ? 1 : 0;
    EXPECT_EQ (on, 1);

    // selectEffectPage has switched when it returns; a second call changes nothing.
    bar.selectEffectPage();
    // No loop has run since the call, so this announcement was delivered synchronously, unlike the
    // one for a click.
    EXPECT_EQ (counter.count, 2);
    EXPECT_EQ (bar.getSelectedPage(), NavBarComponent::effectPage);
    bar.selectEffectPage();
    EXPECT_EQ (counter.count, 2);
    // The counter is declared after the bar and destroyed before it, so it has to be taken off the
    // list first.
    bar.removeChangeListener (&counter);
}

TEST (NavBar, SelectedPageByPriority)
{
    using P = NavBarComponent;
    struct Case
    {
        std::vector<P::Page> on;
        P::Page expected;
    };
    // Each row from the second on adds a page that must win over those already lit: News over IR,
    // Editor over News, Patch over Editor. With nothing lit the answer is Effect.
    const Case cases[] = {
        { {}, P::effectPage },
        { { P::irPage }, P::irPage },
        { { P::newsPage, P::irPage }, P::newsPage },
        { { P::editorPage, P::newsPage, P::irPage }, P::editorPage },
        { { P::patchPage, P::editorPage, P::newsPage, P::irPage, P::effectPage }, P::patchPage },
    };
    NavBarComponent bar;
    for (const auto& c : cases)
    {
        for (auto page : { P::effectPage, P::patchPage, P::editorPage, P::newsPage, P::irPage })
            bar.getButton (page).setToggleState (std::find (c.on.begin(), c.on.end(), page) != c.on.end(),
                                                 juce::dontSendNotification);
        EXPECT_EQ (bar.getSelectedPage(), c.expected);
    }
}

TEST (NavBar, DevicePictureIsCachedUnderItsFileNameAndFallsBackToTheCopy)
{
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> delivered;
    DevicePictureFetcher fetcher ([&] (const std::string& address, const juce::Image& picture) {
        const std::lock_guard<std::mutex> guard (lock);
        delivered.emplace_back (address, picture.isValid());
    }, 2000);
    // Takes the total number of deliveries since the start, not of new ones, and reads it under
    // the lock the callback writes under.
    const auto waitFor = [&] (size_t n) {
        return runMessageLoopUntil ([&] {
            const std::lock_guard<std::mutex> guard (lock);
            return delivered.size() >= n;
        }, 10000);
    };

    // Without a cached copy the first request can only succeed by downloading.
    Cache::GetFile ("VX10.jpg", Cache::ContentType::AppData).deleteFile();
    const auto address = strumwell::test::UiTestEnvironment::serverOrigin() + "/archive/STRUMWELL/img/VX10.jpg";
    fetcher.request (address + "?size=2");
    ASSERT_TRUE (waitFor (1));
    EXPECT_TRUE (delivered[0].second);
    EXPECT_TRUE (Cache::Exists ("VX10.jpg", Cache::ContentType::AppData)) << "under its file name, without the query";

    // The host is gone: the copy is shown.
    fetcher.request ("http://127.0.0.1:1/archive/STRUMWELL/img/VX10.jpg");
    // Both addresses end in VX10.jpg, and the cache name comes from that last part, so the copy
    // saved from one host serves the other.
    ASSERT_TRUE (waitFor (2));
    EXPECT_TRUE (delivered[1].second);
    // Gone and never cached: nothing.
    fetcher.request ("http://127.0.0.1:1/archive/STRUMWELL/img/NEVER.jpg");
    ASSERT_TRUE (waitFor (3));
    EXPECT_FALSE (delivered[2].second);

    // Names the cache would refuse, or that leave its folder, are neither saved nor looked up.
    for (const char* bad : { "/archive/STRUMWELL/img/..", "/archive/STRUMWELL/img/", "/archive/STRUMWELL/img/..\\..\\x.jpg" })
    {
        const std::string badAddress = strumwell::test::UiTestEnvironment::serverOrigin() + bad;
        SCOPED_TRACE (badAddress);
        const auto name = DevicePictureFetcher::cacheNameFor (badAddress);
        EXPECT_TRUE (name.empty() || Cache::isSafeName (name));
    }
    const auto cacheFolder = Cache::GetFile ("VX10.jpg", Cache::ContentType::AppData).getParentDirectory();
    // Counts recursively from one level above the cache folder, so a file that escaped through
    // ".." would be noticed too.
    const auto before = cacheFolder.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, true).size();
    fetcher.request (strumwell::test::UiTestEnvironment::serverOrigin() + "/archive/STRUMWELL/img/..");
    // A request whose name is refused still ends in a delivery, so the caller is not left waiting.
    ASSERT_TRUE (waitFor (4));
    EXPECT_EQ (cacheFolder.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    // A last part of ".." gives an empty name, while a fragment such as "#top" is cut off and the
    // rest kept.
    EXPECT_EQ (DevicePictureFetcher::cacheNameFor ("http://h/img/../.."), "");
    EXPECT_EQ (DevicePictureFetcher::cacheNameFor ("http://h/img/TRX5.jpg#top"), "TRX5.jpg");
}
