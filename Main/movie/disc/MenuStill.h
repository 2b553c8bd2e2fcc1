#pragma once

// The disc menu as a Video CD takes it: a still picture is no JPEG there but an MPEG program
// stream of one intra-coded picture, made by our own encoder in the disc kind's picture size.

#include "Main/media/readers/VideoStandards.h"

#include <string>

class CImageBase;

// Writes the picture (scaled to the disc's picture size when it differs) as a one-picture MPEG
// stream of the disc preset and TV system (MovieFormats.h) at the path; false when nothing usable
// was written (the file is then removed).
bool WriteMenuStill(CImageBase* picture, eMpegPreset disc, eTvSystem tvSystem, const std::string& path);
