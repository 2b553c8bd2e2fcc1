#include "Main/browser/calendar/CalendarBlock.h"
#include "Main/browser/calendar/CalendarDates.h"
#include "Main/browser/calendar/CalendarModel.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/browser/tree/FakeTexts.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ScopedEnv.h"
#include "Platform/ui/drawing/Dc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern CMediaLibrary* g_mediaLibrary;

namespace {

using namespace library_fixture;
namespace chr = std::chrono;

// Every day of 1601-2100 against the standard library's civil calendar.
TEST(CalendarDates, WeekdayAndDayOfYearAgreeWithTheCivilCalendarOnEveryDay)
{
    int checked = 0;
    for (chr::sys_days d = chr::sys_days{chr::year{1601} / 1 / 1}; d <= chr::sys_days{chr::year{2100} / 12 / 31};
         d += chr::days{1}) {
        const chr::year_month_day ymd{d};
        const int y = static_cast<int>(ymd.year()), m = static_cast<unsigned>(ymd.month()),
                  day = static_cast<unsigned>(ymd.day());
        const int yearDay = static_cast<int>((d - chr::sys_days{ymd.year() / 1 / 1}).count());
        ASSERT_EQ(WeekdayOfDate(y, m, day), static_cast<int>(chr::weekday{d}.c_encoding())) << y << "-" << m << "-" << day;
        ASSERT_EQ(DayOfYear(y, m, day), yearDay) << y << "-" << m << "-" << day;
        ++checked;
    }
    EXPECT_EQ(checked, 182621);
    const struct
    {
        int y, m, d, weekday;
    } known[] = {{2000, 1, 1, 6}, {2001, 1, 1, 1}, {2004, 2, 29, 0}, {1999, 12, 31, 5}, {2024, 5, 1, 3}};
    for (const auto& k : known)
        EXPECT_EQ(WeekdayOfDate(k.y, k.m, k.d), k.weekday) << k.y << "-" << k.m << "-" << k.d;
    EXPECT_EQ(DayOfYear(2024, 3, 1), 60);
    EXPECT_EQ(DayOfYear(2023, 3, 1), 59);
    EXPECT_EQ(DayOfYear(1900, 3, 1), 59);
    EXPECT_EQ(DayOfYear(2000, 3, 1), 60);
}

// The same against the system's date command, in one run over a file of every date.
TEST(CalendarDates, WeekdayAndDayOfYearAgreeWithTheDateCommand)
{
    CTempFolder folder;
    const std::string list = folder.Path("dates.txt");
    {
        std::ofstream out(list);
        for (chr::sys_days d = chr::sys_days{chr::year{1601} / 1 / 1}; d <= chr::sys_days{chr::year{2100} / 12 / 31};
             d += chr::days{1}) {
            const chr::year_month_day ymd{d};
            char line[16];
            std::snprintf(line, sizeof line, "%04d-%02u-%02u\n", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
            out << line;
        }
    }
    const std::string command = "TZ=UTC LC_ALL=C date -f '" + list + "' '+%Y %m %d %w %j' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        GTEST_SKIP() << "no date command";
    int y = 0, m = 0, d = 0, w = 0, j = 0, lines = 0, wrong = 0;
    while (std::fscanf(pipe, "%d %d %d %d %d", &y, &m, &d, &w, &j) == 5) {
        ++lines;
        if (WeekdayOfDate(y, m, d) != w || DayOfYear(y, m, d) != j - 1)
            ++wrong;
    }
    pclose(pipe);
    if (lines == 0)
        GTEST_SKIP() << "the date command read no dates";
    EXPECT_EQ(lines, 182621);
    EXPECT_EQ(wrong, 0);
}

TEST(CalendarLayout, PagesForClientAreas)
{
    const struct
    {
        int w, h, yearMode;
        SCalendarLayout want;
    } cases[] = {
        // unit = min(294 / 28, 694 / 23) = 10; 3 blocks leave a gap of 2 < 3, so 2 with a gap of 80.
        {300, 700, 0, {10, 280, 230, 10, 80, 2}},
        // Year blocks: unit = min(202 / 16, 254 / 12) = 12, 192 x 144, one block, gap 58.
        {208, 260, 1, {12, 192, 144, 8, 58, 1}},
        // Too small for one unit: no page at all.
        {10, 10, 1, {0, 0, 0, 3, 3, 0}},
        {0, 500, 0, {0, 0, 0, 3, 3, 0}},
    };
    for (const auto& c : cases) {
        const SCalendarLayout l = ComputeCalendarLayout(c.w, c.h, c.yearMode);
        EXPECT_EQ(l.unit, c.want.unit) << c.w << "x" << c.h;
        EXPECT_EQ(l.blockWidth, c.want.blockWidth) << c.w << "x" << c.h;
        EXPECT_EQ(l.blockHeight, c.want.blockHeight) << c.w << "x" << c.h;
        EXPECT_EQ(l.left, c.want.left) << c.w << "x" << c.h;
        EXPECT_EQ(l.gap, c.want.gap) << c.w << "x" << c.h;
        EXPECT_EQ(l.blocksPerPage, c.want.blocksPerPage) << c.w << "x" << c.h;
    }
    const SCalendarLayout l = ComputeCalendarLayout(300, 700, 0);
    const RECT second = CalendarBlockRect(l, 1);
    EXPECT_EQ(second.top, 80 + 310);
    EXPECT_EQ(second.bottom - second.top, 230);
}

// Scrolling stays within [minimum, max(minimum, maximum - page + 1)]: a range shorter than a page
// never scrolls at all.
TEST(CalendarLayout, ScrollPositionsStayInTheirRange)
{
    const struct
    {
        int position, minimum, maximum, page, want;
    } cases[] = {
        {5, 0, 1, 3, 0}, {-2, 0, 1, 3, 0}, {1, 0, 0, 2, 0},   // fewer blocks than a page
        {9, 0, 10, 3, 8}, {7, 0, 10, 3, 7}, {-1, 0, 10, 3, 0}, // a long range
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampCalendarScroll(c.position, c.minimum, c.maximum, c.page), c.want)
            << c.position << " in " << c.minimum << "-" << c.maximum << " page " << c.page;
}

class CalendarModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        // Two days of May 2024 (one twice), Christmas 2023, and one media without any date.
        for (const FILETIME& taken : {Date(2024, 5, 17), Date(2024, 5, 3), Date(2024, 5, 3, 15), Date(2023, 12, 25),
                                      FILETIME{0, 0}})
            ids.push_back(AddRecord(*library, folders.root.Path("p" + std::to_string(ids.size()) + ".jpg"), 0, 1000, taken));
        RebuildTreeFlat(*library);
    }
    void TearDown() override { g_mediaLibrary = nullptr; }
    void Group(int byMonth)
    {
        library->GetMediaTree()->SetDateGrouping(byMonth ? CMediaTree::eByMonth : CMediaTree::eByDay);
        library->GroupNodeBy(0, kPropertyTaken);
    }
    static std::string Days(const std::vector<SCalendarEntry>& entries)
    {
        std::string out;
        for (const SCalendarEntry& e : entries)
            if (e.firstMedia != -1)
                out += std::to_string(e.month) + "/" + std::to_string(e.day) + ":" + std::to_string(e.count) + " ";
        return out;
    }

    CFakeTexts texts{{}};
    CFakeBrowserHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::vector<MediaId> ids;
};

TEST_F(CalendarModelTest, MonthModeFindsTheRangeAndTheDaysWithMedia)
{
    Group(0);
    CCalendarModel model(library->GetMediaTree());
    ASSERT_EQ(model.SetMode(0), 1);
    EXPECT_EQ(model.newestDate.wYear, 2024);
    EXPECT_EQ(model.newestDate.wMonth, 5);
    // The media without a date never gives the oldest date (1601).
    EXPECT_EQ(model.oldestDate.wYear, 2023);
    EXPECT_EQ(model.oldestDate.wMonth, 12);
    EXPECT_EQ(model.LastIndex(), 5);
    int year = 0, month = 0;
    model.PeriodOfBlock(5, &year, &month);
    EXPECT_EQ(year, 2023);
    EXPECT_EQ(month, 12);
    model.PeriodOfBlock(4, &year, &month);
    EXPECT_EQ(month, 1);
    int holds = -1;
    const std::vector<SCalendarEntry> may = model.BuildEntries(2024, 5, 0, &holds);
    EXPECT_EQ(may.size(), 31u);
    EXPECT_EQ(Days(may), "5/3:2 5/17:1 ");
    EXPECT_EQ(Days(model.BuildEntries(2024, 4, 0, nullptr)), "");
    EXPECT_EQ(Days(model.BuildEntries(2023, 12, 0, nullptr)), "12/25:1 ");
    // The media's block, and the block of an undated media's node falls back to the top.
    model.SetInitialPosition(ids[3], 0);
    EXPECT_EQ(model.position, 5);
    model.SetInitialPosition(ids[4], 0);
    EXPECT_EQ(model.position, 0);
}

TEST_F(CalendarModelTest, YearModeCountsMonthsAndLaysOutAMonthBlock)
{
    Group(1);
    CCalendarModel model(library->GetMediaTree());
    ASSERT_EQ(model.SetMode(1), 1);
    EXPECT_EQ(model.LastIndex(), 1);
    EXPECT_EQ(Days(model.BuildEntries(2024, 0, 0, nullptr)), "5/0:3 ");
    EXPECT_EQ(Days(model.BuildEntries(2023, 0, 0, nullptr)), "12/0:1 ");

    // A month starting on a Saturday (June 2024) puts day 1 into cell 6 and reaches the sixth row.
    CCalendarBlock block;
    for (int d = 1; d <= 30; ++d)
        block.entries.push_back(SCalendarEntry{2024, 6, d});
    block.BuildCells(0, RECT{0, 0, 280, 230}, 0, -1, {}, nullptr, nullptr);
    EXPECT_EQ(block.cells.size(), 42u);
    EXPECT_EQ(block.CellEntry(5), -1);
    EXPECT_EQ(block.CellEntry(6), 0);
    EXPECT_EQ(block.CellEntry(35), 29);
    EXPECT_EQ(block.cells[6].text, "1");
    EXPECT_EQ(block.cells[6].rect.top, 5 * 10);
    EXPECT_EQ(block.weekdayCells.size(), 7u);
}

// Month titles and month cells read year first under a Chinese locale, from the language texts
// (a stray conversion in a text is written as it stands), else the month's name.
TEST(CalendarBlock, TitlesFollowTheLocalesDateOrder)
{
    CFakeTexts texts{{{15116, "%d\xE5\xB9\xB4%d\xE6\x9C\x88 %s"}, {15132, "\xE6\x9C\x88"}, {15123, "June"},
                      {12122, "Jun"}, {15130, "items"}}};
    const struct
    {
        const char* lang;
        const char* monthTitle;
        const char* yearCell;
    } cases[] = {
        {"zh_CN.UTF-8", "2024\xE5\xB9\xB4" "6\xE6\x9C\x88 %s", "6\xE6\x9C\x88"},
        {"zh_TW", "2024\xE5\xB9\xB4" "6\xE6\x9C\x88 %s", "6\xE6\x9C\x88"},
        {"en_US.UTF-8", "June  2024", "Jun"},
        {"de_DE.UTF-8", "June  2024", "Jun"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        CScopedEnv all("LC_ALL", c.lang);
        CCalendarBlock month;
        month.entries = {SCalendarEntry{2024, 6, 1, 7, 2}, SCalendarEntry{2024, 6, 2}};
        month.BuildCells(0, RECT{0, 0, 280, 230}, 0, -1, {}, nullptr, nullptr);
        EXPECT_EQ(month.header.text, c.monthTitle);
        EXPECT_EQ(month.header.countText, "(2 items)");
        CCalendarBlock year;
        for (int m = 1; m <= 12; ++m)
            year.entries.push_back(SCalendarEntry{2024, m, 0});
        year.BuildCells(1, RECT{0, 0, 280, 230}, 0, -1, {}, nullptr, nullptr);
        EXPECT_EQ(year.header.text, "2024");
        ASSERT_EQ(year.CellEntry(5), 5);
        EXPECT_EQ(year.cells[5].text, c.yearCell);
    }
}

// The header counts the block's media: one reads singular, none and two or more plural.
TEST(CalendarBlock, TheCountReadsPluralUnlessItIsOne)
{
    CFakeTexts texts{{{15130, "items"}, {15131, "item"}}};
    const struct
    {
        std::vector<int> counts;
        const char* text;
    } cases[] = {{{0, 0}, "(0 items)"}, {{1}, "(1 item)"}, {{0, 1}, "(1 item)"}, {{1, 1}, "(2 items)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (int mode : {0, 1}) {
            CCalendarBlock block;
            for (std::size_t i = 0; i < c.counts.size(); ++i)
                block.entries.push_back(SCalendarEntry{2024, mode ? static_cast<int>(i) + 1 : 6, mode ? 0 : static_cast<int>(i) + 1, -1, c.counts[i]});
            block.BuildCells(mode, RECT{0, 0, 280, 230}, 0, -1, {}, nullptr, nullptr);
            EXPECT_EQ(block.header.countText, c.text) << "mode " << mode;
        }
    }
}

// A cell's text reads whole: a month's name wider than the count bar's square runs on into the
// rest of the cell instead of being cut to an ellipsis inside the square; a text that fits stays
// centred on the square.
TEST(CalendarBlock, MonthNamesBesideTheBarAreNotCut)
{
    const struct
    {
        const char* text;
        bool beyondSquare;
    } cases[] = {{"September", true}, {"12", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CCalendarCell cell;
        cell.rect = RECT{0, 0, 90, 40};
        cell.backColour = RGB(255, 255, 255);
        cell.textColour = RGB(0, 0, 0);
        cell.textFormat = 0x40025;
        cell.barOn = 1;
        cell.barScale = 1.5;
        cell.barColour = RGB(255, 255, 255);
        cell.text = c.text;
        CMemoryDC dc(90, 40);
        cell.Draw(dc, nullptr, POINT{0, 0});
        // The square is three digits wide: well left of x 40 at this size.
        int inkRight = 0;
        for (int y = 3; y < 37; ++y)
            for (int x = 40; x < 88; ++x) {
                const COLORREF p = dc.GetPixel(x, y);
                if (GetRValue(p) < 96 && GetGValue(p) < 96 && GetBValue(p) < 96)
                    ++inkRight;
            }
        EXPECT_EQ(inkRight > 0, c.beyondSquare) << inkRight << " dark pixels right of the square";
    }
}

TEST(CalendarModel, ATreeWithoutDatesHasNoRange)
{
    CLibraryFolders folders;
    auto library = folders.MakeLoaded();
    AddRecord(*library, folders.root.Path("a.jpg"), 0, 1000, FILETIME{0, 0});
    RebuildTreeFlat(*library);
    library->GroupNodeBy(0, kPropertyTaken);
    CCalendarModel model(library->GetMediaTree());
    EXPECT_EQ(model.SetMode(0), 0);
    EXPECT_EQ(model.LastIndex(), 0);
    EXPECT_EQ(model.PrevDatedNode(), -1);
}

} // namespace
