/*
 * Looks once at the desktop or at a page and answers straight away, without waiting or changing
 * anything. Callers are expected to ask again until the answer is empty, and the text of the last
 * answer serves as the reason when they give up.
 */
#include "app/demo/ScreenConditions.h"

#include "app/shell/MainWindow.h"

namespace ScreenConditions
{
juce::String dialogOnScreen (MainWindow& window)
{
    // Any showing top-level component other than the main window counts, whatever its kind; one of
    // zero width does not.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* other = desktop.getComponent (i); other != nullptr && other != &window && other->isShowing()
                                                      && other->getWidth() > 0)
            return {};
    return "a dialog or menu on screen";
}

juce::String newsPageLoaded (MainWindow& window)
{
    auto& browser = window.getContent().getNewsPage().getBrowser();
    if (browser.getWebView() == nullptr)
        return {};
    // The two addresses must agree, so the end of an earlier page load does not count for a page
    // requested after it.
    const auto& requested = browser.getRequestedUrl();
    if (requested.isEmpty() || browser.getLastFinishedUrl() != requested)
        return "the web view's page loaded (" + (requested.isEmpty() ? juce::String ("none asked for") : requested) + ")";
    return {};
}

juce::String newsTreeFilled (MainWindow& window)
{
    return window.getContent().getNewsPage().isNewsLoaded() ? juce::String() : juce::String ("the news tree filled");
}

juce::String pageRowsFilled (MainWindow& window, const juce::String& page)
{
    auto& content = window.getContent();
    if (page == "effect")
        return content.getEffectPage().getList().getNumRows() > 0 ? juce::String() : juce::String ("the effect list's rows");
    if (page == "patch")
        return content.getPatchPage().getPatchList().getNumRows() > 0 ? juce::String() : juce::String ("the patch list's rows");
    if (page == "ir")
        return content.getIrPage().getList().getNumRows() > 0 ? juce::String() : juce::String ("the IR list's rows");
    // Pages without a case here, such as the editor, have no rows to wait for and pass at once.
    return {};
}

juce::String firstUnmet (MainWindow& window, const std::vector<Condition>& conditions)
{
    // Stops at the first unmet condition, so later ones are not run in that round; an empty list
    // counts as met.
    for (const auto& condition : conditions)
        if (auto unmet = condition (window); unmet.isNotEmpty())
            return unmet;
    return {};
}
} // namespace ScreenConditions
