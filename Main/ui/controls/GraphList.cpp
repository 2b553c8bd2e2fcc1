/*
 * Draws a report list from its own table of cells. m_cells holds the records row after row with
 * m_columns as the stride, so the columns are inserted before the first cell is set. SetCellText
 * writes the table and the control's rows together; when painting, the control asks for a cell
 * through OnReflectedNotify, which looks up the record and hands it to DrawCell. WindowProc turns
 * presses into cell clicks and drags. Background, text colour and row height set before the window
 * exists are stored and sent at WM_CREATE.
 */
#include "Main/ui/controls/GraphList.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/drawing/Dc.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string g_checkFolder;
std::string g_checkName;

// How far a pressed row is moved before it is dragged out.
constexpr int kDragDistance = 5;

constexpr UINT kCellTextFormat = DT_PATH_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;

} // namespace

// A list reads these names when it first needs the check picture and tries to load it once, so a
// later call does not change a list that has already tried.
void SetListSkinImage(const char* folder, const char* name)
{
    if (folder)
        g_checkFolder = folder;
    if (name)
        g_checkName = name;
}

CGraphList::CGraphList()
    : m_selectionColor(GetSysColor(COLOR_HIGHLIGHT)), m_selectionTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_backColor(GetSysColor(COLOR_WINDOW)), m_textColor(GetSysColor(COLOR_BTNTEXT))
{
    m_cells.reserve(30);
}

CGraphList::~CGraphList()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CGraphList::SetBkColor(COLORREF colour)
{
    m_backColor = colour;
    return GetSafeHwnd() ? static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour))) : 1;
}

BOOL CGraphList::SetTextColor(COLORREF colour)
{
    m_textColor = colour;
    return GetSafeHwnd() ? static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour))) : 1;
}

void CGraphList::SetSelectionColors(COLORREF background, COLORREF text)
{
    m_selectionColor = background;
    m_selectionTextColor = text;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

int CGraphList::InsertColumn(const char* text, int format, int width)
{
    LVCOLUMN column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    column.pszText = text;
    column.iSubItem = m_columns;
    const int index = CListCtrl::InsertColumn(m_columns, &column);
    // Only a column the control accepted counts, because m_columns is the row stride of m_cells.
    // Columns inserted through the base overload are not counted here.
    if (index >= 0)
        ++m_columns;
    return index;
}

void CGraphList::SetRowHeight(int n)
{
    m_rowHeight = n;
    if (!GetSafeHwnd())
        return;
    auto images = std::make_unique<CImageList>();
    images->Create(n, n, ILC_COLOR, 4, 4);
    // The control gets the new image list before the assignment below frees the old one, so it is
    // never left with a freed list.
    SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images.get()));
    m_rowImages = std::move(images);
}

void CGraphList::SetCellText(int row, int column, const char* text, CImageBase* picture)
{
    if (row < 0 || column < 0)
        return;
    // With 3 columns, row 2 column 1 is record 1 + 2 * 3 = 7. Adding a column later changes the
    // stride and so the place of every record after row 0.
    const std::size_t index = static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * m_columns;
    if (index < m_cells.size()) {
        if (text)
            m_cells[index].text = text;
        // Unlike a null text, which keeps the old one, a null picture clears the cell's picture.
        m_cells[index].picture = picture;
    } else {
        while (m_cells.size() <= index)
            m_cells.push_back(SListCell{text ? text : "", picture});
    }
    if (!GetSafeHwnd())
        return;
    // The control knows nothing of the pictures, so a change of picture alone needs a repaint of
    // its own.
    if (row < GetItemCount()) {
        if (text)
            SetItemText(row, column, text);
        else
            Invalidate(FALSE);
    } else {
        InsertItem(GetItemCount(), text ? text : "");
    }
}

BOOL CGraphList::DeleteAllItems()
{
    // The count is taken once and row 0 deleted that many times, so the loop ends even if a
    // deletion fails.
    for (int n = GetItemCount(); n > 0; --n)
        DeleteItem(0);
    return TRUE;
}

int CGraphList::SelectItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return 0;
    return SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

const SListCell* CGraphList::Cell(int row, int column) const
{
    // Without columns, column 0 is still let through; the stride is then 0 and any row answers
    // record 0.
    if (row < 0 || column < 0 || column >= std::max(m_columns, 1))
        return nullptr;
    const std::size_t index = static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * m_columns;
    return index < m_cells.size() ? &m_cells[index] : nullptr;
}

LRESULT CGraphList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
        ModifyStyle(0, LVS_REPORT | LVS_NOCOLUMNHEADER);
        SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(m_backColor));
        SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(m_textColor));
        if (m_rowHeight)
            SetRowHeight(m_rowHeight);
        return result;
    }
    case WM_MOUSEMOVE: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The distance is tested per axis and must be exceeded: from a press at (10, 10), a move
        // to (15, 15) is still a click and one to (16, 10) starts the drag. The pressed row is
        // forgotten before dragOut is called, so one press starts at most one drag even if the
        // callback lets more mouse messages in.
        if (m_pressRow >= 0 && (wParam & MK_LBUTTON) && dragOut &&
            (std::abs(p.x - m_pressPoint.x) > kDragDistance || std::abs(p.y - m_pressPoint.y) > kDragDistance)) {
            const int row = m_pressRow;
            m_pressRow = -1;
            dragOut(row, m_pressPoint);
            return 0;
        }
        return CListCtrl::WindowProc(message, wParam, lParam);
    }
    case WM_LBUTTONUP:
        m_pressRow = -1;
        return CListCtrl::WindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN: {
        // The handle is kept in a local because the base's handling can end in the window being
        // destroyed; after that the test below must not read a member, and the click is dropped.
        const HWND handle = GetSafeHwnd();
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        m_pressRow = HitTest(p);
        m_pressPoint = p;
        CListCtrl::WindowProc(message, wParam, lParam);
        if (!IsWindow(handle))
            return 0;
        for (int row = 0; row < GetItemCount(); ++row) {
            RECT bounds;
            if (!GetItemRect(row, &bounds, LVIR_BOUNDS) || p.y < bounds.top || p.y >= bounds.bottom ||
                p.x < bounds.left || p.x >= bounds.right)
                continue;
            for (int column = 0; column < m_columns; ++column) {
                RECT cell;
                if (GetSubItemRect(row, column, LVIR_BOUNDS, &cell) && p.x >= cell.left && p.x < cell.right) {
                    OnCellClick(row, column);
                    return 0;
                }
            }
            return 0;
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        // Posted, so the parent acts after this message is done. A hot item of -1, with the mouse
        // over no row, posts nothing.
        const LRESULT hot = SendMessage(LVM_GETHOTITEM, 0, 0);
        if (hot >= 0)
            if (CWnd* parent = GetParent())
                parent->PostMessage(UM_LIST_DBLCLK, static_cast<WPARAM>(hot), 0);
        return CListCtrl::WindowProc(message, wParam, lParam);
    }
    default: return CListCtrl::WindowProc(message, wParam, lParam);
    }
}

void CGraphList::OnCellClick(int row, int column)
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(UM_LIST_CELL_CLICK, static_cast<WPARAM>(row), static_cast<LPARAM>(column));
}

BOOL CGraphList::OnReflectedNotify(NMHDR* header, LRESULT* result)
{
    // Clicks are already reported from WM_LBUTTONDOWN through OnCellClick, so the control's own
    // click notification ends here.
    if (header->code == NM_CLICK) {
        *result = 0;
        return TRUE;
    }
    if (header->code != NM_CUSTOMDRAW)
        return FALSE;
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    const DWORD stage = draw->nmcd.dwDrawStage;
    // CDRF_NOTIFYSUBITEMDRAW has the same value as CDRF_NOTIFYITEMDRAW, so one answer serves both
    // stages: the first time it asks for the rows, the second time for the cells of a row.
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) {
        *result = CDRF_NOTIFYSUBITEMDRAW;
        return TRUE;
    }
    if (stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        *result = CDRF_DODEFAULT;
        return TRUE;
    }
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    const int column = draw->iSubItem;
    RECT rect;
    GetSubItemRect(row, column, LVIR_BOUNDS, &rect);
    RECT next;
    // A cell ends where the next column starts, so a wider rectangle from the control cannot make
    // it paint over its neighbour.
    if (column + 1 < m_columns && GetSubItemRect(row, column + 1, LVIR_BOUNDS, &next))
        rect.right = next.left;
    // The check box takes its width off the left of the first cell, and DrawCell gets only what
    // remains.
    if (column == 0 && (GetExtendedStyle() & LVS_EX_CHECKBOXES))
        rect.left += DrawCheckBox(row, draw->nmcd.hdc, rect);
    if (rect.right > rect.left && rect.bottom > rect.top) {
        const SListCell* cell = Cell(row, column);
        // A cell without a record is still drawn as a blank one: CDRF_SKIPDEFAULT keeps the
        // control from painting, so its background would otherwise stay unpainted.
        SListCell blank;
        DrawCell(row, column, draw->nmcd.hdc, rect, cell ? const_cast<SListCell*>(cell) : &blank);
    }
    *result = CDRF_SKIPDEFAULT;
    return TRUE;
}

// Loads the picture at first need. The tried flag is set before loading, so a missing file is not
// looked for again at each paint; while no name is set the flag stays clear, and a name given
// later still works.
CRasterImage* CGraphList::CheckPicture() const
{
    if (!m_checkPicture && !m_checkPictureTried && !g_checkName.empty()) {
        m_checkPictureTried = true;
        std::string path = g_checkFolder;
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += g_checkName + ".UI";
        m_checkPicture = LoadBmpImage(path.c_str(), 24);
    }
    return m_checkPicture.get();
}

// The larger of the picture's width and the row height, each less 6: a row of 20 with a picture 16
// wide gives max(10, 14) = 14. The 7 added in CheckBoxWidth must match the 7 in DrawCheckBox's
// answer, or the reported and the drawn width part: here both are 21.
int CGraphList::CheckBoxSize(int rowHeight) const
{
    const CRasterImage* picture = CheckPicture();
    return std::max(picture ? picture->width - 6 : 0, rowHeight - 6);
}

int CGraphList::CheckBoxWidth() const { return CheckBoxSize(GetRowHeight()) + 7; }

int CGraphList::DrawCheckBox(int row, CDC* dc, const RECT& rect)
{
    const int rowHeight = rect.bottom - rect.top;
    const int size = CheckBoxSize(rowHeight);
    CRasterImage* picture = CheckPicture();
    const bool checked = GetCheck(row);
    // The box's place is cleared first, so that a smaller mark never leaves the old one showing.
    dc->FillSolidRect(rect.left, rect.top, std::min(size + 6, static_cast<int>(rect.right - rect.left)), rowHeight,
                      m_backColor);
    if (checked && picture) {
        const int boxHeight = rowHeight - 6;
        DrawPicture(dc, picture, rect.left + 4 + (size - picture->width) / 2, rect.top + 4 + (boxHeight - picture->height) / 2);
    } else if (checked) {
        // Without a skin picture a plain check mark stands in.
        CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
        CPen* old = dc->SelectObject(&pen);
        // For a size of 14, s is 10 and the mark runs from (5, 10) through (8, 14) to (15, 5),
        // counted from the cell's corner.
        const int left = rect.left + 5, top = rect.top + 5, s = std::max(size - 4, 4);
        dc->MoveTo(left, top + s / 2);
        dc->LineTo(left + s / 3, top + s - 1);
        dc->LineTo(left + s, top);
        // The old pen goes back before the local one is destroyed, since a GDI object must not be
        // deleted while selected.
        dc->SelectObject(old);
    }
    CBrush black(RGB(0, 0, 0));
    dc->FrameRect(RECT{rect.left + 3, rect.top + 3, rect.left + size + 3, rect.bottom - 3}, &black);
    return size + 7;
}

void CGraphList::DrawCell(int row, int, CDC* dc, const RECT& rect, SListCell* cell)
{
    const bool selected = GetItemState(row, LVIS_SELECTED) != 0;
    dc->FillSolidRect(rect, selected ? m_selectionColor : m_backColor);
    RECT text = rect;
    text.left += 2;
    if (cell && cell->picture) {
        DrawPicture(dc, cell->picture, rect.left + 1, rect.top + (rect.bottom - rect.top - cell->picture->height) / 2);
        // A picture 16 wide moves the text to 20 pixels from the cell's left edge; without one it
        // starts at 2.
        text.left = rect.left + cell->picture->width + 4;
    }
    if (!cell || cell->text.empty())
        return;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(selected ? m_selectionTextColor : m_textColor);
    dc->DrawText(cell->text.c_str(), -1, &text, kCellTextFormat);
    // The focus frame goes around the text area, not the picture, and cells without text have
    // returned before it.
    if (GetItemState(row, LVIS_FOCUSED) && CWnd::GetFocus() == this)
        dc->DrawFocusRect(text);
}
