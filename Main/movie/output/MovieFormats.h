#pragma once

// The output formats a movie is saved in: a disc preset (DVD, VCD, SVCD) and a TV system choose the
// picture size, frame rate, MPEG system and sound rate; and how large such a movie is about to
// become.

#include "Main/media/readers/MediaSource.h"

#include <cstdint>

// The export's format record (16-bit stereo, MPEG audio) of the disc preset, which the encoder
// then codes; false, the record untouched, for a preset no disc takes or a TV system other than PAL
// and NTSC.
bool MovieFormatOf(eMpegPreset disc, eTvSystem tvSystem, MediaFormat* format);

// The expected size in megabytes of a movie of that length on the disc (0 for other presets).
double EstimatedMovieMegabytes(std::uint32_t durationMs, eMpegPreset disc);
