#pragma once

#include "controller/core/StrumwellDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class SW;

// The base of the tuner displays: joins the controller's delegates for its lifetime and repaints
// when the controller announces new tuner data. A burst of announcements queues one repaint.
class TunerComponent : public juce::Component, public StrumwellDeviceDelegate
{
public:
    explicit TunerComponent (SW& controller);
    ~TunerComponent() override;

    void hardwareModeEvent (int code) override;

    bool isRepaintPending() const { return repaintPending.load(); }
    // How many repaints new tuner data has queued so far.
    int getRepaintsQueued() const { return repaintsQueued.load(); }

    // The note or string name for the tuner type, device kind (1 bass, anything else guitar) and
    // note index (12: no note; above it shows as none too).
    static juce::String noteName (int tunerType, int deviceKind, int note);
    static juce::Colour darkGrey() { return { 52, 59, 61 }; }
    // The reference pitch in hertz as the displays show it.
    static juce::String referencePitch (int calibration) { return juce::String (435 + calibration); }

protected:
    SW& controller;

private:
    // Made here, on the message thread; the notifying threads only copy it.
    juce::Component::SafePointer<TunerComponent> self { this };
    std::atomic<bool> repaintPending { false };
    std::atomic<int> repaintsQueued { 0 };
};
