#pragma once

// The TV systems and the MPEG stream presets that sources, the encoder, the movie export and the
// storyboard's settings share. Files keep numbers of their own (the project file counts the TV
// systems and the discs from 1); those are mapped where they are read and written.

#include <cstdint>

// The numbers are those of MPEG's video_format for the two systems. A source that is no MPEG
// stream has none; the encoder codes that as PAL.
enum eTvSystem : std::int32_t
{
    eTvNone = 0,
    eTvPal = 1,
    eTvNtsc = 2,
};

// The five stream kinds of the encoder; the three disc kinds are among them. Presets above VCD
// use MPEG-2 syntax.
enum eMpegPreset : std::int32_t
{
    eMpegPresetMpeg1 = 0,
    eMpegPresetVcd = 1,
    eMpegPresetMpeg2 = 2,
    eMpegPresetSvcd = 3,
    eMpegPresetDvd = 4,
};

constexpr bool IsDiscPreset(eMpegPreset preset)
{
    return preset == eMpegPresetDvd || preset == eMpegPresetVcd || preset == eMpegPresetSvcd;
}

// The aspect_ratio_information a TV's 4:3 picture carries: MPEG-2 names the display's shape (2),
// MPEG-1 a sample's, that of the 625-line raster (8) or of the 525-line one (12).
constexpr std::int32_t TvAspectCode(bool mpeg2, eTvSystem tv)
{
    return mpeg2 ? 2 : tv == eTvNtsc ? 12 : 8;
}
