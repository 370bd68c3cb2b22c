#pragma once

#include "online/ServerStatus.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

// What ServerConnection tells its listeners, on its own threads. Override what you need.
class ConnectionListener
{
public:
    virtual ~ConnectionListener() = default;

    // The status changed, or the listener was just registered.
    virtual void serverStatusChanged (ServerStatus) {}
    virtual void appVersionsReceived() {}
    virtual void modelVersionsReceived() {}
    // The effect-module list was parsed and all its effects have finished loading.
    virtual void serverInfoReceived() {}
    virtual void newsReceived (juce::ValueTree) {}
    // May overwrite the language code that ServerConnection::IsEnglish asks about.
    virtual void queryLanguage (std::string&) {}
};
