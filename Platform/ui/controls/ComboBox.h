#pragma once

// The combo box: a selection field over a drop-down list of items, each a text and a caller's
// value. CBS_DROPDOWNLIST shows the chosen item in the field; CBS_DROPDOWN has an edit field
// instead. With CBS_OWNERDRAWFIXED or CBS_OWNERDRAWVARIABLE the items and the field are drawn by
// DrawItem and measured by MeasureItem; otherwise the control draws them itself.
//
// The drop list is a popup window of its own that holds the mouse while it is open; the keyboard
// stays with the combo box. Changes reach the parent as WM_COMMAND (id, CBN_...) with the combo's
// window in lParam. As in the system, the closed combo box is as high as its selection field plus
// its frame, whatever height it was created with.

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/resources/WindowStyles.h"

#include <memory>
#include <string>

class CEdit;

constexpr int CB_ERR = -1;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;

constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_DBLCLK = 2;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;
constexpr WORD CBN_SELENDOK = 9;
constexpr WORD CBN_SELENDCANCEL = 10;

constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;

// Which part asks for its colours.
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;

// The edit field of a combo box has this id.
constexpr UINT kComboEditId = 1001;

struct COMBOBOXINFO
{
    RECT rcItem{};   // the selection field
    RECT rcButton{}; // the drop button
    DWORD stateButton = 0;
    HWND hwndCombo = nullptr;
    HWND hwndItem = nullptr; // the edit field, null without one
    HWND hwndList = nullptr; // the drop list while it is open
};

// FALSE when the window is not a combo box.
BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info);

class CComboBox : public CWnd
{
public:
    CComboBox();
    ~CComboBox() override;

    // FALSE when the window cannot be made.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Item operations answer the index, or CB_ERR for an index that does not exist.
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // -1 clears the selection; answers CB_ERR for an index out of range (the selection is cleared).
    int SetCurSel(int index);
    std::string GetLBText(int index) const;
    int SetItemData(int index, std::uintptr_t data);
    // CB_ERR (as an unsigned value) for an index out of range.
    std::uintptr_t GetItemData(int index) const;
    // Index -1 is the selection field: the closed combo box becomes that high plus its frame.
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    int SetDroppedWidth(UINT width);
    int GetDroppedWidth() const;
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const;
    // The edit field's text with CBS_DROPDOWN, else the selected item's.
    std::string GetText() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Owner-drawn combo boxes draw the selection field (itemState has ODS_COMBOBOXEDIT) and the
    // list items here. The base draws the item's text.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    // Owner-drawn: the height of an item (itemID -1: the selection field).
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    // The colour request of the edit field and of the drop list: set the text and background
    // colours into the context. The base sets the window colours.
    virtual void OnCtlColor(CDC* dc, CWnd* part, UINT kind);

    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Geometry of the closed combo box in client coordinates.
    RECT FieldRect() const;
    RECT ButtonRect() const;
    bool IsOwnerDrawn() const;
    // Draws a list item or the field on a context with the owner-draw record filled in.
    void DrawEntry(CDC* dc, int index, const RECT& rect, UINT state, bool field);

private:
    friend class CComboDropList;
    friend class CComboEdit;
    friend BOOL GetComboBoxInfo(HWND, COMBOBOXINFO*);
    struct Impl;
    std::unique_ptr<Impl> m_impl;

    void Notify(WORD code);
    void SelectByUser(int index);
    void CloseUp(bool accept);
    void ApplyEditColours();
};
