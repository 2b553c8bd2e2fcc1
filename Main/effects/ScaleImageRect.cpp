#include "Main/effects/ScaleImageRect.h"

#include "Main/core/ImageBase.h"
#include "Main/core/LockedPixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The source pixels that make each output pixel along one axis and their weights, which add up to
// `unity` for every output so that flat areas keep their value exactly.
struct STaps
{
    int width = 0;  // taps per output
    std::vector<int> first;
    std::vector<std::uint32_t> weights;  // width per output, zero past the used ones
};

// Positions are 16.16 source pixel coordinates; `start` and `length` describe the covered span.
STaps MakeTaps(std::int64_t start, std::int64_t length, int outputs, int sourceSize, std::uint32_t unity)
{
    STaps taps;
    const std::int64_t step = length / outputs;  // 16.16 source pixels per output pixel
    const std::int64_t last = static_cast<std::int64_t>(sourceSize - 1) << 16;
    if (step <= 65536) {
        // Enlarging (or equal): linear between the two nearest pixel centres.
        taps.width = 2;
        taps.first.resize(outputs);
        taps.weights.assign(static_cast<size_t>(outputs) * 2, 0);
        for (int i = 0; i < outputs; ++i) {
            std::int64_t pos = start + (length * (2 * i + 1)) / (2 * outputs) - 32768;
            pos = std::clamp<std::int64_t>(pos, 0, last);
            const int p = static_cast<int>(pos >> 16);
            const std::uint32_t f = static_cast<std::uint32_t>(pos & 0xFFFF);
            const std::uint32_t second = static_cast<std::uint32_t>((std::uint64_t{f} * unity) >> 16);
            taps.first[i] = p;
            taps.weights[2 * i] = unity - second;
            taps.weights[2 * i + 1] = p + 1 < sourceSize ? second : 0;
            if (p + 1 >= sourceSize)
                taps.weights[2 * i] = unity;
        }
        return taps;
    }
    // Reducing: every source pixel counts with the part of it the output pixel covers.
    taps.width = static_cast<int>((step + 65535) >> 16) + 1;
    taps.first.resize(outputs);
    taps.weights.assign(static_cast<size_t>(outputs) * taps.width, 0);
    for (int i = 0; i < outputs; ++i) {
        const std::int64_t a = start + (length * i) / outputs;
        const std::int64_t b = start + (length * (i + 1)) / outputs;
        const int p = static_cast<int>(a >> 16);
        taps.first[i] = std::min(p, sourceSize - 1);
        std::uint32_t* w = &taps.weights[static_cast<size_t>(i) * taps.width];
        std::uint32_t sum = 0;
        int biggest = 0;
        for (int k = 0; k < taps.width; ++k) {
            const std::int64_t lo = std::max(a, std::int64_t{p + k} << 16);
            const std::int64_t hi = std::min(b, std::int64_t{p + k + 1} << 16);
            if (hi <= lo || p + k >= sourceSize)
                continue;
            w[k] = static_cast<std::uint32_t>(((hi - lo) * unity) / (b - a));
            sum += w[k];
            if (w[k] > w[biggest])
                biggest = k;
        }
        w[biggest] += unity - sum;
    }
    return taps;
}

// One source row scaled along x into 4 work values per pixel, each a byte value x 256 (a 24-bit
// source gives 0 as its fourth value): the general form for any number of taps, the two-tap form
// of enlargement, and the copy of an axis that is not scaled.
template <int SourceBytes>
void ScaleRowX(std::uint16_t* work, const std::uint8_t* source, const STaps& taps, int outputs)
{
    for (int i = 0; i < outputs; ++i, work += 4) {
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(taps.first[i]) * SourceBytes;
        const std::uint32_t* w = &taps.weights[static_cast<size_t>(i) * taps.width];
        std::uint32_t sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < taps.width; ++k, s += SourceBytes)
            if (w[k])
                for (int c = 0; c < SourceBytes; ++c)
                    sum[c] += w[k] * s[c];
        for (int c = 0; c < 4; ++c)
            work[c] = static_cast<std::uint16_t>((sum[c] + 128) >> 8);
    }
}

template <int SourceBytes>
void ScaleRowXLinear(std::uint16_t* work, const std::uint8_t* source, const STaps& taps, int outputs)
{
    for (int i = 0; i < outputs; ++i, work += 4) {
        const std::uint8_t* s0 = source + static_cast<std::ptrdiff_t>(taps.first[i]) * SourceBytes;
        const std::uint32_t w0 = taps.weights[2 * static_cast<size_t>(i)];
        const std::uint32_t w1 = taps.weights[2 * static_cast<size_t>(i) + 1];
        // The last source pixel has no right neighbour; its second weight is 0.
        const std::uint8_t* s1 = w1 ? s0 + SourceBytes : s0;
        for (int c = 0; c < SourceBytes; ++c)
            work[c] = static_cast<std::uint16_t>((w0 * s0[c] + w1 * s1[c] + 128) >> 8);
        if constexpr (SourceBytes == 3)
            work[3] = 0;
    }
}

template <int SourceBytes>
void WidenRowX(std::uint16_t* work, const std::uint8_t* source, int outputs)
{
    for (int i = 0; i < outputs; ++i, work += 4, source += SourceBytes) {
        for (int c = 0; c < SourceBytes; ++c)
            work[c] = static_cast<std::uint16_t>(source[c] << 8);
        if constexpr (SourceBytes == 3)
            work[3] = 0;
    }
}

// True when every output takes one source pixel whole, in order from the first: the axis is only
// shifted, not scaled.
bool IsShift(const STaps& taps, std::uint32_t unity)
{
    for (size_t i = 0; i < taps.first.size(); ++i)
        if (taps.first[i] != taps.first[0] + static_cast<int>(i) || taps.weights[i * taps.width] != unity)
            return false;
    return true;
}

void ScaleRow(std::uint16_t* work, const std::uint8_t* source, int sourceBytes, const STaps& taps, bool shift,
              int outputs)
{
    const bool four = sourceBytes == 4;
    if (shift) {
        source += static_cast<std::ptrdiff_t>(taps.first[0]) * sourceBytes;
        four ? WidenRowX<4>(work, source, outputs) : WidenRowX<3>(work, source, outputs);
    }
    else if (taps.width == 2)
        four ? ScaleRowXLinear<4>(work, source, taps, outputs) : ScaleRowXLinear<3>(work, source, taps, outputs);
    else
        four ? ScaleRowX<4>(work, source, taps, outputs) : ScaleRowX<3>(work, source, taps, outputs);
}

// An output row from two work rows, or from the sum of several, all four values of each pixel.
void BlendRowsY(std::uint8_t* out, const std::uint16_t* a, const std::uint16_t* b, std::uint32_t wa, std::uint32_t wb,
                size_t values)
{
    for (size_t i = 0; i < values; ++i)
        out[i] = static_cast<std::uint8_t>((wa * a[i] + wb * b[i] + (1u << 21)) >> 22);
}

void NarrowSumY(std::uint8_t* out, const std::uint32_t* sum, size_t values)
{
    for (size_t i = 0; i < values; ++i)
        out[i] = static_cast<std::uint8_t>((sum[i] + (1u << 21)) >> 22);
}

constexpr std::uint32_t kUnityX = 65536;
constexpr std::uint32_t kUnityY = 16384;  // 14-bit row weights keep the sums of 16-bit work values in 32 bits

} // namespace

int ScaleImageRect(CImageBase* destination, CImageBase* source, const int rect[4])
{
    if (!destination || !source || !rect)
        return 0;
    for (CImageBase* p : {destination, source})
        if (p->IsYuvImage() || (p->bpp != 24 && p->bpp != 32) || p->width <= 0 || p->height <= 0)
            return 0;
    const std::int64_t left = std::clamp<std::int64_t>(rect[0], 0, std::int64_t{source->width} * 256);
    const std::int64_t top = std::clamp<std::int64_t>(rect[1], 0, std::int64_t{source->height} * 256);
    const std::int64_t right = std::clamp<std::int64_t>(rect[2], 0, std::int64_t{source->width} * 256);
    const std::int64_t bottom = std::clamp<std::int64_t>(rect[3], 0, std::int64_t{source->height} * 256);
    if (right <= left || bottom <= top)
        return 0;
    const int width = destination->width;
    const int height = destination->height;
    const int sourceBytes = source->bpp / 8;
    const int destinationBytes = destination->bpp / 8;
    try {
        const STaps tx = MakeTaps(left << 8, (right - left) << 8, width, source->width, kUnityX);
        const STaps ty = MakeTaps(top << 8, (bottom - top) << 8, height, source->height, kUnityY);
        CPixelLock dl(destination), sl(source);
        if (!dl.bits || !sl.bits)
            return 0;
        const bool shift = IsShift(tx, kUnityX);
        // A ring of scaled source rows, enough for every row one output row needs.
        const int ring = ty.width + 1;
        const size_t rowValues = static_cast<size_t>(width) * 4;
        std::vector<std::uint16_t> rows(rowValues * ring);
        std::vector<int> rowOf(ring, -1);
        auto scaled = [&](int y) -> const std::uint16_t* {
            std::uint16_t* work = &rows[rowValues * (y % ring)];
            if (rowOf[y % ring] != y) {
                ScaleRow(work, sl.Row(y), sourceBytes, tx, shift, width);
                rowOf[y % ring] = y;
            }
            return work;
        };
        std::vector<std::uint32_t> sum;
        std::vector<std::uint8_t> line(destinationBytes == 4 ? 0 : rowValues);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* out = destinationBytes == 4 ? dl.Row(y) : line.data();
            const std::uint32_t* w = &ty.weights[static_cast<size_t>(y) * ty.width];
            const int first = ty.first[y];
            if (ty.width == 2) {
                const std::uint16_t* a = scaled(first);
                BlendRowsY(out, a, w[1] ? scaled(first + 1) : a, w[0], w[1], rowValues);
            }
            else {
                sum.assign(rowValues, 0u);
                for (int k = 0; k < ty.width; ++k) {
                    if (!w[k])
                        continue;
                    const std::uint16_t* r = scaled(first + k);
                    for (size_t i = 0; i < rowValues; ++i)
                        sum[i] += w[k] * r[i];
                }
                NarrowSumY(out, sum.data(), rowValues);
            }
            if (destinationBytes == 3) {
                std::uint8_t* d = dl.Row(y);
                for (int x = 0; x < width; ++x)
                    std::memcpy(d + 3 * x, &line[4 * static_cast<size_t>(x)], 3);
            }
        }
    }
    catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
