#include "Main/core/imageops/AreaLinearScale.h"

#include "Main/core/kernels/ScaleRowKernels.h"
#include "Main/core/util/CpuInfo.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Rows k - 1 and k of the source (clamped) are blended with the fraction of the position.
void EnlargeVertically(int srcWidth, int srcHeight, const ScaleRowFetch& rowAt, uint8_t* dst, ptrdiff_t dstPitch,
                       int dstWidth, int dstHeight, const CScaleRowKernels& k)
{
    std::vector<uint16_t> a(4 * size_t(dstWidth)), b(4 * size_t(dstWidth));
    uint16_t* newer = a.data();
    uint16_t* older = b.data();
    const uint32_t step = static_cast<uint32_t>((uint64_t(srcHeight) << 16) / dstHeight);
    uint32_t pos = 0;
    int loaded = -2; // so that the first row fills both work rows
    for (int y = 0; y < dstHeight; ++y, pos += step) {
        const int row = static_cast<int>(pos >> 16);
        while (loaded < row) {
            ++loaded;
            std::swap(newer, older);
            k.resampleRow(newer, rowAt(std::clamp(loaded, 0, srcHeight - 1)), srcWidth, dstWidth);
        }
        k.blendRows(dst + y * dstPitch, newer, older, static_cast<uint16_t>(pos & 0xFFFF), dstWidth);
    }
}

// Output row y covers source rows [y x srcHeight, (y + 1) x srcHeight) on a grid where each source
// row is dstHeight high: whole rows are summed, the row cut by the end is split into complementary
// parts, the second starting the next output row (see CAreaRowStep).
void ReduceVertically(int srcWidth, int srcHeight, const ScaleRowFetch& rowAt, uint8_t* dst, ptrdiff_t dstPitch,
                      int dstWidth, int dstHeight, const CScaleRowKernels& k)
{
    std::vector<uint16_t> work(4 * size_t(dstWidth));
    std::vector<uint32_t> acc(4 * size_t(dstWidth), 0), carry(4 * size_t(dstWidth), 0);
    CAreaRowStep step{static_cast<uint32_t>(dstHeight), 0, MakeAreaDivisor(static_cast<uint32_t>(srcHeight))};
    const int whole = srcHeight / dstHeight;
    const uint32_t rest = static_cast<uint32_t>(srcHeight % dstHeight);
    k.resampleRow(work.data(), rowAt(0), srcWidth, dstWidth);
    k.addRow(acc.data(), work.data(), dstWidth);
    int i = 0;   // the last source row fetched
    int end = 0; // (y + 1) x srcHeight / dstHeight: the row cut by output row y's end
    for (int y = 0; y < dstHeight; ++y) {
        end += whole;
        step.cut += rest;
        if (step.cut >= step.whole) {
            step.cut -= step.whole;
            ++end;
        }
        // Past the last source row nothing is cut, and the work row is not read.
        while (i < end && i + 1 < srcHeight) {
            ++i;
            k.resampleRow(work.data(), rowAt(i), srcWidth, dstWidth);
            if (i < end)
                k.addRow(acc.data(), work.data(), dstWidth);
        }
        k.emitRow(dst + y * dstPitch, dstWidth, step, acc.data(), carry.data(), work.data());
    }
}

// Equal heights: every output row is its source row resampled across, which the area reduction
// would give too (each row weighs the whole of itself and nothing of its neighbours), without the
// sums and divisions. The blend of a row with itself narrows it to bytes unchanged.
void KeepRows(int srcWidth, int height, const ScaleRowFetch& rowAt, uint8_t* dst, ptrdiff_t dstPitch, int dstWidth,
              const CScaleRowKernels& k)
{
    std::vector<uint16_t> work(4 * size_t(dstWidth));
    for (int y = 0; y < height; ++y) {
        k.resampleRow(work.data(), rowAt(y), srcWidth, dstWidth);
        k.blendRows(dst + y * dstPitch, work.data(), work.data(), 0, dstWidth);
    }
}

} // namespace

void ScaleAreaLinear32(int srcWidth, int srcHeight, const ScaleRowFetch& rowAt, uint8_t* dst, ptrdiff_t dstPitch,
                       int dstWidth, int dstHeight, int level)
{
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || !dst)
        return;
    if (std::max({srcWidth, srcHeight, dstWidth, dstHeight}) > kAreaMaxCount)
        return;
    if (level < 0 || level >= kCpuLevelCount)
        level = eCpuPlain;
    const CScaleRowKernels& k = *g_scaleRowKernels[level];
    if (srcHeight == dstHeight)
        KeepRows(srcWidth, srcHeight, rowAt, dst, dstPitch, dstWidth, k);
    else if (srcHeight < dstHeight)
        EnlargeVertically(srcWidth, srcHeight, rowAt, dst, dstPitch, dstWidth, dstHeight, k);
    else
        ReduceVertically(srcWidth, srcHeight, rowAt, dst, dstPitch, dstWidth, dstHeight, k);
}
