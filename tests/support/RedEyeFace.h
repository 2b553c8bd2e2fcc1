#pragma once

// A face of 320 x 200 pixels with two red-eyed pupils and, as asked, the red things a rectangle over
// both eyes also covers: hair in strands across the top with a round lock hanging inside, lips,
// rosy cheeks, or a red stripe no eye is shaped like. Drawn sharp, then softened over 3 x 3 as a
// lens does, so that a pink fringe rings each pupil. Made in code: the same pixels on every machine.

#include "Main/core/image/RasterImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

struct SRgb
{
    int r = -1, g = 0, b = 0; // r -1: not drawn
};

struct SFaceParts
{
    SRgb hair;       // strands of this colour and a darker one across the top, and a round lock
    SRgb lips;       // an ellipse of 90 x 26 below the eyes
    SRgb cheeks;     // a disc of radius 16 below each eye
    bool stripe = false; // a red stripe of 200 x 40 where the lips would be
};

constexpr int kFaceWidth = 320;
constexpr int kFaceHeight = 200;
constexpr int kFacePupilRadius = 7;
constexpr std::array<std::array<int, 2>, 2> kFacePupils = {{{110, 100}, {210, 100}}};
// A rectangle over both eyes, the lips or stripe and the cheeks; the hair crosses its top edge.
constexpr RECT kFaceRect{20, 30, 300, 196};

inline bool InFacePupil(int x, int y, int margin)
{
    for (const auto& p : kFacePupils) {
        const int dx = x - p[0], dy = y - p[1], r = kFacePupilRadius + margin;
        if (dx * dx + dy * dy <= r * r)
            return true;
    }
    return false;
}

inline std::unique_ptr<CRasterImage> MakeRedEyeFace(const SFaceParts& parts)
{
    const SRgbColor skin{246, 181, 153};
    auto sharp = CRasterImage::CreateFilled(kFaceWidth, kFaceHeight, 32, &skin);
    auto at = [](CRasterImage* image, int x, int y) { return image->pixels + y * image->pitch + 4 * x; };
    auto set = [&](int x, int y, int r, int g, int b) {
        std::uint8_t* p = at(sharp.get(), x, y);
        p[0] = static_cast<std::uint8_t>(b);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
    };
    const int pupilColours[2][3] = {{205, 38, 44}, {196, 44, 50}};
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x) {
            if (parts.cheeks.r >= 0)
                for (const auto& p : kFacePupils) {
                    const int dx = x - p[0], dy = y - (p[1] + 42);
                    if (dx * dx + dy * dy <= 16 * 16)
                        set(x, y, parts.cheeks.r, parts.cheeks.g, parts.cheeks.b);
                }
            if (parts.hair.r >= 0) {
                const int lx = x - 160, ly = y - 66;
                if (y < 44 || lx * lx + ly * ly <= 8 * 8) {
                    // Strands three pixels wide, slanting, the second colour a shade darker.
                    const bool dark = ((x + 2 * y / 3) / 3) % 2 != 0;
                    const SRgb& h = parts.hair;
                    if (dark)
                        set(x, y, h.r * 5 / 6, h.g * 5 / 6, h.b * 5 / 6);
                    else
                        set(x, y, h.r, h.g, h.b);
                }
            }
            if (parts.lips.r >= 0) {
                const int dx = x - 160, dy = y - 165;
                if (dx * dx * 13 * 13 + dy * dy * 45 * 45 <= 45 * 45 * 13 * 13)
                    set(x, y, parts.lips.r, parts.lips.g, parts.lips.b);
            }
            if (parts.stripe && x >= 60 && x < 260 && y >= 150 && y < 190)
                set(x, y, 200, 30, 30);
            for (int e = 0; e < 2; ++e) {
                const int dx = x - kFacePupils[e][0], dy = y - kFacePupils[e][1];
                const int d2 = dx * dx + dy * dy;
                if (dx * dx + 4 * dy * dy <= 24 * 24)
                    set(x, y, 236, 230, 224);
                if (d2 <= 13 * 13)
                    set(x, y, 112, 74, 50);
                if (d2 <= kFacePupilRadius * kFacePupilRadius)
                    set(x, y, pupilColours[e][0], pupilColours[e][1], pupilColours[e][2]);
                if ((dx - 2) * (dx - 2) + (dy + 2) * (dy + 2) <= 2)
                    set(x, y, 250, 250, 250);
            }
        }
    auto soft = CRasterImage::CreateFilled(kFaceWidth, kFaceHeight, 32, &skin);
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = 0; k < 9; ++k)
                    sum += at(sharp.get(), std::clamp(x + k % 3 - 1, 0, kFaceWidth - 1),
                              std::clamp(y + k / 3 - 1, 0, kFaceHeight - 1))[c];
                at(soft.get(), x, y)[c] = static_cast<std::uint8_t>((sum + 4) / 9);
            }
    return soft;
}
