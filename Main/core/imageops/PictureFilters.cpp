/*
 * Filters that read one locked picture and write another, pixel by pixel or through row kernels
 * picked by processor level. Apart from the quarter turn, which builds and returns a picture of
 * its own, they open both pictures through one helper that also works out the shared size and the
 * bytes per pixel, and they draw nothing when it refuses. Filters that look at neighbouring pixels
 * also refuse a picture filtered onto itself, so that their reads come from unchanged pixels.
 * Simple colour changes are first worked out as a table or a fixed-point matrix. The helper
 * unlocks when it leaves scope, so early returns need no clean-up.
 */
#include "Main/core/imageops/PictureFilters.h"

#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/kernels/FilterKernels.h"
#include "Main/core/util/CpuInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Both pictures locked for a filter; `ok` is false (and the filter draws nothing) when either does
// not lock, has no pixels, or the depths are not the filter's.
class CFilterPair
{
public:
    // A picture filtered onto itself is locked once and dst takes the address of src; the
    // destructor matches this with a single Unlock. A null picture leaves both ok and m_locked
    // false, so nothing is unlocked either.
    CFilterPair(CImageBase* source, CImageBase* destination) : m_src(source), m_dst(destination)
    {
        if (!source || !destination)
            return;
        HRESULT a = source->Lock(&src);
        HRESULT b = destination == source ? a : destination->Lock(&dst);
        if (destination == source)
            dst = src;
        // Set whatever the two calls answered: the destructor calls Unlock after a failed Lock
        // too.
        m_locked = true;
        const bool depthOk = (source->bpp == 24 || source->bpp == 32) && destination->bpp == source->bpp;
        // Equal depths of 24 or 32 bits mean that one n, 3 or 4, serves to step through both
        // pictures.
        ok = SUCCEEDED(a) && SUCCEEDED(b) && src && dst && depthOk;
        // Pictures of different sizes are worked on over the part they share, from the first row
        // and column: 100 x 50 onto 80 x 60 gives 80 x 50.
        width = std::min(source->width, destination->width);
        height = std::min(source->height, destination->height);
        n = source->bpp / 8;
        ok = ok && width > 0 && height > 0;
    }
    ~CFilterPair()
    {
        if (!m_locked)
            return;
        m_src->Unlock();
        if (m_dst != m_src)
            m_dst->Unlock();
    }
    CFilterPair(const CFilterPair&) = delete;
    CFilterPair& operator=(const CFilterPair&) = delete;

    // The row number is widened before the multiplication, so the offset into a large picture is
    // not worked out in int.
    const std::uint8_t* SrcRow(int y) const { return src + static_cast<std::ptrdiff_t>(y) * m_src->pitch; }
    std::uint8_t* DstRow(int y) const { return dst + static_cast<std::ptrdiff_t>(y) * m_dst->pitch; }
    const std::uint8_t* SrcPixel(int x, int y) const { return SrcRow(y) + static_cast<std::ptrdiff_t>(x) * n; }
    std::uint8_t* DstPixel(int x, int y) const { return DstRow(y) + static_cast<std::ptrdiff_t>(x) * n; }

    std::uint8_t* src = nullptr;
    std::uint8_t* dst = nullptr;
    int width = 0;
    int height = 0;
    int n = 0;
    bool ok = false;

private:
    CImageBase* m_src;
    CImageBase* m_dst;
    bool m_locked = false;
};

std::uint8_t Clamp255(long long v)
{
    return static_cast<std::uint8_t>(std::clamp<long long>(v, 0, 255));
}

// Applies a table to the three colour bytes of every pixel.
void MapColourBytes(CFilterPair& p, const std::array<std::uint8_t, 256>& table)
{
    // An output byte depends only on the source byte at the same place, so the two pictures may be
    // one. The fourth byte of a 32-bit pixel is not copied: the destination keeps its own.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const std::uint8_t* s = p.SrcPixel(x, y);
            std::uint8_t* d = p.DstPixel(x, y);
            d[0] = table[s[0]];
            d[1] = table[s[1]];
            d[2] = table[s[2]];
        }
}

// Tone curve T(a, b, c): a power curve (exponent 1 - (a - 128) / 255) from c up to 255 - b.
std::array<std::uint8_t, 256> ToneCurve(int a, int b, int c)
{
    std::array<std::uint8_t, 256> table{};
    const double exponent = 1.0 - (a - 128) / 255.0;
    // The curve is scaled to the span 255 - b - c, rounded by the added 0.5 and lifted by c. For
    // ToneCurve(180, 0, 70), entry 128 is 70 + 107 = 177.
    for (int i = 0; i < 256; ++i)
        table[i] = Clamp255(c + static_cast<long long>(std::pow(i / 255.0, exponent) * (255 - b - c) + 0.5));
    return table;
}

} // namespace

void InvertImage(CImageBase* source, CImageBase* destination)
{
    CFilterPair p(source, destination);
    if (!p.ok)
        return;
    InvertRowKernel* invert = g_invertRowKernels[CCpuInfo().level];
    for (int y = 0; y < p.height; ++y)
        invert(p.DstRow(y), p.SrcRow(y), p.width, p.n);
}

void ApplySepia(CImageBase* source, CImageBase* destination)
{
    CFilterPair p(source, destination);
    if (!p.ok)
        return;
    const auto red = ToneCurve(180, 0, 70);  // exponent 0.796, 70 to 255
    const auto blue = ToneCurve(70, 70, 0);  // exponent 1.227, 0 to 185
    // The grey of a colour sum (0 to 765) and its three toned bytes, looked up at once.
    std::array<std::array<std::uint8_t, 3>, 766> toned{};
    // Stored blue first. White (sum 765, grey 255) becomes blue 185, green 255, red 255; black
    // becomes blue 0, green 0, red 70.
    for (int sum = 0; sum < 766; ++sum)
    {
        const int grey = sum / 3;
        toned[sum] = {blue[grey], static_cast<std::uint8_t>(grey), red[grey]};
    }
    for (int y = 0; y < p.height; ++y)
    {
        const std::uint8_t* s = p.SrcRow(y);
        std::uint8_t* d = p.DstRow(y);
        // The sum is taken before the three bytes are written, so a pixel may overwrite itself. A
        // fourth byte is left alone.
        for (int x = 0; x < p.width; ++x, s += p.n, d += p.n)
            std::memcpy(d, toned[s[0] + s[1] + s[2]].data(), 3);
    }
}

void EqualizeImage(CImageBase* source, CImageBase* destination)
{
    CFilterPair p(source, destination);
    if (!p.ok)
        return;
    std::array<std::int64_t, 256> histogram{};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const std::uint8_t* s = p.SrcPixel(x, y);
            ++histogram[s[0]];
            ++histogram[s[1]];
            ++histogram[s[2]];
        }
    const std::int64_t total = std::int64_t{p.width} * p.height * 3;
    std::array<std::uint8_t, 256> table{};
    std::int64_t below = 0;
    // A value maps to the share of bytes strictly below it, scaled to 255, so the lowest value
    // present becomes 0. With half the bytes 0 and half 200, 200 becomes 127. The total is above 0
    // because p.ok demands at least one pixel, and below never exceeds it, so the result fits a
    // byte.
    for (int i = 0; i < 256; ++i)
    {
        table[i] = static_cast<std::uint8_t>(below * 255 / total);
        below += histogram[i];
    }
    MapColourBytes(p, table);
}

void ApplyEmboss(CImageBase* source, CImageBase* destination, int distance)
{
    CFilterPair p(source, destination);
    if (!p.ok || source == destination)
        return;
    // Held to half of each side: at 100 x 60 pixels a distance of 40 becomes 30, and the grey rows
    // then cover the whole picture. A negative distance counts as 0.
    const int n = std::max(0, std::min({distance, p.width / 2, p.height / 2}));
    // The top and bottom n rows and the first n columns have no partner: mid grey.
    auto flat = [&](std::uint8_t* d, int pixels) {
        for (int x = 0; x < pixels; ++x, d += p.n)
            d[0] = d[1] = d[2] = 128;
    };
    EmbossRowKernel* emboss = g_embossRowKernels[CCpuInfo().level];
    for (int y = 0; y < p.height; ++y)
    {
        // Rows under height - n are the ones whose partner row y + n still lies inside the
        // picture.
        if (y < n || y >= p.height - n)
        {
            flat(p.DstRow(y), p.width);
            continue;
        }
        flat(p.DstRow(y), n);
        // Each pixel against the one n to the left and n down.
        emboss(p.DstPixel(n, y), p.SrcPixel(n, y), p.SrcPixel(0, y + n), p.width - n, p.n);
    }
}

void ApplyOilPaint(CImageBase* source, CImageBase* destination, int radius)
{
    CFilterPair p(source, destination);
    if (!p.ok || source == destination)
        return;
    const int r = std::max(radius, 0);
    // The largest radius taken here is 7, whose window holds 15 x 15 = 225 pixels. Radius 8 would
    // need counts up to 289, too many for a byte, and goes to the int histograms further down.
    if ((2 * r + 1) * (2 * r + 1) <= 255) {
        // Each column's counts follow the window down the rows; a row kernel slides the window
        // across them. Byte counts hold a window of up to 15 x 15.
        constexpr int kCounts = 3 * kOilPaintLevels;
        std::vector<std::uint8_t> columns(static_cast<std::size_t>(p.width) * kCounts);
        // A sign of -1 is cast to 255, which takes one off a count modulo 256. Rows beyond the
        // picture stand for the nearest edge row, both when added and when removed, so the counts
        // stay balanced: with radius 2 the first window counts row 0 three times.
        auto addRow = [&](int y, int sign) {
            const std::uint8_t* s = p.SrcRow(std::clamp(y, 0, p.height - 1));
            std::uint8_t* counts = columns.data();
            for (int x = 0; x < p.width; ++x, s += p.n, counts += kCounts)
                for (int c = 0; c < 3; ++c)
                    counts[c * kOilPaintLevels + (s[c] >> 3)] += static_cast<std::uint8_t>(sign);
        };
        for (int dy = -r; dy <= r; ++dy)
            addRow(dy, 1);
        OilPaintRowKernel* row = g_oilPaintRowKernels[CCpuInfo().level];
        for (int y = 0; y < p.height; ++y) {
            // Moves the window down by one row. At y = 3 with radius 2, row 0 leaves and row 5
            // enters.
            if (y > 0) {
                addRow(y - r - 1, -1);
                addRow(y + r, 1);
            }
            row(p.DstRow(y), columns.data(), p.width, r, p.n);
        }
        return;
    }
    std::array<std::array<int, 32>, 3> histogram{};
    // Adds or removes one column of the window, 2r + 1 pixels high. Coordinates are clamped the
    // same way for both signs, so a removal takes off exactly what an earlier call put on.
    auto column = [&](int x, int y, int sign) {
        x = std::clamp(x, 0, p.width - 1);
        for (int dy = -r; dy <= r; ++dy)
        {
            const std::uint8_t* s = p.SrcPixel(x, std::clamp(y + dy, 0, p.height - 1));
            for (int c = 0; c < 3; ++c)
                histogram[c][s[c] >> 3] += sign;
        }
    };
    for (int y = 0; y < p.height; ++y)
    {
        for (auto& h : histogram)
            h.fill(0);
        // The histogram is built afresh for the window at the start of each row; from there on it
        // slides.
        for (int dx = -r; dx <= r; ++dx)
            column(dx, y, 1);
        for (int x = 0; x < p.width; ++x)
        {
            // Sliding touches two columns per pixel instead of the whole window, which matters at
            // the large radii that come here.
            if (x > 0)
            {
                column(x - r - 1, y, -1);
                column(x + r, y, 1);
            }
            std::uint8_t* d = p.DstPixel(x, y);
            for (int c = 0; c < 3; ++c)
            {
                // The strict comparison lets the lowest of equally common bins win. The low three
                // bits are lost, so the brightest result is 31 * 8 = 248.
                int best = 0;
                for (int bin = 1; bin < 32; ++bin)
                    if (histogram[c][bin] > histogram[c][best])
                        best = bin;
                d[c] = static_cast<std::uint8_t>(best * 8);
            }
        }
    }
}

void ApplySharpen(CImageBase* source, CImageBase* destination, int strength)
{
    CFilterPair p(source, destination);
    if (!p.ok || source == destination || source->width < 16 || destination->height < 16)
        return;
    // The centre weight less eight times c is 256, so the >> 8 gives a flat area back unchanged.
    // At strength 128, c is 48 and centre is 640: a flat 100 yields 640 * 100 - 48 * 800 = 25600,
    // which is 100 again.
    const int c = strength * 96 >> 8;
    const int centre = 8 * (c + 32);
    const int w = p.width, h = p.height, b = p.n;
    // Border pixels: neighbours taken at clamped coordinates, full-precision products.
    auto border = [&](int x, int y) {
        const std::uint8_t* s = p.SrcPixel(x, y);
        std::uint8_t* d = p.DstPixel(x, y);
        for (int k = 0; k < 3; ++k)
        {
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy)
                        neighbours += p.SrcPixel(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1))[k];
            const int v = centre * s[k] - c * neighbours;
            d[k] = v < 0 ? 0 : v < 65536 ? static_cast<std::uint8_t>(v >> 8) : 255;
        }
        // The fourth byte is copied here, while the inner rows below run it through the sharpening
        // like the others.
        if (b == 4)
            d[3] = s[3];
    };
    for (int x = 0; x < w; ++x)
    {
        border(x, 0);
        border(x, h - 1);
    }
    for (int y = 1; y < h - 1; ++y)
    {
        border(0, y);
        border(w - 1, y);
    }
    // Inner pixels in the 16-bit arithmetic of the vector form, every byte of the pixel: products
    // modulo 65536, the difference floored at 0, then >> 6 and saturated.
    const auto D = static_cast<std::uint16_t>(((c + 32) >> 2) * 8);
    // D and E are a quarter of the border's weights with the remainder dropped, and D - 8 * E is
    // 64 for any c, which is what the shift by 6 needs to keep flat areas. At strength 256 they
    // are 256 and 24, and the largest product, 255 * 256 = 65280, still fits 16 bits.
    const auto E = static_cast<std::uint16_t>(c >> 2);
    const int level = CCpuInfo().level;
    const std::size_t n = static_cast<std::size_t>(w) * b;
    std::array<std::vector<std::int16_t>, 3> rows;
    for (auto& r : rows)
        r.resize(n);
    // Three widened rows are kept in rotation, row y in slot y % 3. Widening row y + 1 overwrites
    // row y - 2, which the inner loop no longer needs, so rows have to be visited in ascending
    // order.
    auto widen = [&](int y) { g_widenBytesKernels[level](rows[y % 3].data(), p.SrcRow(y), n); };
    widen(0);
    widen(1);
    for (int y = 1; y < h - 1; ++y)
    {
        widen(y + 1);
        // The pointers start one pixel in and the count leaves out two pixels, because the first
        // and last pixel of the row were drawn by border.
        g_sharpenRowKernels[level](p.DstRow(y) + b, rows[(y - 1) % 3].data() + b, rows[y % 3].data() + b,
                                   rows[(y + 1) % 3].data() + b, n - 2 * static_cast<std::size_t>(b), b, D, E);
    }
}

int ApplySoften(CImageBase* source, CImageBase* destination, int wide)
{
    // Checked before anything is locked; a null source also answers 8. An answer of 0 does not by
    // itself mean that something was drawn: it is also given when the pictures do not lock or are
    // the same.
    if (!source || source->width < 9 || source->height < 9)
        return 8;
    CFilterPair p(source, destination);
    if (!p.ok || source == destination)
        return 0;
    const int w = p.width, h = p.height, b = p.n;
    const int reach = wide ? 2 : 1;
    const int level = CCpuInfo().level;
    const std::size_t n = static_cast<std::size_t>(w) * b;
    // A source row widened to 16 bits with its edge pixels repeated `reach` times beyond each end.
    std::vector<std::int16_t> padded(n + 2 * static_cast<std::size_t>(reach) * b);
    // Points at the first real pixel, so negative offsets down to reach * b stay inside the
    // buffer.
    std::int16_t* row = padded.data() + static_cast<std::ptrdiff_t>(reach) * b;
    // The across pass of the rows the down pass needs, one slot per row of its window.
    const int window = 2 * reach + 1;
    std::vector<std::vector<std::int16_t>> across(window, std::vector<std::int16_t>(n));
    // The source row held by each slot, -1 for none. Rows y - reach to y + reach are at most
    // `window` consecutive rows and so fall into different slots, which keeps the pointers
    // gathered for one output row valid together.
    std::vector<int> rowIn(window, -1);
    auto acrossRow = [&](int y) -> const std::int16_t* {
        std::vector<std::int16_t>& slot = across[y % window];
        if (rowIn[y % window] != y)
        {
            g_widenBytesKernels[level](row, p.SrcRow(y), n);
            // For reach 2, the first pixel is copied to one and two pixels before the row, the
            // last to one and two pixels after it.
            for (int k = 1; k <= reach; ++k)
            {
                std::copy_n(row, b, row - static_cast<std::ptrdiff_t>(k) * b);
                std::copy_n(row + n - b, b, row + n + static_cast<std::size_t>(k - 1) * b);
            }
            g_softenAcrossKernels[level](slot.data(), row, n, b, wide != 0);
            rowIn[y % window] = y;
        }
        return slot.data();
    };
    const std::int16_t* rows[5];
    for (int y = 0; y < h; ++y)
    {
        // Clamping repeats the edge row above and below the picture. Inside, an output row needs
        // only one new across pass: with reach 2, going from row 10 to 11 computes row 13 into
        // slot 3, where row 8 was.
        for (int k = 0; k < window; ++k)
            rows[k] = acrossRow(std::clamp(y + k - reach, 0, h - 1));
        g_softenDownKernels[level](p.DstRow(y), rows, n, wide != 0);
    }
    return 0;
}

// The destination comes first here and in the hue filter, the other way round from the filters
// above and from the CFilterPair constructor.
void AdjustBrightnessContrast(CImageBase* destination, CImageBase* source, int brightness, int contrast)
{
    if (brightness == 0 && contrast == 0)
    {
        if (source && destination && source != destination)
            CopyImagePixels(destination, source);
        return;
    }
    CFilterPair p(source, destination);
    if (!p.ok)
        return;
    const int b = (brightness + 200) >> 1; // 50 .. 150
    const int c = (contrast + 200) >> 1;
    // The gain in 16.16 fixed point, the product of both percentages; the offset B is in whole
    // byte steps. Brightness 0 and contrast 20 give b = 100, c = 110, A = 72089 and B = -25: 0 is
    // clamped to 0, 128 becomes 140 - 25 = 115 and 255 becomes 280 - 25 = 255.
    const long long A = static_cast<long long>((b * 65536) / 100) * c / 100;
    const long long B = static_cast<long long>(((100 - c) * 256) / 100) * b / 100;
    // Rows are handled as plain bytes, so the fourth byte of a 32-bit pixel is adjusted as well.
    const std::size_t rowBytes = static_cast<std::size_t>(p.width) * p.n;
    // The row kernel is used only within its limits of gain and offset; other values go through
    // the table below, worked out in 64 bits.
    if (A >= 0 && A < kBrightnessGainLimit && B >= -kBrightnessOffsetLimit && B <= kBrightnessOffsetLimit)
    {
        BrightnessBytesKernel* adjust = g_brightnessBytesKernels[CCpuInfo().level];
        for (int y = 0; y < p.height; ++y)
            adjust(p.DstRow(y), p.SrcRow(y), rowBytes, static_cast<int>(A), static_cast<int>(B));
        return;
    }
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = Clamp255(B + ((A * v) >> 16));
    for (int y = 0; y < p.height; ++y)
    {
        const std::uint8_t* s = p.SrcRow(y);
        std::uint8_t* d = p.DstRow(y);
        for (std::size_t i = 0; i < rowBytes; ++i)
            d[i] = table[s[i]];
    }
}

namespace {

// A colour matrix acting on row vectors (r, g, b, 1); each step post-multiplies it.
class CColorMatrix
{
public:
    using Matrix = std::array<std::array<float, 4>, 4>;

    CColorMatrix() { m = Identity(); }

    static Matrix Identity()
    {
        Matrix i{};
        for (int k = 0; k < 4; ++k)
            i[k][k] = 1.0f;
        return i;
    }
    static Matrix From3(const float (&r)[3][3])
    {
        Matrix s = Identity();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                s[i][j] = r[i][j];
        return s;
    }
    // The product is built in a separate matrix because each row of m is read several times while
    // the new one forms. As vectors are rows, the step multiplied last acts last on a colour.
    void Multiply(const Matrix& step)
    {
        Matrix out{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                float t = 0.0f;
                for (int k = 0; k < 4; ++k)
                    t += m[i][k] * step[k][j];
                out[i][j] = t;
            }
        m = out;
    }
    // The rotations take the sine and cosine rather than an angle, so the fixed axis turns can
    // pass exact ratios and be undone by negating the sine.
    void RotateX(float s, float c) { Multiply(From3({{1, 0, 0}, {0, c, s}, {0, -s, c}})); }
    void RotateY(float s, float c) { Multiply(From3({{c, 0, -s}, {0, 1, 0}, {s, 0, c}})); }
    void RotateZ(float s, float c) { Multiply(From3({{c, s, 0}, {-s, c, 0}, {0, 0, 1}})); }
    // Leaves x and y as they are and adds x * dx + y * dy to z.
    void ShearZ(float dx, float dy) { Multiply(From3({{1, 0, dx}, {0, 1, dy}, {0, 0, 1}})); }

    Matrix m;
    // The matrix flattened row by row: fixed[i * 4 + j] is what input i adds to output j.
    std::array<std::int32_t, 16> fixed{};
    int hueClasses = 63; // every hue class
};

// Luminance weights of the colour matrix (the linear-light ones, not the video ones).
constexpr float kWr = 0.3086f;
constexpr float kWg = 0.6094f;
constexpr float kWb = 0.082f;

} // namespace

void AdjustHueSaturation(CImageBase* destination, CImageBase* source, int hue, int saturation, int value)
{
    CFilterPair p(source, destination);
    if (!p.ok)
        return;
    CColorMatrix cm;
    // A value of -100 gives a factor of 0, and 100 doubles the channels.
    const float k = 1.0f + value * 0.01f;
    CColorMatrix::Matrix scale = CColorMatrix::Identity();
    scale[0][0] = scale[1][1] = scale[2][2] = k;
    cm.Multiply(scale);

    const float t = 1.0f + saturation * 0.01f;
    // Mixes each channel with the weighted grey: output is t times the channel plus 1 - t times
    // the grey. Saturation 0 gives t = 1 and the identity; -100 gives t = 0 and the grey in all
    // three channels.
    const float r = kWr * (1 - t), g = kWg * (1 - t), b = kWb * (1 - t);
    cm.Multiply(CColorMatrix::From3({{r + t, r, r}, {g, g + t, g}, {b, b, b + t}}));

    const float invSqrt2 = 1.0f / std::sqrt(2.0f);
    const float invSqrt3 = 1.0f / std::sqrt(3.0f);
    const float sqrt2Over3 = std::sqrt(2.0f) / std::sqrt(3.0f);
    // These two turns bring the grey axis onto z: (1, 1, 1) becomes (1, 0, sqrt 2) and then (0, 0,
    // sqrt 3). A turn about z then moves hues around the greys.
    cm.RotateX(invSqrt2, invSqrt2);
    cm.RotateY(-invSqrt3, sqrt2Over3);
    // The luminance weights go through the matrix as built so far, the value and saturation steps
    // included, so this belongs after the two turns and before the shear that uses it.
    float lum[3];
    for (int j = 0; j < 3; ++j)
        lum[j] = kWr * cm.m[0][j] + kWg * cm.m[1][j] + kWb * cm.m[2][j] + cm.m[3][j];
    const float zx = lum[0] / lum[2], zy = lum[1] / lum[2];
    cm.ShearZ(zx, zy);
    const float angle = hue * 0.017453292222222222f;
    cm.RotateZ(std::sin(angle), std::cos(angle));
    // The shear and the two turns are undone in reverse order. At hue 0 the turn about z is the
    // identity, and these steps cancel the ones before it up to rounding.
    cm.ShearZ(-zx, -zy);
    cm.RotateY(invSqrt3, sqrt2Over3);
    cm.RotateX(-invSqrt2, invSqrt2);

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            cm.fixed[i * 4 + j] = static_cast<std::int32_t>(cm.m[i][j] * 65536.0);
    const auto& f = cm.fixed;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const std::uint8_t* s = p.SrcPixel(x, y);
            std::uint8_t* d = p.DstPixel(x, y);
            // The three channels are read before any is written, as the source may be the
            // destination. The matrix is set up for red first, while the bytes lie blue first.
            // Sums below 0 or above 255 are clamped.
            const long long R = s[2], G = s[1], B = s[0];
            const long long outR = (R * f[0] + G * f[4] + B * f[8]) / 65536;
            const long long outG = (R * f[1] + G * f[5] + B * f[9]) / 65536;
            const long long outB = (R * f[2] + G * f[6] + B * f[10]) / 65536;
            d[2] = Clamp255(outR);
            d[1] = Clamp255(outG);
            d[0] = Clamp255(outB);
        }
}

std::unique_ptr<CRasterImage> RotateImage90(CImageBase* picture, int counterClockwise)
{
    if (!picture)
        return nullptr;
    // Width and height change places. With a source 3 wide and 2 high turned clockwise, pixel (0,
    // 0) lands at (1, 0), the top right corner.
    auto turned = CRasterImage::CreateFilled(picture->height, picture->width, picture->bpp, nullptr);
    if (!turned || !turned->pixels)
        return nullptr;
    std::uint8_t* src = nullptr;
    // If the source does not lock, the new picture is still returned, as it was created.
    if (SUCCEEDED(picture->Lock(&src)) && src)
    {
        const int n = picture->bpp / 8;
        const int w = picture->width, h = picture->height;
        if (n > 0)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // Counter-clockwise: the right column becomes the top row; clockwise: the
                    // bottom row becomes the left column.
                    const int tx = counterClockwise ? y : h - 1 - y;
                    const int ty = counterClockwise ? w - 1 - x : x;
                    std::memcpy(turned->pixels + static_cast<std::ptrdiff_t>(ty) * turned->pitch + tx * n,
                                src + static_cast<std::ptrdiff_t>(y) * picture->pitch + x * n, static_cast<std::size_t>(n));
                }
        // The pixels of an 8-bit picture are indexes, so its 256 entries of 4 bytes go along when
        // both pictures carry a palette.
        if (picture->bpp == 8 && turned->palette)
            if (auto* raster = dynamic_cast<CRasterImage*>(picture); raster && raster->palette)
                std::memcpy(turned->palette, raster->palette, 1024);
    }
    picture->Unlock();
    return turned;
}
