#pragma once

// A rectangle of another picture, reached without copying. Its rows are the parent's rows, `pitch`
// apart; `stride` and `size` describe the rectangle only. A view never outlives its parent.

#include "Main/core/image/ImageBase.h"

#include <cstdint>

class CImageView : public CImageBase
{
public:
    // A view of `rect` of the parent (not owned), or of the whole parent when `rect` is null.
    CImageView(CImageBase* parent, const RECT* rect);

    // Re-targets the view and derives its fields. The rectangle is not clipped: a view of a rectangle
    // that is not inside the parent keeps its derived fields but its Lock fails, so it can never reach
    // pixels outside the parent.
    void Bind(CImageBase* parentImage, const RECT* rect);

    // Locks the parent and hands out its pointer plus `offset`; E_FAIL (and null) when the parent
    // cannot be locked, has no pixels, or the rectangle is not inside it.
    HRESULT Lock(std::uint8_t** bits) override;
    HRESULT Unlock() override;
    // A view does not clear its parent.
    void Clear() override {}

    std::int32_t offset = 0;  // bytes from the parent's row 0 to the view's first pixel
    RECT rect{};              // in parent coordinates, right and bottom exclusive
    CImageBase* parent = nullptr;

private:
    bool inside = false;
};
