/*
 * Fills a child window with one colour and draws a picture, a title and a hint as one centred
 * block, or lets a content window cover it. The setters only store their values and ask for a
 * repaint; OnPaint measures and places everything afresh from those members, so no layout has to
 * be kept in step. FollowPane depends on the rectangle and layout size that CreateInRect records,
 * and so belongs to panes made that way.
 */
#include "Main/ui/controls/HintPane.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/util/MyError.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>

namespace {

constexpr COLORREF kTitleColour = RGB(52, 70, 96);
constexpr COLORREF kHintColour = RGB(98, 114, 136);
// On a dark pane the texts are light.
constexpr COLORREF kTitleOnDark = RGB(222, 230, 240);
constexpr COLORREF kHintOnDark = RGB(160, 174, 192);

bool IsDark(COLORREF c)
{
    // Weighted brightness from 0 to 255, with red in the low byte as COLORREF has it. RGB(52, 70,
    // 96) gives 67 and counts as dark; white gives 255.
    const int luminance = (299 * (c & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * ((c >> 16) & 0xFF)) / 1000;
    return luminance < 110;
}
constexpr int kHintWidth = 340; // wider lines are hard to read
constexpr int kGap = 10;

} // namespace

BOOL CHintPane::Create(CWnd* parent, const RECT& rect, COLORREF colour, DWORD style)
{
    // Set before the window is made, so that its first paint already has the colour.
    m_colour = colour;
    return CWnd::Create("", style, rect, parent, 0);
}

BOOL CHintPane::CreateInRect(CGraphPanel* pane, const char* rectName)
{
    std::uint32_t colour = 0;
    // A null pane throws as well, before any window is made.
    if (!pane || !pane->layout.GetRect(rectName, &m_place, &colour))
        throw EMyUIError();
    m_layoutSize = SIZE{pane->layout.width, pane->layout.height};
    // The layout has red in the high byte and COLORREF has it in the low one, so the bytes are
    // taken apart: 0x102030 becomes RGB(16, 32, 48).
    return Create(pane, m_place, RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
}

void CHintPane::FollowPane(int cx, int cy)
{
    if (!GetSafeHwnd())
        return;
    // With a layout 600 wide and a rectangle ending at 580, a pane now 800 wide gives 780. The
    // left and top stay fixed, and a pane too small gives size 0, not a negative one.
    const int right = cx - (m_layoutSize.cx - m_place.right);
    const int bottom = cy - (m_layoutSize.cy - m_place.bottom);
    MoveWindow(m_place.left, m_place.top, std::max<int>(right - m_place.left, 0), std::max<int>(bottom - m_place.top, 0));
}

void CHintPane::SetTexts(const char* title, const char* hint)
{
    // A std::string cannot be assigned a null pointer, so null becomes an empty text.
    m_title = title ? title : "";
    m_hint = hint ? hint : "";
    Invalidate();
}

void CHintPane::SetTexts(HLANGMODULE module, UINT titleId, UINT hintId)
{
    char title[260], hint[520];
    LoadString(module, titleId, title, sizeof title);
    LoadString(module, hintId, hint, sizeof hint);
    SetTexts(title, hint);
}

void CHintPane::SetPicture(std::unique_ptr<CRasterImage> picture)
{
    m_picture = std::move(picture);
    Invalidate();
}

void CHintPane::SetContent(CWnd* content)
{
    m_content = content;
    if (m_content && m_content->GetSafeHwnd()) {
        // Sized here at once, since OnSize runs only when the pane itself changes size.
        RECT client;
        GetClientRect(&client);
        m_content->MoveWindow(0, 0, client.right, client.bottom);
    }
}

void CHintPane::OnSize(UINT, int cx, int cy)
{
    if (m_content && m_content->GetSafeHwnd())
        m_content->MoveWindow(0, 0, cx, cy);
    // The block is centred, so a new size moves all of it and the whole pane needs painting.
    Invalidate();
}

void CHintPane::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_colour);
    if (m_border >= 0) {
        CBrush frame(static_cast<COLORREF>(m_border));
        dc.FrameRect(client, &frame);
    }
    if (m_title.empty() && m_hint.empty() && !m_picture)
        return;

    LOGFONT titleRecord, hintRecord;
    InitLogFont(&titleRecord, -17, 700, 0, 0, 0, 5, 0, "Tahoma");
    InitLogFont(&hintRecord, -13, 400, 0, 0, 0, 5, 0, "Tahoma");
    CFont titleFont, hintFont;
    titleFont.CreateFontIndirect(&titleRecord);
    hintFont.CreateFontIndirect(&hintRecord);

    // Measure first, so that the picture and both texts stand as one block in the middle.
    const int width = std::min<int>(kHintWidth, std::max<int>(client.right - 24, 40));
    // The boxes are measured for the width; their height is only room to wrap in.
    RECT titleBox{0, 0, width, 10000}, hintBox{0, 0, width, 10000};
    // Each text is measured in the font it is drawn with. DT_CALCRECT draws nothing and only fits
    // the box to the wrapped text.
    CFont* old = dc.SelectObject(&titleFont);
    if (!m_title.empty())
        dc.DrawText(m_title.c_str(), -1, &titleBox, DT_CENTER | DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    dc.SelectObject(&hintFont);
    if (!m_hint.empty())
        dc.DrawText(m_hint.c_str(), -1, &hintBox, DT_CENTER | DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    // Each height includes the gap below it and is 0 for a missing part, so no empty space
    // remains. A picture of 48, a title of 20 and a hint of 32 make 58 + 26 + 32 = 116, which
    // starts at 92 in a pane 300 high.
    const int pictureHeight = m_picture ? m_picture->height + kGap : 0;
    const int titleHeight = m_title.empty() ? 0 : titleBox.bottom - titleBox.top + 6;
    const int hintHeight = m_hint.empty() ? 0 : hintBox.bottom - hintBox.top;
    // A block taller than the pane starts at 4 and runs out at the bottom, keeping its beginning
    // in view.
    int y = std::max<int>((client.bottom - pictureHeight - titleHeight - hintHeight) / 2, 4);
    // A pane 300 wide gives a text width of 276 and a left edge of 12; one 1000 wide gives 340 and
    // 330.
    const int left = (client.right - width) / 2;

    if (m_picture) {
        DrawPicture(&dc, m_picture.get(), (client.right - m_picture->width) / 2, y);
        y += pictureHeight;
    }
    dc.SetBkMode(TRANSPARENT);
    if (!m_title.empty()) {
        dc.SelectObject(&titleFont);
        dc.SetTextColor(IsDark(m_colour) ? kTitleOnDark : kTitleColour);
        RECT r{left, y, left + width, y + titleHeight};
        // The width and wrapping flags match the measuring call, so the lines break as measured.
        dc.DrawText(m_title.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        y += titleHeight;
    }
    if (!m_hint.empty()) {
        dc.SelectObject(&hintFont);
        dc.SetTextColor(IsDark(m_colour) ? kHintOnDark : kHintColour);
        RECT r{left, y, left + width, y + hintHeight};
        dc.DrawText(m_hint.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    // The local fonts are deleted on return and must not still be selected into the device context
    // then.
    dc.SelectObject(old);
}
