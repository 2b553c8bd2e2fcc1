/*
 * Stores a picture as a ten-byte header followed by its rows, and rebuilds it from them. The
 * handle and stream entry points both end in WriteRecord or ReadRecord, which work from the
 * stream's current position. Writer and reader share the depth test, the size limit and the stride
 * formula, so the two sides must change together or written records will be refused.
 */
#include "Main/core/image/ImageRecord.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kHeaderBytes = 10;
constexpr int kMaxDimension = 9999;

bool IsStorableDepth(int bpp)
{
    return bpp == 16 || bpp == 24 || bpp == 32;
}

// Five pixels at 24 bits take 15 bytes, and (15 + 3) & ~3 stores them as 16.
std::int64_t StrideOf(int width, int bpp)
{
    return (static_cast<std::int64_t>(width) * (bpp / 8) + 3) & ~static_cast<std::int64_t>(3);
}

// Low byte first: 300 is stored as 44, 1.
void PutU16(std::uint8_t* p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

unsigned GetU16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    // The top byte is widened before its shift, because 128 or more shifted by 24 does not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Created once Lock has succeeded, so that each later return in WriteRecord unlocks the picture.
struct SUnlock
{
    CImageBase* picture;
    ~SUnlock() { picture->Unlock(); }
};

int WriteRecord(const CImageBase* picture, CByteStream& out)
{
    if (!picture) {
        const std::uint8_t none[2] = {0, 0};
        int put = out.Write(none, 2);
        return put < 0 ? 0 : put;
    }
    if (picture->IsYuvImage() || !IsStorableDepth(picture->bpp) || picture->width < 1 ||
        picture->width > kMaxDimension || picture->height < 1 || picture->height > kMaxDimension)
        return 0;
    // Locking changes no pixels; the picture interface only has a non-const Lock.
    CImageBase* source = const_cast<CImageBase*>(picture);
    std::uint8_t* pixels = nullptr;
    if (source->Lock(&pixels) != 0)
        return 0;
    SUnlock unlock{source};
    if (!pixels)
        return 0;
    std::int64_t stride = StrideOf(picture->width, picture->bpp);
    // At the limits this is 39996 * 9999 = 399920004 bytes, which still fits the int passed to
    // Write.
    std::int64_t count = stride * picture->height;
    std::uint8_t header[kHeaderBytes];
    PutU16(header, static_cast<unsigned>(picture->width));
    PutU16(header + 2, static_cast<unsigned>(picture->height));
    PutU16(header + 4, static_cast<unsigned>(picture->bpp));
    PutU32(header + 6, static_cast<std::uint32_t>(count));
    int written = out.Write(header, kHeaderBytes);
    if (written != kHeaderBytes)
        return written < 0 ? 0 : written;
    // Rows that already lie at the stored stride go out in one write. Otherwise, as with 100
    // pixels at 24 bits in 304-byte rows, each row's 300 bytes are written without the gap behind
    // them.
    if (picture->pitch == stride) {
        int put = out.Write(pixels, static_cast<int>(count));
        return written + (put < 0 ? 0 : put);
    }
    for (int y = 0; y < picture->height; ++y) {
        int put = out.Write(pixels + static_cast<std::int64_t>(y) * picture->pitch, static_cast<int>(stride));
        if (put > 0)
            written += put;
        // A short row ends the loop, since later rows would land at the wrong place; its partial
        // bytes are already counted.
        if (put != stride)
            break;
    }
    return written;
}

// Moves past count bytes when they are all there; false when the input ends before them.
bool SkipIfPresent(CByteStream& in, std::uint32_t count)
{
    std::int64_t size = in.GetSize();
    std::int64_t at = in.Tell();
    // The position is compared with the size first, so the subtraction cannot go negative.
    if (size < 0 || at < 0 || at > size || count > size - at)
        return false;
    return in.Seek(count, 1) >= 0;
}

std::unique_ptr<CRasterImage> ReadRecord(CByteStream& in)
{
    std::uint8_t header[kHeaderBytes];
    // Only the width is read at first, because a null record ends after these two bytes.
    if (in.Read(header, 2) != 2)
        return nullptr;
    int width = static_cast<int>(GetU16(header));
    if (width == 0)
        return nullptr;
    if (in.Read(header + 2, kHeaderBytes - 2) != kHeaderBytes - 2)
        return nullptr;
    int height = static_cast<int>(GetU16(header + 2));
    int bpp = static_cast<int>(GetU16(header + 4));
    std::uint32_t count = GetU32(header + 6);

    // The byte count must match exactly: 5 x 2 pixels at 24 bits need 16 * 2 = 32.
    bool storable = width <= kMaxDimension && height >= 1 && height <= kMaxDimension && IsStorableDepth(bpp) &&
                    count == StrideOf(width, bpp) * height;
    if (!storable) {
        SkipIfPresent(in, count);
        return nullptr;
    }
    // Do not allocate for pixels the input cannot hold.
    std::int64_t size = in.GetSize();
    std::int64_t at = in.Tell();
    // A negative size or position leaves this check out; the short read further down then refuses
    // a truncated record.
    if (size >= 0 && at >= 0 && (at > size || count > size - at)) {
        in.Seek(0, 2);
        return nullptr;
    }
    auto picture = std::make_unique<CRasterImage>(width, height, bpp);
    // The pixels are read as one block, so the picture's own rows must have the stored stride with
    // no extra gap.
    if (!picture->pixels || picture->size != static_cast<std::int64_t>(count)) {
        SkipIfPresent(in, count);
        return nullptr;
    }
    std::uint8_t* pixels = nullptr;
    if (picture->Lock(&pixels) != 0 || !pixels)
        return nullptr;
    int got = in.Read(pixels, static_cast<int>(count));
    picture->Unlock();
    if (got != static_cast<int>(count))
        return nullptr;
    return picture;
}

} // namespace

int WriteImageRecord(const CImageBase* picture, int handle)
{
    CHandleStream out(handle);
    return WriteRecord(picture, out);
}

int WriteImageRecordToStream(const CImageBase* picture, CByteStream* stream)
{
    if (!stream)
        return 0;
    return WriteRecord(picture, *stream);
}

std::unique_ptr<CRasterImage> ReadImageRecord(int handle)
{
    CHandleStream in(handle);
    return ReadRecord(in);
}

std::unique_ptr<CRasterImage> ReadImageRecordFromStream(CByteStream* stream)
{
    if (!stream)
        return nullptr;
    return ReadRecord(*stream);
}
