#pragma once

// The five scene models the program loads from the folder "DAT" of its program folder, with the
// grids, styles and thresholds it opens them with.

#include "Components/Petravox/Petravox.h"

#include <array>
#include <string_view>

struct SSceneModel {
    std::string_view label; // the scene's label in the picture list
    std::string_view file;
    int waveletGrid;
    int colorGrid;
    eFOBJStyle style;
    int threshold;
};

// In the order the program tests them.
inline constexpr std::array<SSceneModel, 5> kSceneModels = {{
    {"lawn", "lawn.dat", 1, 3, FOBJ_STYLE_WHOLE, 60},
    {"flower", "flower.dat", 1, 2, FOBJ_STYLE_WHOLE, 70},
    {"beach", "beach.dat", 1, 3, FOBJ_STYLE_WHOLE, 100},
    {"sky", "sky.dat", 1, 3, FOBJ_STYLE_TOP_HALF, 90},
    {"room", "room.dat", 1, 3, FOBJ_STYLE_WHOLE, 30},
}};
