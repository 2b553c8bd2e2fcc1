#include "Main/mediafiles/JpegRotation.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/codecs/JpegTransform.h"
#include "Main/core/imageops/PictureTurn.h"
#include "Main/mediafiles/ExifTurn.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/MemoryAdvice.h"

#include <algorithm>
#include <array>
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
// 100 pixels a byte of its coded data); a header that claims far more than its data can hold is
// damage, and turning it would have the codec allocate the claimed size (190 MB for 4 KB claiming
// 4000 x 4000). Counted in three-component pixels: a frame of more components holds more
// coefficients a pixel.
constexpr std::int64_t kMaxPixelsPerByte = 1024;
constexpr int kReencodeQuality = 95;
// The leading part of a file read alone where the segments before the picture data suffice.
constexpr std::size_t kHeadBytes = 256 * 1024;

// What a decode at an eighth of the size reads of the turned blocks, gathered as the blocks pass
// the transform: per component, each block's DC term where the reduced inverse transform makes one
// pixel of a block, or rows 0, 1, 3, 5 and 7 (the 2 x 2 transform reads their columns 0, 1, 3, 5
// and 7) where the decoder makes 2 x 2 of it, as it does for the chroma of 4:2:0 (not of 4:2:2 and
// 4:4:0, which it widens from one pixel).
struct SEighthGather final : IJpegBlockSink
{
    struct SComponent
    {
        int kept = 1; // 1 or kTwoByTwoValues values a block
        int widthInBlocks = 0;
        int heightInBlocks = 0;
        // Taken without clearing, as every block is written once: `written` counts them, and the
        // values are only read when it reaches the component's blocks.
        std::unique_ptr<std::int16_t[]> values;
        std::size_t size = 0;
        std::size_t written = 0;
    };
    int count = 0;
    SComponent components[3];
    bool failed = false;

    void Blocks(const SJpegBlockStrip& strip) override;
    void Restart() override
    {
        failed = false;
        for (SComponent& c : components) {
            c.values.reset();
            c.size = 0;
            c.written = 0;
        }
    }
};

// Zig-zag position to natural position.
constexpr std::array<std::uint8_t, 64> kZigZag = [] {
    std::array<std::uint8_t, 64> order{};
    int k = 0;
    for (int sum = 0; sum < 15; ++sum)
        for (int i = 0; i <= sum; ++i) {
            const int row = sum % 2 ? i : sum - i;
            const int column = sum - row;
            if (row < 8 && column < 8)
                order[static_cast<std::size_t>(k++)] = static_cast<std::uint8_t>(row * 8 + column);
        }
    return order;
}();

// The 2 x 2 transform reads rows and columns 0, 1, 3, 5 and 7 of a block: those rows are kept
// whole, 8 values each, which copies faster than picking the 25 terms out.
constexpr int kTwoByTwoRows[5] = {0, 1, 3, 5, 7};
constexpr int kTwoByTwoValues = 5 * 8;

void SEighthGather::Blocks(const SJpegBlockStrip& strip)
{
    if (strip.component < 0 || strip.component >= count || failed)
        return;
    SComponent& c = components[strip.component];
    if (!c.values) {
        c.widthInBlocks = strip.planeWidth / 8;
        c.heightInBlocks = strip.planeHeight / 8;
        const std::size_t blocks = static_cast<std::size_t>(c.widthInBlocks) * static_cast<std::size_t>(c.heightInBlocks);
        if (blocks == 0) {
            failed = true;
            return;
        }
        c.size = blocks * static_cast<std::size_t>(c.kept);
        c.values = std::make_unique_for_overwrite<std::int16_t[]>(c.size);
    }
    const int arrayBlocks = strip.width / 8;
    const int firstColumn = strip.x / 8;
    // The blocks of each row that lie inside the component, worked out once for the call.
    const int from = std::max(0, -firstColumn);
    const int to = std::min(arrayBlocks, c.widthInBlocks - firstColumn);
    for (int row = 0; row < strip.height / 8; ++row) {
        const int by = strip.y / 8 + row;
        // The last row of blocks of a subsampled component may be passed whole beyond the picture.
        if (by < 0 || by >= c.heightInBlocks || from >= to)
            continue;
        const std::int16_t* block = strip.coefficients + (static_cast<std::ptrdiff_t>(row) * arrayBlocks + from) * 64;
        c.written += static_cast<std::size_t>(to - from);
        std::int16_t* into = c.values.get() + (static_cast<std::size_t>(by) * static_cast<std::size_t>(c.widthInBlocks) +
                                                static_cast<std::size_t>(firstColumn + from)) * static_cast<std::size_t>(c.kept);
        if (c.kept == 1) {
            for (int b = from; b < to; ++b, block += 64)
                *into++ = block[0];
        } else {
            for (int b = from; b < to; ++b, block += 64, into += kTwoByTwoValues)
                for (int r = 0; r < 5; ++r)
                    std::memcpy(into + 8 * r, block + 8 * kTwoByTwoRows[r], 8 * sizeof(std::int16_t));
        }
    }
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

// The segments before the first scan as the codec walks them (its own header reader refuses some
// files its transform still takes): `claimed` gets the pixels the first frame header claims, in
// three-component pixels, -1 without one.
struct SHeaderWalk
{
    std::int64_t claimed = -1;
    // The bytes from the first scan's header to the end of the picture's data (its EOI marker, or
    // the end of the file): what the claim is weighed against. The whole file when the walk does
    // not reach a scan.
    std::size_t coded = 0;
    // The scans in that data (a marker cannot stand inside entropy-coded bytes).
    std::int64_t scans = 0;
    // An end-of-image marker ends the picture: a file without one was cut short.
    bool ended = false;
};

SHeaderWalk WalkHeader(std::string_view jpeg)
{
    SHeaderWalk walk;
    walk.coded = jpeg.size();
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
        // A stuffed zero is stray data to the codec too, and TEM and RSTn stand without a length.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) {
            walk.ended = true;
            break;
        }
        if (marker == 0xDA) {
            // Entropy-coded data holds no EOI marker: the first one after the scan ends the picture.
            // Segments in front of the scan or data after the picture add nothing to what it holds.
            const std::size_t end = jpeg.find("\xFF\xD9", at + 2);
            walk.ended = end != std::string_view::npos;
            walk.coded = (end == std::string_view::npos ? jpeg.size() : end + 2) - at;
            for (std::size_t scan = at; scan < at + walk.coded; scan = jpeg.find("\xFF\xDA", scan + 2))
                ++walk.scans;
            break;
        }
        const std::size_t length = static_cast<std::uint8_t>(jpeg[at + 2]) << 8 | static_cast<std::uint8_t>(jpeg[at + 3]);
        // A length below its own two bytes is a segment of nothing to the codec, which reads on
        // after it: the walk does too, so that a frame header behind it is not missed.
        if (length < 2) {
            at += 4;
            continue;
        }
        if (length > jpeg.size() - at - 2)
            break;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 7 && walk.claimed < 0) {
            const auto byte = [&](std::size_t i) { return static_cast<std::int64_t>(static_cast<std::uint8_t>(jpeg[at + i])); };
            const std::int64_t components = length >= 8 ? std::max<std::int64_t>(byte(9), 3) : 3;
            walk.claimed = (byte(5) << 8 | byte(6)) * (byte(7) << 8 | byte(8)) * components / 3;
        }
        at += length + 2;
    }
    return walk;
}

// The fallback for sides that are not whole blocks: the pixels turned and encoded again.
bool TransformByReencoding(const std::string& source, SPictureTurn turn, std::string& out)
{
    std::string reencoded;
    if (!TurnJpegPixels(source, turn, kReencodeQuality, kMaxPixels, reencoded) || reencoded.size() < 4)
        return false;
    const std::string_view encoded(reencoded);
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

// The decoder's reduced inverse transforms, so that the pixels are its own: 13 fraction bits, 2
// more kept between the passes, and its limit table after the transform, which wraps at 1024.
constexpr int kFractionBits = 13;
constexpr int kPassBits = 2;
constexpr std::int64_t Fixed(double x) { return static_cast<std::int64_t>(x * (1 << kFractionBits) + 0.5); }
// The odd part of the 8-point transform reduced to 2 outputs: sqrt 2 times sums of ck = cos(k pi / 16).
constexpr std::int64_t kOdd1 = Fixed(3.624509785);  // c1 + c3 + c5 + c7
constexpr std::int64_t kOdd3 = -Fixed(1.272758580); // -c1 + c3 - c5 - c7
constexpr std::int64_t kOdd5 = Fixed(0.850430095);  // -c1 + c3 + c5 + c7
constexpr std::int64_t kOdd7 = -Fixed(0.720959822); // c7 - c5 + c3 - c1
// The factors of rows or columns 1, 3, 5 and 7 at places 1-4.
constexpr std::array<std::int64_t, 5> kOddFactors = {0, kOdd1, kOdd3, kOdd5, kOdd7};
constexpr std::array<std::uint8_t, 1024> kLimit = [] {
    std::array<std::uint8_t, 1024> limit{};
    for (int i = 0; i < 1024; ++i)
        limit[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i < 128 ? i + 128 : i < 512 ? 255 : i < 896 ? 0 : i - 896);
    return limit;
}();

std::int64_t Descale(std::int64_t x, int bits) { return (x + (std::int64_t{1} << (bits - 1))) >> bits; }

std::uint8_t Limited(std::int64_t x) { return kLimit[static_cast<std::size_t>(x & 1023)]; }

// The 2 x 2 pixels of a block from its kept rows and the table in the same order: columns first,
// then rows, each through the even part (the DC term) and the odd part. Rows of zeros add nothing.
void TwoByTwo(const std::int16_t* rows, const std::array<std::int64_t, kTwoByTwoValues>& quant, std::uint8_t out[2][2])
{
    constexpr int kColumns[5] = {0, 1, 3, 5, 7};
    std::int64_t even[5] = {};
    std::int64_t odd[5] = {};
    for (int r = 0; r < 5; ++r) {
        const std::int16_t* values = rows + 8 * r;
        std::uint64_t words[2];
        std::memcpy(words, values, sizeof words);
        if ((words[0] | words[1]) == 0)
            continue;
        const std::int64_t* q = quant.data() + 8 * r;
        for (int p = 0; p < 5; ++p) {
            const std::int64_t value = values[kColumns[p]] * q[kColumns[p]];
            if (r == 0)
                even[p] = value << (kFractionBits + 2);
            else
                odd[p] += value * kOddFactors[static_cast<std::size_t>(r)];
        }
    }
    std::int64_t work[2][5];
    for (int p = 0; p < 5; ++p) {
        work[0][p] = Descale(even[p] + odd[p], kFractionBits - kPassBits + 2);
        work[1][p] = Descale(even[p] - odd[p], kFractionBits - kPassBits + 2);
    }
    for (int row = 0; row < 2; ++row) {
        const std::int64_t* w = work[row];
        const std::int64_t even = w[0] << (kFractionBits + 2);
        const std::int64_t odd = w[4] * kOdd7 + w[3] * kOdd5 + w[2] * kOdd3 + w[1] * kOdd1;
        out[row][0] = Limited(Descale(even + odd, kFractionBits + kPassBits + 3 + 2));
        out[row][1] = Limited(Descale(even - odd, kFractionBits + kPassBits + 3 + 2));
    }
}

// The turned file's pixels at an eighth of the size from the gathered terms, with the quantisation
// tables and frame the file's decode reads: a pixel a block where the decoder makes one (repeated
// over two where it widens subsampled chroma), 2 x 2 for chroma subsampled both ways, turned into
// colour by the codec's own conversion. False when the frame is not one this is known to decode
// alike.
bool EighthScalePixels(std::string_view turned, const SEighthGather& gather, SEighthScale& out)
{
    out = SEighthScale{};
    if (gather.failed || gather.count == 0)
        return false;
    std::string_view frame;
    std::uint16_t quant[4][64] = {};
    bool haveTable[4] = {};
    // The tables in force at the scan: the segments up to it.
    std::size_t at = 2;
    for (;;) {
        if (at + 4 > turned.size() || static_cast<std::uint8_t>(turned[at]) != 0xFF)
            return false;
        const std::uint8_t marker = static_cast<std::uint8_t>(turned[at + 1]);
        if (marker == 0xDA)
            break;
        const std::size_t length = static_cast<std::uint8_t>(turned[at + 2]) << 8 | static_cast<std::uint8_t>(turned[at + 3]);
        if (marker == 0xD9 || length < 2 || length > turned.size() - at - 2)
            return false;
        const std::string_view segment = turned.substr(at, length + 2);
        if (marker == 0xDB) {
            for (std::size_t p = 4; p < segment.size();) {
                const int precision = static_cast<std::uint8_t>(segment[p]) >> 4;
                const int table = static_cast<std::uint8_t>(segment[p]) & 15;
                const std::size_t bytes = precision ? 128 : 64;
                if (table > 3 || precision > 1 || p + 1 + bytes > segment.size())
                    return false;
                for (std::size_t k = 0; k < 64; ++k) {
                    const auto byte = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<std::uint8_t>(segment[i])); };
                    quant[table][kZigZag[k]] = precision ? static_cast<std::uint16_t>(byte(p + 1 + 2 * k) << 8 | byte(p + 2 + 2 * k))
                                                         : byte(p + 1 + k);
                }
                haveTable[table] = true;
                p += 1 + bytes;
            }
        } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (!frame.empty())
                return false;
            frame = segment;
        } else if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return false;
        }
        at += length + 2;
    }
    // The frame header: precision, height, width, components (id, sampling, table).
    const auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(frame[i])); };
    if (frame.size() < 10 || byte(4) != 8)
        return false;
    const int height = byte(5) << 8 | byte(6);
    const int width = byte(7) << 8 | byte(8);
    const int components = byte(9);
    if (height <= 0 || width <= 0 || components != gather.count || frame.size() != 10 + 3 * static_cast<std::size_t>(components))
        return false;
    int h[3], v[3], table[3];
    int maxH = 1, maxV = 1;
    for (int c = 0; c < components; ++c) {
        h[c] = byte(11 + 3 * static_cast<std::size_t>(c)) >> 4;
        v[c] = byte(11 + 3 * static_cast<std::size_t>(c)) & 15;
        table[c] = byte(12 + 3 * static_cast<std::size_t>(c));
        if (table[c] > 3 || !haveTable[table[c]])
            return false;
        maxH = std::max(maxH, h[c]);
        maxV = std::max(maxV, v[c]);
    }
    // Only the layouts whose decode at an eighth is known: grey, and luma over 1 x 1 chroma with
    // luma at most 2 x 2.
    if (components == 3) {
        if (h[0] != maxH || v[0] != maxV || maxH > 2 || maxV > 2 || h[1] != 1 || v[1] != 1 || h[2] != 1 || v[2] != 1)
            return false;
    } else if (components != 1) {
        return false;
    }
    for (int c = 0; c < components; ++c) {
        const SEighthGather::SComponent& g = gather.components[c];
        const int wib = ((width * h[c] + maxH - 1) / maxH + 7) / 8;
        const int hib = ((height * v[c] + maxV - 1) / maxV + 7) / 8;
        if (g.widthInBlocks != wib || g.heightInBlocks != hib ||
            g.size != static_cast<std::size_t>(wib) * static_cast<std::size_t>(hib) * static_cast<std::size_t>(g.kept) ||
            g.written != static_cast<std::size_t>(wib) * static_cast<std::size_t>(hib))
            return false;
        // The decoder makes a block of chroma subsampled both ways 2 x 2 pixels at an eighth (and
        // one pixel where it is subsampled one way only): its terms must then be there.
        if (c > 0 && (maxH == 2 && maxV == 2) != (g.kept == kTwoByTwoValues))
            return false;
    }

    const int ew = (width + 7) / 8;
    const int eh = (height + 7) / 8;
    const std::size_t planeSize = static_cast<std::size_t>(ew) * static_cast<std::size_t>(eh);
    // Every pixel of every plane is written below.
    const std::unique_ptr<std::uint8_t[]> planes = std::make_unique_for_overwrite<std::uint8_t[]>(planeSize * static_cast<std::size_t>(components));
    for (int c = 0; c < components; ++c) {
        const SEighthGather::SComponent& g = gather.components[c];
        const std::uint16_t* q = quant[table[c]];
        std::uint8_t* plane = planes.get() + planeSize * static_cast<std::size_t>(c);
        if (g.kept == 1) {
            // The DC term alone: the block's mean, descaled by 3 bits, looked up for the values
            // 8-bit samples give.
            constexpr int kDcRange = 2048;
            std::array<std::uint8_t, 2 * kDcRange> level;
            for (int dc = -kDcRange; dc < kDcRange; ++dc)
                level[static_cast<std::size_t>(dc + kDcRange)] = Limited(Descale(std::int64_t{dc} * q[0], 3));
            const auto pixel = [&](int dc) {
                return static_cast<unsigned>(dc + kDcRange) < 2 * kDcRange ? level[static_cast<std::size_t>(dc + kDcRange)]
                                                                           : Limited(Descale(std::int64_t{dc} * q[0], 3));
            };
            const int across = maxH / h[c];
            const int down = maxV / v[c];
            for (int y = 0; y < eh; ++y) {
                const std::int16_t* row = g.values.get() + static_cast<std::size_t>(y / down) * static_cast<std::size_t>(g.widthInBlocks);
                std::uint8_t* to = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(ew);
                if (across == 1)
                    for (int x = 0; x < ew; ++x)
                        to[x] = pixel(row[x]);
                else
                    for (int x = 0; x < ew; ++x)
                        to[x] = pixel(row[x / 2]);
            }
        } else {
            // The table in the order of the kept rows.
            std::array<std::int64_t, kTwoByTwoValues> rowQuant{};
            for (int r = 0; r < 5; ++r)
                for (int k = 0; k < 8; ++k)
                    rowQuant[static_cast<std::size_t>(8 * r + k)] = q[8 * kTwoByTwoRows[r] + k];
            for (int by = 0; by < g.heightInBlocks; ++by)
                for (int bx = 0; bx < g.widthInBlocks; ++bx) {
                    std::uint8_t pixels[2][2];
                    TwoByTwo(g.values.get() + (static_cast<std::size_t>(by) * static_cast<std::size_t>(g.widthInBlocks) +
                                                static_cast<std::size_t>(bx)) * kTwoByTwoValues,
                             rowQuant, pixels);
                    std::uint8_t* at = plane + static_cast<std::size_t>(2 * by) * static_cast<std::size_t>(ew) + static_cast<std::size_t>(2 * bx);
                    if (2 * bx + 1 < ew && 2 * by + 1 < eh) {
                        at[0] = pixels[0][0];
                        at[1] = pixels[0][1];
                        at[ew] = pixels[1][0];
                        at[ew + 1] = pixels[1][1];
                        continue;
                    }
                    for (int r = 0; r < 2; ++r)
                        for (int k = 0; k < 2; ++k)
                            if (2 * bx + k < ew && 2 * by + r < eh)
                                at[r * ew + k] = pixels[r][k];
                }
        }
    }
    out.pixels.assign(planeSize * 4, 0);
    if (components == 1) {
        for (std::size_t i = 0; i < planeSize; ++i)
            out.pixels[4 * i] = out.pixels[4 * i + 1] = out.pixels[4 * i + 2] = planes[i];
    } else {
        const std::uint8_t* const sources[3] = {planes.get(), planes.get() + planeSize, planes.get() + 2 * planeSize};
        if (!JpegYCbCrToBgrx(sources, ew, ew, eh, out.pixels.data())) {
            out = SEighthScale{};
            return false;
        }
    }
    out.fileWidth = width;
    out.fileHeight = height;
    out.width = ew;
    out.height = eh;
    return true;
}

long FindOrientation(std::basic_string_view<unsigned char> head, bool* little);

// The file's EXIF Orientation (1 ... 8); 1 without one. Looked for among all the segments before
// the scan, as the decoder looks for it.
int StoredOrientation(const std::string& jpeg)
{
    bool little = false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    const long offset = FindOrientation({bytes, jpeg.size()}, &little);
    if (offset < 0 || static_cast<std::size_t>(offset) + 2 > jpeg.size())
        return 1;
    const unsigned value = little ? bytes[offset] | bytes[offset + 1] << 8 : bytes[offset] << 8 | bytes[offset + 1];
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

// What a quarter turn of the picture as it is shown does to the stored pixels: the file's own
// orientation first when the result is to stand upright, else the stored pixels alone.
SPictureTurn TurnFor(const std::string& jpeg, int rotation, bool upright)
{
    const SPictureTurn quarter = SPictureTurn::FromExifOrientation(rotation == kJpegRotateClockwise ? 6 : 8);
    if (!upright)
        return quarter;
    return SPictureTurn::Combine(SPictureTurn::FromExifOrientation(StoredOrientation(jpeg)), quarter);
}

} // namespace

int CanRotateJpegLosslessly(const char* path, int rotation, bool upright)
{
    if (!path || (rotation != kJpegRotateClockwise && rotation != kJpegRotateCounterClockwise))
        return -1;
    // The answer lies in the segments before the picture data, which are read alone: the whole file
    // only when they run past its start.
    std::string source;
    if (!ReadFileStart(path, source, kMaxJpegBytes, kHeadBytes) || source.size() < 4 ||
        static_cast<std::uint8_t>(source[0]) != 0xFF || static_cast<std::uint8_t>(source[1]) != 0xD8)
        return -1;
    SJpegFrame frame;
    bool known = ReadJpegFrame(source, frame);
    if (!known && source.size() == kHeadBytes)
        known = ReadWholeFile(path, source, kMaxJpegBytes) && source.size() >= 4 && ReadJpegFrame(source, frame);
    if (!known || frame.sampling == eJpegSamplingUnknown)
        return -1;
    // A mirrored axis brings the stored right or bottom edge to the left or top: that edge must end
    // on a whole block (only right and bottom edges may be cut). A quarter turn clockwise mirrors
    // the turned columns, which were the stored rows.
    const SPictureTurn turn = TurnFor(source, rotation, upright);
    const bool wholeWidth = frame.width % frame.groupWidth == 0;
    const bool wholeHeight = frame.height % frame.groupHeight == 0;
    if (turn.mirrorX && !(turn.swap ? wholeHeight : wholeWidth))
        return 0;
    if (turn.mirrorY && !(turn.swap ? wholeWidth : wholeHeight))
        return 0;
    return 1;
}

int RotateJpegLossless(const char* path, const char* target, int rotation, bool upright)
{
    return RotateJpegLossless(path, target, rotation, upright, nullptr);
}

int RotateJpegLossless(const char* path, const char* target, int rotation, bool upright, SEighthScale* eighthScale,
                       eJpegTurnFailure* failure)
{
    if (eighthScale)
        *eighthScale = SEighthScale{};
    eJpegTurnFailure unused = eJpegTurnDone;
    eJpegTurnFailure& why = failure ? *failure : unused;
    why = eJpegTurnUnreadable;
    if (!path || !target || (rotation != kJpegRotateClockwise && rotation != kJpegRotateCounterClockwise))
        return 0;
    std::string source;
    if (!ReadWholeFile(path, source, kMaxJpegBytes) || source.size() < 4 ||
        static_cast<std::uint8_t>(source[0]) != 0xFF || static_cast<std::uint8_t>(source[1]) != 0xD8)
        return 0;
    const SPictureTurn turn = TurnFor(source, rotation, upright);
    std::string turned;
    // A file that does not reach its end marker was cut short (a copy or download that stopped):
    // whatever else refuses it, that is what the user can mend.
    const auto refused = [&](eJpegTurnFailure reason) {
        why = WalkHeader(source).ended ? reason : eJpegTurnCutShort;
        return 0;
    };
    {
        // The coefficients are held twice, two bytes a sample, up to three samples a pixel. The
        // header's size is only a claim: what is reserved ahead stays within what a file of this
        // length holds as a photo, so a few damaged bytes cannot ask for gigabytes.
        SJpegFrame frame;
        const bool known = ReadJpegFrame(source, frame);
        const SHeaderWalk header = WalkHeader(source);
        const std::int64_t pixels = std::max(known ? std::int64_t{frame.width} * frame.height : 0, header.claimed);
        // Each scan passes over every block, the decode of the fallback as well: a small file of
        // many scans would take minutes.
        if (pixels > static_cast<std::int64_t>(header.coded) * kMaxPixelsPerByte || header.scans > MaxJpegScans(pixels))
            return refused(eJpegTurnUnreadable);
        if (pixels > kMaxPixels)
            return refused(eJpegTurnTooLarge);
        // Nor a picture larger than the decoder opens from a file of this size, which no view shows:
        // the turn and its fallback would take the claimed size in memory all the same.
        const std::int64_t framePixels = known ? std::int64_t{frame.width} * frame.height : header.claimed;
        if (framePixels > MaxPixelsForData(static_cast<std::int64_t>(source.size())))
            return refused(eJpegTurnUnreadable);
        const std::int64_t held = static_cast<std::int64_t>(source.size()) * kPixelsPerByteReserved;
        CHugePageHeap heap(pixels > 0 ? static_cast<std::size_t>(std::min(pixels, held)) * 12 + source.size() * 3 : 0);
        // The gathered terms make a JPEG without the file's EXIF block: only a turn that leaves the
        // picture upright (Orientation 1) may stand for the file's thumbnail. A turn keeps 4:2:0 as
        // it is and swaps 4:2:2 with 4:4:0, whose chroma needs the DC term alone either way.
        SEighthGather gather;
        const eJpegSampling sampling = frame.sampling;
        const bool gathering = eighthScale && known && (upright || StoredOrientation(source) == 1) &&
                               ((frame.colourSpace == eJpegColourGrey && sampling == eJpegSamplingGrey) ||
                                (frame.colourSpace == eJpegColourYCbCr &&
                                 (sampling == eJpegSampling444 || sampling == eJpegSampling422 ||
                                  sampling == eJpegSampling440 || sampling == eJpegSampling420)));
        if (gathering) {
            gather.count = frame.colourSpace == eJpegColourGrey ? 1 : 3;
            for (int c = 1; c < gather.count; ++c)
                gather.components[c].kept = sampling == eJpegSampling420 ? kTwoByTwoValues : 1;
        }
        if (TurnJpegBlocks(source, turn, turned, gathering ? &gather : nullptr)) {
            if (gathering)
                EighthScalePixels(turned, gather, *eighthScale);
        } else if (!TransformByReencoding(source, turn, turned)) {
            return refused(eJpegTurnUnreadable);
        }
    }
    // The EXIF block's sizes and thumbnail follow the pixels (before the orientation is set, as its
    // segment may grow).
    FollowTurnInExif(turned, turn, source);
    if (upright) {
        // Written with the file, so that no moment shows the turned pixels with the old orientation.
        bool little = false;
        const long offset = FindOrientation({reinterpret_cast<const unsigned char*>(turned.data()), turned.size()}, &little);
        if (offset >= 0) {
            turned[offset] = static_cast<char>(little ? 1 : 0);
            turned[offset + 1] = static_cast<char>(little ? 0 : 1);
        }
    }
    if (!WriteFileAtomically(target, turned)) {
        why = eJpegTurnNotWritten;
        return 0;
    }
    why = eJpegTurnDone;
    return 1;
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
    std::vector<unsigned char> head(kHeadBytes);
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
