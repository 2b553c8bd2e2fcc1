/*
 * Decodes run-length coded PCX pictures in two steps. Open checks the header against the file's
 * size and sets width, height and bpp; Read then unpacks one row at a time into a picture the
 * caller made from those values. The raw header bytes stay in the object between the two and are
 * parsed again by Read, so Read needs a successful Open for reading first. Both methods turn an
 * exception into a return of 0.
 */
#include "Main/core/codecs/PcxCodec.h"

#include "Main/core/codecs/ByteCursor.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/util/MyError.h"

#include <vector>

namespace {

constexpr int kHeaderSize = 128;
constexpr int kPaletteBlock = 769; // the marker byte 12 and 256 red, green, blue triples

// The header's 16-bit fields are put together from single bytes, low byte first, so the host's
// byte order does not matter: 0x3F and 0x01 give 319.
struct SPcxHeader
{
    int manufacturer;
    int version;
    int bitsPerPlane;
    int xMin, yMin, xMax, yMax;
    int planes;
    int bytesPerLine;
    int paletteInfo;

    explicit SPcxHeader(const std::array<std::uint8_t, 128>& h)
        : manufacturer(h[0]), version(h[1]), bitsPerPlane(h[3]), xMin(h[4] | (h[5] << 8)), yMin(h[6] | (h[7] << 8)),
          xMax(h[8] | (h[9] << 8)), yMax(h[10] | (h[11] << 8)), planes(h[65]), bytesPerLine(h[66] | (h[67] << 8)),
          paletteInfo(h[68] | (h[69] << 8))
    {
    }
    int Bits() const { return planes * bitsPerPlane; }
    // Looks at the depth and the palette field but not at the version; callers must also rule out
    // version 3, whose files carry no palette.
    bool TrailingPalette() const { return Bits() == 8 && paletteInfo == 1; }
};

} // namespace

int CPcxReader::Open(const char* path, int write, CByteStream* given)
{
    try
    {
        if (!AttachStream(path, write, given))
            return 0;
        // For writing, attaching the stream is the whole job; no header is read.
        if (write)
            return 1;
        if (stream->Seek(0, 0) != 0 || stream->Read(header.data(), kHeaderSize) != kHeaderSize)
            return 0;
        SPcxHeader h(header);
        if (h.manufacturer != 10)
            return Report("not a PCX file");
        // The extents are inclusive, so 0 to 319 is 320 pixels. Equal ends are refused too, which
        // leaves out pictures one pixel wide or high.
        if (h.xMin >= h.xMax || h.yMin >= h.yMax)
            return Report("PCX extents empty");
        int w = h.xMax - h.xMin + 1;
        int hh = h.yMax - h.yMin + 1;
        if (h.Bits() < 8)
            return Report("PCX files of fewer than 8 bits per pixel are not read");
        // Catches layouts that pass the bit count above, such as four planes of 8 bits.
        if (!((h.planes == 1 || h.planes == 3) && h.bitsPerPlane == 8))
            return Report("PCX layout not read: one plane or three planes of 8 bits only");
        // The field matters for one-plane files alone; three-plane files may hold any value here.
        if (h.Bits() == 8 && h.paletteInfo > 2)
            return Report("PCX palette information not read");
        if (!IsAcceptedImageSize(w, hh))
            return Report("PCX size out of range");
        // Rows shorter than the picture would leave pixels undecoded; a file without room for its
        // trailing palette would read pixel bytes as colours.
        if (h.bytesPerLine < w)
            return Report("PCX rows shorter than the picture");
        const bool trailing = h.TrailingPalette() && h.version != 3;
        const std::int64_t size = stream->GetSize();
        if (trailing && size < kHeaderSize + kPaletteBlock)
            return Report("PCX palette missing");
        // Callers make the picture from the header before its pixels are read: the data must be
        // able to fill it. A run gives at most 63 bytes for its two and never crosses a row.
        const std::int64_t dataBytes = size - kHeaderSize - (trailing ? kPaletteBlock : 0);
        const std::int64_t lineBytes = std::int64_t{h.bytesPerLine} * h.planes;
        // The smallest possible row is made of full runs: 640 bytes need (640 + 62) / 63 = 11
        // runs, or 22 bytes, so 200 such rows need at least 4400 bytes of data.
        if (dataBytes < hh * ((lineBytes + 62) / 63) * 2 ||
            !IsImageSizeBackedByData(w, hh, dataBytes))
            return Report(kClaimExceedsData);
        // Set after the last check, so a refused header does not reach these fields.
        width = w;
        height = hh;
        bpp = h.Bits();
        format = 0;
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}

int CPcxReader::Read(CImageBase* image)
{
    problem = nullptr;
    if (!FitsRgbTarget(image))
        return 0;
    const SPcxHeader h(header);
    // Repeats Open's test because the decoding below knows just these two layouts and the header
    // is a public member that may have changed.
    if (!((h.planes == 1 && h.bitsPerPlane == 8) || (h.planes == 3 && h.bitsPerPlane == 8)))
        return 0;
    const int n = image->bpp / 8;

    // Unlocked on every way out, a decode that throws included.
    CPixelLock lock(image);
    std::uint8_t* const pixels = lock.bits;
    if (!pixels)
        return 0;
    try
    {
        std::int64_t size = stream->GetSize();
        if (h.Bits() == 8)
        {
            // Clears the fourth byte of each entry as well, which the loops below do not write.
            palette.fill(0);
            if (h.paletteInfo == 2 || (h.version == 3 && h.paletteInfo <= 1))
            {
                // Grey, and version 3 files, which carry no palette: with no palette-based screen to
                // borrow colours from, they read as grey.
                for (int i = 0; i < 256; ++i)
                    palette[i * 4u] = palette[i * 4u + 1] = palette[i * 4u + 2] = std::uint8_t(i);
            }
            else if (h.paletteInfo <= 1)
            {
                // Keeps the offset of the tail from falling inside the header. Open makes this
                // check for palette information 1 but not for 0, which also gets here.
                if (size < kHeaderSize + kPaletteBlock)
                    throw EMyFileFormatError();
                // The colours are found from the end of the file: its last 768 bytes are 256
                // triples.
                std::vector<std::uint8_t> tail = ReadStreamBytes(*stream, size - 768, 768);
                if (tail.size() != 768)
                    throw EMyFileFormatError();
                for (int i = 0; i < 256; ++i)
                {
                    palette[i * 4u] = tail[i * 3u];
                    palette[i * 4u + 1] = tail[i * 3u + 1];
                    palette[i * 4u + 2] = tail[i * 3u + 2];
                }
            }
            else
                throw EMyFileFormatError();
        }
        std::int64_t dataEnd = size;
        // Leaves the marker byte and the colours out of the pixel data.
        if (h.TrailingPalette() && h.version != 3)
            dataEnd = size - kPaletteBlock;
        std::vector<std::uint8_t> data = ReadStreamBytes(*stream, kHeaderSize, dataEnd - kHeaderSize);

        CByteCursor in(data);
        // A row is unpacked with its planes together, so a run may pass from one plane into the
        // next: three planes of 320 bytes make one line of 960.
        const std::size_t lineBytes = static_cast<std::size_t>(h.bytesPerLine) * h.planes;
        std::vector<std::uint8_t> line(lineBytes);
        for (int y = 0; y < height; ++y)
        {
            std::size_t x = 0;
            while (x < lineBytes)
            {
                std::uint8_t b = in.U8();
                // The two top bits mark a run and the low six give its length: 0xC5 repeats the
                // next byte five times. A pixel byte of 192 or more must therefore be stored as a
                // run, 0xC1 and then the value. A length of 0 uses up its value byte and writes
                // nothing.
                if (b >= 192)
                {
                    std::size_t count = b & 63;
                    std::uint8_t v = in.U8();
                    // A run is cut at the end of the row.
                    for (std::size_t i = 0; i < count && x < lineBytes; ++i)
                        line[x++] = v;
                }
                else
                    line[x++] = b;
            }
            std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * image->pitch;
            if (h.planes == 1)
            {
                for (int i = 0; i < width; ++i)
                {
                    const std::uint8_t* c = &palette[line[i] * 4u];
                    // The palette is stored red first and PutBgr takes blue first, hence the
                    // reversed indices.
                    PutBgr(out + i * n, c[2], c[1], c[0]);
                }
            }
            else
            {
                // The planes follow one another at bytesPerLine, not at width. Open made sure that
                // bytesPerLine is at least width; padding bytes beyond it are decoded but not
                // shown.
                const std::uint8_t* red = line.data();
                const std::uint8_t* green = red + h.bytesPerLine;
                const std::uint8_t* blue = green + h.bytesPerLine;
                for (int i = 0; i < width; ++i)
                    PutBgr(out + i * n, blue[i], green[i], red[i]);
            }
            if (n == 4)
                for (int i = 0; i < width; ++i)
                    out[i * 4 + 3] = 0;
        }
        return 1;
    }
    catch (...)
    {
        // Rows decoded before the failure stay in the picture, so its content is partial after a
        // 0.
        return 0;
    }
}
