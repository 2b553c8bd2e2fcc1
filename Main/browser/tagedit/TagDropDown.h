#pragma once

// The drop-down list of a tag edit box: a popup (CDropDownPopup) holding an owner-drawn tree of
// every tag of one user field (COwnerDrawTreeCtrl), nested by parent tag, the box's current tag
// selected. The list sizes and places the popup below the box, or above it near the bottom of the
// screen, 18 pixels a tag and at most 150 pixels high. A click, a double click or Enter picks the
// tag; Escape or a click elsewhere closes the popup without a pick. UI thread only.

#include "Platform/ui/controls/TreeView.h"
#include "Platform/ui/drawing/Dc.h"

#include <memory>

class CTagField;
class CTagTable;

// Where the list's popup goes for a box (screen coordinates): its top and bottom.
struct SDropPlacement
{
    int top = 0;
    int bottom = 0;
    int height = 0;
};
SDropPlacement PlaceDropList(const RECT& anchor, int itemCount, int itemHeight, int maxHeight, int screenHeight);

class COwnerDrawTreeCtrl : public CTreeCtrl
{
public:
    COwnerDrawTreeCtrl();
    ~COwnerDrawTreeCtrl() override;

    void SetAnchorRect(const RECT* rect);
    // Made only once the popup set the field and the tag table; 0 otherwise.
    BOOL Create(CWnd* parent, const RECT& rect, DWORD style);
    // Fills the list and places the popup (also run by the first timer tick after creation).
    void FillList();

    int field = -1;
    CTagTable* tagTable = nullptr;
    int chosenTag = -1;
    int presetTag = -1;
    int itemHeight = 18;
    COLORREF textColour = 0;
    COLORREF selectedTextColour = 0xFFFFFF;
    COLORREF backColour = RGB(237, 243, 246);
    COLORREF selectionColour = RGB(165, 191, 212);
    RECT anchorRect{};
    HTREEITEM presetItem = nullptr;
    int maxHeight = 150;
    int itemCount = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void PaintItem(CDC& dc, HTREEITEM item, const RECT& row) override;
    bool OnTreeMouse(UINT message, UINT flags, POINT point) override;
    bool OnTreeKey(UINT key) override;

private:
    void InsertTags(const CTagField& tags, int parent, HTREEITEM parentItem);
    void PostToPopup(UINT message, WPARAM wParam);

    CFont m_font;
};

class CDropDownPopup : public CWnd
{
public:
    CDropDownPopup();
    ~CDropDownPopup() override;

    void SetTagTable(CTagTable* table);
    void SetField(int field);
    void SetCurrentTag(int tag);
    void SetAnchorRect(const RECT& rect);
    // The popup exists only for a user field of the table; 0 otherwise.
    BOOL Create(CWnd* parent, const RECT& rect, DWORD style);
    int GetChosenTag() const { return list ? list->chosenTag : -1; }

    std::unique_ptr<COwnerDrawTreeCtrl> list;
    int fieldId = -1;
    CTagTable* tagTable = nullptr;
    COLORREF borderColour = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate() override;
    void OnPaint() override;

private:
    void Finish(int result);
};
