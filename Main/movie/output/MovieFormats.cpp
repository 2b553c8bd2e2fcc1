/*
 * Both functions look a preset up in one table: its row fills the export's record, and its data
 * rate gives the size estimate.
 */
#include "Main/movie/output/MovieFormats.h"

namespace {

// Within 0.01 of 30000/1001 (about 29.97003), so CMovieOutputJob's constructor replaces it with
// the exact rate.
constexpr double kNtscRate = 29.9697265625;

struct SDiscFormat
{
    eMpegPreset disc;
    int width;
    int palHeight;
    int ntscHeight;
    int streamKind; // 1 MPEG-2, 2 MPEG-1
    int sampleRate;
    double kilobytesPerSecond; // sound and multiplex included
};

constexpr SDiscFormat kDiscFormats[] = {
    {eMpegPresetDvd, 720, 576, 480, 1, 48000, 460},
    {eMpegPresetVcd, 352, 288, 240, 2, 44100, 169},
    {eMpegPresetSvcd, 480, 576, 480, 1, 44100, 323},
};

const SDiscFormat* DiscFormat(eMpegPreset disc)
{
    for (const SDiscFormat& f : kDiscFormats)
        if (f.disc == disc)
            return &f;
    return nullptr;
}

} // namespace

bool MovieFormatOf(eMpegPreset disc, eTvSystem tvSystem, MediaFormat* format)
{
    // Null for a preset without a row; the check below then returns before d is read or the
    // caller's record written.
    const SDiscFormat* d = DiscFormat(disc);
    if ((tvSystem != eTvNtsc && tvSystem != eTvPal) || !format || !d)
        return false;
    const bool pal = tvSystem == eTvPal;
    MediaFormat f;
    f.width = d->width;
    f.height = pal ? d->palHeight : d->ntscHeight;
    f.streamKind = d->streamKind;
    f.sampleRate = d->sampleRate;
    f.frameRate = pal ? 25.0 : kNtscRate;
    f.tvStandard = tvSystem;
    f.channels = 2;
    f.bits = 16;
    f.audioKind = 2;
    // The movie's own shape, a TV's 4:3: a clip of another shape is not copied into it.
    f.aspectCode = TvAspectCode(d->streamKind == 1, tvSystem);
    *format = f;
    return true;
}

double EstimatedMovieMegabytes(std::uint32_t durationMs, eMpegPreset disc)
{
    const SDiscFormat* d = DiscFormat(disc);
    const double rate = d ? d->kilobytesPerSecond : 0;
    // Seconds times kilobytes a second, over 1024: an hour of DVD gives 3600 * 460 / 1024, about
    // 1617 MB.
    return durationMs * 0.001 * rate / 1024.0;
}
