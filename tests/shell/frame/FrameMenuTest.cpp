#include "Main/ui/controls/GraphSplitWnd.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/edit/EditContainer.h"
#include "Main/browser/edit/FixBackPane.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tagedit/TagEditWnd.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/panes/RightPaneCommands.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/commands/SendMailOptionDlg.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/browser/commands/SelectionMenu.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/resources/AppResources.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Main/browser/dialogs/FieldChoiceDlg.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/publish/OutputSetupPane.h"
#include "Main/publish/export/ExportDialog.h"
#include "Main/publish/print/PrintSettingsPane.h"
#include "Main/publish/print/PrinterDevice.h"
#include "Main/publish/album/ArtAlbumTemplateDlg.h"
#include "Main/publish/output/OutputLayoutPane.h"
#include "Main/publish/web/WebSettings.h"
#include "Main/publish/web/WebSettingsPane.h"
#include "Main/ui/controls/GraphButton.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Main/sequence/editor/StoryEditorFrame.h"
#include "Main/sequence/editor/StoryEditorTabs.h"
#include "Main/sequence/model/clips/Clip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/sequence/videotools/VideoEditOps.h"
#include "Main/shell/frame/BackgroundWork.h"
#include "Main/shell/frame/DroppedProjects.h"
#include "Main/shell/frame/FrameSplitters.h"
#include "Main/shell/frame/MarginWnd.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/Options.h"
#include "Platform/base/Profile.h"
#include "Platform/base/SystemTime.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/MenuBar.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/WndWidget.h"
#include "Platform/devices/RemovableMounts.h"
#include "Platform/shell/MailHandoff.h"
#include "Platform/shell/ShellOpen.h"
#include "Platform/burn/DiscRecorder.h"
#include "Platform/burn/DiscStaging.h"
#include "tests/library/TestPictures.h"
#include "tests/shell/start/StartedProgram.h"
#include "tests/support/ScopedEnv.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// The import and picture indexing as their owner registers them: what the menu asked of them, and
// a running state the test sets.
class CFakeBackgroundWork final : public IBackgroundWork
{
public:
    void OpenImportDialog() override { ++imports; }
    void StartPictureIndexing() override { ++starts; }
    int IsIndexingRunning() const override { return running; }

    int imports = 0;
    int starts = 0;
    int running = 0;
};

// The commands whose receivers exist: the workspaces and panes of the frame, help, the options
// store, the database dialog, the options sheet, the welcome pages, the video scenes, and (once
// registered) the import and picture indexing. Every other item of the menu must stay grey.
const std::set<UINT> kBuiltCommands = {1550, 1551, 1552, 1564, 1641, 1679, 1642, 1643, 1645, 1651, 1652, 1653, 1657, 1668,
                                       1674, 1675, 1676, 1687, 1688, 1690, 1700, 1720, 1722, 57664, 57665,
                                       // the browse view's operations, the named dates, the collections
                                       1570, 1571, 1666, 1667, 1685, 1697, 1698, 1712, 1716, 1721, 1725,
                                       // the lower panel's panels and the media tree's grouping items
                                       1669, 1670, 1671, 1672, 1701, 1702, 1703, 1704, 1705, 1706, 1709, 1710, 1711,
                                       // the video tools of the edit mode
                                       1717, 1718, 1719,
                                       // e-mail (grey without a mail program), the web album, the media export
                                       1655, 1656, 1658,
                                       // the right pane's thumbnails and art album, layouts and zoom
                                       1573, 1574, 1575, 1576, 1577, 1578, 1579, 1580, 1581,
                                       // the field icons
                                       1673,
                                       // the list's view and sort, the search pane, the tag commands,
                                       // adding the selection to the storyboard
                                       1572, 1691, 1692, 1693, 1694, 1695, 1696, 1713, 1714, 1659, 1660,
                                       1661, 1662, 1663, 1664,
                                       // the storyboard's project settings and its editor's player
                                       1677, 1647, 1648, 1649, 1650,
                                       // the output workspace in its batch and e-mail kinds
                                       1680, 1681};

// The program started in a private home with the fake background work registered.
class FrameMenu : public CStartedProgram
{
protected:
    void TearDown() override
    {
        SetBackgroundWork(nullptr);
        CStartedProgram::TearDown();
    }

    void StartWith(bool registerWork, const char* companySite = "")
    {
        // A versioned Main.cfg of the user is never replaced by the seed.
        fs::create_directories(m_home.dataFolder);
        std::ofstream(m_home.dataFolder + "/Main.cfg")
            << "[UIConfig]\nVersion=1500\nFirstLaunch=0\nInfoViewMode=1\nCompanySite=" << companySite << "\n";
        ASSERT_TRUE(Start());
        frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(g_mediaLibrary, nullptr);
        if (registerWork)
            SetBackgroundWork(&work);
    }

    CMenu* Menu() const { return GetMenu(frame->GetSafeHwnd()); }
    UINT State(UINT id) const { return Menu() ? Menu()->GetMenuState(id, MF_BYCOMMAND) : static_cast<UINT>(-1); }
    bool Grey(UINT id) const { return State(id) & MF_GRAYED; }
    bool Marked(UINT id) const { return State(id) & MF_CHECKED; }
    bool PopupGrey(int position) const
    {
        return Menu()->GetMenuState(static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED;
    }
    bool InnerPopupGrey(int popup, int position) const
    {
        CMenu* sub = Menu()->GetSubMenu(popup);
        return sub && (sub->GetMenuState(static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED);
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0)); }

    // Pictures a, b, c and a video of two scenes, imported into the running library.
    void FillLibrary()
    {
        const std::string folder = m_home.Path("Pictures");
        fs::create_directories(folder);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            auto picture = MakeGradient(320, 240);
            ASSERT_TRUE(WriteJpegFile(folder + "/" + name, picture.get()));
        }
        videoPath = folder + "/scenes.mpg";
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i color=c=red:size=176x144:rate=25:duration=2 -f lavfi -i "
            "color=c=blue:size=176x144:rate=25:duration=2 -filter_complex \"[0][1]concat=n=2:v=1,format=yuv420p[v]\" "
            "-map \"[v]\" -c:v mpeg1video -q:v 4 -f mpeg " +
            ShellQuote(videoPath);
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "scenes.mpg"}) {
            const std::string path = folder + "/" + name;
            const MediaId id = g_mediaLibrary->AddMedia(path.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr);
            ASSERT_GE(id, 0) << name;
            ids.push_back(id);
        }
        g_mediaLibrary->SetViewMode(0);
    }
    // Four pictures whose names, dates taken (EXIF), file sizes, modification times and widths
    // each put them in another order, imported into the running library in this order.
    void FillSortableLibrary()
    {
        const struct
        {
            const char* name;
            int width;
            const char* taken;
            std::uintmax_t size;
            int modifiedDay; // days after 1 January 2020
        } pictures[] = {
            {"b.jpg", 120, "2012:03:04 10:00:00", 70000, 10},
            {"d.jpg", 100, "2010:03:04 10:00:00", 60000, 40},
            {"a.jpg", 160, "2013:03:04 10:00:00", 50000, 20},
            {"c.jpg", 140, "2011:03:04 10:00:00", 40000, 30},
        };
        const std::string folder = m_home.Path("Sortable");
        fs::create_directories(folder);
        for (const auto& p : pictures) {
            const std::string path = folder + "/" + p.name;
            auto picture = MakeGradient(p.width, 90);
            ASSERT_TRUE(WriteJpegFile(path, picture.get()));
            ASSERT_TRUE(TagWithExiftool(path, std::string("-DateTimeOriginal='") + p.taken + "'"));
            // Bytes after the picture's end make the file the size wanted; decoders stop before them.
            const std::uintmax_t written = fs::file_size(path);
            ASSERT_LT(written, p.size);
            std::ofstream(path, std::ios::binary | std::ios::app) << std::string(p.size - written, '\0');
            const timespec modified{1577836800 + p.modifiedDay * 86400L, 0};
            const timespec times[2] = {modified, modified};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            const MediaId id = g_mediaLibrary->AddMedia(path.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr);
            ASSERT_GE(id, 0) << p.name;
            // What the orders below rely on, as the library read it.
            const CMediaFileInfo* info = g_mediaLibrary->GetFileInfo(id);
            ASSERT_NE(info, nullptr);
            SYSTEMTIME taken{};
            FileTimeToSystemTime(&info->dateTaken, &taken);
            ASSERT_EQ(taken.wYear, std::atoi(p.taken)) << p.name;
            ASSERT_EQ(info->size, static_cast<std::int64_t>(p.size)) << p.name;
            ASSERT_EQ(info->width, p.width) << p.name;
            ids.push_back(id);
        }
        g_mediaLibrary->SetViewMode(0);
    }
    MediaId Picture(int i) const { return ids[static_cast<std::size_t>(i)]; }
    // Started with the library filled and the storyboard pane open on pictures a and c.
    void StartWithStoryboard(CStoryboardView** board)
    {
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        ASSERT_NO_FATAL_FAILURE(FillLibrary());
        ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
        *board = frame->StoryboardPane()->View();
        ASSERT_NE(*board, nullptr);
        (*board)->AppendMediaIds({Picture(0), Picture(2)});
    }
    MediaId Video() const { return ids[3]; }
    void SelectOnly(MediaId id)
    {
        for (MediaId other : ids)
            g_mediaLibrary->SetSelected(other, other == id);
    }

    CMainFrame* frame = nullptr;
    CFakeBackgroundWork work;
    std::vector<MediaId> ids;
    std::string videoPath;
};

// The columns of the state table: commands by id, then popups by position.
const UINT kItemColumns[] = {1552, 1720, 1564, 1642, 1643, 1645, 1657, 1651, 1676, 1700, 1722, 1687, 1570, 1647, 1656};
struct SPopupColumn
{
    int popup;    // -1: a popup of the menu bar at `position`
    int position; // else a popup inside that popup
};
const SPopupColumn kPopupColumns[] = {{-1, 1}, {-1, 2}, {-1, 3}, {-1, 4}, {-1, 5},
                                      {1, 1},  {1, 2},  {3, 3},  {3, 4},  {4, 0}, {4, 1}};

// One mode and what the menu shows in it. Items: one letter per item column, e enabled, g grey,
// E enabled and marked, . not looked at. Popups: e enabled, g grey.
struct SModeRow
{
    const char* name;
    const char* items;
    const char* popups;
};

} // namespace

// The menu's enabled and marked states in each mode, against a table taken from the state rules:
// browsing gives the tree's commands (the media tree shows); the selection's kind decides editing
// in the full window (any media), turning (pictures) and the video scenes (a video); the
// storyboard marks its item; picture editing greys
// the Library, Edit, View and Create popups and Create's inner popups; the print window greys all
// but Create, keeping its Print popup; the web album window greys Create too; the storyboard
// editor keeps Create with its Storyboard popup; indexing changes nothing in the menu (its
// commands refuse instead). Every command whose receiver is not built stays grey in every mode.
TEST_F(FrameMenu, StatesOverTheModes)
{
    StartWith(true);
    FillLibrary();
    frame->UpdateAllMenus();
    //                                     1552 1720 1564 1642 1643 1645 1657 1651 1676 1700 1722 1687 1570 1647 1656
    const SModeRow rows[] = {
        {"browse", "ee.eEeee.eee.g.", "eeeeeeeeeee"},
        {"browse, a picture selected", "eeeeEeeegeeeege", "eeeeeeeeeee"},
        {"browse, a video selected", "eeeeEeeeeeeegge", "eeeeeeeeeee"},
        {"browse, nothing selected", "eegeEeeegeeeggg", "eeeeeeeeeee"},
        {"storyboard", "eeeEEeeegeeeege", "eeeeeeeeeee"},
        {"picture edit", "ee.e.eeegeee.g.", "ggggeeeeegg"},
        {"back to browsing", "eeee.eeegeeeeg.", "eeeeeeeeeee"},
        {"print window", "ge...geeg....gg", "gggegeeeege"},
        {"back from printing", "eeee.eeegeeeeg.", "eeeeeeeeeee"},
        {"web album window", "ge...geeg....gg", "gggggeeeegg"},
        {"storyboard editor", "ge...geeg....eg", "gggegeeeeeg"},
        {"indexing running", "eeeE.eeegeeeeg.", "eeeeeeeeeee"},
    };
    auto enter = [&](const std::string& mode) {
        if (mode == "browse, a picture selected") {
            SelectOnly(Picture(1));
            theApp.ShowTreeSelection(nullptr, 0);
        } else if (mode == "browse, a video selected") {
            SelectOnly(Video());
            theApp.ShowTreeSelection(nullptr, 0);
        } else if (mode == "browse, nothing selected") {
            SelectOnly(-1);
            theApp.ShowTreeSelection(nullptr, 0);
        } else if (mode == "storyboard") {
            SelectOnly(Picture(0));
            theApp.ShowTreeSelection(nullptr, 0);
            ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
        } else if (mode == "picture edit" || mode == "back to browsing") {
            frame->ReturnToBrowse();
        } else if (mode == "print window") {
            frame->OnMenuCommand(1653);
        } else if (mode == "back from printing" || mode == "storyboard editor") {
            if (frame->OutputWindow())
                frame->SendMessage(UM_CLOSE_MODE);
            if (mode == "storyboard editor") {
                // A storyboard that lasts, which the editor needs.
                CMainFrame::storyboardFactory = [] {
                    auto pane = std::make_unique<CFakeStoryboard>();
                    pane->duration = 3000;
                    return std::unique_ptr<CStoryboardPane>(std::move(pane));
                };
                ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
                frame->OpenVideoEditWindow();
                ASSERT_NE(frame->VideoEditor(), nullptr);
            }
        } else if (mode == "web album window") {
            frame->SendMessage(UM_CLOSE_MODE);
            frame->OpenOutputWindow(1, 0, 0);
            ASSERT_NE(frame->OutputWindow(), nullptr);
        } else if (mode == "indexing running") {
            frame->SendMessage(UM_CLOSE_MODE);
            work.running = 1;
            frame->UpdateAllMenus();
        }
    };
    for (const SModeRow& row : rows) {
        SCOPED_TRACE(row.name);
        enter(row.name);
        ASSERT_NE(Menu(), nullptr);
        for (std::size_t i = 0; i < std::size(kItemColumns); ++i) {
            const char want = row.items[i];
            if (want == '.')
                continue;
            const UINT id = kItemColumns[i];
            EXPECT_EQ(Grey(id), want == 'g') << id;
            EXPECT_EQ(Marked(id), want == 'E') << id;
        }
        for (std::size_t i = 0; i < std::size(kPopupColumns); ++i) {
            const char want = row.popups[i];
            if (want == '.')
                continue;
            const SPopupColumn c = kPopupColumns[i];
            const bool grey = c.popup < 0 ? PopupGrey(c.position) : InnerPopupGrey(c.popup, c.position);
            EXPECT_EQ(grey, want == 'g') << "popup " << c.popup << " position " << c.position;
        }
        // No command without a receiver can be chosen, and every grey item or popup says why.
        std::vector<const CMenu*> menus{Menu()};
        while (!menus.empty()) {
            const CMenu* menu = menus.back();
            menus.pop_back();
            for (const CMenu::Item& item : menu->Items()) {
                if (item.flags & MF_SEPARATOR)
                    continue;
                if (item.flags & MF_POPUP) {
                    menus.push_back(item.submenu);
                } else if (!kBuiltCommands.count(item.id)) {
                    EXPECT_TRUE(item.flags & MF_GRAYED) << item.id;
                }
                if (item.flags & MF_GRAYED) {
                    EXPECT_FALSE(item.reason.empty()) << "grey without a reason: " << item.text << " (" << item.id << ")";
                }
            }
        }
    }
}

// The frame registers its own import and indexing; without them their items are grey, with them
// enabled at once; the lower panel's mode is the one marked display item, and each of its panels
// shows its own fields; an empty company site removes its item.
TEST_F(FrameMenu, RegisteredWorkAndDisplayMode)
{
    StartWith(false);
    ASSERT_NE(BackgroundWork(), nullptr) << "the frame's own";
    EXPECT_FALSE(Grey(1552));
    EXPECT_FALSE(Grey(1720));
    SetBackgroundWork(nullptr);
    EXPECT_TRUE(Grey(1552));
    EXPECT_TRUE(Grey(1720));
    EXPECT_EQ(State(1690), static_cast<UINT>(-1)) << "no site, no item";
    SetBackgroundWork(&work);
    EXPECT_FALSE(Grey(1552));
    EXPECT_FALSE(Grey(1720));
    // The stored mode is the tags panel: the tag edit window shows, and the mark says so.
    EXPECT_EQ(theApp.appOptions->infoViewMode, 1);
    for (UINT id = 1668; id <= 1672; ++id) {
        EXPECT_EQ(Marked(id), id == 1669) << id;
        EXPECT_FALSE(Grey(id)) << id;
    }
    // Details, camera and music: the tag edit window with the panel's fields (the seed's layouts,
    // the data folder's file having only the tags layout), the mark and the stored mode following.
    const struct
    {
        UINT command;
        int field;
    } panels[] = {{1670, kPropertyFileName}, {1671, 10}, {1672, 1}, {1669, 8}};
    for (const auto& panel : panels) {
        Command(panel.command);
        for (UINT id = 1668; id <= 1672; ++id)
            EXPECT_EQ(Marked(id), id == panel.command) << panel.command;
        EXPECT_EQ(frame->LeftPane()->GetLowerPanelMode(), static_cast<int>(panel.command) - 1668);
        EXPECT_EQ(theApp.appOptions->infoViewMode, static_cast<int>(panel.command) - 1668);
        ASSERT_NE(frame->LeftPane()->TagEdit(), nullptr);
        EXPECT_GE(frame->LeftPane()->TagEdit()->LineOfField(panel.field), 0) << panel.command;
    }

    Command(1552);
    Command(1720);
    EXPECT_EQ(work.imports, 1);
    EXPECT_EQ(work.starts, 1);

    // The lower panel switches to the tips and shows.
    frame->LeftPane()->ShowInfoPanelArea(0, 1, -1);
    Command(1668);
    for (UINT id = 1668; id <= 1672; ++id)
        EXPECT_EQ(Marked(id), id == 1668) << id;
    EXPECT_EQ(frame->LeftPane()->GetLowerPanelMode(), 0);
    EXPECT_EQ(frame->LeftPane()->GetInfoPanelState(), 1);
}

// Commands end to end through the frame's window: hidden media twice back to the first state, the
// company site opened, every question asked again, help, and an item without a receiver that only
// beeps.
TEST_F(FrameMenu, CommandsThroughTheFrame)
{
    StartWith(true, "https://example.org/tavelor");
    ASSERT_NE(State(1690), static_cast<UINT>(-1));
    EXPECT_FALSE(Grey(1690));

    const int hidden = theApp.appOptions->showAllHideItem;
    Command(1700);
    EXPECT_EQ(theApp.appOptions->showAllHideItem, !hidden);
    EXPECT_EQ(theApp.options->showAllHideItem, !hidden);
    EXPECT_EQ(Marked(1700), !hidden);
    Command(1700);
    EXPECT_EQ(theApp.appOptions->showAllHideItem, hidden);
    EXPECT_EQ(Marked(1700), static_cast<bool>(hidden));

    Command(1690);
    ASSERT_EQ(Witness().opened.size(), 1u);
    EXPECT_EQ(Witness().opened[0], "https://example.org/tavelor");
    Command(1687);
    ASSERT_EQ(Witness().opened.size(), 2u);
    EXPECT_NE(Witness().opened[1].find("/HTML/"), std::string::npos);

    theApp.appOptions->askBeforeIndexing = 0;
    theApp.options->snapDlgShow = 0;
    Command(1722);
    EXPECT_EQ(theApp.appOptions->askBeforeIndexing, 1);
    EXPECT_EQ(theApp.options->snapDlgShow, 1);

    const int beeps = Witness().beeps;
    Command(1799);
    EXPECT_EQ(Witness().beeps, beeps + 1);
    EXPECT_TRUE(Witness().messages.empty());
    // A number no row carries out is not offered to the panes' menus either.
    EXPECT_EQ(CMainFrame::IsMenuCommandAvailable(1799), 0);
    EXPECT_EQ(CMainFrame::IsMenuCommandAvailable(kMenuHelpTopics), 1);
}

// The frame's command table and the language module's menu name the same commands: every item of
// the menu (its popups' too) is carried out by exactly one row, and every row but the selection
// menu's fix mode stands for an item, so a number mistyped in the table or a new item without a
// row shows here.
TEST_F(FrameMenu, EveryItemIsOneRowOfTheCommandTable)
{
    StartWith(true, "https://example.org/tavelor");
    std::set<UINT> items;
    std::vector<const CMenu*> menus{Menu()};
    while (!menus.empty()) {
        const CMenu* menu = menus.back();
        menus.pop_back();
        for (const CMenu::Item& item : menu->Items()) {
            if (item.flags & MF_POPUP)
                menus.push_back(item.submenu);
            else if (!(item.flags & MF_SEPARATOR))
                items.insert(item.id);
        }
    }
    ASSERT_GT(items.size(), 80u) << "the menu's commands, About and Exit";
    const std::vector<UINT> rows = CMainFrame::MenuCommandIds();
    for (UINT item : items)
        EXPECT_EQ(std::count(rows.begin(), rows.end(), item), 1) << item;
    for (UINT row : rows)
        EXPECT_TRUE(items.count(row) || row == 2031) << row;
    EXPECT_EQ(rows.size(), items.size() + 1);
}

namespace {

// The table's check refuses a number given twice.
struct SPlantedRow
{
    UINT id;
};
constexpr SPlantedRow kGivenTwice[] = {{kMenuImportFiles}, {kMenuPlay}, {1552}};
constexpr SPlantedRow kGivenOnce[] = {{kMenuImportFiles}, {kMenuPlay}, {kMenuImportDevice}};
static_assert(!HasDistinctIds(kGivenTwice) && HasDistinctIds(kGivenOnce));

} // namespace

// Editing in the full window needs a first selected media whose file is there: a picture whose file
// went away is offered the search for it, and while it stays missing leaves the frame browsing
// (and marks the media missing); one that is there enters the edit workspace, and the command
// again returns.
TEST_F(FrameMenu, FullWindowEditingNeedsTheFile)
{
    StartWith(true);
    FillLibrary();
    SelectOnly(-1);
    Command(1564);
    EXPECT_EQ(frame->RightPane()->IsEditMode(), 0) << "nothing selected";

    SelectOnly(Picture(2));
    fs::rename(m_home.Path("Pictures/c.jpg"), m_home.Path("c.jpg"));
    Command(1564);
    EXPECT_EQ(Witness().missingSearches, 1) << "the search for the file is offered";
    EXPECT_EQ(frame->RightPane()->IsEditMode(), 0) << "the search was cancelled";
    EXPECT_EQ(g_mediaLibrary->GetFileStatus(Picture(2)), 1);

    SelectOnly(Picture(0));
    Command(1564);
    EXPECT_EQ(frame->RightPane()->IsEditMode(), 1);
    EXPECT_TRUE(PopupGrey(2));
    frame->ReturnToBrowse();
    EXPECT_EQ(frame->RightPane()->IsEditMode(), 0);
}

// Entering the edit workspace closes the storyboard pane: one that holds clips alone, without a
// transition or any other edit, is asked about first as an edited one is. Cancel keeps it and
// the browsing; No lets it go; leaving the edit workspace asks nothing.
TEST_F(FrameMenu, EditModeAsksBeforeItClosesAStoryboardOfClips)
{
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    for (int answer : {IDCANCEL, IDNO}) {
        SCOPED_TRACE(answer);
        SelectOnly(Picture(1));
        frame->RightPane()->GetActiveView()->ExecuteCommand(2024);
        ASSERT_NE(frame->StoryboardPane(), nullptr);
        CStoryboardView* board = frame->StoryboardPane()->View();
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(board->GetClipMediaIds(), (std::vector<int>{Picture(1)}));
        ASSERT_FALSE(frame->StoryboardPane()->HasEdits());
        std::vector<bool> asked; // each message box, whether it was the Yes/No/Cancel question
        Witness().answer = [&](const std::string&, UINT type) {
            asked.push_back((type & MB_YESNOCANCEL) == MB_YESNOCANCEL);
            return answer;
        };
        SelectOnly(Picture(0));
        Command(1564);
        Witness().answer = nullptr;
        EXPECT_EQ(asked, std::vector<bool>{true});
        if (answer == IDCANCEL) {
            EXPECT_EQ(frame->RightPane()->IsEditMode(), 0);
            ASSERT_NE(frame->StoryboardPane(), nullptr);
            EXPECT_EQ(frame->StoryboardPane()->View()->GetClipMediaIds(), (std::vector<int>{Picture(1)}));
            frame->CloseStoryboard();
        } else {
            EXPECT_EQ(frame->RightPane()->IsEditMode(), 1);
            EXPECT_EQ(frame->StoryboardPane(), nullptr);
            frame->ReturnToBrowse();
            EXPECT_EQ(frame->RightPane()->IsEditMode(), 0);
            EXPECT_EQ(asked.size(), 1u) << "leaving asks nothing";
        }
    }
}

// The video scenes command: refused with its message while pictures are analysed; then it cuts
// the selected video into its scenes, which become the current list; asked again (even with the
// file gone) it shows the stored scenes without detecting; leaving returns to the video's node
// with the video selected.
TEST_F(FrameMenu, VideoScenes)
{
    StartWith(true);
    FillLibrary();
    SelectOnly(Video());
    theApp.ShowTreeSelection(nullptr, 0);
    ASSERT_FALSE(Grey(1676));

    work.running = 1;
    Command(1676);
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_NE(Witness().messages[0].text.find("analysed"), std::string::npos);
    EXPECT_EQ(g_mediaLibrary->GetViewMode(), CMediaLibrary::eViewTreeNode);
    EXPECT_EQ(g_mediaLibrary->GetSceneManager(0)->GetSceneCount(-1), 0);
    work.running = 0;

    Command(1676);
    EXPECT_EQ(g_mediaLibrary->GetViewMode(), CMediaLibrary::eViewSceneList);
    EXPECT_EQ(frame->RightPane()->GetLayoutIndex(), kLayoutSceneList) << "scenes show in their layout";
    auto currentList = [] {
        std::vector<MediaId> list;
        MediaCell* head = nullptr;
        int count = 0;
        g_mediaLibrary->GetCurrentList(&head, &count, 0);
        for (MediaCell* c = head; c && static_cast<int>(list.size()) < count; c = c->next)
            list.push_back(c->id);
        return list;
    };
    const std::vector<MediaId> scenes = currentList();
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0], MakeVideoSceneId(Video(), 0));
    EXPECT_EQ(scenes[1], MakeVideoSceneId(Video(), 1));

    theApp.ToggleSceneView(1);
    EXPECT_EQ(g_mediaLibrary->GetViewMode(), CMediaLibrary::eViewTreeNode);
    EXPECT_EQ(frame->RightPane()->GetLayoutIndex(), 0) << "back in the layout the list had";
    EXPECT_EQ(g_mediaLibrary->IsSelected(Video()), 1);
    const CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    EXPECT_EQ(tree->GetCurrentNode(), tree->GetNodeOfMedia(Video()));

    fs::remove(videoPath);
    SelectOnly(Video());
    Command(1676);
    EXPECT_EQ(currentList(), scenes);
}

// Storyboard > Project Settings opens the storyboard editor on its Project tab; the editor's Play,
// Stop, Previous Clip and Next Clip reach its player, the clip items going from clip start to clip
// start; back in the library they are grey again, saying why.
TEST_F(FrameMenu, StoryboardEditorItemsReachItsPlayer)
{
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    for (MediaId id : ids)
        g_mediaLibrary->SetSelected(id, id == Picture(0) || id == Picture(1) || id == Picture(2));
    theApp.ShowTreeSelection(nullptr, 0);
    Command(1572);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    CStoryTimeline* timeline = frame->StoryboardPane()->GetTimeline();
    ASSERT_NE(timeline, nullptr);
    std::vector<std::uint32_t> starts;
    for (const auto& clip : *timeline->GetTrack(kMainTrack))
        starts.push_back(clip->start);
    ASSERT_EQ(starts.size(), 3u);
    frame->UpdateAllMenus();
    for (UINT id = 1647; id <= 1650; ++id)
        EXPECT_TRUE(Grey(id)) << id;

    Command(1677);
    ASSERT_NE(frame->VideoEditor(), nullptr);
    ASSERT_NE(frame->VideoEditor()->Tabs(), nullptr);
    EXPECT_EQ(frame->VideoEditor()->Tabs()->CurrentTab(), kTabProject);
    CPlayerControlBar* player = frame->VideoEditor()->Player();
    ASSERT_NE(player, nullptr);
    for (UINT id = 1647; id <= 1650; ++id)
        EXPECT_FALSE(Grey(id)) << id;

    // The player reports the frame after the one it shows: a clip's start is within a frame.
    const auto at = [&](std::uint32_t start) {
        const std::uint32_t p = player->GetPosition();
        return p >= start && p <= start + 40 ? start : p;
    };
    Command(1650);
    EXPECT_EQ(at(starts[1]), starts[1]);
    Command(1650);
    EXPECT_EQ(at(starts[2]), starts[2]);
    Command(1650);
    EXPECT_EQ(at(starts[2]), starts[2]) << "no clip after the last";
    Command(1649);
    EXPECT_EQ(at(starts[1]), starts[1]);
    player->SeekTo(starts[1] + 200, 1);
    Command(1649);
    EXPECT_EQ(at(starts[1]), starts[1]) << "from inside a clip: its own start";
    Command(1647);
    EXPECT_EQ(player->GetPlayState(), CPlayerControlBar::ePlaying);
    Command(1647);
    EXPECT_EQ(player->GetPlayState(), CPlayerControlBar::ePlaying) << "Play does not pause";
    Command(1648);
    EXPECT_EQ(player->GetPlayState(), CPlayerControlBar::eStopped);

    frame->SendMessage(UM_CLOSE_MODE);
    ASSERT_EQ(frame->VideoEditor(), nullptr);
    for (UINT id = 1647; id <= 1650; ++id) {
        EXPECT_TRUE(Grey(id)) << id;
        const CMenu* create = Menu()->GetSubMenu(4)->GetSubMenu(0);
        for (const CMenu::Item& item : create->Items()) {
            if (item.id == id) {
                EXPECT_EQ(item.reason, theApp.LoadUIString(12974, nullptr));
            }
        }
    }
}

// The Library menu's tree and tag commands stay enabled whichever tab shows, and each brings its
// own tab up: a grouping chosen with the Tags tab up shows the tree grouped.
TEST_F(FrameMenu, TreeAndTagCommandsFromEitherTab)
{
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    CLeftPane* left = frame->LeftPane();
    ASSERT_NE(left, nullptr);
    left->ShowTreeMode(0);
    ASSERT_EQ(left->IsTreeMode(), 0);
    frame->UpdateAllMenus();
    for (UINT id : {1701u, 1702u, 1704u, 1706u, 1720u, 1659u, 1660u, 1661u, 1662u, 1663u, 1664u})
        EXPECT_FALSE(Grey(id)) << id;
    EXPECT_FALSE(InnerPopupGrey(1, 1));
    EXPECT_FALSE(InnerPopupGrey(1, 2));
    Command(1706);
    EXPECT_EQ(left->IsTreeMode(), 1);
    ASSERT_NE(g_mediaLibrary->GetMediaTree(), nullptr);
    frame->UpdateAllMenus();
    for (UINT id : {1659u, 1660u, 1661u, 1662u, 1663u, 1664u})
        EXPECT_FALSE(Grey(id)) << id << " with the tree up";
}

// Create > Batch Pages and E-mail Pages open the output workspace in those kinds over the
// selection, with their picture sizes on the left; the e-mail kind hands nothing to the mail
// program, and the other kinds' Create items are grey while it is open.
TEST_F(FrameMenu, BatchAndEmailPagesOpenTheWorkspace)
{
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    for (MediaId id : ids)
        g_mediaLibrary->SetSelected(id, id == Picture(0) || id == Picture(2));
    theApp.ShowTreeSelection(nullptr, 0);
    for (const UINT command : {1680u, 1681u}) {
        SCOPED_TRACE(command);
        ASSERT_FALSE(Grey(command));
        const std::size_t opened = Witness().opened.size();
        Command(command);
        COutputSetupPane* output = frame->OutputWindow();
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->GetOutputKind(), command == 1680 ? 2 : 3);
        ASSERT_NE(output->SizeSettings(), nullptr);
        EXPECT_EQ(output->LayoutPane()->Pages()->TotalItems(), 2) << "the selection on the pages";
        EXPECT_EQ(Witness().opened.size(), opened) << "no mail program started";
        for (UINT other : {1656u, 1680u, 1681u})
            EXPECT_TRUE(Grey(other)) << other;
        frame->SendMessage(UM_CLOSE_MODE);
        ASSERT_EQ(frame->OutputWindow(), nullptr);
    }
}

// The web album settings stand at the places of the skin layout "WebSettings" with their buttons:
// Caption fields puts the fields chosen under every picture of the pages and keeps them in
// CheckedFields; Edit the template makes a user template, which becomes a row of the theme list
// and the pages' template.
TEST_F(FrameMenu, WebAlbumSettingsChooseCaptionsAndEditTheTemplate)
{
    // The program's album templates, one a theme, as a first start seeds them.
    fs::create_directories(m_home.dataFolder);
    fs::copy_file(fs::path(TAVELOR_PROGRAM).parent_path() / "Data/Config0/VuzaRud.cfg", m_home.dataFolder + "/VuzaRud.cfg");
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    for (MediaId id : ids)
        g_mediaLibrary->SetSelected(id, id == Picture(0) || id == Picture(1));
    theApp.ShowTreeSelection(nullptr, 0);
    Command(1656);
    ASSERT_NE(frame->OutputWindow(), nullptr);
    CWebSettingsPane* web = frame->OutputWindow()->WebSettings();
    ASSERT_NE(web, nullptr);
    // The quality's title is whole: it runs on past its narrow count box, where it had been cut.
    RECT quality{};
    ASSERT_TRUE(web->layout.GetRect("RECT_quality", &quality));
    const QImage shown = web->Widget()->grab().toImage();
    int inkPast = 0;
    for (int y = quality.top - 18; y < quality.top; ++y)
        for (int x = quality.right; x < quality.right + 60; ++x)
            inkPast += shown.pixelColor(x, y) != QColor(226, 231, 237);
    EXPECT_GT(inkPast, 40) << "the title goes on past the box";
    COutputLayoutPane* layout = frame->OutputWindow()->LayoutPane();
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(layout->HasItems());
    for (const char* name : {"Folder", "Fields", "Template"}) {
        CGraphButton* button = web->layout.FindControl(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->IsWindowEnabled()) << name;
        EXPECT_TRUE(button->IsWindowVisible()) << name;
    }

    // The dialogs are answered as a user would.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        CWnd* window = GetActiveModalWindow();
        if (auto* fields = dynamic_cast<CFieldChoiceDlg*>(window)) {
            fields->TickField(kPropertyFileName, true);
            fields->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        } else if (auto* dialog = dynamic_cast<CArtAlbumTemplateDlg*>(window)) {
            dialog->SetDlgItemText(5205, "4");
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(5204, 0), 0);
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        }
    });
    answerer.start(5);

    web->SendMessage(WM_COMMAND, MAKEWPARAM(102, 0), 0);
    const std::vector<int> chosen = layout->CaptionFields();
    ASSERT_NE(std::find(chosen.begin(), chosen.end(), kPropertyFileName), chosen.end());
    EXPECT_EQ(web->Settings().checkedFields, chosen);
    EXPECT_EQ(ReadWebSettings(m_home.dataFolder + "/Main.cfg", "/").checkedFields, chosen) << "kept in Main.cfg";
    for (int p = 0; p < layout->Pages()->GetSize(); ++p)
        for (const auto& item : layout->Pages()->GetPage(p)->items) {
            std::vector<int> shown;
            for (const auto& line : item->fields)
                shown.push_back(line.fieldId);
            EXPECT_EQ(shown, chosen) << "page " << p;
        }

    static std::string background;
    background = m_home.Path("Pictures/a.jpg");
    const OpenFileDialogHook before = SetOpenFileDialogHook([](OpenFileRequest* request) {
        std::strncpy(request->file, background.c_str(), request->fileSize - 1);
        return TRUE;
    });
    const std::size_t rows = web->Themes().size();
    CAlbumTemplateSet* templates = g_mediaLibrary->GetAlbumTemplates();
    ASSERT_NE(templates, nullptr);
    const int count = templates->GetCount();
    web->SendMessage(WM_COMMAND, MAKEWPARAM(103, 0), 0);
    ASSERT_EQ(templates->GetCount(), count + 1) << "the dialog made a template";
    SetOpenFileDialogHook(before);
    answerer.stop();
    ASSERT_EQ(web->Themes().size(), rows + 1) << "the template made is a row of the list";
    CAlbumTemplateSet* set = g_mediaLibrary->GetAlbumTemplates();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->currentTemplate, static_cast<int>(rows));
    EXPECT_EQ(web->GetCurrentTheme(), &web->Themes().back());
    ASSERT_GE(layout->Pages()->GetSize(), 1);
    // The pages follow it: four pictures a page, as typed into the dialog.
    ASSERT_NE(layout->Pages()->GetTemplate(), nullptr);
    EXPECT_EQ(layout->Pages()->GetTemplate()->mediaNumber, 4);
    frame->SendMessage(UM_CLOSE_MODE);
}

// The selection menu's storyboard and print rows: Add to Storyboard opens the pane with the
// selected media as clips; Print takes the selection into a storyboard that is not shown and opens
// the print workspace over it, whose Library button leaves no storyboard behind (a storyboard that
// was shown is shown again as it was); Print with nothing selected opens nothing. In the scene
// list, Combine joins the two selected scenes.
TEST_F(FrameMenu, SelectionToStoryboardPrintAndScenes)
{
    StartWith(true);
    FillLibrary();
    auto select = [this](std::initializer_list<int> pictures) {
        for (MediaId id : ids)
            g_mediaLibrary->SetSelected(id, 0);
        for (int i : pictures)
            g_mediaLibrary->SetSelected(Picture(i), 1);
        theApp.ShowTreeSelection(nullptr, 0);
    };
    auto clips = [this] {
        CStoryboardView* view = frame->StoryboardPane() ? frame->StoryboardPane()->View() : nullptr;
        return view ? view->GetClipMediaIds() : std::vector<int>{};
    };
    theApp.RefreshViews(0);
    CBrowseViewBase* view = frame->RightPane()->GetActiveView();
    ASSERT_NE(view, nullptr);

    select({0, 2});
    ASSERT_EQ(view->List()->GetSelectedCount(), 2);
    view->ExecuteCommand(2024);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    EXPECT_TRUE(frame->StoryboardPane()->IsWindowVisible());
    EXPECT_EQ(clips(), (std::vector<int>{Picture(0), Picture(2)}));
    frame->CloseStoryboard();

    select({});
    view->ExecuteCommand(2035);
    EXPECT_EQ(frame->OutputWindow(), nullptr) << "nothing selected, nothing printed";
    EXPECT_EQ(frame->StoryboardPane(), nullptr);

    select({1});
    view->ExecuteCommand(2035);
    ASSERT_NE(frame->OutputWindow(), nullptr);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    EXPECT_FALSE(frame->StoryboardPane()->IsWindowVisible());
    EXPECT_EQ(clips(), (std::vector<int>{Picture(1)}));
    ASSERT_TRUE(frame->OutputWindow()->mediaSource);
    EXPECT_EQ(frame->OutputWindow()->mediaSource(), (std::vector<std::int32_t>{Picture(1)}));
    // The print page's Library button: back in the library, no storyboard holds the printed picture.
    frame->OutputWindow()->SendMessage(WM_COMMAND, MAKEWPARAM(101, 0));
    PumpMessagesUntil([this] { return frame->OutputWindow() == nullptr; }, 3000);
    EXPECT_EQ(frame->OutputWindow(), nullptr);
    EXPECT_EQ(frame->StoryboardPane(), nullptr);
    frame->CloseStoryboard();

    // A storyboard the user had open prints its own clips and is there again afterwards.
    select({2});
    view->ExecuteCommand(2024);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    frame->OpenOutputWindow(0, 1, 1);
    ASSERT_NE(frame->OutputWindow(), nullptr);
    frame->OutputWindow()->SendMessage(WM_COMMAND, MAKEWPARAM(101, 0));
    PumpMessagesUntil([this] { return frame->OutputWindow() == nullptr; }, 3000);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    EXPECT_TRUE(frame->StoryboardPane()->IsWindowVisible());
    EXPECT_EQ(clips(), (std::vector<int>{Picture(2)}));
    frame->CloseStoryboard();

    SelectOnly(Video());
    theApp.ShowTreeSelection(nullptr, 0);
    Command(1676);
    ASSERT_EQ(g_mediaLibrary->GetViewMode(), CMediaLibrary::eViewSceneList);
    ASSERT_EQ(g_mediaLibrary->GetSceneManager(0)->GetSceneCount(-1), 2);
    // The main menu adds a scene as the selection's menu does.
    g_mediaLibrary->SetSelected(MakeVideoSceneId(Video(), 1), 1);
    theApp.ShowTreeSelection(nullptr, 0);
    EXPECT_FALSE(Grey(kMenuAddToStoryboard)) << "a scene selected";
    Command(kMenuAddToStoryboard);
    EXPECT_EQ(clips(), (std::vector<int>{MakeVideoSceneId(Video(), 1)}));
    frame->CloseStoryboard();
    g_mediaLibrary->SetSelected(MakeVideoSceneId(Video(), 1), 0);
    theApp.ShowTreeSelection(nullptr, 0);
    EXPECT_TRUE(Grey(kMenuAddToStoryboard)) << "nothing selected";
    g_mediaLibrary->SetSelected(MakeVideoSceneId(Video(), 0), 1);
    g_mediaLibrary->SetSelected(MakeVideoSceneId(Video(), 1), 1);
    frame->RightPane()->GetActiveView()->ExecuteCommand(2027);
    EXPECT_EQ(g_mediaLibrary->GetSceneManager(0)->GetSceneCount(-1), 1);
}

TEST(DroppedProjects, ProjectsAreTheirFilesEndingInHws)
{
    const struct
    {
        const char* path;
        bool project;
    } cases[] = {{"/home/a/trip.hws", true}, {"/home/a/TRIP.Hws", true}, {"x.hws", true},
                 {"/home/a/.hws", false}, {"/home/a/trip.hws.jpg", false}, {"/home/a/trip.hwss", false},
                 {"hws", false},          {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsStoryProjectPath(c.path), c.project) << c.path;
}

// A storyboard project named on the command line, or dropped on the window (with a picture, which is
// imported), opens in the storyboard; one that cannot be read is reported and the storyboard kept.
TEST_F(FrameMenu, ProjectsFromTheCommandLineAndDropsOpenInTheStoryboard)
{
    CStoryboardView* board = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithStoryboard(&board));
    ASSERT_EQ(board->GetClipCount(), 2);
    const std::string project = m_home.Path("trip.HWS");
    std::string error;
    ASSERT_EQ(board->SaveProject(project.c_str(), &error), 1) << error;
    const std::string damaged = m_home.Path("damaged.hws");
    std::ofstream(damaged) << "not a project";
    const std::string dropped = m_home.Path("dropped.jpg");
    auto picture = MakeGradient(64, 48);
    ASSERT_TRUE(WriteJpegFile(dropped, picture.get()));

    auto emptyBoard = [&] {
        frame->StoryboardPane()->ClearAll();
        ASSERT_EQ(frame->StoryboardPane()->View()->GetClipCount(), 0);
    };
    emptyBoard();
    frame->SendMessage(UM_OPEN_PROJECT_FILE, reinterpret_cast<WPARAM>(strdup(project.c_str())));
    EXPECT_EQ(frame->StoryboardPane()->View()->GetClipCount(), 2) << "from the command line";

    emptyBoard();
    Witness().messages.clear();
    frame->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(DragHandleFromBlock(MakeDropFilesBlock({project, dropped}))));
    Pump();
    EXPECT_EQ(frame->StoryboardPane()->View()->GetClipCount(), 2) << "dropped";
    EXPECT_GE(g_mediaLibrary->FindMedia(dropped.c_str()), 0) << "the other file is imported";
    for (const auto& message : Witness().messages)
        EXPECT_EQ(message.text.find("trip"), std::string::npos) << "the project is no import: " << message.text;

    Witness().messages.clear();
    frame->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(DragHandleFromBlock(MakeDropFilesBlock({damaged}))));
    EXPECT_EQ(frame->StoryboardPane()->View()->GetClipCount(), 2) << "kept";
    ASSERT_EQ(Witness().messages.size(), 1u) << "the failure is reported";
}

// A damaged project file, opened from the command line or dropped on the window, is named in the
// one message that reports it, with what is wrong with it; the storyboard stays as it was.
TEST_F(FrameMenu, ADamagedProjectIsNamedInItsMessage)
{
    CStoryboardView* board = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithStoryboard(&board));
    std::string error;
    const std::string good = m_home.Path("good.hws");
    ASSERT_EQ(board->SaveProject(good.c_str(), &error), 1) << error;
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 600u);
    std::string newer = bytes;
    newer[5] = 2;
    const struct
    {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"text.hws", "not a project", "too short"},
        {"cut.hws", bytes.substr(0, 600), "ends inside a clip"},
        {"newer.hws", newer, "unknown version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_home.Path(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        for (int dropped = 0; dropped < 2; ++dropped) {
            SCOPED_TRACE(dropped ? "dropped" : "from the command line");
            Witness().messages.clear();
            if (dropped)
                frame->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(DragHandleFromBlock(MakeDropFilesBlock({path}))));
            else
                frame->SendMessage(UM_OPEN_PROJECT_FILE, reinterpret_cast<WPARAM>(strdup(path.c_str())));
            EXPECT_EQ(frame->StoryboardPane()->View()->GetClipCount(), 2) << "kept";
            ASSERT_EQ(Witness().messages.size(), 1u);
            const std::string& text = Witness().messages[0].text;
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

// Fix mode straight from browsing lays its back pane over the top left of the frame; its Back
// leaves fix mode and, as fix mode came from browsing, the edit mode too, taking the pane away.
TEST_F(FrameMenu, FixModesBackPaneLeavesIt)
{
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    SelectOnly(Picture(1));
    theApp.ShowTreeSelection(nullptr, 0);
    Command(2031);
    CRightPane* right = frame->RightPane();
    ASSERT_EQ(right->IsFixMode(), 1);
    CFixBackPane* back = right->GetFixContainer()->BackPane();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetParent(), frame);
    EXPECT_TRUE(back->IsWindowVisible());
    RECT place{};
    back->GetWindowRect(&place);
    frame->ScreenToClient(&place);
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(place.right - place.left, back->layout.width);

    back->SendMessage(WM_COMMAND, 101, 0);
    // Leaving fix mode and then the edit mode each go through a posted command.
    PumpMessagesUntil([right] { return right->IsEditMode() == 0; }, 3000);
    EXPECT_EQ(right->IsFixMode(), 0);
    EXPECT_EQ(right->IsEditMode(), 0) << "back to browsing, where fix mode came from";
    EXPECT_EQ(right->GetFixContainer(), nullptr);
}

// The field icons follow the option from the start (every chosen field's icon on the thumbnails),
// View > Field Icons carries its mark and turns them off and on again, keeping the option.
TEST_F(FrameMenu, FieldIconsFollowTheOptionFromTheStart)
{
    StartWith(true);
    ASSERT_NE(OverlayCache(), nullptr);
    ASSERT_EQ(theApp.appOptions->showAllTagIcon, 1) << "the seed's option";
    EXPECT_EQ(OverlayCache()->ShowsAllIcons(), 1);
    EXPECT_TRUE(Marked(1673));
    EXPECT_FALSE(Grey(1673));
    Command(1673);
    EXPECT_EQ(theApp.appOptions->showAllTagIcon, 0);
    EXPECT_EQ(theApp.options->showAllTagIcon, 0);
    EXPECT_EQ(OverlayCache()->ShowsAllIcons(), 0);
    EXPECT_FALSE(Marked(1673));
    Command(1673);
    EXPECT_EQ(OverlayCache()->ShowsAllIcons(), 1);
    EXPECT_TRUE(Marked(1673));
}

// Printing the selection over an edited storyboard asks to save it first; Cancel leaves the
// storyboard as it was and prints nothing.
TEST_F(FrameMenu, CancelledSaveQuestionKeepsTheStoryboard)
{
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    CBrowseViewBase* view = frame->RightPane()->GetActiveView();
    ASSERT_NE(view, nullptr);
    auto select = [this](int picture) {
        for (MediaId id : ids)
            g_mediaLibrary->SetSelected(id, 0);
        g_mediaLibrary->SetSelected(Picture(picture), 1);
        theApp.ShowTreeSelection(nullptr, 0);
    };
    select(0);
    view->ExecuteCommand(2024);
    select(2);
    view->ExecuteCommand(2024);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    CStoryboardView* board = frame->StoryboardPane()->View();
    ASSERT_NE(board, nullptr);
    board->InsertTransitionAt(1, 1);
    board->GetTimeline()->modified = 1;
    ASSERT_TRUE(frame->StoryboardPane()->HasEdits());

    int asked = 0;
    Witness().answer = [&](const std::string&, UINT type) {
        ++asked;
        return (type & MB_YESNOCANCEL) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
    };
    select(1);
    view->ExecuteCommand(2035);
    Witness().answer = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(frame->OutputWindow(), nullptr);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    EXPECT_EQ(board->GetClipMediaIds(), (std::vector<int>{Picture(0), Picture(2)}));
}

// Removing media of a watched folder while keeping the files is refused with its message and
// changes nothing; outside watched folders, or together with the files, the media go.
TEST_F(FrameMenu, RemovingMediaOfAWatchedFolder)
{
    StartWith(true);
    FillLibrary();
    theApp.mediaDetectManager->SetFolderStatus(eFolderWatch, m_home.Path("Pict"));
    const int a = Picture(0);
    EXPECT_EQ(frame->RemoveMediaItems(1, &a, 0), 1) << "\"Pict\" is no folder of \"Pictures/a.jpg\"";
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecord(a), nullptr);

    theApp.mediaDetectManager->ReplaceFolderRecords({});
    theApp.mediaDetectManager->SetFolderStatus(eFolderWatch, m_home.Path("Pictures"));
    const int two[] = {Picture(1), Picture(2)};
    EXPECT_EQ(frame->RemoveMediaItems(2, two, 0), 0);
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_NE(Witness().messages[0].text.find("watched folder"), std::string::npos);
    EXPECT_NE(g_mediaLibrary->GetMediaTable()->GetRecord(two[0]), nullptr);
    EXPECT_NE(g_mediaLibrary->GetMediaTable()->GetRecord(two[1]), nullptr);

    EXPECT_EQ(frame->RemoveMediaItems(1, &two[0], 1), 1);
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecord(two[0]), nullptr);
    EXPECT_FALSE(fs::exists(m_home.Path("Pictures/b.jpg"))) << "moved to the trash";
}

// Tagging the selection: hidden media take the tag only while hidden media are shown; when the
// tree groups by the field the tagged media move to their tag's node.
TEST_F(FrameMenu, TaggingTheSelection)
{
    StartWith(true);
    FillLibrary();
    const int field = g_mediaLibrary->AddField("Trips", CTagTable::kDefaultFlag, -1);
    ASSERT_GE(field, 0);
    const int coast = g_mediaLibrary->AddTag(field, 0xFFFF, -1, "Coast");
    const int hills = g_mediaLibrary->AddTag(field, 0xFFFF, -1, "Hills");
    ASSERT_GE(coast, 0);
    ASSERT_GE(hills, 0);
    CMediaTable* table = g_mediaLibrary->GetMediaTable();
    const MediaId hidden = Picture(1);
    g_mediaLibrary->SetHidden(&hidden, 1, 1);
    for (MediaId id : ids)
        g_mediaLibrary->SetSelected(id, id == Picture(0) || id == hidden);

    theApp.appOptions->showAllHideItem = 0;
    theApp.AssignTag(-1, field, coast);
    EXPECT_EQ(table->GetValue(Picture(0), field), coast);
    EXPECT_EQ(table->GetValue(hidden, field), CMediaTable::kNoValue);
    // Hidden media shown only add to the list: the selection stays, and now shows the hidden one.
    theApp.appOptions->showAllHideItem = 1;
    theApp.RefreshViews(0);
    EXPECT_EQ(g_mediaLibrary->IsSelected(Picture(0)), 1);
    for (MediaId id : ids)
        g_mediaLibrary->SetSelected(id, id == Picture(0) || id == hidden);
    theApp.AssignTag(-1, field, coast);
    EXPECT_EQ(table->GetValue(hidden, field), coast);

    // Grouped by the field, the selected media follow their new tag.
    g_mediaLibrary->SetShowHiddenItems(1);
    g_mediaLibrary->GroupNodeBy(0, field);
    CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    const CMediaTreeNode* before = tree->GetNode(tree->GetNodeOfMedia(Picture(0)));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->tag, coast);
    theApp.AssignTag(-1, field, hills);
    const CMediaTreeNode* after = tree->GetNode(tree->GetNodeOfMedia(Picture(0)));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->field, field);
    EXPECT_EQ(after->tag, hills);
    EXPECT_EQ(tree->GetNodeOfMedia(hidden), after->index);
}

// View > Layout chooses the right pane's layout and marks it, also when the pane's own layout button
// chose; the larger and smaller items zoom and grey at the limits; Art Album and Thumbnails switch
// the pane's mode, the layouts and sorting greyed in the album.
TEST_F(FrameMenu, ViewMenuFollowsTheRightPane)
{
    StartWith(true);
    FillLibrary();
    CRightPane* pane = frame->RightPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->GetLayoutCount(), 3) << "the seed's three layouts";
    const UINT kLayout1 = 1575;
    for (UINT id = kLayout1; id < kLayout1 + 5; ++id)
        EXPECT_EQ(Grey(id), id >= kLayout1 + 3) << "no layout " << id - kLayout1 + 1;
    for (int layout : {1, 2, 0}) {
        Command(kLayout1 + static_cast<UINT>(layout));
        EXPECT_EQ(pane->GetLayoutIndex(), layout);
        for (UINT id = kLayout1; id < kLayout1 + 5; ++id)
            EXPECT_EQ(Marked(id), id == kLayout1 + static_cast<UINT>(layout)) << id;
    }
    // The pane's layout button's menu.
    pane->SendMessage(WM_COMMAND, 2001, 0);
    EXPECT_TRUE(Marked(kLayout1 + 1));
    EXPECT_FALSE(Marked(kLayout1));

    // Larger until the layout's limit, then smaller.
    CThumbLayout* layout = pane->GetLayout();
    const int start = layout->currentZoomLevel;
    EXPECT_FALSE(Grey(1580));
    int steps = 0;
    while (!Grey(1580) && steps < 10) {
        Command(1580);
        ++steps;
    }
    EXPECT_EQ(layout->currentZoomLevel, layout->zoomInLevel);
    EXPECT_EQ(steps, layout->zoomInLevel - start);
    EXPECT_FALSE(Grey(1581));
    Command(1581);
    EXPECT_EQ(layout->currentZoomLevel, layout->zoomInLevel - 1);
    EXPECT_FALSE(Grey(1580));

    // The art album and back.
    EXPECT_TRUE(Grey(1573));
    EXPECT_TRUE(Marked(1573));
    Command(1574);
    ASSERT_EQ(pane->IsAlbumMode(), 1);
    EXPECT_FALSE(Grey(1573));
    EXPECT_TRUE(Grey(1574));
    EXPECT_TRUE(Marked(1574));
    EXPECT_TRUE(InnerPopupGrey(3, 3)) << "Layout";
    EXPECT_TRUE(InnerPopupGrey(3, 4)) << "Sort By";
    Command(1573);
    EXPECT_EQ(pane->IsAlbumMode(), 0);
    EXPECT_TRUE(Marked(1573));
    EXPECT_FALSE(InnerPopupGrey(3, 3));
}

// Placing a media after another reorders their node when they share it, and leaves the order alone
// when they do not; the media filter narrows the visible list and comes back.
TEST_F(FrameMenu, PlacingAndFiltering)
{
    StartWith(true);
    FillLibrary();
    CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    auto order = [&] {
        std::vector<MediaId> visible;
        g_mediaLibrary->SetViewMode(0);
        g_mediaLibrary->GetVisibleList(&visible, 1, 1);
        return visible;
    };
    // Imported today, the four stand in one node, in the order of import.
    ASSERT_EQ(order(), ids);
    ASSERT_EQ(tree->GetNodeOfMedia(Picture(0)), tree->GetNodeOfMedia(Picture(2)));
    theApp.PlaceAfter(Picture(2), Picture(0));
    EXPECT_EQ(order(), (std::vector<MediaId>{Picture(1), Picture(2), Picture(0), Video()}));

    // In different nodes nothing moves.
    const int field = g_mediaLibrary->AddField("Trips", CTagTable::kDefaultFlag, -1);
    const int coast = g_mediaLibrary->AddTag(field, 0xFFFF, -1, "Coast");
    ASSERT_GE(coast, 0);
    g_mediaLibrary->SetFieldValue(Picture(1), field, coast, nullptr);
    g_mediaLibrary->GroupNodeBy(0, field);
    ASSERT_NE(tree->GetNodeOfMedia(Picture(1)), tree->GetNodeOfMedia(Picture(0)));
    const std::vector<MediaId> grouped = order();
    // Standing in the tagged media's node, the untagged one's node is revealed from the root.
    g_mediaLibrary->SetViewMode(tree->GetNodeOfMedia(Picture(1)));
    theApp.PlaceAfter(Picture(1), Picture(0));
    EXPECT_EQ(tree->GetCurrentNode(), 0);
    EXPECT_EQ(order(), grouped);

    frame->RightPane()->SetThumbnailLayout(1, 0, 1);
    theApp.SetMediaFilter(2);
    EXPECT_EQ(g_mediaLibrary->GetFilterList()->GetCurrentIndex(), 2);
    EXPECT_EQ(order(), std::vector<MediaId>{Video()});
    EXPECT_EQ(theApp.mediaDetectManager->IsScanPaused(), 0) << "the scan resumes";
    EXPECT_EQ(frame->RightPane()->GetLayoutIndex(), 2) << "videos take their layout";
    theApp.SetMediaFilter(1);
    EXPECT_EQ(order().size(), 3u);
    EXPECT_EQ(frame->RightPane()->GetLayoutIndex(), 0) << "pictures leave it for the first";
    theApp.SetMediaFilter(0);
    EXPECT_EQ(order().size(), 4u);
    EXPECT_EQ(frame->RightPane()->GetLayoutIndex(), 0);
}

// The Library menu's grouping items run the media tree's own commands: folders, media types,
// picture sizes, days, the month and year calendars, and the normal view back.
TEST_F(FrameMenu, GroupingItemsRegroupTheTree)
{
    StartWith(true);
    FillLibrary();
    CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    CLeftPane* left = frame->LeftPane();
    ASSERT_NE(left->MediaTree(), nullptr);
    const struct
    {
        UINT item;
        int rootField;
    } cases[] = {{1706, g_fieldRoles[kRoleFolderPath]},
                 {1710, g_fieldRoles[kRoleMediaType]},
                 {1711, kPropertyDimensions},
                 {1704, kPropertyTaken},
                 {1705, g_fieldRoles[kRoleEvent]}};
    for (const auto& c : cases) {
        EXPECT_FALSE(Grey(c.item)) << c.item;
        Command(c.item);
        EXPECT_EQ(tree->GetRoot()->field, c.rootField) << c.item;
        EXPECT_FALSE(left->IsCalendarShown()) << c.item;
    }
    EXPECT_EQ(tree->GetDateGrouping(), CMediaTree::eByDay);
    Command(1702);
    EXPECT_EQ(left->CalendarMode(), 0);
    EXPECT_EQ(tree->GetRoot()->field, kPropertyTaken);
    EXPECT_TRUE(theApp.IsCalendarShown());
    Command(1703);
    EXPECT_EQ(left->CalendarMode(), 1);
    EXPECT_EQ(tree->GetDateGrouping(), CMediaTree::eByMonth);
    Command(1701);
    EXPECT_FALSE(left->IsCalendarShown());
    EXPECT_TRUE(left->MediaTree()->IsWindowVisible());
    EXPECT_EQ(theApp.mediaDetectManager->IsScanPaused(), 0) << "the scan resumes";
}

// The left pane's modes: the tag tree under its bar and back to the tree under the collection bar;
// a calendar shown before the tags comes back in its mode; an import's progress holds the lower
// panel (other panels only beep) and gives the tag edit window back afterwards.
TEST_F(FrameMenu, LeftPaneModesCalendarAndImportProgress)
{
    StartWith(true);
    FillLibrary();
    CLeftPane* left = frame->LeftPane();
    ASSERT_NE(left->CollectionBar(), nullptr);
    EXPECT_EQ(left->TagBar(), nullptr);
    ASSERT_NE(left->TagEdit(), nullptr) << "InfoViewMode 1: the tag edit window";
    EXPECT_EQ(left->GetLowerPanelMode(), 1);

    Command(1702);
    ASSERT_EQ(left->CalendarMode(), 0);
    left->SendMessage(WM_COMMAND, 102, 0);
    EXPECT_EQ(left->IsTreeMode(), 0);
    EXPECT_EQ(left->CollectionBar(), nullptr);
    ASSERT_NE(left->TagBar(), nullptr);
    ASSERT_NE(left->TagTree(), nullptr);
    EXPECT_TRUE(left->TagTree()->IsWindowVisible());
    EXPECT_FALSE(left->IsCalendarShown());
    left->SendMessage(WM_COMMAND, 101, 0);
    EXPECT_EQ(left->IsTreeMode(), 1);
    EXPECT_NE(left->CollectionBar(), nullptr);
    EXPECT_EQ(left->CalendarMode(), 0) << "the month calendar comes back";
    EXPECT_EQ(theApp.mediaDetectManager->IsScanPaused(), 0) << "every pause of the switches is resumed";
    Command(1701);

    // During an import the tips show its progress; the tag edit window only beeps meanwhile.
    left->ShowProgressTips(0);
    EXPECT_TRUE(left->IsBusy());
    EXPECT_EQ(left->GetLowerPanelMode(), 0);
    EXPECT_NE(left->GetVisibleTipsPanel(1), nullptr);
    const int beeps = Witness().beeps;
    left->ShowInfoPanel(1, nullptr, 0, 1);
    EXPECT_EQ(Witness().beeps, beeps + 1);
    EXPECT_EQ(left->GetLowerPanelMode(), 0);
    left->RestoreInfoPanel();
    EXPECT_FALSE(left->IsBusy());
    EXPECT_EQ(left->GetLowerPanelMode(), 1);
    EXPECT_NE(left->TagEdit(), nullptr);
}

// The Tags tab's legend of the marks on thumbnails: the selection mark's picture (its yellow frame)
// beside its word, and the lower panel tall enough to show the last row, "Tagged media".
TEST_F(FrameMenu, TheTagsLegendShowsItsPicturesAndItsLastRow)
{
    StartWith(true);
    CLeftPane* left = frame->LeftPane();
    left->SendMessage(WM_COMMAND, 102, 0);
    Pump();
    CWnd* tips = left->GetVisibleTipsPanel(2);
    ASSERT_NE(tips, nullptr);
    tips->Invalidate();
    tips->UpdateWindow();
    RECT client{};
    tips->GetClientRect(&client);
    std::vector<std::uint32_t> mark(18 * 16);
    ASSERT_TRUE(ReadWindowPixels(tips->GetSafeHwnd(), RECT{62, 75, 80, 91}, mark.data(), 18 * 4));
    const auto yellow = std::count_if(mark.begin(), mark.end(), [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) > 230 && ((p >> 8) & 0xFF) > 230 && (p & 0xFF) < 40;
    });
    EXPECT_GT(yellow, 20) << "the selected thumbnail's frame";
    int lastBottom = -1;
    for (QWidget* child : tips->Widget()->findChildren<QWidget*>())
        if (auto* line = dynamic_cast<CWndWidget*>(child); line && line->Owner() &&
                                                          line->Owner()->GetWindowText() == "Tagged media")
            lastBottom = child->geometry().bottom() + 1;
    ASSERT_GT(lastBottom, 0);
    EXPECT_LE(lastBottom, client.bottom);
}

// The calendar and the lower panel's height are kept in Main.cfg for the next start.
TEST_F(FrameMenu, CalendarTypeAndTagEditHeightAreKept)
{
    StartWith(true);
    FillLibrary();
    CLeftPane* left = frame->LeftPane();
    Command(1703);
    ASSERT_EQ(left->CalendarMode(), 1);
    ASSERT_NE(left->Splitter(), nullptr);
    left->Splitter()->SetSplitPos(0, 190, 1);
    Pump();
    Close();
    ASSERT_NE(theApp.appOptions, nullptr);
    EXPECT_EQ(theApp.appOptions->calendarType, 1);
    EXPECT_GT(theApp.appOptions->tagEditHeight, 175) << "the lower panel was made taller";
    ASSERT_TRUE(Restart());
    Pump(300);
    CLeftPane* again = GetMainFrame()->LeftPane();
    EXPECT_EQ(again->CalendarMode(), 1) << "the year calendar shows at once";
}

// The picture a browse view shows for a media: the stored thumbnail (made when missing) for the
// list, the large thumbnail for the large view, replacing what the item had.
TEST_F(FrameMenu, ItemPictures)
{
    StartWith(true);
    FillLibrary();
    std::unique_ptr<CMediaItem> item = g_mediaLibrary->CreateMediaItem(Picture(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(theApp.PrepareItemPicture(item.get(), 0, 24), 1);
    ASSERT_NE(item->thumbnail, nullptr);
    EXPECT_EQ(std::max(item->thumbnail->width, item->thumbnail->height), 96);

    EXPECT_EQ(theApp.PrepareItemPicture(item.get(), 1, 24), 1);
    EXPECT_EQ(item->thumbnail, nullptr) << "no large thumbnail is kept yet";
    ASSERT_NE(g_mediaLibrary->LoadPreview(item.get(), 24), nullptr);
    EXPECT_EQ(theApp.PrepareItemPicture(item.get(), 1, 24), 1);
    ASSERT_NE(item->thumbnail, nullptr);
    EXPECT_GT(item->thumbnail->width, 96);
}

// The View menu's list items reach the panes: Sort By sorts and marks the order chosen (No Sorting
// returns to the library's order), Art Album and Thumbnails switch the list and mark themselves,
// the zoom items follow the pane's limits, and Search by Text and by Picture open the search pane.
TEST_F(FrameMenu, ViewItemsReachTheList)
{
    StartWith(true);
    FillLibrary();
    frame->UpdateAllMenus();
    CRightPane* pane = frame->RightPane();
    ASSERT_NE(pane, nullptr);
    for (UINT id : {1692u, 1693u, 1694u, 1695u, 1696u, 1691u}) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(Grey(id));
        Command(id);
        for (UINT other = 1691; other <= 1696; ++other)
            EXPECT_EQ(Marked(other), other == id) << other;
        EXPECT_EQ(pane->GetLayoutIndex() == kLayoutSortedList, id != 1691);
    }
    // A list read anew (a tree node chosen, the library changed) is in the library's order again,
    // and so is the mark.
    const struct
    {
        const char* way;
        std::function<void()> reload;
    } reloads[] = {{"tree node", [] { theApp.SelectTreeNode(g_mediaLibrary->GetMediaTree()->GetCurrentNode()); }},
                   {"refresh", [] { theApp.RefreshViews(0); }}};
    for (const auto& r : reloads) {
        SCOPED_TRACE(r.way);
        Command(1692);
        ASSERT_TRUE(Marked(1692));
        r.reload();
        EXPECT_EQ(g_mediaLibrary->GetCurrentOrder(), 0);
        for (UINT other = 1691; other <= 1696; ++other)
            EXPECT_EQ(Marked(other), other == 1691) << other;
    }

    int in = 0, out = 0;
    pane->GetZoomLimits(&in, &out);
    EXPECT_EQ(Grey(1580), !in);
    EXPECT_EQ(Grey(1581), !out);
    if (in) {
        Command(1580);
        int in2 = 0, out2 = 0;
        pane->GetZoomLimits(&in2, &out2);
        EXPECT_EQ(out2, 1) << "one step in can be undone";
        EXPECT_FALSE(Grey(1581));
    }

    EXPECT_TRUE(Marked(1573));
    Command(1574);
    if (pane->IsAlbumMode()) {
        EXPECT_TRUE(Marked(1574));
        EXPECT_FALSE(Marked(1573));
        Command(1573);
        EXPECT_EQ(pane->IsAlbumMode(), 0);
    }
    EXPECT_TRUE(Marked(1573));

    for (UINT id : {1713u, 1714u}) {
        ASSERT_FALSE(Grey(id));
        Command(id);
        EXPECT_NE(frame->LeftPane()->SearchPane(), nullptr) << id;
    }
    // The right pane's Search button closes the open search pane, and opens it again.
    for (bool open : {false, true}) {
        pane->SendMessage(WM_COMMAND, kRightPaneSearch, 0);
        EXPECT_EQ(frame->LeftPane()->SearchPane() != nullptr, open);
    }
}

// Each item of View > Sort By, found by the text the user reads and chosen, puts the library's list
// in the order that text names, and only its item is marked; No Sorting gives back the library's own
// order. The pictures' order differs by every key, so an item that asked for another one's order
// shows.
TEST_F(FrameMenu, SortByItemsOrderTheListByWhatTheyName)
{
    StartWith(true);
    FillSortableLibrary();
    theApp.RefreshViews(0);
    frame->UpdateAllMenus();
    CRightPane* pane = frame->RightPane();
    ASSERT_NE(pane, nullptr);
    const auto shown = [&] {
        std::vector<MediaId> list;
        for (int i = 0; pane->GetItemList() && i < pane->GetItemList()->GetCount(); ++i)
            list.push_back(pane->GetItemList()->GetAt(i));
        return list;
    };
    const std::vector<MediaId> libraryOrder = shown();
    ASSERT_EQ(libraryOrder.size(), ids.size());

    CMenu* view = Menu() ? Menu()->GetSubMenu(3) : nullptr;
    CMenu* sortBy = view ? view->GetSubMenu(4) : nullptr;
    ASSERT_NE(sortBy, nullptr);
    std::map<std::string, UINT> items;
    for (const CMenu::Item& item : sortBy->Items()) {
        std::string text = item.text;
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
        items[text] = item.id;
    }
    const struct
    {
        const char* text;
        int order; // the library's current order: its key + 1, 0 for its own
        std::vector<int> pictures;
    } cases[] = {
        {"Name", 1, {2, 0, 3, 1}},          {"Date Taken", 2, {1, 3, 0, 2}}, {"Size", 3, {3, 2, 1, 0}},
        {"Date Modified", 5, {0, 2, 3, 1}}, {"Dimensions", 7, {1, 0, 3, 2}}, {"No Sorting", 0, {}},
    };
    EXPECT_EQ(items.size(), std::size(cases)) << "nothing else is offered";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(items.count(c.text));
        const UINT id = items[c.text];
        ASSERT_FALSE(Grey(id));
        Command(id);
        EXPECT_EQ(g_mediaLibrary->GetCurrentOrder(), c.order);
        std::vector<MediaId> expected = libraryOrder;
        if (!c.pictures.empty()) {
            expected.clear();
            for (int i : c.pictures)
                expected.push_back(Picture(i));
            std::vector<MediaId> sorted;
            int count = 0;
            for (const MediaCell* cell = g_mediaLibrary->GetSortedList(&count); cell; cell = cell->next)
                sorted.push_back(cell->id);
            EXPECT_EQ(sorted, expected) << "the library's sorted list";
        }
        EXPECT_EQ(shown(), expected) << "the list shown";
        for (const auto& [text, other] : items)
            EXPECT_EQ(Marked(other), other == id) << text;
    }
}

// A picture copied into a watched folder counts in the media tree at once, not at the next
// regrouping: the root's count follows the folder change.
TEST_F(FrameMenu, AWatchedFolderAddCountsInTheTreeAtOnce)
{
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    CMediaTreeView* tree = frame->LeftPane() ? frame->LeftPane()->MediaTree() : nullptr;
    ASSERT_NE(tree, nullptr);
    const auto rootText = [&] {
        HTREEITEM root = tree->GetRootItem();
        return root ? tree->GetItemText(root) : std::string("no root");
    };
    ASSERT_NE(rootText().find("(4)"), std::string::npos) << rootText();
    const std::string added = m_home.Path("Pictures/d.jpg");
    // Above the import options' smallest size, which watched files meet.
    auto picture = MakeGradient(640, 480);
    ASSERT_TRUE(WriteJpegFile(added, picture.get()));
    frame->SendMessage(UM_FOLDER_CHANGE, 0, reinterpret_cast<LPARAM>(strdup(added.c_str())));
    ASSERT_GE(g_mediaLibrary->FindMedia(added.c_str()), 0);
    EXPECT_NE(rootText().find("(5)"), std::string::npos) << rootText();
}

namespace {

// A mail program stand-in on the PATH that writes the attachments of each hand-off, one a line,
// and a line "--" after them; the desktop names a mail program.
struct SRecordingMail
{
    CTempFolder bin;
    std::string record = bin.Path("record.txt");
    std::unique_ptr<CScopedEnv> path;

    SRecordingMail()
    {
        bin.PutProgram("xdg-email", "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  if [ \"$1\" = --attach ]; then shift; echo \"$1\" >> " +
                                        ShellQuote(record) + "; fi\n  shift\ndone\necho -- >> " + ShellQuote(record) + "\n");
        bin.PutProgram("xdg-mime", "#!/bin/sh\necho mail.desktop\n");
        path = std::make_unique<CScopedEnv>("PATH", (bin.Path() + ":" + std::getenv("PATH")).c_str());
    }
    // The attachments of each hand-off so far, in order.
    std::vector<std::vector<std::string>> HandOffs() const
    {
        std::vector<std::vector<std::string>> all(1);
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            if (line == "--")
                all.emplace_back();
            else
                all.back().push_back(line);
        }
        all.pop_back();
        return all;
    }
};

// Answers every e-mail dialog with Send, noting the size it estimated.
struct SMailAnswer
{
    QTimer timer;
    std::vector<int> estimates;
    HWND answered = nullptr;

    SMailAnswer()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<CSendMailOptionDlg*>(GetActiveModalWindow());
            if (!dialog || dialog->GetSafeHwnd() == answered)
                return;
            answered = dialog->GetSafeHwnd();
            estimates.push_back(dialog->EstimatedKilobytes());
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        timer.start(5);
    }
};

} // namespace

// E-mail attaches each file once in the order first named, whatever names it twice: the two
// pieces of a video split in the library (two media of one file) side by side on the storyboard or
// selected together, a picture split on the storyboard, a picture named again through a link or
// another spelling of its path, a video placed again further on. The size estimated is that of the
// files attached. Through the storyboard pane's E-mail button and Create > E-mail.
TEST_F(FrameMenu, EmailAttachesEachFileOnce)
{
    StartWith(true);
    FillLibrary();
    SRecordingMail mail;
    ASSERT_TRUE(IsMailHandoffAvailable());
    theApp.appOptions->sendEmailOption = 0; // full size: the files themselves, their sizes known
    MediaId piece = -1;
    ASSERT_EQ(SplitMediaAt(*g_mediaLibrary, Video(), 2000, &piece), eSplitDone);
    const std::string folder = m_home.Path("Pictures");
    fs::create_symlink(folder + "/a.jpg", folder + "/link to a.jpg");
    const MediaId link = g_mediaLibrary->AddMedia((folder + "/link to a.jpg").c_str(), nullptr, 0, 0, 0, 0, 0, nullptr);
    const MediaId spelled = g_mediaLibrary->AddMedia((folder + "/./b.jpg").c_str(), nullptr, 0, 0, 0, 0, 0, nullptr);
    ASSERT_GE(link, 0);
    ASSERT_GE(spelled, 0);
    theApp.RefreshViews(0);
    const std::string a = folder + "/a.jpg", b = folder + "/b.jpg";
    const auto kilobytes = [](std::initializer_list<std::string> files) {
        std::uintmax_t bytes = 0;
        for (const std::string& file : files)
            bytes += fs::file_size(file);
        return static_cast<int>((static_cast<double>(bytes) + 500.0) / 1024.0);
    };
    // Each attachment: the video's own file, copies of the pictures with their bytes.
    const auto expectAttached = [&](const std::vector<std::string>& sent, const std::vector<std::string>& files) {
        ASSERT_EQ(sent.size(), files.size());
        for (std::size_t k = 0; k < files.size(); ++k) {
            SCOPED_TRACE(files[k]);
            EXPECT_EQ(fs::path(sent[k]).filename(), fs::path(files[k]).filename());
            EXPECT_EQ(Read(sent[k]), Read(files[k]));
        }
    };
    SMailAnswer answer;

    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    CStoryboardView* view = frame->StoryboardPane()->View();
    view->AppendMediaIds({Video(), piece, Picture(0), Picture(1), link, spelled, Video()});
    CStoryTimeline* timeline = view->GetTimeline();
    ASSERT_EQ(timeline->GetClipCount(), 7);
    const CClip* picture = timeline->GetClip(kMainTrack, 2);
    timeline->Seek(picture->start + picture->length / 2);
    view->SplitOrCombine(true);
    ASSERT_EQ(timeline->GetClipCount(), 8) << "the picture split on the storyboard";
    frame->StoryboardPane()->SendMessage(WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return mail.HandOffs().size() == 1; }, 20000));
    expectAttached(mail.HandOffs()[0], {videoPath, a, b});
    ASSERT_EQ(answer.estimates.size(), 1u);
    EXPECT_EQ(answer.estimates[0], kilobytes({videoPath, a, b}));

    // The two pieces and the pictures selected in the library (in the list's order), c's file gone
    // meanwhile: it is named, and left out of the mail and of its size.
    for (MediaId id : {Video(), piece, Picture(0), Picture(1), Picture(2), link, spelled})
        g_mediaLibrary->SetSelected(id, true);
    theApp.ShowTreeSelection(nullptr, 0);
    fs::remove(folder + "/c.jpg");
    Witness().messages.clear();
    // The item follows the new selection once the window has taken it: its state is waited for.
    ASSERT_TRUE(PumpMessagesUntil(
        [&] {
            frame->UpdateAllMenus();
            return !Grey(kMenuEmail);
        },
        20000));
    Command(kMenuEmail);
    ASSERT_TRUE(PumpMessagesUntil([&] { return mail.HandOffs().size() == 2; }, 20000));
    ASSERT_EQ(answer.estimates.size(), 2u);
    std::multiset<std::string> contents;
    const std::vector<std::string> sent = mail.HandOffs()[1];
    for (const std::string& file : sent)
        contents.insert(Read(file));
    EXPECT_EQ(contents, (std::multiset<std::string>{Read(videoPath), Read(a), Read(b)})) << "the video, a and b once each";
    EXPECT_EQ(answer.estimates[1], kilobytes({videoPath, a, b}));
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_EQ(Witness().messages[0].text, FormatUiText(11039, folder + "/c.jpg"));

    // A video and one of its scenes on the storyboard: the scene goes as its frame picture (its
    // video's file is there: nothing is said missing), the video's file once.
    SelectOnly(Video());
    theApp.ShowTreeSelection(nullptr, 0);
    Command(1676);
    ASSERT_GE(g_mediaLibrary->GetSceneManager(0)->GetSceneCount(-1), 1) << "the first piece's scene";
    theApp.ToggleSceneView(1);
    view->ClearAll();
    view->AppendMediaIds({Video(), MakeVideoSceneId(Video(), 0)});
    ASSERT_EQ(timeline->GetClipCount(), 2);
    Witness().messages.clear();
    frame->StoryboardPane()->SendMessage(WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return mail.HandOffs().size() == 3; }, 20000));
    const std::vector<std::string> withScene = mail.HandOffs()[2];
    ASSERT_EQ(withScene.size(), 2u);
    EXPECT_EQ(Read(withScene[0]), Read(videoPath)) << "the video's own file";
    EXPECT_EQ(fs::path(withScene[1]).extension(), ".jpg") << "the scene's frame picture";
    EXPECT_FALSE(Read(withScene[1]) == Read(videoPath)) << "not the video's file again";
    for (const SShownMessage& m : Witness().messages)
        EXPECT_NE(m.text, FormatUiText(11039, videoPath)) << "the scene's file is there";
}

// Create > E-mail and Web Album take the library's selection: with nothing selected they are grey
// and say why (also when a workspace closes over no selection), with a photo or a video selected
// they can be chosen.
TEST_F(FrameMenu, SelectionOutputsAreGreyWithNothingSelected)
{
    StartWith(true);
    FillLibrary();
    SRecordingMail mail;
    ASSERT_TRUE(IsMailHandoffAvailable());
    const std::string why = theApp.LoadUIString(12956, nullptr);
    const auto reasonOf = [&](UINT id) {
        std::vector<const CMenu*> menus{Menu()};
        while (!menus.empty()) {
            const CMenu* menu = menus.back();
            menus.pop_back();
            for (const CMenu::Item& item : menu->Items()) {
                if (item.flags & MF_POPUP)
                    menus.push_back(item.submenu);
                else if (item.id == id)
                    return item.reason;
            }
        }
        return std::string("no such item");
    };
    const struct
    {
        const char* name;
        MediaId selected;
        bool grey;
    } rows[] = {{"nothing selected", -1, true}, {"a photo", Picture(0), false}, {"a video", Video(), false},
                {"nothing again", -1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SelectOnly(row.selected);
        theApp.ShowTreeSelection(nullptr, 0);
        for (UINT id : {kMenuEmail, kMenuWebAlbum}) {
            EXPECT_EQ(Grey(id), row.grey) << id;
            if (row.grey) {
                EXPECT_EQ(reasonOf(id), why) << id;
            }
        }
    }
    // The selection let go while the print workspace was open: grey once it closes.
    SelectOnly(Picture(1));
    theApp.ShowTreeSelection(nullptr, 0);
    Command(1652);
    ASSERT_NE(frame->OutputWindow(), nullptr);
    SelectOnly(-1);
    frame->SendMessage(UM_CLOSE_MODE);
    ASSERT_EQ(frame->OutputWindow(), nullptr);
    for (UINT id : {kMenuEmail, kMenuWebAlbum}) {
        EXPECT_TRUE(Grey(id)) << id;
        EXPECT_EQ(reasonOf(id), why) << id;
    }
}

// Create > Export the Storyboard's Media to a disc: the pictures are written to the disc (here the
// test recorder's image file) and the program says so, naming where; to a folder, the folder is
// opened and nothing more is said.
TEST_F(FrameMenu, MediaExportSaysWhereTheDiscWasWritten)
{
    CScopedEnv cache("XDG_CACHE_HOME", m_home.Path("cache").c_str());
    CDiscStaging::SetDriveTablePath(m_home.Path("no-drives").c_str());
    const std::string image = m_home.Path("disc.iso");
    SetRecorderTestDrive(image);
    ResetDiscRecorder();
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    for (MediaId id : ids)
        g_mediaLibrary->SetSelected(id, id == Picture(0) || id == Picture(1));
    theApp.ShowTreeSelection(nullptr, 0);
    // The dialog as the user answers it: the disc or the folder, then OK.
    const auto exportTo = [&](UINT radio) {
        QTimer::singleShot(0, [radio] {
            CExportDialog* dialog = nullptr;
            ASSERT_TRUE(PumpMessagesUntil([&] { return (dialog = dynamic_cast<CExportDialog*>(GetActiveModalWindow())) != nullptr; },
                                          20000));
            dialog->SetDlgItemText(2260, "Holiday");
            dialog->CheckDlgButton(2278, radio == 2278 ? BST_CHECKED : BST_UNCHECKED);
            dialog->CheckDlgButton(2279, radio == 2279 ? BST_CHECKED : BST_UNCHECKED);
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), 0);
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        });
        Witness().messages.clear();
        Witness().opened.clear();
        Command(kMenuExportMedia);
    };
    exportTo(2278);
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_EQ(Witness().messages[0].text, FormatUiText(18921, image));
    EXPECT_TRUE(Witness().messages[0].type & MB_ICONINFORMATION);
    EXPECT_TRUE(Witness().opened.empty());
    const std::string listing = RunCommand("xorriso -indev " + ShellQuote(image) + " -find / -type f 2>/dev/null");
    EXPECT_EQ(listing, "'/Holiday/a.jpg'\n'/Holiday/b.jpg'\n");
    EXPECT_EQ(RunCommand("xorriso -indev " + ShellQuote(image) + " -osirrox on -extract /Holiday/a.jpg " +
                         ShellQuote(m_home.Path("back.jpg")) + " >/dev/null 2>&1; cmp " + ShellQuote(m_home.Path("back.jpg")) +
                         " " + ShellQuote(m_home.Path("Pictures/a.jpg")) + " && echo same"),
              "same\n");

    // The storyboard the first export filled is asked about before the selection replaces it; no
    // word of the folder export itself.
    exportTo(2279);
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_EQ(Witness().messages[0].text, theApp.LoadUIString(14133, nullptr));
    EXPECT_EQ(Witness().opened.size(), 1u) << "the folder shown instead";

    // Cancel of that question cancels the export: no export dialog, the storyboard as it was.
    for (MediaId id : ids)
        g_mediaLibrary->SetSelected(id, id == Picture(2));
    theApp.ShowTreeSelection(nullptr, 0);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    const std::vector<int> before = frame->StoryboardPane()->View()->GetClipMediaIds();
    ASSERT_EQ(before, (std::vector<int>{Picture(0), Picture(1)}));
    bool dialogShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<CExportDialog*>(GetActiveModalWindow())) {
            dialogShown = true;
            dialog->PostMessage(WM_COMMAND, IDCANCEL);
        }
    });
    watch.start(5);
    const std::string question = theApp.LoadUIString(14133, nullptr);
    Witness().messages.clear();
    Witness().answer = [&](const std::string& text, UINT) { return text == question ? IDCANCEL : IDOK; };
    Command(kMenuExportMedia);
    Pump(100);
    Witness().answer = nullptr;
    watch.stop();
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_EQ(Witness().messages[0].text, question);
    EXPECT_FALSE(dialogShown) << "Cancel cancels the export";
    EXPECT_EQ(frame->StoryboardPane()->View()->GetClipMediaIds(), before);
    SetRecorderTestDrive("");
    ResetDiscRecorder();
    CDiscStaging::SetDriveTablePath(nullptr);
}

namespace {

// Types into the save dialog's name box as keys do, and presses Return.
void TypeIntoSaveDialog(QFileDialog* dialog, const std::string& text)
{
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(box, nullptr);
    const auto key = [box](int code, const QString& typed) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, typed);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, typed);
        QApplication::sendEvent(box, &release);
    };
    box->selectAll();
    key(Qt::Key_Delete, QString());
    for (QChar c : QString::fromStdString(text))
        key(c.toUpper().unicode(), QString(c));
    key(Qt::Key_Return, QStringLiteral("\r"));
}

} // namespace

// The PDF printer's Save As takes the name as it is typed into its box: a bare name goes into the
// folder the box shows, a full path where it says, "~/" into the home folder; a folder that is not
// there is named in a message, and the box comes again. Each file written is a PDF of the pages.
// Through Create > Print > Contact Sheet and Print, the box typed into as keys do.
TEST_F(FrameMenu, PdfPrinterSaveAsTakesWhatIsTyped)
{
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    for (MediaId id : ids)
        g_mediaLibrary->SetSelected(id, id == Picture(0) || id == Picture(1));
    theApp.ShowTreeSelection(nullptr, 0);
    const std::string documents = m_home.Path("Documents"), out = m_home.Path("out");
    fs::create_directories(documents);
    fs::create_directories(out);
    fs::create_directories(m_home.Path("config"));
    std::ofstream(m_home.Path("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
    std::vector<std::string> typing; // what the next save dialogs are given, in turn
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&typing] {
        // Dialogs come one after another at the same address: each is marked once answered. The
        // box is typed into once the dialog has settled (it chooses its folder and name first).
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->property("answered").toBool() || typing.empty())
            return;
        const int seen = dialog->property("seen").toInt() + 1;
        dialog->setProperty("seen", seen);
        if (seen < 20)
            return;
        dialog->setProperty("answered", true);
        const std::string text = typing.front();
        typing.erase(typing.begin());
        TypeIntoSaveDialog(dialog, text);
    });
    answer.start(10);
    // Pages printed to a file name the file.
    const auto printed = [](const std::string& file) { return FormatUiText(15089, file); };
    const std::string noFolder = FormatUiText(17718, m_home.Path("nowhere"));
    struct SCase
    {
        const char* name;
        std::vector<std::string> typed;
        std::string file;
        std::vector<std::string> messages;
        std::string given; // the file the print set-up names, when one is set
    };
    const SCase cases[] = {
        {"a bare name", {"bare.pdf"}, documents + "/bare.pdf", {printed(documents + "/bare.pdf")}, ""},
        {"a full path", {out + "/full.pdf"}, out + "/full.pdf", {printed(out + "/full.pdf")}, ""},
        {"a path from home", {"~/home.pdf"}, m_home.Path("home.pdf"), {printed(m_home.Path("home.pdf"))}, ""},
        {"a folder that is not there", {m_home.Path("nowhere") + "/x.pdf", out + "/again.pdf"}, out + "/again.pdf",
         {noFolder, printed(out + "/again.pdf")}, ""},
        // The printer settings' file box named a file in a folder that is not there: said before
        // anything is printed, and the name asked for.
        {"a set-up file in a folder that is not there", {out + "/instead.pdf"}, out + "/instead.pdf",
         {noFolder, printed(out + "/instead.pdf")}, m_home.Path("nowhere") + "/given.pdf"},
        // A name the set-up gave, in a folder that is there, is printed to without a question.
        {"a set-up file", {}, out + "/given.pdf", {printed(out + "/given.pdf")}, out + "/given.pdf"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Command(1652);
        ASSERT_NE(frame->OutputWindow(), nullptr);
        if (!c.given.empty())
            frame->OutputWindow()->Settings()->Device()->SetOutputFile(c.given);
        typing = c.typed;
        Witness().messages.clear();
        frame->OutputWindow()->SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0);
        EXPECT_TRUE(typing.empty()) << "a save dialog for each name";
        std::vector<std::string> shown;
        for (const SShownMessage& m : Witness().messages)
            shown.push_back(m.text);
        EXPECT_EQ(shown, c.messages);
        const std::string info = RunCommand("pdfinfo " + ShellQuote(c.file) + " 2>&1");
        EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
        frame->SendMessage(UM_CLOSE_MODE);
    }
    EXPECT_FALSE(fs::exists(m_home.Path("nowhere")));
}

// A storyboard of clips alone, photos or videos without a transition or any other edit, is work
// the user has not saved: the storyboard pane's close box, File > Exit, switching the library and
// the window's close while Create > Web Album's workspace covers the storyboard each ask first. Yes writes the project (naming the clips in order) and goes on, No goes on
// without it, Cancel keeps the pane with its clips, the program and the open library.
TEST_F(FrameMenu, ClosingAStoryboardOfClipsAloneAsksFirst)
{
    StartWith(true);
    FillLibrary();
    // The library's file, which the switch away writes.
    const std::string library = (fs::path(theApp.options->defaultPath) / "Media.hmd").string();
    const std::string other = m_home.Path("Other library/Media.hmd");
    fs::create_directories(fs::path(other).parent_path());
    std::vector<std::string> paths;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "scenes.mpg"})
        paths.push_back(m_home.Path("Pictures") + "/" + name);
    // The media by their files, in whichever library and run the program now has.
    const auto refind = [&] {
        for (std::size_t i = 0; i < paths.size(); ++i)
            ids[i] = g_mediaLibrary->FindMedia(paths[i].c_str());
    };
    enum class EWay { CloseBox, Exit, SwitchLibrary, CloseOverWebAlbum };
    const struct
    {
        const char* name;
        bool videos; // video clips alone, else photos alone
        EWay way;
        int answer;
    } rows[] = {
        {"photos-box-yes", false, EWay::CloseBox, IDYES},   {"photos-box-no", false, EWay::CloseBox, IDNO},
        {"photos-box-cancel", false, EWay::CloseBox, IDCANCEL}, {"videos-box-yes", true, EWay::CloseBox, IDYES},
        {"videos-box-no", true, EWay::CloseBox, IDNO},     {"videos-box-cancel", true, EWay::CloseBox, IDCANCEL},
        {"photos-switch-yes", false, EWay::SwitchLibrary, IDYES},
        {"videos-switch-no", true, EWay::SwitchLibrary, IDNO},
        {"videos-switch-cancel", true, EWay::SwitchLibrary, IDCANCEL},
        {"photos-exit-cancel", false, EWay::Exit, IDCANCEL}, {"videos-exit-cancel", true, EWay::Exit, IDCANCEL},
        {"videos-exit-yes", true, EWay::Exit, IDYES},      {"photos-exit-no", false, EWay::Exit, IDNO},
        // The window's close while Create > Web Album's workspace covers the storyboard.
        {"photos-webalbum-close-cancel", false, EWay::CloseOverWebAlbum, IDCANCEL},
        {"videos-webalbum-close-no", true, EWay::CloseOverWebAlbum, IDNO},
        {"photos-webalbum-close-yes", false, EWay::CloseOverWebAlbum, IDYES},
    };
    static std::string project;
    const SaveFileDialogHook previousSave = SetSaveFileDialogHook([](const std::string&, DWORD, std::string* chosen) {
        *chosen = project;
        return TRUE;
    });
    const std::string question = theApp.LoadUIString(14133, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!GetMainFrame()) {
            ASSERT_TRUE(Restart());
            frame = GetMainFrame();
            ASSERT_NE(frame, nullptr);
        }
        refind();
        ASSERT_GE(Picture(0), 0);
        ASSERT_GE(Video(), 0);
        theApp.RefreshViews(0);
        // The clips as the user adds them: the selection's Add to Storyboard.
        const std::vector<int> clips = row.videos ? std::vector<int>{Video()} : std::vector<int>{Picture(0), Picture(2)};
        for (MediaId id : ids)
            g_mediaLibrary->SetSelected(id, std::find(clips.begin(), clips.end(), id) != clips.end());
        theApp.ShowTreeSelection(nullptr, 0);
        frame->RightPane()->GetActiveView()->ExecuteCommand(kCmdAddToStoryboard);
        ASSERT_NE(frame->StoryboardPane(), nullptr);
        CStoryboardView* board = frame->StoryboardPane()->View();
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(board->GetClipMediaIds(), clips);
        ASSERT_FALSE(frame->StoryboardPane()->HasEdits()) << "clips alone";
        ASSERT_EQ(frame->StoryboardPane()->HasVideoClips() != 0, row.videos);
        project = m_home.Path(std::string(row.name) + ".hws");
        int asked = 0;
        Witness().answer = [&](const std::string& text, UINT type) {
            if (text == question) {
                ++asked;
                EXPECT_EQ(type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
                return row.answer;
            }
            return IDOK;
        };
        switch (row.way) {
        case EWay::CloseBox:
            ASSERT_NE(frame->MarginWindow()->StorySplitter(), nullptr);
            frame->MarginWindow()->StorySplitter()->SendMessage(WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), 0);
            break;
        case EWay::Exit: frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0); break;
        case EWay::SwitchLibrary: theApp.SwitchLibrary(other.c_str()); break;
        case EWay::CloseOverWebAlbum:
            Command(kMenuWebAlbum);
            ASSERT_NE(frame->OutputWindow(), nullptr);
            frame->SendMessage(WM_CLOSE);
            break;
        }
        Pump();
        Witness().answer = nullptr;
        EXPECT_EQ(asked, 1);
        if (row.answer == IDYES) {
            // The project written names the clips' files in their order.
            ASSERT_TRUE(fs::exists(project));
            const std::string bytes = Read(project);
            EXPECT_EQ(bytes.compare(0, 5, "SOLPJ"), 0);
            std::size_t at = 0;
            for (int id : clips) {
                const std::string& file = paths[static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin())];
                at = bytes.find(file, at);
                ASSERT_NE(at, std::string::npos) << file;
            }
        } else {
            EXPECT_FALSE(fs::exists(project));
        }
        if (row.answer == IDCANCEL) {
            ASSERT_EQ(GetMainFrame(), frame) << "the program stays";
            ASSERT_NE(frame->StoryboardPane(), nullptr) << "and the storyboard with it";
            EXPECT_EQ(frame->StoryboardPane()->View()->GetClipMediaIds(), clips);
            EXPECT_GE(g_mediaLibrary->FindMedia(paths[0].c_str()), 0) << "the library stays open";
            if (frame->OutputWindow())
                frame->SendMessage(UM_CLOSE_MODE);
            frame->CloseStoryboard();
            continue;
        }
        switch (row.way) {
        case EWay::CloseBox:
            EXPECT_EQ(GetMainFrame(), frame);
            EXPECT_EQ(frame->StoryboardPane(), nullptr);
            break;
        case EWay::Exit:
        case EWay::CloseOverWebAlbum:
            EXPECT_EQ(GetMainFrame(), nullptr) << "the program ends";
            frame = nullptr;
            break;
        case EWay::SwitchLibrary:
            EXPECT_EQ(frame->StoryboardPane(), nullptr);
            EXPECT_LT(g_mediaLibrary->FindMedia(paths[0].c_str()), 0) << "the other library is open";
            ASSERT_EQ(theApp.SwitchLibrary(library.c_str()), 1);
            break;
        }
    }
    SetSaveFileDialogHook(previousSave);
}

// Create > Web Album makes the album of the photos selected in the library, also while the
// storyboard pane is open with other media (a photo and a video): the workspace lays out the
// selection, warns of no storyboard video, and the pages written name exactly the selected files;
// the storyboard is left as it was and shows again afterwards.
TEST_F(FrameMenu, WebAlbumFromTheMenuTakesTheSelectionWithTheStoryboardOpen)
{
    StartWith(true);
    FillLibrary();
    theApp.RefreshViews(0);
    const std::string out = m_home.Path("Web albums");
    fs::create_directories(out);
    const std::string mainCfg = m_home.dataFolder + "/Main.cfg";
    // The album captions each picture with its file name.
    ASSERT_TRUE(WritePrivateProfileString("WebSetting", "OutputPath", out.c_str(), mainCfg.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("WebSetting", "CheckedFields", "256,", mainCfg.c_str()));
    ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    CStoryboardView* board = frame->StoryboardPane()->View();
    ASSERT_NE(board, nullptr);
    board->AppendMediaIds({Video(), Picture(0)});
    const std::vector<int> story = board->GetClipMediaIds();
    ASSERT_EQ(story, (std::vector<int>{Video(), Picture(0)}));
    for (MediaId id : ids)
        g_mediaLibrary->SetSelected(id, id == Picture(1) || id == Picture(2));
    theApp.ShowTreeSelection(nullptr, 0);
    Witness().messages.clear();
    Command(kMenuWebAlbum);
    COutputSetupPane* output = frame->OutputWindow();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetOutputKind(), 1);
    ASSERT_TRUE(output->mediaSource);
    EXPECT_EQ(output->mediaSource(), (std::vector<std::int32_t>{Picture(1), Picture(2)}));
    EXPECT_EQ(output->LayoutPane()->Pages()->TotalItems(), 2);
    EXPECT_TRUE(Witness().messages.empty()) << "no warning of the storyboard's video";

    const std::size_t opened = Witness().opened.size();
    output->SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0);
    PumpMessagesUntil([&] { return Witness().opened.size() > opened; }, 60000);
    ASSERT_GT(Witness().opened.size(), opened) << "the start page opens";
    std::string pages;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.path().extension() == ".html")
            pages += Read(entry.path().string());
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(pages.find("b.jpg"), std::string::npos);
    EXPECT_NE(pages.find("c.jpg"), std::string::npos);
    EXPECT_EQ(pages.find("a.jpg"), std::string::npos) << "the storyboard's photo is not in the album";
    EXPECT_EQ(pages.find("scenes"), std::string::npos) << "nor its video";

    frame->SendMessage(UM_CLOSE_MODE);
    ASSERT_EQ(frame->OutputWindow(), nullptr);
    ASSERT_NE(frame->StoryboardPane(), nullptr);
    EXPECT_TRUE(frame->StoryboardPane()->IsWindowVisible());
    EXPECT_EQ(frame->StoryboardPane()->View()->GetClipMediaIds(), story);
}

// The selection's commands on video scenes, shown in the scene list as the Video Scenes item shows
// them: Open hands the video's file to the desktop, Show in File Manager shows it (the folder opens
// where no file manager answers on the bus), Send To copies the video's file once for all its
// scenes, and Rename, a scene being no file of its own, says so and renames nothing.
TEST_F(FrameMenu, SceneCommandsActOnTheVideosFile)
{
    StartWith(true);
    FillLibrary();
    const std::string stick = m_home.Path("stick");
    fs::create_directories(stick);
    const std::vector<SRemovableMount> mounts = {{stick, "Cam"}};
    SetRemovableMountsForTesting(&mounts);
    // No file manager on the bus.
    const std::string bin = m_home.Path("bin");
    fs::create_directories(bin);
    std::ofstream(bin + "/dbus-send") << "#!/bin/sh\nexit 1\n";
    fs::permissions(bin + "/dbus-send", fs::perms::owner_all);
    CScopedEnv path("PATH", (bin + ":/usr/bin:/bin").c_str());
    static std::vector<std::string> opened;
    opened.clear();
    const ShellOpenHook previous = SetShellOpenHook([](const char* what) {
        opened.push_back(what);
        return 1;
    });
    SelectOnly(Video());
    theApp.ShowTreeSelection(nullptr, 0);
    Command(1676);
    Pump();
    ASSERT_GE(g_mediaLibrary->GetSceneManager(0)->GetSceneCount(-1), 2) << "the red and the blue scene";
    CBrowseViewBase* view = frame->RightPane()->GetActiveView();
    const MediaId scene = MakeVideoSceneId(Video(), 1);
    const auto selectScene = [&] {
        view->SelectAndShow(scene, 1);
        Pump();
        ASSERT_EQ(frame->RightPane()->GetFirstSelected(), scene);
    };
    const std::string bytes = Read(videoPath);
    const std::string renameText = theApp.LoadUIString(15149, nullptr);
    const struct
    {
        const char* name;
        int command;
        bool all;                    // every scene selected (Ctrl+A), else the second alone
        std::vector<std::string> opened;
        const char* said = nullptr; // the message shown
    } rows[] = {
        {"open", kCmdOpen, false, {videoPath}},
        {"show in the file manager", kCmdReveal, false, {m_home.Path("Pictures")}},
        // Into a folder named by the media's event, its folder's name.
        {"send to the stick", kCmdFirstSendTo, true, {stick + "/Pictures/"}},
        {"rename", kCmdRename, false, {}, renameText.c_str()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(selectScene());
        if (row.all) {
            view->ExecuteCommand(kCmdSelectAll);
            ASSERT_GE(frame->RightPane()->GetSelectedIds().size(), 2u) << "every scene";
        }
        // The menu offers what the command does.
        const std::unique_ptr<SSelectionMenu> menu = frame->RightPane()->GetItemList()->BuildShownContextMenu(0);
        ASSERT_NE(menu, nullptr);
        for (int command : {kCmdOpen, kCmdReveal}) {
            const CGraphMenuItem* item = menu->Find(command);
            ASSERT_NE(item, nullptr) << command;
            EXPECT_TRUE(item->enabled) << command;
        }
        opened.clear();
        Witness().messages.clear();
        QTimer::singleShot(0, [] {
            // The rename dialog, were it opened, is closed with its name unchanged.
            if (CWnd* box = GetActiveModalWindow())
                box->SendMessage(WM_COMMAND, IDCANCEL);
        });
        view->ExecuteCommand(static_cast<unsigned>(row.command));
        Pump();
        EXPECT_EQ(opened, row.opened);
        if (row.said) {
            ASSERT_EQ(Witness().messages.size(), 1u);
            EXPECT_EQ(Witness().messages[0].text, row.said);
        } else {
            EXPECT_TRUE(Witness().messages.empty());
        }
        EXPECT_EQ(Read(videoPath), bytes) << "the video stays where it was";
    }
    std::vector<std::string> copies;
    for (const auto& entry : fs::recursive_directory_iterator(stick))
        if (entry.is_regular_file())
            copies.push_back(entry.path().string());
    ASSERT_EQ(copies, std::vector<std::string>{stick + "/Pictures/scenes.mpg"}) << "the video's file, once";
    EXPECT_EQ(Read(copies[0]), bytes);
    SetShellOpenHook(previous);
    SetRemovableMountsForTesting(nullptr);
}
