#include "Components/Kallidor/IntegralImage.h"

#include "Components/Kallidor/SkinColour.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace
{
constexpr std::align_val_t kEntryAlignment{16};
}

void CIntegralImage::AlignedFree::operator()(uint32_t* p) const
{
    ::operator delete[](p, kEntryAlignment);
}

CIntegralImage::CIntegralImage(int width, int height) : m_width(0), m_height(0), m_rowWidth(0), m_rows(0), m_origin(nullptr)
{
    Resize(width, height);
}

void CIntegralImage::Resize(int width, int height)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative integral image size");
    const int rowWidth = IntegralRowWidth(width);
    const size_t count = static_cast<size_t>(rowWidth) * static_cast<size_t>(height + 1);
    if (count > m_capacity)
    {
        m_entries.reset(static_cast<uint32_t*>(::operator new[](count * sizeof(uint32_t), kEntryAlignment)));
        m_capacity = count;
    }
    m_width = width;
    m_height = height;
    m_rowWidth = rowWidth;
    m_rows = height + 1;
    // Only the -1 row and the margin with the -1 column must be 0; the rest is written by every fill.
    std::memset(m_entries.get(), 0, static_cast<size_t>(m_rowWidth) * sizeof(uint32_t));
    for (int y = 1; y < m_rows; ++y)
        std::memset(m_entries.get() + static_cast<size_t>(y) * m_rowWidth, 0,
                    static_cast<size_t>(kIntegralLeftMargin + 1) * sizeof(uint32_t));
    m_origin = m_entries.get() + m_rowWidth + kIntegralLeftMargin + 1;
}

template <typename Sample>
void CIntegralImage::AddRow(int y, Sample sample)
{
    uint32_t* row = m_origin + static_cast<ptrdiff_t>(y) * m_rowWidth;
    const uint32_t* above = row - m_rowWidth;
    uint32_t rowSum = 0;
    for (int x = 0; x < m_width; ++x)
    {
        rowSum += sample(x);
        row[x] = above[x] + rowSum;
    }
}

void CIntegralImage::Fill(const uint8_t* plane, int pitch)
{
    for (int y = 0; y < m_height; ++y)
    {
        const uint8_t* src = plane + static_cast<ptrdiff_t>(y) * pitch;
        AddRow(y, [src](int x) { return static_cast<uint32_t>(src[x]); });
    }
}

void CIntegralImage::FillSquares(const uint8_t* plane, int pitch)
{
    for (int y = 0; y < m_height; ++y)
    {
        const uint8_t* src = plane + static_cast<ptrdiff_t>(y) * pitch;
        AddRow(y, [src](int x) {
            const int d = src[x] - 128;
            return static_cast<uint32_t>(d * d);
        });
    }
}

void CIntegralImage::FillChroma(const uint8_t* plane, int pitch, bool fullColumns, bool fullRows)
{
    for (int y = 0; y < m_height; ++y)
    {
        const uint8_t* src = plane + static_cast<ptrdiff_t>(fullRows ? y : y >> 1) * pitch;
        if (fullColumns)
            AddRow(y, [src](int x) { return static_cast<uint32_t>(src[x]); });
        else
            AddRow(y, [src](int x) { return static_cast<uint32_t>(src[x >> 1]); });
    }
}

void CIntegralImage::FillSkin(const uint8_t* yPlane, int yPitch, const uint8_t* uPlane, const uint8_t* vPlane,
                              int uPitch, int vPitch, bool fullColumns, bool fullRows)
{
    const int columnShift = fullColumns ? 0 : 1;
    const CSkinTable& skin = CSkinTable::Get();
    for (int y = 0; y < m_height; ++y)
    {
        const int chromaRow = fullRows ? y : y >> 1;
        const uint8_t* ys = yPlane + static_cast<ptrdiff_t>(y) * yPitch;
        const uint8_t* us = uPlane + static_cast<ptrdiff_t>(chromaRow) * uPitch;
        const uint8_t* vs = vPlane + static_cast<ptrdiff_t>(chromaRow) * vPitch;
        AddRow(y, [&](int x) {
            const int c = x >> columnShift;
            return skin.Passes(ys[x], us[c], vs[c]) ? 1u : 0u;
        });
    }
}
