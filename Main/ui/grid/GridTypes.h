#pragma once

// The small types every part of the grid control shares: cell addresses and ranges, the exchange
// record of a cell's attributes, the notification records, and the flag values they carry.

#include "Main/core/util/AppMessages.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/drawing/GdiTypes.h"

#include <string>

// A cell by row and column; (-1, -1) is no cell.
struct CellId
{
    int row = -1;
    int col = -1;
    bool operator==(const CellId&) const = default;
};

// A block of cells, both corners included. Valid only when all four are set (see
// CGridCtrl::IsValid); an empty selection gives one that is not.
struct CellRange
{
    int minRow = -1;
    int minCol = -1;
    int maxRow = -1;
    int maxCol = -1;
    bool Contains(int row, int col) const { return row >= minRow && row <= maxRow && col >= minCol && col <= maxCol; }
    long long Count() const
    {
        return static_cast<long long>(maxRow - minRow + 1) * static_cast<long long>(maxCol - minCol + 1);
    }
};

// The keys that move the current cell: Tab, the page keys, Home, End and the arrows. An edit that
// ends with one goes on in the cell it leads to; one that starts with one selects its text.
inline bool IsCellMoveKey(UINT key)
{
    switch (key) {
    case VK_TAB:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: return true;
    default: return false;
    }
}

// Which fields of a GridItem a call reads or fills.
constexpr UINT GVIF_TEXT = 0x01;
constexpr UINT GVIF_IMAGE = 0x02;
constexpr UINT GVIF_PARAM = 0x04;
constexpr UINT GVIF_STATE = 0x08;
constexpr UINT GVIF_BKCLR = 0x10;
constexpr UINT GVIF_FGCLR = 0x20;
constexpr UINT GVIF_FORMAT = 0x40;
constexpr UINT GVIF_FONT = 0x80;

// Cell state bits.
constexpr UINT GVIS_FOCUSED = 0x01;     // the current cell
constexpr UINT GVIS_SELECTED = 0x02;
constexpr UINT GVIS_DROPHILITED = 0x04; // drawn with a frame
constexpr UINT GVIS_READONLY = 0x08;
constexpr UINT GVIS_MODIFIED = 0x20;

// A cell colour that defers to the grid's colour for that kind of cell.
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// Grid-line modes.
constexpr int GVL_NONE = 0;
constexpr int GVL_HORZ = 1;
constexpr int GVL_VERT = 2;
constexpr int GVL_BOTH = 3;

// A cell's attributes as exchanged by CGridCtrl::SetItem and CGridCtrl::GetItem.
struct GridItem
{
    int row = 0;
    int col = 0;
    UINT mask = 0;
    UINT state = 0;
    UINT format = 0;
    std::string text;
    int image = -1;
    COLORREF bkColor = CLR_DEFAULT;
    COLORREF fgColor = CLR_DEFAULT;
    LPARAM param = 0;
    LOGFONT font{};
};

// Notification codes of the grid (NMHDR::code), the values of the list-view codes they stand for.
constexpr UINT GVN_SELCHANGING = static_cast<UINT>(-100);   // the current cell leaves this cell
constexpr UINT GVN_SELCHANGED = static_cast<UINT>(-101);    // this cell became the current cell
constexpr UINT GVN_BEGINLABELEDIT = static_cast<UINT>(-105); // before a cell is edited, cleared or pasted into
constexpr UINT GVN_ENDLABELEDIT = static_cast<UINT>(-106);   // after it

// WM_NOTIFY record of the grid's notifications.
struct NMGRIDCELL
{
    NMHDR hdr;
    int row = -1;
    int col = -1;
};

// WM_NOTIFY record the in-place editor sends the grid when it ends: row, column, the text and, in
// param, the key that ended the edit.
struct NMGRIDEDIT
{
    NMHDR hdr;
    GridItem item;
};

