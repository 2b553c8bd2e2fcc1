#pragma once

// JPEG streams turned and mirrored in memory through libjpeg-turbo's transform interface: without
// loss by moving the compressed blocks, or by decoding the pixels, turning them and encoding them
// again. Also the frame header as the codec reads it, and the codec's colour conversion. No
// exception leaves these; any thread.

#include "Main/core/imageops/PictureTurn.h"

#include <cstdint>
#include <string>
#include <string_view>

// How a frame samples its colour (the codec's numbering).
enum eJpegSampling
{
    eJpegSampling444 = 0,
    eJpegSampling422 = 1,
    eJpegSampling420 = 2,
    eJpegSamplingGrey = 3,
    eJpegSampling440 = 4,
    eJpegSampling411 = 5,
    eJpegSamplingUnknown = -1,
};

// The colour space of a frame (the codec's numbering).
enum eJpegColourSpace
{
    eJpegColourRgb = 0,
    eJpegColourYCbCr = 1,
    eJpegColourGrey = 2,
    eJpegColourCmyk = 3,
    eJpegColourYcck = 4,
};

struct SJpegFrame
{
    int width = 0;
    int height = 0;
    eJpegSampling sampling = eJpegSamplingUnknown;
    eJpegColourSpace colourSpace = eJpegColourYCbCr;
    // The sides in pixels of the group of blocks (MCU) the sampling makes; 0 for an unknown one.
    int groupWidth = 0;
    int groupHeight = 0;
};

// The frame header as the codec reads it: false when it cannot (not a JPEG stream, damage or the
// stream's end before the scan). Where the codec's header call refuses a stream whose header its
// library still reads (as the transform does: stray bytes, a segment of no length, an unusual
// sampling), the frame's size and colour space are the library's and the sampling is unknown.
bool ReadJpegFrame(std::string_view jpeg, SJpegFrame& frame);

// One strip of the turned blocks of a component as the transform passes them: `coefficients` holds
// the blocks of `width` x `height` pixels at (`x`, `y`) of the component's coefficient array, 64
// values a block in natural order, rows of blocks one after another; the component's plane is
// `planeWidth` x `planeHeight` pixels.
struct SJpegBlockStrip
{
    const std::int16_t* coefficients = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int planeWidth = 0;
    int planeHeight = 0;
    int component = 0;
};

// Sees the blocks of a lossless turn as they pass, on the calling thread.
class IJpegBlockSink
{
public:
    virtual void Blocks(const SJpegBlockStrip& strip) = 0;
    // The turn starts again from the first block: forget what was seen.
    virtual void Restart() = 0;

protected:
    ~IJpegBlockSink() = default;
};

// Turns the stream by moving its compressed blocks, every segment of the source kept. False (and
// `out` untouched) when an edge the turn brings to the top or left does not end on a whole group of
// blocks, or the stream cannot be read. With a sink, it sees every block of the turned stream.
bool TurnJpegBlocks(std::string_view jpeg, SPictureTurn turn, std::string& out, IJpegBlockSink* sink = nullptr);

// Decodes the stream (with the accurate inverse transform), turns the pixels and encodes them again
// at `quality`, grey as grey, colour with the source's sampling (4:2:2 and 4:4:0 trade places when
// the sides swap): the encoder's stream, its own SOI and JFIF segment first, none of the source's
// segments. False for a stream that cannot be decoded or has more than `maxPixels` pixels.
bool TurnJpegPixels(std::string_view jpeg, SPictureTurn turn, int quality, std::int64_t maxPixels, std::string& out);

// Full-size Y, Cb and Cr planes of `width` x `height` samples (rows `stride` apart) into 4 bytes a
// pixel, blue, green, red and a fourth, by the codec's own conversion: the bytes its decoder gives.
// `out` holds width x height x 4 bytes. False when the codec cannot.
bool JpegYCbCrToBgrx(const std::uint8_t* const planes[3], int stride, int width, int height, std::uint8_t* out);
