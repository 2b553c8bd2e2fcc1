#pragma once

// The effect kinds without state: zooms, colour maps, grey, fades, mirrors, turns and filters.

#include "Main/effects/effects/PictureEffect.h"

#include <memory>

// A new stateless effect of the type, or null for the three animated types (6, 7, 8) and values
// outside 0 ... 22. Throws std::bad_alloc.
std::unique_ptr<CPictureEffect> CreateStatelessEffect(int type);
