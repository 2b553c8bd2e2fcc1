/*
 * Decodes bitmap files in two steps that share the parsed header. Open finds the file header,
 * checks size, layout and amount of data, and records where the file starts and where its pixels
 * should be. Read needs those values: it loads the bytes from that start into memory, takes masks
 * and palette from them, then decodes straight into the locked picture. Stored rows pass through
 * one mapping that handles both row orders, and palette pixels through one writer that serves
 * indexed and colour targets. Exceptions end inside Open and Read and become a return of 0.
 */
#include "Main/core/codecs/BmpCodec.h"

#include "Main/core/codecs/ByteCursor.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/util/MyError.h"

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

// Where decoded pixels go: the locked bits of the picture with the size and row order from the
// file. It owns nothing and is valid only while the lock is held.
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
        // Files normally store the bottom row first: with a height of 10, stored row 0 lands in
        // picture row 9, or in row 0 when topDown is set.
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
    // A byte index reaches at most offset 255 x 4 = 1020, inside the 1024-byte table. Entries the
    // file did not supply are zero and come out black.
    const std::uint8_t* c = &palette[index * 4u];
    PutBgr(p, c[0], c[1], c[2]);
    if (t.bytesPerPixel == 4)
        p[3] = 0;
}

// A 5- or 6-bit channel widened to 8 bits by repeating its top bits, so full scale stays 255.
inline std::uint8_t Widen5(unsigned v)
{
    // The mask lets callers pass a shifted pixel with higher channels still in it. 31 gives 248 |
    // 7 = 255 and 16 gives 128 | 4 = 132.
    v &= 0x1F;
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}

inline std::uint8_t Widen6(unsigned v)
{
    // Six bits need two repeated ones: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
    v &= 0x3F;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Converts one stored row to the target's pixel size. It checks no bounds itself: src must hold
// the row's width x bitCount bits rounded up to bytes, which Read verifies before each call.
void DecodeRow(const SDecodeTarget& t, const Palette& palette, const SBitmapInfoHeader& info, bool greenMask555,
               const std::uint8_t* src, std::uint8_t* row)
{
    const int w = t.width;
    const int n = t.bytesPerPixel;
    switch (info.bitCount)
    {
    case 1:
        // The leftmost pixel is the top bit: x = 10 reads src[1] shifted right by 5.
        for (int x = 0; x < w; ++x)
            PutIndex(t, palette, row, x, (src[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    case 4:
        // The left pixel of a pair is the high half: x = 5 takes the low half of src[2].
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
            // Blue sits lowest in both layouts, but the wider green moves red up one bit. The word
            // 0x7C00 is full red as 5-5-5, yet red 123 and green 130 as 5-6-5.
            if (greenMask555)
                PutBgr(p, Widen5(v), Widen5(v >> 5), Widen5(v >> 10));
            else
                PutBgr(p, Widen5(v), Widen6(v >> 5), Widen5(v >> 11));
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
        // The straight copy keeps the file's fourth byte, while the other depths write 0 there.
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

// Every row of the picture at palette index 0, the bytes after its last pixel at 0.
void FillIndexZero(const SDecodeTarget& t, const Palette& palette)
{
    for (int y = 0; y < t.height; ++y)
    {
        std::uint8_t* row = t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch;
        std::memset(row, 0, static_cast<std::size_t>(t.pitch));
        // For one-byte pixels the cleared row already means index 0; larger pixels need the colour
        // of that entry, which may not be black.
        if (t.bytesPerPixel > 1)
            for (int x = 0; x < t.width; ++x)
                PutIndex(t, palette, row, x, 0);
    }
}

// Run-length data straight into the picture, which holds palette index 0 everywhere beforehand:
// the pixels a position jump or an early end of line or picture passes over keep it. Runs and
// literal groups are cut at the end of the row. False when the data ends before the picture does.
bool DecodeRunLength(CByteCursor in, bool fourBit, const SDecodeTarget& t, const Palette& palette)
{
    // Counts rows in stored order, so moving to the next one goes up the picture in a bottom-up
    // file.
    int row = 0;
    int x = 0; // at most the width: pixels past the row's end are dropped
    std::uint8_t* out = t.StoredRow(0);
    auto put = [&](std::uint8_t v) { PutIndex(t, palette, out, x++, v); };
    auto moveTo = [&](int newX, int newRow) {
        x = std::min(newX, t.width);
        row = newRow;
        // The row pointer is left alone once the picture is passed; the loop then ends before
        // anything is written through it.
        if (row < t.height)
            out = t.StoredRow(row);
    };
    while (row < t.height)
    {
        // Has is asked before each read because a cursor that runs out throws, which would make
        // Read fail instead of keeping the rows decoded so far.
        if (!in.Has(2))
            return false;
        const std::uint8_t count = in.U8();
        const std::uint8_t value = in.U8();
        if (count > 0)
        {
            // A 4-bit run alternates the two halves of its byte: count 5 with value 0x12 gives 1,
            // 2, 1, 2, 1.
            for (int i = 0; i < count && x < t.width; ++i)
                put(fourBit ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
        }
        else if (value == 0)
            moveTo(0, row + 1);
        else if (value == 1)
            return true;
        else if (value == 2)
        {
            if (!in.Has(2))
                return false;
            const int dx = in.U8();
            const int dy = in.U8();
            moveTo(x + dx, row + dy);
        }
        else
        {
            // Here value is a pixel count from 3 to 255, and the group is padded to an even
            // length: 5 four-bit pixels take 3 bytes, padded to 4.
            const std::size_t bytes = fourBit ? (value + 1u) / 2 : value;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (!in.Has(bytes))
                return false;
            // The whole group is taken even if the row cuts it short, so that the cursor stands at
            // the next code.
            const std::uint8_t* lit = in.Take(bytes);
            for (int i = 0; i < value && x < t.width; ++i)
                put(fourBit ? ((i & 1) ? (lit[i >> 1] & 0x0F) : (lit[i >> 1] >> 4)) : lit[i]);
            if (!in.Has(padded - bytes))
                return false;
            in.Skip(padded - bytes);
        }
    }
    return true;
}

// Each run-length method is tied to its own depth. Open applies this before reporting success and
// Read again before decoding, so DecodeRow meets only depths it handles.
bool IsReadableLayout(unsigned bits, std::uint32_t compression)
{
    switch (compression)
    {
    case kRgb: return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kRle8: return bits == 8;
    case kRle4: return bits == 4;
    case kBitFields: return bits == 16 || bits == 32;
    default: return false;
    }
}

} // namespace

// Opening for writing stops after the stream is attached. For reading, the size and depth members
// are set last, after every check has passed.
int CBmpCodec::Open(const char* path, int write, CByteStream* given)
{
    try
    {
        if (!AttachStream(path, write, given))
            return 0;
        if (write)
            return 1;
        // A provisional start, replaced once a header is accepted: with one array header at
        // position 0, the file header ends at 28 and the start becomes 14.
        fileStart = stream->Tell();
        if (fileStart < 0)
            return 0;
        std::uint16_t signature = stream->ReadU16();
        // Each array header is 14 bytes and the stream ends, so this loop ends.
        while (signature == kSigArray)
        {
            // These four reads take 12 bytes, which with the signature make up the 14-byte array
            // header.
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
        // The size field comes first and decides whether the rest can be read in this layout.
        if (stream->Read(raw, 4) != 4)
            return 0;
        CByteCursor sizeCursor(raw, 4);
        info = {};
        info.size = sizeCursor.U32();
        if (info.size == 12)
            return Report("OS/2 bitmaps (12-byte header) are not read");
        if (!IsInfoHeaderSize(info.size) || stream->Read(raw + 4, kInfoHeaderSize - 4) != kInfoHeaderSize - 4)
            return Report("not a bitmap header this reader knows");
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

        // Taken in 64 bits because the magnitude of the lowest 32-bit height, 2147483648, does not
        // fit in 32 signed bits.
        std::int64_t h = std::llabs(static_cast<long long>(info.height));
        if (info.width <= 0 || info.height == 0 || !IsAcceptedImageSize(info.width, h))
            return Report("bitmap size out of range");
        if (!IsReadableLayout(info.bitCount, info.compression))
            return Report("bitmap bit count or compression not read");
        // Callers make the picture from the header before its pixels are read: the data after the
        // header must be able to fill it.
        const std::int64_t dataBytes = stream->GetSize() - (fileStart + kFileHeaderSize + info.size);
        if (info.compression == kRle8 || info.compression == kRle4)
        {
            if (!IsImageSizeBackedByData(info.width, h, dataBytes))
                return Report(kClaimExceedsData);
        }
        else
        {
            // Rows are stored in multiples of 4 bytes, but the last may lack its padding. Five
            // 24-bit pixels take 15 bytes with a stride of 16, so three rows need 2 x 16 + 15 =
            // 47.
            const std::int64_t rowBytes = (std::int64_t{info.width} * info.bitCount + 7) / 8;
            const std::int64_t storedStride = (std::int64_t{info.width} * info.bitCount + 31) / 32 * 4;
            if ((h - 1) * storedStride + rowBytes > dataBytes)
                return Report(kClaimExceedsData);
        }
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
    problem = nullptr;
    if (!FitsTarget(image))
        return 0;
    const int bytesPerPixel = image->bpp / 8;
    // An 8-bit target can hold only palette indices, so files of more than 8 bits are refused for
    // it.
    if (!(bytesPerPixel == 3 || bytesPerPixel == 4 || (bytesPerPixel == 1 && info.bitCount <= 8)))
        return 0;
    const unsigned bits = info.bitCount;
    if (!IsReadableLayout(bits, info.compression))
        return 0;
    const bool rle = info.compression == kRle8 || info.compression == kRle4;

    // Unlocked on every way out, a decode that throws included.
    CPixelLock lock(image);
    std::uint8_t* const pixels = lock.bits;
    if (!pixels)
        return 0;
    try
    {
        // The buffer begins at the accepted file header, so pixelOffset and the header sizes index
        // it directly.
        const std::vector<std::uint8_t> file = ReadStreamBytes(*stream, fileStart, kMaxImageBytes);
        const std::int64_t headerEnd = kFileHeaderSize + static_cast<std::int64_t>(info.size);
        const std::int64_t fileSize = static_cast<std::int64_t>(file.size());
        // An offset that points into the headers or past the data is ignored; the pixels are then
        // taken to follow the tables.
        const bool offsetValid = pixelOffset >= headerEnd && pixelOffset < fileSize;

        bool greenMask555 = true;
        if (bits == 16 && info.compression == kBitFields)
        {
            // The red, green and blue masks follow the 40-byte layout.
            constexpr std::int64_t kMasks = kFileHeaderSize + kInfoHeaderSize;
            if (fileSize < kMasks + 12)
                throw EMyFileFormatError();
            CByteCursor masks(file.data() + kMasks, 12);
            // Red is passed over because green alone decides: 0x3E0 is five bits wide and selects
            // 5-5-5, while another mask selects 5-6-5.
            masks.U32();
            greenMask555 = masks.U32() == 0x3E0;
        }

        // Masks after a 40-byte header take 12 bytes of their own, ending at 66; longer headers
        // already count them in their size.
        std::int64_t afterTables = headerEnd + (info.compression == kBitFields && info.size == kInfoHeaderSize ? 12 : 0);
        Palette palette{};
        if (bits <= 8)
        {
            // Zero colours used means a full table. The cap of 1 << bits keeps the copy within the
            // palette; with pixels at 118 and tables at 54, at most 64 / 4 = 16 entries are read.
            std::int64_t count = info.colorsUsed ? std::min<std::int64_t>(info.colorsUsed, 1 << bits) : (1 << bits);
            // The palette ends where the pixels begin: never read the pixels as colours.
            if (offsetValid)
                count = std::min<std::int64_t>(count, (pixelOffset - afterTables) / 4);
            count = std::clamp<std::int64_t>(count, 0, (fileSize - std::min(afterTables, fileSize)) / 4);
            std::memcpy(palette.data(), file.data() + afterTables, static_cast<std::size_t>(count) * 4);
            afterTables += count * 4;
            // The picture will hold indices, so it needs the colours as well; the full table is
            // copied, unused zero entries included.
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
            // Must come before decoding, since skipped pixels are never written by
            // DecodeRunLength.
            FillIndexZero(target, palette);
            CByteCursor in(file.data() + dataStart, static_cast<std::size_t>(fileSize - dataStart));
            if (!DecodeRunLength(in, info.compression == kRle4, target, palette))
                Report("bitmap run-length data ends early: the rest is left at palette colour 0");
        }
        else
        {
            const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * bits + 7) / 8;
            const std::int64_t storedStride = (static_cast<std::int64_t>(width) * bits + 31) / 32 * 4;
            for (int r = 0; r < height; ++r)
            {
                // Rows are checked and decoded one at a time, so a return of 0 can leave earlier
                // rows already written in the picture.
                const std::int64_t at = dataStart + r * storedStride;
                // The last row may lack its padding; a missing row is a truncated file.
                if (at > fileSize || rowBytes > fileSize - at)
                    throw EMyFileFormatError();
                DecodeRow(target, palette, info, greenMask555, file.data() + at, target.StoredRow(r));
            }
        }
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}
