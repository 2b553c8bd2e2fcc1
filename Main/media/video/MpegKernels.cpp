#include "Main/media/video/MpegKernels.h"

#include "Main/core/util/CpuInfo.h"

#include <array>

namespace {

std::array<SMpegKernels, kCpuLevelCount> BuildTables()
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
    std::array<SMpegKernels, kCpuLevelCount> tables;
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
#endif
    // The MMX-class level has no members of its own here: its slots keep the plain kernels.
    return tables;
}

} // namespace

const SMpegKernels& GetMpegKernels(int level)
{
    static const std::array<SMpegKernels, kCpuLevelCount> tables = BuildTables();
    if (level < 0 || level >= kCpuLevelCount)
        level = eCpuPlain;
    return tables[level];
}
