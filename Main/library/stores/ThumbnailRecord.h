#pragma once

// The thumbnail record, the form in which media items keep their thumbnails in a thumbnail store
// (little-endian): an image record of the thumbnail as a 24-bit RGB picture, the tag u16 0xFFFE,
// then a colour histogram of that picture: 64 u16 bins, bin (blue >> 6) + 4 x (green >> 6) +
// 16 x (red >> 6). A bin holding more than 65535 pixels is stored as 65535.

#include <cstdint>

class CByteStream;
class CImageBase;

constexpr std::uint16_t kThumbnailHistogramTag = 0xFFFE;
constexpr int kThumbnailHistogramBins = 64;

// Writes the image record of the picture, planar YUV and YUY2 pictures converted to 24-bit RGB
// first: the record's bytes, or 0 when it could not be written (then nothing was, or the write fell
// short).
int WriteRgbImageRecord(CImageBase* picture, CByteStream* stream);

// Writes the thumbnail record of any picture (converted to 24-bit RGB first when it is not):
// the bytes written, or -1 without a picture, for a picture the image record cannot hold, or when
// converting or writing failed.
int WriteThumbnailRecord(CImageBase* picture, CByteStream* stream);
