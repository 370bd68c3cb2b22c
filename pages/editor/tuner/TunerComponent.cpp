/*
 * Turns the controller's tuner announcements into repaints on the message thread and supplies the
 * note and string names the displays print.
 */
#include "pages/editor/tuner/TunerComponent.h"

#include "controller/core/SW.h"

TunerComponent::TunerComponent (SW& sw) : controller (sw) { controller.addListener (this); }

// removeListener returns once no call to this delegate runs, and none starts after it.
TunerComponent::~TunerComponent() { controller.removeListener (this); }

void TunerComponent::hardwareModeEvent (int code)
{
    if (code != 0 || repaintPending.exchange (true))
        return;
    ++repaintsQueued;
    juce::MessageManager::callAsync ([target = self] {
        if (auto* tuner = target.getComponent())
        {
            // Cleared before the repaint, so an announcement arriving from here on queues a new
            // one instead of being lost.
            tuner->repaintPending = false;
            tuner->repaint();
        }
    });
}

juce::String TunerComponent::noteName (int tunerType, int deviceKind, int note)
{
    static const char* const names[3][13] {
        { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "__" },
        { "", "1", "2", "3", "4", "5", "6", "7", "", "", "", "", "__" },
        { "", "HC", "1", "2", "3", "4", "LB", "", "", "", "", "", "__" },
    };
    // Note 4 reads "C#" for type 0; for another type it reads "3" on a bass and "4" otherwise.
    const int row = tunerType == 0 ? 0 : (deviceKind == 1 ? 2 : 1);
    if (note < 0 || note > 12)
        note = 12;
    return names[row][note];
}
