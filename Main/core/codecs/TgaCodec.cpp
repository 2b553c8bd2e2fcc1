/*
 * Decodes TGA pictures, plain or run-length coded, with a colour map, grey or direct colour. Open
 * checks the header against the file's size and sets the picture's measures; Read loads the file
 * into memory, builds a palette for 8-bit pixels, unpacks each stored row into a buffer and copies
 * it to its place in the caller's picture. Read parses the header bytes that Open left in the
 * object, so a successful Open for reading must come first. Exceptions end in a return of 0 in
 * both.
 */
#include "Main/core/codecs/TgaCodec.h"

#include "Main/core/codecs/ByteCursor.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/util/MyError.h"

#include <vector>

namespace {

constexpr int kHeaderSize = 18;

// The 16-bit fields are joined from single bytes, low byte first. Bytes 8 to 11 of the header are
// not taken over, as nothing here uses them.
struct STgaHeader
{
    int idLength;
    int colorMapType;
    int imageType;
    int firstEntry;
    int mapLength;
    int entryBits;
    int width;
    int height;
    int depth;
    int descriptor;

    explicit STgaHeader(const std::array<std::uint8_t, 18>& h)
        : idLength(h[0]), colorMapType(h[1]), imageType(h[2]), firstEntry(h[3] | (h[4] << 8)),
          mapLength(h[5] | (h[6] << 8)), entryBits(h[7]), width(h[12] | (h[13] << 8)), height(h[14] | (h[15] << 8)),
          depth(h[16]), descriptor(h[17])
    {
    }

    // Enough as a test because Open lets through just the types 1, 2, 3, 9, 10 and 11.
    bool RunLength() const { return imageType >= 9; }
    bool Grey() const { return imageType == 3 || imageType == 11; }
    // Rounds up to whole bytes, so 15 bits take 2 bytes, as 16 bits do.
    int BytesPerPixel() const { return (depth + 7) / 8; }
    std::int64_t MapBytes() const { return static_cast<std::int64_t>(mapLength) * ((entryBits + 7) / 8); }
    // Counts the map whether or not the image type uses it, since its bytes lie before the pixels
    // either way: no id and 256 entries of 24 bits put the first pixel at 18 + 768 = 786.
    std::int64_t PixelStart() const { return kHeaderSize + idLength + MapBytes(); }
};

// A 5-5-5 pixel (top bit ignored), each channel widened by repeating its top bits so that full
// scale stays 255.
inline void Put15(std::uint8_t* p, unsigned v)
{
    // The mask drops the neighbouring channels' bits that the shifts leave in: 31 becomes 248 | 7
    // = 255, and 16 becomes 128 | 4 = 132.
    auto widen = [](unsigned c) { return static_cast<std::uint8_t>(((c & 0x1F) << 3) | ((c & 0x1F) >> 2)); };
    // Blue sits in the lowest five bits, green above it, then red.
    PutBgr(p, widen(v), widen(v >> 5), widen(v >> 10));
}

} // namespace

int CTgaReader::Open(const char* path, int write, CByteStream* given)
{
    try
    {
        if (!AttachStream(path, write, given))
            return 0;
        // A stream opened for writing has no header to check yet.
        if (write)
            return 1;
        if (stream->Seek(0, 0) != 0 || stream->Read(header.data(), kHeaderSize) != kHeaderSize)
            return 0;
        STgaHeader h(header);
        if (h.imageType != 1 && h.imageType != 2 && h.imageType != 3 && h.imageType != 9 && h.imageType != 10 &&
            h.imageType != 11)
            return Report("TGA image type not read");
        if (h.depth != 8 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
            return Report("TGA pixel depth not read");
        if (!IsAcceptedImageSize(h.width, h.height))
            return Report("TGA size out of range");
        // Callers make the picture from the header before its pixels are read: the data must be
        // able to fill it. A run-length row takes at least one packet of a header byte and a pixel
        // for every 128 pixels, and runs never cross rows.
        const std::int64_t dataBytes = stream->GetSize() - h.PixelStart();
        // For 320 pixels of 24 bits, a plain row needs 960 bytes; a run-length row needs at least
        // (320 + 127) / 128 = 3 packets of 1 + 3 bytes, so 12. The 64-bit factor comes first so
        // that the products cannot overflow an int.
        const std::int64_t needed =
            h.RunLength() ? std::int64_t{h.height} * ((h.width + 127) / 128) * (1 + h.BytesPerPixel())
                          : std::int64_t{h.width} * h.height * h.BytesPerPixel();
        // Plain files are already measured exactly by the first test; the second one limits how
        // large a picture a small run-length file may claim.
        if (dataBytes < needed ||
            (h.RunLength() && !IsImageSizeBackedByData(h.width, h.height, dataBytes)))
            return Report(kClaimExceedsData);
        width = h.width;
        height = h.height;
        // Callers see 16 for both depths, while Read goes back to the header for the stored one.
        bpp = h.depth == 15 ? 16 : h.depth;
        format = 0;
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}

int CTgaReader::Read(CImageBase* image)
{
    problem = nullptr;
    if (!FitsRgbTarget(image))
        return 0;
    const STgaHeader h(header);
    const int n = image->bpp / 8;
    const int depthBytes = h.BytesPerPixel();

    // Unlocked on every way out, a decode that throws included.
    CPixelLock lock(image);
    std::uint8_t* const pixels = lock.bits;
    if (!pixels)
        return 0;
    try
    {
        // The map and the pixels are read by two cursors over this one buffer, each counting from
        // the start of the file.
        const std::vector<std::uint8_t> file = ReadStreamBytes(*stream, 0, kMaxImageBytes);
        if (h.depth == 8)
        {
            palette.fill(0);
            if (h.Grey())
            {
                // A grey ramp lets 8-bit grey pixels go through the same palette lookup as mapped
                // ones.
                for (int i = 0; i < 256; ++i)
                    PutBgr(&palette[i * 4u], std::uint8_t(i), std::uint8_t(i), std::uint8_t(i));
            }
            else
            {
                const int entryBytes = (h.entryBits + 7) / 8;
                // An empty map may state any entry size, as the loop below then takes no entry.
                if (h.mapLength > 0 && entryBytes != 2 && entryBytes != 3 && entryBytes != 4)
                    throw EMyFileFormatError();
                CByteCursor map(file);
                map.Skip(static_cast<std::size_t>(kHeaderSize + h.idLength));
                for (int i = 0; i < h.mapLength; ++i)
                {
                    const std::uint8_t* e = map.Take(static_cast<std::size_t>(entryBytes));
                    // The map may cover part of the palette: with firstEntry 16, its first colour
                    // goes to place 16, and the places it leaves out stay black.
                    int position = h.firstEntry + i;
                    // The palette has 256 places, so a later entry would be written past its end.
                    if (position >= 256)
                        throw EMyFileFormatError();
                    std::uint8_t* p = &palette[position * 4u];
                    if (entryBytes == 2)
                        Put15(p, e[0] | (e[1] << 8));
                    else
                        PutBgr(p, e[0], e[1], e[2]);
                }
            }
        }

        // Turns one stored pixel at s into one picture pixel at p. Palette entries are already in
        // the byte order PutBgr writes, so they pass through unswapped.
        auto putPixel = [&](std::uint8_t* p, const std::uint8_t* s) {
            switch (h.depth)
            {
            case 8:
                PutBgr(p, palette[s[0] * 4u], palette[s[0] * 4u + 1], palette[s[0] * 4u + 2]);
                break;
            case 15:
            case 16:
                Put15(p, s[0] | (s[1] << 8));
                break;
            case 24:
                PutBgr(p, s[0], s[1], s[2]);
                break;
            // Of the depths Open accepts, 32 is the one left for this case; its fourth byte is
            // dealt with after the switch.
            default:
                PutBgr(p, s[0], s[1], s[2]);
                break;
            }
            // The file's alpha for 32-bit files, else 0.
            if (n == 4)
                p[3] = h.depth == 32 ? s[3] : 0;
        };

        const bool topFirst = h.descriptor & 0x20;
        const bool rightToLeft = h.descriptor & 0x10;
        // Rows are unpacked here rather than straight into the picture, so that the packet code
        // need not know about depth conversion or mirroring.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * depthBytes);
        CByteCursor in(file);
        in.Skip(static_cast<std::size_t>(h.PixelStart()));
        for (int r = 0; r < height; ++r)
        {
            if (!h.RunLength())
            {
                const std::uint8_t* src = in.Take(row.size());
                std::copy(src, src + row.size(), row.begin());
            }
            else
            {
                // A packet that would run past the row's end is damage: nothing is written past it.
                int x = 0;
                while (x < width)
                {
                    std::uint8_t packet = in.U8();
                    // The low seven bits hold the count less one, so a packet covers 1 to 128
                    // pixels: 0x82 repeats one pixel three times, and 0x02 is followed by three
                    // separate pixels.
                    int count = (packet & 0x7F) + 1;
                    if (count > width - x)
                    {
                        // The message is set before the throw, because the handler below returns 0
                        // without giving a reason.
                        Report("TGA run crosses the end of a row: not read");
                        throw EMyFileFormatError();
                    }
                    if (packet & 0x80)
                    {
                        const std::uint8_t* v = in.Take(static_cast<std::size_t>(depthBytes));
                        for (int i = 0; i < count; ++i, ++x)
                            std::copy(v, v + depthBytes, row.begin() + static_cast<std::ptrdiff_t>(x) * depthBytes);
                    }
                    else
                    {
                        const std::uint8_t* v = in.Take(static_cast<std::size_t>(count) * depthBytes);
                        std::copy(v, v + count * depthBytes, row.begin() + static_cast<std::ptrdiff_t>(x) * depthBytes);
                        x += count;
                    }
                }
            }
            // Without the top-first bit the first stored row is the bottom one: in a picture of
            // 200 rows, r = 0 goes to y = 199.
            int y = topFirst ? r : height - 1 - r;
            std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * image->pitch;
            for (int x = 0; x < width; ++x)
            {
                // Mirrors by reading the buffer backwards: at width 320, x = 0 takes stored pixel
                // 319.
                int sx = rightToLeft ? width - 1 - x : x;
                putPixel(out + x * n, row.data() + static_cast<std::ptrdiff_t>(sx) * depthBytes);
            }
        }
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}
