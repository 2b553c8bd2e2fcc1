#pragma once

// The encoder's preset questions that other subsystems ask before they choose an output.

#include "Main/media/readers/MediaSource.h"
#include "Main/media/readers/VideoStandards.h"

#include <cstdint>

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

// The most a Video CD's pictures may declare: the disc carries 1,151,929.1 bit/s of them beside
// its sound, which a sequence header's 400 bit/s steps give as 1,152,000 (as the tools that write
// Video CDs declare it; this coder declares its own 1,150,000).
constexpr std::int64_t kVideoCdDeclaredBitRate = 1152000;

// Sets in the format the limits the kind puts on MPEG data copied into it unchanged (MediaFormat's
// videoBitRate, videoBuffer, audioBitRate, audioLayer). A Video CD is read at just the rate its
// streams take, so a copy must declare no more than the disc's pictures' rate and buffer and carry
// its sound's rate and layer; the other kinds leave the limits as they are. Every kind sets how its
// multiplexer feeds copied pictures to the decoder (copyBitRate, copyBuffer, copyDelayMs,
// copyJoinBuffer, copyJoinPacket), from the format's size, rates and TV system: a stretch whose
// pictures would not all arrive in time so is coded again.
void SetCopyLimits(eMpegPreset kind, MediaFormat* format);

// Why a clip cannot be written as MPEG in its own format.
enum class ePieceRefusal
{
    None,
    FrameRate,   // no rate: 0, negative or not a number (MediaFormat::frameRate)
    PictureSize, // pictures of 0 or more than 4095 samples a side, which MPEG cannot carry
};

// A piece of a clip as the video control saves it: the format the movie output job is asked for
// and the kind it codes, or the refusal (and then nothing else).
struct SPieceOutput
{
    MediaFormat format;
    eMpegPreset preset = eMpegPresetMpeg1;
    ePieceRefusal refusal = ePieceRefusal::None;
};

// The output of a piece of a clip of this format (as its reader gives it) in the clip's own
// format: its MPEG system (MPEG-2 stays MPEG-2, every other kind of file becomes MPEG-1), its size,
// its shape (an MPEG clip's aspect code, a DVD piece 4:3 unless its clip is 16:9; for the others
// square samples, or for a file whose samples are sampleX:sampleY wide, MPEG-2's 4:3, 16:9 or
// 2.21:1 where its frame has that shape, else MPEG-1's code of that sample shape, else square
// samples with the picture between bars) and its sound. The
// pictures keep the clip's own rate where MPEG names it (PieceFrameRate); a disc kind
// (PresetForStream) only at the rate of its TV system, the generic kind of the same system
// otherwise. Sound at a rate the layer II coder does not code is given at 48000 Hz.
SPieceOutput PieceOutputOf(const MediaFormat& clip, int sampleX = 1, int sampleY = 1);

// The rate a clip's pictures are coded at, always one MPEG names: the clip's own; else the
// lowest whole multiple of it that MPEG names (12 a second at 24, each picture twice; 10 at 30);
// for a clip faster than 60, the highest whole fraction of it MPEG names (120 at 60, 100 at 50),
// else 60; otherwise the lowest rate MPEG names above it (16 at 24000/1001). 0 for a rate that is
// not a positive number.
double PieceFrameRate(double clipRate);
