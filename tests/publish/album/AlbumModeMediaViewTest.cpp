/*
 * Drives the album page view with hand-sent window messages and reads back the shown page, the
 * selection marks and what reached the fake host, player and shell. The fixture puts ten records
 * on pages of four and gives the list to the view. A test calls Show first and only then asks for
 * points, because a picture's place depends on where the live view puts its page. SendMessage
 * returns once the handler has run, so a check can follow its message directly. Tests that install
 * shell services or a language module take them out again at their end.
 */
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/util/AppMessages.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/album/AlbumModeMediaView.h"
#include "Main/publish/album/PagePresenter.h"
#include "Main/ui/dialogs/DeleteConfirmDlg.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "Main/mediafiles/ShellServices.h"
#include "tests/library/LibraryFixture.h"
#include "tests/mediafiles/FakeShellServices.h"
#include "tests/support/TestResources.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace library_fixture;

// Media of a fresh library on pages of a 2 x 2 template, in a view of 900 x 700.
class AlbumModeMediaViewTest : public ::testing::Test
{
protected:
    // Builds the library, the template and the list, but opens no window: a test may still swap
    // records or install services before it calls Show.
    void SetUp() override
    {
        TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
        library = folders.MakeLoaded();
        // Each record gets a day of its own. The test that groups the tree by day relies on this,
        // since two media of one day would share a node.
        for (int i = 0; i < 10; ++i)
            ids.push_back(AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg"), 0, 1000, Date(2004, 5, 1 + i)));
        tmpl.width = 800, tmpl.height = 600, tmpl.mediaNumber = 4;
        // The remainder picks the column and the quotient the row, so pictures are numbered
        // across, then down. Picture 0 has the frame 50, 50, 350, 270 and picture 3 the frame 450,
        // 330, 750, 550, which leaves gaps of 100 between columns and 60 between rows.
        for (int i = 0; i < 4; ++i) {
            auto slot = std::make_unique<CPageItem>();
            slot->frame = {50 + (i % 2) * 400, 50 + (i / 2) * 280, 350 + (i % 2) * 400, 270 + (i / 2) * 280};
            slot->ApplyLayoutMode(0, 0);
            slot->edgeType = kEdgeNone;
            tmpl.slotList.push_back(std::move(slot));
        }
        list = std::make_unique<CMediaItemList>(&layout, library.get());
    }
    // The window exists only if the test got as far as creating it in Show, hence the check. It is
    // destroyed here while the list and the library are still alive.
    void TearDown() override
    {
        if (view.GetSafeHwnd())
            view.DestroyWindow();
    }
    // Lists the first n media as one group and opens the view on them. n is an offset into ids, so
    // it must stay between 0 and 10; with 0 the window exists but no page is shown. The ids are
    // taken at this moment, so a test that replaces one has to do it earlier.
    void Show(int n)
    {
        auto groups = std::make_unique<CGroupArray>(2, true);
        auto* entry = new CCaptionEntry;
        entry->count = n;
        groups->Put(entry);
        list->SetIds(std::vector<MediaId>(ids.begin(), ids.begin() + n), &tmpl, std::move(groups));
        view.SetModel(list.get());
        ASSERT_TRUE(view.CreateView(WS_VISIBLE, RECT{0, 0, 900, 700}, nullptr, 0));
        view.UpdateAndScrollTo(1, 0);
    }
    // The middle of picture i of the shown page, in the view.
    POINT Centre(int i)
    {
        // Frames count from the page's corner and are taken one to one as view pixels. Picture 3
        // thus has its centre 600 right of and 440 below that corner. The index is the place on
        // the page, 0 to 3, not the position in the list.
        const RECT page = view.PageRect();
        const SPageRect& f = tmpl.slotList[static_cast<std::size_t>(i)]->frame;
        return POINT{page.left + (f.left + f.right) / 2, page.top + (f.top + f.bottom) / 2};
    }
    // One character for each media in list order, a star for a selected one. The string covers the
    // media of all pages, so it also shows that a click left the other pages alone.
    std::string Marks() const
    {
        std::string s;
        for (int i = 0; i < list->GetCount(); ++i)
            s += list->IsSelectedAt(i) ? '*' : '.';
        return s;
    }
    // A real button-down message carries the flag of the button itself, while the button-up
    // message no longer does, so Press adds MK_LBUTTON and Release sends only the modifier keys
    // given.
    void Press(POINT p, WPARAM keys = 0) { view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y)); }
    void Move(POINT p) { view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y)); }
    void Release(POINT p, WPARAM keys = 0) { view.SendMessage(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y)); }
    // The upper end of the vertical scroll range, which is the index of the last page: 0 for one
    // page, 2 for three.
    int VerticalMax()
    {
        int pos = 0, lo = 0, hi = 0, page = 0;
        view.GetVerticalState(&pos, &lo, &hi, &page);
        return hi;
    }

    // Members are destroyed in reverse order, so the view goes before the list, and the list
    // before the layout, template and library it was given plain pointers to. Keep that order when
    // adding members.
    CFakeBrowserHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::vector<MediaId> ids;
    CAlbumTemplate tmpl;
    CThumbLayout layout{"", "thumbnail", 0};
    std::unique_ptr<CMediaItemList> list;
    CAlbumModeMediaView view{0xFFFFFF};
};

TEST_F(AlbumModeMediaViewTest, PagesScrollOneAtATime)
{
    // Three media fit into the four places of one page, so page-down has nowhere to go.
    Show(3);
    EXPECT_EQ(VerticalMax(), 0) << "a single page";
    EXPECT_EQ(view.ShownPage(), 0);
    view.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(view.ShownPage(), 0);
    EXPECT_TRUE(view.PageCounter().ends_with(" 1/1")) << view.PageCounter();
    // The client is 900 wide and the page 800, which leaves 50 on either side.
    EXPECT_EQ(view.PageRect().left, 50) << "centred in the client";
    EXPECT_EQ(view.IsPanMode(), 0);
}

TEST_F(AlbumModeMediaViewTest, PageKeysAndThePagesMedia)
{
    Show(10);
    // Ten media at four a page make pages of 4, 4 and 2, so the last index is 2. The first place
    // of page 1 holds list position 4, and the last page has only two items.
    EXPECT_EQ(VerticalMax(), 2);
    view.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(view.ShownPage(), 1);
    EXPECT_EQ(view.ListPosition(0), 4);
    view.SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(view.ShownPage(), 2);
    EXPECT_EQ(view.Presenter()->Page()->items.size(), 2u);
    EXPECT_TRUE(view.PageCounter().ends_with(" 3/3")) << view.PageCounter();
    view.SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(view.ShownPage(), 0);
}

TEST_F(AlbumModeMediaViewTest, ClicksKeysAndTheDragThreshold)
{
    Show(10);
    Press(Centre(1));
    Release(Centre(1));
    EXPECT_EQ(Marks(), ".*........");
    Press(Centre(3), MK_CONTROL);
    Release(Centre(3), MK_CONTROL);
    EXPECT_EQ(Marks(), ".*.*......");
    EXPECT_EQ(view.Presenter()->GetPictureItem(3, 1)->IsSelected(), 1) << "the picture shows the library's mark";
    // Four pixels of movement are still a click: the pressed media alone is selected on release.
    const POINT at = Centre(3);
    Press(at);
    Move(POINT{at.x + 4, at.y - 4});
    Release(POINT{at.x + 4, at.y - 4});
    EXPECT_EQ(Marks(), "...*......");
    // With two pictures in a row, left goes from position 3 to 2 and up takes two off, from 2 to
    // 0.
    view.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Marks(), "..*.......");
    view.SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(Marks(), "*.........");
    // Character code 1 is what Ctrl+A types. It marks all ten media, not just the four on the
    // page.
    view.SendMessage(WM_CHAR, 1, 0);
    EXPECT_EQ(Marks(), "**********");
    Press(POINT{10, 10});
    Release(POINT{10, 10});
    EXPECT_EQ(Marks(), "..........") << "a click on empty space clears";
}

// With the tree grouped by day every media has a node of its own, so the node the tree is asked to
// mark names the media the keys reached.
TEST_F(AlbumModeMediaViewTest, TheTreeFollowsTheArrowsAndThePages)
{
    RebuildTreeFlat(*library);
    library->GetMediaTree()->SetDateGrouping(CMediaTree::eByDay);
    library->GroupNodeBy(0, kPropertyTaken);
    auto nodeOf = [&](int i) { return library->GetMediaTree()->GetNodeOfMedia(ids[static_cast<std::size_t>(i)]); };
    ASSERT_NE(nodeOf(0), nodeOf(1));
    ASSERT_NE(nodeOf(1), nodeOf(3));
    Show(10);
    Press(Centre(0));
    Release(Centre(0));
    // Positions are laid out as 0 1 over 2 3. The walk goes round the page once, and the last up
    // finds no row above and stays at 0, yet the tree is still asked to mark that node.
    const struct
    {
        UINT key;
        int reached;
    } steps[] = {{VK_RIGHT, 1}, {VK_DOWN, 3}, {VK_LEFT, 2}, {VK_UP, 0}, {VK_UP, 0}};
    for (const auto& step : steps) {
        // Reset before each key, so that a node left over from the step before cannot pass for a
        // new request.
        host.located = -1;
        view.SendMessage(WM_KEYDOWN, step.key, 0);
        EXPECT_EQ(list->GetFirstSelectedPos(), step.reached) << step.key;
        EXPECT_EQ(host.located, nodeOf(step.reached)) << step.key;
    }
    host.located = -1;
    view.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(host.located, nodeOf(4)) << "the next page's first media";
    host.located = -1;
    // Page-down changed the page but not the selection, which is still media 0 on the first page.
    // The arrow therefore has no starting picture here and asks for no node.
    view.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(host.located, -1) << "no selected picture on the shown page";
}

TEST_F(AlbumModeMediaViewTest, BandSelectsThePicturesItMeets)
{
    Show(10);
    const POINT a = Centre(0), b = Centre(2);
    // The band starts at the page's left edge, 10 below its top and outside all frames, so it is
    // no press on a picture. It ends 200 across and 440 down, which meets the left column; the
    // right column starts at 450.
    Press(POINT{a.x - 200, a.y - 150});
    Move(POINT{b.x, b.y});
    Release(POINT{b.x, b.y});
    EXPECT_EQ(Marks(), "*.*.......");
}

TEST_F(AlbumModeMediaViewTest, DropPositionsFollowTheDraggedMedia)
{
    Show(10);
    Press(Centre(0));
    // Behind the dragged media a drop goes after the picture; the page's last position stays.
    EXPECT_EQ(view.DropPosition(Centre(2)), 3);
    EXPECT_EQ(view.DropPosition(Centre(3)), 3);
    EXPECT_EQ(view.DropPosition(POINT{5, 5}), -1);
    Release(Centre(0));
}

TEST_F(AlbumModeMediaViewTest, TheEmptySpaceMenuNeedsMedia)
{
    Show(0);
    int menus = 0;
    // A popup menu would run its own message loop inside the right click, and this timer would
    // fire there, count the popups and close them with Escape. With no menu, no loop runs during
    // the click and the count stays 0.
    QTimer::singleShot(0, [&menus] {
        menus = static_cast<int>(CMenu::TrackedPopupWindows().size());
        for (CWnd* w : CMenu::TrackedPopupWindows())
            w->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    });
    view.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(view.ShownPage(), -1);
}

} // namespace

// A press on a picture of the page brings the missing-file marks of the page's media in line with
// their files, as a click in the browser does: a deleted file's media is marked missing, one whose
// file came back loses the mark, and the others are not written.
TEST_F(AlbumModeMediaViewTest, APressOnAPictureRefreshesTheMissingFileMarks)
{
    CFakeShellLibrary files;
    // Installed before the view is shown, and taken out at the end because the fake lives on this
    // test's stack.
    SetShellServices(&files, nullptr);
    for (int i = 0; i < 4; ++i) {
        const std::string path = folders.root.Path("p" + std::to_string(i) + ".jpg");
        files.media[ids[static_cast<std::size_t>(i)]].path = path;
        std::ofstream(path) << "x";
    }
    Show(4);
    const auto statuses = [&] {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += std::to_string(files.media[ids[static_cast<std::size_t>(i)]].status);
        return s;
    };
    std::filesystem::remove(folders.root.Path("p2.jpg"));
    Press(Centre(0));
    Release(Centre(0));
    EXPECT_EQ(statuses(), "0010") << "the deleted picture is marked";
    std::ofstream(folders.root.Path("p2.jpg")) << "x";
    // Cleared so that the log holds only the writes of the second click. The exact text checked
    // below then shows that the restored media was written once and the other three not at all.
    files.statusWrites.clear();
    Press(Centre(3));
    Release(Centre(3));
    EXPECT_EQ(statuses(), "0000") << "the file is back";
    EXPECT_EQ(files.statusWrites, std::to_string(ids[2]) + "=0 ");
    SetShellServices(nullptr, nullptr);
}

// A click on a video or music picture previews it in place after its timer: the frames are drawn
// into the video's picture; a click on a picture, a key and the end of play stop it.
TEST_F(AlbumModeMediaViewTest, VideosAndMusicPreviewInPlace)
{
    // The replacements are made before Show, which hands the ids to the list. Places 1 and 2 of
    // the page then hold the video and the music, with pictures at 0 and 3.
    ids[1] = AddRecord(*library, folders.root.Path("v.mpg"), eMediaVideo);
    ids[2] = AddRecord(*library, folders.root.Path("m.mp3"), eMediaMusic);
    host.makePreviews = true;
    SPreviewLog& log = host.previewLog;
    Show(4);
    const auto colourAt = [&](POINT p) {
        std::uint8_t* bits = nullptr;
        CImageBase* picture = view.FrameBuffer();
        // The fallback has bits above the lower 24, so it equals no colour put together below, and
        // a missing buffer fails the check for an equal colour.
        if (!picture || picture->Lock(&bits) != S_OK || !bits)
            return 0xFFFFFFFFu;
        // Pixels lie in memory as blue, green, red, so the third byte becomes the high part of
        // 0x00RRGGBB.
        const std::uint8_t* px = bits + static_cast<std::size_t>(p.y) * picture->pitch + p.x * (picture->bpp / 8);
        const std::uint32_t colour = (std::uint32_t{px[2]} << 16) | (std::uint32_t{px[1]} << 8) | px[0];
        picture->Unlock();
        return colour;
    };
    Press(Centre(0));
    Release(Centre(0));
    EXPECT_EQ(log.made, 0) << "pictures get no player";
    Press(Centre(1));
    Release(Centre(1));
    ASSERT_EQ(log.made, 1);
    EXPECT_EQ(log.asked.back(), ids[1]);
    EXPECT_EQ(log.played, 0);
    // The click has only made the player. The timer message is sent by hand, so the start of play
    // needs no real waiting.
    view.SendMessage(WM_TIMER, CAlbumModeMediaView::kPreviewTimer, 0);
    EXPECT_EQ(log.played, 1);
    EXPECT_NE(colourAt(Centre(1)), 0x00C800u);
    view.SendMessage(UM_PLAYER_POSITION, 40, 40);
    EXPECT_EQ(colourAt(Centre(1)), 0x00C800u) << "the frame is drawn into the video's picture";
    EXPECT_NE(colourAt(Centre(0)), 0x00C800u);

    // The key stops the preview and does not start one for the music it moves to; that takes the
    // click below.
    view.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_FALSE(view.IsPreviewing());
    EXPECT_EQ(log.stopped, 1);
    Press(Centre(2));
    Release(Centre(2));
    EXPECT_TRUE(view.IsPreviewing()) << "music plays too";
    view.SendMessage(UM_PLAYER_FINISHED, 0, 0);
    EXPECT_FALSE(view.IsPreviewing());
    EXPECT_EQ(log.alive, 0);
}

// Dragging the scroll thumb shows a popup at the right edge with the tracked page's thumbnail and
// counter, and leaves the page itself alone; the thumb's release hides it and shows that page.
TEST_F(AlbumModeMediaViewTest, TheScrollThumbShowsAPagePopup)
{
    Show(10);
    ::SetScrollPos(view.GetSafeHwnd(), SB_VERT, 2, TRUE);
    // The position in the message is 0 while the scroll bar was set to 2. Page 2 is expected, so
    // the view has to take the position from the bar.
    view.SendMessage(WM_VSCROLL, SB_THUMBTRACK, 0);
    CWnd* popup = view.PagePopup();
    ASSERT_NE(popup, nullptr);
    RECT r{};
    popup->GetWindowRect(&r);
    view.ScreenToClient(&r);
    RECT client{};
    view.GetClientRect(&client);
    EXPECT_EQ(r.right, client.right) << "beside the scroll bar";
    EXPECT_EQ(r.right - r.left, 176);
    CImageBase* picture = view.PagePopupPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(r.bottom - r.top, picture->height);
    EXPECT_EQ(view.ShownPage(), 2);
    EXPECT_TRUE(view.PageCounter().ends_with(" 3/3")) << view.PageCounter();

    view.SendMessage(WM_VSCROLL, SB_THUMBPOSITION, 0);
    EXPECT_EQ(view.PagePopup(), nullptr);
    EXPECT_EQ(view.ShownPage(), 2);
}

// Removing from an album page asks as the list does: one media in the singular ("the 1 selected
// items" read wrong), more with their count.
TEST_F(AlbumModeMediaViewTest, RemovingAsksForOneMediaInTheSingular)
{
    // The question's texts and its dialog come from the English module.
    std::string error;
    HLANGMODULE module = LoadLanguageModule((std::string(TAVELOR_SOURCE) + "/Data/Resource0.lang").c_str(), &error);
    ASSERT_NE(module, nullptr) << error;
    TestResources().languageModule = module;
    const HLANGMODULE previous = AfxSetResourceHandle(module);
    Show(4);
    const struct
    {
        std::vector<int> pictures;
        const char* question;
    } cases[] = {
        {{0}, "Remove the selected item from the library?"},
        {{0, 2}, "Remove the 2 selected items from the library?"},
    };
    for (const auto& c : cases) {
        // A plain click drops the former selection, so each case starts from one picture, and the
        // Ctrl clicks then add the rest.
        Press(Centre(c.pictures[0]));
        Release(Centre(c.pictures[0]));
        for (std::size_t i = 1; i < c.pictures.size(); ++i) {
            Press(Centre(c.pictures[i]), MK_CONTROL);
            Release(Centre(c.pictures[i]), MK_CONTROL);
        }
        ASSERT_EQ(list->GetSelectedCount(), static_cast<int>(c.pictures.size()));
        std::string asked;
        // The delete key does not return while the question is open, so the timer must be set
        // first; it fires inside the dialog's loop. Cancelling keeps the media, which the second
        // case needs. If no dialog comes up, the text stays empty and the comparison fails.
        QTimer::singleShot(0, [&asked] {
            if (auto* dialog = dynamic_cast<CDialog*>(GetActiveModalWindow())) {
                asked = dialog->GetDlgItemText(kDeleteConfirmMessageId);
                dialog->EndDialog(IDCANCEL);
            }
        });
        view.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        EXPECT_EQ(asked, c.question);
    }
    // Both references to the module are dropped before it is freed.
    TestResources().languageModule = nullptr;
    AfxSetResourceHandle(previous);
    FreeLanguageModule(module);
}
