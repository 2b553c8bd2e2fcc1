#include "Main/movie/EncodePresets.h"

#include "Main/media/audio/MpegAudioTables.h"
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
    if (kind != eMpegPresetVcd || !format)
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

SPieceOutput PieceOutputOf(const MediaFormat& clip)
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
    // Only an MPEG stream may be copied; every other file is coded again as MPEG-1.
    const bool mpeg = clip.sourceKind == eSourceMpegItem && (clip.streamKind == 1 || clip.streamKind == 2);
    if (!mpeg) {
        f.streamKind = 2;
        f.channels = 2;
        f.bits = 16;
        // Their pictures are taken with square samples, as the program shows them.
        f.aspectCode = 1;
    }
    if (f.sampleRate != 32000 && f.sampleRate != 44100 && f.sampleRate != 48000)
        f.sampleRate = 48000;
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
