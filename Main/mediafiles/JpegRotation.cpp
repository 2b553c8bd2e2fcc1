#include "Main/mediafiles/JpegRotation.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/MemoryAdvice.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Larger files are no photos this program edits.
constexpr std::uint64_t kMaxJpegBytes = 512u << 20;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
// A photo holds 2-4 pixels a byte, a very flat picture more. Past this the memory
// is taken as the turn needs it rather than reserved ahead.
constexpr std::int64_t kPixelsPerByteReserved = 16;
// Even a flat picture takes a few bits a block of 64 pixels (a one-colour 12-megapixel photo about
// 100 pixels a byte); a header that claims far more than its file can hold is damage, and turning
// it would have the codec allocate the claimed size (190 MB for 4 KB claiming 4000 x 4000). Counted
// in three-component pixels: a frame of more components holds more coefficients a pixel.
constexpr std::int64_t kMaxPixelsPerByte = 1024;
constexpr int kReencodeQuality = 95;

struct STjFree
{
    void operator()(void* handle) const { tjDestroy(handle); }
};
using CTjHandle = std::unique_ptr<void, STjFree>;

struct STjBufferFree
{
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using CTjBuffer = std::unique_ptr<unsigned char, STjBufferFree>;

// The lossless path: fails (false) when a side is not a whole number of blocks.
bool TransformLossless(const std::string& source, int operation, std::string& out)
{
    CTjHandle handle(tjInitTransform());
    if (!handle)
        return false;
    unsigned char* result = nullptr;
    unsigned long resultSize = 0;
    tjtransform transform{};
    transform.op = operation;
    transform.options = TJXOPT_PERFECT;
    int status = tjTransform(handle.get(), reinterpret_cast<const unsigned char*>(source.data()), source.size(), 1,
                             &result, &resultSize, &transform, 0);
    CTjBuffer owned(result);
    if (status != 0 || !result || resultSize == 0)
        return false;
    out.assign(reinterpret_cast<const char*>(result), resultSize);
    return true;
}

// The marker segments between SOI and the frame that the encoder does not write itself: APP1 to
// APP15 and comments, in their order.
std::string KeptSegments(std::string_view jpeg)
{
    std::string kept;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<std::uint8_t>(jpeg[at]) == 0xFF) {
        std::uint8_t marker = static_cast<std::uint8_t>(jpeg[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        std::size_t length = static_cast<std::uint8_t>(jpeg[at + 2]) << 8 | static_cast<std::uint8_t>(jpeg[at + 3]);
        if (length < 2 || length > jpeg.size() - at - 2)
            break;
        if ((marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE)
            kept.append(jpeg.substr(at, length + 2));
        at += length + 2;
    }
    return kept;
}

// The pixels the first frame header claims, read from the segments themselves (the codec's own
// header reader refuses some files its transform still takes), in three-component pixels; -1 when
// there is no frame header.
std::int64_t ClaimedPixels(std::string_view jpeg)
{
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        // The codec skips stray bytes between segments, so the walk does too.
        if (static_cast<std::uint8_t>(jpeg[at]) != 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = static_cast<std::uint8_t>(jpeg[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const std::size_t length = static_cast<std::uint8_t>(jpeg[at + 2]) << 8 | static_cast<std::uint8_t>(jpeg[at + 3]);
        if (length < 2 || length > jpeg.size() - at - 2)
            break;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 7) {
            const auto byte = [&](std::size_t i) { return static_cast<std::int64_t>(static_cast<std::uint8_t>(jpeg[at + i])); };
            const std::int64_t components = length >= 8 ? std::max<std::int64_t>(byte(9), 3) : 3;
            return (byte(5) << 8 | byte(6)) * (byte(7) << 8 | byte(8)) * components / 3;
        }
        at += length + 2;
    }
    return -1;
}

int TransposedSubsampling(int subsampling)
{
    switch (subsampling) {
    case TJSAMP_422:
        return TJSAMP_440;
    case TJSAMP_440:
        return TJSAMP_422;
    default:
        return subsampling;
    }
}

// The fallback for sides that are not whole blocks: the pixels turned and encoded again.
bool TransformByReencoding(const std::string& source, bool clockwise, std::string& out)
{
    CTjHandle decoder(tjInitDecompress());
    if (!decoder)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(source.data());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes, source.size(), &width, &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxPixels)
        return false;
    const bool grey = colorspace == TJCS_GRAY;
    const int pixelFormat = grey ? TJPF_GRAY : TJPF_RGB;
    const int channels = grey ? 1 : 3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
    if (tjDecompress2(decoder.get(), bytes, source.size(), pixels.data(), width, 0, height, pixelFormat,
                      TJFLAG_ACCURATEDCT) != 0)
        return false;

    // Turned clockwise, the source's bottom-left pixel becomes the top-left one.
    const int turnedWidth = height;
    const int turnedHeight = width;
    std::vector<unsigned char> turned(pixels.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int tx = clockwise ? height - 1 - y : y;
            const int ty = clockwise ? x : width - 1 - x;
            std::memcpy(&turned[(static_cast<std::size_t>(ty) * turnedWidth + tx) * channels],
                        &pixels[(static_cast<std::size_t>(y) * width + x) * channels], channels);
        }
    }

    CTjHandle encoder(tjInitCompress());
    if (!encoder)
        return false;
    unsigned char* result = nullptr;
    unsigned long resultSize = 0;
    const int outSubsampling = grey ? TJSAMP_GRAY : TransposedSubsampling(subsampling);
    int status = tjCompress2(encoder.get(), turned.data(), turnedWidth, 0, turnedHeight, pixelFormat, &result,
                             &resultSize, outSubsampling, kReencodeQuality, TJFLAG_ACCURATEDCT);
    CTjBuffer owned(result);
    if (status != 0 || !result || resultSize < 4)
        return false;
    std::string_view encoded(reinterpret_cast<const char*>(result), resultSize);
    // The encoder's own SOI and JFIF header first, then the source's segments.
    std::size_t insertAt = 2;
    if (encoded.size() > 6 && static_cast<std::uint8_t>(encoded[2]) == 0xFF &&
        static_cast<std::uint8_t>(encoded[3]) == 0xE0) {
        std::size_t length = static_cast<std::uint8_t>(encoded[4]) << 8 | static_cast<std::uint8_t>(encoded[5]);
        if (length >= 2 && length <= encoded.size() - 4)
            insertAt = 4 + length;
    }
    out.assign(encoded.substr(0, insertAt));
    out += KeptSegments(source);
    out.append(encoded.substr(insertAt));
    return true;
}

long FindOrientation(std::basic_string_view<unsigned char> head, bool* little);

} // namespace

int CanRotateJpegLosslessly(const char* path, int rotation)
{
    if (!path || (rotation != kJpegRotateClockwise && rotation != kJpegRotateCounterClockwise))
        return -1;
    std::string source;
    if (!ReadWholeFile(path, source, kMaxJpegBytes) || source.size() < 4)
        return -1;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    CTjHandle header(tjInitDecompress());
    if (!header || tjDecompressHeader3(header.get(), reinterpret_cast<const unsigned char*>(source.data()), source.size(),
                                       &width, &height, &subsampling, &colorspace) != 0 ||
        subsampling < 0 || subsampling >= TJ_NUMSAMP)
        return -1;
    // A quarter turn clockwise puts the bottom edge at the left, counter-clockwise the right edge
    // at the top: that edge must end on a whole block (only right and bottom edges may be cut).
    if (rotation == kJpegRotateClockwise)
        return height % tjMCUHeight[subsampling] == 0 ? 1 : 0;
    return width % tjMCUWidth[subsampling] == 0 ? 1 : 0;
}

int RotateJpegLossless(const char* path, const char* target, int rotation, bool upright)
{
    if (!path || !target || (rotation != kJpegRotateClockwise && rotation != kJpegRotateCounterClockwise))
        return 0;
    std::string source;
    if (!ReadWholeFile(path, source, kMaxJpegBytes) || source.size() < 4 ||
        static_cast<std::uint8_t>(source[0]) != 0xFF || static_cast<std::uint8_t>(source[1]) != 0xD8)
        return 0;
    const bool clockwise = rotation == kJpegRotateClockwise;
    std::string turned;
    {
        // The coefficients are held twice, two bytes a sample, up to three samples a pixel. The
        // header's size is only a claim: what is reserved ahead stays within what a file of this
        // length holds as a photo, so a few damaged bytes cannot ask for gigabytes.
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        CTjHandle header(tjInitDecompress());
        const bool known = header && tjDecompressHeader3(header.get(), reinterpret_cast<const unsigned char*>(source.data()),
                                                         source.size(), &width, &height, &subsampling, &colorspace) == 0;
        const std::int64_t pixels = std::max(known ? std::int64_t{width} * height : 0, ClaimedPixels(source));
        if (pixels > kMaxPixels || pixels > static_cast<std::int64_t>(source.size()) * kMaxPixelsPerByte)
            return 0;
        const std::int64_t held = static_cast<std::int64_t>(source.size()) * kPixelsPerByteReserved;
        CHugePageHeap heap(pixels > 0 ? static_cast<std::size_t>(std::min(pixels, held)) * 12 + source.size() * 3 : 0);
        if (!TransformLossless(source, clockwise ? TJXOP_ROT90 : TJXOP_ROT270, turned) &&
            !TransformByReencoding(source, clockwise, turned))
            return 0;
    }
    if (upright) {
        // Written with the file, so that no moment shows the turned pixels with the old orientation.
        bool little = false;
        const long offset = FindOrientation({reinterpret_cast<const unsigned char*>(turned.data()),
                                             std::min<std::size_t>(turned.size(), 256 * 1024)},
                                            &little);
        if (offset >= 0) {
            turned[offset] = static_cast<char>(little ? 1 : 0);
            turned[offset + 1] = static_cast<char>(little ? 0 : 1);
        }
    }
    return WriteFileAtomically(target, turned) ? 1 : 0;
}

namespace {

unsigned Read16(const unsigned char* p, bool little) { return little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]; }

std::uint32_t Read32(const unsigned char* p, bool little)
{
    return little ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24
                  : std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

// The file offset of the Orientation value of the first EXIF block among the leading segments;
// -1 when there is none. `little` gets the block's byte order.
long FindOrientation(std::basic_string_view<unsigned char> head, bool* little)
{
    std::size_t pos = 2;
    if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8)
        return -1;
    while (pos + 4 <= head.size() && head[pos] == 0xFF) {
        const unsigned marker = head[pos + 1];
        if (marker == 0xDA || marker == 0xD9)
            return -1;
        const std::size_t length = Read16(&head[pos + 2], false);
        const std::size_t data = pos + 4;
        if (length < 2 || data + length - 2 > head.size())
            return -1;
        if (marker == 0xE1 && length >= 16 && std::memcmp(&head[data], "Exif\0\0", 6) == 0) {
            const std::size_t tiff = data + 6;
            const std::size_t end = data + length - 2;
            if (head[tiff] == 'I' && head[tiff + 1] == 'I')
                *little = true;
            else if (head[tiff] == 'M' && head[tiff + 1] == 'M')
                *little = false;
            else
                return -1;
            const std::size_t ifd = tiff + Read32(&head[tiff + 4], *little);
            if (ifd + 2 > end)
                return -1;
            const unsigned count = Read16(&head[ifd], *little);
            for (unsigned i = 0; i < count; ++i) {
                const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
                if (entry + 12 > end)
                    return -1;
                // A SHORT of count 1 sits in the first two bytes of the value field.
                if (Read16(&head[entry], *little) == 0x0112 && Read16(&head[entry + 2], *little) == 3)
                    return static_cast<long>(entry + 8);
            }
            return -1;
        }
        pos = data + length - 2;
    }
    return -1;
}

} // namespace

int ResetExifOrientation(const char* path)
{
    if (!path)
        return 0;
    std::FILE* file = std::fopen(path, "r+b");
    if (!file)
        return 0;
    std::vector<unsigned char> head(256 * 1024);
    head.resize(std::fread(head.data(), 1, head.size(), file));
    bool little = false;
    const long offset = FindOrientation({head.data(), head.size()}, &little);
    int done = 0;
    if (offset >= 0) {
        const unsigned char one[2] = {static_cast<unsigned char>(little ? 1 : 0), static_cast<unsigned char>(little ? 0 : 1)};
        done = std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(one, 1, 2, file) == 2 ? 1 : 0;
    }
    if (std::fclose(file) != 0)
        done = 0;
    return done;
}
