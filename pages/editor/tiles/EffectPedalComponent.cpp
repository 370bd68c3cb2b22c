/*
 * Lets the user operate one slot: knob turns and foot switch presses go to the controller, while
 * the painter draws the tile from a cached description. refreshEffectInfo fills that cache and
 * updateKnobs copies it into the sliders, so after a refresh the second must follow the first. A
 * turned knob takes the opposite path through applyKnobValue, into the cache and the controller.
 * The knobDragging flag keeps the first path from disturbing a knob that the user is holding.
 */
#include "pages/editor/tiles/EffectPedalComponent.h"

#include "ui/pictures/Pictures.h"
#include "controller/core/SW.h"
#include "pages/editor/tiles/PedalTilePainter.h"

#include <cmath>

namespace
{
// Tempo runs from 40 to 40 + 210 = 250. PedalTilePainter::fraction uses the same two numbers for
// the way back, so they must change together.
constexpr int tempoLow = 40, tempoSpan = 210;
constexpr int statusPauseMs = 2000;
constexpr uint32_t doublePressMs = 499;

int spanOf (const PedalParamDisplay& p) { return p.isTempo ? tempoSpan : p.max; }
} // namespace

EffectPedalComponent::EffectPedalComponent (SW& sw, DevicePatch*, int unit, int displaySlot, int kind)
    : controller (sw), unitIndex (unit), slot (displaySlot), tileKind (kind)
{
    for (auto& knob : knobs)
    {
        knob.setRange (0.0, 1.0);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setScrollWheelEnabled (false);
        knob.addListener (this);
        addAndMakeVisible (knob);
    }
    const auto up = Pictures::get ("pedalSwitch");
    footSwitch.setImages (up, up, Pictures::get ("pedalSwitchDown"), up);
    // The first click has to arrive on the mouse-down; footSwitchFired then flips this setting at
    // each event, so that the release is reported as well.
    footSwitch.setTriggeredOnMouseDown (true);
    footSwitch.addListener (this);
    addAndMakeVisible (footSwitch);
    if (tileKind != 2)
    {
        typeButton.addListener (this);
        addAndMakeVisible (typeButton);
    }
    refreshEffectInfo();
    updateKnobs();
}

EffectPedalComponent::~EffectPedalComponent()
{
    stopTimer();
    for (auto& knob : knobs)
        knob.removeListener (this);
    footSwitch.removeListener (this);
    // On tile kind 2 this listener was never added; removing an absent listener does nothing.
    typeButton.removeListener (this);
}

void EffectPedalComponent::refreshEffectInfo()
{
    EffectInfo record;
    if (! controller.GetEffect (record, (uint8_t) slot, -1))
        return; // what the tile showed stays
    std::vector<VdlParamInfo> descriptions;
    {
        // The module pointer is used only while the lock is held. The descriptions are copied out,
        // so the conversion below runs without it; an effect that is not found leaves the list
        // empty.
        std::lock_guard<std::recursive_mutex> guard (controller.getDataLock());
        if (const auto* module = controller.getDeviceEffects().findById (record.effectId))
            descriptions = module->params;
    }
    info = pedalTileInfoOf (record, descriptions);
}

void EffectPedalComponent::setInfo (PedalTileInfo newInfo)
{
    info = std::move (newInfo);
    updateKnobs();
}

void EffectPedalComponent::updateKnobs()
{
    if (knobDragging)
        return;
    const uint16_t tempo = controller.getTempo();
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        auto& knob = knobs[k];
        if (k >= info.params.size())
        {
            knob.setVisible (true); // no parameter: shown, and turning it changes nothing
            continue;
        }
        const auto& p = info.params[k];
        const int span = spanOf (p);
        // One slider step per parameter step: a max of 100 gives an interval of 0.01. A span of 0
        // gets interval 0, which means continuous and avoids a division by zero.
        knob.setRange (0.0, 1.0, span > 0 ? 1.0 / span : 0.0);
        // An empty slot's knobs stay in view, inert; elsewhere a knob without a parameter hides.
        knob.setVisible (p.name != "Dummy" || isEmptySlot());
        knob.setSkewFactor (1.0, PedalTilePainter::isFader (info, p));
        knob.setVelocityModeParameters (0.5, 0, 0.0, true, juce::ModifierKeys::ctrlAltCommandModifiers);
        // Ten pixels of mouse travel per step, with at most 125 for the whole range: a span of 5
        // needs 50 pixels, a span of 100 needs 125.
        knob.setMouseDragSensitivity (span > 0 ? std::min (span * 10, 125) : 125);
        // With a notification, sliderValueChanged would send the value just read back to the
        // controller.
        knob.setValue (PedalTilePainter::fraction (p, tempo, false), juce::dontSendNotification);
    }
    footSwitch.setVisible (info.valid);
    repaint();
}

void EffectPedalComponent::releaseKnobs()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto mods = juce::ModifierKeys::getCurrentModifiers().withoutMouseButtons();
    // knobDragging does not tell which knob is held, so all four get the event; the one being
    // dragged answers through sliderDragEnded.
    for (auto& knob : knobs)
    {
        const juce::MouseEvent up (source, {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now, {}, now, 1, false);
        knob.mouseUp (up);
    }
}

int EffectPedalComponent::knobIndexOf (const juce::Slider* slider) const
{
    for (size_t k = 0; k < knobs.size(); ++k)
        if (&knobs[k] == slider)
            return (int) k;
    return -1;
}

void EffectPedalComponent::applyKnobValue (juce::Slider* knob)
{
    const int k = knobIndexOf (knob);
    if (k < 0 || (size_t) k >= info.params.size())
        return;
    auto& p = info.params[(size_t) k];
    if (p.name == "Dummy" || isEmptySlot())
        return; // no parameter behind the knob: turning it changes nothing
    const double v = knob->getValue();
    const int lo = p.isTempo ? tempoLow : 0;
    const int span = spanOf (p);
    // Halfway round, a tempo knob gives 210 * 0.5 + 40 = 145; a knob with max 100 at 0.37 gives
    // 37.
    const int value = (int) std::roundf ((float) span * (float) v + (float) lo);

    if (p.isTempo)
    {
        // Tempo belongs to the whole device, so no unit parameter is written, and p.value stays as
        // it is because the knob position is worked out from the controller's tempo.
        controller.SetGlobalParam (2, (unsigned) value);
        p.valueText = std::to_string (value);
    }
    else
    {
        {
            // The tile's indexes date from its last refresh; the device may have replaced the patch since.
            std::lock_guard<std::recursive_mutex> guard (controller.getDataLock());
            if (auto* patch = controller.getEditingPatch())
                if (unitIndex >= 0 && (size_t) unitIndex < patch->unitParams.size())
                {
                    auto& params = patch->unitParams[(size_t) unitIndex].params;
                    if (p.paramIndex < params.size())
                        params[p.paramIndex] = value;
                }
        }
        // Must be stored before updateKnobs, which sets the slider from this field and would
        // otherwise turn the knob back.
        p.value = value;
        controller.setUnitParam ((uint8_t) unitIndex, p.paramIndex, value);
    }
    updateKnobs();
    // In these cases the painter can cover the columns with a status. The pause uncovers them
    // while the user turns a knob, and each further change starts the 2000 ms again.
    if ((info.flags & (1 << 7)) != 0 || ((info.flags & (1 << 5)) != 0 && info.isOn))
    {
        statusPaused = true;
        startTimer (statusPauseMs);
    }
}

void EffectPedalComponent::footSwitchFired (bool press, uint32_t now)
{
    // Fires on the press and again on the release.
    footSwitch.setTriggeredOnMouseDown (! press);
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFF00 to 0x64 is 356 ms, still a
    // double press. This branch leaves lastSwitchPress alone, so a third press is measured from
    // the first.
    if (press && now - lastSwitchPress <= doublePressMs)
    {
        controller.switchEffect ((uint8_t) slot, 2, (int) info.category, true);
        return;
    }
    controller.switchEffect ((uint8_t) slot, press ? 1 : 0, (int) info.category, true);
    repaint();
    if (press)
        lastSwitchPress = now;
}

void EffectPedalComponent::buttonClicked (juce::Button* button)
{
    // On a click fired by the mouse-down the button is still held; on one fired by the release it
    // no longer is.
    if (button == &footSwitch)
        footSwitchFired (footSwitch.isDown() && footSwitch.isOver(), juce::Time::getMillisecondCounter());
    else if (button == &typeButton)
        sendChangeMessage();
}

void EffectPedalComponent::sliderValueChanged (juce::Slider* slider) { applyKnobValue (slider); }

void EffectPedalComponent::sliderDragStarted (juce::Slider*) { knobDragging = true; }

void EffectPedalComponent::sliderDragEnded (juce::Slider* slider)
{
    applyKnobValue (slider);
    knobDragging = false;
}

void EffectPedalComponent::timerCallback()
{
    // JUCE timers repeat, so stopping here makes the pause end once.
    stopTimer();
    statusPaused = false;
    repaint();
}

void EffectPedalComponent::resized()
{
    const int width = getWidth();
    // Only the width sets the scale. At 240 the step is (240 - 8) / 4 = 58, which puts the knobs
    // at x = 8, 66, 124 and 182.
    scale = width / 240.0;
    const double s = scale;
    const int step = (int) ((width - (int) (8 * s)) * 0.25);
    for (size_t k = 0; k < knobs.size(); ++k)
        knobs[k].setBounds ((int) (8 * s) + (int) k * step, (int) (104 * s), (int) (54 * s), (int) (54 * s));
    footSwitch.setBounds (width / 2 - (int) (26 * s), (int) (206 * s), (int) (52 * s), (int) (52 * s));
    typeButton.setBounds ((int) (100 * s), (int) (3 * s), (int) (60 * s), (int) (16 * s));
}

void EffectPedalComponent::paint (juce::Graphics& g)
{
    PedalTilePainter::State state;
    state.width = getWidth();
    state.slot = slot;
    state.tileKind = tileKind;
    state.highlighted = highlighted;
    state.statusPaused = statusPaused;
    state.tempo = controller.getTempo();
    PedalTilePainter::paint (g, info, state, warnedNoteCodes);
}
