#include "pages/NewsPageComponent.h"

NewsPageComponent::NewsPageComponent (juce::Component* pool) : StandInPage ("News", false), patchPool (pool) {}
