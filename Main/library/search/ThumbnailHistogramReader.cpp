#include "Main/library/search/ThumbnailHistogramReader.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/io/ByteStream.h"
#include "Main/library/items/MediaItem.h"

#include <algorithm>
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

// The byte count of the pixels behind a picture header (width, height, bits, byte count), or -1
// when the header is not one the record writer makes, so that bytes which only look like a record
// are not taken for a histogram.
std::int64_t PixelBytesOf(const std::uint8_t* header)
{
    const unsigned height = U16(header + 2);
    const unsigned bits = U16(header + 4);
    const std::uint32_t pixelBytes = U32(header + 6);
    if (U16(header) == 0 || height == 0 || (bits != 16 && bits != 24 && bits != 32) ||
        pixelBytes != ImageRowStride(U16(header), bits) * height)
        return -1;
    return pixelBytes;
}

// The bins behind the pixels, from the tag on: false for another tag.
bool TakeBins(const std::uint8_t* tail, std::uint16_t* bins)
{
    if (U16(tail) != kThumbnailHistogramTag)
        return false;
    for (int i = 0; i < kThumbnailHistogramBins; ++i)
        bins[i] = static_cast<std::uint16_t>(U16(tail + kTagBytes + 2 * i));
    return true;
}

} // namespace

int ReadThumbnailHistogram(const std::uint8_t* record, std::size_t size, std::uint16_t* bins)
{
    // A null picture record is 2 bytes long: the bytes behind it belong to another record.
    if (!record || size < 2 || U16(record) == 0 || size < kPictureHeaderBytes)
        return 0;
    const std::int64_t pixelBytes = PixelBytesOf(record);
    if (pixelBytes < 0)
        return 0;
    const std::size_t tail = kPictureHeaderBytes + static_cast<std::size_t>(pixelBytes);
    if (size - kPictureHeaderBytes < static_cast<std::size_t>(pixelBytes) || size - tail < kTagBytes + kStoredBinBytes)
        return 0;
    return TakeBins(record + tail, bins) ? 1 : 0;
}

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
    const std::int64_t pixelBytes = PixelBytesOf(header);
    // A seek past the end succeeds; the tag read behind it then comes up short.
    if (pixelBytes < 0 || stream->Seek(pixelBytes, 1) < 0)
        return 0;

    std::uint8_t tail[kTagBytes + kStoredBinBytes];
    std::uint16_t bins[kThumbnailHistogramBins];
    if (stream->Read(tail, sizeof tail) != static_cast<int>(sizeof tail) || !TakeBins(tail, bins))
        return 0;
    std::copy(bins, bins + kThumbnailHistogramBins, histogram.bins);
    return 1;
}

int CThumbnailHistogramReader::WriteThumbnail(CByteStream*)
{
    return 0;
}
