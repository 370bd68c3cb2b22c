#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// One check of the tour: an action done once through the components' own handlers, then a
// condition polled until it holds. The check's name is what a failure reports.
struct TourStage
{
    juce::String check;
    // Returns why it could not act; empty when it did.
    std::function<juce::String()> act;
    // Polled on the message thread until true; none: the stage passes once it has acted.
    std::function<bool()> until;
    int timeoutMs = 20000;
};
