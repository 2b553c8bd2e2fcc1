#pragma once

// Picture files built byte by byte for the codec tests and the hostile-file table: BMP, TGA and
// PCX files from their fields, a JPEG whose frame claims another size, a metafile's placeable
// header.

#include "tests/core/codecs/CodecTestSupport.h"

#include <algorithm>

// A BMP file from its fields.
struct SBmpSpec
{
    int width = 2;
    int height = 2;
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t headerSize = 40;
    std::uint32_t colorsUsed = 0;
    Bytes palette;      // 4 bytes an entry
    Bytes masks;        // bit fields after the header
    Bytes gap;          // bytes between the palette and the pixels, covered by the pixel offset
    Bytes pixels;
    bool offsetZero = false; // a writer that left the pixel offset 0
};

inline Bytes MakeBmp(const SBmpSpec& s)
{
    Bytes b;
    std::uint32_t offset =
        static_cast<std::uint32_t>(14 + s.headerSize + s.masks.size() + s.palette.size() + s.gap.size());
    Put16(b, 0x4D42);
    Put32(b, offset + static_cast<std::uint32_t>(s.pixels.size()));
    Put32(b, 0);
    Put32(b, s.offsetZero ? 0 : offset);
    Put32(b, s.headerSize);
    Put32(b, static_cast<std::uint32_t>(s.width));
    Put32(b, static_cast<std::uint32_t>(s.height));
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(s.bitCount));
    Put32(b, s.compression);
    Put32(b, static_cast<std::uint32_t>(s.pixels.size()));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, s.colorsUsed);
    Put32(b, 0);
    b.resize(14 + s.headerSize, 0);
    b.insert(b.end(), s.masks.begin(), s.masks.end());
    b.insert(b.end(), s.palette.begin(), s.palette.end());
    b.insert(b.end(), s.gap.begin(), s.gap.end());
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

// The same from the few fields most files differ in: `tables` are the palette (8 bits or fewer,
// all of it used) or the bit-field masks.
inline Bytes MakeBmp(int width, int height, int bits, std::uint32_t compression, const Bytes& tables,
                     const Bytes& pixels, std::uint32_t headerSize = 40)
{
    SBmpSpec s;
    s.width = width;
    s.height = height;
    s.bitCount = bits;
    s.compression = compression;
    s.headerSize = headerSize;
    s.colorsUsed = bits <= 8 ? static_cast<std::uint32_t>(tables.size() / 4) : 0;
    (bits <= 8 ? s.palette : s.masks) = tables;
    s.pixels = pixels;
    return MakeBmp(s);
}

// A TGA file: the colour map, when given, holds entries of `entryBits` from `firstEntry` on.
inline Bytes MakeTga(int type, int width, int height, int depth, int descriptor, const Bytes& pixels,
                     const Bytes& map = {}, int firstEntry = 0, int entryBits = 24)
{
    Bytes b;
    int entryBytes = (entryBits + 7) / 8;
    int mapLength = map.empty() ? 0 : static_cast<int>(map.size()) / entryBytes;
    PutAll(b, {0, map.empty() ? 0u : 1u, static_cast<unsigned>(type)});
    Put16(b, static_cast<unsigned>(firstEntry));
    Put16(b, static_cast<unsigned>(mapLength));
    Put8(b, map.empty() ? 0 : static_cast<unsigned>(entryBits));
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<unsigned>(width));
    Put16(b, static_cast<unsigned>(height));
    Put8(b, static_cast<unsigned>(depth));
    Put8(b, static_cast<unsigned>(descriptor));
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}


// A PCX file of 8 bits a plane; the trailing palette runs from blue to red.
inline Bytes MakePcx(int width, int height, int planes, int bytesPerLine, int paletteInfo, const Bytes& data,
                     bool trailingPalette, int version = 5)
{
    Bytes b(128 + data.size(), 0);
    std::copy(data.begin(), data.end(), b.begin() + 128);
    b[0] = 10;
    b[1] = static_cast<std::uint8_t>(version);
    b[2] = 1;
    b[3] = 8;
    b[8] = static_cast<std::uint8_t>(width - 1);
    b[9] = static_cast<std::uint8_t>((width - 1) >> 8);
    b[10] = static_cast<std::uint8_t>(height - 1);
    b[11] = static_cast<std::uint8_t>((height - 1) >> 8);
    b[65] = static_cast<std::uint8_t>(planes);
    b[66] = static_cast<std::uint8_t>(bytesPerLine);
    b[67] = static_cast<std::uint8_t>(bytesPerLine >> 8);
    b[68] = static_cast<std::uint8_t>(paletteInfo);
    if (trailingPalette)
    {
        b.push_back(12);
        for (int i = 0; i < 256; ++i)
            PutAll(b, {static_cast<unsigned>(i), 0, static_cast<unsigned>(255 - i)});
    }
    return b;
}


// The JPEG with its frame header (baseline or progressive) claiming another size.
inline Bytes WithJpegFrameSize(Bytes jpeg, int width, int height)
{
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
        {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    return jpeg;
}

// An enhanced metafile: the header record (frame 0, 0, right, bottom in hundredths of a millimetre,
// bounds in pixels of a 96 dpi device), the records, the end record.
inline Bytes Emf(std::int32_t frameRight, std::int32_t frameBottom, const Bytes& records = {})
{
    Bytes b;
    Put32(b, 1);
    Put32(b, 88);
    for (std::int32_t v : {0, 0, frameRight * 96 / 2540, frameBottom * 96 / 2540, 0, 0, frameRight, frameBottom})
        Put32(b, static_cast<std::uint32_t>(v));
    Put32(b, 0x464D4520); // " EMF"
    Put32(b, 0x10000);
    Put32(b, static_cast<std::uint32_t>(88 + records.size() + 20));
    Put32(b, 0); // records, filled below
    Put16(b, 1);
    Put16(b, 0);
    for (std::uint32_t v : {0u, 0u, 0u, 1024u, 768u, 271u, 203u})
        Put32(b, v);
    b.insert(b.end(), records.begin(), records.end());
    for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u})
        Put32(b, v);
    return b;
}

// A stretched-bits record drawing a bitmap of width x height at bitCount bits from the bytes given
// (which may pay for less than it claims).
inline Bytes EmfStretchDibits(std::int32_t width, std::int32_t height, unsigned bitCount, const Bytes& bits)
{
    constexpr std::uint32_t kInfoAt = 80, kInfoSize = 40;
    Bytes b;
    Put32(b, 81);
    Put32(b, static_cast<std::uint32_t>(kInfoAt + kInfoSize + bits.size()));
    for (std::int32_t v : {0, 0, width, height, 0, 0, 0, 0, width, height})
        Put32(b, static_cast<std::uint32_t>(v));
    for (std::uint32_t v : {kInfoAt, kInfoSize, kInfoAt + kInfoSize, static_cast<std::uint32_t>(bits.size()), 0u,
                            0x00CC0020u})
        Put32(b, v);
    for (std::int32_t v : {width, height}) // the destination's size
        Put32(b, static_cast<std::uint32_t>(v));
    for (std::int32_t v : {40, width, height})
        Put32(b, static_cast<std::uint32_t>(v));
    Put16(b, 1);
    Put16(b, bitCount);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// A metafile's placeable header: key, handle, frame 0, 0, right, bottom at 72 units an inch,
// reserved, checksum.
inline Bytes WmfPlaceableHeader(unsigned right, unsigned bottom, unsigned inch = 72, unsigned left = 0, unsigned top = 0)
{
    Bytes b;
    Put32(b, 0x9AC6CDD7);
    Put16(b, 0);
    for (unsigned v : {left, top, right, bottom})
        Put16(b, v);
    Put16(b, inch);
    Put32(b, 0);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        sum ^= b[i] | (b[i + 1] << 8);
    Put16(b, sum);
    return b;
}
