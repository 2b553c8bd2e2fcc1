#pragma once

// A child window filled with one colour that shows a short title and a hint below it, centred,
// with an optional picture above them; panes show one where they have no content yet.

#include "Main/core/image/RasterImage.h"
#include "Main/ui/controls/GraphPanel.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/Wnd.h"

#include <memory>
#include <string>

class CHintPane : public CWnd
{
public:
    BOOL Create(CWnd* parent, const RECT& rect, COLORREF colour, DWORD style = WS_CHILD | WS_VISIBLE);
    using CWnd::Create;
    // Made in the pane's layout rectangle of that name, in the rectangle's colour (the layout file
    // holds it as 0xRRGGBB); EMyUIError when the layout has no such rectangle.
    BOOL CreateInRect(CGraphPanel* pane, const char* rectName);
    // Keeps the rectangle's distances to the pane's right and bottom edges for the pane's new size.
    void FollowPane(int cx, int cy);
    // Both may be empty; the hint is wrapped at the pane's width.
    void SetTexts(const char* title, const char* hint);
    // The texts of those numbers of the language module.
    void SetTexts(HLANGMODULE module, UINT titleId, UINT hintId);
    // A one-pixel frame in that colour around the pane; -1 for none.
    void SetBorder(int colour) { m_border = colour; }
    // Shown above the texts; null for none. The pane keeps it.
    void SetPicture(std::unique_ptr<CRasterImage> picture);
    // A child window that covers the whole pane and follows its size; null for none. Not owned.
    void SetContent(CWnd* content);
    COLORREF Color() const { return m_colour; }
    const std::string& Title() const { return m_title; }

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    COLORREF m_colour = 0xFFFFFF;
    int m_border = -1;
    RECT m_place{};     // the layout rectangle, with CreateInRect
    SIZE m_layoutSize{}; // the pane's layout size, with CreateInRect
    std::string m_title;
    std::string m_hint;
    std::unique_ptr<CRasterImage> m_picture;
    CWnd* m_content = nullptr;
};
