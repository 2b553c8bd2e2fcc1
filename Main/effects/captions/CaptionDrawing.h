#pragma once

// Drawing steps the caption effects share: text masks drawn in a colour with a weight, parts of
// them, copies fitted into a room, and the slides of a text across the picture.

#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <memory>

class CImageBase;

namespace caption {

constexpr std::int64_t kFull = 0x10000;

// The mask (or its part left..right x top..bottom) blended into the picture at (x, y) in the colour
// (0x00RRGGBB); the weight is held to 0 ... 0x10000 and the placement clipped to the picture. An
// empty part draws nothing.
void DrawMask(CImageBase* picture, std::int64_t x, std::int64_t y, CImageBase* mask, std::uint32_t colour,
              std::int64_t weight);
void DrawMaskPart(CImageBase* picture, std::int64_t x, std::int64_t y, CImageBase* mask, std::int64_t left,
                  std::int64_t top, std::int64_t right, std::int64_t bottom, std::uint32_t colour,
                  std::int64_t weight);

// A black picture of the depth and size (null when either side is below 1).
std::unique_ptr<CImageBase> MakeBlack(int width, int height, int bpp);
// A picture of the depth and size filled with the colour (0x00RRGGBB).
std::unique_ptr<CImageBase> MakeFilled(int width, int height, int bpp, std::uint32_t colour);
// The mask stretched whole into a new black picture of the size (null when a side is below 1).
std::unique_ptr<CImageBase> StretchCopy(CImageBase* mask, int width, int height, int bpp);
// The mask stretched into the rectangle of the picture.
void StretchInto(CImageBase* picture, int left, int top, int right, int bottom, CImageBase* mask);

// The mask fitted into a room: the mask itself when it fits (unless `alwaysCopy`), else a copy of
// min(width) x min(height) held by `holder`.
CImageBase* Fit(CImageBase* mask, int roomWidth, int roomHeight, int bpp, std::unique_ptr<CImageBase>& holder,
                bool alwaysCopy = false);

// The picture's rectangle as a part of it that blends and copies treat as a picture; null when the
// rectangle is empty or reaches outside.
std::unique_ptr<CImageBase> Part(CImageBase* picture, int left, int top, int right, int bottom);

// Slides of a text X wide whose phase has run u of `length` ms, on the row y of a picture W wide.
void SlideInFromLeft(CImageBase* picture, CImageBase* text, std::int64_t u, std::int64_t length, int y,
                     std::uint32_t colour, std::int64_t weight);
void SlideInFromRight(CImageBase* picture, CImageBase* text, std::int64_t u, std::int64_t length, int y,
                      std::uint32_t colour, std::int64_t weight);
void SlideOutToRight(CImageBase* picture, CImageBase* text, std::int64_t u, std::int64_t length, int y,
                     std::uint32_t colour, std::int64_t weight);
void SlideOutToLeft(CImageBase* picture, CImageBase* text, std::int64_t u, std::int64_t length, int y,
                    std::uint32_t colour, std::int64_t weight);
// The text centred horizontally on the row.
void DrawStill(CImageBase* picture, CImageBase* text, int y, std::uint32_t colour, std::int64_t weight);

// Weights rising from 0 to full over [start, start + length] and falling from full to 0 over
// [start, start + length].
inline std::int64_t RisingWeight(std::int64_t t, std::int64_t start, std::int64_t length)
{
    return (t - start) * 65536 / length;
}
inline std::int64_t FallingWeight(std::int64_t t, std::int64_t start, std::int64_t length)
{
    return (start - t) * 65536 / length + 65536;
}

} // namespace caption
