#include "Main/movie/video/MpegEncoderSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// frame_rate_code 1-8 as exact ratios.
constexpr int kCodeRates[8][2] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                                  {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

} // namespace

int MpegFrameRateCode(double rate)
{
    if (!(rate > 0))
        return 0;
    int best = 0;
    double bestGap = 0;
    for (int code = 1; code <= 8; ++code) {
        const double gap = std::fabs(rate / MpegFrameRate(code) - 1);
        if (best == 0 || gap < bestGap)
            best = code, bestGap = gap;
    }
    return bestGap < 0.0004 ? best : 0;
}

double MpegFrameRate(int code)
{
    if (code < 1 || code > 8)
        return 0;
    return static_cast<double>(kCodeRates[code - 1][0]) / kCodeRates[code - 1][1];
}

int MainProfileLevel(int width, int height, double frameRate, double bitRate)
{
    struct SLimits
    {
        int level;
        int samplesPerLine, linesPerFrame;
        double frameRate, lumaSampleRate, bitRate;
    };
    static constexpr SLimits kLevels[] = {
        {10, 352, 288, 30, 3041280, 4000000},
        {8, 720, 576, 30, 10368000, 15000000},
        {6, 1440, 1152, 60, 47001600, 60000000},
        {4, 1920, 1152, 60, 62668800, 80000000},
    };
    // The sequence header carries the rate in units of 400 bit/s, rounded up.
    const double headerRate = std::ceil(bitRate * 0.0025) * 400;
    // The frame rates in the table stand for 30000/1001 and 60000/1001 too.
    for (const SLimits& l : kLevels)
        if (width <= l.samplesPerLine && height <= l.linesPerFrame && frameRate <= l.frameRate + 0.001 &&
            double(width) * height * frameRate <= l.lumaSampleRate && headerRate <= l.bitRate)
            return l.level;
    return 4;
}

void ApplyRateDefaults(MpegEncoderSettings& s, int width, int height)
{
    if (width == 0 || height == 0)
        return;
    if (s.kind == eMpegPresetVcd) {
        s.bitRate = 1150000;
        s.vbvSize = 20;
        s.mux[6] = 46;
        s.mux[5] = 4;
        return;
    }
    if (s.kind == eMpegPresetSvcd) {
        static constexpr int kSvcdRates[16] = {0,       2568000, 2552000, 2544000, 2536000, 2520000, 2504000, 2488000,
                                               2472000, 2440000, 2408000, 2376000, 2344000, 2280000, 2216000, 0};
        s.bitRate = kSvcdRates[std::clamp(s.audio[4], 0, 15)];
        s.vbvSize = 112;
        s.mux[6] = 230;
        s.mux[5] = 4;
        return;
    }
    s.bitRate = std::floor(width * s.frameRate * height * 0.74);
    int vbv = static_cast<int>(std::floor(s.bitRate * 0.20343 * (1.0 / 16384)));
    if (s.Mpeg2()) {
        // The level the pictures and the header's rate need: it bounds the buffer below.
        s.level = MainProfileLevel(width, height, s.frameRate, s.rateControlled ? s.bitRate : s.maxBitRate);
        static constexpr int kLevelMaximum[4] = {597, 448, 112, 29};
        vbv = std::min(vbv, kLevelMaximum[std::clamp((s.level - 4) / 2, 0, 3)]);
    } else {
        vbv = std::min(vbv, 1023);
    }
    // A picture too small for one unit of buffer still needs one to be decodable.
    s.vbvSize = std::max(vbv, 1);
    // The multiplexer hands the decoder whole packets while its buffer has room for one: the
    // buffer holds the coder's VBV buffer and the 6 KiB the disc kinds leave for that (VCD 46 KiB
    // for 40, SVCD 230 for 224). Without it the bytes fall up to a packet behind whenever the VBV
    // buffer runs full, and a small picture size's few KiB make pictures late.
    s.mux[6] = s.mux[8] < eMpegPresetDvd ? 2 * s.vbvSize + 6 : 232;
}

int FCodeForRange(const MpegEncoderSettings& s, int a, bool vertical)
{
    if (a < 8)
        return 1;
    if (a < 16)
        return 2;
    if (a < 32)
        return 3;
    if (vertical)
        return (a < 64 || s.level == 10 || s.constrainedParameters) ? 4 : 5;
    if (a < 64 || s.constrainedParameters)
        return 4;
    if (a < 128)
        return 5;
    if (a < 256)
        return 6;
    if (a < 512 || !s.Mpeg2() || s.level == 10)
        return 7;
    if (a < 1024 || s.level == 8)
        return 8;
    return 9;
}

void SetupMotionRanges(MpegEncoderSettings& s, int searchStep)
{
    const int step = 3 * (searchStep + 1);
    auto fill = [&](SMotionSearchRecord& r, int dir, int range) {
        r.range[dir][0] = range;
        r.range[dir][1] = range;
        r.fcode[dir][0] = FCodeForRange(s, range, false);
        r.fcode[dir][1] = FCodeForRange(s, range, true);
    };
    const int m = std::clamp(s.M, 1, 16);
    for (int i = 1; i < m; ++i) {
        fill(s.motion[i], 0, i * step);
        fill(s.motion[i], 1, (m - 1) * step);
    }
    fill(s.motion[0], 0, m * step);
    s.motion[0].fcode[1][0] = s.motion[0].fcode[1][1] = 15;
    for (int t = 0; t < 3; ++t) {
        s.framePredFrameDct[t] = 1;
        s.concealmentMotionVectors[t] = 0;
        s.qScaleType[t] = 0;
        s.intraVlcFormat[t] = 0;
        s.alternateScan[t] = 0;
    }
}

MpegEncoderSettings MakePresetSettings(eMpegPreset kind, bool pal, int width, int height, int sampleRate,
                                       int audioBitRateIndex, double frameRate)
{
    if (kind < eMpegPresetMpeg1 || kind > eMpegPresetDvd)
        kind = eMpegPresetMpeg2;
    MpegEncoderSettings s;
    s.kind = kind;
    const bool mpeg2 = kind > eMpegPresetVcd;
    s.constrainedParameters = kind == eMpegPresetVcd ? 1 : 0;
    s.aspectRatioCode = TvAspectCode(mpeg2, pal ? eTvPal : eTvNtsc);
    const int code = MpegFrameRateCode(frameRate);
    s.frameRateCode = code > 0 ? code : pal ? 3 : 4;
    s.frameRate = MpegFrameRate(s.frameRateCode);
    // DVD's video may peak at 9.8 Mbit/s, but its program stream is read at 10.08 Mbit/s with the
    // sound, the packet headers and the navigation packs inside: 9.5 is what reaches the decoder's
    // video buffer in time when the pictures stay at the ceiling.
    static constexpr double kMaxRate[5] = {2600000, 2600000, 2600000, 2376000, 9500000};
    s.maxBitRate = kMaxRate[kind];
    static constexpr int kRateControlled[5] = {1, 1, 0, 1, 0};
    s.rateControlled = kRateControlled[kind];
    s.fixedQuantiserCode = kind == eMpegPresetSvcd ? 10 : 4;
    s.progressiveSequence = mpeg2 ? 0 : 1;
    s.progressiveFrame = mpeg2 ? 0 : 1;
    s.topFieldFirst = mpeg2 ? 1 : 0;
    s.intraDcPrecision = mpeg2 ? 1 : 0;
    s.videoFormat = pal ? 1 : 2;
    s.colourPrimaries = pal ? 5 : 4;
    s.transferCharacteristics = pal ? 5 : 4;
    s.matrixCoefficients = 5;
    s.audioErrorProtection = kind >= eMpegPresetSvcd ? 1 : 0;
    const int audio[10] = {0, 2, sampleRate, 2, audioBitRateIndex, 0, 0, s.audioErrorProtection, 0, 0};
    std::copy(audio, audio + 10, s.audio);
    s.fixedVbvDelay = kind <= eMpegPresetVcd ? 1 : 0;
    static constexpr int kStartDelay[5] = {0, 30, 30, 30, 0};
    static constexpr int kDecoderDelay[5] = {180, 364, 180, 180, 180};
    static constexpr int kSector[5] = {2048, 2324, 2048, 2324, 2048};
    s.mux[0] = kStartDelay[kind];
    s.mux[1] = kDecoderDelay[kind];
    s.mux[2] = kDecoderDelay[kind];
    s.mux[3] = kSector[kind];
    s.mux[4] = 1;
    s.mux[5] = 4;
    s.mux[7] = 0;
    s.mux[8] = kind;
    s.mux[9] = 0;
    s.mux[10] = kind == eMpegPresetVcd ? 1 : 0;
    s.mux[11] = mpeg2 ? 1 : 0;
    s.mux[12] = kind == eMpegPresetDvd ? 25200 : 1;
    s.mux[13] = kind == eMpegPresetDvd ? 1 : 0;
    s.mux[14] = kind == eMpegPresetDvd ? 2 : 0;
    s.mux[15] = s.rateControlled ? 0 : 1;
    // A fixed-quantiser header carries the maximum rate, which must not claim less than the stream
    // may carry. Generic MPEG-2 is allowed main level's 15 Mbit/s for the whole program stream:
    // 14 leaves room for sound up to 384 kbit/s and the packet headers.
    if (kind == eMpegPresetMpeg2)
        s.maxBitRate = 14000000;
    ApplyRateDefaults(s, width, height);
    SetupMotionRanges(s, 0);
    return s;
}
