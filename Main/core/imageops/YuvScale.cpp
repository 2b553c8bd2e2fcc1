/*
 * Shrinks planar pictures so that each output sample is the mean of the source area it covers,
 * weighted by overlap. Source rows stream from top to bottom through one scaler per plane, which
 * first reduces a row across, then adds it to the output row being built and writes that row out
 * when its area is complete. One entry point reads a locked picture, the other pulls its rows from
 * a callback; both refuse any enlargement, which the row logic depends on.
 */
#include "Main/core/imageops/YuvScale.h"

#include "Main/core/image/PixelLock.h"
#include "Main/core/image/Yuv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Rounds halves up, 127.5 to 128, and clamps before the cast, which would otherwise be undefined
// for values outside a byte.
uint8_t RoundSample(double v)
{
    if (v < 0)
        return 0;
    if (v > 254.5)
        return 255;
    return static_cast<uint8_t>(std::floor(v + 0.5));
}

// Streams the rows of one plane through an exact box filter. Source unit k covers [k x d, (k+1) x
// d) and output unit j covers [j x s, (j+1) x s) on a common integer grid, so every weight is an
// exact overlap and every output divides by s.
class CBoxPlaneScaler
{
public:
    CBoxPlaneScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight, uint8_t* out, int outPitch)
        : sw(srcWidth), sh(srcHeight), dw(dstWidth), dh(dstHeight), output(out), pitch(outPitch),
          reduced(dstWidth), current(dstWidth, 0.0), next(dstWidth, 0.0)
    {
    }

    // Call once per source row, in order. Shrinking 5 rows to 2, each source row covers 2 units
    // and each output row 5: rows 0 and 1 add 2 units each, and row 2 splits into 1 unit for the
    // first output row and 1 for the second.
    void AddRow(const uint8_t* row)
    {
        // Surplus rows are ignored, so a caller that feeds too many cannot write past the plane.
        if (outRow >= dh || inRow >= sh)
            return;
        Reduce(row);
        const int64_t start = int64_t(inRow) * dh, end = start + dh;
        const int64_t rowEnd = int64_t(outRow + 1) * sh;
        const int64_t inCurrent = std::min(end, rowEnd) - start;
        for (int x = 0; x < dw; ++x)
            current[x] += inCurrent * reduced[x];
        // One test is enough because dh is at most sh: a source row is then no taller than an
        // output row and can complete only one.
        if (end >= rowEnd) {
            for (int x = 0; x < dw; ++x)
                next[x] += (end - rowEnd) * reduced[x];
            Emit();
        }
        ++inRow;
    }

private:
    void Reduce(const uint8_t* row)
    {
        for (int x = 0; x < dw; ++x) {
            const int64_t a = int64_t(x) * sw, b = a + sw;
            double sum = 0;
            // Going from 3 samples to 2, output 0 covers units 0 to 3 and takes 2 parts of sample
            // 0 and 1 part of sample 1, divided by 3.
            for (int64_t k = a / dw; k < sw && k * dw < b; ++k)
                sum += double(std::min(b, (k + 1) * dw) - std::max(a, k * dw)) * row[k];
            reduced[x] = sum / sw;
        }
    }

    // The vertical weights of a finished row add up to sh, hence the division.
    void Emit()
    {
        uint8_t* out = output + static_cast<ptrdiff_t>(outRow) * pitch;
        for (int x = 0; x < dw; ++x)
            out[x] = RoundSample(current[x] / sh);
        // The share carried over becomes the start of the following row; the old sums must be
        // swapped away before they are cleared.
        current.swap(next);
        std::fill(next.begin(), next.end(), 0.0);
        ++outRow;
    }

    int sw, sh, dw, dh;
    uint8_t* output;
    int pitch;
    std::vector<double> reduced, current, next;
    int inRow = 0, outRow = 0;
};

// Each side is tested by itself, so a picture that shrinks one way and grows the other is refused.
// Equal sides pass.
bool Shrinks(const CYUV* d, int sw, int sh)
{
    return d->width > 0 && d->height > 0 && d->width <= sw && d->height <= sh;
}

} // namespace

int ScaleYuvImageArea(CYUV* destination, CYUV* source)
{
    if (!destination || !source || destination->format != source->format ||
        !Shrinks(destination, source->width, source->height))
        return 0;
    CPixelLock d(destination), s(source);
    if (!d.bits || !s.bits)
        return 0;
    CBoxPlaneScaler luma(source->width, source->height, destination->width, destination->height, d.bits,
                         destination->yPitch);
    for (int y = 0; y < source->height; ++y)
        luma.AddRow(s.bits + static_cast<ptrdiff_t>(y) * source->yPitch);
    if (source->format == eYuvGrey)
        return 1;
    // Chroma is scaled from its own dimensions, with the pitch taken as the plane's width.
    const int scw = source->uPitch, sch = source->ChromaHeight();
    const int dcw = destination->uPitch, dch = destination->ChromaHeight();
    for (int plane = 0; plane < 2; ++plane) {
        // The planes lie one after another: Y, then U after ySize bytes, then V after a further
        // uSize.
        const uint8_t* sp = s.bits + source->ySize + (plane ? source->uSize : 0);
        uint8_t* dp = d.bits + destination->ySize + (plane ? destination->uSize : 0);
        CBoxPlaneScaler chroma(scw, sch, dcw, dch, dp, dcw);
        for (int y = 0; y < sch; ++y)
            chroma.AddRow(sp + static_cast<ptrdiff_t>(y) * scw);
    }
    return 1;
}

void ScaleYuvRowsArea(int srcWidth, int srcHeight, CYUV* destination, ScaleRowSource source, void* user)
{
    if (!destination || !source || srcWidth <= 0 || srcHeight <= 0 || !Shrinks(destination, srcWidth, srcHeight))
        return;
    CPixelLock d(destination);
    if (!d.bits)
        return;
    const eYuvFormat format = destination->format;
    const bool chroma = format != eYuvGrey;
    // Asks how many chroma rows two picture rows have; one means that chroma is halved vertically.
    const bool halfRows = YuvChromaHeight(format, 2) == 1;
    CBoxPlaneScaler luma(srcWidth, srcHeight, destination->width, destination->height, d.bits, destination->yPitch);
    const int scw = YuvChromaWidth(format, srcWidth), sch = YuvChromaHeight(format, srcHeight);
    CBoxPlaneScaler u(scw, sch, destination->uPitch, destination->ChromaHeight(), d.bits + destination->ySize,
                      destination->uPitch);
    CBoxPlaneScaler v(scw, sch, destination->uPitch, destination->ChromaHeight(),
                      d.bits + destination->ySize + destination->uSize, destination->vPitch);
    std::vector<uint8_t> buffer(static_cast<size_t>(srcWidth) + 3);
    for (int y = 0; y < srcHeight; ++y) {
        // Reset for each row, since the callback may fill the buffer or point rows[0] at its own
        // memory. It gets no chroma memory and must set those two pointers itself.
        uint8_t* rows[3] = {buffer.data(), nullptr, nullptr};
        source(user, rows, y);
        luma.AddRow(rows[0]);
        // With halved chroma, 6 source rows feed chroma rows 0, 2 and 4 only. A row for which the
        // callback sets no chroma is skipped in both planes, which keeps U and V in step.
        if (chroma && rows[1] && rows[2] && (!halfRows || y % 2 == 0)) {
            u.AddRow(rows[1]);
            v.AddRow(rows[2]);
        }
    }
    // The last row is requested a second time and the result dropped, so the callback runs
    // srcHeight + 1 times and has to accept the repeat.
    uint8_t* rows[3] = {buffer.data(), nullptr, nullptr};
    source(user, rows, srcHeight - 1);
}

const KernelTable<ScaleYuvImageKernel> g_scaleYuvImageKernels{ScaleYuvImageArea, ScaleYuvImageArea, ScaleYuvImageArea};
const KernelTable<ScaleYuvRowsKernel> g_scaleYuvRowsKernels{ScaleYuvRowsArea, ScaleYuvRowsArea, ScaleYuvRowsArea};
