/*
 * Drives a details view through mouse messages to its column header and scroll messages to its
 * window, then checks the rows, the sort order and the column layout in memory and on disk. The
 * fixture writes a three-column layout file, builds a media list over that layout and a temporary
 * library, and captures sorted ids through a handler. Show must run before a test touches the
 * header or rows, because it fills the list, attaches it and creates the window. Sort results are
 * compared with the order GNU sort gives for the same keys, and column changes with a second
 * layout object read from the file.
 */
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/views/ColumnHeader.h"
#include "Main/browser/views/DetailsView.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/TextInk.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace library_fixture;

// Serves both as a column of the test layouts and as the field that AddTag and SetValue fill, so
// the two uses must stay the same number.
constexpr int kUserField = 3;

// One column as a test wants it, with x measured in the unscrolled row. MakeLayout copies the
// values without checking that columns touch or stay in order.
struct SColumn
{
    int field;
    int x;
    int width;
};

// A details layout of rows 30 high (pictures 40 x 30) with the columns given, in section
// "thumbnail02" of the layout file.
void MakeLayout(CThumbLayout& layout, const std::vector<SColumn>& columns)
{
    // Lets a test call this again on the fixture's layout: the new columns replace those from
    // SetUp instead of being appended to them.
    layout.fields.clear();
    layout.listViewMode = kViewDetails;
    // Wider than the columns on purpose or not, this value does not set the horizontal range: the
    // first test expects 0 to 399 from columns that add up to 400.
    layout.width = layout.minWidth = layout.maxWidth = 900;
    layout.height = layout.minHeight = layout.maxHeight = 30;
    layout.thumbWidth = 40;
    layout.thumbHeight = 30;
    for (const SColumn& c : columns) {
        auto line = std::make_unique<CThumbFieldLayout>();
        line->fieldId = c.field;
        line->posX = c.x;
        line->width = c.width;
        line->height = 30;
        layout.fields.push_back(std::move(line));
    }
}

// A media whose name, size, date taken, dimensions and user-field tag the test chooses (tag -1:
// no value).
MediaId AddMedia(CMediaLibrary& library, const std::string& path, std::int64_t size, std::uint64_t taken, int w, int h)
{
    CMediaFileInfo info(path.c_str());
    info.size = size;
    // All three dates get the same ticks, so a media made here cannot tell a sort by date taken
    // from one by creation or modification.
    info.dateTaken = info.creationTime = info.modificationTime = FileTime(taken);
    // The picture size is stored in 16 bits, so a width or height above 65535 would wrap.
    info.width = static_cast<std::uint16_t>(w);
    info.height = static_cast<std::uint16_t>(h);
    const MediaId id = library.GetMediaTable()->AddRecord(nullptr, 0, info);
    library.MarkDirty();
    return id;
}

// Holds a loaded library, a written layout and a view that has no window until Show is called.
// Tests that need no window, such as the sort key table, simply skip Show.
class DetailsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        layoutFile = folders.root.Path("layout.cfg");
        layout = std::make_unique<CThumbLayout>(layoutFile.c_str(), "thumbnail", 2);
        // The columns touch: 0 to 120, 120 to 200 and 200 to 400. The tests' mouse positions and
        // scroll range rely on these numbers.
        MakeLayout(*layout, {{kPropertyFileName, 0, 120}, {kPropertyFileSize, 120, 80}, {kUserField, 200, 200}});
        // Puts the starting columns on disk, so FileLines has something to read before the view
        // saves any change.
        layout->Write();
        list = std::make_unique<CMediaItemList>(layout.get(), library.get());
        // Each sorted list replaces the last one here, so an empty vector after Show means that no
        // sort has been reported.
        view.SetSortedListHandler([this](std::vector<MediaId> ids) { shown = std::move(ids); });
    }
    void TearDown() override
    {
        // The window may never have been created, or the test may have destroyed it already.
        if (view.GetSafeHwnd())
            view.DestroyWindow();
    }
    // The ids go into the list before the view gets it, and the view has its model before its
    // window is made. The ASSERT inside returns only from this helper, so a failed creation does
    // not by itself end the calling test.
    void Show(const std::vector<MediaId>& ids, int w = 500, int h = 200)
    {
        list->SetIds(ids, nullptr);
        view.SetModel(list.get());
        view.SetOption(1);
        ASSERT_TRUE(view.CreateView(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, RECT{0, 0, w, h}, nullptr, 0));
        view.UpdateAndScrollTo(1, 0);
    }
    CColumnHeader& Header() { return *view.Header(); }
    RECT Item(int i)
    {
        RECT r{};
        Header().GetItemRect(i, &r);
        return r;
    }
    // x is in the header's own coordinates, and y stays at 8, inside the 20-pixel bar.
    void HeaderMouse(UINT message, int x, WPARAM keys = 0) { Header().SendMessage(message, keys, MAKELPARAM(x, 8)); }
    void ClickColumn(int i)
    {
        // The middle of the column keeps the press away from the dividers, where it would start a
        // resize. For the first column that is (0 + 120) / 2 = 60.
        const int x = (Item(i).left + Item(i).right) / 2;
        HeaderMouse(WM_LBUTTONDOWN, x, MK_LBUTTON);
        HeaderMouse(WM_LBUTTONUP, x);
    }
    // The columns as the layout file holds them.
    std::vector<std::pair<int, int>> FileLines() const
    {
        // A separate object on the same file and section sees only what was written, not changes
        // still held in the fixture's layout.
        CThumbLayout reread(layoutFile.c_str(), "thumbnail", 2);
        reread.Read();
        return Lines(reread);
    }
    static std::vector<std::pair<int, int>> Lines(const CThumbLayout& l)
    {
        // Pairs of left edge and width in line order, not screen order: after a column is moved,
        // the left edges need not ascend.
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < l.GetLineCount(); ++i)
            out.emplace_back(l.fields[static_cast<std::size_t>(i)]->posX, l.fields[static_cast<std::size_t>(i)]->width);
        return out;
    }

    // Members are destroyed in reverse order, so the view goes before the list it shows, and the
    // list before the layout and library it was built on.
    CFakeBrowserHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::string layoutFile;
    std::unique_ptr<CThumbLayout> layout;
    std::unique_ptr<CMediaItemList> list;
    CDetailsView view{0xFFFFFF};
    std::vector<MediaId> shown;
};

TEST_F(DetailsViewTest, ColumnsComeFromTheLayoutAndRowsStartBelowTheHeader)
{
    std::vector<MediaId> ids;
    for (int i = 0; i < 20; ++i)
        ids.push_back(AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg")));
    // 300 pixels is narrower than the 400 of the columns, which leaves room to scroll sideways.
    Show(ids, 300);

    ASSERT_EQ(Header().GetItemCount(), 3);
    char text[260];
    HDITEM item;
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Header().GetItem(i, &item));
        EXPECT_STREQ(text, library->GetTagTable()->GetFieldName(layout->GetFieldId(i)));
        EXPECT_EQ(item.cxy, layout->fields[static_cast<std::size_t>(i)]->width);
        EXPECT_EQ(item.fmt, HDF_OWNERDRAW | HDF_STRING);
    }
    // Columns of 120, 80 and 200 pixels: the horizontal range is 0 .. 399.
    SCROLLINFO h;
    h.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(view.GetSafeHwnd(), SB_HORZ, &h));
    EXPECT_EQ(h.nMin, 0);
    // The upper end of a scroll range is inclusive, so 400 pixels end at 399.
    EXPECT_EQ(h.nMax, 399);

    // One row per media, full width, the first one right under the 20-pixel header bar.
    ASSERT_GT(view.PlacedCount(), 0);
    EXPECT_EQ(view.PlacedCell(0)->GetRect().top, CDetailsView::kHeaderBarHeight);
    EXPECT_EQ(view.PlacedCell(0)->GetRect().left, 0);
    EXPECT_EQ(view.PlacedCell(1)->GetRect().top, CDetailsView::kHeaderBarHeight + 30);
    // The first row covers y 20 to 49 and the second 50 to 79, so 25 and 55 fall five pixels into
    // each.
    EXPECT_EQ(view.HitTest(100, 25), view.PlacedPosition(0));
    EXPECT_EQ(view.HitTest(100, 55), view.PlacedPosition(1));
    EXPECT_EQ(view.HitTest(100, 10), -1) << "the header bar is no row";

    // Scrolled by 10 pixels, the first row's top lies under the header: not fully visible.
    view.SetScrollPos(SB_VERT, 10, 1);
    // SetScrollPos only moves the bar. The message makes the view act on it, and since its
    // position word is 0, the 10 checked below must come from the bar itself.
    view.SendMessage(WM_VSCROLL, SB_THUMBPOSITION, 0);
    SCROLLINFO v;
    v.fMask = SIF_POS;
    GetScrollInfo(view.GetSafeHwnd(), SB_VERT, &v);
    ASSERT_EQ(v.nPos, 10);
    EXPECT_EQ(view.PlacedCell(0)->GetRect().top, CDetailsView::kHeaderBarHeight - 10);
    EXPECT_EQ(view.IsCellFullyVisible(view.PlacedPosition(0)), 0);
    EXPECT_EQ(view.IsCellFullyVisible(view.PlacedPosition(1)), 1);
    // No position at all counts as fully visible.
    EXPECT_EQ(view.IsCellFullyVisible(-1), 1);

    // Scrolled sideways, the header and the texts move with the rows; the file keeps them unscrolled.
    view.SetScrollPos(SB_HORZ, 50, 1);
    view.SendMessage(WM_HSCROLL, SB_THUMBPOSITION, 0);
    // Scrolling shifts the field positions of the layout in memory, here from 120 to 70, so these
    // must not be taken for the stored ones.
    EXPECT_EQ(layout->fields[1]->posX, 120 - 50);
    RECT placed{};
    Header().GetWindowRect(&placed);
    RECT viewRect{};
    view.GetWindowRect(&viewRect);
    EXPECT_EQ(placed.left - viewRect.left, -50);
    EXPECT_EQ(FileLines(), (std::vector<std::pair<int, int>>{{0, 120}, {120, 80}, {200, 200}}));
}

// A column's title is a field's name, which the user may write with an "&": it is drawn as it is,
// not as a mnemonic.
TEST_F(DetailsViewTest, ColumnTitlesShowAmpersandsAsTheyAre)
{
    Show({AddRecord(*library, folders.root.Path("p.jpg"))}, 300);
    // Drawn as mnemonic text, each pair would shrink to a single "&" and the title to four
    // characters, about half the expected width.
    const std::string title = "&&&&&&&&";
    HDITEM item;
    item.mask = HDI_TEXT;
    item.pszText = const_cast<char*>(title.c_str());
    ASSERT_TRUE(Header().SetItem(0, &item));
    RECT r{};
    Header().GetItemRect(0, &r);
    Header().Invalidate();
    const QImage image = Header().Widget()->grab().toImage();
    // The titles' face: Tahoma at 11 pixels.
    LOGFONT face;
    InitLogFont(&face, -11, 0, 0, 0, 0, 5, 0, "Tahoma");
    // The inset keeps the column's edges out of the measurement, so only the title's ink is
    // counted.
    const QRect column(r.left + 1, r.top + 3, r.right - r.left - 4, r.bottom - r.top - 6);
    EXPECT_NEAR(InkSpan(image, column), LiteralTextWidth(title, face), 3);
}

// Fields with a sort key of their own map to it, while the title and the user field share the key
// that sorts by field text.
TEST_F(DetailsViewTest, SortKeysFollowTheColumnsField)
{
    const std::pair<int, int> cases[] = {
        {kPropertyFileName, CMediaLibrary::eSortByName},
        {kPropertyTaken, CMediaLibrary::eSortByDateTaken},
        {kPropertyFileSize, CMediaLibrary::eSortBySize},
        {kPropertyCreated, CMediaLibrary::eSortByCreated},
        {kPropertyModified, CMediaLibrary::eSortByModified},
        {kPropertyDimensions, CMediaLibrary::eSortByDimensions},
        {kPropertyTitle, CMediaLibrary::eSortByFieldText},
        {kUserField, CMediaLibrary::eSortByFieldText},
    };
    for (const auto& [field, key] : cases)
        EXPECT_EQ(CDetailsView::SortKeyOfField(field), key) << "field " << field;
}

// The same keys through GNU sort: one line per media, the key fields first, its list position
// last; `sort -s` keeps equal keys in list order, and descending is the exact reverse (tac).
std::vector<int> GnuSortOrder(const std::string& folder, const std::vector<std::string>& lines, const std::string& options,
                              bool ascending, bool fold)
{
    const std::string in = folder + "/keys.txt";
    const std::string out = folder + "/sorted.txt";
    {
        // The inner block closes the stream, so the whole file is written before the command reads
        // it.
        std::ofstream file(in, std::ios::binary);
        for (const std::string& line : lines)
            file << line << '\n';
    }
    // The C locale compares bytes, and folding goes to lower case because the direction matters:
    // "_" (95) then sorts before "a" (97), whereas against upper case it would come after "Z"
    // (90). The reversal by tac also turns equal keys around.
    const std::string command = std::string(fold ? "tr A-Z a-z < '" + in + "' | " : "cat '" + in + "' | ") +
                                "LC_ALL=C sort -s -t \"$(printf '\\t')\" " + options + (ascending ? "" : " | tac") +
                                " > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<int> order;
    std::ifstream file(out);
    // The number after the last tab is the line's place in the unsorted list; keys may contain
    // tabs of their own, hence the search from the end.
    for (std::string line; std::getline(file, line);)
        order.push_back(std::stoi(line.substr(line.rfind('\t') + 1)));
    return order;
}

// Sorts 60 media by clicks on each column and compares the whole order, ties included, with GNU
// sort.
TEST_F(DetailsViewTest, ClickSortingAgreesWithGnuSort)
{
    MakeLayout(*layout, {{kPropertyFileName, 0, 150},
                         {kPropertyFileSize, 150, 80},
                         {kPropertyTaken, 230, 120},
                         {kPropertyDimensions, 350, 90},
                         {kUserField, 440, 150}});
    std::vector<int> tags;
    // "Garden" and "garden" are different tags with equal keys once case is folded, which adds
    // ties between tags.
    for (const char* name : {"beach", "Garden", "_party", "garden", "Zoo"})
        tags.push_back(library->GetTagTable()->AddTag(kUserField, CTagTable::kNone, -1, name));
    // Names that differ in case and in the characters between 'Z' and 'a'; few sizes, dates and
    // sizes of picture, so that many keys are equal.
    std::mt19937 random(49);
    const std::string alphabet = "abcXYZ_-0 [";
    std::vector<MediaId> ids;
    struct SKeys
    {
        std::string name;
        std::int64_t size;
        std::uint64_t taken;
        int w, h, tag;
    };
    std::vector<SKeys> keys;
    for (int i = 0; i < 60; ++i) {
        SKeys k;
        // The standard fixes the numbers mt19937 gives, so plain remainders produce the same keys
        // with every library; the standard distributions would not promise that.
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
            k.name += alphabet[random() % alphabet.size()];
        k.name += i % 3 ? ".jpg" : ".JPG";
        k.size = static_cast<std::int64_t>(random() % 5) * 1000;
        k.taken = Ticks(Date(2000 + static_cast<int>(random() % 3), 1 + static_cast<int>(random() % 2), 1));
        k.w = 640 + 640 * static_cast<int>(random() % 2);
        k.h = 480 - 120 * static_cast<int>(random() % 2);
        // Ranges from -1, meaning no value, to 4, the last of the five tags.
        k.tag = static_cast<int>(random() % 6) - 1;
        // Short random names can repeat, so each media gets a numbered folder to keep its path
        // unique. The expected order uses the name alone, without the folder.
        CreateFolder(folders.root.Path(std::to_string(i)).c_str());
        ids.push_back(AddMedia(*library, folders.root.Path(std::to_string(i) + "/" + k.name), k.size, k.taken, k.w, k.h));
        if (k.tag >= 0)
            SetValue(*library, ids.back(), kUserField, tags[static_cast<std::size_t>(k.tag)]);
        keys.push_back(k);
    }
    RebuildTreeFlat(*library);
    library->SetViewMode(0);
    Show(ids);

    struct SCase
    {
        int column;
        bool ascending;
        std::string options;
        bool fold;
        // Builds the key fields only; the loop appends the list position. A plain function pointer
        // accepts only lambdas without captures, which is why the tag names are repeated inside
        // them.
        std::string (*line)(const SKeys&);
    };
    const SCase cases[] = {
        {0, true, "-k1,1", true, [](const SKeys& k) { return k.name; }},
        {0, false, "-k1,1", true, [](const SKeys& k) { return k.name; }},
        {1, true, "-k1,1n", false, [](const SKeys& k) { return std::to_string(k.size); }},
        {1, false, "-k1,1n", false, [](const SKeys& k) { return std::to_string(k.size); }},
        {2, true, "-k1,1n", false, [](const SKeys& k) { return std::to_string(k.taken); }},
        {3, true, "-k1,1n -k2,2n", false, [](const SKeys& k) { return std::to_string(k.w) + "\t" + std::to_string(k.h); }},
        // Media without a value come last.
        {4, true, "-k1,1n -k2,2", true,
         [](const SKeys& k) {
             static const char* names[] = {"beach", "Garden", "_party", "garden", "Zoo"};
             // The leading 0 or 1 puts media with a value first, and the empty name makes all the
             // others equal, so they keep list order.
             return k.tag < 0 ? std::string("1\t") : "0\t" + std::string(names[k.tag]);
         }},
        {4, false, "-k1,1n -k2,2", true,
         [](const SKeys& k) {
             static const char* names[] = {"beach", "Garden", "_party", "garden", "Zoo"};
             // The same lines reversed: media without a value now come first.
             return k.tag < 0 ? std::string("1\t") : "0\t" + std::string(names[k.tag]);
         }},
    };
    for (const SCase& c : cases) {
        // A click on another column sorts it up; a second click on it sorts it down.
        if (view.SortColumn() != c.column || view.SortAscending() == (c.ascending ? 1 : 0))
            ClickColumn(c.column);
        // The first click leaves a newly chosen column sorted up, so a descending case needs this
        // second one. If the column is already sorted up and down is wanted, only this click
        // happens.
        if (view.SortAscending() != (c.ascending ? 1 : 0))
            ClickColumn(c.column);
        ASSERT_EQ(view.SortColumn(), c.column);
        ASSERT_EQ(view.SortAscending(), c.ascending ? 1 : 0);
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < keys.size(); ++i)
            lines.push_back(c.line(keys[i]) + "\t" + std::to_string(i));
        // Ties follow the order in which the media were added, not the order shown by the previous
        // case, so each sort has to start from the same list.
        std::vector<MediaId> expected;
        for (int position : GnuSortOrder(folders.root.Path(""), lines, c.options, c.ascending, c.fold))
            expected.push_back(ids[static_cast<std::size_t>(position)]);
        // Too few lines from the command end the test here, before orders of different length are
        // compared.
        ASSERT_EQ(expected.size(), ids.size());
        EXPECT_EQ(shown, expected) << "column " << c.column << (c.ascending ? " up" : " down");
    }
    // Clicking the same column twice sorts it up, then down; another column starts up again.
    ClickColumn(1);
    const int before = view.SortAscending();
    ClickColumn(1);
    EXPECT_EQ(view.SortAscending(), before ? 0 : 1);
    ClickColumn(2);
    EXPECT_EQ(view.SortColumn(), 2);
    EXPECT_EQ(view.SortAscending(), 1);
}

TEST_F(DetailsViewTest, TheFirstClickOnAnyColumnSortsItUp)
{
    const MediaId b = AddRecord(*library, folders.root.Path("b.jpg"));
    const MediaId a = AddRecord(*library, folders.root.Path("a.jpg"));
    RebuildTreeFlat(*library);
    library->SetViewMode(0);
    // Shown in reverse name order, so sorting up has a visible effect.
    Show({b, a});
    // -1 means that no column has been sorted yet.
    EXPECT_EQ(view.SortColumn(), -1);
    ClickColumn(0);
    EXPECT_EQ(view.SortAscending(), 1);
    EXPECT_EQ(shown, (std::vector<MediaId>{a, b}));
    ClickColumn(0);
    EXPECT_EQ(shown, (std::vector<MediaId>{b, a}));
}

TEST_F(DetailsViewTest, ResizingAndMovingColumnsReachTheRowsAndTheLayoutFile)
{
    std::vector<MediaId> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg")));
    Show(ids);

    // The divider between the first two columns dragged 40 pixels right: the rows' texts follow
    // while the mouse moves, and the file hears of it at the release.
    HeaderMouse(WM_LBUTTONDOWN, 120, MK_LBUTTON);
    HeaderMouse(WM_MOUSEMOVE, 140, MK_LBUTTON);
    // Only the dragged column grows, by 140 - 120 = 20; those to its right keep their width and
    // move by the same 20.
    EXPECT_EQ(Lines(*layout), (std::vector<std::pair<int, int>>{{0, 140}, {140, 80}, {220, 200}}));
    EXPECT_EQ(FileLines(),
              (std::vector<std::pair<int, int>>{{0, 120}, {120, 80}, {200, 200}}));
    HeaderMouse(WM_MOUSEMOVE, 160, MK_LBUTTON);
    HeaderMouse(WM_LBUTTONUP, 160);
    EXPECT_EQ(Lines(*layout), (std::vector<std::pair<int, int>>{{0, 160}, {160, 80}, {240, 200}}));
    EXPECT_EQ(FileLines(), Lines(*layout));
    EXPECT_TRUE(shown.empty()) << "a resize sorts nothing";

    // The first column dragged past the middle of the second: the order becomes 1, 0, 2.
    HeaderMouse(WM_LBUTTONDOWN, 50, MK_LBUTTON);
    HeaderMouse(WM_MOUSEMOVE, 90, MK_LBUTTON);
    // After the resize the second column covers 160 to 240, so its middle is 200 and 215 lies past
    // it.
    HeaderMouse(WM_MOUSEMOVE, 215, MK_LBUTTON);
    HeaderMouse(WM_LBUTTONUP, 215);
    EXPECT_EQ(Header().GetOrderArray(), (std::vector<int>{1, 0, 2}));
    // The lines keep their order and only the left edges change: the second column takes 0 to 80,
    // the first 80 to 240, and the third stays at 240.
    EXPECT_EQ(Lines(*layout), (std::vector<std::pair<int, int>>{{80, 160}, {0, 80}, {240, 200}}));
    EXPECT_TRUE(shown.empty()) << "a moved column sorts nothing";

    // A new view over the written layout shows the columns in the moved order.
    view.DestroyWindow();
    CThumbLayout reread(layoutFile.c_str(), "thumbnail", 2);
    reread.Read();
    EXPECT_EQ(Lines(reread), Lines(*layout));
    CMediaItemList other(&reread, library.get());
    other.SetIds(ids, nullptr);
    CDetailsView second(0xFFFFFF);
    second.SetModel(&other);
    ASSERT_TRUE(second.CreateView(WS_VISIBLE, RECT{0, 0, 500, 200}, nullptr, 0));
    // Ordering the stored left edges 80, 0 and 240 gives 1, 0, 2.
    EXPECT_EQ(second.Header()->GetOrderArray(), (std::vector<int>{1, 0, 2}));
    second.DestroyWindow();
}

} // namespace
