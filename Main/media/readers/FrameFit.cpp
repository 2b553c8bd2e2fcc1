/*
 * Picks a reduced decoding size, with one extra halving for inexact fits.
 */
#include "Main/media/readers/FrameFit.h"

#include "Main/core/imageops/FitRect.h"

int32_t FitFrameShrink(int32_t frameWidth, int32_t frameHeight, int32_t* width, int32_t* height, bool exact)
{
    if (!width || !height || frameWidth <= 0 || frameHeight <= 0 || *width <= 0 || *height <= 0)
        return 0;
    const int32_t boxWidth = *width;
    const int32_t boxHeight = *height;
    int32_t shift = FitSizeShrink(frameWidth, frameHeight, width, height);
    // For 720x576 in 320x240, 360x288 (shift 1) is larger than the box, so 180x144 (shift 2)
    // results.
    if (!exact && (*width > boxWidth || *height > boxHeight))
    {
        *width /= 2;
        *height /= 2;
        ++shift;
    }
    return shift;
}
