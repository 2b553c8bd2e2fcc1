// Album entries dragged onto the storyboard editor's view on a real display (an Xvfb of the test's
// own): a window of the test drags a "TavelorAlbum" block as the album view does, the mouse is
// driven from inside the drag's loops, each step waiting for the state the one before leads to.

#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/sequence/editor/MusicPane.h"
#include "Main/sequence/editor/TextClipPane.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/storyboard/StoryboardGeometry.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/core/image/ImageBase.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/DragDrop.h"
#include "tests/sequence/SequenceInvariants.h"
#include "tests/support/TestResources.h"

#include <QDrag>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDeadlineMs = 30000; // only a broken drag takes this long
constexpr std::uint32_t kAlbumTarget = 0x0000FF;
// The rows' separator lines (Windows colour 0xBEB5A5, stored red, green, blue here).
constexpr std::uint32_t kSeparator = 0xA5B5BE;
constexpr DROPEFFECT kNoWait = 0xFFFF;

// Counts the drag's questions and keeps the effect the target last offered.
class CWatchedDropSource : public COleDropSource
{
public:
    int asked = 0;
    DROPEFFECT offered = DROPEFFECT_NONE;
    SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override
    {
        ++asked;
        return COleDropSource::QueryContinueDrag(escapePressed, keyState);
    }
    SCODE GiveFeedback(DROPEFFECT effect) override
    {
        offered = effect;
        return COleDropSource::GiveFeedback(effect);
    }
};

// Drags its block from a press, as the album view drags its selected entries.
class CAlbumSource : public CWnd
{
public:
    std::string block;
    CWatchedDropSource source;
    std::vector<DROPEFFECT> results;

protected:
    void OnLButtonDown(UINT, POINT point) override
    {
        COleDataSource data;
        data.CacheGlobalData(RegisterClipboardFormat("TavelorAlbum"), block);
        ClientToScreen(&point);
        const RECT start{point.x - 5, point.y - 5, point.x + 5, point.y + 5};
        results.push_back(DoDragDrop(data, DROPEFFECT_MOVE, &start, &source));
    }
};

// Runs steps from a timer that also fires inside the drag's nested loops; each step answers true
// once it has done its part.
class CDriver
{
public:
    explicit CDriver(std::vector<std::function<bool()>> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
        m_timer.start(5);
    }
    bool Finished() const { return m_next == m_steps.size(); }
    bool TimedOut() const { return m_timedOut; }

private:
    void Tick()
    {
        if (Finished())
            return m_timer.stop();
        if (m_clock.elapsed() > kDeadlineMs) {
            m_timedOut = true;
            m_timer.stop();
            QDrag::cancel();
            return;
        }
        if (m_steps[m_next]())
            ++m_next;
    }

    std::vector<std::function<bool()>> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_timedOut = false;
};

// A storyboard editor's view in a window of its own with `clips` pictures of 5 s.
struct SBoard
{
    CWnd frame;
    CStoryboardView view;
    void Make(int clips, const RECT& place)
    {
        frame.Create("storyboard", WS_VISIBLE, place, nullptr);
        view.CreateView(&frame, RECT{0, 0, place.right - place.left, place.bottom - place.top});
        view.SetMode(2);
        view.settings.TransDuration = 1000;
        view.settings.TransitionRepeat = view.settings.EffectRepeat = 0;
        for (int k = 0; k < clips; ++k) {
            auto c = std::make_unique<CImageClip>("/nonexistent/p.jpg");
            c->length = 5000;
            view.GetTimeline()->InsertClip(std::move(c), k);
        }
        view.GetTimeline()->UpdateLength();
        view.UpdateScrollRange();
        view.ShowWindow(SW_SHOW);
    }
    void Destroy()
    {
        view.DestroyWindow();
        frame.DestroyWindow();
    }
    CStoryTimeline& Timeline() { return *view.GetTimeline(); }
    // A point of a content rectangle, in the view's client coordinates.
    POINT In(RECT r, int dx = 0, int dy = 0) const
    {
        r = CStoryboardGeometry::ToWindow(r, view.ScrollPosition());
        return POINT{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2 + dy};
    }
    POINT Clip(int i) const { return In(view.Geometry().ClipCell(i)); }
    POINT Slot(int i) const { return In(view.Geometry().TransitionSlot(i, view.GetClipCount())); }
    QPoint Screen(POINT p) const { return view.Widget()->mapToGlobal(QPoint(p.x, p.y)); }
    // The transition type at the slot in front of clip i (i = count: behind the last), -1 none.
    int TransitionAt(int i)
    {
        const int count = view.GetClipCount();
        const int index = i < count ? Timeline().GetInTransitionIndex(i) : Timeline().GetOutTransitionIndex(count - 1);
        const auto* t = static_cast<CTransitionClip*>(Timeline().GetClip(kTransitionTrack, index));
        return t ? t->GetType() : -1;
    }
    // The length of the transition at that slot, 0 none.
    std::uint32_t LengthAt(int i)
    {
        const int count = view.GetClipCount();
        const int index = i < count ? Timeline().GetInTransitionIndex(i) : Timeline().GetOutTransitionIndex(count - 1);
        const CClip* t = Timeline().GetClip(kTransitionTrack, index);
        return t ? t->length : 0;
    }
    int EffectAt(int i)
    {
        const CTransitionHolder* effect = Timeline().GetClipPictureEffect(i);
        return effect ? effect->GetType() : -1;
    }
    int CaptionAt(int i)
    {
        const CEffectHandle* caption = Timeline().GetClipCaption(i);
        return caption ? caption->GetEffect() : -1;
    }
    // The colour the last composed picture has at the top-left corner of a content rectangle.
    std::uint32_t ColourAt(const RECT& r)
    {
        view.Compose();
        const RECT w = CStoryboardGeometry::ToWindow(r, view.ScrollPosition());
        CImageBase* s = view.Surface();
        std::uint8_t* bits = nullptr;
        std::uint32_t colour = 0;
        if (SUCCEEDED(s->Lock(&bits)) && bits) {
            const std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(w.top) * s->pitch + w.left * 4;
            colour = static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
        }
        s->Unlock();
        return colour;
    }
};

std::string Block(int kind, const std::vector<int>& ids)
{
    SAlbumDragBlock b;
    b.kind = kind;
    for (int id : ids)
        b.entries.push_back(SAlbumDragEntry{id, 0, std::string()});
    return WriteAlbumDragBlock(b);
}

// A silent 16-bit mono PCM file of `ms` milliseconds at 8 kHz.
void WriteWave(const std::string& path, std::uint32_t ms)
{
    const std::uint32_t samples = ms * 8, bytes = samples * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    const std::vector<char> silence(bytes, 0);
    f.write(silence.data(), static_cast<std::streamsize>(silence.size()));
}

constexpr RECT kPanePlace{0, 0, 386, 300};

struct AlbumDrop : ::testing::Test
{
    CAlbumSource source;
    SBoard board;
    SBoard empty;
    int boxes = 0;
    const QPoint pressAt{30, 30};

    void SetUp() override
    {
        TestResources();
        static int* counter = nullptr;
        counter = &boxes;
        SetMessageBoxHook([](void*, const char*, const char*, UINT) {
            ++*counter;
            return IDOK;
        });
        ASSERT_TRUE(source.Create("album", WS_VISIBLE, RECT{20, 40, 120, 200}, nullptr));
        board.Make(4, RECT{140, 20, 140 + 800, 20 + 420});
        empty.Make(0, RECT{140, 470, 140 + 400, 470 + 250});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(source.Widget()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(board.frame.Widget()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(empty.frame.Widget()));
    }
    void TearDown() override
    {
        empty.Destroy();
        board.Destroy();
        source.DestroyWindow();
        SetMessageBoxHook([](void*, const char*, const char*, UINT) { return IDOK; });
    }
    QWindow* Desktop() const { return source.Widget()->windowHandle(); }
    QPoint FromScreen(QPoint screen) const { return Desktop()->mapFromGlobal(screen); }

    // Drags the block over each point in turn, waiting at each for the effect it is to be offered
    // there (and running `whileOver` at the last), then drops. The effect the drop carried out.
    DROPEFFECT Drag(const std::string& block, std::vector<std::pair<QPoint, DROPEFFECT>> stops,
                    std::function<void()> whileOver = nullptr)
    {
        source.block = block;
        std::vector<std::function<bool()>> steps = {
            [this] {
                if (CWnd::GetCapture() != &source)
                    return false; // the wait for the drag to begin holds the capture
                QTest::mouseMove(Desktop(), pressAt + QPoint(8, 0));
                return true;
            },
            [this] { return source.source.asked > 0; },
        };
        for (const auto& [where, effect] : stops) {
            steps.push_back([this, where = where] {
                QTest::mouseMove(Desktop(), FromScreen(where));
                return true;
            });
            // The desktop tells the drag source of a change of effect only: after a drag that
            // ended in the same effect it may stay silent. An in-process target has answered by
            // the time the move returns, so those stops need not wait.
            if (effect != kNoWait)
                steps.push_back([this, effect = effect] { return source.source.offered == effect; });
        }
        const QPoint last = stops.back().first;
        steps.push_back([this, last, whileOver] {
            if (whileOver)
                whileOver();
            QTest::mouseRelease(Desktop(), Qt::LeftButton, {}, FromScreen(last));
            return true;
        });
        source.results.clear();
        CDriver driver(steps);
        QTest::mousePress(Desktop(), Qt::LeftButton, {}, pressAt);
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_TRUE(driver.Finished());
        return source.results.empty() ? DROPEFFECT_NONE : source.results.back();
    }
};

} // namespace

// Transitions dropped on the slot in front of clip 1 lie one per seam from there, the slot framed
// while they are over it; one dropped behind the last clip is its fade out. With "Repeat" ("To
// every clip", for the album pane's Add) on, a drop still changes its own slot only: every other
// slot keeps its transition and its length.
TEST_F(AlbumDrop, TransitionsOntoTheirSlots)
{
    std::uint32_t framed = 0;
    const RECT slot1 = board.view.Geometry().TransitionSlot(1, 4);
    EXPECT_EQ(Drag(Block(kAlbumTransitions, {3, 5}), {{board.Screen(board.Slot(1)), DROPEFFECT_MOVE}},
                   [&] { framed = board.ColourAt(slot1); }),
              DROPEFFECT_MOVE);
    EXPECT_EQ(framed, kAlbumTarget);
    EXPECT_EQ(board.TransitionAt(0), -1);
    EXPECT_EQ(board.TransitionAt(1), 3);
    EXPECT_EQ(board.TransitionAt(2), 5);
    EXPECT_EQ(board.TransitionAt(3), -1);
    int onTransition = 0;
    EXPECT_EQ(board.view.GetFocus(&onTransition), 1);
    EXPECT_EQ(onTransition, 1);
    EXPECT_NE(board.ColourAt(slot1), kAlbumTarget); // the mark goes with the drop

    EXPECT_EQ(Drag(Block(kAlbumTransitions, {7, 8}), {{board.Screen(board.Slot(4)), DROPEFFECT_MOVE}}),
              DROPEFFECT_MOVE);
    EXPECT_EQ(board.TransitionAt(4), 7);
    EXPECT_EQ(board.TransitionAt(3), -1);
    EXPECT_TRUE(Consistent(board.Timeline()));

    // Slot 1's transition made shorter than the others by hand.
    ASSERT_EQ(board.Timeline().SetTransitionDuration(board.Timeline().GetInTransitionIndex(1), 600), 1);
    ASSERT_EQ(board.LengthAt(1), 600u);
    board.view.settings.TransitionRepeat = 1;
    const RECT slot3 = board.view.Geometry().TransitionSlot(3, 4);
    framed = 0;
    EXPECT_EQ(Drag(Block(kAlbumTransitions, {10}), {{board.Screen(board.Slot(3)), DROPEFFECT_MOVE}},
                   [&] { framed = board.ColourAt(slot3); }),
              DROPEFFECT_MOVE);
    EXPECT_EQ(framed, kAlbumTarget) << "the one slot is framed";
    const std::vector<int> types = {-1, 3, 5, 10, 7};
    const std::vector<std::uint32_t> lengths = {0, 600, 1000, 1000, 1000};
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(board.TransitionAt(i), types[static_cast<std::size_t>(i)]) << "slot " << i;
        EXPECT_EQ(board.LengthAt(i), lengths[static_cast<std::size_t>(i)]) << "slot " << i;
    }
    EXPECT_TRUE(Consistent(board.Timeline()));
    EXPECT_EQ(boxes, 0);
}

// A transition of the storyboard dragged to another slot: the slot it would go to is framed in
// its own colour (Windows colour 0x9B9B00) while the drag is over it, with no insertion line for
// clips; dropped, the transition stands there and its old slot is empty.
TEST_F(AlbumDrop, TransitionDraggedToAnotherSlotFramesThatSlot)
{
    constexpr std::uint32_t kTransitionTarget = 0x009B9B;
    ASSERT_EQ(board.view.InsertTransitionAt(1, 5), 1);
    ASSERT_EQ(board.TransitionAt(1), 5);
    const RECT slot3 = board.view.Geometry().TransitionSlot(3, 4);
    ASSERT_NE(board.ColourAt(slot3), kTransitionTarget);
    QWindow* boardWindow = board.frame.Widget()->windowHandle();
    const QPoint from = board.Screen(board.Slot(1));
    std::uint32_t insertionLine = 0;
    std::vector<std::function<bool()>> steps = {
        [&] {
            if (CWnd::GetCapture() != &board.view)
                return false; // the wait for the drag to begin holds the capture
            QTest::mouseMove(Desktop(), FromScreen(from + QPoint(14, 0)));
            return true;
        },
        [&] {
            QTest::mouseMove(Desktop(), FromScreen(board.Screen(board.Slot(3))));
            return true;
        },
        [&] { return board.ColourAt(slot3) == kTransitionTarget; },
        [&] {
            // Where a clip's insertion line would stand, in the gap left of clip 3's slot: no line.
            const CStoryboardGeometry& g = board.view.Geometry();
            const RECT cell = g.ClipCell(3);
            const LONG x = cell.left - (g.m.transitionWidth + g.GapX()) - 1;
            insertionLine = board.ColourAt(RECT{x, cell.top + 5, x + 1, cell.top + 6});
            QTest::mouseRelease(Desktop(), Qt::LeftButton, {}, FromScreen(board.Screen(board.Slot(3))));
            return true;
        },
    };
    CDriver driver(steps);
    QTest::mousePress(boardWindow, Qt::LeftButton, {}, boardWindow->mapFromGlobal(from));
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_TRUE(driver.Finished());
    EXPECT_NE(insertionLine, 0x007D7Du);
    EXPECT_EQ(board.TransitionAt(3), 5);
    EXPECT_EQ(board.TransitionAt(1), -1);
    EXPECT_NE(board.ColourAt(slot3), kTransitionTarget) << "the frame goes with the drop";
    EXPECT_TRUE(Consistent(board.Timeline()));
}

// In the editor the rows are parted by lines of the separator colour across the whole view, in the
// gap above each row's film strip; the film strip and the cells keep their own pictures.
TEST_F(AlbumDrop, RowsArePartedBySeparatorLines)
{
    const CStoryboardGeometry& g = board.view.Geometry();
    const int perRow = g.ClipsPerRow();
    ASSERT_GE(perRow, 2);
    // Row 1 (the free row after the clips) has its gap one row pitch below row 0's, at the top.
    const int gap = g.RowPitch();
    const RECT second = g.ClipCell(perRow);
    for (const int x : {1, static_cast<int>(second.left) + 10, static_cast<int>(g.ClipCell(perRow - 1).right) + 2}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(board.ColourAt(RECT{x, gap, x + 1, gap + 1}), kSeparator);
        EXPECT_EQ(board.ColourAt(RECT{x, 0, x + 1, 1}), kSeparator) << "above the first row too";
    }
    // The film strip just above the second row's cells, and the cell itself: not the separator.
    EXPECT_NE(board.ColourAt(RECT{1, second.top - 1, 2, second.top}), kSeparator);
    EXPECT_NE(board.ColourAt(second), kSeparator);
}

// Effects go to the clip under the point and the ones after it, one each until they run out; a
// caption to the clip under the point, with its marker framed while over it; "Repeat" on or not.
TEST_F(AlbumDrop, EffectsAndCaptionsOntoTheClip)
{
    std::uint32_t framed = 0;
    EXPECT_EQ(Drag(Block(kAlbumEffects, {4, 6}), {{board.Screen(board.Clip(2)), DROPEFFECT_MOVE}},
                   [&] { framed = board.ColourAt(board.view.Geometry().EffectMarker(2)); }),
              DROPEFFECT_MOVE);
    EXPECT_EQ(framed, kAlbumTarget);
    EXPECT_EQ(board.EffectAt(1), -1);
    EXPECT_EQ(board.EffectAt(2), 4);
    EXPECT_EQ(board.EffectAt(3), 6);
    EXPECT_EQ(board.view.GetTimeline()->GetSelectedClipIndices(), std::vector<int>{2});

    EXPECT_EQ(Drag(Block(kAlbumCaptions, {7, 9}), {{board.Screen(board.Clip(1)), DROPEFFECT_MOVE}},
                   [&] { framed = board.ColourAt(board.view.Geometry().TextMarker(1)); }),
              DROPEFFECT_MOVE);
    EXPECT_EQ(framed, kAlbumTarget);
    EXPECT_EQ(board.CaptionAt(1), 7);
    ASSERT_NE(board.Timeline().GetClipCaption(1), nullptr);
    EXPECT_STREQ(board.Timeline().GetClipCaption(1)->GetText(0), "Dravisk");
    EXPECT_EQ(board.CaptionAt(2), -1); // only the first entry

    // With "Repeat" on for both albums a drop still goes to the clip it is over: the caption to
    // clip 3 alone, the effect to clip 0 and the one after it; the other clips keep theirs.
    board.view.settings.TransitionRepeat = board.view.settings.EffectRepeat = 1;
    EXPECT_EQ(Drag(Block(kAlbumCaptions, {1, 2}), {{board.Screen(board.Clip(3)), DROPEFFECT_MOVE}},
                   [&] { framed = board.ColourAt(board.view.Geometry().TextMarker(3)); }),
              DROPEFFECT_MOVE);
    EXPECT_EQ(framed, kAlbumTarget);
    EXPECT_EQ(Drag(Block(kAlbumEffects, {8, 9}), {{board.Screen(board.Clip(0)), DROPEFFECT_MOVE}}),
              DROPEFFECT_MOVE);
    const int captions[] = {-1, 7, -1, 1};
    const int effects[] = {8, 9, 4, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(board.CaptionAt(i), captions[i]) << i;
        EXPECT_EQ(board.EffectAt(i), effects[i]) << i;
    }
    EXPECT_TRUE(Consistent(board.Timeline()));
}

// Music laid under the whole storyboard, song after song and over again, each cut to whole frames;
// a missing file keeps its place (the movie is silent there and names it), the songs after it
// keep their times.
TEST_F(AlbumDrop, MusicUnderTheStoryboard)
{
    const std::string folder = ::testing::TempDir() + "album-drop-music";
    std::filesystem::create_directories(folder);
    const std::string a = folder + "/a.wav", b = folder + "/b.wav";
    WriteWave(a, 7000);
    WriteWave(b, 3000);
    SAlbumDragBlock music;
    music.kind = kAlbumMusic;
    music.entries = {{0, 7010, a}, {1, 300, b}, {2, 3000, b}};
    EXPECT_EQ(Drag(WriteAlbumDragBlock(music), {{board.Screen(board.Clip(0)), kNoWait}}), DROPEFFECT_MOVE);
    const CClipList* track = board.Timeline().GetTrack(kMusicTrack);
    ASSERT_NE(track, nullptr);
    // 20 s: 7000 (7010 cut to whole 40 ms frames), the 300 ms song skipped (not above ten
    // frames), 3000, 7000, and the last 3000.
    std::vector<std::uint32_t> lengths;
    for (int i = 0; i < track->GetCount(); ++i)
        lengths.push_back(board.Timeline().GetClip(kMusicTrack, i)->length);
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{7000, 3000, 7000, 3000}));
    EXPECT_EQ(board.Timeline().musicList.size(), 3u);

    music.entries = {{0, 7000, a}, {1, 3000, folder + "/gone.wav"}};
    EXPECT_EQ(Drag(WriteAlbumDragBlock(music), {{board.Screen(board.Clip(3)), kNoWait}}), DROPEFFECT_MOVE);
    std::vector<std::pair<std::string, std::uint32_t>> laid;
    for (int i = 0; i < board.Timeline().GetTrack(kMusicTrack)->GetCount(); ++i) {
        const auto* song = dynamic_cast<const CAudioFileClip*>(board.Timeline().GetClip(kMusicTrack, i));
        ASSERT_NE(song, nullptr);
        laid.emplace_back(song->GetPath(), song->start);
    }
    const std::string gone = folder + "/gone.wav";
    EXPECT_EQ(laid, (std::vector<std::pair<std::string, std::uint32_t>>{{a, 0}, {gone, 7000}, {a, 10000}, {gone, 17000}}));
    std::filesystem::remove_all(folder);
}

// Refused: a caption where no clip is (after a clip offered to take it), album entries over an
// empty storyboard, and a block that is not one.
TEST_F(AlbumDrop, Refusals)
{
    const RECT last = board.view.Geometry().ClipCell(3);
    const POINT below{(last.left + last.right) / 2, last.bottom + 120 - board.view.ScrollPosition()};
    ASSERT_EQ(board.view.Geometry().HitClipCell(below, board.view.ScrollPosition(), 4), -1);
    EXPECT_EQ(Drag(Block(kAlbumCaptions, {7}),
                   {{board.Screen(board.Clip(0)), DROPEFFECT_MOVE}, {board.Screen(below), DROPEFFECT_NONE}}),
              DROPEFFECT_NONE);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(board.CaptionAt(i), -1);

    const POINT middle{200, 120};
    EXPECT_EQ(Drag(Block(kAlbumTransitions, {3}),
                   {{board.Screen(board.Slot(1)), DROPEFFECT_MOVE}, {empty.Screen(middle), DROPEFFECT_NONE}}),
              DROPEFFECT_NONE);
    EXPECT_EQ(empty.view.GetClipCount(), 0);
    EXPECT_EQ(board.TransitionAt(1), -1);

    EXPECT_EQ(Drag("1:3,x,", {{board.Screen(board.Clip(1)), DROPEFFECT_NONE}}), DROPEFFECT_NONE);
    EXPECT_EQ(Drag(Block(kAlbumTransitions, {4000}), {{board.Screen(board.Slot(1)), DROPEFFECT_NONE}}), DROPEFFECT_NONE);
    EXPECT_FALSE(board.Timeline().HasTransitions());
}

// The music and text panes' own lists dragged onto the storyboard: a row of music lays that music
// under the storyboard, a caption effect becomes the caption of the clip it is dropped on.
struct PaneDrop : AlbumDrop
{
    CWnd host;
    SStoryEditorLink link;
    LanguageModule* module = nullptr;
    HLANGMODULE previousModule = nullptr;
    std::string folder;

    void SetUp() override
    {
        AlbumDrop::SetUp();
        std::string error;
        module = LoadLanguageModule(TAVELOR_DATA "/Resource0.lang", &error);
        ASSERT_NE(module, nullptr) << error;
        TestResources().languageModule = module;
        previousModule = AfxSetResourceHandle(module);
        TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
        SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
        folder = ::testing::TempDir() + "pane-drop";
        std::filesystem::create_directories(folder);
        link.view = &board.view;
        ASSERT_TRUE(host.Create("panes", WS_VISIBLE, RECT{560, 450, 1000, 760}, nullptr));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Widget()));
    }
    void TearDown() override
    {
        host.DestroyWindow();
        SetSkinLayoutFolder(nullptr);
        TestResources().languageModule = nullptr;
        AfxSetResourceHandle(previousModule);
        FreeLanguageModule(module);
        std::filesystem::remove_all(folder);
        AlbumDrop::TearDown();
    }

    // Presses a row of the list, moves off it, and once the drag runs moves over the target and
    // drops there.
    void DragRow(CGraphList* list, int row, QPoint target)
    {
        RECT r{};
        ASSERT_TRUE(list->GetItemRect(row, &r, LVIR_BOUNDS));
        QWindow* window = host.Widget()->windowHandle();
        const QPoint press = list->Widget()->mapTo(host.Widget(), QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        const QPoint over = window->mapFromGlobal(target);
        // The pane's own drag runs; the driver waits for it to begin.
        bool dragging = false;
        const auto paneDrag = list->dragOut;
        ASSERT_TRUE(paneDrag);
        list->dragOut = [&](int pressedRow, POINT at) {
            dragging = true;
            paneDrag(pressedRow, at);
        };
        std::vector<std::function<bool()>> steps = {
            [&] {
                if (!dragging)
                    return false;
                QTest::mouseMove(window, press + QPoint(16, 0));
                return true;
            },
            [&] { return CWnd::GetCapture() != list; },
            [&] {
                QTest::mouseMove(window, over);
                return true;
            },
            [&] {
                QTest::mouseMove(window, over + QPoint(2, 2));
                return true;
            },
            [&] {
                QTest::mouseRelease(window, Qt::LeftButton, {}, over + QPoint(2, 2));
                return true;
            },
        };
        CDriver driver(steps);
        QTest::mousePress(window, Qt::LeftButton, {}, press);
        QTest::mouseMove(window, press + QPoint(8, 0));
        EXPECT_TRUE(dragging);
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_TRUE(driver.Finished());
        list->dragOut = paneDrag;
    }
};

TEST_F(PaneDrop, MusicRowUnderTheStoryboard)
{
    const std::string song = folder + "/song.wav";
    WriteWave(song, 7000);
    CMusicPane pane(&link, folder + "/AudioAlbum.cfg");
    ASSERT_TRUE(pane.Create(&host, WS_CHILD | WS_VISIBLE, &kPanePlace));
    ASSERT_EQ(pane.AddFiles({song}), 1);
    DragRow(pane.List(), 0, board.Screen(board.Clip(1)));
    const CClipList* track = board.Timeline().GetTrack(kMusicTrack);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->GetCount(), 3); // 20 s of storyboard: 7, 7 and 6 s of the song
    EXPECT_EQ(board.Timeline().GetClip(kMusicTrack, 0)->length, 7000u);
    pane.DestroyWindow();
}

TEST_F(PaneDrop, CaptionEffectOntoAClip)
{
    CTextClipPane pane(&link, folder + "/SBProjSetting.cfg");
    pane.listFonts = [] { return std::vector<std::string>{"DejaVu Sans"}; };
    ASSERT_TRUE(pane.Create(&host, WS_CHILD | WS_VISIBLE, &kPanePlace));
    ASSERT_NE(pane.EffectList(), nullptr);
    const auto& effects = TextEffectsOfKind(pane.textKind);
    ASSERT_GT(effects.size(), 2u);
    DragRow(pane.EffectList(), 2, board.Screen(board.Clip(2)));
    EXPECT_EQ(board.CaptionAt(2), effects[2].effectId);
    EXPECT_EQ(board.CaptionAt(1), -1);
    pane.DestroyWindow();
}
