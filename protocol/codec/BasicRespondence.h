#pragma once

#include "protocol/codec/RespondenceParser.h"

// The generic status reply: one status byte.
class BasicRespondence : public RespondenceParser
{
public:
    explicit BasicRespondence (const SysExMessage& reply);
};
