#pragma once

// Per-block pixel arithmetic of the MPEG video encoder, one table row per processor level
// (eCpuLevel). Pictures are 8-bit samples addressed by the block's top-left sample and a row
// stride lx; coefficient blocks are 64 int16 in raster order, 16-byte aligned. Every level answers
// what the plain row answers, except the SSE2 searches (their own strategies, same window) and the
// inverse DCT (the decoder's two transforms, which agree within one unit).

#include <cstdint>

// In place: 64 prediction errors (-255..255) -> DCT coefficients in the scale of ISO/IEC 13818-2
// Annex A, rounded to the nearest integer; the same at every level.
using ForwardDctKernel = void(int16_t* block);
using InverseDctKernel = void(int16_t* block);
// The same on `count` blocks one after the other.
using ForwardDctBlocksKernel = void(int16_t* blocks, int count);
// block[y][x] = current[y][x] - prediction[y][x] over 8 x 8.
using SubtractPredictionKernel = void(const uint8_t* prediction, const uint8_t* current, int lx, int16_t* block);
// The same over a 16 x 16 luma area into its four blocks, one after the other in raster order.
using SubtractMacroblockKernel = void(const uint8_t* prediction, const uint8_t* current, int lx, int16_t* blocks);
// current[y][x] = clamp(prediction[y][x] + block[y][x], 0, 255) over 8 x 8; prediction may be current.
using AddPredictionKernel = void(const uint8_t* prediction, uint8_t* current, int lx, const int16_t* block);
// Best 16 x h match of `macroblock` around (x0, y0) within +-sx, +-sy, inside the width x height
// picture: whole samples in `search`, then a half-sample step in `reference`. Writes the position
// in half samples to *outX, *outY and answers its sum of absolute differences.
using FullSearchKernel = int(const uint8_t* search, const uint8_t* reference, const uint8_t* macroblock, int lx,
                             int x0, int y0, int sx, int sy, int h, int width, int height, int* outX, int* outY);
// The same answer as FullSearchKernel's, found from `count` candidate displacements (whole
// samples, x then y) such as the neighbours' and the previous picture's vectors: the best of them,
// then single steps downhill and the half-sample step. The plain row searches the whole window and
// reads no candidate.
using PredictiveSearchKernel = int(const uint8_t* search, const uint8_t* reference, const uint8_t* macroblock, int lx,
                                   int x0, int y0, int sx, int sy, int h, int width, int height,
                                   const int* candidates, int count, int* outX, int* outY);
// Sum of squared differences of the 16 x h block against the half-sample reference at
// (reference + hx/2, + hy/2); the caller has advanced reference to the whole-sample position.
using BlockSse16Kernel = int(const uint8_t* reference, const uint8_t* current, int lx, int hx, int hy, int h);
// Distance of the current block to the mean of two half-sample predictions.
using BidirKernel = int(const uint8_t* forward, const uint8_t* backward, const uint8_t* current, int lx, int hxf,
                        int hyf, int hxb, int hyb, int h);
// Sum of squares minus (sum squared) / 256 of the 16 x 16 block.
using MacroblockVarianceKernel = int(const uint8_t* block, int lx);
// Non-intra levels of 64 DCT coefficients in place: |level| = (32|x| + w/2) / (2wq) with the
// matrix weight w, at most 255 (MPEG-1) or 2047; answers whether any level is nonzero.
using QuantiseNonIntraKernel = bool(int16_t* block, const uint8_t* matrix, int q, bool mpeg1);
// Intra levels in place: the DC term divided by 8 >> precision, rounded; each AC term
// ((32|x| + w/2) / w + (3q + 2) / 4) / (2q), at most 255 (MPEG-1) or 2047; answers whether no
// level was clipped.
using QuantiseIntraKernel = bool(int16_t* block, const uint8_t* matrix, int q, int intraDcPrecision, bool mpeg1);
// Non-intra reconstruction in place of levels within the syntax's +-2047: ((2x + sign x) w q) / 32,
// made odd toward zero for MPEG-1, clamped to -2048..2047, MPEG-2 mismatch control.
using InverseQuantiseNonIntraKernel = void(int16_t* block, const uint8_t* matrix, int q, bool mpeg1);
// Intra reconstruction in place: the DC level scaled back by its precision, each AC level
// x w q / 16 rounded toward zero, made odd toward zero for MPEG-1, clamped to -2048..2047, MPEG-2
// mismatch control.
using InverseQuantiseIntraKernel = void(int16_t* block, const uint8_t* matrix, int q, int intraDcPrecision, bool mpeg1);
// block[y][x] = current[y][x] - 128, and back: current = clamp(block + 128).
using IntraSubtractKernel = void(const uint8_t* current, int lx, int16_t* block);
using IntraStoreKernel = void(uint8_t* current, int lx, const int16_t* block);

struct SEncoderKernels
{
    ForwardDctKernel* forwardDct;
    SubtractPredictionKernel* subtractPrediction;
    InverseDctKernel* inverseDct;
    AddPredictionKernel* addPrediction;
    FullSearchKernel* fullSearch;
    PredictiveSearchKernel* predictiveSearch;
    BlockSse16Kernel* blockSse16;
    BidirKernel* bidirSad16;
    BidirKernel* bidirSse16;
    MacroblockVarianceKernel* macroblockVariance;
    IntraSubtractKernel* intraSubtract;
    IntraStoreKernel* intraStore;
    QuantiseNonIntraKernel* quantiseNonIntra;
    QuantiseIntraKernel* quantiseIntra;
    InverseQuantiseNonIntraKernel* inverseQuantiseNonIntra;
    SubtractMacroblockKernel* subtractMacroblock;
    InverseQuantiseIntraKernel* inverseQuantiseIntra;
    ForwardDctBlocksKernel* forwardDctBlocks;
};

// The row of a level; a level outside 0..2 gets the plain row.
const SEncoderKernels& GetEncoderKernels(int level);

ForwardDctKernel ForwardDct8x8;
ForwardDctBlocksKernel ForwardDctBlocks;
// The forward transform's fixed-point constants: cosine factors in units of 2^-kConstBits, and the
// extra bits of precision kept between its row and column passes.
namespace FdctConstants {
constexpr int kConstBits = 13;
constexpr int kPassBits = 2;
constexpr int k0298 = 2446, k0390 = 3196, k0541 = 4433, k0765 = 6270, k0899 = 7373, k1175 = 9633, k1501 = 12299,
              k1847 = 15137, k1961 = 16069, k2053 = 16819, k2562 = 20995, k3072 = 25172;
} // namespace FdctConstants
SubtractPredictionKernel SubtractPrediction8x8;
SubtractMacroblockKernel SubtractMacroblock;
AddPredictionKernel AddPrediction8x8;
FullSearchKernel FullSearch;
PredictiveSearchKernel PredictiveSearch;
BlockSse16Kernel BlockSse16;
BidirKernel BidirSad16;
BidirKernel BidirSse16;
MacroblockVarianceKernel MacroblockVariance;
IntraSubtractKernel IntraSubtract8x8;
IntraStoreKernel IntraStore8x8;

ForwardDctKernel ForwardDct8x8Sse2;
// Two blocks at once where the processor runs AVX2, one at a time otherwise.
ForwardDctBlocksKernel ForwardDctBlocksSse2;
// The two blocks at blocks and blocks + 64; only on a processor with AVX2.
void ForwardDctPairAvx2(int16_t* blocks);
QuantiseNonIntraKernel QuantiseNonIntraAvx2;
BlockSse16Kernel BlockSse16Avx2;
BidirKernel BidirSse16Avx2;
// The SSE2 search's steps and answers, its distances two rows a register.
PredictiveSearchKernel PredictiveSearchAvx2;
// Whether this processor runs AVX2.
bool HasAvx2();
SubtractPredictionKernel SubtractPrediction8x8Sse2;
SubtractMacroblockKernel SubtractMacroblockSse2;
AddPredictionKernel AddPrediction8x8Sse2;
FullSearchKernel FullSearchSse2;
PredictiveSearchKernel PredictiveSearchSse2;
BlockSse16Kernel BlockSse16Sse2;
BidirKernel BidirSad16Sse2;
BidirKernel BidirSse16Sse2;
MacroblockVarianceKernel MacroblockVarianceSse2;
IntraSubtractKernel IntraSubtract8x8Sse2;
IntraStoreKernel IntraStore8x8Sse2;
QuantiseNonIntraKernel QuantiseNonIntraSse2;
QuantiseIntraKernel QuantiseIntraSse2;
InverseQuantiseNonIntraKernel InverseQuantiseNonIntraSse2;
InverseQuantiseIntraKernel InverseQuantiseIntraSse2;

// What the SIMD non-intra quantisers derive from a weighting matrix: each position's 2w as a float
// and w / 2, and per quantiser q (0 < q < kTabledQuantisers) the largest |x| whose level is 0, that
// is 32|x| + w/2 < 2wq. Both forms read one set so that they cannot differ.
constexpr int kTabledQuantisers = 128;
struct SNonIntraQuantTables
{
    alignas(32) float twiceWeight[64];
    alignas(32) std::int32_t halfWeight[64];
    alignas(32) std::int16_t zeroBelow[kTabledQuantisers][64];
    bool zeroBelowMade[kTabledQuantisers];
    std::uint8_t matrix[64];
    bool made;
};
// This thread's tables for the matrix, with q's zero bounds made when q is tabled. They are made
// again when the matrix's values differ from the last call's (not only its address).
const SNonIntraQuantTables& NonIntraQuantTables(const std::uint8_t* matrix, int q);
