#pragma once

// The skinned report list of panes and dialogs: a list without a column header whose cells it
// draws itself from its own table of cell records (a text and an optional picture each), in its own
// selection colours, with an optional skinned check box in the first column. A click on a cell
// posts UM_LIST_CELL_CLICK (row, column) to the parent, a double click on a row UM_LIST_DBLCLK (row).
// With dragOut set, a row pressed and then moved away from by more than a few pixels is dragged out.

#include "Main/core/util/AppMessages.h"
#include "Platform/ui/controls/ListCtrl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CImageBase;
class CRasterImage;

// The check picture of every list: "<folder>/<name>.UI". A null argument leaves its part as it was.
// Paths of any length. UI thread only.
void SetListSkinImage(const char* folder, const char* name);

// One cell: its text and a picture the caller keeps alive while the list shows it.
struct SListCell
{
    std::string text;
    CImageBase* picture = nullptr;
};

class CGraphList : public CListCtrl
{
public:
    CGraphList();
    ~CGraphList() override;

    // Store the colour and pass it to the control when the window exists; answer the control's
    // answer, or 1 without a window.
    BOOL SetBkColor(COLORREF colour);
    BOOL SetTextColor(COLORREF colour);
    void SetSelectionColors(COLORREF background, COLORREF text);
    // Appends a column; answers its index.
    int InsertColumn(const char* text, int format, int width);
    using CListCtrl::InsertColumn;
    // Rows n pixels high (through an empty image list of n x n pictures).
    void SetRowHeight(int n);
    // The record at row x column count + column gets the text (when given) and the picture; missing
    // records up to it are made with the same text and picture. A row that does not exist yet is
    // appended with the text as its item text, so rows are filled in order.
    void SetCellText(int row, int column, const char* text, CImageBase* picture);
    // Deletes the rows; the cell records stay and are reused in place.
    BOOL DeleteAllItems();
    // Selects and focuses an existing row; 0 for a row that does not exist.
    int SelectItem(int index);

    const SListCell* Cell(int row, int column) const;

    // The row pressed and the press point (client coordinates): the owner starts a drag of it.
    std::function<void(int row, POINT pressed)> dragOut;
    int CellCount() const { return static_cast<int>(m_cells.size()); }

protected:
    virtual void DrawCell(int row, int column, CDC* dc, const RECT& rect, SListCell* cell);
    virtual void OnCellClick(int row, int column);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnReflectedNotify(NMHDR* header, LRESULT* result) override;
    int CheckBoxWidth() const override;

private:
    // Draws the check box at the start of a row's first cell; answers the width it used.
    int DrawCheckBox(int row, CDC* dc, const RECT& rect);
    int CheckBoxSize(int rowHeight) const;
    CRasterImage* CheckPicture() const;

    int m_rowHeight = 0;
    mutable std::unique_ptr<CRasterImage> m_checkPicture;
    mutable bool m_checkPictureTried = false;
    std::vector<SListCell> m_cells;
    std::unique_ptr<CImageList> m_rowImages;
    COLORREF m_selectionColor;
    COLORREF m_selectionTextColor;
    COLORREF m_backColor;
    COLORREF m_textColor;
    int m_columns = 0;
    int m_pressRow = -1;
    POINT m_pressPoint{};
};
