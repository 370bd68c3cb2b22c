#pragma once

#include "protocol/link/SysExMessage.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// The maker's one-byte MIDI manufacturer identifier: first byte of every device message.
constexpr uint8_t manufacturerId = 0x7D;

constexpr int numSysExTemplates = 96;

// The device's message templates, numbered 0 to 95. Users copy a template; nothing writes these.
extern const std::vector<SysExMessage> sysExTemplates;

// Accepted MIDI port-name substrings until the server's list arrives.
extern const std::vector<std::string> defaultMidiPortNames;

// Bit widths of the packed fields of the patch block.
extern const std::vector<int> pprmFieldWidths;
extern const std::vector<int> prm2FieldWidths;
extern const std::vector<int> edtbFieldWidths;

// Keys of the application settings file.
namespace SettingsKeys
{
extern const juce::String autoLaunch;
extern const juce::String notifyNewApp;
extern const juce::String notifyNewFirmware;
extern const juce::String libraryPath;
extern const juce::String language;
extern const juce::String showWarningOnImport;
extern const juce::String assetVozo;
extern const juce::String assetLibMode;
} // namespace SettingsKeys
