#include "Main/effects/effects/ScaleImageRect.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/effects/kernels/ScaleRectKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace {

// The source pixels that make each output pixel along one axis and their 14-bit weights, which add
// up to kScaleUnity for every output so that flat areas keep their value exactly.
struct STaps
{
    int width = 0;  // taps per output
    std::vector<int> first;
    std::vector<std::int16_t> weights;  // `width` per output, zero past the used ones
    bool readable = false;              // every tap's pixel exists, those of weight 0 included
};

// Positions are 16.16 source pixel coordinates; `start` and `length` describe the covered span.
STaps MakeTaps(std::int64_t start, std::int64_t length, int outputs, int sourceSize)
{
    STaps taps;
    const std::int64_t step = length / outputs;  // 16.16 source pixels per output pixel
    const std::int64_t last = static_cast<std::int64_t>(sourceSize - 1) << 16;
    taps.first.resize(outputs);
    if (step <= 65536) {
        // Enlarging (or equal): linear between the two nearest pixel centres.
        taps.width = 2;
        taps.weights.assign(static_cast<size_t>(outputs) * 2, 0);
        for (int i = 0; i < outputs; ++i) {
            std::int64_t pos = start + (length * (2 * i + 1)) / (2 * outputs) - 32768;
            pos = std::clamp<std::int64_t>(pos, 0, last);
            const int p = static_cast<int>(pos >> 16);
            const int second = p + 1 < sourceSize ? static_cast<int>(((pos & 0xFFFF) * kScaleUnity) >> 16) : 0;
            taps.first[i] = p;
            taps.weights[2 * i] = static_cast<std::int16_t>(kScaleUnity - second);
            taps.weights[2 * i + 1] = static_cast<std::int16_t>(second);
        }
        return taps;
    }
    // Reducing: every source pixel counts with the part of it the output pixel covers.
    taps.width = static_cast<int>((step + 65535) >> 16) + 1;
    taps.weights.assign(static_cast<size_t>(outputs) * taps.width, 0);
    for (int i = 0; i < outputs; ++i) {
        const std::int64_t a = start + (length * i) / outputs;
        const std::int64_t b = start + (length * (i + 1)) / outputs;
        const int p = static_cast<int>(a >> 16);
        taps.first[i] = std::min(p, sourceSize - 1);
        std::int16_t* w = &taps.weights[static_cast<size_t>(i) * taps.width];
        int sum = 0;
        int biggest = 0;
        for (int k = 0; k < taps.width; ++k) {
            const std::int64_t lo = std::max(a, std::int64_t{p + k} << 16);
            const std::int64_t hi = std::min(b, std::int64_t{p + k + 1} << 16);
            if (hi <= lo || p + k >= sourceSize)
                continue;
            w[k] = static_cast<std::int16_t>(((hi - lo) * kScaleUnity) / (b - a));
            sum += w[k];
            if (w[k] > w[biggest])
                biggest = k;
        }
        w[biggest] = static_cast<std::int16_t>(w[biggest] + kScaleUnity - sum);
    }
    return taps;
}

// True when every output takes one source pixel whole, in order from the first: the axis is only
// shifted, not scaled.
bool IsShift(const STaps& taps)
{
    for (size_t i = 0; i < taps.first.size(); ++i)
        if (taps.first[i] != taps.first[0] + static_cast<int>(i) || taps.weights[i * taps.width] != kScaleUnity)
            return false;
    return true;
}

// Widens the taps to an even number and moves each output's window inside the source, weights
// with it, so that the row kernels may load every tap's pixel: the pixels this takes in carry
// weight 0, and the ones it leaves out (past the source's end) carried weight 0 already. A source
// narrower than the window stays as it was, not readable.
void MakeReadable(STaps& taps, int sourceSize)
{
    const int width = taps.width + taps.width % 2;
    if (sourceSize < width)
        return;
    const size_t outputs = taps.first.size();
    std::vector<std::int16_t> weights(outputs * width, 0);
    for (size_t i = 0; i < outputs; ++i) {
        const int move = std::max(0, taps.first[i] + width - sourceSize);
        for (int k = 0; k + move < width && k < taps.width; ++k)
            weights[i * width + k + move] = taps.weights[i * taps.width + k];
        taps.first[i] -= move;
    }
    taps.weights = std::move(weights);
    taps.width = width;
    taps.readable = true;
}

// One source row scaled along x into 4 work values per pixel (a 24-bit source gives 0 as its
// fourth value): the general form for any number of taps and for 24-bit two-tap rows.
template <int SourceBytes>
void ScaleRowX(std::int16_t* work, const std::uint8_t* source, const STaps& taps, int outputs)
{
    for (int i = 0; i < outputs; ++i, work += 4) {
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(taps.first[i]) * SourceBytes;
        const std::int16_t* w = &taps.weights[static_cast<size_t>(i) * taps.width];
        int sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < taps.width; ++k, s += SourceBytes)
            if (w[k])
                for (int c = 0; c < SourceBytes; ++c)
                    sum[c] += w[k] * s[c];
        for (int c = 0; c < 4; ++c)
            work[c] = static_cast<std::int16_t>((sum[c] + 64) >> 7);
    }
}

// The copy of an axis that is only shifted.
template <int SourceBytes>
void WidenRowX(std::int16_t* work, const std::uint8_t* source, int outputs)
{
    for (int i = 0; i < outputs; ++i, work += 4, source += SourceBytes) {
        for (int c = 0; c < SourceBytes; ++c)
            work[c] = static_cast<std::int16_t>(source[c] << 7);
        if constexpr (SourceBytes == 3)
            work[3] = 0;
    }
}

// One source row scaled along x into `work`; `pairs` is room for the row's pixel pairs.
void ScaleRow(std::int16_t* work, std::int16_t* pairs, const std::uint8_t* source, int sourceBytes, const STaps& taps,
              bool shift, int outputs, int level)
{
    const bool four = sourceBytes == 4;
    if (shift) {
        source += static_cast<std::ptrdiff_t>(taps.first[0]) * sourceBytes;
        four ? WidenRowX<4>(work, source, outputs) : WidenRowX<3>(work, source, outputs);
    }
    else if (four && taps.readable && taps.width == 2)
        g_scaleRowTwoTapsKernels[level](work, source, taps.first.data(), taps.weights.data(), outputs);
    else if (four && taps.readable) {
        // Only the pairs the outputs use: firsts grow along the row.
        const int from = taps.first[0];
        const int to = taps.first[outputs - 1] + taps.width - 1;
        g_pairPixelsKernels[level](pairs + static_cast<std::ptrdiff_t>(from) * 8,
                                   source + static_cast<std::ptrdiff_t>(from) * 4, to - from);
        g_scaleRowPairsKernels[level](work, pairs, taps.first.data(), taps.weights.data(), taps.width, outputs);
    }
    else
        four ? ScaleRowX<4>(work, source, taps, outputs) : ScaleRowX<3>(work, source, taps, outputs);
}

// A picture to scale, given row by row: rows are asked for in increasing order, and a row's bytes
// need stay valid only until the next row is asked for. A source may also hand out a row's pixel
// pairs (entries [from, to) made, as PairPixels makes them); they are used where pairs would be.
struct SRowSource
{
    int width, height, bytes;
    std::function<const std::uint8_t*(int y)> row;
    std::function<const std::int16_t*(int y, int from, int to)> pairs;
};

// Turned rows [first, first + count) of a picture into the strip: clockwise, turned row i is source
// column i read from the bottom row up; counter-clockwise, source column width - 1 - i read from
// the top row down.
template <int Bytes>
void TurnStrip(std::uint8_t* strip, std::ptrdiff_t stripPitch, const CPixelLock& source, int first, int count,
               bool clockwise)
{
    const int width = source.picture->width, height = source.picture->height;
    for (int j = 0; j < height; ++j) {
        const std::uint8_t* s = source.Row(clockwise ? height - 1 - j : j) +
                                static_cast<std::ptrdiff_t>(clockwise ? first : width - 1 - first) * Bytes;
        std::uint8_t* d = strip + static_cast<std::ptrdiff_t>(j) * Bytes;
        const std::ptrdiff_t step = clockwise ? Bytes : -Bytes;
        for (int k = 0; k < count; ++k, d += stripPitch, s += step)
            std::memcpy(d, s, Bytes);
    }
}

bool Scalable(const CImageBase* p)
{
    return p && !p->IsYuvImage() && (p->bpp == 24 || p->bpp == 32) && p->width > 0 && p->height > 0;
}

// ScaleImageRect's work on a locked destination.
int ScaleRows(const CPixelLock& dl, const SRowSource& source, const int rect[4])
{
    const std::int64_t left = std::clamp<std::int64_t>(rect[0], 0, std::int64_t{source.width} * 256);
    const std::int64_t top = std::clamp<std::int64_t>(rect[1], 0, std::int64_t{source.height} * 256);
    const std::int64_t right = std::clamp<std::int64_t>(rect[2], 0, std::int64_t{source.width} * 256);
    const std::int64_t bottom = std::clamp<std::int64_t>(rect[3], 0, std::int64_t{source.height} * 256);
    if (right <= left || bottom <= top)
        return 0;
    const CImageBase* destination = dl.picture;
    const int width = destination->width;
    const int height = destination->height;
    const int destinationBytes = destination->bpp / 8;
    const int level = CCpuInfo().level;
    STaps tx = MakeTaps(left << 8, (right - left) << 8, width, source.width);
    const STaps ty = MakeTaps(top << 8, (bottom - top) << 8, height, source.height);
    const bool shift = IsShift(tx);
    if (!shift)
        MakeReadable(tx, source.width);
    // A ring of scaled source rows, enough for every row one output row needs.
    const int ring = ty.width + 1;
    const size_t rowValues = static_cast<size_t>(width) * 4;
    std::vector<std::int16_t> rows(rowValues * ring);
    // Two taps along the row are read from the row's bytes; wider ones from its pairs.
    std::vector<std::int16_t> pairs(tx.readable && tx.width != 2 ? static_cast<size_t>(source.width) * 8 : 0);
    std::vector<int> rowOf(ring, -1);
    const bool givenPairs = source.pairs && source.bytes == 4 && tx.readable;
    auto scaled = [&](int y) -> const std::int16_t* {
        std::int16_t* work = &rows[rowValues * (y % ring)];
        if (rowOf[y % ring] != y) {
            if (givenPairs) {
                const std::int16_t* given = source.pairs(y, tx.first[0], tx.first[width - 1] + tx.width - 1);
                g_scaleRowPairsKernels[level](work, given, tx.first.data(), tx.weights.data(), tx.width, width);
            }
            else
                ScaleRow(work, pairs.data(), source.row(y), source.bytes, tx, shift, width, level);
            rowOf[y % ring] = y;
        }
        return work;
    };
    BlendWorkRowsKernel* blend = g_blendWorkRowsKernels[level];
    SumWorkRowsKernel* sum = g_sumWorkRowsKernels[level];
    std::vector<const std::int16_t*> taps(ty.width);
    std::vector<std::uint8_t> line(destinationBytes == 4 ? 0 : rowValues);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = destinationBytes == 4 ? dl.Row(y) : line.data();
        const std::int16_t* w = &ty.weights[static_cast<size_t>(y) * ty.width];
        const int first = ty.first[y];
        if (ty.width == 2) {
            const std::int16_t* a = scaled(first);
            blend(out, a, w[1] ? scaled(first + 1) : a, w[0], w[1], rowValues);
        }
        else {
            // Rows of weight 0 may lie past the source and are not scaled; any row stands in.
            const std::int16_t* some = nullptr;
            for (int k = 0; k < ty.width; ++k)
                if (w[k])
                    some = taps[k] = scaled(first + k);
            for (int k = 0; k < ty.width; ++k)
                if (!w[k])
                    taps[k] = some ? some : scaled(first);
            sum(out, taps.data(), w, ty.width, rowValues);
        }
        if (destinationBytes == 3) {
            std::uint8_t* d = dl.Row(y);
            for (int x = 0; x < width; ++x)
                std::memcpy(d + 3 * x, &line[4 * static_cast<size_t>(x)], 3);
        }
    }
    return 1;
}

} // namespace

int ScaleImageRect(CImageBase* destination, CImageBase* source, const int rect[4])
{
    if (!Scalable(destination) || !Scalable(source) || !rect)
        return 0;
    try {
        CPixelLock dl(destination), sl(source);
        if (!dl.bits || !sl.bits)
            return 0;
        return ScaleRows(dl, {source->width, source->height, source->bpp / 8, [&](int y) { return sl.Row(y); }, {}}, rect);
    }
    catch (const std::bad_alloc&) {
        return 0;
    }
}

int ScaleTurnedImage(CImageBase* destination, CImageBase* source, bool clockwise)
{
    if (!Scalable(destination) || !Scalable(source))
        return 0;
    try {
        CPixelLock dl(destination), sl(source);
        if (!dl.bits || !sl.bits)
            return 0;
        // The turned picture is source height x source width; its rows are the source's columns,
        // made a strip of them at a time: a strip reads each source row's run of columns whole.
        // Clockwise, turned row i is source column i read from the bottom row up; counter-clockwise,
        // source column width - 1 - i read from the top row down.
        constexpr int kStrip = 16;
        const int turnedWidth = source->height, turnedHeight = source->width, bytes = source->bpp / 8;
        auto sourceRow = [&](int j) { return sl.Row(clockwise ? turnedWidth - 1 - j : j); };
        const std::ptrdiff_t stripPitch = static_cast<std::ptrdiff_t>(turnedWidth) * bytes;
        std::vector<std::uint8_t> strip;
        int stripStart = -kStrip;
        auto row = [&](int y) -> const std::uint8_t* {
            if (strip.empty())
                strip.resize(static_cast<size_t>(stripPitch) * kStrip);
            if (y < stripStart || y >= stripStart + kStrip) {
                stripStart = y;
                const int count = std::min(kStrip, turnedHeight - y);
                (bytes == 4 ? TurnStrip<4> : TurnStrip<3>)(strip.data(), stripPitch, sl, y, count, clockwise);
            }
            return strip.data() + (y - stripStart) * stripPitch;
        };
        // Where the scaler works from pixel pairs (4-byte pixels on a scaled axis) it takes the
        // turned rows' pairs instead, made straight from two source rows at a time, a strip of
        // columns wide.
        const std::ptrdiff_t slotPitch = static_cast<std::ptrdiff_t>(turnedWidth) * 8;
        std::vector<std::int16_t> pairStrip;
        int pairStart = -kStrip, firstColumn = 0;
        const int level = CCpuInfo().level;
        auto pairs = [&](int y, int from, int to) -> const std::int16_t* {
            if (pairStrip.empty())
                pairStrip.resize(static_cast<size_t>(slotPitch) * kStrip);
            if (y < pairStart || y >= pairStart + kStrip) {
                pairStart = y;
                const int count = std::min(kStrip, turnedHeight - y);
                firstColumn = clockwise ? y : turnedHeight - count - y;
                const std::ptrdiff_t step = clockwise ? -sl.picture->pitch : sl.picture->pitch;
                g_pairColumnsKernels[level](pairStrip.data() + static_cast<std::ptrdiff_t>(from) * 8, slotPitch,
                                            sourceRow(from) + static_cast<std::ptrdiff_t>(firstColumn) * 4, step, to - from,
                                            count);
            }
            const int column = clockwise ? y : turnedHeight - 1 - y;
            return pairStrip.data() + (column - firstColumn) * slotPitch;
        };
        const int rect[4] = {0, 0, turnedWidth * 256, turnedHeight * 256};
        return ScaleRows(dl, {turnedWidth, turnedHeight, bytes, row, pairs}, rect);
    }
    catch (const std::bad_alloc&) {
        return 0;
    }
}
