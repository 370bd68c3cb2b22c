#pragma once

#include "protocol/link/SysExMessage.h"

#include <map>
#include <string>

// Reads the status of a matched status reply. Built on the stack from the reply message a
// command has just matched, asked, and dropped.
class RespondenceParser
{
public:
    explicit RespondenceParser (const SysExMessage& reply) : message (reply) {}
    virtual ~RespondenceParser() = default;

    // The raw byte at the reply's first placeholder (0..255, not masked).
    virtual int getCode();
    virtual bool isOk();
    // The table's text for getCode(), or "Unknown response code!".
    std::string getText();

protected:
    SysExMessage message;
    std::map<int, std::string> codeTexts;
};
