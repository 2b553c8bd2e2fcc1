#include "Main/core/util/AppMessages.h"
#include "Main/core/image/ImageBase.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/sequence/albums/ResourceAlbum.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/storyboard/StoryCommandBar.h"
#include "Main/sequence/storyboard/StoryboardDropTarget.h"
#include "Main/sequence/storyboard/StoryboardGeometry.h"
#include "Main/sequence/storyboard/StoryboardMenuCommands.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Clipboard.h"
#include "tests/sequence/SequenceInvariants.h"
#include "tests/support/TestResources.h"

#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

SStoryMetrics StripMetrics()
{
    SStoryMetrics m;
    m.mode = 1;
    m.cellWidth = 104;
    m.cellHeight = 80;
    m.gapY = 10;
    return m;
}

SStoryMetrics EditorMetrics()
{
    SStoryMetrics m;
    m.mode = 2;
    m.cellWidth = 104;
    m.cellHeight = 80;
    m.transitionWidth = 34;
    m.transitionHeight = 40;
    m.filmHeight = 12;
    m.gapY = 3;
    m.effectWidth = m.textWidth = 18;
    m.effectHeight = m.textHeight = 14;
    return m;
}

std::unique_ptr<CClip> Picture(std::uint32_t length)
{
    auto c = std::make_unique<CImageClip>("/nonexistent/p.jpg");
    c->length = length;
    return c;
}

int g_beeps = 0;

// A view in a top-level window with `clips` pictures of 5 s.
struct SView
{
    CWnd parent;
    CStoryboardView view;
    explicit SView(int clips, int mode = 1, int width = 500, int height = 400)
    {
        TestResources();
        SetMessageBeepHook([](UINT) { ++g_beeps; });
        parent.Create("", WS_POPUP, RECT{0, 0, width + 40, height + 40}, nullptr);
        view.CreateView(&parent, RECT{0, 0, width, height});
        view.SetMode(mode);
        for (int k = 0; k < clips; ++k)
            view.GetTimeline()->InsertClip(Picture(5000), k);
        view.UpdateScrollRange();
    }
    ~SView()
    {
        view.DestroyWindow();
        parent.DestroyWindow();
        SetMessageBeepHook(nullptr);
    }
    POINT CellCentre(int i) const
    {
        RECT r = CStoryboardGeometry::ToWindow(view.Geometry().ClipCell(i), view.ScrollPosition());
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Click(POINT p, WPARAM keys = 0)
    {
        view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
        view.SendMessage(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
    }
    void Key(UINT key) { view.SendMessage(WM_KEYDOWN, key, 0); }
    std::vector<int> Selected() const { return view.GetTimeline()->GetSelectedClipIndices(); }
};

// The colour of a pixel of a 24- or 32-bit picture, 0x00RRGGBB.
std::uint32_t PixelAt(CImageBase* picture, int x, int y)
{
    std::uint8_t* bits = nullptr;
    std::uint32_t colour = 0xFF000000;
    if (SUCCEEDED(picture->Lock(&bits)) && bits) {
        const std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(y) * picture->pitch + x * (picture->bpp / 8);
        colour = static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }
    picture->Unlock();
    return colour;
}

} // namespace

// Columns, gaps and scroll ranges over view widths and clip counts.
TEST(StoryboardGeometry, ColumnsAndRanges)
{
    struct
    {
        int width;
        SStoryMetrics metrics;
        int perRow, gapX;
    } cases[] = {
        {10 + 104 + 10, StripMetrics(), 1, 5},      // exactly one cell
        {60, StripMetrics(), 1, 5},                 // narrower than a cell: still one per row
        {500, StripMetrics(), 4, 9},                // 490 / 114 = 4, the 34 left spread into the gaps
        {10 + 4 * 114, StripMetrics(), 4, 5},       // no remainder: the gap stays
        {10 + 34 + 104 + 10, EditorMetrics(), 1, 5},
        {800, EditorMetrics(), 5, 10},              // 790 / 148 = 5, remainder 50
    };
    for (const auto& c : cases) {
        CStoryboardGeometry g;
        g.SetMetrics(c.metrics);
        g.Resize(c.width, 300);
        EXPECT_EQ(g.ClipsPerRow(), c.perRow) << c.width;
        EXPECT_EQ(g.GapX(), c.gapX) << c.width;
    }
    CStoryboardGeometry g;
    g.SetMetrics(StripMetrics());
    g.Resize(10 + 4 * 114, 300);
    const int r = g.RowPitch();
    EXPECT_EQ(g.ScrollMax(8), 3 * r + 10 - 1); // a full last row: room for the free cell below
    EXPECT_EQ(g.ScrollMax(7), 2 * r + 10 - 1);
    EXPECT_EQ(g.ScrollMax(0), 0);
    // Hits: the right half of a cell inserts after it; right of the last clip nothing follows.
    const RECT cell = g.ClipCell(1);
    EXPECT_EQ(g.HitClipCell(POINT{cell.left + 2, cell.top + 2}, 0, 7), 1);
    EXPECT_EQ(g.InsertIndex(POINT{cell.left + 10, cell.top + 5}, 0, 7), 1);
    EXPECT_EQ(g.InsertIndex(POINT{cell.right - 10, cell.top + 5}, 0, 7), 2);
    const RECT last = g.ClipCell(6);
    EXPECT_EQ(g.HitClipRow(POINT{last.right + 40, last.top + 5}, 0, 7), -1);
    EXPECT_EQ(g.InsertIndex(POINT{last.right - 5, last.top + 5}, 0, 7), 7);
    // Scrolled by a row, the same point is a row further on.
    EXPECT_EQ(g.HitClipCell(POINT{cell.left + 2, cell.top + 2}, r, 7), 5);

    // In the editor: the slot in front of a clip and behind the last one, the markers at the corners.
    CStoryboardGeometry e;
    e.SetMetrics(EditorMetrics());
    e.Resize(800, 400);
    const RECT slot = e.TransitionSlot(2, 3);
    EXPECT_EQ(e.HitTransitionSlot(POINT{slot.left + 3, slot.top + 3}, 0, 3), 2);
    const RECT behind = e.TransitionSlot(3, 3);
    EXPECT_EQ(behind.left, e.ClipCell(2).right + e.GapX());
    EXPECT_EQ(e.HitTransitionSlot(POINT{behind.left + 3, behind.top + 3}, 0, 3), 3);
    EXPECT_EQ(e.EffectMarker(0).left, e.ClipCell(0).left);
    EXPECT_EQ(e.TextMarker(0).right, e.ClipCell(0).right);
    EXPECT_EQ(e.TextMarker(0).bottom, e.ClipCell(0).bottom);
}

// Keys: at the ends nothing moves; Ctrl+A takes every clip; Delete removes the selection.
TEST(StoryboardView, Keys)
{
    SView s(5);
    s.view.SelectClip(0);
    s.Key(VK_HOME);
    EXPECT_EQ(s.Selected(), std::vector<int>{0});
    s.Key(VK_LEFT);
    EXPECT_EQ(s.Selected(), std::vector<int>{0});
    s.Key(VK_RIGHT);
    s.Key(VK_DOWN);
    EXPECT_EQ(s.Selected(), std::vector<int>{2});
    s.Key(VK_END);
    EXPECT_EQ(s.Selected(), std::vector<int>{4});
    s.Key(VK_RIGHT);
    EXPECT_EQ(s.Selected(), std::vector<int>{4});
    s.view.SendMessage(WM_CHAR, 1, 0);
    EXPECT_EQ(s.Selected().size(), 5u);
    EXPECT_EQ(s.view.GetFocus(), 0);
    s.view.SelectClip(3);
    s.Key(VK_DELETE);
    EXPECT_EQ(s.view.GetClipCount(), 4);
    EXPECT_TRUE(Consistent(*s.view.GetTimeline()));
    EXPECT_EQ(s.Selected(), std::vector<int>{3}); // the focus stays, at most the last clip
    s.view.ClearSelection();
    const int before = g_beeps;
    s.Key(VK_BACK);
    EXPECT_EQ(g_beeps, before + 1);
    EXPECT_EQ(s.view.GetClipCount(), 4);
}

// Shift and Ctrl clicks, a lasso over two cells, and a click on empty space.
TEST(StoryboardView, MouseSelection)
{
    SView s(6);
    s.Click(s.CellCentre(1), MK_SHIFT); // no focus: the clip alone
    EXPECT_EQ(s.Selected(), std::vector<int>{1});
    s.Click(s.CellCentre(3), MK_SHIFT);
    EXPECT_EQ(s.Selected(), (std::vector<int>{1, 2, 3}));
    s.Click(s.CellCentre(2), MK_CONTROL);
    EXPECT_EQ(s.Selected(), (std::vector<int>{1, 3}));
    EXPECT_EQ(s.view.SelectedCount(), 2);

    // A lasso from empty space below the first row over the cells of clips 4 and 5 (second row).
    const RECT c4 = CStoryboardGeometry::ToWindow(s.view.Geometry().ClipCell(4), 0);
    const RECT c5 = CStoryboardGeometry::ToWindow(s.view.Geometry().ClipCell(5), 0);
    const POINT start{c4.left - 4, c4.top - 5};
    ASSERT_EQ(s.view.Geometry().HitClipCell(start, 0, 6), -1);
    s.view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    s.view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c5.left + 10, c5.top + 10));
    EXPECT_TRUE(s.view.LassoActive());
    s.view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c5.left + 10, c5.top + 10));
    EXPECT_FALSE(s.view.LassoActive());
    EXPECT_EQ(s.Selected(), (std::vector<int>{4, 5}));
    EXPECT_EQ(s.view.GetFocus(), 4);

    // Dropping the block on itself moves nothing; elsewhere it lands selected.
    const std::vector<int> before = s.Selected();
    s.view.MoveSelectedClips(5);
    s.view.MoveSelectedClips(6);
    EXPECT_EQ(s.Selected(), before);
    s.view.MoveSelectedClips(0);
    EXPECT_EQ(s.Selected(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(Consistent(*s.view.GetTimeline()));
}

// A drag resting at the bottom edge of a storyboard taller than its view scrolls it down a row at a
// time, at the top edge up again; in between, and once the drag has left, nothing moves.
TEST(StoryboardView, ADragAtItsEdgesScrollsIt)
{
    SView s(40, 1, 500, 200);
    CStoryboardDropTarget target(&s.view);
    RECT client{};
    s.view.GetClientRect(&client);
    const POINT middle{client.right / 2, client.bottom / 2};
    target.OnDragEnter(&s.view, nullptr, 0, middle);
    PumpMessagesUntil([] { return false; }, 700);
    EXPECT_EQ(s.view.ScrollPosition(), 0);
    target.OnDragOver(&s.view, nullptr, 0, POINT{middle.x, client.bottom - 3});
    EXPECT_TRUE(PumpMessagesUntil([&] { return s.view.ScrollPosition() > 0; }, 5000));
    const int first = s.view.ScrollPosition();
    EXPECT_TRUE(PumpMessagesUntil([&] { return s.view.ScrollPosition() > first; }, 5000));
    target.OnDragOver(&s.view, nullptr, 0, POINT{middle.x, 2});
    const int down = s.view.ScrollPosition();
    EXPECT_TRUE(PumpMessagesUntil([&] { return s.view.ScrollPosition() < down; }, 5000));
    target.OnDragLeave(&s.view);
    const int left = s.view.ScrollPosition();
    PumpMessagesUntil([] { return false; }, 700);
    EXPECT_EQ(s.view.ScrollPosition(), left);
}

// A press on a clip held still begins no drag however long it is held, as every drag of the
// program, even before any other drag of the run; leaving the start rectangle begins it.
TEST(StoryboardView, AClipHeldStillBeginsNoDrag)
{
    SView s(4);
    s.parent.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.parent.Widget()));
    QWindow* window = s.parent.Widget()->windowHandle();
    ASSERT_NE(window, nullptr);
    const POINT c = s.CellCentre(1);
    COleDropSource::nDragDelay = 200; // as a run starts
    UseManualTimerClock(true);
    bool waitingAfterHold = false;
    QTimer::singleShot(0, [&] {
        AdvanceTimerClock(5000);
        // Looked at once the wait has taken the time that went by.
        QTimer::singleShot(0, [&] {
            waitingAfterHold = CWnd::GetCapture() == &s.view;
            QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(c.x, c.y));
        });
    });
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(c.x, c.y));
    UseManualTimerClock(false);
    EXPECT_TRUE(waitingAfterHold) << "still waiting for the pointer to leave";
    EXPECT_EQ(s.Selected(), std::vector<int>{1}) << "the press chose the clip";
}

// While the player plays in the editor the selection follows each clip and transition; a seek the
// view made itself does not make it jump back; in the strip nothing follows.
TEST(StoryboardView, SelectionFollowsPlayback)
{
    SView s(3, 2);
    CStoryTimeline* t = s.view.GetTimeline();
    ASSERT_GE(t->InsertTransitionClip(3, 1, 1000), 0);
    s.view.SelectClip(0);
    t->followFlag = 1;
    s.view.SendMessage(UM_CLIP_SELECTED, 1, 2); // the transition in front of clip 1
    int onTransition = 0;
    EXPECT_EQ(s.view.GetFocus(&onTransition), 1);
    EXPECT_EQ(onTransition, 1);
    EXPECT_EQ(t->TestCellFlag(1, kPartTransitionBefore), 1);
    s.view.SendMessage(UM_CLIP_SELECTED, 1, 1);
    EXPECT_EQ(s.Selected(), std::vector<int>{1});
    EXPECT_EQ(t->TestCellFlag(1, kPartTransitionBefore), 0);
    // The view seeks to clip 2 itself: the next report keeps its selection.
    s.view.SelectClip(2);
    s.view.SendMessage(UM_CLIP_SELECTED, 1, 1);
    EXPECT_EQ(s.Selected(), std::vector<int>{2});
    EXPECT_EQ(t->followFlag.load(), 1);

    SView strip(3, 1);
    strip.view.SelectClip(0);
    strip.view.SendMessage(UM_CLIP_SELECTED, 2, 1);
    EXPECT_EQ(strip.Selected(), std::vector<int>{0});
}

// A double click in the editor: a transition slot shows that transition with its properties, an
// effect or text marker the clip's effect or caption (the player stopped for the caption), a clip
// its properties only when its file is there; in the strip nothing.
TEST(StoryboardView, DoubleClickOpensWhatItHits)
{
    SView s(3, 2);
    CStoryTimeline* t = s.view.GetTimeline();
    const std::string file = (std::filesystem::temp_directory_path() / "storyboard-dblclk.jpg").string();
    std::ofstream(file) << "x";
    auto real = std::make_unique<CImageClip>(file.c_str());
    real->length = 5000;
    t->InsertClip(std::move(real), 3);
    s.view.UpdateScrollRange();
    ASSERT_GE(t->InsertTransitionClip(3, 1, 1000), 0);
    ASSERT_EQ(s.view.ApplyEffectAlbumItem(2, {4}), 1);
    ASSERT_EQ(s.view.AddCaptionToClip(0, 7, true), 1);

    std::vector<std::pair<int, int>> shown;
    int infos = 0, stops = 0;
    s.view.showPart = [&](int part, int index) { shown.emplace_back(part, index); };
    s.view.showClipInfo = [&] { return ++infos; };
    s.view.stopPlayer = [&] { ++stops; };
    const auto centre = [&](const RECT& content) {
        const RECT r = CStoryboardGeometry::ToWindow(content, s.view.ScrollPosition());
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const auto doubleClick = [&](CStoryboardView& view, POINT p) {
        view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    };
    const CStoryboardGeometry& g = s.view.Geometry();
    struct
    {
        const char* what;
        POINT at;
        std::vector<std::pair<int, int>> shown;
        int infos;
        bool stopped;
    } const cases[] = {
        {"the slot of a transition", centre(g.TransitionSlot(1, 4)), {{kPartTransitionBefore, 1}}, 1, false},
        {"an effect marker", centre(g.EffectMarker(2)), {{kPartEffect, 2}}, 0, false},
        {"a text marker", centre(g.TextMarker(0)), {{kPartText, 0}}, 0, true},
        {"a clip whose file is gone", s.CellCentre(1), {}, 0, false},
        {"a clip whose file is there", s.CellCentre(3), {}, 1, true},
    };
    for (const auto& c : cases) {
        shown.clear();
        infos = stops = 0;
        doubleClick(s.view, c.at);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(infos, c.infos) << c.what;
        EXPECT_EQ(stops > 0, c.stopped) << c.what;
    }
    int onTransition = 0;
    doubleClick(s.view, centre(g.TransitionSlot(1, 4)));
    EXPECT_EQ(s.view.GetFocus(&onTransition), 1);
    EXPECT_EQ(onTransition, 1);

    SView strip(2, 1);
    int stripInfos = 0;
    strip.view.showClipInfo = [&] { return ++stripInfos; };
    doubleClick(strip.view, strip.CellCentre(0));
    EXPECT_EQ(stripInfos, 0);
    std::filesystem::remove(file);
}

// Copy and paste, and the context menu's entries greyed as the storyboard is.
TEST(StoryboardView, CopyPasteAndMenuStates)
{
    SView s(3);
    EXPECT_FALSE(s.view.IsCommandEnabled(kStoryPaste));
    EXPECT_FALSE(s.view.IsCommandEnabled(kStoryRemoveTransitions));
    EXPECT_FALSE(s.view.IsCommandEnabled(kStoryRemoveMusic));
    EXPECT_FALSE(s.view.IsCommandEnabled(kStoryProperties));
    s.view.SelectClip(1);
    s.view.CopySelection();
    EXPECT_TRUE(s.view.IsCommandEnabled(kStoryPaste));
    s.view.SelectClip(0);
    s.view.PasteClipboard();
    EXPECT_EQ(s.view.GetClipCount(), 4);
    EXPECT_EQ(s.Selected(), std::vector<int>{0});
    s.view.ClearSelection();
    s.view.PasteClipboard(); // no focus: at the end
    EXPECT_EQ(s.Selected(), std::vector<int>{4});
    EXPECT_TRUE(Consistent(*s.view.GetTimeline()));
    s.view.RunCommand(kStoryEditorApplyTransitionAlbum); // the transitions in turn at every seam
    EXPECT_TRUE(s.view.GetTimeline()->HasTransitions());
    EXPECT_TRUE(s.view.IsCommandEnabled(kStoryRemoveTransitions));
    s.view.RunCommand(kStoryRemoveTransitions);
    EXPECT_FALSE(s.view.GetTimeline()->HasTransitions());
    s.view.RunCommand(kStoryStripEmpty);
    EXPECT_EQ(s.view.GetClipCount(), 0);
}

// The view's command table and the language module's context menu name the same commands: every
// item of the four popups is carried out by exactly one row, and every row stands for an item, so
// a number mistyped in the table or a new item without a row shows here.
TEST(StoryboardView, EveryContextMenuItemIsOneRowOfTheCommandTable)
{
    std::string error;
    HLANGMODULE module = LoadLanguageModule(TAVELOR_DATA "/Resource0.lang", &error);
    ASSERT_NE(module, nullptr) << error;
    std::set<UINT> items;
    {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(module, kStoryboardMenu));
        ASSERT_EQ(menu.GetMenuItemCount(), 4) << "the editor's and the strip's popups, off and over the clips";
        std::vector<const CMenu*> menus{&menu};
        while (!menus.empty()) {
            const CMenu* shown = menus.back();
            menus.pop_back();
            for (const CMenu::Item& item : shown->Items()) {
                if (item.flags & MF_POPUP)
                    menus.push_back(item.submenu);
                else if (!(item.flags & MF_SEPARATOR))
                    items.insert(item.id);
            }
        }
    }
    FreeLanguageModule(module);
    ASSERT_EQ(items.size(), 23u);
    const std::vector<UINT> rows = CStoryboardView::ContextCommandIds();
    for (UINT item : items)
        EXPECT_EQ(std::count(rows.begin(), rows.end(), item), 1) << item;
    for (UINT row : rows)
        EXPECT_TRUE(items.count(row)) << row;
    EXPECT_EQ(rows.size(), items.size());
}

// Each command through its number, on an editor's storyboard of three pictures with a transition,
// a picture effect, a caption and a short song, the third clip (the one with the effect) selected: the items the popups
// share by meaning do the same under each of their numbers, the remove-all commands take what
// they name alone and select the first clip, and numbers beside the menu's are not the view's.
TEST(StoryboardView, ContextCommandsChangeWhatTheyName)
{
    struct SBoard
    {
        int clips;
        int transitions;
        bool effects;
        bool captions;
        std::uint32_t music;
        bool operator==(const SBoard&) const = default;
    };
    const auto boardOf = [](CStoryTimeline& t) {
        return SBoard{t.GetClipCount(), t.GetTrack(kTransitionTrack)->GetCount(), t.HasPictureEffects(), t.HasCaptions(),
                      t.HasMusic() ? t.GetMusicLength() : 0u};
    };
    // 3 x 5 s less the transition's 1 s: Fill the Music lays the list up to 14 s; a deleted clip
    // takes its effect along, and the music is laid anew up to the 9 s left.
    const SBoard before{3, 1, true, true, 2000};
    const SBoard noTransitions{3, 0, true, true, 2000}, noEffects{3, 1, false, true, 2000},
        noCaptions{3, 1, true, false, 2000}, noMusic{3, 1, true, true, 0}, empty{0, 0, false, false, 0},
        deleted{2, 1, false, true, 9000}, inTurn{3, 4, true, true, 2000}, filled{3, 1, true, true, 14000},
        pasted{4, 1, true, true, 2000};
    const struct
    {
        UINT id;
        SBoard after;
        bool firstSelected;
    } cases[] = {
        {kStoryRemoveTransitions, noTransitions, true},
        {kStoryEditorRemoveTransitions, noTransitions, true},
        {kStoryRemovePictureEffects, noEffects, true},
        {kStoryEditorRemovePictureEffects, noEffects, true},
        {kStoryUncaption, noCaptions, true},
        {kStoryEditorUncaption, noCaptions, true},
        {kStoryRemoveMusic, noMusic, true},
        {kStoryEditorRemoveMusic, noMusic, true},
        {kStoryEmpty, empty, false},
        {kStoryEditorEmpty, empty, false},
        {kStoryStripEmpty, empty, false},
        {kStoryStripClipEmpty, empty, false},
        {kStoryDelete, deleted, false},
        {kStoryStripDelete, deleted, false},
        {kStoryApplyTransitionAlbum, inTurn, false},
        {kStoryEditorApplyTransitionAlbum, inTurn, false},
        {kStoryFillMusic, filled, false},
        {kStoryEditorFillMusic, filled, false},
        {kStoryPaste, pasted, false},
        {kStoryApplyEffectAlbum, before, true},
        {kStoryEditorApplyEffectAlbum, before, true},
    };
    for (const auto& c : cases) {
        SView s(3, 2);
        CStoryTimeline* t = s.view.GetTimeline();
        ASSERT_GE(t->InsertTransitionClip(3, 1, 1000), 0);
        ASSERT_EQ(s.view.ApplyEffectAlbumItem(2, {4}), 1);
        ASSERT_EQ(s.view.AddCaptionToClip(0, 7, true), 1);
        auto song = std::make_unique<CAudioFileClip>("/nonexistent/m0.mp3");
        song->length = 2000;
        t->AppendMusicClip(std::move(song));
        t->musicList = {{"/nonexistent/a.mp3", 20000}};
        t->UpdateLength();
        s.view.SelectClip(2);
        s.view.CopySelection();
        ASSERT_EQ(boardOf(*t), before);
        int infos = 0;
        s.view.showClipInfo = [&] { return ++infos; };
        t->musicRefill = 0;

        EXPECT_TRUE(s.view.RunCommand(c.id)) << c.id;
        const SBoard after = boardOf(*t);
        EXPECT_EQ(after.clips, c.after.clips) << c.id;
        EXPECT_EQ(after.transitions, c.after.transitions) << c.id;
        EXPECT_EQ(after.effects, c.after.effects) << c.id;
        EXPECT_EQ(after.captions, c.after.captions) << c.id;
        EXPECT_EQ(after.music, c.after.music) << c.id;
        if (c.firstSelected) {
            EXPECT_EQ(s.Selected(), std::vector<int>{0}) << c.id;
        }
        EXPECT_EQ(infos, 0) << c.id;
        if (c.id == kStoryRemoveMusic || c.id == kStoryEditorRemoveMusic) {
            EXPECT_EQ(t->musicRefill, 1) << c.id;
        }
        // The effect album in its order, one effect per clip: the third clip's effect is replaced.
        if (c.id == kStoryApplyEffectAlbum || c.id == kStoryEditorApplyEffectAlbum) {
            for (int i = 0; i < t->GetClipCount(); ++i) {
                CTransitionHolder* effect = t->GetClip(kMainTrack, i)->GetPictureEffect();
                EXPECT_EQ(effect ? effect->GetType() : -1, i) << c.id << " clip " << i;
            }
        }
    }

    SView s(3, 2);
    int infos = 0;
    s.view.showClipInfo = [&] { return ++infos; };
    s.view.SelectClip(1);
    EXPECT_TRUE(s.view.RunCommand(kStoryProperties));
    EXPECT_EQ(infos, 1);
    EXPECT_TRUE(s.view.RunCommand(kStoryCopy));
    EXPECT_TRUE(s.view.HasCopiedClips());
    SView none(0);
    EXPECT_FALSE(none.view.IsCommandEnabled(kStoryApplyEffectAlbum)) << "no clip to take an effect";
    for (UINT beside : {kStoryPaste - 1, kStoryStripClipEmpty + 1}) {
        EXPECT_FALSE(s.view.RunCommand(beside)) << beside;
        EXPECT_TRUE(s.view.IsCommandEnabled(beside)) << beside;
    }
    EXPECT_EQ(s.view.GetClipCount(), 3);
}

// A copied title keeps its own text: deleting the original before pasting leaves the copy whole
// (the clipboard holds copies, never the clip's caption itself), and it pastes as often as wanted.
TEST(StoryboardView, CopiedTitleKeepsItsTextAfterTheOriginalGoes)
{
    SView s(1);
    CStoryTimeline* t = s.view.GetTimeline();
    auto title = std::make_unique<CTextClip>();
    title->length = 3000;
    ASSERT_EQ(t->InsertClip(std::move(title), 1), 1);
    auto caption = std::make_unique<CEffectHandle>(3);
    caption->SetText("Summer by the lake", -1);
    ASSERT_GE(t->AttachText(1, std::move(caption)), 0);
    s.view.SelectClip(1);
    s.view.CopySelection();
    s.view.DeleteSelection();
    ASSERT_EQ(s.view.GetClipCount(), 1);
    s.view.ClearSelection();
    s.view.PasteClipboard();
    s.view.ClearSelection();
    s.view.PasteClipboard();
    ASSERT_EQ(s.view.GetClipCount(), 3);
    for (int i : {1, 2}) {
        CClip* pasted = t->GetClip(kMainTrack, i);
        ASSERT_EQ(pasted->kind, eClipText);
        ASSERT_NE(pasted->GetCaption(), nullptr);
        ASSERT_NE(pasted->GetCaption()->GetText(0), nullptr);
        EXPECT_STREQ(pasted->GetCaption()->GetText(0), "Summer by the lake");
    }
    EXPECT_NE(t->GetClip(kMainTrack, 1)->GetCaption(), t->GetClip(kMainTrack, 2)->GetCaption());
    EXPECT_TRUE(Consistent(*t));
}

// The full editor borrows the pane's view with its clips, selection and clipboard and gives it back.
TEST(StoryboardPane, EditorBorrowsTheView)
{
    TestResources();
    SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
    {
        CStoryboardPane pane;
        ASSERT_TRUE(pane.CreateAt(nullptr, WS_POPUP, 0, 0, 700, 220));
        CStoryboardView* view = pane.View();
        ASSERT_NE(view, nullptr);
        for (int k = 0; k < 3; ++k)
            view->GetTimeline()->InsertClip(Picture(4000), k);
        view->SelectClip(2);
        view->CopySelection();
        EXPECT_EQ(pane.GetDuration(), 12000);

        CStoryCommandBar bar;
        ASSERT_TRUE(bar.CreateAt(nullptr, WS_POPUP, 0, 0, 778, 190));
        bar.Borrow(&pane, nullptr);
        EXPECT_EQ(view->GetParent(), &bar);
        EXPECT_EQ(view->GetMode(), 2);
        EXPECT_EQ(view->GetTimeline()->mode, 2);
        EXPECT_TRUE(view->HasCopiedClips());
        EXPECT_EQ(view->GetClipCount(), 3);
        view->SelectClip(0);
        view->SelectAll();
        bar.RunCommand(104); // paste
        EXPECT_EQ(view->GetClipCount(), 4);

        pane.AdoptStoryboardView();
        EXPECT_EQ(view->GetParent(), &pane);
        EXPECT_EQ(view->GetMode(), 1);
        EXPECT_EQ(pane.GetClipCount(), 4);
        EXPECT_EQ(view->GetTimeline()->GetSelectedClipIndices(), std::vector<int>{0});
        bar.DestroyWindow();
        pane.DestroyWindow();
    }
    SetSkinLayoutFolder(nullptr);
}

namespace {

// A pane whose file dialog is answered by the test: it records what was asked and cancels.
class CAskedPane : public CStoryboardPane
{
public:
    std::vector<int> dialogs; // the save flag of each file dialog shown
    int ChooseProjectFile(int save, std::string& path) override
    {
        dialogs.push_back(save);
        path.clear();
        return 0;
    }
};

int g_answer = IDCANCEL;
int g_questions = 0;
int AnswerBox(void*, const char*, const char*, UINT)
{
    ++g_questions;
    return g_answer;
}

} // namespace

// Add takes the browser's selection: it is greyed while nothing is selected there.
TEST(StoryboardPane, AddFollowsTheBrowserSelection)
{
    TestResources();
    SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
    {
        CStoryboardPane pane;
        ASSERT_TRUE(pane.CreateAt(nullptr, WS_POPUP, 0, 0, 700, 220));
        std::vector<int> selected;
        SStoryboardHost host;
        host.browserSelection = [&selected] { return selected; };
        pane.SetHost(host, nullptr);
        CLayoutElement* add = pane.layout.FindElement("Add");
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->enabled, 0);
        selected = {3};
        pane.EnableAddButton(true);
        EXPECT_EQ(add->enabled, 1);
        pane.RunCommand(110);
        EXPECT_EQ(pane.GetClipCount(), 0) << "an unknown id adds no clip";
        selected.clear();
        pane.EnableAddButton(false);
        EXPECT_EQ(add->enabled, 0);
        pane.DestroyWindow();
    }
    SetSkinLayoutFolder(nullptr);
}

// Open replaces the storyboard: unsaved edits are offered for saving first, and Cancel (or a
// save not made) keeps them; a storyboard without unsaved edits opens straight away.
TEST(StoryboardPane, OpenAsksBeforeUnsavedEditsGo)
{
    TestResources();
    SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
    MessageBoxHook before = SetMessageBoxHook(&AnswerBox);
    struct SCase
    {
        bool edited;
        int answer;
        int questions;
        std::vector<int> dialogs;
    } cases[] = {
        {true, IDCANCEL, 1, {}},  // kept
        {true, IDNO, 1, {0}},     // discarded: the open dialog
        {true, IDYES, 1, {1}},    // the save dialog, cancelled: no open
        {false, IDCANCEL, 0, {0}}, // nothing to lose
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.answer);
        CAskedPane pane;
        ASSERT_TRUE(pane.CreateAt(nullptr, WS_POPUP, 0, 0, 700, 220));
        CStoryTimeline* timeline = pane.GetTimeline();
        for (int k = 0; k < 2; ++k)
            timeline->InsertClip(Picture(4000), k);
        timeline->AttachTransition(1, 1);
        timeline->modified = c.edited ? 1 : 0;
        g_answer = c.answer;
        g_questions = 0;
        pane.RunCommand(102);
        EXPECT_EQ(g_questions, c.questions);
        EXPECT_EQ(pane.dialogs, c.dialogs);
        EXPECT_EQ(pane.GetClipCount(), 2);
        pane.DestroyWindow();
    }
    SetMessageBoxHook(before);
    SetSkinLayoutFolder(nullptr);
}

// A transition dragged in the editor to another slot moves there with its type and length; a
// clip dragged still moves the clips.
TEST(StoryboardView, DraggedTransitionMovesToTheSlot)
{
    SView v(3, 2, 900, 400);
    CStoryTimeline* t = v.view.GetTimeline();
    ASSERT_EQ(v.view.InsertTransitionAt(1, 7), 1);
    auto transitionBefore = [&](int clip) -> const CTransitionClip* {
        for (int i = 0; const CClip* c = t->GetClip(kTransitionTrack, i); ++i)
            if (static_cast<const CTransitionClip*>(c)->next == t->GetClip(kMainTrack, clip))
                return static_cast<const CTransitionClip*>(c);
        return nullptr;
    };
    ASSERT_NE(transitionBefore(1), nullptr);
    const std::uint32_t length = transitionBefore(1)->length;
    CStoryboardDropTarget target(&v.view);
    COleDataSource source;
    source.CacheGlobalData(CStoryboardDropTarget::StoryFormat(), "story");
    COleDataObject data;
    data.Attach(&source);
    const RECT cell = CStoryboardGeometry::ToWindow(v.view.Geometry().ClipCell(2), v.view.ScrollPosition());
    const POINT slot2{cell.left + 2, (cell.top + cell.bottom) / 2};
    EXPECT_TRUE(target.OnDrop(&v.view, &data, DROPEFFECT_MOVE, slot2));
    EXPECT_EQ(transitionBefore(1), nullptr);
    ASSERT_NE(transitionBefore(2), nullptr);
    EXPECT_EQ(transitionBefore(2)->GetType(), 7);
    EXPECT_EQ(transitionBefore(2)->length, length);
    EXPECT_EQ(t->GetTrack(kTransitionTrack)->GetCount(), 1);
    EXPECT_TRUE(Consistent(*t));
    // A clip dragged to the end moves, the transition stays in front of its clip.
    CClip* first = t->GetClip(kMainTrack, 0);
    v.view.SelectClip(0);
    const RECT last = CStoryboardGeometry::ToWindow(v.view.Geometry().ClipCell(2), v.view.ScrollPosition());
    EXPECT_TRUE(target.OnDrop(&v.view, &data, DROPEFFECT_MOVE, POINT{last.right - 2, (last.top + last.bottom) / 2}));
    EXPECT_EQ(t->GetClip(kMainTrack, 2), first);
    data.Release();
}

// A move the target slot refuses (a clip too short for any transition there) leaves the
// transition where it stood, with its type and length, and the storyboard unedited, also when its
// own clip is shorter than a transition placed anew may stand on (one applied to all clips). The
// slot is judged without the moving transition: one as long as its clip moves to its other side.
TEST(StoryboardView, ARefusedTransitionMoveKeepsIt)
{
    SView v(0, 2, 900, 400);
    CStoryTimeline* t = v.view.GetTimeline();
    std::uint32_t frame = t->GetFrameInterval();
    if (frame == 0)
        frame = 40;
    // The second clip takes a transition applied to all (over 9 frames) but no new one (10 frames);
    // the last takes none.
    const std::uint32_t lengths[] = {5000, 9 * frame + frame / 2, 5000, 5 * frame};
    for (int k = 0; k < 4; ++k)
        t->InsertClip(Picture(lengths[k]), k);
    v.view.UpdateScrollRange();
    t->ApplyTransitionsToAll({2}, 1000, false);
    ASSERT_EQ(t->GetTrack(kTransitionTrack)->GetCount(), 2);
    // Replaced by type 7, focused.
    ASSERT_EQ(v.view.InsertTransitionAt(1, 7), 1);
    auto transitionBefore = [&](int clip) -> const CTransitionClip* {
        for (int i = 0; const CClip* c = t->GetClip(kTransitionTrack, i); ++i)
            if (static_cast<const CTransitionClip*>(c)->next == t->GetClip(kMainTrack, clip))
                return static_cast<const CTransitionClip*>(c);
        return nullptr;
    };
    ASSERT_NE(transitionBefore(1), nullptr);
    const std::uint32_t length = transitionBefore(1)->length;
    t->modified = 0;
    MessageBoxHook before = SetMessageBoxHook(&AnswerBox);
    g_questions = 0;
    EXPECT_EQ(v.view.MoveTransition(3), 0);
    SetMessageBoxHook(before);
    EXPECT_EQ(g_questions, 1) << "the refusal is told";
    ASSERT_NE(transitionBefore(1), nullptr) << "the transition was lost";
    EXPECT_EQ(transitionBefore(1)->GetType(), 7);
    EXPECT_EQ(transitionBefore(1)->length, length);
    EXPECT_EQ(transitionBefore(3), nullptr);
    EXPECT_EQ(t->GetTrack(kTransitionTrack)->GetCount(), 2);
    EXPECT_EQ(t->modified, 0);
    EXPECT_TRUE(Consistent(*t));

    // A transition as long as its clip (the clip cut to it afterwards) still moves to the clip's
    // other side, where it takes half the clip.
    SView w(3, 2, 900, 400);
    CStoryTimeline* u = w.view.GetTimeline();
    w.view.settings.TransDuration = 1000;
    ASSERT_EQ(w.view.InsertTransitionAt(1, 5), 1);
    const CTransitionClip* moved = static_cast<const CTransitionClip*>(u->GetClip(kTransitionTrack, 0));
    ASSERT_EQ(moved->length, 1000u);
    ASSERT_EQ(u->SetClipDuration(1, 0, 1000), 1);
    EXPECT_EQ(w.view.MoveTransition(2), 1);
    ASSERT_EQ(u->GetTrack(kTransitionTrack)->GetCount(), 1);
    const auto* placed = static_cast<const CTransitionClip*>(u->GetClip(kTransitionTrack, 0));
    EXPECT_EQ(placed->prev, u->GetClip(kMainTrack, 1));
    EXPECT_EQ(placed->next, u->GetClip(kMainTrack, 2));
    EXPECT_EQ(placed->GetType(), 5);
    EXPECT_EQ(placed->length, 500u);
    EXPECT_TRUE(Consistent(*u));
}

// The pane's output buttons, live once the storyboard has clips, act once their click is over:
// print (in the view mode the print workspace was left in), web album and e-mail open the frame's
// output of the storyboard's media, the e-mail its dialog (not the e-mail pages, whose Make does
// nothing); Batch and Export run the export of the storyboard's media.
TEST(StoryboardPane, OutputButtonsOpenTheStoryboardsOutput)
{
    TestResources();
    SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
    {
        CStoryboardPane pane;
        ASSERT_TRUE(pane.CreateAt(nullptr, WS_POPUP, 0, 0, 1000, 220));
        std::vector<std::pair<int, int>> outputs;
        int exports = 0;
        SStoryboardHost host;
        host.openOutput = [&outputs](int kind, int option) { outputs.emplace_back(kind, option); };
        host.exportMedia = [&exports] { ++exports; };
        pane.SetHost(host, nullptr);
        const char* names[] = {"Print", "Web", "Mail", "Batch", "Export"};
        for (const char* name : names) {
            CLayoutElement* button = pane.layout.FindElement(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->enabled, 0) << name << " with an empty storyboard";
        }
        pane.GetTimeline()->InsertClip(Picture(4000), 0);
        pane.UpdateButtons();
        for (const char* name : names)
            EXPECT_EQ(pane.layout.FindElement(name)->enabled, 1) << name;
        for (UINT id : {104u, 108u, 105u})
            EXPECT_TRUE(pane.RunCommand(id)) << id;
        EXPECT_TRUE(outputs.empty()) << "not while the click is going on";
        EXPECT_TRUE(PumpMessagesUntil([&] { return outputs.size() == 3; }, 5000));
        EXPECT_EQ(outputs, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {3, 0}}));
        EXPECT_EQ(exports, 0);
        for (UINT id : {109u, 111u})
            EXPECT_TRUE(pane.RunCommand(id)) << id;
        EXPECT_EQ(exports, 2);
        EXPECT_EQ(outputs.size(), 3u);
        pane.DestroyWindow();
    }
    SetSkinLayoutFolder(nullptr);
}

// In the editor a transition shows its album picture whole, 66 x 50 pixels, in the slot in front of
// its clip, vertically centred on the cell; the selection's frame lies around it, not over it.
TEST(StoryboardView, TransitionPictureFillsItsSlot)
{
    const std::string previousSkin = TestResources().uiFolder;
    TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
    constexpr int kType = 3;
    CResourceAlbumItem entry;
    {
        CThumbnailStore album(TAVELOR_PROGRAM_SKIN "/../AlbumRes0/TransRes", true, true, kAlbumStorePageBits, true);
        ASSERT_GT(album.Get(kType, &entry), 0);
    }
    ASSERT_EQ(entry.storedIndex, kType);
    ASSERT_TRUE(entry.picture);
    ASSERT_EQ(entry.picture->width, 66);
    ASSERT_EQ(entry.picture->height, 50);
    {
        SView s(3, 2, 800, 300);
        s.view.settings.TransDuration = 1000;
        ASSERT_EQ(s.view.InsertTransitionAt(1, kType), 1);
        const CStoryboardGeometry& g = s.view.Geometry();
        const RECT cell = CStoryboardGeometry::ToWindow(g.ClipCell(1), s.view.ScrollPosition());
        const RECT slot = CStoryboardGeometry::ToWindow(g.TransitionSlot(1, 3), s.view.ScrollPosition());
        EXPECT_EQ(slot.right - slot.left, 66);
        EXPECT_EQ(slot.bottom - slot.top, 50);
        EXPECT_EQ(slot.right + g.GapX(), cell.left);
        EXPECT_EQ(slot.top - cell.top, (cell.bottom - cell.top - 50) / 2);
        auto mismatches = [&] {
            s.view.Compose();
            int count = 0;
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 66; ++x)
                    count += PixelAt(s.view.Surface(), slot.left + x, slot.top + y) != PixelAt(entry.picture.get(), x, y);
            return count;
        };
        int onTransition = 0;
        ASSERT_EQ(s.view.GetFocus(&onTransition), 1);
        ASSERT_EQ(onTransition, 1);
        EXPECT_EQ(mismatches(), 0) << "selected";
        s.view.ResetSelection();
        EXPECT_EQ(mismatches(), 0) << "not selected";
        // A slot without a transition shows the skin's empty slot, as large.
        const RECT empty = CStoryboardGeometry::ToWindow(g.TransitionSlot(0, 3), s.view.ScrollPosition());
        auto storytrans = TestResources().LoadSkinImage("storytrans");
        ASSERT_TRUE(storytrans);
        ASSERT_EQ(storytrans->width, 66);
        ASSERT_EQ(storytrans->height, 50);
        int differ = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 66; ++x)
                differ += PixelAt(s.view.Surface(), empty.left + x, empty.top + y) != PixelAt(storytrans.get(), x, y);
        EXPECT_EQ(differ, 0);
    }
    TestResources().uiFolder = previousSkin;
}
