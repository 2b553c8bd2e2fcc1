#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/ui/SaveMovieFile.h"
#include "Main/sequence/editor/EditorPanes.h"
#include "Main/sequence/editor/MusicPane.h"
#include "Main/sequence/editor/StoryEditorFrame.h"
#include "Main/sequence/editor/StoryEditorTabs.h"
#include "Main/sequence/editor/StoryExport.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"
#include "tests/support/ToneMeter.h"
#include "tests/support/WaveFile.h"

#include <gtest/gtest.h>

namespace {

struct SEditor
{
    CWnd parent;
    std::unique_ptr<CStoryEditorFrame> frame;

    SEditor(int width, int height)
    {
        SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
        TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
        parent.Create("", WS_POPUP, RECT{0, 0, width, height}, nullptr);
        frame = std::make_unique<CStoryEditorFrame>();
        RECT client{0, 0, width, height};
        frame->Create(&parent, WS_CHILD | WS_VISIBLE, &client);
    }
    ~SEditor()
    {
        frame.reset();
        parent.DestroyWindow();
        SetSkinLayoutFolder(nullptr);
    }
    static RECT Place(CWnd* window)
    {
        RECT r{};
        GetChildRect(window, &r);
        return r;
    }
};

} // namespace

TEST(StoryEditorFrame, ExportChecks)
{
    struct
    {
        bool busy;
        bool timeline;
        std::uint32_t ms;
        bool files;
        EStoryExportCheck expected;
    } const cases[] = {
        {true, true, 5000, true, EStoryExportCheck::Nothing},
        {false, false, 5000, true, EStoryExportCheck::Nothing},
        {false, true, 0, true, EStoryExportCheck::Nothing},
        {false, true, 7200000, true, EStoryExportCheck::Go},
        {false, true, 7200001, true, EStoryExportCheck::TooLong},
        {false, true, 7200001, false, EStoryExportCheck::TooLong},
        {false, true, 5000, false, EStoryExportCheck::MissingFiles},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckStoryExport(c.busy, c.timeline, c.ms, c.files), c.expected) << c.ms << " " << c.busy;
}

// The saved player size gives the player's pane its width and the upper area its height; a larger
// window goes to the tabs and the storyboard, the player keeps its size.
TEST(StoryEditorFrame, PlayerSizeAndResize)
{
    SEditor editor(1200, 820);
    ASSERT_NE(editor.frame->Player(), nullptr);
    editor.frame->SetSplitterPositions(465, 368);
    CPlayerHostPane* host = editor.frame->PlayerHost();
    const CLayoutGroup* strip = editor.frame->Player()->layout.FindGroup("PlayerContr");
    ASSERT_NE(strip, nullptr);
    RECT player = SEditor::Place(host);
    EXPECT_EQ(player.right - player.left, 465);
    RECT upper = SEditor::Place(editor.frame->UpperPane());
    EXPECT_EQ(upper.bottom - upper.top, 368 + strip->height + host->TopMargin());

    editor.parent.MoveWindow(0, 0, 1300, 900);
    editor.frame->MoveWindow(0, 0, 1300, 900);
    player = SEditor::Place(host);
    EXPECT_EQ(player.right - player.left, 465);
    upper = SEditor::Place(editor.frame->UpperPane());
    EXPECT_EQ(upper.bottom - upper.top, 368 + strip->height + host->TopMargin());
}

// One pane window at a time; the current tab is not made again; effect and transition share the
// transition pane in two modes.
TEST(StoryEditorFrame, TabsKeepOneLivePane)
{
    SEditor editor(1000, 720);
    CStoryEditorTabs* tabs = editor.frame->Tabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->CurrentTab(), kTabProject);
    EXPECT_EQ(tabs->LivePanes(), 1);
    EXPECT_EQ(tabs->PaneWindowsMade(), 1);
    tabs->SendMessage(WM_COMMAND, kTabProject, 0);
    EXPECT_EQ(tabs->PaneWindowsMade(), 1);
    tabs->SendMessage(WM_COMMAND, kTabTransition, 0);
    EXPECT_EQ(tabs->TransitionMode(), 1);
    CWnd* transitions = tabs->ShownPane();
    tabs->SendMessage(WM_COMMAND, kTabEffect, 0);
    EXPECT_EQ(tabs->TransitionMode(), 2);
    EXPECT_EQ(tabs->ShownPane(), transitions);
    EXPECT_EQ(tabs->PaneWindowsMade(), 3);
    EXPECT_EQ(tabs->LivePanes(), 1);
    for (UINT tab : {kTabMusic, kTabText, kTabProject}) {
        tabs->SendMessage(WM_COMMAND, tab, 0);
        EXPECT_EQ(tabs->CurrentTab(), tab);
        EXPECT_EQ(tabs->LivePanes(), 1);
    }
}

// The music track is laid again only when the timeline asks for it.
TEST(StoryEditorFrame, MusicListOnlyWhenChanged)
{
    SEditor editor(1000, 720);
    CStoryEditorTabs* tabs = editor.frame->Tabs();
    ASSERT_NE(tabs, nullptr);
    int asked = 0;
    tabs->musicSource = [&asked] {
        ++asked;
        return std::vector<SMusicRecord>{{"/nonexistent/a.mp3", 4000}};
    };
    CStoryTimeline timeline;
    timeline.musicRefill = 0;
    EXPECT_EQ(tabs->ApplyMusicList(&timeline), 0);
    EXPECT_EQ(asked, 0);
    timeline.musicRefill = 1;
    // Without an album to ask the track and the flag stay.
    tabs->musicSource = [&asked] {
        ++asked;
        return std::nullopt;
    };
    EXPECT_EQ(tabs->ApplyMusicList(&timeline), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(timeline.musicRefill, 1);
}

// A song unticked in the music list leaves the movie: with one of two songs unticked only the
// other plays under the pictures, with none ticked the movie is silent.
TEST(StoryEditorFrame, UntickedSongsLeaveTheMovie)
{
    CTempFolder folder;
    const std::string data = TestResources().dataFolder;
    TestResources().dataFolder = folder.Path();
    {
        SEditor editor(1000, 720);
        CStoryEditorTabs* tabs = editor.frame->Tabs();
        ASSERT_NE(tabs, nullptr);
        tabs->SelectTab(kTabMusic);
        CMusicPane* pane = tabs->MusicPane();
        ASSERT_NE(pane, nullptr);
        // One second each, laid end to end under three seconds of picture: high, low, high.
        const std::string high = folder.Path("high.wav"), low = folder.Path("low.wav");
        for (const auto& [path, hz] : {std::pair{high, 1000.0}, std::pair{low, 400.0}})
            WriteMonoWave(path, 44100, 44100, [hz = hz](std::uint32_t i) {
                return static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * i / 44100));
            });
        ASSERT_EQ(pane->AddFiles({high, low}), 2);
        pane->CheckAll();
        const std::string picture = folder.Path("p.jpg");
        RunCommand("ffmpeg -v error -threads 1 -f lavfi -i color=c=gray:size=320x240 -frames:v 1 " + ShellQuote(picture));
        CStoryTimeline timeline;
        auto clip = std::make_unique<CImageClip>(picture.c_str());
        clip->length = 3000;
        ASSERT_GE(timeline.InsertClip(std::move(clip), 0), 0);
        MediaFormat format;
        ASSERT_TRUE(MovieFormatOf(eMpegPresetVcd, eTvPal, &format));

        const struct
        {
            int untick; // the row unticked before this movie; -1 none
            bool highHeard, lowHeard;
        } steps[] = {{-1, true, true}, {0, false, true}, {1, false, false}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.untick);
            if (step.untick >= 0)
                pane->ToggleRow(step.untick);
            timeline.musicRefill = 1; // as the storyboard's own view is told by the pane
            EXPECT_EQ(tabs->ApplyMusicList(&timeline), 1);
            EXPECT_EQ(timeline.musicRefill, 0);
            const std::string movie = folder.Path("movie" + std::to_string(step.untick + 1) + ".mpg");
            ASSERT_EQ(SaveMovieFile(&timeline, format, eMpegPresetVcd, movie, nullptr), kMovieDone);
            const std::vector<std::int16_t> sound = DecodedSound(movie);
            ASSERT_GE(sound.size(), 2u * kToneMeterRate);
            double high = 0.0, low = 0.0;
            // Each second's middle, away from the joins.
            for (std::size_t second = 0; second < 3 && (second + 1) * kToneMeterRate <= sound.size(); ++second) {
                const std::size_t from = second * kToneMeterRate + kToneMeterRate / 5;
                high = std::max(high, ToneLevel(sound, from, kToneMeterRate * 3 / 5, 1000.0));
                low = std::max(low, ToneLevel(sound, from, kToneMeterRate * 3 / 5, 400.0));
            }
            EXPECT_EQ(high > 2000.0, step.highHeard) << high;
            EXPECT_EQ(low > 2000.0, step.lowHeard) << low;
            if (!step.highHeard && !step.lowHeard) {
                EXPECT_LT(PeakLevel(sound, 0, sound.size()), 64);
            }
        }
    }
    TestResources().dataFolder = data;
}

// Make movie lays the music again before its dialog; that is no change of the user's, so a
// cancelled dialog leaves no question about saving the storyboard at the close.
TEST(StoryEditorFrame, MusicLaidForTheMovieIsNoChange)
{
    SEditor editor(1000, 720);
    CStoryEditorTabs* tabs = editor.frame->Tabs();
    ASSERT_NE(tabs, nullptr);
    tabs->musicSource = [] { return std::vector<SMusicRecord>{{"/nonexistent/a.mp3", 4000}}; };
    for (std::uint8_t before : {0, 1}) {
        CStoryTimeline timeline;
        timeline.musicRefill = 1;
        timeline.modified = before;
        EXPECT_EQ(tabs->ApplyMusicList(&timeline), 1);
        EXPECT_EQ(timeline.musicRefill, 0);
        EXPECT_EQ(timeline.modified, before);
    }
}
