#pragma once

// The column header of the details view: an owner-painted header control in the left pane's
// blue-grey, whose titles are drawn in an 11-pixel font with two lines under and beside each item.
// While the left button is held over it, every mouse move and the release make the view lay out
// its columns and rows again, so that the rows follow a column being resized or moved.
// UI thread only.

#include "Platform/ui/controls/HeaderCtrl.h"

#include <cstdint>
#include <memory>

class CColumnHeader : public CHeaderCtrl
{
public:
    // The header's colour behind the titles.
    static constexpr COLORREF kFace = RGB(211, 224, 234);
    static constexpr COLORREF kDarkLine = RGB(143, 166, 191);
    static constexpr COLORREF kLightLine = RGB(237, 243, 246);

    // The view's background colour, 0xRRGGBB.
    explicit CColumnHeader(std::uint32_t backColour);
    ~CColumnHeader() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int Width() const { return width; }
    int Height() const { return height; }

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void DrawItem(CDC* dc, int index, const RECT& rect, int pressed) override;

private:
    void FollowInParent();

    std::uint32_t backColour;
    std::unique_ptr<CFont> font;
    int width = 0;
    int height = 0;
};
