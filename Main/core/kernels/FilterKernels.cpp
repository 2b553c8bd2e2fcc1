/*
 * Scalar row kernels for picture filters (blur, sharpen, emboss, invert, grey, brightness, oil
 * paint), each entered in a table beside its SSE2 member. Blurring is split into a pass across and
 * a pass down, and 16-bit samples as made by WidenBytes are the input type of both and of
 * sharpening. The kernels keep no state between calls. Those that look at neighbours expect the
 * caller to provide readable samples around the row; only oil painting clamps its columns itself.
 */
#include "Main/core/kernels/FilterKernels.h"

#include <algorithm>

namespace {

// The weights add up to 4 and 16, so a shift does the division and a flat area keeps its value.
constexpr int kNarrowTaps[] = {1, 2, 1};
constexpr int kWideTaps[] = {1, 4, 6, 4, 1};

// taps holds 2 x reach + 1 weights whose sum is 1 << shift; the three must change together.
struct SBlur
{
    const int* taps;
    int reach;
    int shift;
};

SBlur Blur(bool wide)
{
    return wide ? SBlur{kWideTaps, 2, 4} : SBlur{kNarrowTaps, 1, 2};
}

int ColourSum(const std::uint8_t* pixel)
{
    return pixel[0] + pixel[1] + pixel[2];
}

} // namespace

void WidenBytes(std::int16_t* out, const std::uint8_t* in, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = in[i];
}

// n counts samples, not pixels, and a step of `bytes` reaches the same channel of the next pixel.
// Reads run from reach pixels before the row to reach pixels after it. out must not overlap in, or
// blurred samples would feed later sums.
void SoftenAcross(std::int16_t* out, const std::int16_t* in, std::size_t n, int bytes, bool wide)
{
    const SBlur blur = Blur(wide);
    const std::ptrdiff_t step = bytes;
    for (std::size_t i = 0; i < n; ++i) {
        int sum = 0;
        for (int k = -blur.reach; k <= blur.reach; ++k)
            sum += blur.taps[k + blur.reach] * in[static_cast<std::ptrdiff_t>(i) + k * step];
        // Adding half the divisor rounds to nearest: narrow taps on 10, 20, 40 give 90, and (90 +
        // 2) >> 2 = 23.
        out[i] = static_cast<std::int16_t>((sum + (1 << (blur.shift - 1))) >> blur.shift);
    }
}

// rows lists 3 or 5 rows from top to bottom, with the output row in the middle.
void SoftenDown(std::uint8_t* out, const std::int16_t* const* rows, std::size_t n, bool wide)
{
    const SBlur blur = Blur(wide);
    for (std::size_t i = 0; i < n; ++i) {
        int sum = 0;
        for (int k = 0; k <= 2 * blur.reach; ++k)
            sum += blur.taps[k] * rows[k][i];
        out[i] = static_cast<std::uint8_t>((sum + (1 << (blur.shift - 1))) >> blur.shift);
    }
}

// Computes (centre x d - eight neighbours x e) / 64. A flat area is unchanged when d - 8e = 64:
// with d = 72, e = 1 and value 100, (7200 - 800) >> 6 = 100.
void SharpenRow(std::uint8_t* out, const std::int16_t* above, const std::int16_t* row, const std::int16_t* below,
                std::size_t n, int bytes, std::uint16_t d, std::uint16_t e)
{
    const std::ptrdiff_t b = bytes;
    for (std::size_t u = 0; u < n; ++u) {
        const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(u);
        const int neighbours = above[i - b] + above[i] + above[i + b] + row[i - b] + row[i + b] + below[i - b] +
                               below[i] + below[i + b];
        // Products keep 16 bits. For samples of 0 ... 255 they are exact while d is at most 257
        // and e at most 32.
        const auto plus = static_cast<std::uint16_t>(row[i] * d);
        const auto minus = static_cast<std::uint16_t>(neighbours * e);
        const int difference = plus > minus ? plus - minus : 0;
        out[i] = static_cast<std::uint8_t>(std::min(255, difference >> 6));
    }
}

// Equal pixels give mid-grey 128; colour sums of 300 and 210 give 90 / 3 + 128 = 158. A fourth
// byte is not written.
void EmbossRow(std::uint8_t* out, const std::uint8_t* here, const std::uint8_t* there, int pixels, int bytes)
{
    for (int x = 0; x < pixels; ++x, out += bytes, here += bytes, there += bytes) {
        const int grey = std::clamp((ColourSum(here) - ColourSum(there)) / 3 + 128, 0, 255);
        out[0] = out[1] = out[2] = static_cast<std::uint8_t>(grey);
    }
}

void InvertRow(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes)
{
    for (int x = 0; x < pixels; ++x, out += bytes, in += bytes)
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>(255 - in[c]);
}

// An unweighted mean, rounded down: 10, 20, 31 gives 20.
void GreyRow(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes)
{
    for (int x = 0; x < pixels; ++x, out += bytes, in += bytes)
        out[0] = out[1] = out[2] = static_cast<std::uint8_t>(ColourSum(in) / 3);
}

// gain has 16 fraction bits, so 65536 leaves samples unchanged and 98304 turns 101 into 151 before
// the offset. n counts bytes, so a fourth byte within the range changes too. gain x 255 must fit
// an int.
void BrightnessBytes(std::uint8_t* out, const std::uint8_t* in, std::size_t n, int gain, int offset)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(std::clamp(offset + ((gain * in[i]) >> 16), 0, 255));
}

// A change to the rounding of a plain kernel needs the same change in its SSE2 member if both are
// to give equal bytes.
const KernelTable<WidenBytesKernel> g_widenBytesKernels =
    MakeKernelTable<WidenBytesKernel>(WidenBytes, TAVELOR_SSE2(WidenBytesSse2));
const KernelTable<SoftenAcrossKernel> g_softenAcrossKernels =
    MakeKernelTable<SoftenAcrossKernel>(SoftenAcross, TAVELOR_SSE2(SoftenAcrossSse2));
const KernelTable<SoftenDownKernel> g_softenDownKernels =
    MakeKernelTable<SoftenDownKernel>(SoftenDown, TAVELOR_SSE2(SoftenDownSse2));
const KernelTable<SharpenRowKernel> g_sharpenRowKernels =
    MakeKernelTable<SharpenRowKernel>(SharpenRow, TAVELOR_SSE2(SharpenRowSse2));
const KernelTable<EmbossRowKernel> g_embossRowKernels =
    MakeKernelTable<EmbossRowKernel>(EmbossRow, TAVELOR_SSE2(EmbossRowSse2));
// Each column holds three histograms, one per channel, and the window is their sum over 2 x reach
// + 1 columns. Counts are bytes, so a window count must stay below 256 for the comparison to hold.
// width must be at least 1.
void OilPaintRow(std::uint8_t* out, const std::uint8_t* columns, int width, int reach, int bytes)
{
    constexpr int kCounts = 3 * kOilPaintLevels;
    // Columns outside the row repeat the edge: at x = 0 with reach 2 the window adds columns 0, 0,
    // 0, 1, 2.
    auto column = [&](int x) { return columns + static_cast<std::ptrdiff_t>(std::clamp(x, 0, width - 1)) * kCounts; };
    std::uint8_t window[kCounts] = {};
    for (int d = -reach; d <= reach; ++d)
        for (int i = 0; i < kCounts; ++i)
            window[i] = static_cast<std::uint8_t>(window[i] + column(d)[i]);
    for (int x = 0; x < width; ++x) {
        if (x > 0) {
            // Sliding costs one subtraction and one addition per count, whatever the reach. The
            // leaving column is clamped as it was when added, so the sums stay balanced.
            const std::uint8_t* leaving = column(x - reach - 1);
            const std::uint8_t* coming = column(x + reach);
            for (int i = 0; i < kCounts; ++i)
                window[i] = static_cast<std::uint8_t>(window[i] - leaving[i] + coming[i]);
        }
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t* counts = window + c * kOilPaintLevels;
            // The strict comparison lets the lowest level win a tie.
            int best = 0;
            for (int level = 1; level < kOilPaintLevels; ++level)
                if (counts[level] > counts[best])
                    best = level;
            // The most frequent level becomes the channel value: level 5 is written as 40.
            out[static_cast<std::ptrdiff_t>(x) * bytes + c] = static_cast<std::uint8_t>(best * 8);
        }
    }
}

const KernelTable<OilPaintRowKernel> g_oilPaintRowKernels =
    MakeKernelTable<OilPaintRowKernel>(OilPaintRow, TAVELOR_SSE2(OilPaintRowSse2));

// The only table here that is also given an AVX2 member.
const KernelTable<InvertRowKernel> g_invertRowKernels =
    WithAvx2(MakeKernelTable<InvertRowKernel>(InvertRow, TAVELOR_SSE2(InvertRowSse2)), TAVELOR_SSE2(InvertRowAvx2));

const KernelTable<GreyRowKernel> g_greyRowKernels =
    MakeKernelTable<GreyRowKernel>(GreyRow, TAVELOR_SSE2(GreyRowSse2));
const KernelTable<BrightnessBytesKernel> g_brightnessBytesKernels =
    MakeKernelTable<BrightnessBytesKernel>(BrightnessBytes, TAVELOR_SSE2(BrightnessBytesSse2));
