#include "Main/core/AreaLinearScale.h"

#include "Main/core/CpuInfo.h"
#include "Main/core/ScaleRowKernels.h"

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

// Output row y covers source rows [y x step, (y + 1) x step): whole rows are summed, the row cut
// by the end is split by its fraction, and its remainder starts the next output row.
void ReduceVertically(int srcWidth, int srcHeight, const ScaleRowFetch& rowAt, uint8_t* dst, ptrdiff_t dstPitch,
                      int dstWidth, int dstHeight, const CScaleRowKernels& k)
{
    std::vector<uint16_t> work(4 * size_t(dstWidth));
    std::vector<uint32_t> acc(4 * size_t(dstWidth), 0);
    const uint64_t step = (uint64_t(srcHeight) << 16) / dstHeight;
    const uint32_t scale = AverageScale(dstHeight, srcHeight);
    k.resampleRow(work.data(), rowAt(0), srcWidth, dstWidth);
    k.addRow(acc.data(), work.data(), dstWidth);
    int64_t i = 0;
    for (int y = 0; y < dstHeight; ++y) {
        const uint64_t next = (y + 1) * step;
        const int64_t nextRow = static_cast<int64_t>(next >> 16);
        while (i < nextRow) {
            ++i;
            k.resampleRow(work.data(), rowAt(static_cast<int>(std::min<int64_t>(i, srcHeight - 1))), srcWidth, dstWidth);
            if (i < nextRow)
                k.addRow(acc.data(), work.data(), dstWidth);
        }
        k.emitRow(dst + y * dstPitch, dstWidth, static_cast<uint16_t>(next & 0xFFFF), scale, acc.data(), work.data());
    }
}

} // namespace

void ScaleAreaLinear32(int srcWidth, int srcHeight, const ScaleRowFetch& rowAt, uint8_t* dst, ptrdiff_t dstPitch,
                       int dstWidth, int dstHeight, int level)
{
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || !dst)
        return;
    if (level < 0 || level >= kCpuLevelCount)
        level = eCpuPlain;
    const CScaleRowKernels& k = *g_scaleRowKernels[level];
    if (srcHeight < dstHeight)
        EnlargeVertically(srcWidth, srcHeight, rowAt, dst, dstPitch, dstWidth, dstHeight, k);
    else
        ReduceVertically(srcWidth, srcHeight, rowAt, dst, dstPitch, dstWidth, dstHeight, k);
}
