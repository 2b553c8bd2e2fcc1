#pragma once

// Synthetic red eyes and red things that are no eyes, each with the rectangle a user draws and, for
// an eye, which pixels must be darkened, which may change and which must stay. Made in code: the
// same pixels on every machine.
//
// An eye: skin, an almond opening between two lids (arcs of circles six pupil radii wide), the white,
// an iris of twice the pupil's radius, the red pupil and a catch light; the lids may cover part of
// the pupil from the top and from the bottom. Drawn sharp (a pixel takes the colour its centre lies
// in), then, when soft, smoothed over 3 x 3 or 5 x 5 as a lens does.

#include "Main/core/image/RasterImage.h"
#include "Platform/base/WinTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct SSceneRgb
{
    int r, g, b;
};

namespace redeye {

inline constexpr SSceneRgb kPupilRed{205, 38, 44};
inline constexpr SSceneRgb kBrownIris{112, 74, 50};
inline constexpr SSceneRgb kLightSkin{246, 181, 153};
inline constexpr SSceneRgb kWhite{236, 230, 224};

// Where the user's rectangle lies against the pupil.
enum class ERect
{
    around,       // around the whole eye
    leftHalf,     // its right edge through the pupil's centre
    topHalf,      // its bottom edge through the pupil's centre
    mostLeft,     // its right edge a third of the radius right of the centre
    leastRight,   // its left edge a third of the radius right of the centre
    inside,       // inside the visible pupil
    muchLarger,   // the whole picture
};

struct SEye
{
    int radius = 8;
    int blur = 1;                  // 0 sharp, 1 softened over 3 x 3, 2 over 5 x 5
    int lidTop = 0, lidBottom = 0; // per cent of the pupil's diameter the lids cover
    ERect rect = ERect::around;
    bool offGrid = false;          // centre on a pixel corner instead of a pixel's centre
    SSceneRgb pupil = kPupilRed;
    SSceneRgb iris = kBrownIris;
    SSceneRgb skin = kLightSkin;
    double turned = 1.0;           // the face turned aside: the eye seen this much narrower
    int spread = 0;                // pixels further the picture's coding spreads each colour (a
                                   // JPEG photo's chroma at half resolution)
    int streak = 0;                // per cent of the pupil's diameter a streak of light (a window's
                                   // reflection) spans instead of the round catch light
};

// What a fix may do to each pixel.
enum EPixelRule : std::uint8_t
{
    kMustStay = 0,    // unchanged (within a small tolerance inside the rectangle, exactly outside it)
    kMayChange = 1,   // the pupil's soft edge
    kMustDarken = 2,  // pupil: red no longer dominates
    kMustLoseRed = 3, // the pupil's soft edge, more pupil than anything else: may change, red no
                      // longer dominates
};

struct SScene
{
    std::unique_ptr<CRasterImage> picture;
    RECT rect{};
    std::vector<std::uint8_t> rule; // one EPixelRule a pixel, rows top-down; all kMustStay for no eye
    // For a kMustLoseRed pixel, how far its red may stand above its green and blue once fixed: as
    // far as what surrounds the pupil gives it (its share of light skin is reddish), the pupil's share black.
    std::vector<std::int16_t> rimRed;
    // Pixels on the pupil's drawn outline (against the iris, a lid or the catch light) in a coded
    // picture: 1 a pixel, 0 elsewhere or when drawn clean. A JPEG's blocks and half-resolution
    // chroma mix the two colours there, so such a pixel is judged neither for red left nor for a
    // change.
    std::vector<std::uint8_t> outline;
};

inline std::uint8_t* ScenePixel(CRasterImage* image, int x, int y)
{
    return image->pixels + static_cast<std::ptrdiff_t>(y) * image->pitch + x * (image->bpp / 8);
}

// Colours a picture by a label map, then smooths it over (2 blur + 1) squared pixels.
inline std::unique_ptr<CRasterImage> PaintLabels(int width, int height, const std::vector<int>& labels,
                                                 const std::vector<SSceneRgb>& palette, int blur)
{
    auto picture = CRasterImage::CreateFilled(width, height, 32, nullptr);
    const int side = 2 * blur + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = ScenePixel(picture.get(), x, y);
            const int label = labels[static_cast<std::size_t>(y) * width + x];
            bool flat = true;
            for (int j = -blur; j <= blur && flat; ++j)
                for (int i = -blur; i <= blur && flat; ++i)
                    flat = labels[static_cast<std::size_t>(std::clamp(y + j, 0, height - 1)) * width +
                                  std::clamp(x + i, 0, width - 1)] == label;
            if (flat) {
                const SSceneRgb& c = palette[static_cast<std::size_t>(label)];
                p[0] = static_cast<std::uint8_t>(c.b);
                p[1] = static_cast<std::uint8_t>(c.g);
                p[2] = static_cast<std::uint8_t>(c.r);
                continue;
            }
            int sum[3] = {0, 0, 0};
            for (int j = -blur; j <= blur; ++j)
                for (int i = -blur; i <= blur; ++i) {
                    const SSceneRgb& c = palette[static_cast<std::size_t>(
                        labels[static_cast<std::size_t>(std::clamp(y + j, 0, height - 1)) * width +
                               std::clamp(x + i, 0, width - 1)])];
                    sum[0] += c.b;
                    sum[1] += c.g;
                    sum[2] += c.r;
                }
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<std::uint8_t>((sum[k] + side * side / 2) / (side * side));
        }
    return picture;
}

inline SScene MakeEye(const SEye& e)
{
    const int r = e.radius;
    const int width = 9 * r + 24, height = 5 * r + 24;
    const double cx = width / 2 + (e.offGrid ? 0.0 : 0.5), cy = height / 2 + (e.offGrid ? 0.0 : 0.5);
    // The lids: the upper one's lowest point over the pupil, the lower one's highest; a lid that
    // leaves the pupil free covers the iris a little.
    const double lidRadius = 6.0 * r;
    const double upper = e.lidTop > 0 ? cy - r + 2.0 * r * e.lidTop / 100.0 : cy - 1.4 * r;
    const double lower = e.lidBottom > 0 ? cy + r - 2.0 * r * e.lidBottom / 100.0 : cy + 1.4 * r;
    const double glintX = cx - r / 3.0, glintY = cy - r / 6.0, glint = std::max(1.0, r / 4.0);
    enum { kSkin, kWhiteLabel, kIris, kPupil, kGlint };
    std::vector<int> labels(static_cast<std::size_t>(width) * height, kSkin);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double px = cx + (x + 0.5 - cx) / e.turned, py = y + 0.5;
            const double ux = px - cx, uy = py - (upper + lidRadius), lx = px - cx, ly = py - (lower - lidRadius);
            if (ux * ux + uy * uy > lidRadius * lidRadius || lx * lx + ly * ly > lidRadius * lidRadius)
                continue;
            const double d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            int& label = labels[static_cast<std::size_t>(y) * width + x];
            label = d2 <= r * r ? kPupil : d2 <= 4.0 * r * r ? kIris : kWhiteLabel;
            const bool lit = e.streak > 0 ? std::fabs(px - cx) <= r * e.streak / 100.0 && std::fabs(py - glintY) <= glint / 2.0 + 0.5
                                          : (px - glintX) * (px - glintX) + (py - glintY) * (py - glintY) <= glint * glint;
            if (label == kPupil && lit)
                label = kGlint;
        }

    SScene scene;
    const std::vector<SSceneRgb> palette{e.skin, kWhite, e.iris, e.pupil, {250, 250, 250}};
    scene.picture = PaintLabels(width, height, labels, palette, e.blur);

    // The rectangle, from the pupil's pixel box.
    const int left = static_cast<int>(std::floor(cx - r * e.turned)), right = static_cast<int>(std::ceil(cx + r * e.turned));
    const int top = static_cast<int>(std::floor(cy - r)), bottom = static_cast<int>(std::ceil(cy + r));
    const int mx = static_cast<int>(std::lround(cx)), my = static_cast<int>(std::lround(cy));
    const RECT around{left - r - 2, top - r - 2, right + r + 2, bottom + r + 2};
    switch (e.rect) {
    case ERect::around: scene.rect = around; break;
    case ERect::leftHalf: scene.rect = RECT{around.left, around.top, mx, around.bottom}; break;
    case ERect::topHalf: scene.rect = RECT{around.left, around.top, around.right, my}; break;
    case ERect::mostLeft: scene.rect = RECT{around.left, around.top, mx + r / 3, around.bottom}; break;
    case ERect::leastRight: scene.rect = RECT{mx + r / 3, around.top, around.right, around.bottom}; break;
    case ERect::inside: {
        const int half = std::max(1, std::min(r / 2, static_cast<int>(std::min(cy - upper, lower - cy)) - 2));
        scene.rect = RECT{mx - r / 2, my - half, mx + r / 2, my + half};
        break;
    }
    case ERect::muchLarger: scene.rect = RECT{0, 0, width, height}; break;
    }

    // A pupil pixel whose smoothing window is mostly pupil, with no catch light within its reach
    // (and the coding's), must be darkened; a pixel within the window's and the coding's reach of a
    // pupil pixel may change; the rest stays.
    const int reach = e.blur + 1 + e.spread;
    const int window = (2 * e.blur + 1) * (2 * e.blur + 1);
    scene.rule.assign(labels.size(), kMustStay);
    scene.rimRed.assign(labels.size(), 0);
    const auto label = [&](int x, int y) {
        return labels[static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)];
    };
    scene.outline.assign(labels.size(), 0);
    if (e.spread > 0)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool pupil = false, other = false;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        (label(x + i, y + j) == kPupil ? pupil : other) = true;
                scene.outline[static_cast<std::size_t>(y) * width + x] = pupil && other;
            }
    for (int y = std::max<int>(scene.rect.top, top - reach); y < std::min<int>(scene.rect.bottom, bottom + reach); ++y)
        for (int x = std::max<int>(scene.rect.left, left - reach); x < std::min<int>(scene.rect.right, right + reach); ++x) {
            int pupils = 0;
            bool glinted = false, near = false;
            for (int j = -reach; j <= reach; ++j)
                for (int i = -reach; i <= reach; ++i) {
                    const int l = label(x + i, y + j);
                    near = near || l == kPupil || l == kGlint;
                    const int away = std::max(std::abs(i), std::abs(j));
                    if (away <= e.blur)
                        pupils += l == kPupil;
                    if (away <= e.blur + e.spread)
                        glinted = glinted || l == kGlint;
                }
            std::uint8_t& rule = scene.rule[static_cast<std::size_t>(y) * width + x];
            if (label(x, y) == kPupil && 3 * pupils >= 2 * window && !glinted)
                rule = kMustDarken;
            else if (2 * pupils > window && !glinted) {
                rule = kMustLoseRed;
                int sum[3] = {0, 0, 0};
                for (int j = -e.blur; j <= e.blur; ++j)
                    for (int i = -e.blur; i <= e.blur; ++i) {
                        const int l = label(x + i, y + j);
                        if (l == kPupil)
                            continue;
                        const SSceneRgb& c = palette[static_cast<std::size_t>(l)];
                        sum[0] += c.r;
                        sum[1] += c.g;
                        sum[2] += c.b;
                    }
                scene.rimRed[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::int16_t>(std::max(0, sum[0] - std::max(sum[1], sum[2])) / window);
            }
            else if (near)
                rule = kMayChange;
        }
    return scene;
}

// ---- red things that are no eyes, on a plain ground

enum class EShape
{
    band,        // across the whole picture, `size` thick, turned by `angle` degrees
    bar,         // `size` wide and `size2` high, turned by `angle` degrees
    disc,        // of radius `size` with a white bar across, as a sign shows
    ring,        // of radius `size`, `size2` thick, as a sign shows
    octagon,     // of radius `size` with white lettering across, as a sign shows
    text,        // the word `word` in letters of 5 x 7 cells, `size` pixels a cell
};

struct SShape
{
    EShape shape = EShape::bar;
    int size = 40, size2 = 40;
    double angle = 0;
    const char* word = "";
    int blur = 0;
    SSceneRgb red{200, 30, 30};
    SSceneRgb ground{150, 140, 130};
};

// Letters of 5 x 7 cells, rows top-down, the leftmost cell the highest bit.
inline const std::uint8_t* Glyph(char c)
{
    static const std::uint8_t kS[7] = {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};
    static const std::uint8_t kA[7] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
    static const std::uint8_t kL[7] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F};
    static const std::uint8_t kE[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
    static const std::uint8_t kO[7] = {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
    static const std::uint8_t kP[7] = {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10};
    static const std::uint8_t kT[7] = {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04};
    static const std::uint8_t kR[7] = {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
    static const std::uint8_t kD[7] = {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E};
    static const std::uint8_t kH[7] = {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
    static const std::uint8_t kI[7] = {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E};
    static const std::uint8_t k5[7] = {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E};
    static const std::uint8_t k0[7] = {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E};
    // Two small rings and the stroke between them.
    static const std::uint8_t kPercent[7] = {0x1D, 0x15, 0x1E, 0x04, 0x0F, 0x15, 0x17};
    static const std::uint8_t kBlank[7] = {};
    switch (c) {
    case 'S': return kS;
    case 'A': return kA;
    case 'L': return kL;
    case 'E': return kE;
    case 'O': return kO;
    case 'P': return kP;
    case 'T': return kT;
    case 'R': return kR;
    case 'D': return kD;
    case 'H': return kH;
    case 'I': return kI;
    case '5': return k5;
    case '0': return k0;
    case '%': return kPercent;
    default: return kBlank;
    }
}

// The shape in a picture of the given size, centred.
inline std::unique_ptr<CRasterImage> MakeShape(const SShape& s, int width, int height)
{
    enum { kGround, kRed, kLight };
    std::vector<int> labels(static_cast<std::size_t>(width) * height, kGround);
    const double cx = width / 2.0, cy = height / 2.0;
    const double cosA = std::cos(s.angle * 3.14159265358979 / 180.0), sinA = std::sin(s.angle * 3.14159265358979 / 180.0);
    const int letters = static_cast<int>(std::strlen(s.word));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5 - cx, py = y + 0.5 - cy;
            int label = kGround;
            switch (s.shape) {
            case EShape::band:
                label = std::fabs(-sinA * px + cosA * py) <= s.size / 2.0 ? kRed : kGround;
                break;
            case EShape::bar:
                label = std::fabs(cosA * px + sinA * py) <= s.size / 2.0 && std::fabs(-sinA * px + cosA * py) <= s.size2 / 2.0
                            ? kRed
                            : kGround;
                break;
            case EShape::disc:
                if (px * px + py * py <= 1.0 * s.size * s.size)
                    label = std::fabs(py) <= s.size / 6.0 && std::fabs(px) <= s.size * 0.7 ? kLight : kRed;
                break;
            case EShape::ring: {
                const double d = std::sqrt(px * px + py * py);
                label = d <= s.size && d > s.size - s.size2 ? kRed : kGround;
                break;
            }
            case EShape::octagon: {
                const double ax = std::fabs(px), ay = std::fabs(py);
                if (ax <= s.size && ay <= s.size && ax + ay <= s.size * 1.414) {
                    label = kRed;
                    // Lettering: every other column of cells in a band across the middle.
                    const int cell = std::max(2, s.size / 10);
                    if (ay <= 2 * cell && ax <= s.size * 0.6 && (static_cast<int>(px + s.size) / cell) % 2 == 0)
                        label = kLight;
                }
                break;
            }
            case EShape::text: {
                const int cell = s.size, pitch = 6 * cell;
                const int ox = static_cast<int>(cx) - (letters * pitch - cell) / 2, oy = static_cast<int>(cy) - 7 * cell / 2;
                const int gx = x - ox, gy = y - oy;
                if (gx >= 0 && gy >= 0 && gy < 7 * cell && gx < letters * pitch && gx % pitch < 5 * cell) {
                    const std::uint8_t row = Glyph(s.word[gx / pitch])[gy / cell];
                    if (row & (0x10 >> ((gx % pitch) / cell)))
                        label = kRed;
                }
                break;
            }
            }
            labels[static_cast<std::size_t>(y) * width + x] = label;
        }
    return PaintLabels(width, height, labels, {s.ground, s.red, {245, 245, 245}}, s.blur);
}

inline std::string RectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace redeye
