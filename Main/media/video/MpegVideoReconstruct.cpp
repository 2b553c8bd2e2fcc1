// Macroblock reconstruction at full or reduced scale: the prediction of the reference decoder's
// form_predictions with positions, vectors and block sizes scaled by the down-scale shift, then the
// inverse transform of the matching size and the block store.
#include "Main/media/video/MpegVideoDecoder.h"

#include "Main/media/demux/MpegErrors.h"
#include "Main/media/video/MpegKernels.h"
#include "Main/media/video/MpegVideoMacroblock.h"
#include "Main/media/video/MpegVideoTables.h"

#include <algorithm>

void CMpegVideoDecoder::DualPrimeVectors(int dmv[2][2], const int dmvector[2], int mvx, int mvy) const
{
    auto half = [](int v) { return (v + (v > 0)) >> 1; };
    auto threeHalves = [](int v) { return (3 * v + (v > 0)) >> 1; };
    if (m_pictureStructure == 3) {
        if (m_topFieldFirst) {
            dmv[0][0] = half(mvx) + dmvector[0];
            dmv[0][1] = half(mvy) + dmvector[1] - 1;
            dmv[1][0] = threeHalves(mvx) + dmvector[0];
            dmv[1][1] = threeHalves(mvy) + dmvector[1] + 1;
        } else {
            dmv[0][0] = threeHalves(mvx) + dmvector[0];
            dmv[0][1] = threeHalves(mvy) + dmvector[1] - 1;
            dmv[1][0] = half(mvx) + dmvector[0];
            dmv[1][1] = half(mvy) + dmvector[1] + 1;
        }
    } else {
        dmv[0][0] = half(mvx) + dmvector[0];
        dmv[0][1] = half(mvy) + dmvector[1] + (m_pictureStructure == 1 ? -1 : 1);
    }
}

// The standard's prediction of a whole macroblock at full size (luma 16 x h, rows lx apart, lx the
// frame or field line, and its chroma), taken straight to the kernel when the vector stays inside
// the reference; a damaged vector takes the clamping path instead. With even positions, sizes and
// line counts, a luma region inside its plane has its chroma region, at half the position with
// the vector halved toward zero, inside the chroma plane: the luma check covers both.
inline void CMpegVideoDecoder::PredictFullSize(const SPlaneSet& source, int sfield, int dfield, int lx, int h, int x,
                                               int y, int vx, int vy, int average)
{
    const int lumaLines = lx == m_scaledWidth ? m_scaledHeight : m_scaledHeight / 2;
    const int sx = x + (vx >> 1), sy = y + (vy >> 1);
    const int cdx = vx / 2, cdy = vy / 2; // the standard's chroma vector: halved toward zero
    if (sx < 0 || sy < 0 || sx > m_scaledWidth - 16 - (vx & 1) || sy > lumaLines - h - (vy & 1) || y + h > lumaLines)
        [[unlikely]] {
        PredictClamped(source, sfield, dfield, lx, lx, 16, h, x, y, vx, vy, cdx, cdy, average, 3);
        return;
    }
    const int clx = lx / 2;
    const ptrdiff_t from = (sfield ? clx / 2 : 0) + static_cast<ptrdiff_t>(clx) * (y / 2 + (cdy >> 1)) + x / 2 + (cdx >> 1);
    const ptrdiff_t to = (dfield ? clx / 2 : 0) + static_cast<ptrdiff_t>(clx) * (y / 2) + x / 2;
    const uint8_t* const src[3] = {source.p[0] + (sfield ? lx / 2 : 0) + static_cast<ptrdiff_t>(lx) * sy + sx,
                                   source.p[1] + from, source.p[2] + from};
    uint8_t* const dst[3] = {m_current->p[0] + (dfield ? lx / 2 : 0) + static_cast<ptrdiff_t>(lx) * y + x,
                             m_current->p[1] + to, m_current->p[2] + to};
    m_kernels->predictMacroblock(dst, src, lx, h, (vx & 1) | (vy & 1) << 1, (cdx & 1) | (cdy & 1) << 1, average);
    // The next macroblocks mostly move like this one: ask now for the reference lines they reach a
    // cache line further on, as each row of a large picture lies in another page and the
    // processor's own prefetch does not follow that many rows. A prefetch never faults.
    for (int r = 0; r <= h; ++r)
        __builtin_prefetch(src[0] + static_cast<ptrdiff_t>(lx) * r + 64);
    for (int r = 0; r <= h / 2; ++r) {
        __builtin_prefetch(src[1] + static_cast<ptrdiff_t>(clx) * r + 32);
        __builtin_prefetch(src[2] + static_cast<ptrdiff_t>(clx) * r + 32);
    }
}

// The standard's choice of predictions for a macroblock of bs x bs (at the decode's scale): the
// reference pictures, field selects and vectors of each motion type, handed to frameP for a frame
// prediction (rows of a frame picture, or of one field in a field picture) of height h from row py,
// and to fieldP for a field prediction of a frame picture (its vector halved to field units, as
// field vectors of frame pictures are stored doubled). Both take the components to predict: at
// 1/8 scale a half-height prediction has no chroma row, so the macroblock's chroma is predicted
// once, from the first vector, over the whole block.
template <int bs, typename FrameFn, typename FieldFn>
[[gnu::always_inline]] inline void CMpegVideoDecoder::FormPredictions(const SMacroblock& mb, int y, FrameFn frameP,
                                                                      FieldFn fieldP)
{
    constexpr bool tinyChroma = bs / 2 / 2 == 0;
    constexpr int lumaOnly = tinyChroma ? 1 : 3;
    const bool frame = m_pictureStructure == 3;
    const int bottom = m_pictureStructure == 2 ? 1 : 0;
    auto fieldRef = [&](int f) -> const SPlaneSet& {
        return m_pictureCodingType == 2 && m_secondField && f != bottom ? m_backward : m_forward;
    };
    int average = 0;
    if ((mb.type & 8) || m_pictureCodingType == 2) {
        const SPlaneSet& F = m_forward;
        const int* m0 = mb.pmv[0][0];
        const int* m1 = mb.pmv[1][0];
        const int f00 = mb.fieldSelect[0][0], f10 = mb.fieldSelect[1][0];
        const int motion = (mb.type & 8) ? mb.motionType : (frame ? 2 : 1);
        if (frame) {
            if (motion == 2) {
                frameP(F, 0, 0, bs, y, m0[0], m0[1], 0, 3);
            } else if (motion == 1) {
                fieldP(F, f00, 0, m0[0], m0[1] >> 1, 0, lumaOnly);
                fieldP(F, f10, 1, m1[0], m1[1] >> 1, 0, lumaOnly);
                if (tinyChroma)
                    frameP(F, 0, 0, bs, y, m0[0], m0[1], 0, 2);
            } else if (motion == 3) {
                int dmv[2][2];
                DualPrimeVectors(dmv, mb.dmvector, m0[0], m0[1] >> 1);
                fieldP(F, 0, 0, m0[0], m0[1] >> 1, 0, lumaOnly);
                fieldP(F, 1, 0, dmv[0][0], dmv[0][1], 1, lumaOnly);
                fieldP(F, 1, 1, m0[0], m0[1] >> 1, 0, lumaOnly);
                fieldP(F, 0, 1, dmv[1][0], dmv[1][1], 1, lumaOnly);
                if (tinyChroma)
                    frameP(F, 0, 0, bs, y, m0[0], m0[1], 0, 2);
            } else {
                m_status = 5;
            }
        } else {
            if (motion == 1) {
                frameP(fieldRef(f00), f00, bottom, bs, y, m0[0], m0[1], 0, 3);
            } else if (motion == 2) {
                frameP(fieldRef(f00), f00, bottom, bs / 2, y, m0[0], m0[1], 0, lumaOnly);
                frameP(fieldRef(f10), f10, bottom, bs / 2, y + bs / 2, m1[0], m1[1], 0, lumaOnly);
                if (tinyChroma)
                    frameP(fieldRef(f00), f00, bottom, bs, y, m0[0], m0[1], 0, 2);
            } else if (motion == 3) {
                int dmv[2][2];
                DualPrimeVectors(dmv, mb.dmvector, m0[0], m0[1]);
                const SPlaneSet& opposite = m_secondField ? m_backward : m_forward;
                frameP(F, bottom, bottom, bs, y, m0[0], m0[1], 0, 3);
                frameP(opposite, 1 - bottom, bottom, bs, y, dmv[0][0], dmv[0][1], 1, 3);
            } else {
                m_status = 5;
            }
        }
        average = 1;
    }
    if (mb.type & 4) {
        const SPlaneSet& B = m_backward;
        const int* u0 = mb.pmv[0][1];
        const int* u1 = mb.pmv[1][1];
        const int f01 = mb.fieldSelect[0][1], f11 = mb.fieldSelect[1][1];
        if (frame) {
            if (mb.motionType == 2) {
                frameP(B, 0, 0, bs, y, u0[0], u0[1], average, 3);
            } else {
                fieldP(B, f01, 0, u0[0], u0[1] >> 1, average, lumaOnly);
                fieldP(B, f11, 1, u1[0], u1[1] >> 1, average, lumaOnly);
                if (tinyChroma)
                    frameP(B, 0, 0, bs, y, u0[0], u0[1], average, 2);
            }
        } else {
            if (mb.motionType == 1) {
                frameP(B, f01, bottom, bs, y, u0[0], u0[1], average, 3);
            } else if (mb.motionType == 2) {
                frameP(B, f01, bottom, bs / 2, y, u0[0], u0[1], average, lumaOnly);
                frameP(B, f11, bottom, bs / 2, y + bs / 2, u1[0], u1[1], average, lumaOnly);
                if (tinyChroma)
                    frameP(B, f01, bottom, bs, y, u0[0], u0[1], average, 2);
            } else {
                m_status = 5;
            }
        }
    }
}

template <bool c422>
void CMpegVideoDecoder::ReconstructFullSize(const SMacroblock& mb)
{
    const int x = mb.column * 16;
    const int y = mb.row * 16;
    const bool frame = m_pictureStructure == 3;
    const int sw = m_scaledWidth;
    if (!(mb.type & 1)) {
        // Rows of a frame picture are sw apart, of a field 2 sw; field vectors of frame pictures
        // are stored doubled and come here halved to field units.
        FormPredictions<16>(
            mb, y,
            [&](const SPlaneSet& source, int sfield, int dfield, int h, int py, int vx, int vy, int average, int)
                __attribute__((always_inline)) {
                    const int lx = frame ? sw : 2 * sw;
                    // 4:2:2 chroma has the luma's rows: only its horizontal vector is halved.
                    if (c422)
                        PredictClamped(source, sfield, dfield, lx, lx, 16, h, x, py, vx, vy, vx / 2, vy, average, 3);
                    else
                        PredictFullSize(source, sfield, dfield, lx, h, x, py, vx, vy, average);
                },
            [&](const SPlaneSet& source, int sfield, int dfield, int vx, int vy, int average, int)
                __attribute__((always_inline)) {
                    if (c422)
                        PredictClamped(source, sfield, dfield, 2 * sw, 2 * sw, 16, 8, x, y >> 1, vx, vy, vx / 2, vy,
                                       average, 3);
                    else
                        PredictFullSize(source, sfield, dfield, 2 * sw, 8, x, y >> 1, vx, vy, average);
                });
    }
    // The macroblock's rows must lie inside the frame (field rows count double).
    const int rowsNeeded = frame ? y + 16 : 2 * (y + 16);
    if (x + 16 > m_scaledWidth || rowsNeeded > m_scaledHeight)
        ThrowMpegInternalError();
    StoreMacroblockBlocks<0, c422>(x, y, mb.dctType, (mb.type & 1) ? 0 : 1);
}

void CMpegVideoDecoder::PredictClamped(const SPlaneSet& source, int sfield, int dfield, int lx, int lx2, int w, int h,
                                       int x, int y, int dx, int dy, int cdx, int cdy, int average, int components)
{
    SMpegPlanes src{{source.p[0], source.p[1], source.p[2]}, m_scaledWidth, m_scaledHeight, m_chromaWidth,
                    m_chromaHeight};
    SMpegPlanes dst{{m_current->p[0], m_current->p[1], m_current->p[2]}, m_scaledWidth, m_scaledHeight,
                    m_chromaWidth, m_chromaHeight};
    FormPrediction(*m_kernels, src, sfield, dst, dfield, lx, lx2, w, h, x, y, dx, dy, average, m_chromaFormat,
                   components, cdx, cdy, m_shift + 1);
}

namespace {

// How a reduced prediction addresses the rows of a plane: lines of one row, or of two in a field
// picture (each field's rows), starting at row 0 or 1 (the field select); the predicted rows one
// line apart, or two where a frame picture's field is predicted in the rows of its parity.
enum EReducedRows
{
    kFrameRows,
    kFieldRowsOfFrame,
    kFieldPictureRows,
};

inline uint8_t ClampSample(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

template <int s, int kind, bool half, bool c422>
[[gnu::always_inline]] inline void CMpegVideoDecoder::PredictReduced(const SPlaneSet& source, int sfield, int dfield,
                                                                     int x, int y, int dx, int dy, int cdx, int cdy,
                                                                     int average, int components)
{
    // The bilinear prediction of a reduced frame of one macroblock's width (vectors with s + 1
    // fraction bits: dx, dy the full-size vector in half samples, cdx, cdy the standard's chroma
    // vector), each component as the clamping path makes it: a source region outside the plane is
    // moved to its nearest position inside, a region that cannot fit or a destination outside the
    // plane is left out.
    constexpr int precision = s + 1;
    constexpr int fraction = (1 << precision) - 1;
    constexpr int one = 1 << precision;
    constexpr int shift = 2 * precision;
    constexpr int round = 1 << (shift - 1);
    constexpr int w = 16 >> s;
    constexpr int h = half ? w / 2 : w;
    constexpr int a = kind == kFieldPictureRows ? 2 : 1;
    constexpr int step = kind == kFieldRowsOfFrame ? 2 : 1;
    const int sw = m_scaledWidth;
    if (kind == kFrameRows && (sfield || dfield)) [[unlikely]] {
        PredictClamped(source, sfield, dfield, sw, sw, w, h, x, y, dx, dy, cdx, cdy, average, components);
        return;
    }
    const int so = sfield ? 1 : 0, dO = dfield ? 1 : 0;
    // The planes in locals: a store into a plane could otherwise be taken to change them.
    const uint8_t* const from[3] = {source.p[0], source.p[1], source.p[2]};
    uint8_t* const to[3] = {m_current->p[0], m_current->p[1], m_current->p[2]};
    // Component c, and c + 1 when `planes` is 2 (both chroma planes have the same geometry and
    // vector): planes pw wide and `rows` high whose lines (of a rows, from row so or dO) are lxc
    // bytes apart.
    auto run = [&]<int wc, int hc, int planes>(int c, int pw, int rows, int xc, int yc, int dxc, int dyc)
                   __attribute__((always_inline)) {
        constexpr int span = (hc - 1) * step; // lines from the first predicted row to the last
        const int fx = dxc & fraction, fy = dyc & fraction;
        const int xh = fx ? 1 : 0, yh = fy ? 1 : 0;
        const int sourceLines = (rows - so + a - 1) / a, destinationLines = (rows - dO + a - 1) / a;
        const int lastX = pw - wc - xh, lastY = sourceLines - 1 - span - yh;
        if (xc < 0 || yc < 0 || xc + wc > pw || yc + span >= destinationLines || lastX < 0 || lastY < 0)
            [[unlikely]] return;
        const int sx = std::clamp(xc + (dxc >> precision), 0, lastX);
        const int sy = std::clamp(yc + (dyc >> precision), 0, lastY);
        const ptrdiff_t lxc = static_cast<ptrdiff_t>(a) * pw, lx2c = step * lxc;
        const ptrdiff_t fromOffset = so * pw + lxc * sy + sx, toOffset = dO * pw + lxc * yc + xc;
        if constexpr (wc > 2) {
            for (int k = 0; k < planes; ++k)
                m_kernels->predictBilinear(to[c + k] + toOffset, from[c + k] + fromOffset, static_cast<int>(lxc),
                                           static_cast<int>(lx2c), wc, hc, fx, fy, precision, average);
        } else {
            // The one- and two-sample predictions cost less than a call: the plain kernel's
            // arithmetic, a tap of zero weight read at the sample itself.
            const int w00 = (one - fx) * (one - fy), w01 = fx * (one - fy), w10 = (one - fx) * fy, w11 = fx * fy;
            const ptrdiff_t below = yh * lxc;
            for (int k = 0; k < planes; ++k) {
                const uint8_t* src = from[c + k] + fromOffset;
                uint8_t* dst = to[c + k] + toOffset;
                for (int r = 0; r < hc; ++r, src += lx2c, dst += lx2c)
                    for (int i = 0; i < wc; ++i) {
                        const int p = (w00 * src[i] + w01 * src[i + xh] + w10 * src[i + below]
                                       + w11 * src[i + below + xh] + round)
                                      >> shift;
                        dst[i] = static_cast<uint8_t>(average ? (dst[i] + p + 1) >> 1 : p);
                    }
            }
        }
    };
    if (components & 1)
        run.template operator()<w, h, 1>(0, sw, m_scaledHeight, x, y, dx, dy);
    if constexpr (c422) {
        if (components & 2)
            run.template operator()<w / 2, h, 2>(1, m_chromaWidth, m_chromaHeight, x / 2, y, cdx, cdy);
    } else if constexpr (h / 2 > 0) {
        if (components & 2)
            run.template operator()<w / 2, h / 2, 2>(1, m_chromaWidth, m_chromaHeight, x / 2, y / 2, cdx, cdy);
    }
}

template <int s, bool c422>
void CMpegVideoDecoder::ReconstructReduced(const SMacroblock& mb)
{
    constexpr int bs = 16 >> s;
    const int x = mb.column * bs;
    const int y = mb.row * bs;
    const bool frame = m_pictureStructure == 3;
    // The chroma's vertical vector: the standard's halved toward zero, or 4:2:2's the luma's.
    auto cvy = [](int vy) { return c422 ? vy : vy / 2; };
    // A frame prediction (rows of a frame picture, or of one field in a field picture) of the
    // macroblock's height, or of half of it.
    auto predict = [&](const SPlaneSet& source, int sfield, int dfield, int h, int py, int vx, int vy, int average,
                       int components) __attribute__((always_inline)) {
        const int cdy = cvy(vy);
        if (frame) {
            if (h == bs)
                PredictReduced<s, kFrameRows, false, c422>(source, sfield, dfield, x, py, vx, vy, vx / 2, cdy,
                                                           average, components);
            else
                PredictReduced<s, kFrameRows, true, c422>(source, sfield, dfield, x, py, vx, vy, vx / 2, cdy,
                                                          average, components);
        } else {
            if (h == bs)
                PredictReduced<s, kFieldPictureRows, false, c422>(source, sfield, dfield, x, py, vx, vy, vx / 2,
                                                                  cdy, average, components);
            else
                PredictReduced<s, kFieldPictureRows, true, c422>(source, sfield, dfield, x, py, vx, vy, vx / 2,
                                                                 cdy, average, components);
        }
    };
    // A field prediction of a frame picture. A reduced frame has no fields: each of its rows mixes
    // both. The field vector becomes the frame displacement it stands for (field lines count two
    // rows, the parity change one) and is scaled like any frame vector; the rows of the
    // destination's parity are predicted with it.
    auto fieldPrediction = [&](const SPlaneSet& source, int sfield, int dfield, int vx, int vy, int average,
                               int components) __attribute__((always_inline)) {
        const int frameVy = 2 * vy + 2 * (sfield - dfield);
        const int chromaFrameVy = 2 * cvy(vy) + 2 * (sfield - dfield);
        PredictReduced<s, kFieldRowsOfFrame, true, c422>(source, dfield, dfield, x, y, vx, frameVy, vx / 2,
                                                         chromaFrameVy, average, components);
    };

    if (!(mb.type & 1))
        FormPredictions<bs>(mb, y, predict, fieldPrediction);

    // The macroblock's rows must lie inside the frame (field rows count double).
    const int rowsNeeded = frame ? y + bs : 2 * (y + bs);
    if (x + bs > m_scaledWidth || rowsNeeded > m_scaledHeight)
        ThrowMpegInternalError();
    const int add = (mb.type & 1) ? 0 : 1;
    if (!mb.dctType || !frame) {
        StoreMacroblockBlocks<s, c422>(x, y, 0, add);
        return;
    }
    if constexpr (s == 3) {
        // At 1/8 size every block is its DC alone, (dc + 4) >> 3 (an empty block's DC is 0): each
        // luma sample is the mean of its top- and bottom-field blocks, stored here, and the blocks
        // are left cleared.
        constexpr int blockCount = c422 ? 8 : 6;
        int v[8];
        for (int b = 0; b < blockCount; ++b) {
            int16_t* block = Block(b);
            v[b] = std::clamp((block[0] + 4) >> 3, -256, 255);
            block[0] = 0;
            m_blockShape[b] = kBlockEmpty;
        }
        const int left = (v[0] + v[2] + 1) >> 1, right = (v[1] + v[3] + 1) >> 1;
        const ptrdiff_t L = m_scaledWidth, C = m_chromaWidth;
        uint8_t* const luma = m_current->p[0] + L * y + x;
        auto put = [&](uint8_t* dst, int value) { *dst = ClampSample((add ? *dst : 128) + value); };
        put(luma, left);
        put(luma + 1, right);
        put(luma + L, left);
        put(luma + L + 1, right);
        if constexpr (c422) {
            // The chroma's two rows mix both fields like the luma's.
            const int cb = (v[4] + v[6] + 1) >> 1, cr = (v[5] + v[7] + 1) >> 1;
            uint8_t* const u = m_current->p[1] + C * y + x / 2;
            uint8_t* const w = m_current->p[2] + C * y + x / 2;
            put(u, cb);
            put(u + C, cb);
            put(w, cr);
            put(w + C, cr);
        } else {
            put(m_current->p[1] + C * (y / 2) + x / 2, v[4]);
            put(m_current->p[2] + C * (y / 2) + x / 2, v[5]);
        }
    } else {
        StoreFieldBlocksReduced<s, c422>(x, y, add);
    }
}

template <int s, bool c422>
void CMpegVideoDecoder::StoreFieldBlocksReduced(int x, int y, int add)
{
    constexpr int n = 8 >> s;
    // Field-coded blocks: each block is transformed to n x n (a lone DC is a flat block at every
    // size: the transforms give (dc + 4) >> 3), then, as a reduced row covers rows of both fields,
    // the two fields' rows are averaged into frame-coded blocks (top field in blocks 0 and 1,
    // bottom in 2 and 3; each field row spans two rows of the reduced macroblock).
    // 4:2:2 chroma is field-coded too: top field in blocks 4 and 5, bottom in 6 and 7.
    constexpr int blockCount = c422 ? 8 : 6;
    int16_t* blocks[8];
    int storeMask = 0;
    for (int b = 0; b < blockCount; ++b) {
        blocks[b] = Block(b);
        switch (m_blockShape[b]) {
        case kBlockEmpty:
            // Nothing to add to the prediction (an intra block always has its DC).
            if (!add)
                storeMask |= 1 << b;
            continue;
        case kBlockDcOnly: {
            const int16_t value = static_cast<int16_t>(std::clamp((blocks[b][0] + 4) >> 3, -256, 255));
            std::fill(blocks[b], blocks[b] + n * n, value);
            break;
        }
        default:
            if constexpr (s == 1)
                m_kernels->idct4x4(blocks[b]);
            else
                m_kernels->idct2x2(blocks[b]);
            break;
        }
        storeMask |= 1 << b;
    }
    constexpr int pairs[4] = {0, 1, 4, 5}; // the top field's block of each pair; the bottom's is 2 on
    for (int k = 0; k < (c422 ? 4 : 2); ++k) {
        const int half = pairs[k];
        int16_t* top = blocks[half];
        int16_t* bottomField = blocks[half + 2];
        int16_t merged[2][n * n];
        for (int r = 0; r < 2 * n; ++r)
            for (int c = 0; c < n; ++c) {
                const int j = r / 2;
                merged[r / n][(r % n) * n + c] = static_cast<int16_t>((top[j * n + c] + bottomField[j * n + c] + 1) >> 1);
            }
        std::copy(merged[0], merged[0] + n * n, top);
        std::copy(merged[1], merged[1] + n * n, bottomField);
        m_blockShape[half] = m_blockShape[half + 2] = kBlockFull;
    }
    storeMask |= c422 ? 0xFF : 0xF;
    const ptrdiff_t L = m_scaledWidth, C = m_chromaWidth;
    const ptrdiff_t chroma = C * (c422 ? y : y / 2) + x / 2;
    uint8_t* const destinations[8] = {m_current->p[0] + L * y + x,       m_current->p[0] + L * y + x + n,
                                      m_current->p[0] + L * (y + n) + x, m_current->p[0] + L * (y + n) + x + n,
                                      m_current->p[1] + chroma,          m_current->p[2] + chroma,
                                      m_current->p[1] + chroma + C * n,  m_current->p[2] + chroma + C * n};
    for (int b = 0; b < blockCount; ++b)
        if ((storeMask >> b) & 1)
            m_kernels->storeBlock(destinations[b], static_cast<int>(b < 4 ? L : C), blocks[b], n, add);
}

template <int s, bool c422>
void CMpegVideoDecoder::StoreMacroblockBlocks(int x, int y, int dctType, int add)
{
    // The block store (4:2:0) of a macroblock whose blocks go to the frame as they are (all but the
    // field-coded ones of frame pictures at reduced sizes): each block is transformed and stored by
    // one kernel that leaves it cleared, so no clearing follows; at 1/8 size the lone DC is stored
    // here.
    constexpr int n = 8 >> s;
    const MpegIdctStoreFn transformAndStore = m_kernels->idctStore[s];
    const ptrdiff_t L = m_scaledWidth, C = m_chromaWidth;
    // Where the first luma block starts, the row step inside a block and the distance to the
    // lower two luma blocks: field pictures store into every other row, field DCT interleaves the
    // two upper and the two lower blocks; 4:2:0 chroma is frame-coded in a frame picture.
    // 4:2:2 chroma has the luma's rows: its upper and lower blocks (4, 5 and 6, 7) lie like the
    // luma's, field DCT included.
    constexpr int blockCount = c422 ? 8 : 6;
    const int cy = c422 ? y : y / 2;
    ptrdiff_t luma = L * y + x, chroma = C * cy + x / 2, lower = L * n, chromaLower = C * n;
    ptrdiff_t lumaStep = L, chromaStep = C;
    if (m_pictureStructure != 3) {
        const int bottom = m_pictureStructure == 2 ? 1 : 0;
        luma = bottom * L + 2 * L * y + x;
        chroma = bottom * C + 2 * C * cy + x / 2;
        lumaStep = 2 * L;
        chromaStep = 2 * C;
        lower = 2 * L * n;
        chromaLower = 2 * C * n;
    } else if (dctType) {
        lumaStep = 2 * L;
        lower = L;
        if (c422) {
            chromaStep = 2 * C;
            chromaLower = C;
        }
    }
    uint8_t* const destinations[8] = {m_current->p[0] + luma,         m_current->p[0] + luma + n,
                                      m_current->p[0] + luma + lower, m_current->p[0] + luma + lower + n,
                                      m_current->p[1] + chroma,       m_current->p[2] + chroma,
                                      m_current->p[1] + chroma + chromaLower, m_current->p[2] + chroma + chromaLower};
    for (int b = 0; b < blockCount; ++b) {
        uint8_t* dst = destinations[b];
        int16_t* block = Block(b);
        const uint8_t shape = m_blockShape[b];
        m_blockShape[b] = kBlockEmpty;
        if (shape == kBlockEmpty && add)
            continue; // nothing to add to the prediction; an intra block always has its DC
        if constexpr (s == 3) {
            // The DC alone, rounded like the transforms, which give (dc + 4) >> 3 for it.
            dst[0] = ClampSample((add ? dst[0] : 128) + ((block[0] + 4) >> 3));
            block[0] = 0;
        } else {
            const int step = static_cast<int>(b < 4 ? lumaStep : chromaStep);
            if (shape == kBlockDcOnly) {
                // A lone DC is a flat block at every size: the transforms give (dc + 4) >> 3.
                alignas(16) int16_t flat[n * n];
                std::fill(flat, flat + n * n, static_cast<int16_t>(std::clamp((block[0] + 4) >> 3, -256, 255)));
                m_kernels->storeBlock(dst, step, flat, n, add);
                block[0] = 0;
            } else {
                transformAndStore(dst, step, block, add);
            }
        }
    }
}

void CMpegVideoDecoder::ReconstructMacroblock(const SMacroblock& mb)
{
    try {
        switch (m_shift) {
        // One branch per macroblock on the chroma format; the 4:2:0 paths are as they were.
        case 0: m_chromaFormat == 2 ? ReconstructFullSize<true>(mb) : ReconstructFullSize<false>(mb); break;
        case 1: m_chromaFormat == 2 ? ReconstructReduced<1, true>(mb) : ReconstructReduced<1, false>(mb); break;
        case 2: m_chromaFormat == 2 ? ReconstructReduced<2, true>(mb) : ReconstructReduced<2, false>(mb); break;
        default: m_chromaFormat == 2 ? ReconstructReduced<3, true>(mb) : ReconstructReduced<3, false>(mb); break;
        }
    } catch (...) {
        ThrowMpegInternalError();
    }
}
