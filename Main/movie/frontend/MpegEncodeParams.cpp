/*
 * Stores the caller's encoding choices as given.
 */
#include "Main/movie/frontend/MpegEncodeParams.h"

// frameRate and aspectRatioCode stay 0, so the TV system's and preset's apply.
CMpegEncodeParams::CMpegEncodeParams(eMpegPreset p, int w, int h, eTvSystem tv, int rate)
    : width(w)
    , height(h)
    , preset(p)
    , tvStandard(tv)
    , sampleRate(rate)
{
}
