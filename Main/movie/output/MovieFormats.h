#pragma once

// The output formats a movie is saved in: a disc kind (1 DVD, 2 VCD, 3 SVCD) and a TV system
// (1 NTSC, 2 PAL) choose the picture size, frame rate, MPEG system and sound rate; and how large
// such a movie is about to become.

#include "Main/media/readers/MediaSource.h"

#include <cstdint>

constexpr int kDiscDvd = 1;
constexpr int kDiscVcd = 2;
constexpr int kDiscSvcd = 3;
constexpr int kTvNtsc = 1;
constexpr int kTvPal = 2;

// The export's format record (16-bit stereo, MPEG audio); false, the record untouched, for a
// combination no disc takes.
bool MovieFormatOf(int discType, int tvSystem, MediaFormat* format);

// The expected size in megabytes of a movie of that length on the disc kind (0 for unknown kinds).
double EstimatedMovieMegabytes(std::uint32_t durationMs, int discType);
