/*
 * Paints a header control itself and makes the parent view follow the mouse. OnPaint works in
 * layers: titles first, then the lines, then the pressed item through DrawItem, and last the mark
 * where a dragged item would drop, so each layer may cover the one before. The mouse handlers let
 * the base class act first and then send the parent a scroll message. Create makes the font that
 * OnPaint uses.
 */
#include "Main/browser/views/ColumnHeader.h"

#include "Main/core/display/TextDrawing.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>

CColumnHeader::CColumnHeader(std::uint32_t colour) : backColour(colour) {}

CColumnHeader::~CColumnHeader() = default;

BOOL CColumnHeader::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    LOGFONT record{};
    InitLogFont(&record, -11, 0, 0, 0, 0, 5, 0, "Tahoma");
    font = std::make_unique<CFont>();
    // Without the font the header still works: OnPaint then draws with the font the device context
    // already has.
    if (!font->CreateFontIndirect(&record))
        font.reset();
    if (!CHeaderCtrl::Create(style, rect, parent, id))
        return FALSE;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    return TRUE;
}

void CColumnHeader::OnSize(UINT, int cx, int cy)
{
    width = cx;
    height = cy;
}

void CColumnHeader::FollowInParent()
{
    // The scroll message is sent, not posted, so the parent has finished its work before the mouse
    // handler returns.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_HSCROLL, SB_THUMBPOSITION, 0);
}

void CColumnHeader::OnMouseMove(UINT flags, POINT point)
{
    // The base class goes first, so that the parent reads item rectangles that already include
    // this move.
    CHeaderCtrl::OnMouseMove(flags, point);
    if (flags & MK_LBUTTON)
        FollowInParent();
}

void CColumnHeader::OnLButtonUp(UINT flags, POINT point)
{
    CHeaderCtrl::OnLButtonUp(flags, point);
    FollowInParent();
}

void CColumnHeader::OnPaint()
{
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, kFace);
    if (font)
        dc.SelectObject(font.get());
    dc.SetBkColor(kFace);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    const int space = dc.GetTextExtent(" ", 1).cx;
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        RECT r{};
        GetItemRect(i, &r);
        // The title starts two spaces in and ends 2 pixels early: with 3-pixel spaces an item from
        // 0 to 100 has its text from 6 to 98. An item 8 pixels wide has no room left and gets no
        // title.
        RECT text{r.left + 2 * space, r.top, r.right - 2, r.bottom};
        if (text.left < text.right && text.top < text.bottom)
            dc.DrawText(ItemText(i).c_str(), -1, &text, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    for (int i = 0; i < count; ++i) {
        RECT r{};
        GetItemRect(i, &r);
        for (int k = 0; k < 2; ++k) {
            CPen pen(PS_SOLID, 1, k == 0 ? kDarkLine : kLightLine);
            CPen* old = dc.SelectObject(&pen);
            dc.MoveTo(r.left, r.bottom - 2 + k);
            // The line runs on to the control's full width when the last item ends before it.
            dc.LineTo(std::max<int>(r.right, width), r.bottom - 2 + k);
            dc.MoveTo(r.right - 2 + k, r.top);
            dc.LineTo(r.right - 2 + k, r.bottom);
            // The old pen goes back before the local pen is destroyed, since GDI must not delete a
            // selected object.
            dc.SelectObject(old);
        }
    }
    // The item under a pressed button shows pressed; a dragged item shows where it would go.
    if (const int pressed = PressedItem(); pressed >= 0) {
        RECT r{};
        GetItemRect(pressed, &r);
        DrawItem(&dc, pressed, r, 1);
    }
    if (const int dragged = DraggedItem(); dragged >= 0) {
        const std::vector<int> order = GetOrderArray();
        const int place = DropOrderAt(dragged, DragX());
        // The dragged item's present place decides the side of the mark. With order 0, 1, 2, item
        // 0 dragged to place 2 is marked at the right edge of item 2, and item 2 dragged to place
        // 0 at the left edge of item 0.
        const int from = static_cast<int>(std::find(order.begin(), order.end(), dragged) - order.begin());
        // The mark stands left of the item now at the place, or right of it when moving rightwards.
        RECT r{};
        GetItemRect(order[static_cast<std::size_t>(place)], &r);
        const int x = place > from ? r.right : r.left;
        dc.FillSolidRect(RECT{std::max(x - 1, 0), 0, x + 1, client.bottom}, kDarkLine);
    }
}

void CColumnHeader::DrawItem(CDC* dc, int index, const RECT& rect, int pressed)
{
    dc->FillSolidRect(rect, kFace);
    RECT text = rect;
    if (pressed == 1) {
        // A pressed title moves 1 pixel right, and as the text is centred vertically, taking 2 off
        // the bottom lifts it by 1.
        text.left += 1;
        text.right += 1;
        text.bottom -= 2;
    }
    text.left += 2 * dc->GetTextExtent(" ", 1).cx;
    dc->SetBkMode(TRANSPARENT);
    if (text.left < text.right && text.top < text.bottom)
        dc->DrawText(ItemText(index).c_str(), -1, &text, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
