#include "Main/library/search/ThumbnailHistogramReader.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/io/ByteStream.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/stores/ThumbnailRecord.h"

#include <cstdint>

namespace {

constexpr int kBinCounts[3] = {4, 4, 4};
// Width, height and bits per pixel (u16 each), then the u32 byte count of the pixels.
constexpr int kPictureHeaderBytes = 10;
constexpr int kTagBytes = 2;
constexpr int kStoredBinBytes = 2 * kThumbnailHistogramBins;

unsigned U16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

std::uint32_t U32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

CThumbnailHistogramReader::CThumbnailHistogramReader() : histogram(kBinCounts), histogramBytes(kStoredBinBytes) {}

CThumbnailHistogramReader::~CThumbnailHistogramReader() = default;

int CThumbnailHistogramReader::ReadThumbnail(CByteStream* stream)
{
    histogram.Clear();
    if (!stream)
        return 0;
    // A null picture record is 2 bytes long: a full header read there would take the bytes behind
    // it for this record's.
    std::uint8_t header[kPictureHeaderBytes];
    if (stream->Read(header, 2) != 2 || U16(header) == 0)
        return 0;
    if (stream->Read(header + 2, kPictureHeaderBytes - 2) != kPictureHeaderBytes - 2)
        return 0;
    // The picture header must be one the record writer makes, its byte count the one the header
    // implies, so that bytes which only look like a record are not taken for a histogram.
    const unsigned height = U16(header + 2);
    const unsigned bits = U16(header + 4);
    const std::uint32_t pixelBytes = U32(header + 6);
    if (height == 0 || (bits != 16 && bits != 24 && bits != 32) ||
        pixelBytes != ImageRowStride(U16(header), bits) * height)
        return 0;
    // A seek past the end succeeds; the tag read behind it then comes up short.
    if (stream->Seek(pixelBytes, 1) < 0)
        return 0;

    std::uint8_t tail[kTagBytes + kStoredBinBytes];
    if (stream->Read(tail, sizeof tail) != static_cast<int>(sizeof tail) || U16(tail) != kThumbnailHistogramTag)
        return 0;
    for (int i = 0; i < kThumbnailHistogramBins; ++i)
        histogram.bins[i] = U16(tail + kTagBytes + 2 * i);
    return 1;
}

int CThumbnailHistogramReader::WriteThumbnail(CByteStream*)
{
    return 0;
}
