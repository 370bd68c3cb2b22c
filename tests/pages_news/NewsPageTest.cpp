/*
 * Drives a news page through its connection and controller, with a fixture server in place of the
 * web site. News lists enter either by processNewsInfo or by the connection's own fetch at
 * startServer, and the page installs them later on the message thread, so the tests pump the loop
 * until isNewsLoaded. Results are read mainly from the navigation tree and the browser's
 * getRequestedUrl, which tells where a click, a connect or a new window sent the view without
 * waiting for a load. The last test makes and destroys pages while two threads keep notifying.
 */
#include "ui/DocumentLauncher.h"
#include "controller/core/SW.h"
#include "controller/link/ConnectFixture.h"
#include "online/ServerConnection.h"
#include "pages/NewsPageComponent.h"
#include "pages/news/NewsNavItem.h"
#include "sim/profiles/DeviceProfile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using strumwell::test::ConnectFixture;
using strumwell::test::runMessageLoopUntil;

namespace
{
// One id is written bare and the other with 0x, so both spellings are parsed. The second model has
// empty patch groups, which the heading test relies on. The links lead to port 1, not to the
// fixture server, so only the requested address is compared, never a loaded page.
const char* const twoModels = R"({"models":[
 {"modelId":"6E001000","modelName":"TRX-5",
  "LatestUpdate":[{"date":"2024.03.01","url":"http://127.0.0.1:1/news/fw210.html"}],
  "CreatorPatches":[{"name":"My Set","url":"http://127.0.0.1:1/news/patches/My%20Set.zip"}],
  "FactoryPatches":[{"name":"Solo Tone","url":"http://127.0.0.1:1/news/patches/Single.zip"}]},
 {"modelId":"0x6E001900","modelName":"VX-20IR",
  "LatestUpdate":[{"date":"2024.05.20","url":"http://127.0.0.1:1/news/fw152.html"}],
  "CreatorPatches":[],"FactoryPatches":[]}]})";

// Names a model other than the one the fixture device connects as, so a connect finds no default
// page in it.
const char* const otherModelOnly = R"({"models":[{"modelId":"6E001900","modelName":"VX-20IR",
  "LatestUpdate":[{"date":"2024.05.20","url":"http://127.0.0.1:1/news/fw152.html"}]}]})";

NewsHosts hostsOf (const std::string& origin)
{
    return { origin, origin, "https://sound.example", "" };
}

// A page over a connect fixture's controller and server connection.
struct PageRig
{
    PageRig() : f (DeviceProfile::emulating (false)) {}

    // The page works on the rig's controller and connection, so it must be destroyed before the
    // rig; the tests ensure this by declaring it after the rig.
    std::unique_ptr<NewsPageComponent> makePage()
    {
        auto page = std::make_unique<NewsPageComponent> (nullptr, f.sw(), f.rig.connection(),
                                                         hostsOf (f.rig.fixtureServer().origin()));
        page->setSize (1280, 700);
        return page;
    }

    juce::String newsPage() { return f.rig.fixtureServer().origin() + "/en/strumwell-news/"; }

    ConnectFixture f;
};

juce::MouseEvent click (juce::Component& on)
{
    // itemClicked is called directly with this event, so no real mouse or hit test is involved; it
    // carries one click and no drag.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, juce::Time::getCurrentTime(), {},
                             juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST (NewsPage, TheTreeOfATwoModelListAndItsClicks)
{
    PageRig r;
    auto page = r.makePage();
    EXPECT_EQ (page->getBrowser().getRequestedUrl(), r.newsPage()) << "the language's news page first";
    // The web view on the left, the bar, the tree on the right; all of the height.
    const auto view = page->getBrowser().getBounds(), nav = page->getNav().getBounds();
    // For a width of 1280 the view starts at the left edge, a 4 pixel bar follows it and the tree
    // takes the rest. A tree of 320 therefore leaves 956 for the view, well above the minimum of
    // 640.
    EXPECT_EQ (view.getPosition(), juce::Point<int> (0, 0));
    EXPECT_GE (view.getWidth(), 640);
    EXPECT_EQ (nav.getX(), view.getRight() + 4);
    EXPECT_EQ (nav.getRight(), 1280);
    EXPECT_TRUE (nav.getWidth() >= 240 && nav.getWidth() <= 320) << nav.getWidth();
    EXPECT_EQ (view.getHeight(), 700);
    EXPECT_EQ (nav.getHeight(), 700);

    ASSERT_TRUE (r.f.rig.connection().processNewsInfo (twoModels, true));
    EXPECT_FALSE (page->isNewsLoaded()) << "installed on the message thread, later";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page->isNewsLoaded(); }, 3000));

    auto* root = page->getNav().getRootItem();
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumSubItems(), 2);
    // Names are gathered depth first with two spaces of indent per level, so a single comparison
    // covers order, nesting and the empty headings of the second model.
    juce::StringArray shown;
    for (int m = 0; m < 2; ++m)
    {
        auto* model = root->getSubItem (m);
        EXPECT_TRUE (model->isOpen());
        EXPECT_EQ (model->getItemHeight(), 40);
        shown.add (model->getUniqueName());
        for (int s = 0; s < model->getNumSubItems(); ++s)
        {
            auto* section = model->getSubItem (s);
            shown.add ("  " + section->getUniqueName());
            for (int e = 0; e < section->getNumSubItems(); ++e)
            {
                EXPECT_EQ (section->getSubItem (e)->getItemHeight(), 20);
                shown.add ("    " + section->getSubItem (e)->getUniqueName());
            }
        }
    }
    EXPECT_EQ (shown.joinIntoString ("\n"), juce::StringArray ({ "TRX-5", "  LATEST UPDATE", "    2024.03.01", "  CREATOR PATCHES",
                                                                 "    My Set", "  VEXO FACTORY PATCHES", "    Solo Tone", "VX-20IR",
                                                                 "  LATEST UPDATE", "    2024.05.20", "  CREATOR PATCHES",
                                                                 "  VEXO FACTORY PATCHES" })
                                                    .joinIntoString ("\n"));

    auto& tree = page->getNav().getTree();
    root->getSubItem (0)->itemClicked (click (tree));
    EXPECT_EQ (page->getBrowser().getRequestedUrl(), r.newsPage()) << "a heading opens nothing";
    root->getSubItem (0)->getSubItem (0)->getSubItem (0)->itemClicked (click (tree));
    EXPECT_EQ (page->getBrowser().getRequestedUrl(), "http://127.0.0.1:1/news/fw210.html");

    // A second list replaces the tree.
    ASSERT_TRUE (r.f.rig.connection().processNewsInfo (otherModelOnly, true));
    // The old root may already be deleted once the new tree is in, so the pointer is only compared
    // here and never followed.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page->getNav().getRootItem() != root; }, 3000));
    ASSERT_EQ (page->getNav().getRootItem()->getNumSubItems(), 1);
    EXPECT_EQ (page->getNav().getRootItem()->getSubItem (0)->getUniqueName(), "VX-20IR");
}

TEST (NewsPage, SectionTitlesAreHeadingsInTheChosenLanguageEvenWhenEmpty)
{
    PageRig r;
    auto page = r.makePage();
    // setCurrentMappings takes ownership of the object. The translation is in force only during
    // processNewsInfo, so the titles have to be looked up there, not when the tree is installed or
    // drawn. The result is asserted only after the mappings are removed, so a failure cannot leave
    // later tests in Japanese.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (juce::File (STRUMWELL_UI_RESOURCES_DIR "/Localization/strings.trans"), false));
    const bool processed = r.f.rig.connection().processNewsInfo (twoModels, true);
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ASSERT_TRUE (processed);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page->isNewsLoaded(); }, 3000));

    auto* root = page->getNav().getRootItem();
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumSubItems(), 2);
    // The second model's patch groups are empty: still headings, never drawn as links.
    auto* model = dynamic_cast<NewsNavItem*> (root->getSubItem (1));
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (model->getNumSubItems(), 3);
    struct Expected
    {
        const char* title;
        int entries;
    };
    const Expected expected[] { { "最新アップデート", 1 }, { "クリエイター パッチ", 0 }, { "VEXO ファクトリー パッチ", 0 } };
    for (int s = 0; s < 3; ++s)
    {
        auto* section = dynamic_cast<NewsNavItem*> (model->getSubItem (s));
        ASSERT_NE (section, nullptr);
        EXPECT_EQ (section->getUniqueName(), juce::String::fromUTF8 (expected[s].title));
        EXPECT_EQ (section->getNumSubItems(), expected[s].entries) << s;
        EXPECT_TRUE (section->isHeading()) << s;
        EXPECT_EQ (section->getItemHeight(), 40) << s;
    }
    auto* date = dynamic_cast<NewsNavItem*> (model->getSubItem (0)->getSubItem (0));
    ASSERT_NE (date, nullptr);
    EXPECT_FALSE (date->isHeading());
    EXPECT_EQ (date->getItemHeight(), 20);

    // A picture of an empty heading: grey, none of the link colour.
    juce::Image picture (juce::Image::RGB, 300, 40, true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::white);
        model->getSubItem (1)->paintItem (g, 300, 40);
    }
    bool linkColour = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            // White and any grey have equal channels and pass: 128 is not above 168. A blue such
            // as red 40, blue 200 exceeds its limit of 80 and sets the flag.
            linkColour = linkColour || (c.getBlue() > c.getRed() + 40);
        }
    EXPECT_FALSE (linkColour);
}

TEST (NewsPage, AConnectWithTheNewsLoadedOpensTheModelsDefaultPage)
{
    PageRig r;
    // The page exists before the server starts, so it receives both the fetched news and the later
    // connect. The news must be loaded first, since it is the connect that picks the page.
    auto page = r.makePage();
    r.f.startServer(); // the connection fetches the fixture's news
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page->isNewsLoaded(); }, 5000));
    ASSERT_TRUE (r.f.startAndWaitFor (DeviceState::Connected));
    const auto update = r.f.rig.fixtureServer().origin() + "/news/fw210.html";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return page->getBrowser().getRequestedUrl() == juce::String (update); }, 3000))
        << page->getBrowser().getRequestedUrl();
}

TEST (NewsPage, NoDefaultPageForNewsAfterTheConnectOrWithoutTheModel)
{
    // False builds the page and delivers its news only after the connect; true has the news in
    // place first, but for another model. Neither may leave the language's news page.
    for (const bool newsFirst : { false, true })
    {
        SCOPED_TRACE (newsFirst ? "a list without the model" : "news after the connect");
        PageRig r;
        std::unique_ptr<NewsPageComponent> page;
        if (newsFirst)
        {
            r.f.rig.fixtureServer().setBody ("/archive/STRUMWELL/news/SW3Newsnav_e.txt", otherModelOnly);
            page = r.makePage();
        }
        r.f.startServer();
        if (newsFirst)
        {
            ASSERT_TRUE (runMessageLoopUntil ([&] { return page->isNewsLoaded(); }, 5000));
        }
        ASSERT_TRUE (r.f.startAndWaitFor (DeviceState::Connected));
        if (! newsFirst)
        {
            page = r.makePage();
            ASSERT_TRUE (r.f.rig.connection().processNewsInfo (twoModels, true));
            ASSERT_TRUE (runMessageLoopUntil ([&] { return page->isNewsLoaded(); }, 3000));
        }
        // A predicate that is never true just runs the loop for 200 ms, giving an unwanted
        // navigation time to happen before the address is checked.
        runMessageLoopUntil ([] { return false; }, 200);
        EXPECT_EQ (page->getBrowser().getRequestedUrl(), r.newsPage());
    }
}

TEST (NewsPage, NewWindowsLoadInPlaceOpenInTheBrowserOrAreIgnored)
{
    PageRig r;
    auto page = r.makePage();
    juce::StringArray launched;
    // The launcher writes into a local, so the previous one must be put back before the test
    // returns.
    const auto previous = DocumentLauncher::install ([&] (const juce::String& target) { launched.add (target); });
    auto& browser = page->getBrowser();
    const juce::String archive = r.f.rig.fixtureServer().origin() + "/news/patches/Single.zip";

    browser.newWindowAttemptingToLoad (archive);
    EXPECT_EQ (browser.getRequestedUrl(), archive) << "the archive host loads in place";
    browser.newWindowAttemptingToLoad ("https://m.sound.example/track/1");
    EXPECT_EQ (launched, juce::StringArray ("https://m.sound.example/track/1"));
    browser.newWindowAttemptingToLoad ("https://elsewhere.example/");
    browser.newWindowAttemptingToLoad ("https://video.example/embed/1");
    EXPECT_EQ (launched.size(), 1);
    EXPECT_EQ (browser.getRequestedUrl(), archive);
    DocumentLauncher::install (previous);
}

TEST (NewsPage, DestroyedWhileNotificationsStream)
{
    PageRig r;
    std::atomic<bool> stop { false };
    // Both threads notify from outside the message thread, pausing 200 microseconds each time, so
    // a page that lives 5 ms meets up to some 25 notifications from each, during construction, use
    // and destruction.
    std::thread news ([&] {
        while (! stop)
        {
            r.f.rig.connection().processNewsInfo (twoModels, true);
            std::this_thread::sleep_for (std::chrono::microseconds (200)); // lets the page join and leave
        }
    });
    std::thread states ([&] {
        while (! stop)
        {
            r.f.sw().call ([] (StrumwellDeviceDelegate*& d) { d->deviceStateChanged(); });
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    for (int i = 0; i < 20; ++i)
    {
        auto page = r.makePage();
        runMessageLoopUntil ([] { return false; }, 5);
    }
    runMessageLoopUntil ([] { return false; }, 50); // the hops posted for pages that are gone
    // The threads are joined before the last pump, so they can post no new hop after it, and
    // before the rig goes, which both of them use.
    stop = true;
    news.join();
    states.join();
    runMessageLoopUntil ([] { return false; }, 50);
}
