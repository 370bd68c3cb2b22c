#pragma once

#include "pages/StandInPage.h"

// The IR page (stand-in until its content is built).
class IRPageComponent : public StandInPage
{
public:
    IRPageComponent();
};
