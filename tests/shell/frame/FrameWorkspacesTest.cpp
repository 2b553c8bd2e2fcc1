#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/AppMessages.h"
#include "Main/publish/OutputSetupPane.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/sequence/editor/EditorPanes.h"
#include "Main/sequence/editor/MusicPane.h"
#include "Main/sequence/editor/StoryEditorFrame.h"
#include "Main/sequence/editor/StoryEditorTabs.h"
#include "Main/sequence/export/MovieExportDlg.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/playerwindow/PlayerDisplayWnd.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/sequence/videotools/SnapshotSettings.h"
#include "Main/shell/frame/FrameSplitters.h"
#include "Main/shell/frame/MarginWnd.h"
#include "Main/shell/frame/TopRightBar.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/ui/controls/GraphButton.h"
#include "Platform/base/Folders.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/MenuBar.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/windows/Screen.h"
#include "tests/shell/start/StartedProgram.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ToneMeter.h"
#include "tests/support/WaveFile.h"

#include <QImage>
#include <QWidget>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// The program started with the frame's panes at hand.
class FrameWorkspaces : public CStartedProgram
{
protected:
    void SetUp() override
    {
        CStartedProgram::SetUp();
        CMainFrame::storyboardFactory = [this] {
            auto pane = std::make_unique<CFakeStoryboard>();
            pane->duration = storyDuration;
            pane->clips = storyClips;
            story = pane.get();
            return std::unique_ptr<CStoryboardPane>(std::move(pane));
        };
        ASSERT_TRUE(Start());
        frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
    }

    bool Enabled(const char* element) const
    {
        CLayoutElement* e = frame->Layout().FindElement(element);
        return e && e->enabled;
    }
    UINT MenuState(UINT id) const
    {
        CMenu* menu = GetMenu(frame->GetSafeHwnd());
        return menu ? menu->GetMenuState(id, MF_BYCOMMAND) : static_cast<UINT>(-1);
    }
    bool PopupGreyed(int position) const
    {
        CMenu* menu = GetMenu(frame->GetSafeHwnd());
        return menu && (menu->GetMenuState(static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED);
    }
    void Command(CWnd* window, UINT id) { window->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); }
    // The program started again when the last case closed its window.
    void RestartWhenClosed()
    {
        if (frame)
            return;
        ASSERT_TRUE(Restart());
        frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
    }

    // The browse workspace as at start: left pane, splitter and margin tiling the client area.
    void ExpectBrowsing()
    {
        const RECT client = Client(frame);
        EXPECT_TRUE(frame->LeftPane()->IsWindowVisible());
        EXPECT_TRUE(frame->MainSplitter()->IsWindowVisible());
        EXPECT_TRUE(frame->MarginWindow()->IsWindowVisible());
        EXPECT_EQ(Place(frame->LeftPane()).right, 220);
        EXPECT_EQ(Place(frame->MarginWindow()).left, 227);
        EXPECT_EQ(Place(frame->MarginWindow()).right, client.right);
        EXPECT_EQ(frame->TopRightBar()->GetParent(), frame);
        EXPECT_EQ(Place(frame->TopRightBar()).right, client.right);
        EXPECT_TRUE(frame->Layout().FindGroup("Main")->visible);
    }

    CMainFrame* frame = nullptr;
    CFakeStoryboard* story = nullptr;
    int storyDuration = 0;
    int storyClips = 0;
};

} // namespace

// The storyboard button opens the pane below the right pane with "StorySplit" between them, and
// closes an empty one again; one that holds clips only beeps. The button, menu item 1642 and the
// option follow.
TEST_F(FrameWorkspaces, StoryboardPaneOpensAndCloses)
{
    Command(frame, kFrameStoryboardButton);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    CMarginWnd* margin = frame->MarginWindow();
    ASSERT_NE(margin->StorySplitter(), nullptr);
    const RECT area = Client(margin);
    const RECT right = Place(frame->RightPane());
    const RECT bar = Place(margin->StorySplitter());
    const RECT pane = Place(frame->StoryboardPane());
    EXPECT_EQ(right.top, 0);
    EXPECT_EQ(bar.top, right.bottom);
    EXPECT_EQ(pane.top, bar.bottom);
    EXPECT_EQ(pane.bottom, area.bottom);
    EXPECT_EQ(pane.bottom - pane.top, frame->StoryboardPane()->layout.height);
    EXPECT_EQ(right.right, area.right - margin->BorderWidth());
    EXPECT_EQ(frame->Layout().FindControl("StoryBoard")->GetCheck(), 1);
    EXPECT_TRUE(MenuState(1642) & MF_CHECKED);
    EXPECT_EQ(theApp.appOptions->openStoryBoard, 1);

    // Opening again (the menu's New Storyboard) keeps the one pane and empties it.
    CStoryboardPane* first = frame->StoryboardPane();
    EXPECT_EQ(frame->OpenStoryboardPane(1, 1), 0);
    EXPECT_EQ(frame->StoryboardPane(), first);

    story->clips = 2;
    Command(frame, kFrameStoryboardButton);
    EXPECT_EQ(Witness().beeps, 1);
    EXPECT_NE(frame->StoryboardPane(), nullptr);

    story->clips = 0;
    Command(frame, kFrameStoryboardButton);
    EXPECT_EQ(frame->StoryboardPane(), nullptr);
    EXPECT_EQ(margin->StorySplitter(), nullptr);
    EXPECT_EQ(Place(frame->RightPane()).bottom, Client(margin).bottom);
    EXPECT_EQ(frame->Layout().FindControl("StoryBoard")->GetCheck(), 0);
    EXPECT_FALSE(MenuState(1642) & MF_CHECKED);
    EXPECT_EQ(theApp.appOptions->openStoryBoard, 0);
    EXPECT_TRUE(Witness().messages.empty()) << "an empty storyboard closes without a question";

    // The splitter's own close button closes it too.
    Command(frame, kFrameStoryboardButton);
    ASSERT_NE(margin->StorySplitter(), nullptr);
    Command(margin->StorySplitter(), 103);
    EXPECT_EQ(frame->StoryboardPane(), nullptr);
}

// "Split1"'s button collapses the left pane and the margin takes the width; "LeftToggle2" (and the
// menu's Navigation Pane) bring it back where it was.
TEST_F(FrameWorkspaces, LeftPaneCollapsesAndComesBack)
{
    EXPECT_TRUE(MenuState(1643) & MF_CHECKED);
    Command(frame->MainSplitter(), 101);
    EXPECT_FALSE(frame->LeftPane()->IsWindowVisible());
    EXPECT_FALSE(frame->MainSplitter()->IsWindowVisible());
    EXPECT_EQ(Place(frame->MarginWindow()).left, 0);
    EXPECT_EQ(Place(frame->MarginWindow()).right, Client(frame).right);
    EXPECT_TRUE(Enabled("LeftToggle2"));
    EXPECT_FALSE(Enabled("TagToggle2"));
    EXPECT_FALSE(MenuState(1643) & MF_CHECKED);

    Command(frame, kFrameLeftToggle);
    ExpectBrowsing();
    EXPECT_FALSE(Enabled("LeftToggle2"));
    EXPECT_TRUE(MenuState(1643) & MF_CHECKED);

    frame->OnMenuCommand(1643);
    EXPECT_FALSE(frame->LeftPane()->IsWindowVisible());
    frame->OnMenuCommand(1643);
    ExpectBrowsing();
}

// "Split2"'s button hides the information panel (the tree takes its place) and "TagToggle2" shows
// it again; "InfoWnd" follows both ways.
TEST_F(FrameWorkspaces, InfoPanelHidesAndComesBack)
{
    CLeftPane* left = frame->LeftPane();
    ASSERT_NE(left->Splitter(), nullptr);
    const RECT tree = Place(left->TreeArea());
    Command(left->Splitter(), 102);
    EXPECT_EQ(left->GetInfoPanelState(), 0);
    EXPECT_FALSE(left->InfoPanel()->IsWindowVisible());
    EXPECT_GT(Place(left->TreeArea()).bottom, tree.bottom);
    EXPECT_EQ(theApp.appOptions->infoWindow, 0);
    EXPECT_TRUE(Enabled("TagToggle2"));

    Command(frame, kFrameTagToggle);
    EXPECT_EQ(left->GetInfoPanelState(), 1);
    EXPECT_TRUE(left->InfoPanel()->IsWindowVisible());
    EXPECT_EQ(Place(left->TreeArea()).bottom, tree.bottom);
    EXPECT_EQ(theApp.appOptions->infoWindow, 1);
    EXPECT_FALSE(Enabled("TagToggle2"));
}

// The output window covers the client area above the "Bottom" strip with the top right bar on it,
// the browse panes hidden and the menus greyed; its close button brings browsing back as it was.
TEST_F(FrameWorkspaces, OutputWindowReplacesBrowsingAndReturns)
{
    frame->OnMenuCommand(1653);
    COutputSetupPane* output = frame->OutputWindow();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetOutputKind(), 0);
    EXPECT_EQ(output->GetOutputOption(), 0);
    const RECT client = Client(frame);
    const RECT place = Place(output);
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(place.right, client.right);
    EXPECT_EQ(place.bottom, client.bottom - frame->Layout().FindGroup("Bottom")->height);
    EXPECT_EQ(frame->TopRightBar()->GetParent(), output);
    EXPECT_FALSE(frame->LeftPane()->IsWindowVisible());
    EXPECT_FALSE(frame->MarginWindow()->IsWindowVisible());
    EXPECT_FALSE(frame->Layout().FindGroup("Main")->visible);
    for (int popup : {1, 2, 3, 5})
        EXPECT_TRUE(PopupGreyed(popup)) << popup;
    EXPECT_FALSE(PopupGreyed(4));

    // The print command while it is open only changes its print size.
    frame->OnMenuCommand(1651);
    EXPECT_EQ(frame->OutputWindow(), output);
    EXPECT_EQ(output->GetPrintSizeKey(), 2);

    Command(output, 101);
    Pump();
    EXPECT_EQ(frame->OutputWindow(), nullptr);
    ExpectBrowsing();
    for (int popup : {1, 2, 3, 4, 5})
        EXPECT_FALSE(PopupGreyed(popup)) << popup;
}

// The storyboard editor needs a storyboard that lasts; it hides the storyboard pane with the rest
// of the browse workspace, and gives it its view back on return.
TEST_F(FrameWorkspaces, StoryboardEditorNeedsAStoryboard)
{
    frame->OpenVideoEditWindow();
    EXPECT_EQ(frame->VideoEditor(), nullptr);
    EXPECT_EQ(Witness().beeps, 1);

    storyDuration = 4000;
    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    frame->OpenVideoEditWindow();
    ASSERT_NE(frame->VideoEditor(), nullptr);
    EXPECT_EQ(Place(frame->VideoEditor()).right, Client(frame).right);
    EXPECT_EQ(Place(frame->VideoEditor()).bottom, Client(frame).bottom);
    EXPECT_FALSE(frame->StoryboardPane()->IsWindowVisible());
    EXPECT_EQ(frame->TopRightBar()->GetParent(), frame->VideoEditor());
    EXPECT_EQ(frame->OpenStoryboardPane(1, 0), 0) << "no storyboard pane while the editor is open";

    Command(frame->VideoEditor(), 101);
    Pump();
    EXPECT_EQ(frame->VideoEditor(), nullptr);
    EXPECT_EQ(story->adopted, 1);
    EXPECT_TRUE(frame->StoryboardPane()->IsWindowVisible());
    EXPECT_EQ(frame->TopRightBar()->GetParent(), frame);
}

// Back keeps the player's video size, as the user left it, for the next opening of the editor (the
// window's width leaves the player's width to the layout here; the height follows the settings).
TEST_F(FrameWorkspaces, EditorBackKeepsThePlayerSize)
{
    storyDuration = 4000;
    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    CStoryProjectSettings& settings = frame->StoryboardPane()->View()->settings;
    settings.PlayerWidth = 300;
    settings.PlayerHeight = 280;
    frame->OpenVideoEditWindow();
    ASSERT_NE(frame->VideoEditor(), nullptr);
    EXPECT_EQ(Client(frame->VideoEditor()->Player()->GetDisplay()).bottom, 280);

    // The splitter dragged: a taller video area.
    frame->VideoEditor()->SetSplitterPositions(360, 330);
    const RECT shown = Client(frame->VideoEditor()->Player()->GetDisplay());
    EXPECT_EQ(shown.bottom, 330);
    Command(frame->VideoEditor(), 101);
    Pump();
    ASSERT_EQ(frame->VideoEditor(), nullptr);
    EXPECT_EQ(settings.PlayerWidth, shown.right);
    EXPECT_EQ(settings.PlayerHeight, shown.bottom);

    frame->OpenVideoEditWindow();
    ASSERT_NE(frame->VideoEditor(), nullptr);
    const RECT again = Client(frame->VideoEditor()->Player()->GetDisplay());
    EXPECT_EQ(again.right, shown.right);
    EXPECT_EQ(again.bottom, shown.bottom);
    Command(frame->VideoEditor(), 101);
    Pump();
}

// The video's right-click rows size the editor's video area to the engine's output size and to
// twice it (the height: the window's width leaves the player's width to the layout here).
TEST_F(FrameWorkspaces, VideoSizeRowsSizeTheEditorsPlayer)
{
    storyDuration = 4000;
    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    frame->OpenVideoEditWindow();
    ASSERT_NE(frame->VideoEditor(), nullptr);
    CPlayerControlBar* player = frame->VideoEditor()->Player();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetEngine(), nullptr);
    int width = 0, height = 0;
    player->GetEngine()->GetOutputSize(&width, &height);
    ASSERT_GT(height, 0);
    // The size and twice it, as far as the splitters' limits let the video area go.
    const auto heightAt = [&](int w, int h) {
        frame->VideoEditor()->SetSplitterPositions(w, h);
        return Client(player->GetDisplay()).bottom;
    };
    const LONG once = heightAt(width, height), twice = heightAt(2 * width, 2 * height);
    ASSERT_GT(twice, once);
    const LONG between = heightAt(width * 3 / 2, height * 3 / 2);
    ASSERT_NE(between, once);
    ASSERT_NE(between, twice);
    player->GetDisplay()->SendMessage(WM_COMMAND, 14023, 0);
    EXPECT_EQ(Client(player->GetDisplay()).bottom, once);
    player->GetDisplay()->SendMessage(WM_COMMAND, 14024, 0);
    EXPECT_EQ(Client(player->GetDisplay()).bottom, twice);
    Command(frame->VideoEditor(), 101);
    Pump();
}

// The video's "Take a Snapshot" in the storyboard editor: after the settings dialog's OK the frame the
// player shows is saved as a JPEG in the snapshot folder and joins the library; cancelled, nothing.
TEST_F(FrameWorkspaces, EditorSnapshotJoinsTheLibrary)
{
    storyDuration = 4000;
    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    const std::string picture = m_home.Path("still.jpg");
    QImage still(320, 240, QImage::Format_RGB32);
    still.fill(QColor(40, 160, 90));
    ASSERT_TRUE(still.save(QString::fromStdString(picture), "JPEG", 95));
    CStoryTimeline* timeline = frame->StoryboardPane()->View()->GetTimeline();
    auto clip = std::make_unique<CImageClip>(picture.c_str());
    clip->length = 4000;
    timeline->InsertClip(std::move(clip), 0);
    timeline->UpdateLength();
    frame->OpenVideoEditWindow();
    CStoryEditorFrame* editor = frame->VideoEditor();
    ASSERT_NE(editor, nullptr);
    const std::string folder = m_home.Path("snaps");
    fs::create_directories(folder);
    SSnapshotSettings settings;
    settings.savePath = folder;
    settings.showDialog = 1;
    ASSERT_EQ(SaveSnapshotSettings(SnapshotOptionsPath(), settings), 1);
    int asked = 0, answer = IDOK;
    editor->askSnapshotSettings = [&](CWnd*) {
        ++asked;
        return answer;
    };
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().string());
        return names;
    };
    ASSERT_EQ(editor->Player()->SeekTo(1000, 1), 1);
    editor->Player()->GetDisplay()->SendMessage(WM_COMMAND, 14025, 0);
    EXPECT_EQ(asked, 1);
    const std::vector<std::string> made = files();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_GE(g_mediaLibrary->FindMedia(made[0].c_str()), 0) << "the snapshot joins the library";
    QImage saved(QString::fromStdString(made[0]));
    ASSERT_FALSE(saved.isNull());
    const QColor middle = saved.pixelColor(saved.width() / 2, saved.height() / 2);
    EXPECT_NEAR(middle.red(), 40, 12);
    EXPECT_NEAR(middle.green(), 160, 12);
    EXPECT_NEAR(middle.blue(), 90, 12);

    answer = IDCANCEL;
    editor->Player()->GetDisplay()->SendMessage(WM_COMMAND, 14025, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(files().size(), 1u);
    Command(editor, 101);
    Pump();
}

namespace {

// The files the storyboard's music track plays, and whether the track covers the storyboard.
std::set<std::string> MusicFiles(CStoryTimeline& timeline, bool* covers)
{
    std::set<std::string> files;
    for (const auto& clip : *timeline.GetTrack(kMusicTrack))
        files.insert(static_cast<CAudioFileClip&>(*clip).GetPath());
    *covers = timeline.GetMusicLength() >= timeline.GetDuration();
    return files;
}

} // namespace

// A project saved with its music opens with that music, though another project's music was checked
// since: on the storyboard, checked in the editor's music pane, and laid again by the editor for the
// movie (on entering it and at Make movie), whether opened in the editor or in the main window.
TEST_F(FrameWorkspaces, AReopenedProjectKeepsItsOwnMusic)
{
    storyDuration = 12000; // the editor opens on a storyboard that holds something
    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    CStoryboardView* view = frame->StoryboardPane()->View();
    CStoryTimeline* timeline = view->GetTimeline();
    const std::string picture = m_home.Path("still.jpg");
    QImage still(160, 120, QImage::Format_RGB32);
    still.fill(QColor(200, 80, 40));
    ASSERT_TRUE(still.save(QString::fromStdString(picture), "JPEG", 90));
    const auto fill = [&](int clips) {
        for (int k = 0; k < clips; ++k) {
            auto clip = std::make_unique<CImageClip>(picture.c_str());
            clip->length = 4000;
            timeline->InsertClip(std::move(clip), timeline->GetClipCount());
        }
        timeline->UpdateLength();
    };
    const std::string x = m_home.Path("x.wav"), y = m_home.Path("y.wav");
    // Square waves of two pitches, 3 s at 8 kHz.
    const auto tone = [](std::uint32_t period) {
        return [period](std::uint32_t i) { return static_cast<std::int16_t>(i % period < period / 2 ? 8000 : -8000); };
    };
    WriteMonoWave(x, 8000, 24000, tone(20));
    WriteMonoWave(y, 8000, 24000, tone(8));
    const std::string a = m_home.Path("a.hws"), b = m_home.Path("b.hws");
    std::string error;
    bool covers = false;
    // The music the editor lays for the movie, as Make movie does.
    const auto laidForTheMovie = [&] {
        CStoryEditorTabs* tabs = frame->VideoEditor()->Tabs();
        tabs->ApplyMusicList(timeline);
        return MusicFiles(*timeline, &covers);
    };
    const auto checked = [&] {
        std::vector<std::string> paths;
        for (const SAlbumEntry& entry : frame->VideoEditor()->Tabs()->MusicPane()->Album().Entries())
            if (entry.checked)
                paths.push_back(entry.path);
        return paths;
    };

    // Project A with X.
    fill(3);
    frame->OpenVideoEditWindow();
    ASSERT_NE(frame->VideoEditor(), nullptr);
    CStoryEditorTabs* tabs = frame->VideoEditor()->Tabs();
    tabs->SelectTab(kTabMusic);
    CMusicPane* pane = tabs->MusicPane();
    ASSERT_EQ(pane->AddFiles({x, y}), 2);
    pane->ToggleRow(0);
    EXPECT_EQ(laidForTheMovie(), std::set<std::string>{x});
    ASSERT_EQ(view->SaveProject(a.c_str(), &error), 1) << error;
    // Project B with Y alone.
    view->ClearAll();
    fill(1);
    pane->ToggleRow(0);
    pane->ToggleRow(1);
    EXPECT_EQ(laidForTheMovie(), std::set<std::string>{y});
    ASSERT_EQ(view->SaveProject(b.c_str(), &error), 1) << error;

    // A opened in the editor.
    ASSERT_EQ(view->LoadProject(a.c_str(), &error), 1) << error;
    EXPECT_EQ(timeline->GetClipCount(), 3);
    EXPECT_EQ(MusicFiles(*timeline, &covers), std::set<std::string>{x});
    EXPECT_TRUE(covers);
    EXPECT_EQ(checked(), std::vector<std::string>{x});
    EXPECT_EQ(pane->List()->GetCheck(0), TRUE);
    EXPECT_EQ(pane->List()->GetCheck(1), FALSE);
    timeline->musicRefill = 1;
    EXPECT_EQ(laidForTheMovie(), std::set<std::string>{x});
    EXPECT_TRUE(covers);

    // B, then A, opened in the main window; the editor, opened on A, lays A's music.
    frame->SendMessage(UM_CLOSE_MODE);
    Pump();
    ASSERT_EQ(frame->VideoEditor(), nullptr);
    ASSERT_EQ(view->LoadProject(b.c_str(), &error), 1) << error;
    EXPECT_EQ(MusicFiles(*timeline, &covers), std::set<std::string>{y});
    ASSERT_EQ(view->LoadProject(a.c_str(), &error), 1) << error;
    EXPECT_EQ(MusicFiles(*timeline, &covers), std::set<std::string>{x});
    frame->OpenVideoEditWindow();
    ASSERT_NE(frame->VideoEditor(), nullptr);
    EXPECT_EQ(timeline->musicRefill, 1) << "the editor lays the music again for its movie";
    EXPECT_EQ(laidForTheMovie(), std::set<std::string>{x});
    EXPECT_TRUE(covers);
    EXPECT_EQ(checked(), std::vector<std::string>{x});
    frame->SendMessage(UM_CLOSE_MODE);
    Pump();
}

namespace {

// Answers Make movie's dialog as the user does, on a timer of its own (the handler that presses OK
// runs the export, and a timer does not fire again inside its own handler): a VCD to the file;
// when the dialog is still up after OK (it refused the file), it is cancelled.
class CExportAnswer
{
public:
    explicit CExportAnswer(std::string movie)
        : m_movie(std::move(movie))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(5);
    }
    bool started = false;

private:
    void Answer()
    {
        auto* dialog = dynamic_cast<CExportDlg*>(GetActiveModalWindow());
        if (!dialog)
            return;
        if (started) {
            dialog->PostMessage(WM_COMMAND, IDCANCEL);
            return;
        }
        started = true;
        auto* disc = dynamic_cast<CComboBox*>(dialog->GetDlgItem(4304));
        ASSERT_NE(disc, nullptr);
        disc->SetCurSel(1);
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(4304, CBN_SELCHANGE), 0);
        dialog->SetDlgItemText(4310, m_movie.c_str());
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    }

    std::string m_movie;
    QTimer m_timer;
};

} // namespace

// What may end the editor or the program while Make movie writes its movie leaves the windows it
// works in alone and never ends the program without a word. The dialog's cancel (Escape, or what a
// logout's signal sends the innermost modal window) stops the movie as cancelled; the editor's Back
// waits for the movie, which is saved, and leaves the editor afterwards; the window's close (the
// close box, File > Exit) asks first: Yes stops the movie and the window closes once the export is
// over, No lets the movie be saved and keeps the program; a logout's signal stops the movie without
// a question, and the window closes. The partial file goes each time a movie stops, and the user
// is told.
TEST_F(FrameWorkspaces, MakeMovieOutlivesWhatComesWhileItWrites)
{
    const std::string picture = m_home.Path("still.jpg");
    QImage still(320, 240, QImage::Format_RGB32);
    still.fill(QColor(30, 90, 200));
    ASSERT_TRUE(still.save(QString::fromStdString(picture), "JPEG", 90));
    std::vector<std::string> revealed;
    char cancelled[260];
    theApp.LoadUIString(14093, cancelled);

    const std::string stopQuestion = theApp.LoadUIString(17528, nullptr);
    struct SCase
    {
        const char* name;
        std::function<void()> meanwhile;
        bool movieSaved, editorLeft, programClosed;
        int closeAnswer; // the answer to the close's question; 0: it must not come
    };
    const SCase cases[] = {
        {"the dialog's cancel", [] { CWnd::InnermostModalLoop()->PostMessage(WM_COMMAND, IDCANCEL); }, false, false, false,
         0},
        {"the editor's Back", [this] { frame->VideoEditor()->SendMessage(WM_COMMAND, MAKEWPARAM(101, BN_CLICKED)); },
         true, true, false, 0},
        {"the window's close, answered No", [this] { frame->SendMessage(WM_CLOSE); }, true, false, false, IDNO},
        {"the window's close, answered Yes", [this] { frame->SendMessage(WM_CLOSE); }, false, false, true, IDYES},
        {"File > Exit, answered Yes", [this] { frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0); }, false,
         false, true, IDYES},
        {"a logout's signal",
         [] {
             CloseMainWindowOnSignals();
             std::raise(SIGTERM);
         },
         false, false, true, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(RestartWhenClosed());
        storyDuration = 10000;
        if (!frame->StoryboardPane()) {
            ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
        }
        CStoryTimeline* timeline = frame->StoryboardPane()->View()->GetTimeline();
        if (timeline->GetClipCount() == 0) {
            auto clip = std::make_unique<CImageClip>(picture.c_str());
            clip->length = 10000;
            timeline->InsertClip(std::move(clip), 0);
            timeline->UpdateLength();
        }
        SMovieExportHost host;
        host.reveal = [&revealed](const std::string& path) { revealed.push_back(path); };
        SetMovieExportHost(host);
        frame->OpenVideoEditWindow();
        CStoryEditorFrame* editor = frame->VideoEditor();
        ASSERT_NE(editor, nullptr);
        const std::string folder = m_home.Path(c.name);
        fs::create_directories(folder);
        const std::string movie = folder + "/movie.mpg";
        // The dialog answered; then, while the export writes into its temporary file beside the
        // movie, what the case does.
        CExportAnswer user(movie);
        bool done = false;
        QTimer meanwhile;
        QObject::connect(&meanwhile, &QTimer::timeout, [&] {
            if (user.started && !done && !fs::is_empty(folder)) {
                done = true;
                c.meanwhile();
            }
        });
        meanwhile.start(5);
        Witness().messages.clear();
        int asked = 0;
        Witness().answer = [&](const std::string& text, UINT) {
            if (text != stopQuestion)
                return IDOK;
            ++asked;
            return c.closeAnswer;
        };
        revealed.clear();
        editor->SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED));
        meanwhile.stop();
        ASSERT_TRUE(done) << "it came while the movie was written";
        EXPECT_EQ(GetMainFrame(), frame) << "the frame outlives the export";
        EXPECT_EQ(frame->VideoEditor(), editor) << "the editor outlives the export";
        EXPECT_EQ(asked, c.closeAnswer ? 1 : 0) << "the close asks; nothing else does";
        Witness().answer = nullptr;
        std::erase_if(Witness().messages, [&](const SShownMessage& m) { return m.text == stopQuestion; });
        ASSERT_EQ(Witness().messages.size(), 1u);
        if (c.movieSaved) {
            EXPECT_NE(Witness().messages[0].text.find(movie), std::string::npos) << "the saved movie is named";
            EXPECT_EQ(revealed, std::vector<std::string>{movie});
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
            EXPECT_GT(fs::file_size(movie), 100000u);
        } else {
            EXPECT_EQ(Witness().messages[0].text, cancelled);
            EXPECT_TRUE(fs::is_empty(folder)) << "no movie, whole or partial";
        }
        if (c.programClosed) {
            ASSERT_TRUE(PumpMessagesUntil([] { return GetMainFrame() == nullptr; }, 5000)) << "then it closes";
            frame = nullptr;
            continue;
        }
        Pump(300);
        EXPECT_EQ(frame->VideoEditor() == nullptr, c.editorLeft);
        if (frame->VideoEditor())
            frame->SendMessage(UM_CLOSE_MODE);
        ASSERT_EQ(frame->VideoEditor(), nullptr);
    }
}

// Make movie failing at each stage keeps the program and the editor, and says why once: a folder
// that cannot be made (the dialog stays for another), a disk too small for the movie (with the
// system's reason), the user's own cancel on the progress window. No partial file stays.
TEST_F(FrameWorkspaces, MakeMovieFailingAtEachStageSaysWhy)
{
    storyDuration = 10000;
    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    CStoryTimeline* timeline = frame->StoryboardPane()->View()->GetTimeline();
    const std::string picture = m_home.Path("still.jpg");
    QImage still(320, 240, QImage::Format_RGB32);
    still.fill(QColor(200, 200, 40));
    ASSERT_TRUE(still.save(QString::fromStdString(picture), "JPEG", 90));
    auto clip = std::make_unique<CImageClip>(picture.c_str());
    clip->length = 10000;
    timeline->InsertClip(std::move(clip), 0);
    timeline->UpdateLength();
    SMovieExportHost host;
    host.reveal = [](const std::string&) { ADD_FAILURE() << "no movie is shown"; };
    SetMovieExportHost(host);
    const std::string aFile = m_home.Path("a file");
    std::ofstream(aFile) << "not a folder";
    const auto text = [](unsigned id) {
        char buffer[260];
        return std::string(theApp.LoadUIString(id, buffer));
    };

    struct SCase
    {
        const char* name;
        std::string folder;
        rlim_t fileSizeLimit; // 0: none
        bool userCancels;
        std::string message; // what the one message begins with
    };
    const SCase cases[] = {
        {"a folder that cannot be made", aFile + "/movies", 0, false, text(14090)},
        {"a disk too small for the movie", m_home.Path("small"), 64 * 1024, false, text(14091) + "\n\nFile too large"},
        {"the user's cancel", m_home.Path("cancelled"), 0, true, text(14093)},
    };
    frame->OpenVideoEditWindow();
    CStoryEditorFrame* editor = frame->VideoEditor();
    ASSERT_NE(editor, nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::create_directories(c.folder, ignored);
        const std::string movie = c.folder + "/movie.mpg";
        CExportAnswer user(movie);
        bool escaped = false;
        QTimer progress;
        // Escape on the progress window (which holds the mouse), and Yes to its question.
        QObject::connect(&progress, &QTimer::timeout, [&] {
            if (!c.userCancels || escaped || !user.started || fs::is_empty(c.folder))
                return;
            if (CWnd* popup = CWnd::GetCapture()) {
                escaped = true;
                popup->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
            }
        });
        Witness().answer = [](const std::string&, UINT type) { return (type & 0xF) == MB_YESNO ? IDYES : IDOK; };
        progress.start(5);
        Witness().messages.clear();
        {
            std::unique_ptr<CFileSizeLimit> limit;
            if (c.fileSizeLimit) {
                limit = std::make_unique<CFileSizeLimit>(c.fileSizeLimit);
                ASSERT_TRUE(limit->Active());
            }
            editor->SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED));
        }
        progress.stop();
        Witness().answer = nullptr;
        EXPECT_EQ(GetMainFrame(), frame);
        EXPECT_EQ(frame->VideoEditor(), editor);
        EXPECT_EQ(escaped, c.userCancels);
        std::vector<std::string> shown;
        for (const SShownMessage& m : Witness().messages)
            if ((m.type & 0xF) != MB_YESNO)
                shown.push_back(m.text);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].substr(0, c.message.size()), c.message);
        EXPECT_FALSE(fs::exists(movie));
        if (fs::is_directory(c.folder)) {
            EXPECT_TRUE(fs::is_empty(c.folder)) << "no partial file";
        }
    }
    frame->SendMessage(UM_CLOSE_MODE);
}

// Songs of the music pane a movie cannot play are left out of Make movie's movie, each named with
// its reason before it is made: files that became, after they were added, a WAV of 2^31 Hz or of
// 0 Hz (rates the decoder cannot even hold) or no sound at all, and a WAV of 400 kHz. The movie is
// made with the song it can play, silent where the others would play, and decodes without an
// error. Before, the first song failed the whole movie with a message that named nothing.
TEST_F(FrameWorkspaces, MakeMovieLeavesOutSongsItCannotPlay)
{
    storyDuration = 4000;
    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    CStoryTimeline* timeline = frame->StoryboardPane()->View()->GetTimeline();
    const std::string picture = m_home.Path("still.jpg");
    QImage still(320, 240, QImage::Format_RGB32);
    still.fill(QColor(60, 160, 90));
    ASSERT_TRUE(still.save(QString::fromStdString(picture), "JPEG", 90));
    auto clip = std::make_unique<CImageClip>(picture.c_str());
    clip->length = 4000;
    timeline->InsertClip(std::move(clip), 0);
    timeline->UpdateLength();
    const auto sine = [](std::uint32_t i) { return static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 22050)); };
    // The songs in the order they are laid, each a good WAV of its length (ms) when it is added.
    struct SSong
    {
        std::string path;
        std::uint32_t ms;
        std::string reason; // empty: the song the movie plays
    };
    const std::vector<SSong> songs = {
        {m_home.Path("two to the 31.wav"), 800, FormatUiText(17523, "2147483648")},
        {m_home.Path("fast.wav"), 500, FormatUiText(17523, "400000")},
        {m_home.Path("zero.wav"), 500, FormatUiText(17523, "0")},
        {m_home.Path("words.wav"), 500, FormatUiText(17522, "")},
        {m_home.Path("tone.wav"), 2000, ""},
    };
    for (const SSong& song : songs)
        WriteMonoWave(song.path, song.path == songs[1].path ? 400000 : 22050,
                      (song.path == songs[1].path ? 400000 : 22050) * song.ms / 1000, sine);
    SMovieExportHost host;
    host.reveal = [](const std::string&) {};
    SetMovieExportHost(host);
    frame->OpenVideoEditWindow();
    CStoryEditorFrame* editor = frame->VideoEditor();
    ASSERT_NE(editor, nullptr);
    editor->Tabs()->SelectTab(kTabMusic);
    CMusicPane* pane = editor->Tabs()->MusicPane();
    std::vector<std::string> paths;
    for (const SSong& song : songs)
        paths.push_back(song.path);
    ASSERT_EQ(pane->AddFiles(paths), static_cast<int>(songs.size()));
    for (int row = 0; row < static_cast<int>(songs.size()); ++row)
        pane->ToggleRow(row);
    WriteMonoWave(songs[0].path, 0x80000000u, 22050 * songs[0].ms / 1000, sine);
    WriteMonoWave(songs[2].path, 0, 22050 * songs[2].ms / 1000, sine);
    std::ofstream(songs[3].path) << "Not a song, only words.\n";

    const std::string movie = m_home.Path("movie.mpg");
    CExportAnswer user(movie);
    Witness().messages.clear();
    editor->SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED));
    ASSERT_EQ(Witness().messages.size(), 2u);
    const std::string& warning = Witness().messages[0].text;
    for (const SSong& song : songs) {
        SCOPED_TRACE(song.path);
        if (song.reason.empty())
            EXPECT_EQ(warning.find(song.path), std::string::npos) << "the song it plays is not named";
        else
            EXPECT_NE(warning.find("\n" + song.path + ": " + song.reason), std::string::npos) << warning;
    }
    EXPECT_NE(Witness().messages[1].text.find(movie), std::string::npos) << "the movie was saved";

    int status = 0;
    const std::string errors = RunCommand("ffmpeg -v error -xerror -threads 1 -i " + ShellQuote(movie) + " -f null - 2>&1", &status);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(errors, "");
    // Silent for the 2.3 s of the songs left out, then the tone.
    const std::vector<std::int16_t> sound = DecodedSound(movie);
    ASSERT_GE(sound.size(), std::size_t(kToneMeterRate * 39 / 10));
    EXPECT_LT(PeakLevel(sound, kToneMeterRate / 10, kToneMeterRate * 21 / 10), 100);
    EXPECT_GT(ToneLevel(sound, kToneMeterRate * 26 / 10, kToneMeterRate, 440), 2000);
    frame->SendMessage(UM_CLOSE_MODE);
}

// A ticked song whose file is gone by the time the movie is made is named before it is made, with
// the other songs the movie cannot play, and the movie is silent where it would play while the
// other songs keep their times; also when it is the only song. Before, the song was dropped
// before the check, the songs after it moved forward and a lone song left a silent movie without
// a word. A song gone before the music list is read again (the program started anew) stays in the
// list, named missing, with the ticks where the user put them, and is there as before once its
// file is back: the list had dropped it, moved its tick to the next song and deleted it for good.
TEST_F(FrameWorkspaces, MakeMovieNamesATickedSongWhoseFileIsGone)
{
    const auto sine = [](std::uint32_t i) { return static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 22050)); };
    enum class EGone { No, WhileRunning, BeforeTheListIsRead };
    struct SSong
    {
        const char* name;
        std::uint32_t ms;
        EGone gone;
    };
    const struct
    {
        const char* name;
        std::vector<SSong> songs; // laid in this order from the start of the movie
    } cases[] = {
        {"between two songs", {{"first.wav", 1000, EGone::No}, {"gone.wav", 1000, EGone::WhileRunning}, {"last.wav", 2000, EGone::No}}},
        {"the only song", {{"lone.wav", 4000, EGone::WhileRunning}}},
        {"gone across a restart",
         {{"before.wav", 1000, EGone::No}, {"away.wav", 1000, EGone::BeforeTheListIsRead}, {"after.wav", 2000, EGone::No}}},
    };
    const std::string picture = m_home.Path("still.jpg");
    QImage still(320, 240, QImage::Format_RGB32);
    still.fill(QColor(60, 160, 90));
    ASSERT_TRUE(still.save(QString::fromStdString(picture), "JPEG", 90));
    // The storyboard of the still and its editor on the music tab.
    const auto openEditor = [&]() -> CMusicPane* {
        SMovieExportHost host;
        host.reveal = [](const std::string&) {};
        SetMovieExportHost(host);
        storyDuration = 4000;
        // A start after a close with the pane open opens it again.
        if (!frame->StoryboardPane()) {
            EXPECT_EQ(frame->OpenStoryboardPane(1, 0), 1);
        }
        if (!frame->StoryboardPane())
            return nullptr;
        CStoryTimeline* timeline = frame->StoryboardPane()->View()->GetTimeline();
        if (timeline->GetClipCount() == 0) {
            auto clip = std::make_unique<CImageClip>(picture.c_str());
            clip->length = 4000;
            timeline->InsertClip(std::move(clip), 0);
            timeline->UpdateLength();
        }
        frame->OpenVideoEditWindow();
        CStoryEditorFrame* editor = frame->VideoEditor();
        if (!editor)
            return nullptr;
        editor->Tabs()->SelectTab(kTabMusic);
        return editor->Tabs()->MusicPane();
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMusicPane* pane = openEditor();
        ASSERT_NE(pane, nullptr);
        // The rows of the songs, ticked as the user ticks them, after the rows an earlier case left.
        const int first = pane->List()->GetItemCount();
        std::vector<std::string> paths;
        for (const SSong& song : c.songs) {
            paths.push_back(m_home.Path(std::to_string(made) + song.name));
            WriteMonoWave(paths.back(), 22050, 22050 * song.ms / 1000, sine);
        }
        for (int row = 0; row < first; ++row)
            if (pane->Album().Entries()[static_cast<std::size_t>(row)].checked)
                pane->ToggleRow(row);
        ASSERT_EQ(pane->AddFiles(paths), static_cast<int>(paths.size()));
        for (int row = first; row < first + static_cast<int>(paths.size()); ++row)
            pane->ToggleRow(row);
        bool restart = false;
        for (std::size_t k = 0; k < c.songs.size(); ++k) {
            if (c.songs[k].gone != EGone::No) {
                ASSERT_TRUE(fs::remove(paths[k]));
            }
            restart = restart || c.songs[k].gone == EGone::BeforeTheListIsRead;
        }
        if (restart) {
            // The program ends and starts again: the list is read from its file without the song's.
            frame->SendMessage(UM_CLOSE_MODE);
            frame->SendMessage(WM_CLOSE);
            ASSERT_TRUE(PumpMessagesUntil([] { return GetMainFrame() == nullptr; }, 5000));
            frame = nullptr;
            ASSERT_NO_FATAL_FAILURE(RestartWhenClosed());
            pane = openEditor();
            ASSERT_NE(pane, nullptr);
            ASSERT_EQ(pane->List()->GetItemCount(), first + static_cast<int>(paths.size())) << "no entry dropped";
            for (int row = 0; row < pane->List()->GetItemCount(); ++row) {
                const bool ours = row >= first;
                EXPECT_EQ(pane->List()->GetCheck(row) != FALSE, ours) << "the ticks where the user put them: row " << row;
                EXPECT_EQ(pane->Album().Entries()[static_cast<std::size_t>(row)].checked, ours) << row;
            }
            for (std::size_t k = 0; k < c.songs.size(); ++k) {
                const int row = first + static_cast<int>(k);
                const std::string name = fs::path(paths[k]).filename().string();
                EXPECT_EQ(pane->List()->GetItemText(row, 0),
                          c.songs[k].gone == EGone::No ? name : FormatUiText(17527, name));
            }
        }
        CStoryEditorFrame* editor = frame->VideoEditor();
        ASSERT_NE(editor, nullptr);

        const std::string movie = m_home.Path("movie" + std::to_string(made++) + ".mpg");
        CExportAnswer user(movie);
        Witness().messages.clear();
        editor->SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED));
        ASSERT_EQ(Witness().messages.size(), 2u);
        const std::string& warning = Witness().messages[0].text;
        EXPECT_EQ(warning.rfind(FormatUiText(17520, ""), 0), 0u) << warning;
        for (std::size_t k = 0; k < c.songs.size(); ++k) {
            SCOPED_TRACE(paths[k]);
            if (c.songs[k].gone != EGone::No)
                EXPECT_NE(warning.find("\n" + paths[k] + ": " + UiText(17521)), std::string::npos) << warning;
            else
                EXPECT_EQ(warning.find(paths[k]), std::string::npos) << "a song it plays is not named";
        }
        EXPECT_NE(Witness().messages[1].text.find(movie), std::string::npos) << "the movie was saved";

        // Each song's stretch of the movie: the tone where its file plays, silence where it is gone.
        const std::vector<std::int16_t> sound = DecodedSound(movie);
        ASSERT_GE(sound.size(), std::size_t(kToneMeterRate * 39 / 10));
        std::size_t at = 0;
        for (const SSong& song : c.songs) {
            SCOPED_TRACE(song.name);
            const std::size_t length = kToneMeterRate * song.ms / 1000;
            const std::size_t from = at + kToneMeterRate / 8, count = length - kToneMeterRate / 4;
            if (song.gone != EGone::No)
                EXPECT_LT(PeakLevel(sound, from, count), 100);
            else
                EXPECT_GT(ToneLevel(sound, from, count, 440), 2000);
            at += length;
        }
        if (restart) {
            // The file back, the song is in the list again under its own name, still ticked.
            for (std::size_t k = 0; k < c.songs.size(); ++k)
                if (c.songs[k].gone != EGone::No)
                    WriteMonoWave(paths[k], 22050, 22050 * c.songs[k].ms / 1000, sine);
            pane->ReloadAlbum();
            ASSERT_EQ(pane->List()->GetItemCount(), first + static_cast<int>(paths.size()));
            for (std::size_t k = 0; k < c.songs.size(); ++k) {
                const int row = first + static_cast<int>(k);
                EXPECT_EQ(pane->List()->GetItemText(row, 0), fs::path(paths[k]).filename().string());
                EXPECT_TRUE(pane->List()->GetCheck(row));
            }
        }
        frame->SendMessage(UM_CLOSE_MODE);
        frame->CloseStoryboard();
    }
}

// The music pane's Add... takes the files a movie can play and names each one it cannot, with the
// reason, in one message: not a sound file, a rate of 0 Hz, and rates on both sides of each limit
// of 8000-192000 Hz. A file the album already holds is no fault; a choice of good files alone
// says nothing.
TEST_F(FrameWorkspaces, MusicAddNamesTheFilesAMovieCannotPlay)
{
    storyDuration = 4000;
    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    frame->OpenVideoEditWindow();
    CStoryEditorFrame* editor = frame->VideoEditor();
    ASSERT_NE(editor, nullptr);
    editor->Tabs()->SelectTab(kTabMusic);
    CMusicPane* pane = editor->Tabs()->MusicPane();
    ASSERT_NE(pane, nullptr);
    const std::string folder = m_home.Path("Music");
    fs::create_directories(folder);
    const auto sine = [](std::uint32_t i) { return static_cast<std::int16_t>(8000 * std::sin(i * 0.2)); };
    struct SFile
    {
        const char* name;
        std::uint32_t rate; // 0 with no samples: words
        std::string reason; // empty: added
    };
    const std::vector<SFile> files = {
        {"good.wav", 22050, ""},
        {"words.wav", 0, UiText(17522)},
        {"zero.wav", 0, FormatUiText(17523, "0")},
        {"7999.wav", 7999, FormatUiText(17523, "7999")},
        {"8000.wav", 8000, ""},
        {"192000.wav", 192000, ""},
        {"192001.wav", 192001, FormatUiText(17523, "192001")},
    };
    for (const SFile& f : files) {
        const std::string path = folder + "/" + f.name;
        if (std::string(f.name) == "words.wav")
            std::ofstream(path) << "Not a song, only words.\n";
        else
            WriteMonoWave(path, f.rate, f.rate ? f.rate : 22050, sine);
    }
    // The open dialog's multi-select answer: the folder, each name, a final NUL.
    static std::string answer;
    const OpenFileDialogHook before = SetOpenFileDialogHook([](OpenFileRequest* request) {
        if (answer.size() > request->fileSize)
            return FALSE;
        std::memcpy(request->file, answer.data(), answer.size());
        return TRUE;
    });
    const auto choose = [&](const std::vector<std::string>& names) {
        answer = folder + '\0';
        for (const std::string& name : names)
            answer += name + '\0';
        answer += '\0';
        Witness().messages.clear();
        pane->SendMessage(WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
        Pump();
    };
    // The album as its file keeps it.
    const auto albumFiles = [&] {
        const std::string cfg = DataPath("AudioAlbum.cfg");
        std::vector<std::string> listed;
        const int total = GetPrivateProfileInt("Main", "Total", 0, cfg.c_str());
        for (int i = 0; i < total; ++i) {
            std::string path;
            GetPrivateProfileString(("Audio" + std::to_string(i)).c_str(), "Path", "", path, cfg.c_str());
            listed.push_back(fs::path(path).filename().string());
        }
        return listed;
    };

    std::vector<std::string> names, added;
    std::string refused;
    for (const SFile& f : files) {
        names.push_back(f.name);
        if (f.reason.empty())
            added.push_back(f.name);
        else
            refused += "\n" + folder + "/" + f.name + ": " + f.reason;
    }
    choose(names);
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_EQ(Witness().messages[0].text, FormatUiText(17525, refused));
    EXPECT_EQ(Witness().messages[0].type & 0xF, static_cast<UINT>(MB_OK));
    EXPECT_EQ(albumFiles(), added);
    EXPECT_EQ(pane->List()->GetItemCount(), static_cast<int>(added.size()));

    // Good files alone, one of them already listed: added without a word.
    WriteMonoWave(folder + "/more.wav", 44100, 44100, sine);
    choose({"good.wav", "more.wav"});
    EXPECT_TRUE(Witness().messages.empty());
    added.push_back("more.wav");
    EXPECT_EQ(albumFiles(), added);
    SetOpenFileDialogHook(before);
    frame->SendMessage(UM_CLOSE_MODE);
}

// Picture editing collapses the left pane and disables the browse buttons; asked again it returns
// to browsing with everything as before, the slideshow's button too.
TEST_F(FrameWorkspaces, PictureEditingAndBack)
{
    EXPECT_TRUE(frame->Layout().FindControlById(kFrameSlideshowButton)->enabled);
    frame->ReturnToBrowse();
    EXPECT_EQ(frame->RightPane()->IsEditMode(), 1);
    EXPECT_FALSE(frame->LeftPane()->IsWindowVisible());
    EXPECT_TRUE(frame->RightPane()->IsWindowVisible());
    EXPECT_FALSE(frame->Layout().FindControlById(kFrameImportButton)->enabled);
    EXPECT_FALSE(Enabled("LeftToggle2"));
    EXPECT_TRUE(PopupGreyed(1));

    frame->ReturnToBrowse();
    EXPECT_EQ(frame->RightPane()->IsEditMode(), 0);
    ExpectBrowsing();
    EXPECT_TRUE(frame->Layout().FindControlById(kFrameImportButton)->enabled);
    EXPECT_TRUE(frame->Layout().FindControlById(kFrameSlideshowButton)->enabled);
    EXPECT_FALSE(Enabled("LeftToggle2"));
    EXPECT_FALSE(PopupGreyed(1));
}

// The top right bar's button removes the menu bar (the client area grows by its height, the panes
// keep their places) and brings a fresh one back with its marks.
TEST_F(FrameWorkspaces, MenuBarComesAndGoes)
{
    const int bar = GetSystemMetrics(SM_CYMENU);
    const RECT before = Client(frame);
    Command(frame->TopRightBar(), 101);
    EXPECT_EQ(GetMenu(frame->GetSafeHwnd()), nullptr);
    EXPECT_EQ(theApp.appOptions->menuOn, 0);
    EXPECT_EQ(Client(frame).bottom, before.bottom + bar);
    EXPECT_EQ(Place(frame->LeftPane()).top, 44);
    EXPECT_EQ(Place(frame->LeftPane()).bottom, before.bottom + bar);

    frame->OpenStoryboardPane(1, 0);
    Command(frame->TopRightBar(), 101);
    ASSERT_NE(GetMenu(frame->GetSafeHwnd()), nullptr);
    EXPECT_EQ(theApp.appOptions->menuOn, 1);
    EXPECT_EQ(Client(frame).bottom, before.bottom);
    EXPECT_TRUE(MenuState(1642) & MF_CHECKED) << "the fresh menu shows the open storyboard";
}

// The top right bar's left edge only moves left: after a narrow window it stays wider.
TEST_F(FrameWorkspaces, TopRightBarKeepsItsLeftEdge)
{
    CTopRightBar* bar = frame->TopRightBar();
    const int width = bar->layout.width;
    frame->ShowWindow(SW_RESTORE);
    frame->MoveWindow(0, 0, 1000, 700);
    const int wide = Place(bar).left;
    EXPECT_EQ(Place(bar).right, 1000);
    frame->MoveWindow(0, 0, 900, 700);
    EXPECT_EQ(Place(bar).left, std::min(wide, 900 - width));
    EXPECT_EQ(Place(bar).right, 900);
    const int narrow = Place(bar).left;
    frame->MoveWindow(0, 0, 1100, 700);
    EXPECT_EQ(Place(bar).left, narrow);
    EXPECT_EQ(Place(bar).right, 1100);
    // The logo keeps its distance to the right edge.
    EXPECT_EQ(bar->LogoPosition().x, Client(bar).right - (width - 98));
}

// Closing with an unsaved storyboard asks, one of clips alone as an edited one; the program stays
// open when the answer is Cancel, when no project file was chosen or when it could not be written,
// and closes after a written project or No, also while an output workspace covers the storyboard.
// A saved storyboard closes without asking.
TEST_F(FrameWorkspaces, ClosingWithAnUnsavedStoryboard)
{
    struct SCase
    {
        const char* name;
        int edits;
        bool output;
        int answer;
        int chooses;
        int saves;
        bool asked;
        bool closes;
        bool written;
        int modified = 1;
    };
    const SCase cases[] = {
        {"cancel", 1, false, IDCANCEL, 1, 1, true, false, false},
        {"no file chosen", 1, false, IDYES, 0, 1, true, false, false},
        {"write failed", 1, false, IDYES, 1, 0, true, false, true},
        {"written", 1, false, IDYES, 1, 1, true, true, true},
        {"no", 1, false, IDNO, 1, 1, true, true, false},
        {"clips alone, cancel", 0, false, IDCANCEL, 1, 1, true, false, false},
        {"clips alone, no", 0, false, IDNO, 1, 1, true, true, false},
        {"saved", 1, false, IDCANCEL, 1, 1, false, true, false, 0},
        {"output open, cancel", 1, true, IDCANCEL, 1, 1, true, false, false},
        {"output open, no", 1, true, IDNO, 1, 1, true, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(RestartWhenClosed());
        Witness().messages.clear();
        storyDuration = 3000;
        // A storyboard left open by the last run opens with the window.
        if (!frame->StoryboardPane()) {
            ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
        }
        story->edits = c.edits;
        story->modified = c.modified;
        story->chooses = c.chooses;
        story->saves = c.saves;
        if (c.output)
            frame->OpenOutputWindow(2, 0, 0);
        Witness().answer = [answer = c.answer](const std::string&, UINT type) {
            return (type & 0xF) == MB_YESNOCANCEL ? answer : IDOK;
        };
        CFakeStoryboard* asked = story;
        frame->SendMessage(WM_CLOSE);
        Pump();
        const bool question = !Witness().messages.empty() && (Witness().messages[0].type & 0xF) == MB_YESNOCANCEL;
        EXPECT_EQ(question, c.asked);
        EXPECT_EQ(GetMainFrame() == nullptr, c.closes);
        if (c.closes) {
            frame = nullptr;
        } else {
            EXPECT_EQ(asked->saved.size(), c.written ? 1u : 0u);
            if (c.written) {
                EXPECT_EQ(Witness().messages.size(), 2u) << "the failed write is reported";
            }
            if (frame->OutputWindow())
                frame->SendMessage(UM_CLOSE_MODE);
            frame->CloseStoryboard();
        }
        if (c.closes && c.written) {
            EXPECT_EQ(Witness().messages.size(), 1u);
        }
    }
}

// A skin without the logo picture paints the top right bar without it; with the picture the logo
// stands at its place.
TEST_F(FrameWorkspaces, MissingLogoPaintsWithoutIt)
{
    // Pixels of the logo's place that differ from the bar's background beside it.
    auto logoInk = [](const QImage& shown, POINT at) {
        int count = 0;
        for (int y = at.y; y < at.y + 30; ++y)
            for (int x = at.x; x < at.x + 150; ++x)
                count += shown.pixelColor(x, y) != shown.pixelColor(at.x - 20, y);
        return count;
    };
    CTopRightBar* bar = frame->TopRightBar();
    EXPECT_GT(logoInk(bar->Widget()->grab().toImage(), bar->LogoPosition()), 300);
    EXPECT_TRUE(bar->HasLogo()) << "the default skin has its logo";

    // The same skin without "Logo.UI".
    CTempFolder skin;
    for (const auto& entry : fs::directory_iterator(theApp.uiFolder))
        if (entry.path().filename() != "Logo.UI")
            fs::copy_file(entry.path(), skin.Path(entry.path().filename().string()));
    const std::string realFolder = theApp.uiFolder;
    theApp.uiFolder = skin.Path();
    SetSkinLayoutFolder(theApp.uiFolder.c_str());
    CWnd parent;
    ASSERT_TRUE(parent.Create("", WS_VISIBLE, RECT{0, 0, 600, 60}, nullptr));
    CSkinLayoutFile file("Main");
    ASSERT_TRUE(file.Load());
    {
        CTopRightBar bare(&file);
        ASSERT_TRUE(bare.CreateAt(&parent, WS_CHILD | WS_VISIBLE, 100, -1, 600, 0));
        QImage shown;
        EXPECT_NO_THROW(shown = bare.Widget()->grab().toImage());
        EXPECT_FALSE(bare.HasLogo());
        EXPECT_EQ(logoInk(shown, bare.LogoPosition()), 0) << "the bar's own background shows there";
    }
    theApp.uiFolder = realFolder;
    SetSkinLayoutFolder(theApp.uiFolder.c_str());
}
