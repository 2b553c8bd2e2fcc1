#pragma once

// The encoder's preset questions that other subsystems ask before they choose an output.

#include "Main/media/readers/VideoStandards.h"

// Whether MPEG-2 of this size and sampling rate fits the DVD preset unchanged: 48000 Hz with
// 352 x 240, 352 x 480, 352 x 288, 352 x 576, 704 x 480, 704 x 576, 720 x 480 or 720 x 576.
bool IsDvdCompatibleFormat(int width, int height, int sampleRate);

// The preset of an output that no disc chose (a piece of a video saved in the video's own format):
// for MPEG-2 (streamKind 1) DVD when IsDvdCompatibleFormat, SVCD at 44100 Hz with 480 x 480 or
// 480 x 576, else generic MPEG-2; for anything else VCD at 44100 Hz with 352 x 240 or 352 x 288,
// else generic MPEG-1. A disc's export names its preset instead.
eMpegPreset PresetForStream(int streamKind, int width, int height, int sampleRate);

// The one sound rate a disc kind takes (VCD and SVCD 44100 Hz, DVD 48000 Hz); 0 for the generic
// kinds, which take every rate the layer II coder codes.
int KindSoundRate(eMpegPreset kind);
