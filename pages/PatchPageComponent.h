#pragma once

#include "pages/StandInPage.h"

// The Patch page (stand-in until its content is built).
class PatchPageComponent : public StandInPage
{
public:
    PatchPageComponent();
};
