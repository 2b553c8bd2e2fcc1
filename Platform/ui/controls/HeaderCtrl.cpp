/*
 * Keeps a row of column titles as two parallel lists, the items by index and the order of those
 * indexes on screen, and turns mouse input into width changes, clicks and moves. Drawing, hit
 * testing and drop placement walk the order list from x 0 and add up widths, so no position is
 * stored. The order list must therefore hold each item index exactly once, and code that adds or
 * removes items updates both lists together. A press starts either a divider drag or an item
 * press; moves advance it, and the release or a loss of capture ends it. The parent is told
 * through synchronous notifications, whose answers decide whether an item may be dragged and
 * dropped.
 */
#include "Platform/ui/controls/HeaderCtrl.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CHeaderCtrl::CHeaderCtrl() = default;

CHeaderCtrl::~CHeaderCtrl() = default;

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Layout hands out this height, and GetItemRect falls back on it while there is no window. An
    // upside-down rectangle counts as height 0.
    m_height = std::max<int>(rect.bottom - rect.top, 0);
    return CWnd::Create("", style | WS_CHILD, rect, parent, id);
}

int CHeaderCtrl::InsertItem(int index, const HDITEM* item)
{
    if (!item || index < 0)
        return -1;
    // An index past the end appends, so the returned index can be smaller than the one asked for.
    index = std::min(index, GetItemCount());
    SItem added;
    if (item->mask & HDI_TEXT)
        added.text = item->pszText ? item->pszText : "";
    if (item->mask & HDI_WIDTH)
        added.width = std::max(item->cxy, 0);
    if (item->mask & HDI_FORMAT)
        added.format = item->fmt;
    m_items.insert(m_items.begin() + index, std::move(added));
    // Indexes at or after the new one move up by one; the new item takes its order place.
    for (int& i : m_order)
        if (i >= index)
            ++i;
    // The renumbering above left a gap at the new index, which this entry fills. With order {1,
    // 0}, inserting at index 0 without HDI_ORDER first gives {2, 1}, then {0, 2, 1}.
    int place = (item->mask & HDI_ORDER) ? item->iOrder : index;
    // The order list is still one entry short here, so its size is the largest valid place and
    // means last.
    place = std::clamp(place, 0, static_cast<int>(m_order.size()));
    m_order.insert(m_order.begin() + place, index);
    Invalidate();
    return index;
}

BOOL CHeaderCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    m_items.erase(m_items.begin() + index);
    // The entry has to go before the renumbering, while the value still names the deleted item.
    // With order {2, 0, 1}, deleting item 0 leaves {2, 1}, which becomes {1, 0}.
    m_order.erase(std::find(m_order.begin(), m_order.end(), index));
    for (int& i : m_order)
        if (i > index)
            --i;
    // These hold item indexes, which may now name another item or none, so a press, divider drag
    // or hover in progress is forgotten.
    m_pressed = m_tracked = m_hot = -1;
    m_dragging = m_dragAsked = false;
    Invalidate();
    return TRUE;
}

BOOL CHeaderCtrl::GetItem(int index, HDITEM* item) const
{
    if (!item || index < 0 || index >= GetItemCount())
        return FALSE;
    const SItem& s = m_items[static_cast<std::size_t>(index)];
    if (item->mask & HDI_WIDTH)
        item->cxy = s.width;
    if (item->mask & HDI_FORMAT)
        item->fmt = s.format;
    if (item->mask & HDI_ORDER)
        item->iOrder = static_cast<int>(std::find(m_order.begin(), m_order.end(), index) - m_order.begin());
    if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0) {
        // One byte is kept for the terminator: with cchTextMax 4, "Name" comes back as "Nam".
        const std::size_t n = std::min(s.text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, s.text.data(), n);
        item->pszText[n] = '\0';
    }
    return TRUE;
}

BOOL CHeaderCtrl::SetItem(int index, const HDITEM* item)
{
    if (!item || index < 0 || index >= GetItemCount())
        return FALSE;
    SItem& s = m_items[static_cast<std::size_t>(index)];
    if (item->mask & HDI_TEXT)
        s.text = item->pszText ? item->pszText : "";
    if (item->mask & HDI_WIDTH)
        s.width = std::max(item->cxy, 0);
    if (item->mask & HDI_FORMAT)
        s.format = item->fmt;
    if (item->mask & HDI_ORDER) {
        // The item leaves the order first, so iOrder counts places among the others. With order
        // {0, 1, 2}, moving item 0 to place 2 goes through {1, 2} to {1, 2, 0}.
        m_order.erase(std::find(m_order.begin(), m_order.end(), index));
        m_order.insert(m_order.begin() + std::clamp(item->iOrder, 0, static_cast<int>(m_order.size())), index);
    }
    Invalidate();
    return TRUE;
}

BOOL CHeaderCtrl::GetItemRect(int index, RECT* rect) const
{
    if (!rect || index < 0 || index >= GetItemCount())
        return FALSE;
    int left = 0;
    for (int i : m_order) {
        const int width = m_items[static_cast<std::size_t>(i)].width;
        if (i == index) {
            RECT client{};
            GetClientRect(&client);
            *rect = RECT{left, 0, left + width, GetSafeHwnd() ? client.bottom : m_height};
            return TRUE;
        }
        left += width;
    }
    return FALSE;
}

BOOL CHeaderCtrl::SetOrderArray(const std::vector<int>& order)
{
    // Sorted, a valid order reads 0, 1, 2 and so on, which rules out duplicates, gaps and negative
    // values; {0, 0, 1} fails at its second entry. With the size check after it, this proves that
    // each item appears once, as the other methods rely on.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != static_cast<int>(i))
            return FALSE;
    if (static_cast<int>(order.size()) != GetItemCount())
        return FALSE;
    m_order = order;
    Invalidate();
    return TRUE;
}

BOOL CHeaderCtrl::Layout(HDLAYOUT* layout) const
{
    if (!layout || !layout->prc)
        return FALSE;
    RECT& area = *layout->prc;
    // The band never takes more than the area has. With height 20 and an area from 0 to 100, the
    // band gets 0 to 20 and the caller keeps 20 to 100.
    const int height = std::min<int>(m_height, std::max<int>(area.bottom - area.top, 0));
    layout->placed = RECT{area.left, area.top, area.right, area.top + height};
    layout->flags = 0;
    area.top += height;
    return TRUE;
}

int CHeaderCtrl::HitTest(POINT point, UINT* flags) const
{
    UINT how = HHT_NOWHERE;
    int hit = -1;
    int left = 0;
    // A divider wins over the item beside it; of two dividers the later one (a column squeezed to
    // nothing can still be widened again).
    for (int i : m_order) {
        const int right = left + m_items[static_cast<std::size_t>(i)].width;
        // Only x is compared; y plays no part. With widths 50 and 0 both dividers lie at 50, so a
        // point at 48 finds the second item.
        if (std::abs(point.x - right) <= kDividerReach) {
            hit = i;
            how = HHT_ONDIVIDER;
        } else if (how != HHT_ONDIVIDER && point.x >= left && point.x < right) {
            hit = i;
            how = HHT_ONHEADER;
        }
        left = right;
    }
    if (hit < 0 && point.x >= left)
        how = HHT_TORIGHT;
    if (flags)
        *flags = how;
    return hit;
}

// Answers a place counted without the dragged item, as the erase and insert in OnLButtonUp need
// it. With three items 100 wide in order {0, 1, 2}, dropping item 0 at x 160 passes two middles
// (50 and 150), giving place 2, then 1 after the correction: {1, 0, 2}.
int CHeaderCtrl::DropOrderAt(int item, int x) const
{
    // The item goes before the first item whose middle lies right of x.
    int left = 0;
    int place = 0;
    for (int i : m_order) {
        const int width = m_items[static_cast<std::size_t>(i)].width;
        if (x < left + width / 2)
            break;
        left += width;
        ++place;
    }
    const int from = static_cast<int>(std::find(m_order.begin(), m_order.end(), item) - m_order.begin());
    // Dropping right of itself counts the item's own place once.
    if (place > from)
        --place;
    return std::clamp(place, 0, std::max(GetItemCount() - 1, 0));
}

// Sends synchronously and returns the parent's answer. The header lives on the stack, so its
// pointer is good only during the call. Without a parent the result is 0, which the drag code
// takes as consent.
LRESULT CHeaderCtrl::Notify(UINT code, int item, HDITEM* data)
{
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    NMHEADER header;
    header.hdr.hwndFrom = GetSafeHwnd();
    header.hdr.idFrom = GetDlgCtrlID();
    header.hdr.code = code;
    header.iItem = item;
    header.iButton = 0;
    header.pitem = data;
    return parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&header));
}

void CHeaderCtrl::OnLButtonDown(UINT, POINT point)
{
    UINT how = 0;
    const int hit = HitTest(point, &how);
    if (hit < 0)
        return;
    m_mouseX = m_pressX = point.x;
    if (how == HHT_ONDIVIDER) {
        m_tracked = hit;
        // Widths during the drag are computed from this start point and start width, not from the
        // previous move, so going below 0 and back loses nothing.
        m_trackStartX = point.x;
        m_trackStartWidth = m_items[static_cast<std::size_t>(hit)].width;
    } else if (GetStyle() & HDS_BUTTONS) {
        m_pressed = hit;
    } else {
        return;
    }
    // Capture keeps moves and the release coming here even when the mouse leaves the band.
    SetCapture();
    Invalidate();
}

void CHeaderCtrl::OnMouseMove(UINT, POINT point)
{
    m_mouseX = point.x;
    if (m_tracked >= 0) {
        if (GetStyle() & HDS_FULLDRAG) {
            m_items[static_cast<std::size_t>(m_tracked)].width = std::max(m_trackStartWidth + point.x - m_trackStartX, 0);
            Invalidate();
        }
        return;
    }
    // A press lasts until the release (the capture keeps the mouse here).
    if (m_pressed >= 0) {
        if (!m_dragAsked && (GetStyle() & HDS_DRAGDROP) && std::abs(point.x - m_pressX) > kDragThreshold) {
            // A parent that answers anything but 0 keeps the item where it is.
            m_dragAsked = true;
            m_dragging = Notify(HDN_BEGINDRAG, m_pressed, nullptr) == 0;
        }
        Invalidate();
        return;
    }
    if (GetStyle() & HDS_HOTTRACK) {
        const int hot = HitTest(point, nullptr);
        if (hot != m_hot) {
            m_hot = hot;
            Invalidate();
        }
    }
}

void CHeaderCtrl::OnLButtonUp(UINT, POINT point)
{
    // The state is copied because EndMouse clears it. Clearing comes before the notifications, so
    // a parent that calls back into the control finds no press in progress.
    const int tracked = m_tracked;
    const int pressed = m_pressed;
    const bool dragging = m_dragging;
    EndMouse();
    if (tracked >= 0) {
        SItem& item = m_items[static_cast<std::size_t>(tracked)];
        // Without HDS_FULLDRAG this is the only place where the drag changes the width. Starting
        // 80 wide, pressed at x 100 and released at 70, the item becomes 50 wide; released at 10,
        // it stops at 0.
        item.width = std::max(m_trackStartWidth + point.x - m_trackStartX, 0);
        HDITEM data;
        data.mask = HDI_WIDTH;
        data.cxy = item.width;
        Notify(HDN_ENDTRACK, tracked, &data);
    } else if (pressed >= 0 && dragging) {
        HDITEM data;
        data.mask = HDI_ORDER;
        data.iOrder = DropOrderAt(pressed, point.x);
        // The parent may have deleted items while handling the notification, so the index is
        // checked again. It may also have changed iOrder in the data, hence the clamp below.
        if (Notify(HDN_ENDDRAG, pressed, &data) == 0 && pressed < GetItemCount()) {
            m_order.erase(std::find(m_order.begin(), m_order.end(), pressed));
            m_order.insert(m_order.begin() + std::clamp(data.iOrder, 0, static_cast<int>(m_order.size())), pressed);
        }
    } else if (pressed >= 0 && HitTest(point, nullptr) == pressed) {
        // A release over another item, or outside them all, is no click.
        Notify(HDN_ITEMCLICK, pressed, nullptr);
    }
    Invalidate();
}

void CHeaderCtrl::EndMouse()
{
    // Cleared before the capture is released, so that OnCaptureChanged finds nothing left to drop.
    m_tracked = m_pressed = -1;
    m_dragging = m_dragAsked = false;
    if (GetCapture() == this)
        ReleaseCapture();
}

void CHeaderCtrl::OnCaptureChanged(CWnd* next)
{
    // Another window took the mouse: a press or drag in progress is dropped.
    if (next != this && (m_tracked >= 0 || m_pressed >= 0)) {
        m_tracked = m_pressed = -1;
        m_dragging = m_dragAsked = false;
        Invalidate();
    }
}

void CHeaderCtrl::OnMouseLeave()
{
    if (m_hot >= 0) {
        m_hot = -1;
        Invalidate();
    }
}

// OnPaint fills the whole client area itself, so a separate erase would only add flicker.
BOOL CHeaderCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CHeaderCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
    if (CFont* font = GetFont())
        dc.SelectObject(font);
    for (int i : m_order) {
        RECT r{};
        GetItemRect(i, &r);
        // PressedItem answers -1 during a drag, so the dragged item is drawn raised again.
        DrawItem(&dc, i, r, i == PressedItem() ? 1 : 0);
    }
}

void CHeaderCtrl::DrawItem(CDC* dc, int index, const RECT& rect, int pressed)
{
    dc->FillSolidRect(rect, GetSysColor(COLOR_BTNFACE));
    dc->FillSolidRect(RECT{rect.left, rect.top, rect.right, rect.top + 1}, GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
    dc->FillSolidRect(RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, GetSysColor(COLOR_BTNSHADOW));
    dc->FillSolidRect(RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, GetSysColor(COLOR_BTNSHADOW));
    // The pressed value, 1 or 0, doubles as the pixel shift that makes the text sink with the
    // button.
    RECT text{rect.left + 6 + pressed, rect.top + pressed, rect.right - 4, rect.bottom};
    // An item too narrow for the margins gets no text: at width 10, unpressed, both edges fall on
    // 6.
    if (text.left < text.right) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
        dc->DrawText(ItemText(index).c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
}
