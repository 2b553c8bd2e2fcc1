#include "Main/movie/EncodePresets.h"

#include "Main/media/audio/MpegAudioTables.h"
#include "Main/movie/mux/ProgramStreamMultiplexer.h"
#include "Main/movie/video/MpegEncoderSettings.h"

#include <algorithm>
#include <cmath>

bool IsDvdCompatibleFormat(int width, int height, int sampleRate)
{
    if (sampleRate != 48000)
        return false;
    struct SSize
    {
        int width, height;
    };
    static constexpr SSize kDvdSizes[] = {{352, 240}, {352, 480}, {352, 288}, {352, 576},
                                          {704, 480}, {704, 576}, {720, 480}, {720, 576}};
    for (const SSize& size : kDvdSizes)
        if (size.width == width && size.height == height)
            return true;
    return false;
}

eMpegPreset PresetForStream(int streamKind, int width, int height, int sampleRate)
{
    if (streamKind == 1) {
        if (IsDvdCompatibleFormat(width, height, sampleRate))
            return eMpegPresetDvd;
        if (sampleRate == 44100 && width == 480 && (height == 480 || height == 576))
            return eMpegPresetSvcd;
        return eMpegPresetMpeg2;
    }
    return sampleRate == 44100 && width == 352 && (height == 240 || height == 288) ? eMpegPresetVcd : eMpegPresetMpeg1;
}

int KindSoundRate(eMpegPreset kind)
{
    switch (kind) {
    case eMpegPresetVcd:
    case eMpegPresetSvcd:
        return 44100;
    case eMpegPresetDvd:
        return 48000;
    default:
        return 0;
    }
}

void SetCopyLimits(eMpegPreset kind, MediaFormat* format)
{
    if (!format)
        return;
    // The movie's own coder and multiplexer: the rate its pictures are given in the stream, the
    // VBV buffer they are coded for and the wait before the first is decoded.
    const MpegEncoderSettings own = MakePresetSettings(kind, format->tvStandard != eTvNtsc, format->width,
                                                       format->height, format->sampleRate, 11, format->frameRate);
    const SMuxParams mux = MakeMuxParams(own);
    format->copyBitRate = static_cast<std::int64_t>(mux.videoBitRate);
    format->copyBuffer = own.vbvSize * 2048;
    format->copyDelayMs = mux.decoderDelayMs;
    format->copyJoinBuffer = mux.videoBufferKiB * 1024;
    format->copyJoinPacket = mux.sector;
    if (kind != eMpegPresetVcd)
        return;
    const MpegEncoderSettings s =
        MakePresetSettings(kind, format->tvStandard != eTvNtsc, format->width, format->height, 44100);
    format->videoBitRate = kVideoCdDeclaredBitRate;
    format->videoBuffer = s.vbvSize * 2048;
    format->audioBitRate = MpegAudioTables::kBitRates[0][1][std::clamp(s.audio[4], 0, 15)];
    format->audioLayer = 2;
}

double PieceFrameRate(double clipRate)
{
    if (!std::isfinite(clipRate) || clipRate <= 0)
        return 0;
    if (const int code = MpegFrameRateCode(clipRate))
        return MpegFrameRate(code);
    const double fastest = MpegFrameRate(8);
    if (clipRate < fastest) {
        for (int k = 2; k * clipRate <= fastest * 1.001; ++k)
            if (const int code = MpegFrameRateCode(k * clipRate))
                return MpegFrameRate(code);
        for (int code = 1; code <= 8; ++code)
            if (MpegFrameRate(code) > clipRate)
                return MpegFrameRate(code);
    }
    for (int k = 2; clipRate / k >= MpegFrameRate(1) * 0.999; ++k)
        if (const int code = MpegFrameRateCode(clipRate / k))
            return MpegFrameRate(code);
    return fastest;
}

namespace {

// The aspect code that carries a frame of width x height whose samples are sampleX:sampleY wide
// within 1 %, and the system it belongs to (1 MPEG-2, 2 MPEG-1); 0 when none does.
int NonSquareAspectCode(int width, int height, int sampleX, int sampleY, int* streamKind)
{
    const double sample = static_cast<double>(sampleX) / sampleY;
    const double shape = width * sample / height;
    constexpr double kWithin = 0.01;
    // MPEG-2 names the frame's shape: a DV frame's 4:3 or 16:9 exactly.
    constexpr double kFrameShapes[] = {0, 0, 4.0 / 3, 16.0 / 9, 2.21};
    for (int code = 2; code <= 4; ++code)
        if (std::fabs(shape / kFrameShapes[code] - 1) < kWithin) {
            *streamKind = 1;
            return code;
        }
    // MPEG-1 names a sample's height over its width, in ten-thousandths.
    constexpr int kPelHeight[15] = {0,    10000, 6735, 7031,  7615,  8055,  8437, 8935,
                                    9157, 9815,  10255, 10695, 10950, 11575, 12015};
    int best = 0;
    double bestOff = kWithin;
    for (int code = 2; code <= 14; ++code) {
        const double off = std::fabs(sample * kPelHeight[code] / 10000.0 - 1);
        if (off < bestOff)
            best = code, bestOff = off;
    }
    *streamKind = 2;
    return best;
}

} // namespace

SPieceOutput PieceOutputOf(const MediaFormat& clip, int sampleX, int sampleY)
{
    constexpr int kLargestSide = 4095; // the sequence header's 12 bits
    SPieceOutput out;
    out.format = clip;
    if (clip.width < 1 || clip.height < 1 || clip.width > kLargestSide || clip.height > kLargestSide) {
        out.refusal = ePieceRefusal::PictureSize;
        return out;
    }
    const double rate = PieceFrameRate(clip.frameRate);
    if (rate <= 0) {
        out.refusal = ePieceRefusal::FrameRate;
        return out;
    }
    MediaFormat& f = out.format;
    f.frameRate = rate;
    // The job takes pictures coded again as RGB frames, whatever kind the clip's reader draws for
    // the screen (24-bit pictures on a 24-bit screen): a request for that kind had them drawn into
    // the coder's YUV slots, which they never filled.
    f.imageKind = 0;
    // Only an MPEG stream may be copied; every other file is coded again as MPEG-1.
    const bool mpeg = clip.sourceKind == eSourceMpegItem && (clip.streamKind == 1 || clip.streamKind == 2);
    if (!mpeg) {
        f.streamKind = 2;
        // Their pictures are taken with square samples, as the program shows them, unless the
        // file's samples have a shape of their own that an aspect code carries.
        f.aspectCode = 1;
        if (sampleX > 0 && sampleY > 0 && sampleX != sampleY) {
            int kind = 2;
            if (const int code = NonSquareAspectCode(f.width, f.height, sampleX, sampleY, &kind)) {
                f.streamKind = kind;
                f.aspectCode = code;
            }
        }
    }
    if (f.sampleRate != 32000 && f.sampleRate != 44100 && f.sampleRate != 48000)
        f.sampleRate = 48000;
    // The coder writes stereo sound: a mono clip's frames copied after coded ones would change the
    // stream's channels in the middle.
    f.channels = 2;
    f.bits = 16;
    f.audioKind = 2;
    out.preset = PresetForStream(f.streamKind, f.width, f.height, f.sampleRate);
    if (IsDiscPreset(out.preset)) {
        // Discs take their TV system's rate alone (25, or 30000/1001).
        const int code = MpegFrameRateCode(rate);
        if (code != 3 && code != 4)
            out.preset = f.streamKind == 1 ? eMpegPresetMpeg2 : eMpegPresetMpeg1;
    }
    // A DVD names its pictures 4:3 or 16:9 alone: a clip of square samples (as tools write a DVD
    // clip made from square pictures) is shown at the TV's 4:3, as DVD players show it.
    if (out.preset == eMpegPresetDvd && f.aspectCode != 2 && f.aspectCode != 3)
        f.aspectCode = 2;
    return out;
}
