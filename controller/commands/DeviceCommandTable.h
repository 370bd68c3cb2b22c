#pragma once

#include "controller/commands/CommandTableEntry.h"

#include <vector>

// The 94 device commands in registration order: the sent ones and the listeners, one list.
class DeviceCommandTable
{
public:
    static const std::vector<CommandTableEntry>& rows();
};
