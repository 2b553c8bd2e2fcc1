/*
 * Keeps a list of text rows under columns of set widths, draws it, and handles selection, focus,
 * check boxes and vertical scrolling. All rows share one height, so the index of the first row
 * shown and GetRowHeight are enough to turn a row into a y position and back. Clicks and keys
 * change row states through SetItemState, which reports real changes through Notify; painting uses
 * Notify too, to offer rows and cells for custom drawing. Adding or removing rows, or setting an
 * image list, must be followed by UpdateScrollRange, which keeps the first row and the Qt scroll
 * bar in step.
 */
#include "Platform/ui/controls/ListCtrl.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr int kOwnCheckBoxWidth = 16;
constexpr int kWheelRows = 3;

struct Column
{
    int format = LVCFMT_LEFT;
    int width = 0;
    std::string text;
};

struct Row
{
    std::vector<std::string> texts; // one per column; a missing one reads as empty
    // LVIS_FOCUSED and LVIS_SELECTED in the low bits, the state image number in bits 12 to 15,
    // where 0 means the row has no check box state yet.
    UINT state = 0;
    LPARAM data = 0;
};

// Gives 0x2000 for a checked box and 0x1000 for an unchecked one; GetCheck shifts the same bits
// back down and compares with 2.
UINT CheckState(bool checked) { return INDEXTOSTATEIMAGEMASK(checked ? 2 : 1); }

} // namespace

// Only the size is kept, so creating over an existing list simply replaces its size. A negative
// size is refused and leaves the earlier list as it was; zero is accepted.
BOOL CImageList::Create(int cx, int cy, UINT, int, int)
{
    if (cx < 0 || cy < 0)
        return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_created = true;
    return TRUE;
}

BOOL CImageList::DeleteImageList()
{
    const bool was = m_created;
    m_created = false;
    m_cx = m_cy = 0;
    return was;
}

struct CListCtrl::Impl
{
    std::vector<Column> columns;
    std::vector<Row> rows;
    DWORD extendedStyle = 0;
    COLORREF back = GetSysColor(COLOR_WINDOW);
    COLORREF text = RGB(0, 0, 0);
    // Borrowed pointers indexed by the LVSIL_ constants 0 to 2; the control never deletes them.
    CImageList* images[3] = {nullptr, nullptr, nullptr};
    // The index of the first row drawn. UpdateScrollRange holds it between 0 and the last value at
    // which the rows still fill the window.
    int top = 0;
    int hot = -1;
    bool focused = false;
    // Null until Create has made it, and owned by its Qt parent widget, so nothing here deletes
    // it.
    QScrollBar* scrollBar = nullptr;

    bool Exists(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }
    // Adds up the widths of the columns before this one. With widths 50, 80 and 30, column 2
    // starts at 130; passing the column count gives the total, 160, which is how ColumnsWidth uses
    // it.
    int ColumnLeft(int column) const
    {
        int x = 0;
        for (int i = 0; i < column; ++i)
            x += columns[static_cast<std::size_t>(i)].width;
        return x;
    }
    int ColumnsWidth() const { return ColumnLeft(static_cast<int>(columns.size())); }
};

CListCtrl::CListCtrl() : m_impl(std::make_unique<Impl>()) {}

CListCtrl::~CListCtrl()
{
    // The window has to go while m_impl still exists, because the message handlers use it. By the
    // time the base destructor runs, the members of this class are already destroyed.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create("", style | WS_CHILD | LVS_REPORT, rect, parent, id))
        return FALSE;
    QWidget* host = Widget();
    host->setFocusPolicy(Qt::StrongFocus);
    m_impl->scrollBar = new QScrollBar(Qt::Vertical, host);
    m_impl->scrollBar->hide();
    // The bar's value drives the first row, for dragging and for the wheel alike. Code that moves
    // the row itself sets top before the bar, so the comparison finds no difference and the
    // handler does nothing. Passing host as the context ends the connection when the widget is
    // destroyed.
    QObject::connect(m_impl->scrollBar, &QScrollBar::valueChanged, host, [this](int value) {
        if (m_impl->top != value) {
            m_impl->top = value;
            Invalidate(FALSE);
        }
    });
    // Rows may already have been counted without a bar to show for it, so the range is worked out
    // once the bar exists.
    UpdateScrollRange();
    return TRUE;
}

// ---- Columns

int CListCtrl::InsertColumn(int column, const LVCOLUMN* info)
{
    if (!info || column < 0)
        return -1;
    Column c;
    if (info->mask & LVCF_FMT)
        c.format = info->fmt;
    if (info->mask & LVCF_WIDTH)
        c.width = std::max(info->cx, 0);
    if ((info->mask & LVCF_TEXT) && info->pszText)
        c.text = info->pszText;
    // An index past the end appends: asking for column 9 in a list of three gives 3, and the
    // caller must use the returned index.
    const int at = std::min(column, GetColumnCount());
    m_impl->columns.insert(m_impl->columns.begin() + at, std::move(c));
    // Keeps texts under their own columns. A row holding "a" and "b" becomes "a", "", "b" when a
    // column goes in at 1; inserted at 2, the row stays as it is, since a missing text reads as
    // empty.
    for (Row& r : m_impl->rows)
        if (static_cast<int>(r.texts.size()) > at)
            r.texts.insert(r.texts.begin() + at, std::string());
    Invalidate(FALSE);
    return at;
}

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width, int subItem)
{
    LVCOLUMN info;
    // A negative width, the default, leaves LVCF_WIDTH out, so the column starts with width 0 and
    // shows nothing until SetColumnWidth is called.
    info.mask = LVCF_FMT | LVCF_TEXT | (width >= 0 ? LVCF_WIDTH : 0) | (subItem >= 0 ? LVCF_SUBITEM : 0);
    info.fmt = format;
    info.cx = width;
    info.pszText = heading;
    info.iSubItem = subItem;
    return InsertColumn(column, &info);
}

int CListCtrl::GetColumnCount() const { return static_cast<int>(m_impl->columns.size()); }

int CListCtrl::GetColumnWidth(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_impl->columns[static_cast<std::size_t>(column)].width : 0;
}

BOOL CListCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount())
        return FALSE;
    m_impl->columns[static_cast<std::size_t>(column)].width = std::max(width, 0);
    Invalidate(FALSE);
    return TRUE;
}

// ---- Rows

int CListCtrl::InsertItem(const LVITEM* item)
{
    // A row is inserted through its first cell only; texts for the other columns are set
    // afterwards with SetItemText.
    if (!item || item->iItem < 0 || item->iSubItem != 0)
        return -1;
    Row row;
    row.texts.resize(1);
    if ((item->mask & LVIF_TEXT) && item->pszText)
        row.texts[0] = item->pszText;
    if (item->mask & LVIF_PARAM)
        row.data = item->lParam;
    // Only the bits named in stateMask are taken, so a state given with a zero mask has no effect.
    // The starting state is stored directly and sends no LVN_ITEMCHANGED.
    if (item->mask & LVIF_STATE)
        row.state = item->state & item->stateMask;
    // With check boxes on, a row needs a state image, so one that brings none starts unchecked. A
    // state image passed in by the caller is kept.
    if ((m_impl->extendedStyle & LVS_EX_CHECKBOXES) && !(row.state & LVIS_STATEIMAGEMASK))
        row.state |= CheckState(false);
    const int at = std::min(item->iItem, GetItemCount());
    m_impl->rows.insert(m_impl->rows.begin() + at, std::move(row));
    UpdateScrollRange();
    Invalidate(FALSE);
    return at;
}

int CListCtrl::InsertItem(int item, const char* text)
{
    LVITEM info;
    info.mask = LVIF_TEXT;
    info.iItem = item;
    info.pszText = text;
    return InsertItem(&info);
}

BOOL CListCtrl::SetItemText(int item, int subItem, const char* text)
{
    // Cell 0 is accepted even when there are no columns, matching InsertItem, which gives every
    // row a first text.
    if (!m_impl->Exists(item) || subItem < 0 || subItem >= std::max(GetColumnCount(), 1))
        return FALSE;
    auto& texts = m_impl->rows[static_cast<std::size_t>(item)].texts;
    // Rows grow only when a text is set: writing cell 3 of a row with one text adds empty texts
    // for cells 1 and 2.
    if (static_cast<int>(texts.size()) <= subItem)
        texts.resize(static_cast<std::size_t>(subItem) + 1);
    texts[static_cast<std::size_t>(subItem)] = text ? text : "";
    Invalidate(FALSE);
    return TRUE;
}

std::string CListCtrl::GetItemText(int item, int subItem) const
{
    if (!m_impl->Exists(item) || subItem < 0)
        return {};
    const auto& texts = m_impl->rows[static_cast<std::size_t>(item)].texts;
    return subItem < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(subItem)] : std::string();
}

BOOL CListCtrl::SetItemData(int item, LPARAM data)
{
    if (!m_impl->Exists(item))
        return FALSE;
    m_impl->rows[static_cast<std::size_t>(item)].data = data;
    return TRUE;
}

LPARAM CListCtrl::GetItemData(int item) const
{
    return m_impl->Exists(item) ? m_impl->rows[static_cast<std::size_t>(item)].data : 0;
}

BOOL CListCtrl::DeleteItem(int item)
{
    if (!m_impl->Exists(item))
        return FALSE;
    m_impl->rows.erase(m_impl->rows.begin() + item);
    if (m_impl->hot >= GetItemCount())
        m_impl->hot = -1;
    // Fewer rows can leave the first row shown past the new end; this pulls it back into range.
    UpdateScrollRange();
    Invalidate(FALSE);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    m_impl->rows.clear();
    m_impl->hot = -1;
    UpdateScrollRange();
    Invalidate(FALSE);
    return TRUE;
}

int CListCtrl::GetItemCount() const { return static_cast<int>(m_impl->rows.size()); }

// ---- States

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    if (item == -1) {
        // Each row goes through the full path, so each one that changes sends its own
        // notification. The count is read again at every step because a handler may remove rows on
        // the way.
        for (int i = 0; i < GetItemCount(); ++i)
            SetItemState(i, state, mask);
        return TRUE;
    }
    if (!m_impl->Exists(item))
        return FALSE;
    // One row has the focus: taking it clears it elsewhere.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        for (int i = 0; i < GetItemCount(); ++i)
            if (i != item && (m_impl->rows[static_cast<std::size_t>(i)].state & LVIS_FOCUSED))
                SetItemState(i, 0, LVIS_FOCUSED);
    Row& row = m_impl->rows[static_cast<std::size_t>(item)];
    const UINT old = row.state;
    // An old state of 0x1003 with state 0x2000 and mask 0xF000 gives 0x2003: the box becomes
    // checked while selection and focus stay.
    row.state = (old & ~mask) | (state & mask);
    // Without a real change there is no repaint and no notification. Callers rely on this when
    // they clear the selection of every other row on each click or key.
    if (row.state == old)
        return TRUE;
    Invalidate(FALSE);
    // Everything the handler needs is copied out of the row first, and the row is not touched
    // after Notify, since a handler may alter the list.
    NMLISTVIEW change;
    change.iItem = item;
    change.uOldState = old;
    change.uNewState = row.state;
    change.uChanged = LVIF_STATE;
    change.lParam = row.data;
    Notify(&change.hdr, LVN_ITEMCHANGED);
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const
{
    return m_impl->Exists(item) ? m_impl->rows[static_cast<std::size_t>(item)].state & mask : 0;
}

BOOL CListCtrl::GetCheck(int item) const { return (GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) == 2; }

BOOL CListCtrl::SetCheck(int item, BOOL check) { return SetItemState(item, CheckState(check), LVIS_STATEIMAGEMASK); }

int CListCtrl::GetSelectedCount() const
{
    int n = 0;
    for (const Row& r : m_impl->rows)
        n += (r.state & LVIS_SELECTED) != 0;
    return n;
}

// The search begins after start, so passing the last result back walks through all matches in
// order. When both flags are given a row must have both states; with LVNI_ALL any row matches.
int CListCtrl::GetNextItem(int start, UINT flags) const
{
    for (int i = std::max(start + 1, 0); i < GetItemCount(); ++i) {
        const UINT state = m_impl->rows[static_cast<std::size_t>(i)].state;
        if ((!(flags & LVNI_SELECTED) || (state & LVIS_SELECTED)) && (!(flags & LVNI_FOCUSED) || (state & LVIS_FOCUSED)))
            return i;
    }
    return -1;
}

// ---- Look

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    const DWORD old = m_impl->extendedStyle;
    m_impl->extendedStyle = style;
    // Rows added while the style was off get an unchecked box now, without a notification.
    // Switching the style off leaves the bits in place, so earlier check marks return when it is
    // switched on again.
    if ((style & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (Row& r : m_impl->rows)
            if (!(r.state & LVIS_STATEIMAGEMASK))
                r.state |= CheckState(false);
    Invalidate(FALSE);
    return old;
}

DWORD CListCtrl::GetExtendedStyle() const { return m_impl->extendedStyle; }

BOOL CListCtrl::SetBkColor(COLORREF colour)
{
    m_impl->back = colour;
    Invalidate(FALSE);
    return TRUE;
}

COLORREF CListCtrl::GetBkColor() const { return m_impl->back; }

BOOL CListCtrl::SetTextColor(COLORREF colour)
{
    m_impl->text = colour;
    Invalidate(FALSE);
    return TRUE;
}

COLORREF CListCtrl::GetTextColor() const { return m_impl->text; }

CImageList* CListCtrl::SetImageList(CImageList* list, int kind)
{
    if (kind < 0 || kind > 2)
        return nullptr;
    CImageList* old = std::exchange(m_impl->images[kind], list);
    // The pictures can change the row height, and with it the number of rows that fit.
    UpdateScrollRange();
    Invalidate(FALSE);
    return old;
}

// Measured afresh on each call from the current font and image lists, so there is no stored height
// to go stale. A text height of 13 gives 17 with the padding, and a valid image list 20 high
// raises that to 20.
int CListCtrl::GetRowHeight() const
{
    CMemoryDC scratch(1, 1);
    if (GetFont())
        scratch.SelectObject(GetFont());
    int height = static_cast<int>(scratch.GetTextExtent("Ag", 2).cy) + 4;
    for (int kind : {LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE})
        if (const CImageList* list = m_impl->images[kind]; list && list->IsValid())
            height = std::max(height, static_cast<int>(list->ImageSize().cy));
    // Callers divide by this height, so it must never be 0.
    return std::max(height, 1);
}

// ---- Geometry

BOOL CListCtrl::GetItemRect(int item, RECT* rect, UINT code) const
{
    if (!rect || !m_impl->Exists(item))
        return FALSE;
    const int h = GetRowHeight();
    // Rows scrolled off the top get negative positions: row 2 with first row 5 and height 20 lies
    // at -60. The rectangle is valid even when the row is out of view.
    const int y = (item - m_impl->top) * h;
    *rect = RECT{0, y, m_impl->ColumnsWidth(), y + h};
    if (code == LVIR_LABEL) {
        rect->right = GetColumnWidth(0);
        if (m_impl->extendedStyle & LVS_EX_CHECKBOXES)
            rect->left = std::min(CheckBoxWidth(), static_cast<int>(rect->right));
    }
    return TRUE;
}

BOOL CListCtrl::GetSubItemRect(int item, int subItem, int, RECT* rect) const
{
    if (!rect || !m_impl->Exists(item) || subItem < 0 || subItem >= GetColumnCount())
        return FALSE;
    const int h = GetRowHeight();
    const int y = (item - m_impl->top) * h;
    const int left = m_impl->ColumnLeft(subItem);
    *rect = RECT{left, y, left + GetColumnWidth(subItem), y + h};
    return TRUE;
}

int CListCtrl::HitTest(POINT point, UINT* flags) const
{
    LVHITTESTINFO info;
    info.pt = point;
    const int row = SubItemHitTest(&info);
    if (flags)
        *flags = info.flags;
    return row;
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const
{
    if (!info)
        return -1;
    // The answers are reset first, so each early return below leaves a complete "nowhere" result.
    info->flags = LVHT_NOWHERE;
    info->iItem = -1;
    info->iSubItem = -1;
    RECT client;
    GetClientRect(&client);
    const POINT p = info->pt;
    // Negative positions must be turned away before the division, which rounds toward zero: -5 /
    // 20 is 0 and would hit the first row. Points to the right of the last column hit nothing.
    if (p.y < 0 || p.y >= client.bottom || p.x < 0 || p.x >= m_impl->ColumnsWidth())
        return -1;
    // With first row 5 and height 20, y = 45 gives 5 + 2 = row 7, which may lie past the last row.
    const int row = m_impl->top + p.y / GetRowHeight();
    if (!m_impl->Exists(row))
        return -1;
    // The width is added to left before c moves on, so each column is tested against its own span.
    // A column of width 0 has an empty span and is never hit.
    for (int c = 0, left = 0; c < GetColumnCount(); left += GetColumnWidth(c), ++c)
        if (p.x >= left && p.x < left + GetColumnWidth(c))
            info->iSubItem = c;
    info->iItem = row;
    info->flags = (m_impl->extendedStyle & LVS_EX_CHECKBOXES) && p.x < CheckBoxWidth() ? LVHT_ONITEMSTATEICON
                                                                                        : LVHT_ONITEMLABEL;
    return row;
}

int CListCtrl::GetHotItem() const { return m_impl->hot; }

int CListCtrl::GetTopIndex() const { return m_impl->top; }

BOOL CListCtrl::EnsureVisible(int item, BOOL partialOk)
{
    if (!m_impl->Exists(item))
        return FALSE;
    RECT client;
    GetClientRect(&client);
    const int h = GetRowHeight();
    // Counts whole rows only, and at least one, so a window lower than a row still scrolls to the
    // item.
    const int visible = std::max(1, static_cast<int>(client.bottom) / h);
    int top = m_impl->top;
    if (item < top)
        top = item;
    else if (item >= top + visible && !(partialOk && item == top + visible && client.bottom % h))
        top = item - visible + 1;
    if (top != m_impl->top) {
        m_impl->top = top;
        if (m_impl->scrollBar)
            m_impl->scrollBar->setValue(top);
        Invalidate(FALSE);
    }
    return TRUE;
}

int CListCtrl::CheckBoxWidth() const
{
    const CImageList* state = m_impl->images[LVSIL_STATE];
    return state && state->IsValid() ? state->ImageSize().cx : kOwnCheckBoxWidth;
}

void CListCtrl::UpdateScrollRange()
{
    QScrollBar* bar = m_impl->scrollBar;
    // Until Create has made the bar there is nothing to adjust; Create calls this itself
    // afterwards.
    if (!bar || !GetSafeHwnd())
        return;
    RECT client;
    GetClientRect(&client);
    const int visible = std::max(1, static_cast<int>(client.bottom) / GetRowHeight());
    // The largest first row that still fills the window: 10 rows with 6 visible give 4, and a list
    // that fits gives 0.
    const int maximum = std::max(0, GetItemCount() - visible);
    // Done before setRange, which may pull the bar's value in and signal it; by then top already
    // holds the same value.
    m_impl->top = std::clamp(m_impl->top, 0, maximum);
    bar->setRange(0, maximum);
    bar->setPageStep(visible);
    bar->setValue(m_impl->top);
    const int width = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bar->setGeometry(static_cast<int>(client.right) - width, 0, width, static_cast<int>(client.bottom));
    // With LVS_NOSCROLL the bar stays hidden but keeps its range, so EnsureVisible can still
    // scroll such a list.
    bar->setVisible(maximum > 0 && !(GetStyle() & LVS_NOSCROLL));
}

// ---- Messages

LRESULT CListCtrl::Notify(NMHDR* header, UINT code)
{
    header->hwndFrom = GetSafeHwnd();
    header->idFrom = GetDlgCtrlID();
    header->code = code;
    LRESULT result = 0;
    if (OnReflectedNotify(header, &result))
        return result;
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}

BOOL CListCtrl::OnReflectedNotify(NMHDR*, LRESULT*) { return FALSE; }

LRESULT CListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Cases that break go on to the base class, so handlers run with the hot row already updated;
    // the others are answered here.
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: m_impl->hot = HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); break;
    case WM_MOUSELEAVE: m_impl->hot = -1; break;
    // Asks a dialog to leave the arrow keys and characters to the list, so that OnKeyDown receives
    // them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LVM_SETBKCOLOR: return SetBkColor(static_cast<COLORREF>(lParam));
    case LVM_SETTEXTCOLOR: return SetTextColor(static_cast<COLORREF>(lParam));
    case LVM_SETIMAGELIST:
        return reinterpret_cast<LRESULT>(SetImageList(reinterpret_cast<CImageList*>(lParam), static_cast<int>(wParam)));
    case LVM_GETITEMCOUNT: return GetItemCount();
    case LVM_DELETEITEM: return DeleteItem(static_cast<int>(wParam));
    case LVM_DELETEALLITEMS: return DeleteAllItems();
    case LVM_GETITEMSTATE: return GetItemState(static_cast<int>(wParam), static_cast<UINT>(lParam));
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        // A zero wParam means all bits are replaced. Otherwise only the masked bits change: style
        // 0x24 with mask 0x04 and a new value of 0 becomes 0x20.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        return SetExtendedStyle((GetExtendedStyle() & ~mask) | (static_cast<DWORD>(lParam) & mask));
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return GetExtendedStyle();
    case LVM_GETHOTITEM: return m_impl->hot;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CListCtrl::OnSize(UINT, int, int) { UpdateScrollRange(); }

void CListCtrl::OnSetFocus(CWnd*)
{
    // The colour of selected rows and the focus frame both depend on this flag, hence the repaint.
    m_impl->focused = true;
    Invalidate(FALSE);
}

void CListCtrl::OnKillFocus(CWnd*)
{
    m_impl->focused = false;
    Invalidate(FALSE);
}

// Shared by the three mouse handlers: takes the focus, updates check box, selection and focused
// row, then reports the given code. State changes are therefore notified before the click itself.
void CListCtrl::ClickAt(UINT flags, POINT point, UINT code)
{
    const HWND handle = GetSafeHwnd();
    if (CWnd::GetFocus() != this)
        SetFocus();
    UINT where = 0;
    const int row = HitTest(point, &where);
    // Control adds or removes a single row only in lists that allow several selected rows. Over
    // empty space it leaves the selection alone, while a plain click there clears it.
    const bool toggle = (flags & MK_CONTROL) && !(GetStyle() & LVS_SINGLESEL);
    if (row >= 0) {
        if (where & LVHT_ONITEMSTATEICON)
            SetCheck(row, !GetCheck(row));
        if (toggle) {
            SetItemState(row, GetItemState(row, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
        } else {
            // The other rows are cleared before this one is selected, so the handler hears of the
            // deselections first. A row that was already selected sends nothing.
            for (int i = 0; i < GetItemCount(); ++i)
                if (i != row)
                    SetItemState(i, 0, LVIS_SELECTED);
            SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        }
        SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (!toggle) {
        SetItemState(-1, 0, LVIS_SELECTED);
    }
    // The handlers called above may have destroyed the window, and then there is no click left to
    // report.
    if (!IsWindow(handle))
        return;
    // The point is tested again because those handlers may also have changed or scrolled the rows.
    // A click on no row is still reported, with item -1 and sub-item 0.
    LVHITTESTINFO hit;
    hit.pt = point;
    SubItemHitTest(&hit);
    NMLISTVIEW click;
    click.iItem = hit.iItem;
    click.iSubItem = std::max(hit.iSubItem, 0);
    click.ptAction = point;
    Notify(&click.hdr, code);
}

void CListCtrl::OnLButtonDown(UINT flags, POINT point) { ClickAt(flags, point, NM_CLICK); }

// The second click of a double click acts as a click (a check box toggles again), then the
// double click is reported.
void CListCtrl::OnLButtonDblClk(UINT flags, POINT point) { ClickAt(flags, point, NM_DBLCLK); }

// Control is dropped, so a right click always selects the row under it and never toggles it.
void CListCtrl::OnRButtonDown(UINT flags, POINT point) { ClickAt(flags & ~MK_CONTROL, point, NM_RCLICK); }

void CListCtrl::MoveFocusTo(int row)
{
    // With no rows the upper bound below would be -1, and std::clamp requires bounds in order.
    if (GetItemCount() == 0)
        return;
    // Keys can ask for a row past either end; Up on row 0 asks for -1 and stays on 0.
    row = std::clamp(row, 0, GetItemCount() - 1);
    for (int i = 0; i < GetItemCount(); ++i)
        if (i != row)
            SetItemState(i, 0, LVIS_SELECTED);
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(row, FALSE);
}

void CListCtrl::OnKeyDown(UINT key, UINT, UINT)
{
    const int focus = GetNextItem(-1, LVNI_FOCUSED);
    RECT client;
    GetClientRect(&client);
    const int page = std::max(1, static_cast<int>(client.bottom) / GetRowHeight());
    switch (key) {
    case VK_UP: MoveFocusTo(focus < 0 ? 0 : focus - 1); break;
    case VK_DOWN: MoveFocusTo(focus < 0 ? 0 : focus + 1); break;
    case VK_HOME: MoveFocusTo(0); break;
    case VK_END: MoveFocusTo(GetItemCount() - 1); break;
    // Paging moves one row less than a page, so one row of the old view stays in sight: with five
    // rows visible, Page Down from row 2 goes to 6 and Page Up returns to 2. Without a focused
    // row, the movement keys other than End start at row 0.
    case VK_PRIOR: MoveFocusTo(focus < 0 ? 0 : focus - page + 1); break;
    case VK_NEXT: MoveFocusTo(focus < 0 ? 0 : focus + page - 1); break;
    case VK_SPACE:
        if ((m_impl->extendedStyle & LVS_EX_CHECKBOXES) && focus >= 0) {
            // The focused row's box decides; every selected row follows it.
            const BOOL check = !GetCheck(focus);
            SetCheck(focus, check);
            for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
                SetCheck(i, check);
        }
        break;
    default: break;
    }
}

BOOL CListCtrl::OnMouseWheel(UINT, short delta, POINT)
{
    // A hidden bar means everything fits or scrolling is switched off, so the wheel message is
    // left unhandled.
    if (!m_impl->scrollBar || m_impl->scrollBar->isHidden())
        return FALSE;
    // One notch away from the user is 120 and moves three rows up; a delta of 40 moves one, and
    // smaller ones round to none. The bar limits the value to its range, and its signal moves the
    // rows.
    m_impl->scrollBar->setValue(m_impl->top - delta * kWheelRows / WHEEL_DELTA);
    return TRUE;
}

// ---- Painting

void CListCtrl::DrawRowDefault(CDC* dc, int row, int column, const RECT& cell, COLORREF text, COLORREF back)
{
    const Row& r = m_impl->rows[static_cast<std::size_t>(row)];
    // Without the focus, a selection is shown only when the style has LVS_SHOWSELALWAYS, and then
    // in grey with the normal text colour.
    const bool selected = (r.state & LVIS_SELECTED) && (m_impl->focused || (GetStyle() & LVS_SHOWSELALWAYS));
    RECT area = cell;
    dc->FillSolidRect(area, back);
    if (column == 0 && (m_impl->extendedStyle & LVS_EX_CHECKBOXES)) {
        const int box = 13;
        const int bx = area.left + (kOwnCheckBoxWidth - box) / 2;
        const int by = area.top + (area.bottom - area.top - box) / 2;
        dc->FillSolidRect(bx, by, box, box, RGB(255, 255, 255));
        CBrush frame(RGB(28, 81, 128));
        dc->FrameRect(RECT{bx, by, bx + box, by + box}, &frame);
        if (GetCheck(row)) {
            CPen pen(PS_SOLID, 2, RGB(33, 161, 33));
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(bx + 3, by + 6);
            dc->LineTo(bx + 5, by + 9);
            dc->LineTo(bx + 10, by + 3);
            // The pen must be out of the device context before it is destroyed at the end of this
            // block.
            dc->SelectObject(old);
        }
        // Moves the start of the cell past the box, so the highlight filled below does not cover
        // it. In a narrow column the area shrinks to nothing at most.
        area.left += std::min(kOwnCheckBoxWidth + 2, static_cast<int>(area.right - area.left));
    }
    if (selected) {
        // Painted over the cell's own background, so a selected cell shows the highlight even
        // where custom drawing chose another colour.
        dc->FillSolidRect(area, m_impl->focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
        text = m_impl->focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text;
    }
    const std::string& s = column < static_cast<int>(r.texts.size()) ? r.texts[static_cast<std::size_t>(column)] : "";
    RECT textRect{area.left + 2, area.top, area.right - 2, area.bottom};
    const int format = column < GetColumnCount() ? m_impl->columns[static_cast<std::size_t>(column)].format : 0;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(text);
    dc->DrawText(s.c_str(), -1, &textRect,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                     (format == LVCFMT_RIGHT ? DT_RIGHT : format == LVCFMT_CENTER ? DT_CENTER : 0));
}

void CListCtrl::OnPaint()
{
    CPaintDC dc(this);
    const HWND handle = GetSafeHwnd();
    RECT client;
    GetClientRect(&client);
    if (m_impl->scrollBar && !m_impl->scrollBar->isHidden())
        client.right -= m_impl->scrollBar->width();
    // OnEraseBkgnd erases nothing, so this fill is what clears old rows and the space below the
    // last one.
    dc.FillSolidRect(client, m_impl->back);

    NMLVCUSTOMDRAW draw;
    draw.nmcd.hdc = &dc;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    draw.nmcd.rc = client;
    // Custom drawing is asked in steps: this answer decides whether rows are offered, and each
    // row's answer decides whether its cells are offered.
    const LRESULT whole = Notify(&draw.nmcd.hdr, NM_CUSTOMDRAW);
    const int focusRow = GetNextItem(-1, LVNI_FOCUSED);
    // The window is checked again for each row and cell because a notification handler may destroy
    // it during painting.
    for (int row = m_impl->top; row < GetItemCount() && IsWindow(handle); ++row) {
        RECT bounds;
        GetItemRect(row, &bounds, LVIR_BOUNDS);
        if (bounds.top >= client.bottom)
            break;
        const Row& r = m_impl->rows[static_cast<std::size_t>(row)];
        UINT itemState = 0;
        if (r.state & LVIS_SELECTED)
            itemState |= CDIS_SELECTED;
        if (row == focusRow && m_impl->focused)
            itemState |= CDIS_FOCUS;
        if (row == m_impl->hot)
            itemState |= CDIS_HOT;
        LRESULT perRow = CDRF_DODEFAULT;
        if (whole & CDRF_NOTIFYITEMDRAW) {
            // Starts from a fresh structure, so nothing a handler wrote for an earlier row or cell
            // carries over.
            draw = NMLVCUSTOMDRAW();
            draw.nmcd.hdc = &dc;
            draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            draw.nmcd.rc = bounds;
            draw.nmcd.dwItemSpec = static_cast<std::uintptr_t>(row);
            draw.nmcd.uItemState = itemState;
            draw.nmcd.lItemlParam = r.data;
            draw.clrText = m_impl->text;
            draw.clrTextBk = m_impl->back;
            perRow = Notify(&draw.nmcd.hdr, NM_CUSTOMDRAW);
            if (perRow & CDRF_SKIPDEFAULT)
                continue;
        }
        bool drewDefault = false;
        for (int column = 0; column < GetColumnCount() && IsWindow(handle); ++column) {
            RECT cell;
            GetSubItemRect(row, column, LVIR_BOUNDS, &cell);
            COLORREF text = m_impl->text, back = m_impl->back;
            if (perRow & CDRF_NOTIFYSUBITEMDRAW) {
                draw = NMLVCUSTOMDRAW();
                draw.nmcd.hdc = &dc;
                draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
                draw.nmcd.rc = cell;
                draw.nmcd.dwItemSpec = static_cast<std::uintptr_t>(row);
                draw.nmcd.uItemState = itemState;
                draw.nmcd.lItemlParam = r.data;
                draw.clrText = text;
                draw.clrTextBk = back;
                draw.iSubItem = column;
                if (Notify(&draw.nmcd.hdr, NM_CUSTOMDRAW) & CDRF_SKIPDEFAULT)
                    continue;
                // The handler may have changed the colours in the structure; the cell is drawn
                // with what it left there.
                text = draw.clrText;
                back = draw.clrTextBk;
            }
            DrawRowDefault(&dc, row, column, cell, text, back);
            drewDefault = true;
        }
        // The frame goes on after the cells, which would otherwise paint over it. A row whose
        // cells were all drawn by the handler gets none.
        if (drewDefault && row == focusRow && m_impl->focused) {
            RECT label;
            GetItemRect(row, &label, LVIR_BOUNDS);
            if (m_impl->extendedStyle & LVS_EX_CHECKBOXES)
                label.left += kOwnCheckBoxWidth + 2;
            dc.DrawFocusRect(label);
        }
    }
}
