#pragma once

#include <cstdint>

// Per-block and per-picture arithmetic of the MPEG video decoder, one table row per processor level
// (eCpuLevel: 0 plain, 1 SSE2, 2 MMX class). Slots without a SIMD member hold the plain kernel, so
// every slot is callable at its level. Kernels keep no state and may run on any thread.

// In-place inverse transforms of one 64-coefficient block (raster order, 16-byte aligned). The 8x8
// form leaves 64 samples in -256..255; the reduced forms leave a packed k x k result (k = 4 or 2) in
// the first k*k values, as signed values without the +128 of intra blocks.
using MpegIdctFn = void (*)(int16_t* block);

// The inverse transform of one block at a down-scale shift, stored into the frame as
// MpegStoreBlockFn stores n x n samples (n = 8 >> shift), leaving the block all zero for the next
// macroblock. Shift 3 keeps the DC term alone: the sample is the DC coefficient / 8.
using MpegIdctStoreFn = void (*)(uint8_t* dst, int step, int16_t* block, int add);

// Sets `count` blocks of 64 coefficients to 0.
using MpegClearBlocksFn = void (*)(int16_t* const* blocks, int count);

// Stores one n x n block (n = 8 >> shift) into the frame: add != 0 adds the coefficients to the
// prediction already there, add == 0 puts coefficient + 128; both clamp to 0..255. `step` is the
// distance between the block's rows in bytes.
using MpegStoreBlockFn = void (*)(uint8_t* dst, int step, const int16_t* coefficients, int n, int add);

// One component prediction: h rows of w samples from src into dst, rows lx2 bytes apart, with the
// half-sample flags xh (right neighbour) and yh (neighbour lx bytes below). The half-sample average
// is the exact rounded mean; average != 0 merges the prediction into dst with a rounded mean.
using MpegPredictFn = void (*)(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h,
                               int xh, int yh, int average);

// One full-size macroblock prediction: luma 16 x h samples (h 16 or 8) and 8 x h / 2 samples of
// each chroma plane, from src[c] to dst[c], rows lumaStride (luma) and lumaStride / 2 (chroma)
// apart in both; lumaHalf and chromaHalf hold the half-sample flags of MpegPredictFn (bit 0 xh,
// bit 1 yh, the lower neighbour one row below), average is its average flag.
using MpegPredictMacroblockFn = void (*)(uint8_t* const dst[3], const uint8_t* const src[3], int lumaStride, int h,
                                         int lumaHalf, int chromaHalf, int average);

// Vertical two-row average of a plane: row 0 = avg(row 0, row 1), row k = avg(row k-1, row k).
using MpegDeinterlaceFn = void (*)(uint8_t* dst, const uint8_t* src, int width, int rows, int stride);

// Bilinear prediction at fractions fx, fy of 2^precision samples (precision 2-4: the vectors of a
// reduced frame); taps with a zero weight are not read. Same rounding at every level.
using MpegPredictBilinearFn = void (*)(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h, int fx,
                                       int fy, int precision, int average);

struct SMpegKernels
{
    MpegIdctFn idct8x8;
    MpegIdctFn idct4x4;
    MpegIdctFn idct2x2;
    MpegIdctStoreFn idctStore[4]; // by down-scale shift: 8x8, 4x4 and 2x2 transforms, DC alone
    MpegClearBlocksFn clearBlocks;
    MpegStoreBlockFn storeBlock;
    MpegPredictFn predict;
    MpegPredictMacroblockFn predictMacroblock;
    MpegDeinterlaceFn deinterlace;
    MpegPredictBilinearFn predictBilinear;
};

// The kernels of one level; a level outside 0..2 gets the plain row. On processors with AVX2 the
// SSE2 row holds the AVX2 8x8 transforms (same results, eight lines a register).
const SMpegKernels& GetMpegKernels(int level);

// For tests: false makes later GetMpegKernels calls hand out the SSE2 row without the AVX2
// transforms, true as the processor allows. Answers the setting before.
bool AllowMpegAvx2(bool allowed);

// The plain members; they define the correct result of every slot.
void IdctReference(int16_t* block);
void Idct4x4(int16_t* block);
void Idct2x2(int16_t* block);
void IdctStorePlain(uint8_t* dst, int step, int16_t* block, int add);
void Idct4x4StorePlain(uint8_t* dst, int step, int16_t* block, int add);
void Idct2x2StorePlain(uint8_t* dst, int step, int16_t* block, int add);
void DcStorePlain(uint8_t* dst, int step, int16_t* block, int add);
void ClearBlocks(int16_t* const* blocks, int count);
void StoreBlockPlain(uint8_t* dst, int step, const int16_t* coefficients, int n, int add);
void PredictPlain(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h, int xh, int yh, int average);
void PredictMacroblockPlain(uint8_t* const dst[3], const uint8_t* const src[3], int lumaStride, int h, int lumaHalf,
                            int chromaHalf, int average);
void DeinterlacePlain(uint8_t* dst, const uint8_t* src, int width, int rows, int stride);
void PredictBilinear(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h, int fx, int fy, int precision,
                     int average);

#if defined(TAVELOR_MEDIA_SSE2)
void IdctSse2(int16_t* block);
void Idct4x4Sse2(int16_t* block);
void IdctStoreSse2(uint8_t* dst, int step, int16_t* block, int add);
void Idct4x4StoreSse2(uint8_t* dst, int step, int16_t* block, int add);
void Idct2x2Sse2(int16_t* block);
void Idct2x2StoreSse2(uint8_t* dst, int step, int16_t* block, int add);
void ClearBlocksSse2(int16_t* const* blocks, int count);
void StoreBlockSse2(uint8_t* dst, int step, const int16_t* coefficients, int n, int add);
void PredictSse2(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h, int xh, int yh, int average);
void PredictMacroblockSse2(uint8_t* const dst[3], const uint8_t* const src[3], int lumaStride, int h, int lumaHalf,
                           int chromaHalf, int average);
void DeinterlaceSse2(uint8_t* dst, const uint8_t* src, int width, int rows, int stride);
void PredictBilinearSse2(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h, int fx, int fy,
                         int precision, int average);
// Compiled for AVX2 alone: call only where MpegAvx2Supported() says so.
void IdctAvx2(int16_t* block);
void IdctStoreAvx2(uint8_t* dst, int step, int16_t* block, int add);
bool MpegAvx2Supported();
#endif

// Geometry of one macroblock's block store and prediction; both drivers are shared by every level
// and call the level's kernels. Planes are the frame's own planes (first row), whatever field is
// being decoded.
struct SMpegPlanes
{
    uint8_t* plane[3];
    int lumaWidth;   // bytes per luma row
    int lumaHeight;  // luma rows of the frame
    int chromaWidth;
    int chromaHeight;
};

// Writes every block of one macroblock into the frame: components per block index (0 luma, 1 Cb,
// 2 Cr), picture_structure (3 frame, 1 top field, 2 bottom field), chroma_format, block count,
// macroblock position (x, y) in samples of the scaled frame (y in field rows for a field picture),
// dct_type, add flag and the down-scale shift. Blocks whose bit in blockMask is clear are left out
// (an all-zero residual adds nothing).
void StoreBlocks(const SMpegKernels& kernels, int16_t* const* blocks, const int* components,
                 const SMpegPlanes& frame, int pictureStructure, int chromaFormat, int blockCount,
                 int x, int y, int dctType, int add, int shift, unsigned blockMask = ~0u);

// One prediction of the reference decoder's form_prediction, for Y, Cb and Cr: source and
// destination field selects pick the plane's second line for 1 (offset lx2 / 2); lx is the distance
// between the lines the vector counts, lx2 the row step; (x, y) in lines of lx; (dx, dy) in half
// samples. The source region is clamped into the reference plane, so a damaged vector can never
// read outside it; a destination outside the frame is not written. Answers false when it clamped
// or refused, true when the prediction was inside as coded. `components` selects luma (1), chroma
// (2) or both (3). The chroma vector is the luma vector halved toward zero unless given (at reduced
// sizes it is more exact to scale the full-size chroma vector than to halve the scaled luma one).
// `precision` is the number of fraction bits of the vectors: 1 is the standard's half sample; a
// reduced frame takes the full-size vectors with s + 1 bits and interpolates bilinearly.
constexpr int kMpegDeriveChroma = -0x40000000;
bool FormPrediction(const SMpegKernels& kernels, const SMpegPlanes& source, int sourceField,
                    const SMpegPlanes& destination, int destinationField, int lx, int lx2, int w, int h,
                    int x, int y, int dx, int dy, int average, int chromaFormat, int components = 3,
                    int chromaDx = kMpegDeriveChroma, int chromaDy = kMpegDeriveChroma, int precision = 1);
