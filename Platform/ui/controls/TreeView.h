#pragma once

// The tree-view control: items with a text and a caller's value, shown as a tree under the control's
// own window. Items are found by handle; the tree asks its owner for an item's image
// (TVN_GETDISPINFO) whenever the item is drawn with I_IMAGECALLBACK, and reports selection and
// expansion changes to its parent with WM_NOTIFY.

#include "Platform/ui/windows/Wnd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TreeItemTag;
using HTREEITEM = TreeItemTag*;

inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(-static_cast<std::intptr_t>(0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(-static_cast<std::intptr_t>(0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(-static_cast<std::intptr_t>(0x0FFFE));

constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr int I_IMAGECALLBACK = -1;

constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;

constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_CARET = 0x0009;

// Actions of a selection change.
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

// Notification codes (NMHDR::code).
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT TVN_SELCHANGED = static_cast<UINT>(-402);
constexpr UINT TVN_GETDISPINFO = static_cast<UINT>(-403);
constexpr UINT TVN_ITEMEXPANDED = static_cast<UINT>(-406);

struct TVITEM
{
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    const char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};

struct TVINSERTSTRUCT
{
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEM item;
};

// TVN_SELCHANGED and TVN_ITEMEXPANDED: action is the TVC_ or TVE_ value.
struct NMTREEVIEW
{
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
};

// TVN_GETDISPINFO: the owner fills item.iImage (or item.iSelectedImage) for the item asked.
struct NMTVDISPINFO
{
    NMHDR hdr;
    TVITEM item;
};

class CDC;

constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_EXPANDED = 0x0020;

// Styles of a tree: no horizontal scroll bar, or no scroll bar at all (rows wider than the tree
// are cut at its edge).
constexpr DWORD TVS_NOSCROLL = 0x2000;
constexpr DWORD TVS_NOHSCROLL = 0x8000;

class CTreeCtrl : public CWnd
{
public:
    CTreeCtrl();
    ~CTreeCtrl() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // FALSE: top-level items appended from now on are built apart from the window, with everything
    // put under them, and shown in one step (expansions asked for meanwhile included) at TRUE or
    // when the window's own state is needed. Handles, texts, data and expansion read as usual.
    void SetRedraw(BOOL redraw);
    // Null when the parent or the place is not an item of this tree, or the tree has no window.
    // A text longer than cchTextMax - 1 (when cchTextMax > 0) is cut there.
    HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
    // The item and all its descendants; FALSE for an unknown item.
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();

    std::string GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const char* text);
    // 0 for an unknown item.
    LPARAM GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, LPARAM data);
    // The image index stored for the item; with I_IMAGECALLBACK the owner is asked.
    int GetItemImage(HTREEITEM item, bool selected = false);

    // TVGN_ROOT, TVGN_CHILD, TVGN_NEXT, TVGN_PREVIOUS, TVGN_PARENT, TVGN_CARET; null when none.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    int GetCount() const;

    // Selects the item (null clears the selection); the parent hears TVN_SELCHANGED with
    // TVC_UNKNOWN when the selection changed.
    BOOL SelectItem(HTREEITEM item);
    BOOL Expand(HTREEITEM item, UINT code);
    bool IsExpanded(HTREEITEM item) const;
    // Expands the item's ancestors and scrolls the item into view.
    BOOL EnsureVisible(HTREEITEM item);

    // The pictures the image indices stand for: `count` square cells side by side in one strip of
    // 0xAARRGGBB pixels (cell x cell each, rows of count x cell pixels).
    void SetImageStrip(const std::uint32_t* pixels, int cell, int count);
    // The item's row rectangle in the control's client coordinates; FALSE when it is not shown.
    BOOL GetItemRect(HTREEITEM item, RECT* rect) const;

    // ---- Owner-drawn trees: the owner paints whole rows and takes the mouse itself.
    // From now on every row is painted by PaintItem, without indentation or branch lines of the
    // control's own; the rows are `height` pixels high.
    void SetOwnerDraw(int height);
    // TVIS_SELECTED and TVIS_EXPANDED of the item, within the mask.
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    // The item's check mark, kept for owners that draw their own check boxes.
    BOOL SetCheck(HTREEITEM item, BOOL check);
    BOOL GetCheck(HTREEITEM item) const;
    // The item whose row holds the client point; null when none.
    HTREEITEM HitTest(POINT point) const;
    // The number of the item's ancestors; -1 for an unknown item.
    int GetItemDepth(HTREEITEM item) const;
    // Reorders the item's children (TVI_ROOT: the top-level items) by the strict order `less`
    // of their data; items that compare equal keep their order. Expansion states are kept.
    BOOL SortChildren(HTREEITEM parent, const std::function<bool(LPARAM, LPARAM)>& less);
    // Repaints the item's row at once.
    void RedrawItem(HTREEITEM item);
    // True while the handle names an item of this tree.
    bool IsItem(HTREEITEM item) const;
    // The width of the text in the tree's font.
    int GetTextWidth(const char* text) const;

    // WM_DESTROY: the items go with the window.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Paints the row of the item (the whole line, in client coordinates) when owner-drawn.
    virtual void PaintItem(CDC& dc, HTREEITEM item, const RECT& row) { (void)dc, (void)item, (void)row; }
    // Mouse messages over the rows of an owner-drawn tree (WM_LBUTTONDOWN, WM_LBUTTONUP,
    // WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_MOUSEMOVE; client coordinates, MK_ flags): true when the
    // owner took the message, which the control then ignores.
    virtual bool OnTreeMouse(UINT message, UINT flags, POINT point) { (void)message, (void)flags, (void)point; return false; }
    // Keys pressed in an owner-drawn tree: true when taken.
    virtual bool OnTreeKey(UINT key) { (void)key; return false; }
    // A notification of this control, offered to the control itself before its parent hears it:
    // true when handled here.
    virtual bool OnReflectedNotify(NMHDR* header) { (void)header; return false; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* old) override;

private:
    friend class TreeImageDelegate;
    friend struct TreeAccess;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
