/*
 * Keeps pictures of one size as separate, tightly packed 32-bit copies and draws them through a
 * device context. Create sets the size and empties the list, so it has to come before Add, and an
 * index is the order of adding.
 */
#include "Platform/ui/drawing/ImageList.h"

#include "Platform/ui/drawing/Dc.h"

#include <cstring>

BOOL CImageList::Create(int cx, int cy)
{
    if (cx <= 0 || cy <= 0)
        return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_images.clear();
    return TRUE;
}

int CImageList::Add(const void* pixels, int pitch)
{
    // The copy reads m_cx * 4 bytes from each row, so a smaller pitch is refused.
    if (m_cx <= 0 || !pixels || pitch < m_cx * 4)
        return -1;
    std::vector<std::uint32_t> image(static_cast<std::size_t>(m_cx) * m_cy);
    for (int y = 0; y < m_cy; ++y)
        std::memcpy(&image[static_cast<std::size_t>(y) * m_cx], static_cast<const std::uint8_t*>(pixels) + y * pitch,
                    static_cast<std::size_t>(m_cx) * 4);
    m_images.push_back(std::move(image));
    return static_cast<int>(m_images.size()) - 1;
}

int CImageList::GetImageCount() const { return static_cast<int>(m_images.size()); }

BOOL CImageList::GetImageInfo(int index, IMAGEINFO* info) const
{
    if (!info || index < 0 || index >= GetImageCount())
        return FALSE;
    // Inclusive edges: with 16 x 16 pictures, index 2 gives left 32, right 47, bottom 15.
    info->rcImage = RECT{index * m_cx, 0, index * m_cx + m_cx - 1, m_cy - 1};
    return TRUE;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT point, UINT) const
{
    if (!dc || index < 0 || index >= GetImageCount())
        return FALSE;
    return dc->DrawPixels(point.x, point.y, m_cx, m_cy, m_images[index].data(), m_cx, m_cy, m_cx * 4, 32, 0, 0,
                          m_cx, m_cy);
}
