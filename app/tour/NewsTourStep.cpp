/*
 * Checks that the News page's web view loaded the latest update of the connected model, and that
 * it disappears and returns with its page. findDefaultUrl() supplies the address that the URL
 * check and the server log check compare with. What the view really displays is judged by reading
 * pixels from the screen. viewShowsThePage() records the view's area, which the check after
 * leaving the page uses again when the view is no longer there.
 */
#include "app/tour/NewsTourStep.h"

#include "app/shell/MainWindow.h"
#include "app/demo/ScreenGrab.h"
#include "controller/core/SW.h"
#include "pages/news/NewsNavItem.h"

#include <iostream>

namespace
{
// Each channel may differ by up to 11, and alpha is ignored. For the update colour's red of 220,
// values from 209 to 231 pass.
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) < 12 && std::abs (a.getGreen() - b.getGreen()) < 12
           && std::abs (a.getBlue() - b.getBlue()) < 12;
}
} // namespace

NewsTourStep::NewsTourStep (MainWindow& w, SimulatedDevice& d, juce::File log) : TourStep (w, d), serverLog (std::move (log)) {}

std::vector<TourStage> NewsTourStep::makeStages()
{
    // The stages run after this function has returned. Capturing these references is fine because
    // they refer to the window's own components, not to locals.
    auto& page = window.getContent().getNewsPage();
    auto& bar = window.getContent().getNavBar();
    std::vector<TourStage> stages {
        { "the news list loaded", {}, [&page] { return page.isNewsLoaded() && page.getBrowser().getWebView() != nullptr; } },
        { "the news list names the model's latest update", [this] { return findDefaultUrl(); }, {} },
        { "the web view went to the model's latest update",
          {},
          [this, &page] { return page.getBrowser().getLastFinishedUrl() == defaultUrl; },
          30000 },
    };
    // A default juce::File means no log was given. The stage is inserted here so that it runs
    // before the colour check.
    if (serverLog != juce::File())
        stages.push_back ({ "the fixture server was asked for the update page", {}, [this] { return serverWasAsked(); }, 10000 });
    stages.push_back ({ "the screen shows the update page's colour", {}, [this] { return viewShowsThePage(); }, 20000 });
    stages.push_back ({ "the view goes with its page",
                        [&bar] {
                            bar.getButton (NavBarComponent::effectPage).triggerClick();
                            return juce::String();
                        },
                        [this, &bar] {
                            // The page switch alone is not enough: the pixels at the remembered
                            // viewArea must also have changed, which shows that the view's own
                            // window has gone from the screen.
                            return bar.getSelectedPage() == NavBarComponent::effectPage
                                   && window.getContent().getShownPage() == &window.getContent().getEffectPage()
                                   && ! near (colourAt (viewArea), updatePageColour());
                        },
                        10000 });
    stages.push_back ({ "the view comes back with its page",
                        [&bar] {
                            bar.getButton (NavBarComponent::newsPage).triggerClick();
                            return juce::String();
                        },
                        [this] { return viewShowsThePage(); },
                        20000 });
    return stages;
}

juce::String NewsTourStep::findDefaultUrl()
{
    auto* root = window.getContent().getNewsPage().getNav().getRootItem();
    if (root == nullptr)
        return "the Updates tree is empty";
    const auto deviceId = SW::getInstance()->getDeviceId();
    // Looks for the connected device's id among the models. A match with an empty defaultUrl fails
    // with its own reason, apart from the case where the model is not listed.
    for (const auto& model : root->getNode())
        if ((uint32_t) (int) model["modelid"] == deviceId)
        {
            defaultUrl = model["defaultUrl"].toString();
            if (defaultUrl.isEmpty())
                return "the model has no latest update";
            std::cout << "tour: news: the model's latest update is " << defaultUrl << std::endl;
            return {};
        }
    return "the news list does not name the device's model";
}

bool NewsTourStep::serverWasAsked() const
{
    // getSubPath (false) drops the query and has no leading slash, so a path of news/a.html gives
    // "GET /news/a.html". A log line has to equal this text completely.
    const auto request = "GET /" + juce::URL (defaultUrl).getSubPath (false);
    juce::StringArray lines;
    // Read anew on every poll, since the request may be logged after the first look.
    serverLog.readLines (lines);
    return lines.contains (request);
}

bool NewsTourStep::viewShowsThePage()
{
    auto* view = window.getContent().getNewsPage().getBrowser().getWebView();
    // Returns before viewArea is written, so a hidden view does not overwrite the last known area.
    if (view == nullptr || ! view->isShowing())
        return false;
    viewArea = view->getScreenBounds();
    return near (colourAt (viewArea), updatePageColour());
}

juce::Colour NewsTourStep::colourAt (juce::Rectangle<int> screenArea)
{
    // The X server's pixels: the view is another process's window.
    const auto centre = screenArea.getCentre();
    // Pixel (2, 2) of this square is the centre itself: for a centre of (500, 300) the grab starts
    // at (498, 298).
    const auto shot = ScreenGrab::grab ({ centre.x - 2, centre.y - 2, 4, 4 });
    // A failed grab gives transparent black, which is far from the update colour, so
    // viewShowsThePage() goes on waiting.
    return shot.isValid() ? shot.getPixelAt (2, 2) : juce::Colour();
}
