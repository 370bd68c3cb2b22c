#pragma once

#include "protocol/codec/RespondenceParser.h"

// The file-system status reply: a signed 32-bit status in five 7-bit groups.
class FsRespondence : public RespondenceParser
{
public:
    explicit FsRespondence (const SysExMessage& reply);

    // Throws std::runtime_error when the reply holds fewer than five bytes from its first placeholder.
    int getCode() override;
};
