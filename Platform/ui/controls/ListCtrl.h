#pragma once

// The list-view control in report form: rows of cells under columns, without a column header. The
// control draws its rows itself unless custom drawing (NM_CUSTOMDRAW) takes a row or a cell over;
// it keeps a selection, a focused row, the row under the mouse (the hot item) and, with
// LVS_EX_CHECKBOXES, a check box per row that a click on the box or the space bar toggles. Image
// lists only size the rows: a row is as high as the highest image list's pictures.
//
// Notifications (WM_NOTIFY) are first offered to the list itself (OnReflectedNotify), as the
// framework reflects them to the control, and reach the parent only when the list leaves them.

#include "Platform/ui/controls/TreeView.h" // the notification codes the common controls share
#include "Platform/ui/resources/WindowStyles.h"
#include "Platform/ui/windows/Wnd.h"

#include <memory>
#include <string>

class CDC;

constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
// State image 1 is an unchecked box, 2 a checked one.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index) { return index << 12; }

constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;

constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_LABEL = 2;

constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;

constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;

constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;

constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETHOTITEM = LVM_FIRST + 61;

constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);
constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);

// Custom drawing: stages, answers and item states.
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_SUBITEM = 0x00020000;
constexpr LRESULT CDRF_DODEFAULT = 0x00;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x04;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_FOCUS = 0x0010;
constexpr UINT CDIS_HOT = 0x0040;

struct LVCOLUMN
{
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    const char* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};

struct LVITEM
{
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    const char* pszText = nullptr;
    int cchTextMax = 0;
    LPARAM lParam = 0;
};

struct LVHITTESTINFO
{
    POINT pt{};
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = -1;
};

struct NMCUSTOMDRAW
{
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    CDC* hdc = nullptr;
    RECT rc{};
    std::uintptr_t dwItemSpec = 0; // the row
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};

struct NMLVCUSTOMDRAW
{
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iSubItem = 0;
};

// LVN_ITEMCHANGED (uChanged LVIF_STATE with the old and new states), NM_CLICK and NM_DBLCLK.
struct NMLISTVIEW
{
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction{};
    LPARAM lParam = 0;
};

constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

// An image list as far as the lists use one: the size of its pictures.
class CImageList
{
public:
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    bool IsValid() const { return m_created; }
    SIZE ImageSize() const { return SIZE{m_cx, m_cy}; }

private:
    int m_cx = 0;
    int m_cy = 0;
    bool m_created = false;
};

class CListCtrl : public CWnd
{
public:
    CListCtrl();
    ~CListCtrl() override;

    // A report list whatever the view bits of the style say. FALSE when the window cannot be made.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Answers the column's index, -1 when refused.
    int InsertColumn(int column, const LVCOLUMN* info);
    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    BOOL SetColumnWidth(int column, int width);

    // Rows: answers the new row's index, -1 when refused. Texts are kept whole, of any length.
    int InsertItem(const LVITEM* item);
    int InsertItem(int item, const char* text);
    BOOL SetItemText(int item, int subItem, const char* text);
    std::string GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, LPARAM data);
    LPARAM GetItemData(int item) const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const;

    // States: LVIS_SELECTED, LVIS_FOCUSED and the state image (check box); changes are reported to
    // the parent as LVN_ITEMCHANGED. Item -1 sets the state of every row.
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    BOOL GetCheck(int item) const;
    BOOL SetCheck(int item, BOOL check = TRUE);
    int GetSelectedCount() const;
    // The next row after `start` (-1: from the first) with the LVNI_ flags; -1 when none.
    int GetNextItem(int start, UINT flags) const;

    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const;
    BOOL SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    BOOL SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const;
    // The list keeps the pointer (the caller keeps the list alive); answers the one before.
    CImageList* SetImageList(CImageList* list, int kind);
    int GetRowHeight() const;

    // Geometry in client coordinates: LVIR_BOUNDS the whole row, LVIR_LABEL column 0 after the
    // check box. A cell's bounds are its column's span. FALSE for a row or column that does not exist.
    BOOL GetItemRect(int item, RECT* rect, UINT code) const;
    BOOL GetSubItemRect(int item, int subItem, int code, RECT* rect) const;
    // The row at the point, -1 when none; flags LVHT_ONITEMSTATEICON on a check box.
    int HitTest(POINT point, UINT* flags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO* info) const;
    // The row under the mouse, -1 when it is over no row or outside the list.
    int GetHotItem() const;
    int GetTopIndex() const;
    BOOL EnsureVisible(int item, BOOL partialOk);

protected:
    // LVM_ messages, and the hot item kept up to date before every mouse message is handled.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The list's own notifications come here first; TRUE when handled, with the answer in *result.
    virtual BOOL OnReflectedNotify(NMHDR* header, LRESULT* result);
    // The width of the check box at the start of column 0 that answers clicks; the list's own box
    // is 16 wide, or the state image list's width.
    virtual int CheckBoxWidth() const;

    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;

    // Sends a notification: to the list first, then to the parent. Answers the handler's result.
    LRESULT Notify(NMHDR* header, UINT code);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;

    void DrawRowDefault(CDC* dc, int row, int column, const RECT& cell, COLORREF text, COLORREF back);
    void ClickAt(UINT flags, POINT point, UINT code);
    void MoveFocusTo(int row);
    void UpdateScrollRange();
};
