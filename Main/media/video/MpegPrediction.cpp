// Plain prediction, block store, clear and deinterlace kernels of the MPEG video decoder, and the
// two drivers (macroblock block store, form_prediction) that every level shares.
#include "Main/media/video/MpegKernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Prediction plus residual can leave the byte range, and a bare cast would wrap: 260 would become
// 4 instead of 255.
inline uint8_t ClampByte(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

void ClearBlocks(int16_t* const* blocks, int count)
{
    for (int i = 0; i < count; ++i)
        std::memset(blocks[i], 0, 64 * sizeof(int16_t));
}

// The order matters: the transform works in place, the store reads its result, and only then may
// the block be zeroed. ClearBlocks takes an array of block pointers, so the address of the local
// pointer serves as an array of one.
void IdctStorePlain(uint8_t* dst, int step, int16_t* block, int add)
{
    IdctReference(block);
    StoreBlockPlain(dst, step, block, 8, add);
    ClearBlocks(&block, 1);
}

// The transform packs its result into the first 16 values, which is the layout StoreBlockPlain
// reads for n = 4. The clear still covers all 64 coefficients, not just those 16.
void Idct4x4StorePlain(uint8_t* dst, int step, int16_t* block, int add)
{
    Idct4x4(block);
    StoreBlockPlain(dst, step, block, 4, add);
    ClearBlocks(&block, 1);
}

void Idct2x2StorePlain(uint8_t* dst, int step, int16_t* block, int add)
{
    Idct2x2(block);
    StoreBlockPlain(dst, step, block, 2, add);
    ClearBlocks(&block, 1);
}

// Needs no row step, as it writes a single sample. A DC of -20 gives (-20 + 4) >> 3 = -2, so an
// intra sample becomes 126. Only block[0] is read and reset; the other 63 values are left as they
// are.
void DcStorePlain(uint8_t* dst, int, int16_t* block, int add)
{
    // Rounded like the transforms, which give (dc + 4) >> 3 for a lone DC at every size.
    const int value = (block[0] + 4) >> 3;
    dst[0] = ClampByte((add ? dst[0] : 128) + value);
    block[0] = 0;
}

namespace {

// The coefficients advance by n per row because they are packed, while dst advances by the frame's
// step. With both parameters fixed at compile time, the add test costs nothing per sample.
template <int n, bool add>
void StoreBlockN(uint8_t* dst, int step, const int16_t* coefficients)
{
    for (int r = 0; r < n; ++r, dst += step, coefficients += n) {
        for (int c = 0; c < n; ++c)
            dst[c] = ClampByte((add ? dst[c] : 128) + coefficients[c]);
    }
}

} // namespace

void StoreBlockPlain(uint8_t* dst, int step, const int16_t* coefficients, int n, int add)
{
    // One loop per block size, so that the small blocks of reduced decodes are stored unrolled.
    switch (n) {
    case 8: add ? StoreBlockN<8, true>(dst, step, coefficients) : StoreBlockN<8, false>(dst, step, coefficients); break;
    case 4: add ? StoreBlockN<4, true>(dst, step, coefficients) : StoreBlockN<4, false>(dst, step, coefficients); break;
    case 2: add ? StoreBlockN<2, true>(dst, step, coefficients) : StoreBlockN<2, false>(dst, step, coefficients); break;
    case 1: add ? StoreBlockN<1, true>(dst, step, coefficients) : StoreBlockN<1, false>(dst, step, coefficients); break;
    // Any other size runs the same arithmetic with a run-time n; zero or less stores nothing.
    default:
        for (int r = 0; r < n; ++r, dst += step, coefficients += n) {
            for (int c = 0; c < n; ++c)
                dst[c] = ClampByte((add ? dst[c] : 128) + coefficients[c]);
        }
        break;
    }
}

// The lower neighbour is lx away while rows advance by lx2, so the two may differ when alternate
// lines are predicted. With xh set each row reads w + 1 samples, and with yh set it reads a
// further line, so the caller must keep that margin readable. The four-tap case sums before
// rounding once: 0, 1, 0, 0 gives 0, where averaging two rounded averages would give 1.
void PredictPlain(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h, int xh, int yh, int average)
{
    for (int r = 0; r < h; ++r, src += lx2, dst += lx2) {
        for (int i = 0; i < w; ++i) {
            int p;
            if (!xh && !yh)
                p = src[i];
            else if (!xh)
                p = (src[i] + src[i + lx] + 1) >> 1;
            else if (!yh)
                p = (src[i] + src[i + 1] + 1) >> 1;
            else
                p = (src[i] + src[i + 1] + src[i + lx] + src[i + lx + 1] + 2) >> 2;
            dst[i] = static_cast<uint8_t>(average ? (dst[i] + p + 1) >> 1 : p);
        }
    }
}

// Chroma reuses the luma kernel at half the stride, width and height: a 16-row macroblock predicts
// 8 x 8 samples in each chroma plane.
void PredictMacroblockPlain(uint8_t* const dst[3], const uint8_t* const src[3], int lumaStride, int h, int lumaHalf,
                            int chromaHalf, int average)
{
    PredictPlain(dst[0], src[0], lumaStride, lumaStride, 16, h, lumaHalf & 1, lumaHalf >> 1, average);
    const int chromaStride = lumaStride / 2;
    for (int c = 1; c < 3; ++c)
        PredictPlain(dst[c], src[c], chromaStride, chromaStride, 8, h / 2, chromaHalf & 1, chromaHalf >> 1, average);
}

void PredictBilinear(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h, int fx, int fy, int precision,
                     int average)
{
    const int one = 1 << precision;
    // The four weights always sum to 1 << shift, so the result stays within 0..255 without a
    // clamp. For precision 2, fx = 1 and fy = 2 they are 6, 2, 6 and 2, which sum to 16.
    const int w00 = (one - fx) * (one - fy), w01 = fx * (one - fy), w10 = (one - fx) * fy, w11 = fx * fy;
    const int shift = 2 * precision;
    const int round = 1 << (shift - 1);
    for (int r = 0; r < h; ++r, src += lx2, dst += lx2) {
        for (int i = 0; i < w; ++i) {
            // Taps with a zero weight are not read: they may lie past the clamped region.
            int sum = w00 * src[i];
            if (w01)
                sum += w01 * src[i + 1];
            if (w10)
                sum += w10 * src[i + lx];
            if (w11)
                sum += w11 * src[i + lx + 1];
            int p = (sum + round) >> shift;
            dst[i] = static_cast<uint8_t>(average ? (dst[i] + p + 1) >> 1 : p);
        }
    }
}

// Rows 0 and 1 both come out as the average of source rows 0 and 1. A single-row plane averages
// the row with itself, which copies it. dst must not be src, because row k reads source row k - 1
// after output row k - 1 has been written.
void DeinterlacePlain(uint8_t* dst, const uint8_t* src, int width, int rows, int stride)
{
    for (int k = 0; k < rows; ++k) {
        const uint8_t* a = src + static_cast<ptrdiff_t>(k == 0 ? 0 : k - 1) * stride;
        const uint8_t* b = src + static_cast<ptrdiff_t>(k == 0 && rows > 1 ? 1 : k) * stride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * stride;
        for (int i = 0; i < width; ++i)
            d[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
    }
}

// Works out a start address and row step for each block from its index, the chroma format and the
// picture structure, then lets the level's storeBlock write it. The blocks must already be
// transformed and packed n x n; they are not cleared here.
void StoreBlocks(const SMpegKernels& kernels, int16_t* const* blocks, const int* components,
                 const SMpegPlanes& frame, int pictureStructure, int chromaFormat, int blockCount,
                 int x, int y, int dctType, int add, int shift, unsigned blockMask)
{
    const int n = 8 >> shift;
    for (int b = 0; b < blockCount; ++b) {
        if (!((blockMask >> b) & 1))
            continue;
        const int c = components[b];
        // Bit 1 of the index marks the lower block of a pair: luma blocks 2 and 3, or chroma
        // blocks 6 and 7 in 4:2:2. The 4:2:0 chroma blocks 4 and 5 have it clear.
        const int v = (b & 2) >> 1;
        uint8_t* plane;
        int stride, bx, by, horizontal;
        bool fieldDct;
        if (c == 0) {
            plane = frame.plane[0];
            stride = frame.lumaWidth;
            bx = x;
            by = y;
            horizontal = (b & 1) * n;
            fieldDct = dctType != 0;
        } else {
            plane = frame.plane[c];
            stride = frame.chromaWidth;
            // 4:4:4 chroma keeps the luma position, 4:2:2 halves x only, and 4:2:0 halves both.
            bx = chromaFormat == 3 ? x : x >> 1;
            by = chromaFormat == 1 ? y >> 1 : y;
            // Only 4:4:4 has blocks 8 to 11, its right-hand chroma column; bit 3 shifted down is
            // exactly n, for example 4 at shift 1.
            horizontal = (b & 8) >> shift;
            // 4:2:0 chroma is frame-coded whatever dct_type says.
            fieldDct = dctType != 0 && chromaFormat != 1;
        }
        ptrdiff_t start;
        int step;
        if (pictureStructure == 3) {
            if (fieldDct) {
                // Field DCT interleaves the pair: the upper block takes lines by, by + 2 and so
                // on, the lower one the lines between.
                start = static_cast<ptrdiff_t>(stride) * (by + v) + bx + horizontal;
                step = 2 * stride;
            } else {
                start = static_cast<ptrdiff_t>(stride) * (by + v * n) + bx + horizontal;
                step = stride;
            }
        } else {
            start = (pictureStructure == 2 ? stride : 0) + 2 * static_cast<ptrdiff_t>(stride) * (by + v * n)
                    + bx + horizontal;
            step = 2 * stride;
        }
        kernels.storeBlock(plane + start, step, blocks[b], n, add);
    }
}

namespace {

// Clamps one component prediction's source into its plane and runs it. The plane is pw bytes wide
// and rows high; lines of lx bytes start at `offset`; the prediction covers h rows lx2 apart.
bool PredictComponent(const SMpegKernels& kernels, const uint8_t* src, uint8_t* dst, int pw, int rows,
                      int sourceOffset, int destinationOffset, int lx, int lx2, int w, int h, int x, int y,
                      int dx, int dy, int average, int precision)
{
    if (w <= 0 || h <= 0 || pw <= 0 || rows <= 0)
        return false;
    const long long planeBytes = static_cast<long long>(pw) * rows;
    const int fraction = (1 << precision) - 1;
    // The mask and the arithmetic shift below split a negative vector consistently: at precision
    // 2, dx = -3 gives fraction 1 and whole part -1, which is -0.75 samples.
    const int fx = dx & fraction;
    const int fy = dy & fraction;
    const int xh = fx ? 1 : 0;
    const int yh = fy ? 1 : 0;
    // Distance from the first to the last predicted row: 8 rows with lx2 = 2 * lx span 14 lines.
    const long long rowSpan = static_cast<long long>(h - 1) * (lx2 / lx); // in lines of lx
    // Lines of lx bytes, starting at the offset, that lie wholly inside the plane.
    auto lineCount = [&](int offset) -> long long {
        if (offset + pw > planeBytes)
            return 0;
        // The shapes every prediction has, without a division: frame lines, or field lines.
        if (lx == pw && (offset == 0 || offset == pw))
            return offset ? rows - 1 : rows;
        // With an odd row count the first field has the extra line: 5 rows give 3 and 2.
        if (lx == 2 * pw && (offset == 0 || offset == pw))
            return offset ? rows / 2 : (rows + 1) / 2;
        return (planeBytes - offset - pw) / lx + 1;
    };

    const long long destinationLines = lineCount(destinationOffset);
    // A bad destination is refused before anything is written, whereas a bad source position is
    // moved inside further down.
    if (x < 0 || y < 0 || x + w > pw || y + rowSpan >= destinationLines)
        return false;

    const long long sourceLines = lineCount(sourceOffset);
    long long sx = static_cast<long long>(x) + (dx >> precision);
    long long sy = static_cast<long long>(y) + (dy >> precision);
    // The half-sample flags reserve room for the extra neighbour. With pw = 720, w = 16 and xh = 1
    // the last start is 703, whose neighbour reads end at 719.
    const long long lastX = pw - w - xh;
    const long long lastY = sourceLines - 1 - rowSpan - yh;
    // A region larger than the plane has no valid position, and std::clamp requires its lower
    // bound not to exceed the upper one.
    if (lastX < 0 || lastY < 0)
        return false;
    // Recorded before clamping, so the caller learns of the correction even though the prediction
    // still runs.
    bool inside = sx >= 0 && sx <= lastX && sy >= 0 && sy <= lastY;
    sx = std::clamp(sx, 0LL, lastX);
    sy = std::clamp(sy, 0LL, lastY);

    uint8_t* d = dst + destinationOffset + static_cast<ptrdiff_t>(lx) * y + x;
    const uint8_t* p = src + sourceOffset + static_cast<ptrdiff_t>(lx * sy + sx);
    if (precision == 1)
        kernels.predict(d, p, lx, lx2, w, h, xh, yh, average);
    else
        kernels.predictBilinear(d, p, lx, lx2, w, h, fx, fy, precision, average);
    return inside;
}

} // namespace

// Predicts luma first, then rescales the geometry in place for chroma, so the luma call must come
// before the halving.
bool FormPrediction(const SMpegKernels& kernels, const SMpegPlanes& source, int sourceField,
                    const SMpegPlanes& destination, int destinationField, int lx, int lx2, int w, int h,
                    int x, int y, int dx, int dy, int average, int chromaFormat, int components, int chromaDx,
                    int chromaDy, int precision)
{
    if (precision < 1 || precision > 4)
        return false;
    // PredictComponent divides by lx, so zero has to be stopped here.
    if (lx <= 0 || lx2 <= 0)
        return false;
    bool inside = true;
    if (components & 1)
        inside = PredictComponent(kernels, source.plane[0], destination.plane[0], source.lumaWidth,
                                   source.lumaHeight, sourceField ? lx2 / 2 : 0, destinationField ? lx2 / 2 : 0,
                                   lx, lx2, w, h, x, y, dx, dy, average, precision);
    // 4:4:4 chroma keeps the luma geometry, 4:2:2 halves only the horizontal values, and 4:2:0
    // halves the vertical ones too. Division takes a vector of -5 to -2, where a shift would give
    // -3.
    if (chromaFormat != 3) {
        lx /= 2;
        lx2 /= 2;
        w /= 2;
        x /= 2;
        dx /= 2; // toward zero, as the reference decoder divides
        if (chromaFormat == 1) {
            h /= 2;
            y /= 2;
            dy /= 2;
        }
    }
    if (precision > 1 && chromaFormat == 1 && (chromaDx == kMpegDeriveChroma || chromaDy == kMpegDeriveChroma))
        return false; // a finer grid needs the chroma vector given
    if (chromaDx != kMpegDeriveChroma)
        dx = chromaDx;
    if (chromaDy != kMpegDeriveChroma)
        dy = chromaDy;
    // At 1/8 scale a macroblock's chroma is a single sample wide; a zero-width prediction is nothing.
    if (!(components & 2) || w == 0 || h == 0 || lx == 0)
        return inside;
    for (int c = 1; c < 3; ++c) {
        // The compound assignment does not short-circuit, so Cr is still predicted when luma or Cb
        // had to be clamped.
        inside &= PredictComponent(kernels, source.plane[c], destination.plane[c], source.chromaWidth,
                                   source.chromaHeight, sourceField ? lx2 / 2 : 0,
                                   destinationField ? lx2 / 2 : 0, lx, lx2, w, h, x, y, dx, dy, average, precision);
    }
    return inside;
}
