/*
 * Builds one row of kernel function pointers per processor level on first use and hands out
 * references to those rows. Every row starts as a copy of the plain kernels, then SIMD versions
 * replace slots where they are compiled in. The SSE2 level has a second row with AVX2 transforms,
 * and an atomic switch chooses between the two at each lookup.
 */
#include "Main/media/video/MpegKernels.h"

#include "Main/core/util/CpuInfo.h"

#include <array>
#include <atomic>

namespace {

std::atomic<bool> g_avx2Allowed{true};

struct STables
{
    std::array<SMpegKernels, kCpuLevelCount> levels;
    SMpegKernels sse2Avx2; // the SSE2 row with the AVX2 transforms, where the processor has them
    bool avx2 = false;
};

STables BuildTables()
{
    const SMpegKernels plain{IdctReference,
                             Idct4x4,
                             Idct2x2,
                             {IdctStorePlain, Idct4x4StorePlain, Idct2x2StorePlain, DcStorePlain},
                             ClearBlocks,
                             StoreBlockPlain,
                             PredictPlain,
                             PredictMacroblockPlain,
                             DeinterlacePlain,
                             PredictBilinear};
    STables result;
    std::array<SMpegKernels, kCpuLevelCount>& tables = result.levels;
    // Filling all rows first keeps any slot not assigned below callable.
    tables.fill(plain);
#if defined(TAVELOR_MEDIA_SSE2)
    SMpegKernels& sse2 = tables[eCpuSse2];
    sse2.idct8x8 = IdctSse2;
    sse2.idct4x4 = Idct4x4Sse2;
    sse2.idctStore[0] = IdctStoreSse2;
    sse2.idctStore[1] = Idct4x4StoreSse2;
    sse2.idct2x2 = Idct2x2Sse2;
    sse2.idctStore[2] = Idct2x2StoreSse2;
    sse2.clearBlocks = ClearBlocksSse2;
    sse2.storeBlock = StoreBlockSse2;
    sse2.predict = PredictSse2;
    sse2.predictMacroblock = PredictMacroblockSse2;
    sse2.deinterlace = DeinterlaceSse2;
    sse2.predictBilinear = PredictBilinearSse2;
    // The copy has to follow the last SSE2 assignment, or the AVX2 row would keep plain kernels in
    // the slots set later.
    result.sse2Avx2 = sse2;
    result.avx2 = MpegAvx2Supported();
    if (result.avx2) {
        result.sse2Avx2.idct8x8 = IdctAvx2;
        result.sse2Avx2.idctStore[0] = IdctStoreAvx2;
    }
#endif
    // The MMX-class level has no members of its own here: its slots keep the plain kernels.
    return result;
}

} // namespace

const SMpegKernels& GetMpegKernels(int level)
{
    // Initialised once, even with concurrent first callers; the returned references stay valid
    // afterwards.
    static const STables tables = BuildTables();
    if (level < 0 || level >= kCpuLevelCount)
        level = eCpuPlain;
    // Relaxed order is enough because the flag publishes no other data.
    if (level == eCpuSse2 && tables.avx2 && g_avx2Allowed.load(std::memory_order_relaxed))
        return tables.sse2Avx2;
    return tables.levels[level];
}

bool AllowMpegAvx2(bool allowed)
{
    return g_avx2Allowed.exchange(allowed);
}
