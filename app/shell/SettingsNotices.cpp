/*
 * Passes settings trouble to a replaceable message function: the start-up notice is fetched on
 * request, while later problems arrive through a registered reporter.
 */
#include "app/shell/SettingsNotices.h"

#include "app/shell/MainContentComponent.h"
#include "protocol/support/ApplicationProperties.h"

namespace
{
// Room for a file's path in the 352-pixel-wide message.
constexpr int noticeHeight = 184;
} // namespace

SettingsNotices::Show SettingsNotices::defaultShow()
{
    return [] (const juce::String& message, const juce::String& title, int height) {
        MainContentComponent::showMessage (message, title, height);
    };
}

void SettingsNotices::showStartNotice (const Show& show)
{
    const auto notice = takeSettingsNotice();
    if (notice.isNotEmpty() && show)
        show (notice, TRANS ("Error"), noticeHeight);
}

void SettingsNotices::startReporting (const Show& show)
{
    // The lambda keeps its own copy of show, because the reporter outlives this call and the
    // default argument is a temporary.
    setSettingsProblemReporter ([show] (const juce::String& message) {
        if (show)
            show (message, TRANS ("Error"), noticeHeight);
    });
}

void SettingsNotices::stopReporting()
{
    setSettingsProblemReporter ({});
}
