#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Clipboard's header: the panel's title over a dark strip instead of column names.
class ClipboardHeaderComponent : public juce::TableHeaderComponent
{
public:
    void paint (juce::Graphics& g) override;
};
