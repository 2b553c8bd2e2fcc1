#pragma once

// One block of the calendar view (a year of twelve month cells, or a month of 42 day cells with a
// row of weekday names) and its cells: their rectangles, colours, texts, count bars and pictures,
// built from the model's entries and drawn onto the view's frame picture. UI thread only.

#include "Main/browser/calendar/CalendarModel.h"

#include "Platform/ui/drawing/GdiTypes.h"

#include <memory>
#include <string>
#include <vector>

class CDC;
class CImageBase;

class CCalendarCell
{
public:
    CCalendarCell();
    ~CCalendarCell();
    CCalendarCell(CCalendarCell&&) noexcept;
    CCalendarCell& operator=(CCalendarCell&&) noexcept;

    // Draws at the offset (the block's place): background, picture, borders, texts, highlight. The
    // picture goes onto `target` (the DC's surface); the rest through the DC.
    void Draw(CDC& dc, CImageBase* target, POINT offset) const;

    RECT rect{};
    std::unique_ptr<CImageBase> picture;
    int pictureCentred = 0;
    int showText = 1;
    COLORREF backColour = 0xF0F0F0;
    COLORREF textColour = 0;
    UINT textFormat = 0x40024;
    COLORREF outerColour = 0xCEB597;
    COLORREF innerColour = 0xCEB597;
    UINT borderFlags = 0;
    int barOn = 0;
    COLORREF barColour = 255;
    double barFraction = 0;
    double barScale = 1.0;
    int highlighted = 0;
    COLORREF highlightColour = 0x00FFFF;
    std::string text;
    std::string countText;
    int largeFonts = 0;

private:
    void DrawBorders(CDC& dc, const RECT& r) const;
    void DrawTexts(CDC& dc, const RECT& r) const;
};

class CCalendarBlock
{
public:
    // The cells of the block for its entries (from the model) in the rectangle's width; pictures
    // of the entries' first media come from `picture` (null: none).
    using PictureMaker = std::unique_ptr<CImageBase> (*)(MediaId media, int width, int height, COLORREF fill);
    void BuildCells(int yearMode, const RECT& place, int large, int current, const std::vector<int>& birthdays,
                    PictureMaker picture, CImageBase* birthdayPicture);
    void Draw(CDC& dc, CImageBase* target) const;
    // The entry's node under the point (view coordinates), -1 when none; withMedia: only cells
    // whose entry has media.
    int HitNode(POINT point, bool withMedia) const;
    // The entry shown in cell i: its index in `entries`, -1 for none.
    int CellEntry(int i) const;

    std::vector<SCalendarEntry> entries;
    int holdsCurrent = 0;
    int yearMode = 1;
    RECT rect{};
    int columns = 4;
    int rows = 3;
    CCalendarCell header;
    std::vector<CCalendarCell> weekdayCells;
    std::vector<CCalendarCell> cells;
};

// The calendar page for a client area: the cell unit (a cell is 4 by 3 units), the block size,
// where the blocks start and how many fit with the gap between them. blocksPerPage 0 for an area
// too small.
struct SCalendarLayout
{
    int unit = 0;
    int blockWidth = 0;
    int blockHeight = 0;
    int left = 3;
    int gap = 3;
    int blocksPerPage = 0;
};
SCalendarLayout ComputeCalendarLayout(int width, int height, int yearMode, int margin = 3);
// The rectangle of block t of a page.
RECT CalendarBlockRect(const SCalendarLayout& layout, int t);
