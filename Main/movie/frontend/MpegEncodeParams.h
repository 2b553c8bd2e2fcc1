#pragma once

// What the movie output job tells the encoder: the preset it codes, the picture size, the TV
// system, the sampling rate and the pictures' rate.

#include "Main/media/readers/VideoStandards.h"

struct CMpegEncodeParams
{
    CMpegEncodeParams(eMpegPreset preset, int width, int height, eTvSystem tvStandard, int sampleRate);

    int width = 0;
    int height = 0;
    eMpegPreset preset = eMpegPresetMpeg1;
    eTvSystem tvStandard = eTvPal;
    int sampleRate = 48000;
    // The rate of a frame_rate_code (MpegEncoderSettings.h) the pictures are coded at; 0, or a rate
    // without a code: the TV system's.
    double frameRate = 0;
    // The sequence header's aspect_ratio_information; 0: the preset's (SMpegEncoderParams).
    int aspectRatioCode = 0;
};

struct CWaveFormat
{
    int reserved[2] = {0, 0};
    int channels = 2;
    int samplesPerSecond = 48000;
    int bitsPerSample = 16;
    int bytesPerSample = 2;
};
