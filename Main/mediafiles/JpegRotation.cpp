#include "Main/mediafiles/JpegRotation.h"

#include "Main/core/imageops/PictureTurn.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/MemoryAdvice.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <bit>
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
// Even a flat picture takes a few bits a block of 64 pixels; a header that claims far more than
// its file can hold is damage, and turning it would have the codec allocate the claimed size.
constexpr std::int64_t kMaxPixelsPerByte = 4096;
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

// What a decode at an eighth of the size reads of the turned blocks, gathered by the transform's
// filter as the blocks pass: per component, each block's DC term where the reduced inverse
// transform makes one pixel of a block, or the 25 terms of rows and columns 0, 1, 3, 5 and 7 (the
// only ones the 2 x 2 transform reads) where the decoder makes 2 x 2 of it, as it does for the
// chroma of 4:2:0 (not of 4:2:2 and 4:4:0, which it widens from one pixel).
struct SEighthGather
{
    struct SComponent
    {
        int kept = 1; // 1 or 25 terms a block
        int widthInBlocks = 0;
        int heightInBlocks = 0;
        std::vector<std::int16_t> values;
    };
    int count = 0;
    SComponent components[3];
    bool failed = false;
};

constexpr int kTwoByTwoTerms = 25;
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

// The 25 terms in zig-zag order: their natural positions and zig-zag indexes (the DC term first,
// term 7,7 last).
struct STwoByTwo
{
    std::array<std::uint8_t, kTwoByTwoTerms> natural{};
    std::array<std::uint8_t, kTwoByTwoTerms> zigZag{};
};
constexpr STwoByTwo kTwoByTwo = [] {
    constexpr bool kUsed[8] = {true, true, false, true, false, true, false, true};
    STwoByTwo terms;
    int t = 0;
    for (int k = 0; k < 64; ++k) {
        const int natural = kZigZag[static_cast<std::size_t>(k)];
        if (kUsed[natural / 8] && kUsed[natural % 8]) {
            terms.natural[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(natural);
            terms.zigZag[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(k);
            ++t;
        }
    }
    return terms;
}();
static_assert(kTwoByTwo.zigZag[0] == 0 && kTwoByTwo.zigZag[kTwoByTwoTerms - 1] == 63);

int GatherEighth(short* coeffs, tjregion arrayRegion, tjregion planeRegion, int componentIndex, int,
                 tjtransform* transform)
{
    auto* gather = static_cast<SEighthGather*>(transform->data);
    if (componentIndex < 0 || componentIndex >= gather->count || gather->failed)
        return 0;
    SEighthGather::SComponent& c = gather->components[componentIndex];
    if (c.values.empty()) {
        c.widthInBlocks = planeRegion.w / 8;
        c.heightInBlocks = planeRegion.h / 8;
        const std::size_t blocks = static_cast<std::size_t>(c.widthInBlocks) * static_cast<std::size_t>(c.heightInBlocks);
        if (blocks == 0) {
            gather->failed = true;
            return 0;
        }
        c.values.assign(blocks * static_cast<std::size_t>(c.kept), 0);
    }
    const int arrayBlocks = arrayRegion.w / 8;
    const int firstColumn = arrayRegion.x / 8;
    for (int row = 0; row < arrayRegion.h / 8; ++row) {
        const int by = arrayRegion.y / 8 + row;
        // The last row of blocks of a subsampled component may be passed whole beyond the picture.
        if (by < 0 || by >= c.heightInBlocks)
            continue;
        for (int b = 0; b < arrayBlocks; ++b) {
            const int bx = firstColumn + b;
            if (bx < 0 || bx >= c.widthInBlocks)
                continue;
            const short* block = coeffs + (static_cast<std::ptrdiff_t>(row) * arrayBlocks + b) * 64;
            std::int16_t* to = c.values.data() + (static_cast<std::size_t>(by) * static_cast<std::size_t>(c.widthInBlocks) +
                                                  static_cast<std::size_t>(bx)) * static_cast<std::size_t>(c.kept);
            if (c.kept == 1)
                to[0] = block[0];
            else
                for (int t = 0; t < kTwoByTwoTerms; ++t)
                    to[t] = block[kTwoByTwo.natural[static_cast<std::size_t>(t)]];
        }
    }
    return 0;
}

// The lossless path: fails (false) when a side is not a whole number of blocks. With `gather`, the
// transform's filter hands it the turned blocks.
bool TransformLossless(const std::string& source, int operation, std::string& out, SEighthGather* gather = nullptr)
{
    CTjHandle handle(tjInitTransform());
    if (!handle)
        return false;
    unsigned char* result = nullptr;
    unsigned long resultSize = 0;
    tjtransform transform{};
    transform.op = operation;
    transform.options = TJXOPT_PERFECT;
    if (gather) {
        transform.data = gather;
        transform.customFilter = GatherEighth;
    }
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
// header reader refuses some files its transform still takes); -1 when there is no frame header.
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
        // A stuffed zero is stray data to the codec too, and TEM and RSTn stand without a length.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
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
            return (byte(5) << 8 | byte(6)) * (byte(7) << 8 | byte(8));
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
bool TransformByReencoding(const std::string& source, SPictureTurn turn, std::string& out)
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

    const int turnedWidth = turn.swap ? height : width;
    const int turnedHeight = turn.swap ? width : height;
    std::vector<unsigned char> turned(pixels.size());
    for (int ty = 0; ty < turnedHeight; ++ty) {
        const int v = turn.mirrorY ? turnedHeight - 1 - ty : ty;
        for (int tx = 0; tx < turnedWidth; ++tx) {
            const int u = turn.mirrorX ? turnedWidth - 1 - tx : tx;
            const int x = turn.swap ? v : u;
            const int y = turn.swap ? u : v;
            std::memcpy(&turned[(static_cast<std::size_t>(ty) * turnedWidth + tx) * channels],
                        &pixels[(static_cast<std::size_t>(y) * width + x) * channels], channels);
        }
    }

    CTjHandle encoder(tjInitCompress());
    if (!encoder)
        return false;
    unsigned char* result = nullptr;
    unsigned long resultSize = 0;
    const int outSubsampling = grey ? TJSAMP_GRAY : turn.swap ? TransposedSubsampling(subsampling) : subsampling;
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

// Bits into entropy-coded bytes, a zero byte after every 0xFF, written into room the caller made
// (at most two bytes for every byte of bits). Callers give at most 32 bits a call, with nothing
// set above them.
class CBitWriter
{
public:
    explicit CBitWriter(char* to) : m_to(to) {}
    void Put(std::uint32_t bits, int count)
    {
        m_bits = m_bits << count | bits;
        m_count += count;
        if (m_count >= 32) {
            m_count -= 32;
            const std::uint32_t word = static_cast<std::uint32_t>(m_bits >> m_count);
            // Four bytes at once unless one of them is 0xFF.
            const std::uint32_t inverted = ~word;
            if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
                const std::uint32_t bigEndian = __builtin_bswap32(word);
                std::memcpy(m_to, &bigEndian, 4);
                m_to += 4;
            } else {
                for (int shift = 24; shift >= 0; shift -= 8)
                    Byte(static_cast<std::uint8_t>(word >> shift));
            }
            m_bits &= (std::uint64_t{1} << m_count) - 1;
        }
    }
    // The last byte filled with one bits; the end of what was written.
    char* Finish()
    {
        if (m_count % 8)
            Put((std::uint32_t{1} << (8 - m_count % 8)) - 1, 8 - m_count % 8);
        while (m_count >= 8) {
            m_count -= 8;
            Byte(static_cast<std::uint8_t>(m_bits >> m_count));
        }
        return m_to;
    }

private:
    void Byte(std::uint8_t byte)
    {
        *m_to++ = static_cast<char>(byte);
        if (byte == 0xFF)
            *m_to++ = 0;
    }

    char* m_to;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

int BitLength(int value)
{
    return std::bit_width(static_cast<unsigned>(value < 0 ? -value : value));
}

// A value of `size` bits as the entropy code carries it: negative ones less one.
std::uint32_t ValueBits(int value, int size)
{
    return static_cast<std::uint32_t>(value >= 0 ? value : value + (1 << size) - 1);
}



// The JPEG of the gathered terms: the turned file's JFIF and Adobe segments, quantisation tables
// and frame header (which decide how a decoder reads it), flat Huffman tables (every DC category
// in 4 bits, every AC symbol in 8, no code all ones), one interleaved baseline scan. False when
// the frame is not one this is known to decode alike.
bool EncodeEighthScale(std::string_view turned, const SEighthGather& gather, std::string& out)
{
    out.clear();
    if (gather.failed || gather.count == 0)
        return false;
    std::string head("\xFF\xD8", 2);
    std::string_view frame;
    std::size_t at = 2;
    while (frame.empty()) {
        if (at + 4 > turned.size() || static_cast<std::uint8_t>(turned[at]) != 0xFF)
            return false;
        const std::uint8_t marker = static_cast<std::uint8_t>(turned[at + 1]);
        const std::size_t length = static_cast<std::uint8_t>(turned[at + 2]) << 8 | static_cast<std::uint8_t>(turned[at + 3]);
        if (marker == 0xDA || marker == 0xD9 || length < 2 || length > turned.size() - at - 2)
            return false;
        const std::string_view segment = turned.substr(at, length + 2);
        if (marker == 0xE0 || marker == 0xEE || marker == 0xDB)
            head.append(segment);
        else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            frame = segment;
        else if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return false;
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
    int id[3], h[3], v[3];
    int maxH = 1, maxV = 1;
    for (int c = 0; c < components; ++c) {
        id[c] = byte(10 + 3 * static_cast<std::size_t>(c));
        h[c] = byte(11 + 3 * static_cast<std::size_t>(c)) >> 4;
        v[c] = byte(11 + 3 * static_cast<std::size_t>(c)) & 15;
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
            g.values.size() != static_cast<std::size_t>(wib) * static_cast<std::size_t>(hib) * static_cast<std::size_t>(g.kept))
            return false;
        // The decoder makes a block of chroma subsampled both ways 2 x 2 pixels at an eighth (and
        // one pixel where it is subsampled one way only): its terms must then be there.
        if (c > 0 && maxH == 2 && maxV == 2 && g.kept != kTwoByTwoTerms)
            return false;
    }

    out = head;
    // The frame, as sequential Huffman coding.
    out.append("\xFF\xC1", 2);
    out.append(frame.substr(2));
    // DC table 0: categories 0-11 as 4-bit codes 0-11. AC table 0: EOB as the 1-bit code 0, then
    // ZRL and every run and size as 9-bit codes from 256 on (none is all ones).
    struct SCode
    {
        std::uint16_t bits = 0;
        std::uint8_t length = 0;
    };
    SCode acCode[256];
    std::string tables;
    tables.push_back(0x00);
    for (int length = 1; length <= 16; ++length)
        tables.push_back(static_cast<char>(length == 4 ? 12 : 0));
    for (int category = 0; category < 12; ++category)
        tables.push_back(static_cast<char>(category));
    tables.push_back(0x10);
    for (int length = 1; length <= 16; ++length)
        tables.push_back(static_cast<char>(length == 1 ? 1 : length == 9 ? 161 : 0));
    tables.push_back(0x00);
    acCode[0x00] = {0, 1};
    std::uint16_t next = 256;
    auto addAc = [&](int symbol) {
        acCode[symbol] = {next++, 9};
        tables.push_back(static_cast<char>(symbol));
    };
    addAc(0xF0);
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= 10; ++size)
            addAc(run << 4 | size);
    out.append("\xFF\xC4", 2);
    out.push_back(static_cast<char>((tables.size() + 2) >> 8));
    out.push_back(static_cast<char>((tables.size() + 2) & 0xFF));
    out += tables;
    // The scan: every component with tables 0.
    out.append("\xFF\xDA", 2);
    const int scanLength = 6 + 2 * components;
    out.push_back(0);
    out.push_back(static_cast<char>(scanLength));
    out.push_back(static_cast<char>(components));
    for (int c = 0; c < components; ++c) {
        out.push_back(static_cast<char>(id[c]));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(63);
    out.push_back(0);

    // Room for the worst case: a block of the DC term alone takes at most 16 bits, one of 25 terms
    // 15 + 24 x 19, three ZRL codes and EOB (499); both doubled for the zero bytes after 0xFF.
    const int unitsAcross = (width + 8 * maxH - 1) / (8 * maxH);
    const int unitsDown = (height + 8 * maxV - 1) / (8 * maxV);
    std::size_t room = 64;
    for (int c = 0; c < components; ++c)
        room += static_cast<std::size_t>(unitsAcross) * static_cast<std::size_t>(unitsDown) * static_cast<std::size_t>(h[c] * v[c]) *
                (gather.components[c].kept == 1 ? 4 : 126);
    const std::unique_ptr<char[]> scan = std::make_unique_for_overwrite<char[]>(room);
    CBitWriter bits(scan.get());
    bool fits = true; // 8-bit samples keep DC differences within 11 bits and AC terms within 10
    int previous[3] = {};
    // A block: its DC difference, then EOB straight away when only the DC term was gathered (or
    // for a block that only fills the last unit, which repeats the DC before).
    auto putBlock = [&](int c, const std::int16_t* terms) {
        const int dc = terms ? terms[0] : previous[c];
        const int diff = dc - previous[c];
        previous[c] = dc;
        const int category = BitLength(diff);
        fits = fits && category <= 11;
        const int kept = gather.components[c].kept;
        if (!terms || kept == 1) {
            bits.Put((static_cast<std::uint32_t>(category) << category | ValueBits(diff, category)) << 1, 5 + category);
            return;
        }
        bits.Put(static_cast<std::uint32_t>(category) << category | ValueBits(diff, category), 4 + category);
        // The AC terms kept, in zig-zag order: the zeros between them are runs.
        int last = 0;
        for (int t = 1; t < kept; ++t) {
            const int value = terms[t];
            if (value == 0)
                continue;
            const int k = kTwoByTwo.zigZag[static_cast<std::size_t>(t)];
            int run = k - last - 1;
            last = k;
            for (; run > 15; run -= 16)
                bits.Put(acCode[0xF0].bits, acCode[0xF0].length);
            const int size = BitLength(value);
            fits = fits && size <= 10;
            const SCode code = acCode[(run << 4 | size) & 0xFF];
            bits.Put(static_cast<std::uint32_t>(code.bits) << size | ValueBits(value, size), code.length + size);
        }
        if (last < 63)
            bits.Put(acCode[0x00].bits, acCode[0x00].length);
    };
    auto terms = [&](int c, int bx, int by) -> const std::int16_t* {
        const SEighthGather::SComponent& g = gather.components[c];
        if (bx >= g.widthInBlocks || by >= g.heightInBlocks)
            return nullptr;
        return g.values.data() + (static_cast<std::size_t>(by) * static_cast<std::size_t>(g.widthInBlocks) +
                                   static_cast<std::size_t>(bx)) * static_cast<std::size_t>(g.kept);
    };
    bool dcOnly = true;
    for (int c = 0; c < components; ++c)
        dcOnly = dcOnly && gather.components[c].kept == 1;
    if (maxH == 1 && maxV == 1 && dcOnly) {
        // One block a unit of each component, the DC term alone, in the order of the gathered rows.
        const std::size_t count = gather.components[0].values.size();
        for (std::size_t b = 0; b < count; ++b)
            for (int c = 0; c < components; ++c) {
                const int dc = gather.components[c].values[b];
                const int diff = dc - previous[c];
                previous[c] = dc;
                const int category = BitLength(diff);
                fits = fits && category <= 11;
                bits.Put((static_cast<std::uint32_t>(category) << category | ValueBits(diff, category)) << 1, 5 + category);
            }
    } else if (components == 1) {
        const std::size_t count = gather.components[0].values.size();
        for (std::size_t b = 0; b < count; ++b)
            for (int c = 0; c < components; ++c)
                putBlock(c, gather.components[c].values.data() + b * static_cast<std::size_t>(gather.components[c].kept));
    } else {
        for (int uy = 0; uy < unitsDown; ++uy)
            for (int ux = 0; ux < unitsAcross; ++ux)
                for (int c = 0; c < components; ++c)
                    for (int y = 0; y < v[c]; ++y)
                        for (int x = 0; x < h[c]; ++x)
                            putBlock(c, terms(c, ux * h[c] + x, uy * v[c] + y));
    }
    out.append(scan.get(), static_cast<std::size_t>(bits.Finish() - scan.get()));
    out.append("\xFF\xD9", 2);
    if (!fits)
        out.clear();
    return fits;
}

long FindOrientation(std::basic_string_view<unsigned char> head, bool* little);

int TurnOperation(SPictureTurn turn)
{
    if (turn.swap)
        return turn.mirrorX ? (turn.mirrorY ? TJXOP_TRANSVERSE : TJXOP_ROT90) : (turn.mirrorY ? TJXOP_ROT270 : TJXOP_TRANSPOSE);
    return turn.mirrorX ? (turn.mirrorY ? TJXOP_ROT180 : TJXOP_HFLIP) : (turn.mirrorY ? TJXOP_VFLIP : TJXOP_NONE);
}

// The file's EXIF Orientation (1 ... 8); 1 without one.
int StoredOrientation(const std::string& jpeg)
{
    bool little = false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    const long offset = FindOrientation({bytes, std::min<std::size_t>(jpeg.size(), 256 * 1024)}, &little);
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
    std::string source;
    if (!ReadWholeFile(path, source, kMaxJpegBytes) || source.size() < 4)
        return -1;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    CTjHandle header(tjInitDecompress());
    if (!header || tjDecompressHeader3(header.get(), reinterpret_cast<const unsigned char*>(source.data()), source.size(),
                                       &width, &height, &subsampling, &colorspace) != 0 ||
        subsampling < 0 || subsampling >= TJ_NUMSAMP)
        return -1;
    // A mirrored axis brings the stored right or bottom edge to the left or top: that edge must end
    // on a whole block (only right and bottom edges may be cut). A quarter turn clockwise mirrors
    // the turned columns, which were the stored rows.
    const SPictureTurn turn = TurnFor(source, rotation, upright);
    const bool wholeWidth = width % tjMCUWidth[subsampling] == 0;
    const bool wholeHeight = height % tjMCUHeight[subsampling] == 0;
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

int RotateJpegLossless(const char* path, const char* target, int rotation, bool upright, std::string* eighthScale)
{
    if (eighthScale)
        eighthScale->clear();
    if (!path || !target || (rotation != kJpegRotateClockwise && rotation != kJpegRotateCounterClockwise))
        return 0;
    std::string source;
    if (!ReadWholeFile(path, source, kMaxJpegBytes) || source.size() < 4 ||
        static_cast<std::uint8_t>(source[0]) != 0xFF || static_cast<std::uint8_t>(source[1]) != 0xD8)
        return 0;
    const SPictureTurn turn = TurnFor(source, rotation, upright);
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
        // The gathered terms make a JPEG without the file's EXIF block: only a turn that leaves the
        // picture upright (Orientation 1) may stand for the file's thumbnail. A turn keeps 4:2:0 as
        // it is and swaps 4:2:2 with 4:4:0, whose chroma needs the DC term alone either way.
        SEighthGather gather;
        const bool gathering = eighthScale && known && (upright || StoredOrientation(source) == 1) &&
                               ((colorspace == TJCS_GRAY && subsampling == TJSAMP_GRAY) ||
                                (colorspace == TJCS_YCbCr && (subsampling == TJSAMP_444 || subsampling == TJSAMP_422 ||
                                                              subsampling == TJSAMP_440 || subsampling == TJSAMP_420)));
        if (gathering) {
            gather.count = colorspace == TJCS_GRAY ? 1 : 3;
            for (int c = 1; c < gather.count; ++c)
                gather.components[c].kept = subsampling == TJSAMP_420 ? kTwoByTwoTerms : 1;
        }
        if (TransformLossless(source, TurnOperation(turn), turned, gathering ? &gather : nullptr)) {
            if (gathering && !EncodeEighthScale(turned, gather, *eighthScale))
                eighthScale->clear();
        } else if (!TransformByReencoding(source, turn, turned)) {
            return 0;
        }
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
