#include "Main/library/stores/JpegImageRecord.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/io/ByteStream.h"

namespace {

constexpr int kQuality = 90;

bool IsStoredSide(int side)
{
    return side > 0 && side < CJpegImageRecord::kMaxSide;
}

} // namespace

CJpegImageRecord::CJpegImageRecord(CDDrawDisplay* readDisplay, std::int32_t readValue)
    : display(readDisplay), value(readValue)
{
}

CJpegImageRecord::CJpegImageRecord(CImageBase* source) : picture(source) {}

CJpegImageRecord::~CJpegImageRecord() = default;

int CJpegImageRecord::ReadThumbnail(CByteStream* stream)
{
    m_read.reset();
    picture = nullptr;
    if (!stream)
        return 0;
    std::uint8_t header[6];
    if (stream->Read(header, 2) != 2)
        return 0;
    const int width = header[0] | (header[1] << 8);
    if (width == 0 || stream->Read(header + 2, 4) != 4)
        return 0;
    const int height = header[2] | (header[3] << 8);
    const int bits = header[4] | (header[5] << 8);
    // The stored size decides the allocation, so it must be sane and be the JPEG's own: a picture
    // made larger than its stream would be partly uninitialised, a smaller one silently rescaled.
    if (!IsStoredSide(width) || !IsStoredSide(height) || !(bits == 24 || bits == 32 || (bits == 16 && display)))
        return 0;
    CJpegCodec codec;
    if (!codec.Open(nullptr, 0, stream) || codec.width != width || codec.height != height)
        return 0;
    std::unique_ptr<CImageBase> made = CreateImage(width, height, bits, display, false, false);
    if (!made || !codec.Read(made.get()))
        return 0;
    m_read = std::move(made);
    picture = m_read.get();
    return 1;
}

std::unique_ptr<CImageBase> CJpegImageRecord::TakePicture() { return std::move(m_read); }

int CJpegImageRecord::WriteThumbnail(CByteStream* stream)
{
    if (!picture || !stream || !IsStoredSide(picture->width) || !IsStoredSide(picture->height))
        return -1;
    // The reader takes the depths a picture can be made with; a planar picture is stored as 24-bit.
    const int bits = picture->bpp == 16 || picture->bpp == 32 ? picture->bpp : 24;
    const std::int64_t start = stream->Tell();
    if (stream->WriteU16(static_cast<std::uint16_t>(picture->width)) != 2 ||
        stream->WriteU16(static_cast<std::uint16_t>(picture->height)) != 2 ||
        stream->WriteU16(static_cast<std::uint16_t>(bits)) != 2)
        return -1;
    if (!SaveJpeg(picture, nullptr, kQuality, stream))
        return -1;
    return static_cast<int>(stream->Tell() - start);
}
