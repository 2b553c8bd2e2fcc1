#include "Main/movie/output/MovieFormats.h"

namespace {

constexpr double kNtscRate = 29.9697265625;

} // namespace

bool MovieFormatOf(int discType, int tvSystem, MediaFormat* format)
{
    if ((tvSystem != kTvNtsc && tvSystem != kTvPal) || !format)
        return false;
    const bool pal = tvSystem == kTvPal;
    MediaFormat f;
    switch (discType) {
    case kDiscDvd:
        f.width = 720;
        f.height = pal ? 576 : 480;
        f.streamKind = 1;
        f.sampleRate = 48000;
        break;
    case kDiscVcd:
        f.width = 352;
        f.height = pal ? 288 : 240;
        f.streamKind = 2;
        f.sampleRate = 44100;
        break;
    case kDiscSvcd:
        f.width = 480;
        f.height = pal ? 576 : 480;
        f.streamKind = 1;
        f.sampleRate = 44100;
        break;
    default:
        return false;
    }
    f.frameRate = pal ? 25.0 : kNtscRate;
    // The encoder's TV standard counts the other way round: 1 PAL, 2 NTSC.
    f.tvStandard = pal ? 1 : 2;
    f.channels = 2;
    f.bits = 16;
    f.audioKind = 2;
    *format = f;
    return true;
}

double EstimatedMovieMegabytes(std::uint32_t durationMs, int discType)
{
    // Kilobytes a second of the disc kinds' streams, sound and multiplex included.
    const double rate = discType == kDiscDvd ? 460 : discType == kDiscVcd ? 169 : discType == kDiscSvcd ? 323 : 0;
    return durationMs * 0.001 * rate / 1024.0;
}
