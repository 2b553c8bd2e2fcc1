#pragma once

// The header control: a row of column titles above a list. Items keep their index; the order they
// are shown in is a separate array. The mouse resizes an item by its right divider, clicks an item
// and, with HDS_DRAGDROP, drags an item to another place in the order. What happens reaches the
// parent as WM_NOTIFY with an NMHEADER:
//   HDN_ITEMCLICK   a press and release on one item (iButton 0: the left button);
//   HDN_BEGINDRAG   an item is about to be dragged: a result of 0 allows it;
//   HDN_ENDDRAG     the drag ends, pitem->iOrder the order place it is dropped at; a result of 0
//                   lets the control move it there once the notification returns;
//   HDN_ENDTRACK    a divider drag ended, pitem->cxy the new width.
// With HDS_FULLDRAG the item's width follows the mouse while a divider is dragged.
// UI thread only.

#include "Platform/ui/windows/Wnd.h"

#include <string>
#include <vector>

// Styles.
constexpr DWORD CCS_TOP = 0x0001;
constexpr DWORD HDS_BUTTONS = 0x0002;
constexpr DWORD HDS_HOTTRACK = 0x0004;
constexpr DWORD HDS_DRAGDROP = 0x0040;
constexpr DWORD HDS_FULLDRAG = 0x0080;

// Item fields (HDITEM::mask) and formats.
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_ORDER = 0x0080;
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_STRING = 0x4000;
constexpr int HDF_OWNERDRAW = 0x8000;

// Notifications.
constexpr UINT HDN_ITEMCLICK = static_cast<UINT>(-302);
constexpr UINT HDN_ENDTRACK = static_cast<UINT>(-307);
constexpr UINT HDN_BEGINDRAG = static_cast<UINT>(-310);
constexpr UINT HDN_ENDDRAG = static_cast<UINT>(-311);

// Where a point lies (HitTest's flags).
constexpr UINT HHT_NOWHERE = 0x0001;
constexpr UINT HHT_ONHEADER = 0x0002;
constexpr UINT HHT_ONDIVIDER = 0x0004;
constexpr UINT HHT_TORIGHT = 0x0800;

struct HDITEM
{
    UINT mask = 0;
    int cxy = 0;
    // Given text for InsertItem and SetItem; a buffer of cchTextMax bytes for GetItem.
    char* pszText = nullptr;
    int cchTextMax = 0;
    int fmt = 0;
    int iOrder = 0;
};

struct NMHEADER
{
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;
    HDITEM* pitem = nullptr;
};

// HDM_LAYOUT: the control takes its band from the top of *prc (which shrinks by the band) and
// answers where it goes.
struct HDLAYOUT
{
    RECT* prc = nullptr;
    RECT placed{};
    UINT flags = 0;
};

class CHeaderCtrl : public CWnd
{
public:
    // A divider answers the mouse this many pixels either side of an item's right edge.
    static constexpr int kDividerReach = 4;
    // A press becomes a drag once the mouse moved this far.
    static constexpr int kDragThreshold = 4;

    CHeaderCtrl();
    ~CHeaderCtrl() override;

    // The band's height is the rectangle's.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Inserts before `index` (at the end when beyond); the item's order place is iOrder when
    // HDI_ORDER is given, else its index. Answers the index, -1 on failure.
    int InsertItem(int index, const HDITEM* item);
    BOOL DeleteItem(int index);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // Fills the fields named by the mask; the text is cut to cchTextMax - 1 bytes.
    BOOL GetItem(int index, HDITEM* item) const;
    BOOL SetItem(int index, const HDITEM* item);
    // The item's rectangle in client coordinates, laid out in the order.
    BOOL GetItemRect(int index, RECT* rect) const;
    // The item indexes in shown order.
    std::vector<int> GetOrderArray() const { return m_order; }
    BOOL SetOrderArray(const std::vector<int>& order);
    BOOL Layout(HDLAYOUT* layout) const;
    // The item under a client point (the divider's item on a divider), -1 when none.
    int HitTest(POINT point, UINT* flags) const;

    // The mouse's state, for drawing: the item pressed (-1 none), the item being dragged with the
    // mouse's x, the hot item.
    int PressedItem() const { return m_dragging ? -1 : m_pressed; }
    int DraggedItem() const { return m_dragging ? m_pressed : -1; }
    int DragX() const { return m_mouseX; }
    int HotItem() const { return m_hot; }
    // The order place an item dragged and released at x goes to.
    int DropOrderAt(int item, int x) const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnCaptureChanged(CWnd* next) override;
    void OnMouseLeave() override;

    // Draws one item; the default is a raised button with the text at the left.
    virtual void DrawItem(CDC* dc, int index, const RECT& rect, int pressed);
    const std::string& ItemText(int index) const { return m_items[static_cast<std::size_t>(index)].text; }

private:
    struct SItem
    {
        std::string text;
        int width = 0;
        int format = 0;
    };
    LRESULT Notify(UINT code, int item, HDITEM* data);
    void EndMouse();

    std::vector<SItem> m_items;
    std::vector<int> m_order;
    int m_height = 0;
    int m_pressed = -1;
    int m_tracked = -1;
    int m_trackStartX = 0;
    int m_trackStartWidth = 0;
    int m_pressX = 0;
    int m_mouseX = 0;
    int m_hot = -1;
    bool m_dragging = false;
    bool m_dragAsked = false;
};
