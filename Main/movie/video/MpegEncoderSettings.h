#pragma once

// The settings record of the video encoder and the five stream kinds (eMpegPreset) it is filled for.

#include "Main/media/readers/VideoStandards.h"

// How far one picture distance searches and with which f_codes: [direction forward 0, backward 1]
// [horizontal 0, vertical 1].
struct SMotionSearchRecord
{
    int fcode[2][2];
    int range[2][2];
};

// The parameters the front end hands to the engine.
struct SMpegEncoderParams
{
    eMpegPreset kind = eMpegPresetMpeg1;
    int width = 0;
    int height = 0;
    eTvSystem tvSystem = eTvPal; // anything but NTSC is coded as PAL
    // The pictures' rate when it has a frame_rate_code (MpegFrameRateCode), else the TV system's.
    double frameRate = 0;
    int sampleRate = 48000;
    int audioBitRateIndex = 11;
    // The sequence header's aspect_ratio_information (MPEG-1 1 to 14, MPEG-2 1 to 4); 0 or a code
    // the kind does not have: the kind's own, a TV's 4:3.
    int aspectRatioCode = 0;
};

struct MpegEncoderSettings
{
    eMpegPreset kind = eMpegPresetMpeg1;
    int filmMode = 0;
    int constrainedParameters = 0;
    int N = 15;
    int M = 3;
    int fieldPictures = 0;
    int aspectRatioCode = 8;
    int frameRateCode = 3;
    double frameRate = 25;
    double bitRate = 0;
    double maxBitRate = 0;
    int vbvSize = 0;
    int rateControlled = 1;
    int fixedQuantiserCode = 4;
    int profile = 4;
    int level = 8;
    int progressiveSequence = 1;
    int chromaFormat = 1;
    int lowDelay = 0;
    SMotionSearchRecord motion[16] = {};
    int videoFormat = 1;
    int colourPrimaries = 5;
    int transferCharacteristics = 5;
    int matrixCoefficients = 5;
    int intraDcPrecision = 0;
    int topFieldFirst = 0;
    // By picture type I, P, B.
    int framePredFrameDct[3] = {1, 1, 1};
    int concealmentMotionVectors[3] = {};
    int qScaleType[3] = {};
    int intraVlcFormat[3] = {};
    int alternateScan[3] = {};
    int repeatFirstField = 0;
    int progressiveFrame = 1;
    int Xi = 0, Xp = 0, Xb = 0;
    int reaction = 0;
    int d0i = 0, d0p = 0, d0b = 0;
    double averageActivity = 0;
    // Audio: mode, layer, sample rate, psychoacoustic model, bit-rate index, five header flags.
    int audio[10] = {};
    int audioErrorProtection = 0;
    // The multiplexer's sixteen values (the mux-rate factor as an int here, converted when used).
    int mux[16] = {};
    int fixedVbvDelay = 0;

    bool Mpeg2() const { return kind > eMpegPresetVcd; }
};

// The bit rate, VBV size and the multiplexer's buffer values of the kind for a source of that size
// (an MPEG-2 kind's VBV size held to its level's buffer).
void ApplyRateDefaults(MpegEncoderSettings& settings, int width, int height);
// The lowest Main-profile level of ISO/IEC 13818-2 (tables 8-10 and 8-11) whose upper bounds hold
// pictures of that size at that rate, with that bit rate (bit/s, as the sequence header says it):
// 10 Low, 8 Main, 6 High-1440, 4 High. Sizes and rates past High are labelled High, the nearest.
int MainProfileLevel(int width, int height, double frameRate, double bitRate);
// frame_rate_code 1 to 8 (ISO/IEC 11172-2 and 13818-2 table 6-4: 24000/1001, 24, 25, 30000/1001,
// 30, 50, 60000/1001, 60) of the code's rate nearest to `rate` when within 0.04 % of it (half the
// gap between 24000/1001 and 24), else 0. MpegFrameRate gives a code's exact rate, 0 for others.
int MpegFrameRateCode(double rate);
double MpegFrameRate(int code);
// The whole column of the kind (any other value: generic MPEG-2), PAL or NTSC, for a source of
// that size, with its search table. The pictures' rate is `frameRate` where it has a code, else
// the TV system's (25 or 30000/1001); the bit rate of the generic kinds follows it.
MpegEncoderSettings MakePresetSettings(eMpegPreset kind, bool pal, int width, int height, int sampleRate,
                                       int audioBitRateIndex = 11, double frameRate = 0);
// The motion-search table of the settings (from M, the search step and the f_code limits); also
// puts the per-type picture flags back to their start values.
void SetupMotionRanges(MpegEncoderSettings& settings, int searchStep);
int FCodeForRange(const MpegEncoderSettings& settings, int range, bool vertical);
