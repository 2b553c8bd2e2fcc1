#pragma once

#include <string>

// Rotation of JPEG files by a quarter turn, the way the picture editor's rotate commands need it.

// The transformation values the callers pass, as the system's JPEG encoder named them.
constexpr int kJpegRotateClockwise = 13;
constexpr int kJpegRotateCounterClockwise = 15;

// Writes the JPEG file at `path` turned clockwise (13) or counter-clockwise (15) to `target` (which
// may be the same path). With `upright` the turn is of the picture as its EXIF Orientation shows it,
// and the pixels are written standing that way: losslessly, by moving the compressed blocks, when the picture's sides are
// whole blocks; otherwise decoded, turned and encoded again at quality 95, so that no edge pixels
// are lost. Every marker segment of the source (EXIF, IPTC, ICC, comments) is kept. The target is
// written beside itself and renamed into place once complete; `upright` sets its EXIF Orientation
// (when it has one) to 1 in the same write. 1 on success; 0 (target untouched) for another value,
// a file that is not a readable JPEG, or a failed write.
int RotateJpegLossless(const char* path, const char* target, int rotation, bool upright = false);
// The same, and when the blocks were moved (not encoded again), `eighthScale` gets a JPEG in memory
// with the turned file's frame and only the coefficients a decode at an eighth of the size reads:
// such a decode of it gives the turned file's pixels exactly, without going through every
// coefficient of the file again. Left empty where that is not known to hold (samplings other
// than 4:4:4, 4:2:2, 4:4:0, 4:2:0 and grey, colour spaces other than YCbCr and grey, precisions
// above 8 bits).
int RotateJpegLossless(const char* path, const char* target, int rotation, bool upright, std::string* eighthScale);

// Whether RotateJpegLossless (with the same `upright`) turns the file without encoding it again: 1
// when each edge the turn brings to the top or left is a whole block, 0 when the pixels would be
// encoded again, -1 for a file that is not a readable JPEG or another rotation value.
int CanRotateJpegLosslessly(const char* path, int rotation, bool upright = true);

// Sets the EXIF Orientation tag (0x0112 of IFD 0) of the JPEG file to 1 (upright) in place, after
// its pixels were turned, so that viewers do not turn the picture a second time. 1 when the tag
// says 1 afterwards; 0 when the file has no EXIF block or no Orientation tag, or cannot be written.
int ResetExifOrientation(const char* path);
