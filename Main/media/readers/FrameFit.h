#pragma once
// The frame size that video readers decode at for a caller's box.

#include <cstdint>

// Fits a frame of frameWidth x frameHeight into the box *width x *height (aspect kept, never
// enlarged), then takes the largest power-of-two reduction (shift 0-3) whose size still covers
// the fitted one; unless exact, a result larger than the box in either direction is halved once
// more and the shift is one higher. Writes the reduced size and returns the shift.
int32_t FitFrameShrink(int32_t frameWidth, int32_t frameHeight, int32_t* width, int32_t* height, bool exact);
