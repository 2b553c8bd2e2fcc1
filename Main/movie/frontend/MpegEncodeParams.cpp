#include "Main/movie/frontend/MpegEncodeParams.h"

#include "Main/movie/EncodePresets.h"

CMpegEncodeParams::CMpegEncodeParams(int streamKind, int w, int h, int tv, int rate)
    : width(w)
    , height(h)
    , tvStandard(tv)
    , sampleRate(rate)
{
    if (streamKind == 1)
    {
        if (IsDvdCompatibleFormat(w, h, rate))
            preset = 4;
        else if (rate == 44100 && w == 480 && (h == 480 || h == 576))
            preset = 3;
        else
            preset = 2;
    }
    else
    {
        preset = rate == 44100 && w == 352 && (h == 240 || h == 288) ? 1 : 0;
    }
}
