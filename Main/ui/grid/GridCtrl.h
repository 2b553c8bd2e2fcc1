#pragma once

// The grid control: a spreadsheet-like child window of text cells, with fixed (header) rows at the
// top and fixed columns at the left, scrolling cells behind them, per-cell colours, fonts, formats
// and pictures, merged blocks, a current cell with a selection, in-place editing, text exchange
// with the clipboard, sorting by a column, and notifications to its parent.
//
// Cell rectangles are inclusive: a cell at (x, y) covers x .. x + width - 1 and y .. y + height - 1.
// Row heights and column widths are pixels, never negative. Rows and columns are addressed from 0;
// the fixed ones come first.
//
// UI thread only. The owner sets the public attributes directly after construction.

#include "Main/ui/grid/GridCellRecord.h"
#include "Main/ui/grid/GridTitleTip.h"
#include "Main/ui/grid/GridTypes.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CImageList;
class COleDataObject;
class COleDataSource;

// Standard edit command ids the grid handles as WM_COMMAND.
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_SELECT_ALL = 57642;

// The control id of the in-place editor, a child of the grid.
constexpr UINT IDC_GRID_INPLACE_EDIT = 8;

class CGridCtrl : public CWnd
{
public:
    // What a mouse press started (the grid's mouse mode).
    enum MouseMode
    {
        MOUSE_NOTHING = 0,
        MOUSE_SELECT_ALL = 1,
        MOUSE_SELECT_COL = 2,
        MOUSE_SELECT_ROW = 3,
        MOUSE_SELECT_CELLS = 4,
        MOUSE_OVER_ROW_DIVIDE = 6,
        MOUSE_SIZING_ROW = 7,
        MOUSE_OVER_COL_DIVIDE = 8,
        MOUSE_SIZING_COL = 9,
        MOUSE_PREPARE_EDIT = 10,
    };

    CGridCtrl(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
    ~CGridCtrl() override;

    // Makes the window; the font comes from the grid's font description (the desktop's message
    // font), every row and column gets the default size, and the title tip window is made when
    // title tips are on. FALSE when the window cannot be made.
    BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP);

    // ---- Attributes the owner sets directly ----
    COLORREF m_textColor;
    COLORREF m_bkColor;
    COLORREF m_ctrlBkColor; // beyond the last row and column
    COLORREF m_fixedTextColor;
    COLORREF m_fixedBkColor;
    COLORREF m_gridColor = RGB(192, 192, 192);
    int m_gridLines = GVL_BOTH;
    BOOL m_editable = TRUE;
    BOOL m_listMode = FALSE; // a press selects whole rows; a click on a fixed row sorts
    BOOL m_singleRowSelection = FALSE;
    BOOL m_allowDraw = TRUE; // while FALSE nothing is drawn and the scroll bars are left alone
    BOOL m_enableSelection = TRUE;
    BOOL m_sortOnHeaderClick = TRUE;
    BOOL m_handleTabKey = TRUE;
    BOOL m_doubleBuffer = TRUE;
    BOOL m_titleTips = TRUE;
    BOOL m_allowRowResize = TRUE;
    BOOL m_allowColResize = TRUE;
    int m_editLimit = 20;                 // characters the in-place editor takes
    const CImageList* m_imageList = nullptr; // not owned

    // ---- Rows, columns and sizes ----
    BOOL SetRowCount(int count);
    BOOL SetColumnCount(int count);
    BOOL SetFixedRowCount(int count);
    BOOL SetFixedColumnCount(int count);
    int GetRowCount() const { return m_rowCount; }
    int GetColumnCount() const { return m_colCount; }
    int GetFixedRowCount() const { return m_fixedRows; }
    int GetFixedColumnCount() const { return m_fixedCols; }
    BOOL DeleteAllItems();
    // FALSE for an index out of range or a negative size; no repaint.
    BOOL SetRowHeight(int row, int height);
    BOOL SetColumnWidth(int col, int width);
    // -1 for an index out of range.
    int GetRowHeight(int row) const;
    int GetColumnWidth(int col) const;
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    int GetTotalHeight() const;
    int GetTotalWidth() const;
    int GetDefaultRowHeight() const { return m_defaultRowHeight; }
    int GetDefaultColumnWidth() const { return m_defaultColWidth; }
    int GetMargin() const { return m_margin; }

    // ---- Cells ----
    CGridCellRecord* GetCell(int row, int col) const;
    BOOL SetItem(const GridItem* item);
    BOOL GetItem(GridItem* item) const;
    virtual std::string GetItemText(int row, int col) const;
    BOOL SetItemText(int row, int col, const std::string& text);
    UINT GetItemState(int row, int col) const;
    BOOL SetItemState(int row, int col, UINT state);
    UINT GetItemFormat(int row, int col) const;
    int GetItemImage(int row, int col) const;
    // The cell's font, or the grid's font description for a cell out of range.
    const LOGFONT* GetItemFont(int row, int col) const;
    // Merges the block from (row, col) over the further rows and columns (signs ignored); refused
    // silently when it touches a fixed row or column, reaches beyond the table or overlaps a block.
    void MergeCells(int row, int col, int furtherRows, int furtherCols, std::uintptr_t tag = 0);
    // row and col -1 address the whole grid.
    void MarkModified(BOOL modified = TRUE, int row = -1, int col = -1);
    BOOL IsModified() const { return m_modified; }
    CellRange GetSelectedCellRange() const;
    CellId GetFocusCell() const { return m_currentCell; }
    BOOL IsValid(const CellId& cell) const;
    BOOL IsValid(int row, int col) const { return IsValid(CellId{row, col}); }
    BOOL IsValid(const CellRange& range) const;

    // ---- Layout and scrolling ----
    CellId GetTopLeftScrollingCell() const;
    CellRange GetVisibleScrollingRange(RECT* rect = nullptr) const;
    CellRange GetFullyVisibleScrollingRange() const;
    BOOL GetCellOrigin(int row, int col, POINT* point) const;
    BOOL GetCellRect(int row, int col, RECT* rect) const;
    BOOL GetCellRangeRect(const CellRange& range, RECT* rect) const;
    BOOL IsCellVisible(int row, int col) const;
    CellId HitTestCell(POINT point, BOOL allowFixed = FALSE) const;
    void EnsureVisible(int row, int col);
    // The bar's position, or its thumb's while dragged when track is TRUE; 0 without a bar.
    int GetScrollPosition(int bar, BOOL track = FALSE) const;
    void ExpandColumnsToFit();
    virtual SIZE MeasureCell(int row, int col, CDC* dc);
    BOOL FitColumnWidth(int col);
    BOOL FitRowHeight(int row);
    void UpdateScrollBars();

    // ---- Painting ----
    BOOL RepaintCell(int row, int col, CDC* dc = nullptr);
    BOOL InvalidateCell(const CellId& cell);

    // ---- Selection and notifications ----
    LRESULT NotifyParent(int row, int col, UINT code);
    void SendGridChanged(WPARAM wParam, LPARAM lParam);
    // Answers the previous current cell; (-1, -1) clears it.
    CellId SetCurrentCell(int row, int col);
    void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, BOOL repaintNow = FALSE);
    void SelectColumns(CellId cell);
    void SelectRows(CellId cell);
    void SelectCells(CellId cell);
    void ExtendSelection(CellId cell);
    BOOL IsOverRowDivider(POINT point) const { return IsOverDivider(point, false); }
    BOOL IsOverColumnDivider(POINT point) const { return IsOverDivider(point, true); }
    MouseMode GetMouseMode() const { return m_mouseMode; }

    // ---- Editing ----
    BOOL IsCellEditable(int row, int col) const;
    virtual void StartCellEdit(int row, int col, UINT firstKey);
    virtual void CommitCellEdit(int row, int col, const std::string& text);
    // The in-place editor's live text; empty when no edit is open.
    std::string GetEditText() const;
    // The in-place editor while an edit is open, else null.
    CWnd* GetCellEditor() const;
    BOOL GetCellTextRect(int row, int col, RECT* rect) const;
    CGridTitleTip& TitleTip() { return m_titleTip; }

    // ---- Clipboard, edit commands and sorting ----
    // The selected range as tab-separated lines; null when nothing is selected.
    virtual std::unique_ptr<COleDataSource> BuildClipboardText();
    virtual BOOL PasteClipboardText(CellId cell, COleDataObject* data);
    virtual void ClearSelectedCells();
    virtual void OnEditCut();
    virtual void OnEditCopy();
    virtual void OnEditPaste();
    virtual void OnEditSelectAll();
    // Whether each edit command is enabled now.
    BOOL OnUpdateEditCopy() const;
    BOOL OnUpdateEditCut() const;
    BOOL OnUpdateEditPaste() const;
    BOOL OnUpdateEditSelectAll() const;
    // Sorts the scrolling rows by the text of the column; the selection and the current cell are
    // cleared. Equal texts keep their order.
    BOOL SortByColumn(int col, BOOL ascending);
    // Sorts rows low..high (-1: the last row) by the column's text, byte by byte. FALSE for a bad
    // column or range, and for rows that hold a merged block (the block would be torn apart).
    BOOL SortRowsByText(int col, BOOL ascending, int low, int high = -1);
    int GetSortColumn() const { return m_sortColumn; }
    BOOL GetSortAscending() const { return m_sortAscending; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void OnHeaderColumnClick(CellId cell);
    virtual void OnHeaderRowClick(CellId cell);
    virtual void CreateCellEditor(const RECT& rect, DWORD style, UINT id, int row, int col, const std::string& text,
                                  UINT firstKey);
    virtual void OnDraw(CDC* dc);
    virtual BOOL PaintFixedCell(CDC* dc, int row, int col, RECT rect);
    virtual BOOL PaintCell(CDC* dc, int row, int col, RECT rect);
    virtual std::unique_ptr<CGridCellRecord> NewCell(int row, int col);
    virtual void ClearCell(CGridCellRecord* cell, int row, int col);
    void FillBackground(CDC* dc);

    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnTimer(UINT_PTR id) override;
    void OnCaptureChanged(CWnd* next) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnVScroll(int code);
    void OnHScroll(int code);
    void Scroll(int bar, int code);
    void OnSetFont(const CFont* font);
    void OnSysColorChange();
    BOOL OnSetCursor();
    LRESULT OnGetDlgCode() const;
    void OnCellEditorEnd(const NMGRIDEDIT* edit);
    void OnEditorChange();

private:

    // Cell and size storage.
    using Row = std::vector<std::unique_ptr<CGridCellRecord>>;
    // Sums of the sizes before each index (size count + 1), rebuilt after a change.
    const std::vector<long long>& RowStarts() const;
    const std::vector<long long>& ColStarts() const;
    void SizesChanged() { m_rowStartsValid = m_colStartsValid = false; }
    // After rows or columns came or went: the sizes are summed again, and a grid that is shown and
    // drawing updates its scroll bars and repaints.
    void CountChanged();
    static std::uint64_t KeyOf(int row, int col)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32) | static_cast<std::uint32_t>(row);
    }
    static CellId IdOfKey(std::uint64_t key)
    {
        return CellId{static_cast<int>(static_cast<std::uint32_t>(key)), static_cast<int>(key >> 32)};
    }
    const CFont* FontFor(const LOGFONT& font, LONG weight);
    void ReadSystemColors();
    // The cell that stands for (row, col) when painting, editing or tipping: the top-left cell of
    // its merged block, with the block's rectangle where it has one.
    CellId BlockOf(int row, int col, RECT* rect) const;
    int ImageWidth(const CGridCellRecord& cell) const;
    void DrawCellContent(CDC* dc, const CGridCellRecord& cell, int row, int col, RECT rect, UINT format);
    void OfferTitleTip(POINT point);
    void InvertResizeLine(POINT at);
    BOOL IsOverDivider(POINT point, bool columns) const;
    BOOL SetFixedCount(bool rows, int count);
    static const std::vector<long long>& Starts(const std::vector<int>& sizes, std::vector<long long>& starts,
                                                bool& valid);

    int m_rowCount = 0;
    int m_colCount = 0;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
    std::vector<int> m_rowHeights;
    std::vector<int> m_colWidths;
    std::vector<Row> m_cells;
    mutable std::vector<long long> m_rowStarts;
    mutable std::vector<long long> m_colStarts;
    mutable bool m_rowStartsValid = false;
    mutable bool m_colStartsValid = false;

    COLORREF m_systemColors[4]; // window text, window, button face, button shadow at construction
    BOOL m_modified = FALSE;
    int m_margin = 0;
    int m_defaultColWidth = 30;
    int m_defaultRowHeight = 10;
    int m_vScrollMax = 0;
    int m_hScrollMax = 0;
    std::shared_ptr<const LOGFONT> m_font;
    CFont m_screenFont;
    struct CachedFont;
    std::vector<std::unique_ptr<CachedFont>> m_fonts;

    MouseMode m_mouseMode = MOUSE_NOTHING;
    POINT m_pressPoint{};
    POINT m_lastMousePoint{};
    CellId m_pressCell;
    CellId m_selectionAnchor;
    CellId m_currentCell;
    UINT_PTR m_selectionTimer = 0;
    int m_timerInterval = 25;
    int m_resizeCaptureRange = 3;
    int m_wheelLines = 3;
    std::unordered_set<std::uint64_t> m_selected;
    std::unordered_set<std::uint64_t> m_previousSelected;
    CGridTitleTip m_titleTip;
    HWND m_editor = nullptr;
    BOOL m_sortAscending = TRUE;
    int m_sortColumn = -1;
};
