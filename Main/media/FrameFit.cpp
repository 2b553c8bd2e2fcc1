/*
 * Chooses by which power of two a frame is shrunk for a given box, returning the shift and writing
 * the resulting size over the box.
 */
#include "Main/media/FrameFit.h"

#include <cstdint>

namespace {

// FIXME: use the picture conversion's FitSizeShrink once it is in the core library; this is
// the same rule.
int32_t FitSizeShrink(int64_t sw, int64_t sh, int32_t* width, int32_t* height)
{
    int64_t w = *width;
    int64_t h = *height;
    // Fits the frame into the box with its proportions kept; the products compare the two ratios
    // without division. A 1920x1080 frame in a 500x500 box gives 500x281.
    if (sw > w || sh > h)
    {
        if (sw * h != sh * w)
        {
            if (sw * h < sh * w)
                w = (sw * h + sh / 2) / sh;
            else
                h = (sh * w + sw / 2) / sw;
        }
    }
    else
    {
        w = sw;
        h = sh;
    }
    int32_t shift = 0;
    // Takes the largest shrink that still covers the fitted size, rounding up. For 500x281 that is
    // a half: 960x540, shift 1.
    if (sw >= 8 * w && sh >= 8 * h)
    {
        w = (sw + 7) / 8;
        h = (sh + 7) / 8;
        shift = 3;
    }
    else if (sw >= 4 * w && sh >= 4 * h)
    {
        w = (sw + 3) / 4;
        h = (sh + 3) / 4;
        shift = 2;
    }
    else if (sw >= 2 * w && sh >= 2 * h)
    {
        w = (sw + 1) / 2;
        h = (sh + 1) / 2;
        shift = 1;
    }
    else
    {
        w = sw;
        h = sh;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return shift;
}

} // namespace

int32_t FitFrameShrink(int32_t frameWidth, int32_t frameHeight, int32_t* width, int32_t* height, bool exact)
{
    if (!width || !height || frameWidth <= 0 || frameHeight <= 0 || *width <= 0 || *height <= 0)
        return 0;
    const int32_t boxWidth = *width;
    const int32_t boxHeight = *height;
    int32_t shift = FitSizeShrink(frameWidth, frameHeight, width, height);
    // The covering size may exceed the box, so one more halving follows unless exact is set:
    // 960x540 becomes 480x270, shift 2.
    if (!exact && (*width > boxWidth || *height > boxHeight))
    {
        *width /= 2;
        *height /= 2;
        ++shift;
    }
    return shift;
}
