#include "pages/EffectPageComponent.h"

EffectPageComponent::EffectPageComponent() : StandInPage ("Effect", true) {}
