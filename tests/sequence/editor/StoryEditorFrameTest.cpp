#include "Main/sequence/editor/EditorPanes.h"
#include "Main/sequence/editor/StoryEditorFrame.h"
#include "Main/sequence/editor/StoryEditorTabs.h"
#include "Main/sequence/editor/StoryExport.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "tests/support/TestResources.h"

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
    tabs->musicSource = [&asked] {
        ++asked;
        return std::vector<SMusicRecord>();
    };
    EXPECT_EQ(tabs->ApplyMusicList(&timeline), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(timeline.musicRefill, 1);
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
