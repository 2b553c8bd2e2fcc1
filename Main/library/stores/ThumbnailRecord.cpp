#include "Main/library/stores/ThumbnailRecord.h"

#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ColorHistogram.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/util/CpuInfo.h"

#include <algorithm>
#include <memory>

namespace {

// A 24-bit RGB copy of the picture, null when `keepRgb` allows the picture itself (an RGB picture
// of 24 bits, or of any depth with `keepRgb`); `failed` tells a failed conversion from that.
std::unique_ptr<CRasterImage> ConvertTo24Bit(CImageBase* picture, bool keepRgb, bool* failed)
{
    *failed = false;
    const bool yuv = picture->IsYuvImage();
    if (!yuv && (picture->bpp == 24 || keepRgb))
        return nullptr;
    auto copy = std::make_unique<CRasterImage>(picture->width, picture->height, 24);
    int done = 0;
    if (copy->pixels) {
        if (picture->kind == eImageYuv)
            done = ConvertYuvToRgb(CCpuInfo().level, copy.get(), static_cast<CYUV*>(picture));
        else
            done = ConvertImage(copy.get(), nullptr, picture, nullptr);
    }
    if (!done) {
        *failed = true;
        return nullptr;
    }
    return copy;
}

} // namespace

int WriteRgbImageRecord(CImageBase* picture, CByteStream* stream)
{
    if (!picture || !stream)
        return 0;
    bool failed = false;
    std::unique_ptr<CRasterImage> converted = ConvertTo24Bit(picture, true, &failed);
    if (failed)
        return 0;
    return WriteImageRecordToStream(converted ? converted.get() : picture, stream);
}

int WriteThumbnailRecord(CImageBase* picture, CByteStream* stream)
{
    if (!picture || !stream || picture->width <= 0 || picture->height <= 0)
        return -1;
    bool failed = false;
    std::unique_ptr<CRasterImage> converted = ConvertTo24Bit(picture, false, &failed);
    if (failed)
        return -1;
    CImageBase* written = converted ? converted.get() : picture;

    const std::int64_t start = stream->Tell();
    const int record = WriteImageRecordToStream(written, stream);
    // A null record (2 bytes) is never written here: the picture exists, so 0 or 2 means it did not fit.
    if (record <= 2 || stream->Tell() != start + record)
        return -1;

    const int binCounts[3] = {4, 4, 4};
    CColorHistogram histogram(binCounts);
    {
        CPixelLock lock(written);
        if (!lock.bits)
            return -1;
        histogram.AddPixels(lock.bits, written->width, written->height, written->pitch, 3);
    }
    std::uint8_t tail[2 + 2 * kThumbnailHistogramBins];
    tail[0] = static_cast<std::uint8_t>(kThumbnailHistogramTag & 0xFF);
    tail[1] = static_cast<std::uint8_t>(kThumbnailHistogramTag >> 8);
    for (int i = 0; i < kThumbnailHistogramBins; ++i) {
        // The record's bins are 16-bit: a fuller bin is kept at its largest value, not wrapped.
        const std::uint32_t bin = std::min<std::uint32_t>(histogram.bins[i], 0xFFFF);
        tail[2 + 2 * i] = static_cast<std::uint8_t>(bin & 0xFF);
        tail[3 + 2 * i] = static_cast<std::uint8_t>(bin >> 8);
    }
    if (stream->Write(tail, sizeof tail) != static_cast<int>(sizeof tail))
        return -1;
    const std::int64_t end = stream->Tell();
    return end == start + record + static_cast<int>(sizeof tail) ? static_cast<int>(end - start) : -1;
}
