#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/views/BrowseDropTarget.h"
#include "Main/browser/views/ThumbnailView.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/util/MyError.h"
#include "Main/mediafiles/ShellServices.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/mediafiles/FakeShellServices.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace library_fixture;

std::unique_ptr<CGroupArray> Groups(std::initializer_list<int> counts)
{
    auto groups = std::make_unique<CGroupArray>(4, true);
    int key = 100;
    for (int c : counts) {
        auto* entry = new CCaptionEntry;
        entry->owner = key++;
        entry->count = c;
        groups->Put(entry);
    }
    return groups;
}

// A host whose picture load fails for the media a test names.
class CFailingHost : public CFakeBrowserHost
{
public:
    int PrepareItemPicture(CMediaItem* item, int large, int bits) override
    {
        if (failing.count(item->mediaId))
            throw EMyFileFormatError();
        return CFakeBrowserHost::PrepareItemPicture(item, large, bits);
    }
    std::set<MediaId> failing;
};

// The colour (0xRRGGBB) at x, y of a 24- or 32-bit picture.
std::uint32_t ColourAt(CImageBase* picture, int x, int y)
{
    std::uint8_t* bits = nullptr;
    if (!picture || picture->Lock(&bits) != S_OK || !bits)
        return 0xFFFFFFFF;
    const std::uint8_t* p = bits + static_cast<std::size_t>(y) * picture->pitch + x * (picture->bpp / 8);
    const std::uint32_t colour = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    picture->Unlock();
    return colour;
}

// A view of 100 x 100 cells (thumbnails 80 x 60 at 10, 10) over media of a fresh library.
class ThumbnailViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        for (int i = 0; i < 40; ++i)
            ids.push_back(AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg")));
        layout.width = layout.height = 100;
        layout.thumbPosX = layout.thumbPosY = 10;
        layout.thumbWidth = 80;
        layout.thumbHeight = 60;
        list = std::make_unique<CMediaItemList>(&layout, library.get());
    }
    void TearDown() override
    {
        if (view.GetSafeHwnd())
            view.DestroyWindow();
    }
    // n media in the groups given, in a view whose client is w x h.
    void Show(int n, std::initializer_list<int> groups, int w = 505, int h = 250)
    {
        list->SetIds(std::vector<MediaId>(ids.begin(), ids.begin() + n), nullptr, Groups(groups));
        view.SetModel(list.get());
        ASSERT_TRUE(view.CreateView(WS_VISIBLE, RECT{0, 0, w, h}, nullptr, 0));
        view.UpdateAndScrollTo(1, 0);
    }
    std::string Marks() const
    {
        std::string s;
        for (int i = 0; i < list->GetCount(); ++i)
            s += list->IsSelectedAt(i) ? '*' : '.';
        return s;
    }
    void Select(const std::string& marks)
    {
        for (int i = 0; i < list->GetCount(); ++i)
            list->SetItemSelected(list->GetAt(i), marks[i] == '*');
    }
    // The middle of the thumbnail of a placed list position.
    POINT Centre(int position)
    {
        for (int i = 0; i < view.PlacedCount(); ++i)
            if (view.PlacedPosition(i) == position) {
                const RECT r = view.PlacedCell(i)->GetPictureRect(1);
                return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            }
        ADD_FAILURE() << "position " << position << " is not placed";
        return POINT{0, 0};
    }
    void Press(POINT p, WPARAM keys) { view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y)); }
    void Move(POINT p) { view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y)); }
    void Release(POINT p, WPARAM keys) { view.SendMessage(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y)); }
    void Click(int position, WPARAM keys)
    {
        const POINT p = Centre(position);
        Press(p, keys);
        Release(p, keys);
    }
    int Position()
    {
        SCROLLINFO info;
        info.fMask = SIF_POS;
        GetScrollInfo(view.GetSafeHwnd(), SB_VERT, &info);
        return info.nPos;
    }

    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::vector<MediaId> ids;
    CThumbLayout layout{"", "thumbnail", 0};
    std::unique_ptr<CMediaItemList> list;
    CThumbnailView view{0xFFFFFF};
};

TEST_F(ThumbnailViewTest, ScrollingKeepsTheCellsThatStayAndSnapsToRows)
{
    Show(40, {40});
    const int columns = view.GetColumns();
    ASSERT_GE(columns, 3);
    EXPECT_EQ(view.WindowFirst(), 0);
    const int made = view.CellsMade();
    // A line down from the top: the row under the band starts the page; back up, the first row.
    view.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Position(), 137);
    view.SendMessage(WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(Position(), 37);
    EXPECT_LE(view.CellsMade() - made, 2 * columns) << "cells that stayed on screen are not made again";
    // With 30 pixels of a row hidden, a line down starts the page at a row: 167 snaps to 237.
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = 67;
    SetScrollInfo(view.GetSafeHwnd(), SB_VERT, &info, TRUE);
    view.Redraw();
    view.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Position(), 237);
    // The end replaces every cell.
    const int before = view.CellsMade();
    view.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(view.CellsMade() - before, view.WindowEnd() - view.WindowFirst());
    EXPECT_EQ(view.WindowEnd(), 40);
}

TEST_F(ThumbnailViewTest, APageInsideABandComesBackThere)
{
    Show(10, {3, 7}, 505, 100);
    // Group 1's band starts at 137 (37 + one row); stop 10 pixels into it.
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = 147;
    SetScrollInfo(view.GetSafeHwnd(), SB_VERT, &info, TRUE);
    view.Redraw();
    EXPECT_EQ(view.TopGroupKey(), 101);
    EXPECT_EQ(view.TopOffset(), 10);
    // Elsewhere, then the list shown again (another view, a reload): back at the same place.
    view.SendMessage(WM_VSCROLL, SB_TOP, 0);
    list->SetScrollAnchor(list->GetAt(3), 101, 10);
    view.ScrollToSelection(1, 0);
    EXPECT_EQ(Position(), 147);
    // An item in the first row of its group: mode 2 shows its band at the top, mode 1 its row.
    Select("......*...");
    list->SetScrollAnchor(list->GetAt(0), -1, 0);
    view.ScrollToSelection(1, 2);
    EXPECT_EQ(Position(), 137);
    list->SetScrollAnchor(list->GetAt(0), -1, 0);
    view.ScrollToSelection(1, 1);
    EXPECT_EQ(Position(), 174);
}

TEST_F(ThumbnailViewTest, ClicksShiftAndControlSelect)
{
    struct SStep
    {
        int position;
        WPARAM keys;
        const char* marks;
    };
    struct SCase
    {
        const char* start;
        std::vector<SStep> steps;
        int anchor;
    } cases[] = {
        {"........", {{2, 0, "..*....."}}, 2},
        // Shift without a current item selects the cell alone; the next Shift-click the range.
        {"........", {{3, MK_SHIFT, "...*...."}, {6, MK_SHIFT, "...****."}}, 3},
        {"........", {{5, 0, ".....*.."}, {1, MK_SHIFT, ".*****.."}}, 5},
        // Ctrl toggles; deselecting keeps the current item.
        {"........", {{1, 0, ".*......"}, {4, MK_CONTROL, ".*..*..."}, {1, MK_CONTROL, "....*..."}}, 4},
        // A click on an item of a multiple selection keeps it alone.
        {"........", {{1, 0, ".*......"}, {4, MK_CONTROL, ".*..*..."}, {1, 0, ".*......"}}, 1},
    };
    Show(8, {8});
    for (const SCase& c : cases) {
        Select(c.start);
        view.ResetView();
        view.Redraw();
        for (const SStep& step : c.steps) {
            Click(step.position, step.keys);
            EXPECT_EQ(Marks(), step.marks) << "after position " << step.position;
        }
        EXPECT_EQ(view.GetAnchor(), c.anchor) << c.steps.back().marks;
    }
}

// A click on a cell brings the missing-file marks of the shown cells in line with their files: a
// deleted file's media is marked missing, one whose file came back loses the mark, and the others
// are not written.
TEST_F(ThumbnailViewTest, AClickRefreshesTheMissingFileMarks)
{
    CFakeShellLibrary files;
    SetShellServices(&files, nullptr);
    for (int i = 0; i < 4; ++i) {
        files.media[ids[static_cast<std::size_t>(i)]].path = folders.root.Path("p" + std::to_string(i) + ".jpg");
        std::ofstream(folders.root.Path("p" + std::to_string(i) + ".jpg")) << "x";
    }
    Show(4, {4});
    const auto statuses = [&] {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += std::to_string(files.media[ids[static_cast<std::size_t>(i)]].status);
        return s;
    };
    std::filesystem::remove(folders.root.Path("p2.jpg"));
    Click(2, 0);
    EXPECT_EQ(statuses(), "0010") << "the deleted picture is marked";
    std::ofstream(folders.root.Path("p2.jpg")) << "x";
    files.statusWrites.clear();
    Click(1, 0);
    EXPECT_EQ(statuses(), "0000") << "the file is back";
    EXPECT_EQ(files.statusWrites, std::to_string(ids[2]) + "=0 ");
    SetShellServices(nullptr, nullptr);
}

// A tag dropped on a thumbnail goes to that thumbnail's media, selected alone, or to the whole
// selection when it was part of it; a drop beside every thumbnail gives nothing. The list runs
// backwards through the library, so no media's number is its place in the list.
TEST_F(ThumbnailViewTest, ATagDroppedOnAThumbnailGoesToItsMedia)
{
    CFakeBrowserHost host;
    const std::vector<MediaId> shown(ids.rbegin(), ids.rbegin() + 6);
    list->SetIds(shown, nullptr, Groups({6}));
    view.SetModel(list.get());
    ASSERT_TRUE(view.CreateView(WS_VISIBLE, RECT{0, 0, 505, 250}, nullptr, 0));
    view.UpdateAndScrollTo(1, 0);
    CBrowseDropTarget target(&view);
    struct SCase
    {
        const char* before;
        int position;
        MediaId media; // -1: the whole selection
        const char* after;
    } cases[] = {
        {"......", 2, shown[2], "..*..."},
        {"*.....", 4, shown[4], "....*."},
        {".**...", 1, -1, ".**..."},
        {".**...", 5, shown[5], ".....*"},
    };
    g_tagDragging = 1;
    for (const SCase& c : cases) {
        Select(c.before);
        host.assigned.clear();
        EXPECT_TRUE(target.OnDrop(&view, nullptr, DROPEFFECT_MOVE, Centre(c.position)));
        EXPECT_EQ(host.assigned, std::to_string(c.media) + "/-1/-1 ") << c.before << " at " << c.position;
        EXPECT_EQ(Marks(), c.after) << c.before << " at " << c.position;
    }
    host.assigned.clear();
    EXPECT_FALSE(target.OnDrop(&view, nullptr, DROPEFFECT_MOVE, POINT{504, 249}));
    EXPECT_EQ(host.assigned, "");
    g_tagDragging = 0;
}

TEST_F(ThumbnailViewTest, APressWithinFivePixelsIsAClick)
{
    Show(8, {8});
    Select(".*..*...");
    const POINT p = Centre(4);
    Press(p, 0);
    EXPECT_EQ(Marks(), ".*..*...") << "the press keeps the selection for a drag";
    Move(POINT{p.x + 4, p.y - 4});
    Release(POINT{p.x + 4, p.y - 4}, 0);
    EXPECT_EQ(Marks(), "....*...");
}

TEST_F(ThumbnailViewTest, KeysMoveAndStopAtTheEnds)
{
    Show(8, {8});
    const int columns = view.GetColumns();
    ASSERT_EQ(columns, 4);
    struct SCase
    {
        int from;
        UINT key;
        int to;
    } cases[] = {
        {7, VK_RIGHT, 7}, {6, VK_RIGHT, 7}, {3, VK_SPACE, 4}, {0, VK_LEFT, 0}, {1, VK_LEFT, 0}, {5, VK_LEFT, 4},
        {2, VK_UP, 0}, {5, VK_UP, 1}, {1, VK_DOWN, 5}, {5, VK_DOWN, 7}, {3, VK_DOWN, 7},
    };
    for (const SCase& c : cases) {
        Click(c.from, 0);
        view.SendMessage(WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(view.GetAnchor(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(list->GetFirstSelectedPos(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(list->GetSelectedCount(), 1);
    }
}

TEST_F(ThumbnailViewTest, ControlCharactersSelectAllAndNone)
{
    Show(6, {6});
    Select("..*...");
    view.SendMessage(WM_CHAR, 1, 0);
    EXPECT_EQ(Marks(), "******");
    view.SendMessage(WM_CHAR, 4, 0);
    EXPECT_EQ(Marks(), "......");
}

TEST_F(ThumbnailViewTest, TheBandSelectsTheThumbnailsItTouchesAndScrollsAtTheEdge)
{
    Show(40, {40}, 505, 250);
    // From empty space left of the first cell to the middle of the second row's second cell.
    const POINT second = Centre(5);
    Press(POINT{2, 40}, 0);
    Move(second);
    Release(second, 0);
    EXPECT_EQ(Marks().substr(0, 8), "**..**..");
    EXPECT_EQ(view.GetAnchor(), 0);
    // Below the window the page follows, a cell height a step.
    Press(POINT{2, 40}, 0);
    const int top = Position();
    Move(POINT{480, 260});
    EXPECT_EQ(Position(), top + 100);
    Move(POINT{480, 260});
    EXPECT_EQ(Position(), top + 200);
    Release(POINT{480, 260}, 0);
    RECT client{};
    view.GetClientRect(&client);
    EXPECT_EQ(Marks().substr(0, 12), "************") << client.right << " wide, centre of 3 at " << Centre(3).x;
}

// A list of video scenes shows the button back to the videos in its first header band, near the
// band's right end and in its middle; a click on it leaves the scene list. A list of other media, or
// a page scrolled past the first band, shows no such button.
TEST_F(ThumbnailViewTest, AScenesListHasTheButtonBackToTheVideosInItsFirstBand)
{
    struct CSceneHost : CFakeBrowserHost
    {
        int left = 0;
        void LeaveSceneView() override { ++left; }
    } host;
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    std::vector<MediaId> scenes;
    for (int i = 0; i < 12; ++i)
        scenes.push_back(MakeVideoSceneId(0, i));
    list->SetIds(scenes, nullptr, Groups({12}));
    view.SetModel(list.get());
    ASSERT_TRUE(view.CreateView(WS_VISIBLE, RECT{0, 0, 505, 250}, nullptr, 0));
    view.UpdateAndScrollTo(1, 0);
    CGraphButton* button = view.MovieButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->GetSafeHwnd());
    EXPECT_TRUE(button->IsWindowVisible());
    RECT r{}, client{};
    GetChildRect(button, &r);
    view.GetClientRect(&client);
    EXPECT_EQ(r.right, client.right - 40) << "the band spans the client area beside the scroll bar";
    EXPECT_NEAR((r.top + r.bottom) / 2, CBrowseViewBase::kHeaderHeight / 2, 1);
    button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    DispatchPendingMessages();
    EXPECT_EQ(host.left, 1);

    view.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(view.MovieButton(), nullptr) << "the first band is out of view";
    list->SetIds(std::vector<MediaId>(ids.begin(), ids.begin() + 12), nullptr, Groups({12}));
    view.ResetCells();
    view.UpdateAndScrollTo(1, 0);
    EXPECT_EQ(view.MovieButton(), nullptr) << "not a list of scenes";
}

TEST(ThumbnailViewFailureTest, ACellWhosePictureFailsShowsTheMissMarkAndTheOthersDraw)
{
    CFailingHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    std::vector<MediaId> ids;
    for (int i = 0; i < 40; ++i) {
        ids.push_back(AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg")));
        host.storedPictures[ids.back()] = CFakeBrowserHost::Solid(80, 60, 0xCC0000);
    }
    // One on the first page, one first reached by paging down.
    host.failing = {ids[2], ids[21]};
    CThumbLayout layout{"", "thumbnail", 0};
    layout.width = layout.height = 100;
    layout.thumbPosX = layout.thumbPosY = 10;
    layout.thumbWidth = 80;
    layout.thumbHeight = 60;
    CMediaItemList list(&layout, library.get());
    list.SetIds(ids, nullptr, Groups({40}));
    CThumbnailView view{0xFFFFFF};
    view.SetModel(&list);
    ASSERT_TRUE(view.CreateView(WS_VISIBLE, RECT{0, 0, 505, 250}, nullptr, 0));

    // Every way in: the first page, a scroll each way, a page down and a plain redraw.
    const auto check = [&](const char* step) -> int {
        EXPECT_NE(view.FrameBuffer(), nullptr) << step;
        if (!view.FrameBuffer())
            return 0;
        int drawn = 0, missed = 0;
        for (int i = 0; i < view.PlacedCount(); ++i) {
            CThumbCell* cell = view.PlacedCell(i);
            if (!cell || !cell->Item())
                continue;
            const RECT r = cell->GetPictureRect(1);
            const int y = r.top + 3;
            if (y < 0 || y >= view.FrameBuffer()->height)
                continue;
            const std::uint32_t colour = ColourAt(view.FrameBuffer(), (r.left + r.right) / 2, y);
            if (host.failing.count(cell->Item()->mediaId)) {
                ++missed;
                EXPECT_NE(cell->Picture(), nullptr) << step << ": the failed cell keeps a picture";
                EXPECT_EQ(ColourAt(cell->Picture(), 1, 1), 0x808080u) << step << ": the miss placeholder";
                EXPECT_EQ(colour, 0x808080u) << step << ": the miss placeholder is on screen";
            } else {
                EXPECT_EQ(colour, 0xCC0000u) << step << ": media " << cell->Item()->mediaId;
                ++drawn;
            }
        }
        EXPECT_GE(drawn, 4) << step;
        return missed;
    };
    view.UpdateAndScrollTo(1, 0);
    EXPECT_EQ(check("first page"), 1);
    int missed = 0;
    for (const auto& [code, step] : {std::pair{SB_PAGEDOWN, "page down"}, std::pair{SB_PAGEDOWN, "page down"},
                                     std::pair{SB_LINEUP, "line up"}, std::pair{SB_LINEDOWN, "line down"},
                                     std::pair{SB_BOTTOM, "bottom"}, std::pair{SB_TOP, "top"}}) {
        view.SendMessage(WM_VSCROLL, code, 0);
        missed += check(step);
    }
    EXPECT_GE(missed, 2) << "the media first reached by scrolling was composed in the scroll path";
    view.Redraw();
    EXPECT_EQ(check("redraw"), 1);
    view.DestroyWindow();
}

} // namespace

// A plain click on a video or music cell makes a preview, started by its timer; its frames show in
// the cell; the end of play, another click, a scroll and the edit mode end it. Pictures, a video
// without a picture size, Shift-clicks and the details view's videos make none.
TEST(ThumbnailViewPreviewTest, ClickedVideosAndMusicPlayInTheirCells)
{
    CFakeBrowserHost host;
    host.makePreviews = true;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    const auto add = [&](const char* name, int kind, int width) {
        CMediaFileInfo info(folders.root.Path(name).c_str());
        info.size = 1000;
        info.width = static_cast<std::uint16_t>(width);
        info.height = static_cast<std::uint16_t>(width * 3 / 4);
        const MediaId id = library->GetMediaTable()->AddRecord(nullptr, kind, info);
        host.storedPictures[id] = CFakeBrowserHost::Solid(80, 60, 0xCC0000);
        return id;
    };
    const std::vector<MediaId> ids = {add("m.mp3", eMediaMusic, 0), add("v.mpg", eMediaVideo, 320),
                                      add("p.jpg", eMediaPicture, 640), add("w.mpg", eMediaVideo, 0)};
    for (int i = 0; i < 8; ++i)
        add(("q" + std::to_string(i) + ".jpg").c_str(), eMediaPicture, 640);
    CThumbLayout layout{"", "thumbnail", 0};
    layout.width = layout.height = 100;
    layout.thumbPosX = layout.thumbPosY = 10;
    layout.thumbWidth = 80;
    layout.thumbHeight = 60;
    CMediaItemList list(&layout, library.get());
    std::vector<MediaId> all = ids;
    for (MediaId id = ids.back() + 1; static_cast<int>(all.size()) < 12; ++id)
        all.push_back(id);
    list.SetIds(all, nullptr, Groups({12}));
    CThumbnailView view{0xFFFFFF};
    view.SetModel(&list);
    ASSERT_TRUE(view.CreateView(WS_VISIBLE, RECT{0, 0, 505, 150}, nullptr, 0));
    view.UpdateAndScrollTo(1, 0);

    const auto cellRect = [&](int position) {
        for (int i = 0; i < view.PlacedCount(); ++i)
            if (view.PlacedPosition(i) == position)
                return view.PlacedCell(i)->GetPictureRect(1);
        ADD_FAILURE() << "position " << position << " is not placed";
        return RECT{0, 0, 1, 1};
    };
    const auto click = [&](int position, WPARAM keys) {
        const RECT r = cellRect(position);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
        view.SendMessage(WM_LBUTTONUP, keys, at);
    };
    const auto centre = [&](int position) {
        const RECT r = cellRect(position);
        return ColourAt(view.FrameBuffer(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    SPreviewLog& log = host.previewLog;

    click(2, 0); // a picture
    click(3, 0); // a video without a picture size
    EXPECT_EQ(log.made, 0);
    click(1, 0);
    ASSERT_EQ(log.made, 1);
    EXPECT_EQ(log.asked.back(), ids[1]);
    EXPECT_EQ(log.played, 0) << "the player starts only when its timer fires";
    view.SendMessage(WM_TIMER, CBrowseViewBase::kPreviewTimer, 0);
    EXPECT_EQ(log.played, 1);
    EXPECT_EQ(centre(1), 0xCC0000u);
    view.SendMessage(UM_PLAYER_POSITION, 40, 40);
    EXPECT_EQ(centre(1), 0x00C800u) << "the frame is drawn into the clicked cell";
    EXPECT_EQ(centre(2), 0xCC0000u) << "and nowhere else";

    click(0, 0); // music: the video's preview ends, the music's begins
    EXPECT_EQ(log.stopped, 1);
    EXPECT_EQ(log.alive, 1);
    EXPECT_EQ(log.asked.back(), ids[0]);
    view.SendMessage(UM_PLAYER_FINISHED, 0, 0);
    EXPECT_FALSE(view.IsPreviewing());
    EXPECT_EQ(log.alive, 0);

    click(1, MK_SHIFT);
    EXPECT_EQ(log.made, 2) << "Shift and Ctrl clicks only select";
    click(1, 0);
    view.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_FALSE(view.IsPreviewing()) << "scrolling stops the preview";
    view.SendMessage(UM_PLAYER_POSITION, 40, 40); // a report still queued from it changes nothing

    view.SetPreviewAllowed(false);
    view.SendMessage(WM_VSCROLL, SB_TOP, 0);
    click(1, 0);
    EXPECT_EQ(log.made, 3) << "no preview while the right pane edits";
    view.SetPreviewAllowed(true);

    layout.listViewMode = kViewDetails;
    view.ResetView();
    view.UpdateAndScrollTo(1, 0);
    click(1, 0);
    EXPECT_EQ(log.made, 3) << "the details view previews music only";
    click(0, 0);
    EXPECT_EQ(log.made, 4);
    view.DestroyWindow();
    EXPECT_EQ(log.alive, 0);
}
