#include "Main/movie/EncodePresets.h"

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
