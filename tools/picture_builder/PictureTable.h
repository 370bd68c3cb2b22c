#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// What the picture builder draws: each picture's role name, pixel size and painter.
struct PictureRecipe
{
    const char* role;
    int width;
    int height;
    std::function<void (juce::Graphics&, float width, float height)> paint;
};

const std::vector<PictureRecipe>& pictureTable();
