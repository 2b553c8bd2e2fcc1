#pragma once

// One parsed macroblock, handed from the slice parser to the reconstruction. Vectors are in half
// samples of the full-size picture; fields carry over from macroblock to macroblock in a slice,
// which is what lets a skipped macroblock repeat its predecessor's prediction.
#include "Main/media/video/MpegVideoDecoder.h"

struct CMpegVideoDecoder::SMacroblock
{
    int column = 0, row = 0; // the macroblock address's place, in macroblocks
    int type = 0;       // 1 intra, 2 pattern, 4 backward, 8 forward, 16 quantiser
    int motionType = 0; // 1 field, 2 frame (16x8 in field pictures), 3 dual prime
    int pmv[2][2][2] = {};
    int fieldSelect[2][2] = {};
    int dmvector[2] = {};
    int dctType = 0;
};
