#pragma once

#include "ui/widgets/SWImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The look the dark settings panels share: their colours, headings, row labels, toggles and
// picture check boxes.
namespace PanelStyle
{
inline const juce::Colour background (28, 32, 38);
inline const juce::Colour text (212, 236, 243);
inline const juce::Colour tick (0xBBD75C3D);

// Plain 17, left-aligned.
void heading (juce::Label& label);
// Plain at the given size, justified as given, not editable.
void label (juce::Label& label, float height, juce::Justification justification);
void toggle (juce::ToggleButton& button);
// The unticked box as normal and over picture, the ticked box as down and disabled picture;
// a click toggles it.
void checkBox (SWImageButton& button);
} // namespace PanelStyle
