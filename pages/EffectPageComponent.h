#pragma once

#include "pages/StandInPage.h"

// The Effect page (stand-in until its content is built).
class EffectPageComponent : public StandInPage
{
public:
    EffectPageComponent();
};
