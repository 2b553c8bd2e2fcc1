/*
 * Reaches a rectangle of a parent picture by adding a byte offset to the parent's locked pointer.
 * Bind copies the parent's depth and pitch and works out the offset once, so a parent whose layout
 * changes needs another Bind. A successful Lock holds the parent's lock until Unlock passes
 * through to it.
 */
#include "Main/core/image/ImageView.h"

CImageView::CImageView(CImageBase* parentImage, const RECT* area) : CImageBase(eImageRaster)
{
    isView = true;
    Bind(parentImage, area);
}

void CImageView::Bind(CImageBase* parentImage, const RECT* area)
{
    parent = parentImage;
    // Reset first, so that an early return below leaves an empty view that refuses to lock.
    inside = false;
    width = height = stride = size = offset = 0;
    if (!parent) {
        rect = RECT{};
        return;
    }
    rect = area ? *area : RECT{0, 0, parent->width, parent->height};
    kind = parent->kind;
    bpp = parent->bpp;
    pitch = parent->pitch;
    // Derived in 64 bits; a rectangle so far off that they do not fit keeps a zero geometry.
    auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    std::int64_t w = std::int64_t{rect.right} - rect.left;
    std::int64_t h = std::int64_t{rect.bottom} - rect.top;
    std::int64_t rowStride = ImageRowStride(w, bpp);
    if (!fits(w) || !fits(h) || !fits(rowStride))
        return;
    std::int64_t bytes = h * rowStride;
    // With left 10 and top 2 in a 24-bit parent of pitch 304, the start is 2 * 304 + 10 * 3 = 638.
    std::int64_t start = std::int64_t{rect.top} * pitch + std::int64_t{rect.left} * (bpp / 8);
    if (!fits(bytes) || !fits(start))
        return;
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    stride = static_cast<std::int32_t>(rowStride);
    size = static_cast<std::int32_t>(bytes);
    offset = static_cast<std::int32_t>(start);
    // The right and bottom edges are exclusive and may equal the parent's size; an empty rectangle
    // also counts as inside.
    inside = rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
             rect.right <= parent->width && rect.bottom <= parent->height;
}

HRESULT CImageView::Lock(std::uint8_t** bits)
{
    if (!bits)
        return E_FAIL;
    *bits = nullptr;
    if (!parent || !inside)
        return E_FAIL;
    std::uint8_t* base = nullptr;
    if (parent->Lock(&base) != S_OK)
        return E_FAIL;
    if (!base) {
        parent->Unlock();
        return E_FAIL;
    }
    *bits = base + offset;
    return S_OK;
}

HRESULT CImageView::Unlock()
{
    if (parent)
        parent->Unlock();
    return S_OK;
}
