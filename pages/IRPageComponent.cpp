#include "pages/IRPageComponent.h"

IRPageComponent::IRPageComponent() : StandInPage ("IR", true) {}
