/*
 * Allocates a planar picture as a single block and walks it row by row. The constructor fixes
 * plane sizes and pitches, from which UPlane, VPlane and the row cursor are derived. A reader uses
 * yRow, uRow and vRow, then calls NextRow until it answers false; ResetPlanes starts over. After a
 * refused or failed allocation buffer stays null, and the methods that touch pixels test it first.
 */
#include "Main/core/image/Yuv.h"

#include "Main/core/util/Memory.h"

namespace {

constexpr std::int64_t Align16(std::int64_t x)
{
    return (x + 15) & ~std::int64_t{15};
}

int BitsOf(eYuvFormat format)
{
    switch (format) {
    case eYuvGrey: return 8;
    case eYuv420: return 12;
    case eYuv422: return 16;
    case eYuv444: return 24;
    }
    return 0;
}

bool SubsampledVertically(eYuvFormat format)
{
    return format == eYuvGrey || format == eYuv420;
}

} // namespace

int YuvChromaWidth(eYuvFormat format, int width)
{
    return format == eYuv444 ? width : (width + 1) / 2;
}

int YuvChromaHeight(eYuvFormat format, int height)
{
    return SubsampledVertically(format) ? (height + 1) / 2 : height;
}

CYUV::CYUV(int newWidth, int newHeight, eYuvFormat yuvFormat) : CImageBase(eImageYuv), format(yuvFormat)
{
    int bits = BitsOf(yuvFormat);
    bool sizeOk = newWidth >= 0 && newHeight >= 0 && newWidth <= kMaxImageDimension && newHeight <= kMaxImageDimension;
    if (bits == 0 || !sizeOk) {
        ResetPlanes();
        return;
    }
    // Each plane is rounded up to 16 bytes so that the next one starts aligned too: a 5 x 3
    // picture in 4:2:0 has 15 luma bytes kept as 16 and 3 x 2 chroma bytes kept as 16, 48 in all.
    // The 64-bit total is tested against the limit before it is narrowed.
    std::int64_t luma = Align16(static_cast<std::int64_t>(newWidth) * newHeight);
    std::int64_t chroma = Align16(static_cast<std::int64_t>(YuvChromaWidth(yuvFormat, newWidth)) *
                                  YuvChromaHeight(yuvFormat, newHeight));
    std::int64_t total = luma + 2 * chroma;
    if (total <= kMaxImageBytes)
        buffer = static_cast<std::uint8_t*>(AlignedAlloc(static_cast<std::size_t>(total), true));
    if (buffer) {
        width = newWidth;
        height = newHeight;
        bpp = bits;
        stride = pitch = newWidth;
        size = static_cast<std::int32_t>(total);
        ySize = static_cast<std::int32_t>(luma);
        uSize = vSize = static_cast<std::int32_t>(chroma);
        yPitch = newWidth;
        uPitch = vPitch = YuvChromaWidth(yuvFormat, newWidth);
        if (format == eYuvGrey)
            FillChroma();
    }
    ResetPlanes();
}

CYUV::~CYUV()
{
    AlignedFree(buffer);
}

void CYUV::ResetPlanes()
{
    yRow = buffer;
    uRow = UPlane();
    vRow = VPlane();
    row = 0;
}

bool CYUV::NextRow()
{
    if (buffer) {
        yRow += yPitch;
        // The parity is that of the row being left: rows 0 and 1 share chroma row 0, and leaving
        // row 1 moves on to chroma row 1.
        if (!SubsampledVertically(format) || (row & 1)) {
            uRow += uPitch;
            vRow += vPitch;
        }
    }
    ++row;
    return row < height;
}

void CYUV::FillChroma()
{
    if (buffer)
        FillBytes(buffer + ySize, 128, static_cast<std::size_t>(uSize) + vSize);
}

HRESULT CYUV::Lock(std::uint8_t** bits)
{
    if (!bits)
        return E_FAIL;
    *bits = buffer;
    return S_OK;
}

HRESULT CYUV::Unlock()
{
    return S_OK;
}

void CYUV::Clear()
{
    if (buffer)
        ZeroBytes(buffer, static_cast<std::size_t>(format == eYuvGrey ? ySize : size));
}

bool CYUV::CopyFrom(CImageBase* other)
{
    if (!buffer || !other)
        return false;
    if (other == this)
        return true;
    std::uint8_t* source = nullptr;
    if (other->Lock(&source) != S_OK)
        return false;
    bool copied = source && other->size >= size;
    if (copied)
        FastCopy(buffer, source, static_cast<std::size_t>(size));
    other->Unlock();
    // The range describes the copied samples, so it is taken over only when the copy took place.
    if (const auto* planar = dynamic_cast<const CYUV*>(other); copied && planar)
        videoRange = planar->videoRange;
    return copied;
}
