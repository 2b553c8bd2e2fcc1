/*
 * Lays out, draws and hit-tests one calendar block, and works out how many such blocks fit on a
 * page. ComputeCalendarLayout picks the cell unit, CalendarBlockRect turns a block's number into
 * its place, and BuildCells fills that place with cells. The block's entries and holdsCurrent have
 * to be set before BuildCells runs, since titles, colours and cells derive from them. Cell
 * rectangles are relative to the block: Draw adds the block's corner and HitNode subtracts it.
 * CellEntry is the one link between a cell's position and its entry, shared by building and hit
 * testing.
 */
#include "Main/browser/calendar/CalendarBlock.h"

#include "Main/browser/calendar/CalendarDates.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/resources/AppResources.h"

#include "Platform/ui/drawing/Dc.h"

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kCellColour = RGB(237, 243, 246);
constexpr COLORREF kOuterBorder = RGB(151, 181, 206);
constexpr COLORREF kInnerBorder = RGB(218, 229, 237);
constexpr COLORREF kHeaderColour = RGB(181, 203, 220);
constexpr COLORREF kCurrentHeaderColour = RGB(246, 226, 113);
constexpr COLORREF kWeekdayColour = RGB(211, 224, 234);
constexpr COLORREF kCurrentWeekdayColour = RGB(241, 236, 193);
constexpr COLORREF kWeekdayInner = RGB(233, 239, 244);
constexpr unsigned kMonthShortTexts[12] = {12102, 12103, 12104, 12105, 12106, 12122,
                                           12123, 12124, 12125, 12126, 12127, 12128};
constexpr unsigned kWeekdayTexts[7] = {15112, 15106, 15107, 15108, 15109, 15110, 15111};

// A language text used as a format: only %d conversions are filled (at most `values`), any other
// conversion is written as it stands, so a wrong text cannot read past the values given.
std::string FormatNumbers(const std::string& format, std::initializer_list<int> values)
{
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A "%" at the very end has nothing after it and is copied. With the values 2024 and 5,
        // "%d/%d" gives "2024/5"; a third "%d" would stay in the text as written.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
        } else if (format[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (format[i + 1] == 'd' && next != values.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The right and bottom edges are excluded, so a point on the border between two neighbouring cells
// belongs to just one of them.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT Moved(const RECT& r, POINT by) { return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

// LineTo leaves out the end point, so callers pass an end one past the last pixel. The old pen
// goes back before the local one is destroyed, because a GDI object must not be deleted while
// selected.
void Line(CDC& dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
    dc.SelectObject(old);
}

void MakeFont(CFont& font, int height)
{
    LOGFONT lf{};
    // Callers pass negative heights, which GDI takes as the height of the characters rather than
    // of the whole line cell.
    lf.lfHeight = height;
    lf.lfQuality = 6;
    std::strcpy(lf.lfFaceName, "Tahoma");
    font.CreateFontIndirect(&lf);
}

} // namespace

// These are defaulted here and not in the header, where CImageBase is only declared: unique_ptr
// needs the complete type to delete the picture.
CCalendarCell::CCalendarCell() = default;
CCalendarCell::~CCalendarCell() = default;
CCalendarCell::CCalendarCell(CCalendarCell&&) noexcept = default;
CCalendarCell& CCalendarCell::operator=(CCalendarCell&&) noexcept = default;

// The order matters: each step paints over the one before, so the borders stay visible over the
// picture and the highlight covers the borders.
void CCalendarCell::Draw(CDC& dc, CImageBase* target, POINT offset) const
{
    const RECT r = Moved(rect, offset);
    dc.FillSolidRect(r, backColour);
    if (picture && target) {
        if (pictureCentred) {
            // The centred picture sits 2 pixels right of and below the middle, and is drawn only
            // if it then lies wholly inside the cell. In a cell 40 wide at 0, a picture 38 wide
            // starts at 1 + 2 = 3 and ends at 41, so it is left out.
            const int x = (r.left + r.right - picture->width) / 2 + 2;
            const int y = (r.top + r.bottom - picture->height) / 2 + 2;
            RECT dst{x, y, x + picture->width, y + picture->height};
            RECT src{0, 0, picture->width, picture->height};
            // Clipped to the cell.
            if (dst.left >= r.left && dst.top >= r.top && dst.right <= r.right && dst.bottom <= r.bottom)
                ConvertImage(target, &dst, picture.get(), &src);
        } else if (r.right - r.left > 4 && r.bottom - r.top > 4) {
            // The inset of 2 keeps the picture off the outer and inner border lines; the size test
            // above keeps this rectangle from being empty.
            RECT dst{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
            ConvertImage(target, &dst, picture.get(), nullptr);
        }
    }
    DrawBorders(dc, r);
    if (showText)
        DrawTexts(dc, r);
    if (highlighted) {
        for (int y : {r.top, r.top + 1, r.bottom - 1, r.bottom - 2})
            Line(dc, r.left, y, r.right, y, highlightColour);
        for (int x : {r.left, r.left + 1, r.right - 1, r.right - 2})
            Line(dc, x, r.top, x, r.bottom, highlightColour);
    }
}

// The low four bits choose the outer lines (1 left, 2 top, 4 right, 8 bottom), the high four the
// same sides one pixel further in (0x10, 0x20, 0x40, 0x80). The header's 0xF7 is thus everything
// but the outer bottom line, which the row below supplies with its own top line.
void CCalendarCell::DrawBorders(CDC& dc, const RECT& r) const
{
    const int w = r.right - r.left;
    if (borderFlags & 0x2)
        Line(dc, r.left, r.top, r.right, r.top, outerColour);
    if (borderFlags & 0x1)
        Line(dc, r.left, r.top, r.left, r.bottom, outerColour);
    if (borderFlags & 0x4)
        Line(dc, r.right - 1, r.top, r.right - 1, r.bottom, outerColour);
    if (borderFlags & 0x8)
        Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, outerColour);
    if (borderFlags & 0x20)
        Line(dc, r.left + 1, r.top + 1, r.left + 1 + w - 2, r.top + 1, innerColour);
    if (borderFlags & 0x10)
        Line(dc, r.left + 1, r.top + 1, r.left + 1, r.bottom - 1, innerColour);
    if (borderFlags & 0x40)
        Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1, innerColour);
    if (borderFlags & 0x80)
        Line(dc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 2, innerColour);
}

void CCalendarCell::DrawTexts(CDC& dc, const RECT& r) const
{
    CFont font;
    MakeFont(font, largeFonts ? -15 : -10);
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(textColour);
    RECT box = r;
    // The width of one digit is the measure for the count bar's square and for the place of the
    // count text, so it is taken with the main font selected.
    const SIZE one = dc.GetTextExtent("1", 1);
    if (barOn) {
        const int s = static_cast<int>(2 * one.cx * barScale);
        box.left += 2;
        box.top += 2;
        dc.FillSolidRect(RECT{box.left, box.top, box.left + s + 1, box.top + s + 1}, RGB(255, 255, 255));
        const COLORREF frame = RGB(115, 115, 115);
        Line(dc, box.left, box.top, box.left + s, box.top, frame);
        Line(dc, box.left, box.top, box.left, box.top + s, frame);
        Line(dc, box.left, box.top + s - 1, box.left + s, box.top + s - 1, frame);
        Line(dc, box.left + s - 1, box.top, box.left + s - 1, box.top + s, frame);
        // A fraction above 1 is capped at the square's side. With s = 12 and a fraction of 0.5 the
        // length is 6, which draws 4 pixels inside the frame; a length of 2 or less draws nothing.
        const int length = std::min(s, static_cast<int>(s * barFraction));
        if (length > 2)
            Line(dc, box.left + 1, box.top + s - 2, box.left + length - 1, box.top + s - 2, barColour);
        // The text is now placed within the square instead of the whole cell.
        box = RECT{box.left, box.top, box.left + s, box.top + s};
    } else {
        box.left += 2;
        box.top += 2;
    }
    // A text wider than its place (a month's name over the count bar's square) takes the rest of
    // the cell to the right instead of being cut short.
    UINT format = textFormat;
    if (!text.empty() && dc.GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx > box.right - box.left &&
        r.right - 2 > box.right) {
        box.right = r.right - 2;
        // Without the centre and right flags the text is left-aligned and starts at the square's
        // left edge. Cells without a bar never get here, as their box already reaches the cell's
        // right edge.
        format &= ~static_cast<UINT>(DT_CENTER | DT_RIGHT);
    }
    dc.DrawText(text.c_str(), static_cast<int>(text.size()), &box, format);
    if (!countText.empty()) {
        CFont small;
        MakeFont(small, largeFonts ? -10 : -8);
        dc.SelectObject(&small);
        const int cx = one.cx > 0 ? one.cx : 8;
        const int cy = one.cy > 0 ? one.cy : 16;
        // The count starts half a digit after the centred title. For "2024" and digits 8 wide, the
        // title ends 16 right of the middle and the count begins at (4 + 1) * 8 / 2 = 20. Its
        // bottom is set half a digit's height below the middle, to line up with the title.
        RECT count{static_cast<int>((text.size() + 1) * cx / 2) + (r.left + r.right) / 2, r.top, r.right,
                   (r.top + r.bottom) / 2 + cy / 2};
        dc.DrawText(countText.c_str(), static_cast<int>(countText.size()), &count,
                    DT_WORD_ELLIPSIS | DT_SINGLELINE | DT_BOTTOM);
        // The small font must be deselected before it is destroyed at the end of this block.
        dc.SelectObject(&font);
    }
    dc.SelectObject(oldFont);
}

int CCalendarBlock::CellEntry(int i) const
{
    // A year maps cells to entries one to one, but only with exactly one entry per cell; any other
    // number shows no entries at all.
    if (yearMode)
        return static_cast<int>(entries.size()) == rows * columns && i >= 0 && i < rows * columns ? i : -1;
    if (entries.empty())
        return -1;
    // The weekday of the first entry is the number of blank cells before it, so the entries must
    // be consecutive days. With b = 3 and 30 entries, cell 3 shows entry 0, cell 32 shows entry
    // 29, and cells 2 and 33 give -1.
    const int b = WeekdayOfDate(entries[0].year, entries[0].month, entries[0].day);
    return i >= b && i <= b + static_cast<int>(entries.size()) - 1 ? i - b : -1;
}

void CCalendarBlock::BuildCells(int mode, const RECT& place, int large, int current,
                                const std::vector<int>& birthdays, PictureMaker makePicture,
                                CImageBase* birthdayPicture)
{
    // The mode, columns and rows are stored first because CellEntry reads them while the cells are
    // being built.
    yearMode = mode;
    rect = place;
    const SCalendarGrid grid = GridSize(mode);
    columns = grid.columns;
    rows = grid.rows;
    const int width = place.right - place.left;
    // Cells are 4 by 3 units, the header is 3 units high and the weekday row 2. A month 280 wide
    // with 7 columns has a unit of 10: cells of 40 by 30, the weekday row at 30 and the days from
    // 50. ComputeCalendarLayout gives widths that divide evenly, so the header ends flush with the
    // last column.
    const int unit = width / (columns * 4);
    // The number of media that fills the count bar: 18 media make half a bar in a month, 50 in a
    // year.
    const double countScale = mode ? 100.0 : 36.0;

    // Starting from a fresh cell drops the title and count of an earlier build; without entries
    // the header stays blank.
    header = CCalendarCell();
    header.rect = RECT{0, 0, width, 3 * unit};
    header.backColour = holdsCurrent ? kCurrentHeaderColour : kHeaderColour;
    header.outerColour = kOuterBorder;
    header.innerColour = kInnerBorder;
    header.borderFlags = 0xF7;
    header.textFormat = 0x40025;
    header.largeFonts = large;
    if (!entries.empty()) {
        const SCalendarEntry& e = entries[0];
        char title[300];
        // The month's name is picked by adding month - 1 to the first text id, so the month has to
        // be 1 to 12; March reads 15120.
        if (mode)
            std::snprintf(title, sizeof title, "%d", e.year);
        else if (UsesChineseDateOrder())
            std::snprintf(title, sizeof title, "%s", FormatNumbers(UiText(15116), {e.year, e.month}).c_str());
        else
            std::snprintf(title, sizeof title, "%s  %d", UiText(15118 + static_cast<unsigned>(e.month - 1)).c_str(), e.year);
        header.text = title;
        int sum = 0;
        for (const SCalendarEntry& entry : entries)
            sum += entry.count;
        char count[300];
        // One media reads singular; none, like two or more, plural ("(0 items)").
        std::snprintf(count, sizeof count, "(%d %s)", sum, UiText(sum == 1 ? 15131 : 15130).c_str());
        header.countText = count;
    }
    int y = 3 * unit;
    weekdayCells.clear();
    if (!mode) {
        for (int c = 0; c < 7; ++c) {
            CCalendarCell cell;
            cell.rect = RECT{c * 4 * unit, y, (c + 1) * 4 * unit, y + 2 * unit};
            cell.text = UiText(kWeekdayTexts[c]);
            cell.backColour = holdsCurrent ? kCurrentWeekdayColour : kWeekdayColour;
            cell.outerColour = kOuterBorder;
            cell.innerColour = kWeekdayInner;
            // The inner lines form one frame around the whole row: the first cell adds the left
            // side, the last the right, and those between have only top and bottom.
            cell.borderFlags = c == 0 ? 0xB3 : (c == 6 ? 0xE7 : 0xA3);
            cell.textFormat = 0x25;
            cell.largeFonts = large;
            weekdayCells.push_back(std::move(cell));
        }
        y += 2 * unit;
    }
    cells.clear();
    for (int i = 0; i < rows * columns; ++i) {
        const int column = i % columns, row = i / columns;
        CCalendarCell cell;
        cell.rect = RECT{column * 4 * unit, y + row * 3 * unit, (column + 1) * 4 * unit, y + (row + 1) * 3 * unit};
        cell.backColour = kCellColour;
        cell.outerColour = kOuterBorder;
        cell.innerColour = kInnerBorder;
        // Each cell draws just its left and top lines, and the last row and column close the grid,
        // so shared edges are not drawn twice. The bottom right cell gets 0x3 + 0x8 + 0x4 = 0xF.
        cell.borderFlags = 0x3 | (row == rows - 1 ? 0x8 : 0) | (column == columns - 1 ? 0x4 : 0);
        cell.largeFonts = large;
        const int k = CellEntry(i);
        // A cell without an entry is still stored, because HitNode passes a cell's index to
        // CellEntry and the two must stay in step.
        if (k < 0) {
            cell.textFormat = 0x40025;
            cells.push_back(std::move(cell));
            continue;
        }
        const SCalendarEntry& e = entries[static_cast<std::size_t>(k)];
        // The test for a negative node keeps a current node of -1 from highlighting entries that
        // have none.
        cell.highlighted = e.node >= 0 && e.node == current;
        const bool birthday = !mode && std::find(birthdays.begin(), birthdays.end(), e.day) != birthdays.end();
        const int cw = cell.rect.right - cell.rect.left, ch = cell.rect.bottom - cell.rect.top;
        // The birthday branch comes first, so such a day never takes the picture of its first
        // media, even when no birthday picture was given. The picture is cloned because each cell
        // owns its own.
        if (birthday) {
            cell.textColour = RGB(255, 0, 0);
            if (e.firstMedia != -1 && birthdayPicture) {
                cell.picture = CloneImage(birthdayPicture);
                cell.pictureCentred = 1;
            }
        } else if (e.firstMedia != -1 && makePicture) {
            cell.picture = makePicture(e.firstMedia, cw, ch, kOuterBorder);
        }
        if (e.firstMedia == -1) {
            cell.textFormat = 0x40020;
        } else {
            cell.barOn = 1;
            cell.barFraction = e.count / countScale;
            cell.barScale = mode ? 1.5 : 1.0;
            cell.textFormat = 0x40025;
        }
        char text[64];
        if (mode && UsesChineseDateOrder())
            std::snprintf(text, sizeof text, "%d%s", std::clamp(e.month, 1, 12), UiText(15132).c_str());
        else if (mode)
            std::snprintf(text, sizeof text, "%s", UiText(kMonthShortTexts[std::clamp(e.month, 1, 12) - 1]).c_str());
        else
            std::snprintf(text, sizeof text, "%d", e.day);
        // The year mode texts above clamp the month, which keeps the index within the twelve
        // names: 0 would read the first and 13 the last.
        cell.text = text;
        cells.push_back(std::move(cell));
    }
}

void CCalendarBlock::Draw(CDC& dc, CImageBase* target) const
{
    const POINT at{rect.left, rect.top};
    header.Draw(dc, target, at);
    for (const CCalendarCell& cell : weekdayCells)
        cell.Draw(dc, target, at);
    for (const CCalendarCell& cell : cells)
        cell.Draw(dc, target, at);
}

// Only the entry cells are searched, so the header and the weekday names give -1, as do blank
// cells.
int CCalendarBlock::HitNode(POINT point, bool withMedia) const
{
    const POINT local{point.x - rect.left, point.y - rect.top};
    for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
        if (!Inside(cells[static_cast<std::size_t>(i)].rect, local))
            continue;
        const int k = CellEntry(i);
        if (k < 0)
            return -1;
        const SCalendarEntry& e = entries[static_cast<std::size_t>(k)];
        if (withMedia && e.firstMedia == -1)
            return -1;
        return e.node;
    }
    return -1;
}

SCalendarLayout ComputeCalendarLayout(int width, int height, int yearMode, int margin)
{
    SCalendarLayout l;
    l.left = l.gap = margin;
    if (width <= 0 || height <= 0)
        return l;
    const SCalendarGrid grid = GridSize(yearMode);
    if (yearMode) {
        // The smaller of the two units wins, so a block fits both ways with the margin kept. The
        // added 3 is the header's height in units; the month branch adds 5 for the header and the
        // weekday row.
        l.unit = std::min((width - 2 * margin) / (grid.columns * 4), (height - 2 * margin) / (grid.rows * 3 + 3));
        l.blockWidth = l.unit * grid.columns * 4;
        l.blockHeight = (grid.rows + 1) * l.unit * 3;
    } else {
        l.unit = std::min((width - 2 * margin) / (grid.columns * 4), (height - 2 * margin) / (grid.rows * 3 + 5));
        l.blockWidth = l.unit * grid.columns * 4;
        l.blockHeight = l.unit * (grid.rows * 3 + 5);
    }
    // An area smaller than the margins gives a zero or negative unit; leaving here also avoids
    // dividing by a zero block height below.
    if (l.unit <= 0) {
        l.unit = 0;
        return l;
    }
    l.left = (width - l.blockWidth) / 2;
    // For a month of 7 by 6 cells in 300 by 500 with margin 3, the unit is min(10, 21) = 10 and
    // the block 280 by 230. Two blocks fit, with a gap of (500 - 460) / 3 = 13.
    l.blocksPerPage = height / l.blockHeight;
    l.gap = (height - l.blockHeight * l.blocksPerPage) / (l.blocksPerPage + 1);
    // One block fewer is shown when the gaps would be too narrow. At height 462 two blocks leave a
    // gap of 0, so one is kept with a gap of 116. A single block already has its margin from the
    // choice of unit, so the number does not fall to 0 here.
    if (l.gap < margin) {
        l.blocksPerPage = height / l.blockHeight - 1;
        l.gap = (height - l.blockHeight * l.blocksPerPage) / (l.blocksPerPage + 1);
    }
    return l;
}

// Blocks count from 0 and each has a gap above it. With a gap of 13 and a height of 230, block 1
// runs from 256 to 486. The number is not checked against blocksPerPage.
RECT CalendarBlockRect(const SCalendarLayout& l, int t)
{
    return RECT{l.left, l.gap + (l.gap + l.blockHeight) * t, l.left + l.blockWidth, (l.gap + l.blockHeight) * (t + 1)};
}
