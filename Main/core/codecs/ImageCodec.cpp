/*
 * Holds the stream handling that picture readers share and the limits on what a header may claim.
 * A codec attaches its stream first, and the target checks rely on that stream and on the size
 * read from the header. The size limits build on each other: accepted sides, then pixels paid for
 * by data, then library memory.
 */
#include "Main/core/codecs/ImageCodec.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/io/ByteStream.h"

#include <algorithm>
#include <cstdio>

CImageCodec::~CImageCodec() = default;

int CImageCodec::Open(const CWidePath& path, int write, CByteStream* given)
{
    return Open(path.Utf8(), write, given);
}

bool CImageCodec::AttachStream(const char* path, int write, CByteStream* given)
{
    if (given)
    {
        stream = given;
        ownsStream = 0;
        return true;
    }
    if (!path)
        return false;
    auto own = std::make_unique<CFileStream>(path, write ? 1 : 0);
    if (own->GetHandle() <= 0)
        return false;
    // Kept only once the file is open, so a failure leaves `stream` unchanged.
    m_ownStream = std::move(own);
    stream = m_ownStream.get();
    ownsStream = 1;
    return true;
}

bool CImageCodec::FitsTarget(const CImageBase* image) const
{
    return image && stream && (image->kind == eImageRaster || image->kind == eImageSurface) &&
           image->width == width && image->height == height;
}

bool CImageCodec::FitsRgbTarget(const CImageBase* image) const
{
    return FitsTarget(image) && (image->bpp == 24 || image->bpp == 32);
}

int CImageCodec::Report(const char* text)
{
    problem = text;
    ReportPictureProblem(text);
    return 0;
}

void ReportPictureProblem(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

bool IsAcceptedImageSize(std::int64_t width, std::int64_t height)
{
    // The sides are tested first, which keeps the product from overflowing.
    return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
           ImageRowStride(width, 32) * height <= kMaxImageBytes;
}

const char* const kClaimExceedsData = "picture header claims more pixels than the file's data can hold";

std::int64_t MaxPixelsForData(std::int64_t dataBytes)
{
    // A negative count becomes 0 and the upper clamp keeps the product in range. 1,000,000 bytes
    // pay for 30,000,000 pixels; 100 bytes fall back to kFreePixels.
    const std::int64_t paid = std::clamp<std::int64_t>(dataBytes, 0, INT64_MAX / 64) * kPixelsPerDataByte;
    return std::max(kFreePixels, paid);
}

bool IsImageSizeBackedByData(std::int64_t width, std::int64_t height, std::int64_t dataBytes)
{
    return IsAcceptedImageSize(width, height) && width * height <= MaxPixelsForData(dataBytes);
}

std::int64_t MaxLibraryBytesForData(std::int64_t dataBytes)
{
    // The cap keeps the multiplication by 4 from overflowing.
    return 4 * std::min(MaxPixelsForData(dataBytes), INT64_MAX / 4);
}
