#include "Main/core/BmpCodec.h"

#include "Main/core/ByteStream.h"
#include "Main/core/CodecInput.h"
#include "Main/core/ImageBase.h"
#include "Main/core/MyError.h"
#include "Main/core/RasterImage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint16_t kSigArray = 0x4142;  // "BA", an OS/2 bitmap array
constexpr std::uint16_t kSigBitmap = 0x4D42; // "BM"
constexpr std::uint16_t kSigIcon = 0x4349;   // "IC"
constexpr std::uint16_t kSigPointer = 0x5043; // "CP"
constexpr std::uint16_t kSigColorIcon = 0x4943; // "CI"

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

using Palette = std::array<std::uint8_t, 256 * 4>; // blue, green, red, unused

// The later header versions begin with the 40-byte layout and keep the bit-field masks where the
// 40-byte form stores them, so they read the same way.
bool IsInfoHeaderSize(std::uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

struct SDecodeTarget
{
    std::uint8_t* bits;
    std::int32_t pitch;
    int bytesPerPixel; // 1 (palette indices), 3 or 4
    int width;
    int height;
    bool topDown;

    std::uint8_t* StoredRow(int stored) const
    {
        int y = topDown ? stored : height - 1 - stored;
        return bits + static_cast<std::ptrdiff_t>(y) * pitch;
    }
};

// One pixel from a palette index: the index itself for 8-bit pictures, else its colour.
inline void PutIndex(const SDecodeTarget& t, const Palette& palette, std::uint8_t* row, int x, std::uint8_t index)
{
    if (t.bytesPerPixel == 1)
    {
        row[x] = index;
        return;
    }
    std::uint8_t* p = row + x * t.bytesPerPixel;
    const std::uint8_t* c = &palette[index * 4u];
    PutBgr(p, c[0], c[1], c[2]);
    if (t.bytesPerPixel == 4)
        p[3] = 0;
}

void DecodeRow(const SDecodeTarget& t, const Palette& palette, const SBitmapInfoHeader& info, bool greenMask555,
               const std::uint8_t* src, std::uint8_t* row)
{
    const int w = t.width;
    const int n = t.bytesPerPixel;
    switch (info.bitCount)
    {
    case 1:
        // Bit 1 is white and bit 0 black whatever the palette says: skin masks rely on it.
        for (int x = 0; x < w; ++x)
        {
            bool set = (src[x >> 3] >> (7 - (x & 7))) & 1;
            std::uint8_t v = set ? 255 : 0;
            if (n == 1)
                row[x] = v;
            else
            {
                PutBgr(row + x * n, v, v, v);
                if (n == 4)
                    row[x * n + 3] = 0;
            }
        }
        break;
    case 4:
        for (int x = 0; x < w; ++x)
            PutIndex(t, palette, row, x, (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4));
        break;
    case 8:
        if (n == 1)
            std::memcpy(row, src, static_cast<std::size_t>(w));
        else
            for (int x = 0; x < w; ++x)
                PutIndex(t, palette, row, x, src[x]);
        break;
    case 16:
        for (int x = 0; x < w; ++x)
        {
            unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
            std::uint8_t* p = row + x * n;
            if (greenMask555)
                PutBgr(p, std::uint8_t(v << 3), std::uint8_t((v >> 5) << 3), std::uint8_t((v >> 10) << 3));
            else
                PutBgr(p, std::uint8_t(v << 3), std::uint8_t(((v >> 6) & 0x1F) << 3), std::uint8_t((v >> 11) << 3));
            if (n == 4)
                p[3] = 0;
        }
        break;
    case 24:
        for (int x = 0; x < w; ++x)
        {
            std::uint8_t* p = row + x * n;
            PutBgr(p, src[3 * x], src[3 * x + 1], src[3 * x + 2]);
            if (n == 4)
                p[3] = 0;
        }
        break;
    case 32:
        if (n == 4)
            std::memcpy(row, src, static_cast<std::size_t>(w) * 4);
        else
            for (int x = 0; x < w; ++x)
                PutBgr(row + x * 3, src[4 * x], src[4 * x + 1], src[4 * x + 2]);
        break;
    default:
        throw EMyFileFormatError();
    }
}

// Run-length data into rows of palette indices. Rows the data never reaches, and the part of a row
// after the point where the data ended, are left out (`rowEnd`), so the picture keeps its content
// there.
void DecodeRunLength(CByteCursor in, bool fourBit, int width, int height, std::vector<std::uint8_t>& indices,
                     std::vector<int>& rowEnd)
{
    int row = 0;
    int x = 0;
    auto put = [&](std::uint8_t v) {
        if (x < width)
            indices[static_cast<std::size_t>(row) * width + x] = v;
        ++x;
    };
    auto finishRow = [&] { rowEnd[row] = std::min(x, width); };
    while (row < height && in.Has(2))
    {
        std::uint8_t count = in.U8();
        std::uint8_t value = in.U8();
        if (count > 0)
        {
            for (int i = 0; i < count; ++i)
                put(fourBit ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            finishRow();
        }
        else if (value == 0)
        {
            finishRow();
            ++row;
            x = 0;
        }
        else if (value == 1 || value == 2)
        {
            // End of picture; a position jump ends it too.
            finishRow();
            return;
        }
        else
        {
            std::size_t bytes = fourBit ? (value + 1u) / 2 : value;
            std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (!in.Has(bytes))
                return;
            const std::uint8_t* lit = in.Take(bytes);
            for (int i = 0; i < value; ++i)
                put(fourBit ? ((i & 1) ? (lit[i >> 1] & 0x0F) : (lit[i >> 1] >> 4)) : lit[i]);
            finishRow();
            if (!in.Has(padded - bytes))
                return;
            in.Skip(padded - bytes);
        }
    }
}

} // namespace

int CBmpCodec::Open(const wchar_t* path, int write, CByteStream* given)
{
    try
    {
        if (!AttachStream(path, write, given))
            return 0;
        if (write)
            return 1;
        fileStart = stream->Tell();
        if (fileStart < 0)
            return 0;
        std::uint16_t signature = stream->ReadU16();
        // Each array header is 14 bytes and the stream ends, so this loop ends.
        while (signature == kSigArray)
        {
            stream->ReadI32();
            stream->ReadU16();
            stream->ReadU16();
            stream->ReadI32();
            signature = stream->ReadU16();
        }
        stream->ReadI32(); // file size: some writers leave it wrong
        stream->ReadU16();
        stream->ReadU16();
        pixelOffset = static_cast<std::uint32_t>(stream->ReadI32());
        if (signature != kSigArray && signature != kSigBitmap && signature != kSigIcon && signature != kSigPointer &&
            signature != kSigColorIcon)
            return 0;
        // The accepted file header ends here; offsets count from its start.
        fileStart = stream->Tell() - kFileHeaderSize;

        std::uint8_t raw[kInfoHeaderSize];
        if (stream->Read(raw, 4) != 4)
            return 0;
        CByteCursor sizeCursor(raw, 4);
        info = {};
        info.size = sizeCursor.U32();
        if (info.size == 12)
            return 0; // OS/2 1.x header: not read
        if (!IsInfoHeaderSize(info.size) || stream->Read(raw + 4, kInfoHeaderSize - 4) != kInfoHeaderSize - 4)
            return 0;
        CByteCursor in(raw + 4, kInfoHeaderSize - 4);
        info.width = static_cast<std::int32_t>(in.U32());
        info.height = static_cast<std::int32_t>(in.U32());
        info.planes = in.U16();
        info.bitCount = in.U16();
        info.compression = in.U32();
        info.imageSize = in.U32();
        info.xPelsPerMeter = static_cast<std::int32_t>(in.U32());
        info.yPelsPerMeter = static_cast<std::int32_t>(in.U32());
        info.colorsUsed = in.U32();
        info.colorsImportant = in.U32();

        std::int64_t h = std::llabs(static_cast<long long>(info.height));
        if (info.width <= 0 || info.height == 0 || !IsAcceptedImageSize(info.width, h))
            return 0;
        topDown = info.height < 0;
        width = info.width;
        height = static_cast<std::int32_t>(h);
        bpp = info.bitCount;
        format = 0;
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}

int CBmpCodec::Read(CImageBase* image)
{
    if (!FitsTarget(image))
        return 0;
    const int bytesPerPixel = image->bpp / 8;
    if (!(bytesPerPixel == 3 || bytesPerPixel == 4 || (bytesPerPixel == 1 && info.bitCount <= 8)))
        return 0;
    const unsigned bits = info.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    const bool rle = info.compression == kRle8 || info.compression == kRle4;
    if (info.compression == kRle8 && bits != 8)
        return 0;
    if (info.compression == kRle4 && bits != 4)
        return 0;
    if (info.compression == kBitFields && bits != 16 && bits != 32)
        return 0;
    if (info.compression > kBitFields)
        return 0;

    std::uint8_t* pixels = nullptr;
    if (FAILED(image->Lock(&pixels)) || !pixels)
    {
        image->Unlock();
        return 0;
    }
    int result = 0;
    try
    {
        const std::vector<std::uint8_t> file = ReadStreamBytes(*stream, fileStart, kMaxImageBytes);
        const std::int64_t headerEnd = kFileHeaderSize + static_cast<std::int64_t>(info.size);
        const std::int64_t fileSize = static_cast<std::int64_t>(file.size());
        const bool offsetValid = pixelOffset >= headerEnd && pixelOffset < fileSize;

        bool greenMask555 = true;
        if (bits == 16 && info.compression == kBitFields)
        {
            // The red, green and blue masks follow the 40-byte layout.
            constexpr std::int64_t kMasks = kFileHeaderSize + kInfoHeaderSize;
            if (fileSize < kMasks + 12)
                throw EMyFileFormatError();
            CByteCursor masks(file.data() + kMasks, 12);
            masks.U32();
            greenMask555 = masks.U32() == 0x3E0;
        }

        std::int64_t afterTables = headerEnd + (info.compression == kBitFields && info.size == kInfoHeaderSize ? 12 : 0);
        Palette palette{};
        if (bits <= 8)
        {
            std::int64_t count = info.colorsUsed ? std::min<std::int64_t>(info.colorsUsed, 1 << bits) : (1 << bits);
            // The palette ends where the pixels begin: never read the pixels as colours.
            if (offsetValid)
                count = std::min<std::int64_t>(count, (pixelOffset - afterTables) / 4);
            count = std::clamp<std::int64_t>(count, 0, (fileSize - std::min(afterTables, fileSize)) / 4);
            std::memcpy(palette.data(), file.data() + afterTables, static_cast<std::size_t>(count) * 4);
            afterTables += count * 4;
            if (bytesPerPixel == 1)
                if (auto* raster = dynamic_cast<CRasterImage*>(image); raster && raster->palette)
                    std::memcpy(raster->palette, palette.data(), palette.size());
        }
        const std::int64_t dataStart = offsetValid ? pixelOffset : afterTables;
        if (dataStart > fileSize)
            throw EMyFileFormatError();

        SDecodeTarget target{pixels, image->pitch, bytesPerPixel, width, height, topDown};
        if (rle)
        {
            std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height, 0);
            std::vector<int> rowEnd(static_cast<std::size_t>(height), 0);
            CByteCursor in(file.data() + dataStart, static_cast<std::size_t>(fileSize - dataStart));
            DecodeRunLength(in, info.compression == kRle4, width, height, indices, rowEnd);
            for (int r = 0; r < height; ++r)
            {
                std::uint8_t* row = target.StoredRow(r);
                const std::uint8_t* src = indices.data() + static_cast<std::size_t>(r) * width;
                for (int x = 0; x < rowEnd[r]; ++x)
                    PutIndex(target, palette, row, x, src[x]);
            }
        }
        else
        {
            const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * bits + 7) / 8;
            const std::int64_t storedStride = (static_cast<std::int64_t>(width) * bits + 31) / 32 * 4;
            for (int r = 0; r < height; ++r)
            {
                const std::int64_t at = dataStart + r * storedStride;
                // The last row may lack its padding; a missing row is a truncated file.
                if (at > fileSize || rowBytes > fileSize - at)
                    throw EMyFileFormatError();
                DecodeRow(target, palette, info, greenMask555, file.data() + at, target.StoredRow(r));
            }
        }
        result = 1;
    }
    catch (...)
    {
        result = 0;
    }
    image->Unlock();
    return result;
}
