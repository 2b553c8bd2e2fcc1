#include "Main/core/PictureFilters.h"

#include "Main/core/ImageCopy.h"
#include "Main/core/RasterImage.h"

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
    CFilterPair(CImageBase* source, CImageBase* destination, bool only32 = false) : m_src(source), m_dst(destination)
    {
        if (!source || !destination)
            return;
        HRESULT a = source->Lock(&src);
        HRESULT b = destination == source ? a : destination->Lock(&dst);
        if (destination == source)
            dst = src;
        m_locked = true;
        const bool depthOk = only32 ? (source->bpp == 32 && destination->bpp == 32)
                                    : ((source->bpp == 24 || source->bpp == 32) && destination->bpp == source->bpp);
        ok = SUCCEEDED(a) && SUCCEEDED(b) && src && dst && depthOk;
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
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(255 - i);
    MapColourBytes(p, table);
}

void ApplySepia(CImageBase* source, CImageBase* destination)
{
    CFilterPair p(source, destination);
    if (!p.ok)
        return;
    const auto red = ToneCurve(180, 0, 70);  // exponent 0.796, 70 to 255
    const auto blue = ToneCurve(70, 70, 0);  // exponent 1.227, 0 to 185
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const std::uint8_t* s = p.SrcPixel(x, y);
            std::uint8_t* d = p.DstPixel(x, y);
            const int grey = (s[0] + s[1] + s[2]) / 3;
            d[0] = blue[grey];
            d[1] = static_cast<std::uint8_t>(grey);
            d[2] = red[grey];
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
    const int n = std::max(0, std::min({distance, p.width / 2, p.height / 2}));
    auto sum = [&](int x, int y) {
        const std::uint8_t* s = p.SrcPixel(x, y);
        return s[0] + s[1] + s[2];
    };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            int g = 128;
            if (y >= n && y < p.height - n && x >= n)
                g = std::clamp((sum(x, y) - sum(x - n, y + n)) / 3 + 128, 0, 255);
            std::uint8_t* d = p.DstPixel(x, y);
            d[0] = d[1] = d[2] = static_cast<std::uint8_t>(g);
        }
}

void ApplyOilPaint(CImageBase* source, CImageBase* destination, int radius)
{
    CFilterPair p(source, destination);
    if (!p.ok || source == destination)
        return;
    const int r = std::max(radius, 0);
    std::array<std::array<int, 32>, 3> histogram{};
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
        for (int dx = -r; dx <= r; ++dx)
            column(dx, y, 1);
        for (int x = 0; x < p.width; ++x)
        {
            if (x > 0)
            {
                column(x - r - 1, y, -1);
                column(x + r, y, 1);
            }
            std::uint8_t* d = p.DstPixel(x, y);
            for (int c = 0; c < 3; ++c)
            {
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
    CFilterPair p(source, destination, true);
    if (!p.ok || source == destination || source->width < 16 || destination->height < 16)
        return;
    const int c = strength * 96 >> 8;
    const int centre = 8 * (c + 32);
    const int w = p.width, h = p.height;
    auto neighbours = [&](int x, int y, int byte) {
        int total = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    total += p.SrcPixel(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1))[byte];
        return total;
    };
    // Interior pixels in the 16-bit arithmetic of the vector form: products modulo 65536, the
    // difference floored at 0, then >> 6 and saturated.
    const std::uint16_t D = static_cast<std::uint16_t>(((c + 32) >> 2) * 8);
    const std::uint16_t E = static_cast<std::uint16_t>(c >> 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::uint8_t* s = p.SrcPixel(x, y);
            std::uint8_t* d = p.DstPixel(x, y);
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (border)
            {
                for (int b = 0; b < 3; ++b)
                {
                    const int v = centre * s[b] - c * neighbours(x, y, b);
                    d[b] = v < 0 ? 0 : v < 65536 ? static_cast<std::uint8_t>(v >> 8) : 255;
                }
                d[3] = s[3];
                continue;
            }
            for (int b = 0; b < 4; ++b)
            {
                const std::uint16_t plus = static_cast<std::uint16_t>(s[b] * D);
                const std::uint16_t minus = static_cast<std::uint16_t>(neighbours(x, y, b) * E);
                const int diff = plus > minus ? plus - minus : 0;
                d[b] = static_cast<std::uint8_t>(std::min(255, diff >> 6));
            }
        }
}

int ApplySoften(CImageBase* source, CImageBase* destination, int wide)
{
    if (!source || source->width < 9 || source->height < 9)
        return 8;
    CFilterPair p(source, destination, true);
    if (!p.ok || source == destination)
        return 0;
    const int w = p.width, h = p.height;
    static constexpr int kNarrow[] = {1, 2, 1};
    static constexpr int kWide[] = {1, 4, 6, 4, 1};
    const int* taps = wide ? kWide : kNarrow;
    const int reach = wide ? 2 : 1;
    const int shift = wide ? 4 : 2;
    const int round = 1 << (shift - 1);
    std::vector<std::uint8_t> across(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int b = 0; b < 4; ++b)
            {
                int total = 0;
                for (int k = -reach; k <= reach; ++k)
                    total += taps[k + reach] * p.SrcPixel(std::clamp(x + k, 0, w - 1), y)[b];
                across[(static_cast<std::size_t>(y) * w + x) * 4 + b] = Clamp255((total + round) >> shift);
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int b = 0; b < 4; ++b)
            {
                int total = 0;
                for (int k = -reach; k <= reach; ++k)
                    total += taps[k + reach] * across[(static_cast<std::size_t>(std::clamp(y + k, 0, h - 1)) * w + x) * 4 + b];
                p.DstPixel(x, y)[b] = Clamp255((total + round) >> shift);
            }
    return 0;
}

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
    const long long A = static_cast<long long>((b * 65536) / 100) * c / 100;
    const long long B = static_cast<long long>(((100 - c) * 256) / 100) * b / 100;
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = Clamp255(B + ((A * v) >> 16));
    const std::size_t rowBytes = static_cast<std::size_t>(p.width) * p.n;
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
    void RotateX(float s, float c) { Multiply(From3({{1, 0, 0}, {0, c, s}, {0, -s, c}})); }
    void RotateY(float s, float c) { Multiply(From3({{c, 0, -s}, {0, 1, 0}, {s, 0, c}})); }
    void RotateZ(float s, float c) { Multiply(From3({{c, s, 0}, {-s, c, 0}, {0, 0, 1}})); }
    void ShearZ(float dx, float dy) { Multiply(From3({{1, 0, dx}, {0, 1, dy}, {0, 0, 1}})); }

    Matrix m;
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
    const float k = 1.0f + value * 0.01f;
    CColorMatrix::Matrix scale = CColorMatrix::Identity();
    scale[0][0] = scale[1][1] = scale[2][2] = k;
    cm.Multiply(scale);

    const float t = 1.0f + saturation * 0.01f;
    const float r = kWr * (1 - t), g = kWg * (1 - t), b = kWb * (1 - t);
    cm.Multiply(CColorMatrix::From3({{r + t, r, r}, {g, g + t, g}, {b, b, b + t}}));

    const float invSqrt2 = 1.0f / std::sqrt(2.0f);
    const float invSqrt3 = 1.0f / std::sqrt(3.0f);
    const float sqrt2Over3 = std::sqrt(2.0f) / std::sqrt(3.0f);
    cm.RotateX(invSqrt2, invSqrt2);
    cm.RotateY(-invSqrt3, sqrt2Over3);
    float lum[3];
    for (int j = 0; j < 3; ++j)
        lum[j] = kWr * cm.m[0][j] + kWg * cm.m[1][j] + kWb * cm.m[2][j] + cm.m[3][j];
    const float zx = lum[0] / lum[2], zy = lum[1] / lum[2];
    cm.ShearZ(zx, zy);
    const float angle = hue * 0.017453292222222222f;
    cm.RotateZ(std::sin(angle), std::cos(angle));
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
    auto turned = CRasterImage::CreateFilled(picture->height, picture->width, picture->bpp, nullptr);
    if (!turned || !turned->pixels)
        return nullptr;
    std::uint8_t* src = nullptr;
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
        if (picture->bpp == 8 && turned->palette)
            if (auto* raster = dynamic_cast<CRasterImage*>(picture); raster && raster->palette)
                std::memcpy(turned->palette, raster->palette, 1024);
    }
    picture->Unlock();
    return turned;
}
