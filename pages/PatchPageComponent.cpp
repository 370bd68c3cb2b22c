#include "pages/PatchPageComponent.h"

PatchPageComponent::PatchPageComponent() : StandInPage ("Patch", true) {}
