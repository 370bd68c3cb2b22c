#pragma once

#include "support/ControllerRig.h"
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <memory>

// The controller over the modelled USB-MIDI link, set up as in the tests: a home of its own and
// this thread as the message thread. open() is false when the link did not open.
struct ModelledLinkRig
{
    ModelledLinkRig()
    {
        settings.device.link.modelled = true;
        rig = std::make_unique<strumwell::test::ControllerRig> (settings);
    }

    bool open() { return rig->openLink(); }
    const SimulatedDevice::Link& link() const { return settings.device.link; }

    strumwell::test::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    strumwell::test::ControllerRig::Settings settings;
    std::unique_ptr<strumwell::test::ControllerRig> rig;
};
