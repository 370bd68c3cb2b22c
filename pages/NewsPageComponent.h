#pragma once

#include "pages/StandInPage.h"

// The News page (stand-in until its content is built); downloaded patch archives go into the
// patch pool it is given.
class NewsPageComponent : public StandInPage
{
public:
    explicit NewsPageComponent (juce::Component* patchPool);

    juce::Component* getPatchPool() const { return patchPool; }

private:
    juce::Component* patchPool;
};
