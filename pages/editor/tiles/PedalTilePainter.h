#pragma once

#include "pages/editor/tiles/PedalTileInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

// Draws a pedal tile: frame, LED, notices, name plate, and the status or parameter columns. All
// positions are in the tile's 240 x 264 design units, scaled by s = width / 240.
class PedalTilePainter
{
public:
    struct State
    {
        int width = 240;
        int slot = 0;
        int tileKind = 0; // 0 one slot, 1 first and 2 second tile of a two-slot unit
        bool highlighted = false;
        bool statusPaused = false;
        uint16_t tempo = 120;
    };

    static juce::Colour body() { return { 54, 66, 80 }; }
    static juce::Colour panel() { return { 216, 247, 255 }; }
    static juce::Colour darkInk() { return { 52, 59, 61 }; }
    static juce::Colour separator() { return { 26, 30, 36 }; }
    static constexpr int unavailableBits = (1 << 0) | (1 << 2) | (1 << 3) | (1 << 4) | (1 << 9);

    // Codes of unknown note values already reported stay in `warned`, so each is written once.
    static void paint (juce::Graphics& g, const PedalTileInfo& info, const State& state, std::set<int>& warned);

    // The part of the name a tile of that kind shows: split by characters, never inside one.
    static juce::String nameShown (const std::string& name, int tileKind);
    // The position of a knob's value in its range, 0..1; the bar may use altMax.
    static double fraction (const PedalParamDisplay& p, uint16_t tempo, bool forBar);
    // A record shown as a fader: flag bit 6 of the tile and none of display flags 15-18.
    static bool isFader (const PedalTileInfo& info, const PedalParamDisplay& p);
};
