#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Rotation of JPEG files by a quarter turn, the way the picture editor's rotate commands need it.

// The transformation values the callers pass, as the system's JPEG encoder named them.
constexpr int kJpegRotateClockwise = 13;
constexpr int kJpegRotateCounterClockwise = 15;

// Writes the JPEG file at `path` turned clockwise (13) or counter-clockwise (15) to `target` (which
// may be the same path). With `upright` the turn is of the picture as its EXIF Orientation shows it,
// and the pixels are written standing that way: losslessly, by moving the compressed blocks, when the picture's sides are
// whole blocks; otherwise decoded, turned and encoded again at quality 95, so that no edge pixels
// are lost. Every marker segment of the source (EXIF, IPTC, ICC, comments) is kept, the EXIF block
// following the turn: its stored size and its thumbnail turn with the pixels. The target is
// written beside itself and renamed into place once complete; `upright` sets its EXIF Orientation
// (when it has one) to 1 in the same write. 1 on success; 0 (target untouched) for another value,
// a file that is not a readable JPEG, or a failed write.
int RotateJpegLossless(const char* path, const char* target, int rotation, bool upright = false);
// What a decode of a JPEG file at an eighth of its size gives: its sides rounded up, and 4 bytes
// a pixel, blue, green, red and a fourth byte (0 for grey pictures), rows one after another.
struct SEighthScale
{
    int fileWidth = 0;
    int fileHeight = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};
// Why a turn left the file as it was.
enum eJpegTurnFailure
{
    eJpegTurnDone = 0,
    // Not a JPEG, or damaged: its header or data cannot be read.
    eJpegTurnUnreadable,
    // The file ends before its picture data does (no end marker after the scans, or none at all).
    eJpegTurnCutShort,
    // More pixels than a turn takes in memory.
    eJpegTurnTooLarge,
    // The turned file could not be written in the target's place.
    eJpegTurnNotWritten,
};
// The same, and when the blocks were moved (not encoded again), `eighthScale` gets the turned
// file's pixels at an eighth of the size, made from the coefficients such a decode reads as they
// pass through the turn, with the decoder's own arithmetic: the same bytes as the decode of the
// file, without going through every coefficient again. Left empty where that is not known to hold
// (samplings other than 4:4:4, 4:2:2, 4:4:0, 4:2:0 and grey, colour spaces other than YCbCr and
// grey, precisions above 8 bits).
// `failure`, when given, says why a turn that answers 0 left the file (eJpegTurnDone after a turn).
int RotateJpegLossless(const char* path, const char* target, int rotation, bool upright, SEighthScale* eighthScale,
                       eJpegTurnFailure* failure = nullptr);

// Whether RotateJpegLossless (with the same `upright`) turns the file without encoding it again: 1
// when each edge the turn brings to the top or left is a whole block, 0 when the pixels would be
// encoded again, -1 for a file that is not a readable JPEG or another rotation value.
int CanRotateJpegLosslessly(const char* path, int rotation, bool upright = true);

// Sets the EXIF Orientation tag (0x0112 of IFD 0) of the JPEG file to 1 (upright) in place, after
// its pixels were turned, so that viewers do not turn the picture a second time. 1 when the tag
// says 1 afterwards; 0 when the file has no EXIF block or no Orientation tag, or cannot be written.
int ResetExifOrientation(const char* path);
