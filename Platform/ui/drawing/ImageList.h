#pragma once

// A list of small pictures of one size, drawn by index (the pictures of table cells and list items).

#include "Platform/ui/drawing/GdiTypes.h"

#include <vector>

class CDC;

constexpr UINT ILD_NORMAL = 0x0000;

struct IMAGEINFO
{
    RECT rcImage; // the picture's place in the list's strip; right and bottom inclusive
};

class CImageList
{
public:
    // Pictures of cx x cy pixels.
    BOOL Create(int cx, int cy);
    // Adds a picture: rows of 32-bit blue-green-red-x pixels, top-down, `pitch` bytes apart, of the
    // list's size. Answers its index, or -1 when the list is not made or the pixels are missing.
    int Add(const void* pixels, int pitch);
    int GetImageCount() const;
    // The picture's rectangle in the list's strip (pictures side by side). FALSE for a bad index.
    BOOL GetImageInfo(int index, IMAGEINFO* info) const;
    // Draws the picture with its top-left corner at the point. FALSE for a bad index.
    BOOL Draw(CDC* dc, int index, POINT point, UINT style) const;

private:
    int m_cx = 0;
    int m_cy = 0;
    std::vector<std::vector<std::uint32_t>> m_images;
};
