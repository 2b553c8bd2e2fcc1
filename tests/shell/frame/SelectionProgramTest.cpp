// The commands that act on the selection, run through the program after an import: each acts on
// what the list shows selected and on nothing selected earlier in another list.

#include "Main/browser/commands/SelectionMenu.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/acquire/AcquireManager.h"
#include "Main/import/acquire/GetPhotosDlg.h"
#include "Main/import/acquire/ScanSettingsDlg.h"
#include "Main/import/devices/DeviceManager.h"
#include "Main/import/devices/FlashDiskScanner.h"
#include "Main/browser/edit/EditContainer.h"
#include "Main/browser/edit/FixBackPane.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/tree/MediaTreeMenus.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/commands/SendMailOptionDlg.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/publish/OutputSetupPane.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/publish/export/ExportDialog.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/dialogs/DeleteConfirmDlg.h"
#include "Main/ui/dialogs/NameTemplateDlg.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/shell/MailHandoff.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/library/TestPictures.h"
#include "tests/shell/start/StartedProgram.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestDevices.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;

// Answers the next modal window of the class once it shows.
template <class TDialog>
void Answer(std::function<void(TDialog&)> answer)
{
    QTimer::singleShot(0, [answer] {
        TDialog* dialog = nullptr;
        ASSERT_TRUE(PumpMessagesUntil([&] { return (dialog = dynamic_cast<TDialog*>(GetActiveModalWindow())) != nullptr; },
                                      kWaitMs));
        answer(*dialog);
    });
}

std::string Bytes(const std::string& path) { return fs::exists(path) ? CTempFolder::Get(path) : std::string(); }

// A picture file's size by ImageMagick, "<width>x<height>".
std::string PictureSize(const std::string& path)
{
    std::string size;
    if (FILE* pipe = ::popen(("identify -format '%wx%h' " + ShellQuote(path)).c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, pipe))
            size += buffer;
        ::pclose(pipe);
    }
    return size;
}

class SelectionProgram : public CStartedProgram
{
protected:
    // A folder of n pictures imported through the frame's import, which ends showing their node.
    std::vector<MediaId> ImportFolder(const std::string& name, int n)
    {
        const std::string folder = m_home.Path("Pictures/" + name);
        fs::create_directories(folder);
        CStringArray list(n, true);
        for (int i = 0; i < n; ++i) {
            const std::string path = folder + "/" + name + "-" + std::to_string(i) + ".jpg";
            EXPECT_TRUE(WriteJpegFile(path, MakeGradient(320, 240).get()));
            list.Put(strdup(path.c_str()));
        }
        EXPECT_EQ(frame->ImportFiles(list, 0, nullptr), n);
        std::vector<MediaId> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(g_mediaLibrary->FindMedia((folder + "/" + name + "-" + std::to_string(i) + ".jpg").c_str()));
        return ids;
    }
    CBrowseViewBase* View() const { return frame->RightPane()->GetActiveView(); }
    CMediaTreeView* Tree() const { return frame->LeftPane()->MediaTree(); }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0)); }
    std::vector<MediaId> Marked() const
    {
        std::vector<MediaId> marked;
        for (MediaId id = 0; id < g_mediaLibrary->GetMediaTable()->GetRecordSlotCount(); ++id)
            if (g_mediaLibrary->GetMediaTable()->GetRecord(id) && g_mediaLibrary->IsSelected(id))
                marked.push_back(id);
        return marked;
    }
    // A click with Ctrl on the media's thumbnail, as the user adds it to the selection.
    void CtrlClick(MediaId id)
    {
        CBrowseViewBase* view = View();
        CMediaItemList* list = frame->RightPane()->GetItemList();
        const int position = list->IndexOf(id);
        ASSERT_GE(position, 0) << id;
        view->EnsureVisible(id, 0);
        for (int i = 0; i < view->PlacedCount(); ++i)
            if (view->PlacedPosition(i) == position) {
                const RECT r = view->PlacedCell(i)->GetPictureRect(1);
                const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at);
                view->SendMessage(WM_LBUTTONUP, MK_CONTROL, at);
                return;
            }
        FAIL() << "media " << id << " is not on the screen";
    }
    // The point of the media tree's item of a node, in the tree's client area.
    POINT TreePointOf(int node)
    {
        CMediaTreeView* tree = Tree();
        std::vector<HTREEITEM> items{tree->GetRootItem()};
        while (!items.empty()) {
            HTREEITEM item = items.back();
            items.pop_back();
            if (!item)
                continue;
            if (tree->GetItemData(item) == node) {
                RECT r{};
                tree->GetItemRect(item, &r);
                return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            }
            items.push_back(tree->GetNextSiblingItem(item));
            items.push_back(tree->GetChildItem(item));
        }
        ADD_FAILURE() << "node " << node << " has no item";
        return POINT{0, 0};
    }
    std::string PathOf(MediaId id) const
    {
        const char* path = g_mediaLibrary->GetMediaPath(id);
        return path ? path : "";
    }

    CMainFrame* frame = nullptr;
};

// What a command is given and what the disk and the library held before it.
struct SBefore
{
    std::vector<MediaId> chosen; // selected by the user, in list order
    std::vector<MediaId> others; // every other media
    std::map<MediaId, std::string> paths, bytes;
};

} // namespace

// Ctrl+A in one node, then an import (which shows its node with what it added selected, alone),
// and a Show filter under which that node is empty, so that All Media shows: nothing is selected
// then, and every command of the selection (rename, remove with the files, move to a node, tag,
// rotate, fix, e-mail, print, export) acts on exactly the two media the user Ctrl+clicked in All
// Media afterwards, every other media and file left as it was. The Rename box says it renames two.
TEST_F(SelectionProgram, CommandsAfterAnImportActOnlyOnWhatIsSelectedInTheList)
{
    // The desktop's mail program, as the e-mail hands files over to it.
    CTempFolder bin;
    const std::string mailRecord = bin.Path("mail.txt");
    bin.PutProgram("xdg-email", "#!/bin/sh\necho \"$@\" >> " + ShellQuote(mailRecord) + "\nexit 0\n");
    bin.PutProgram("xdg-mime", "#!/bin/sh\necho mail.desktop\n");
    CScopedEnv path("PATH", (bin.Path() + ":" + std::getenv("PATH")).c_str());

    fs::create_directories(m_home.dataFolder);
    std::ofstream(m_home.dataFolder + "/Main.cfg") << "[UIConfig]\nVersion=1500\nFirstLaunch=0\nInfoViewMode=1\n";
    ASSERT_TRUE(Start());
    frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    const std::vector<MediaId> yard = ImportFolder("Yard", 10);
    CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    // A field of tags the selection menu offers.
    const int trips = g_mediaLibrary->AddField("Trips", CTagTable::kDefaultFlag | 0x20, -1);
    ASSERT_GE(trips, 0);
    const int coast = g_mediaLibrary->AddTag(trips, 0xFFFF, -1, "Coast");
    const int event = g_fieldRoles[kRoleEvent];
    ASSERT_TRUE(PumpMessagesUntil([] { return IsMailHandoffAvailableNow(); }, kWaitMs)) << "the fake mail program";

    struct SRow
    {
        const char* command;
        std::function<void(const SBefore&)> run, check;
    };
    std::string renameCount;
    MediaId fixed = -1;
    std::vector<std::int32_t> printed;
    std::string exported;
    const SRow rows[] = {
        {"rename",
         [&](const SBefore&) {
             Answer<CNameTemplateDlg>([&](CNameTemplateDlg& dialog) {
                 renameCount = dialog.GetDlgItem(kTemplateCountId)->GetWindowText();
                 static_cast<CEdit*>(dialog.GetDlgItem(kTemplateNameId))->SetText("Renamed#");
                 static_cast<CEdit*>(dialog.GetDlgItem(kTemplateNumberId))->SetText("1");
                 dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
             });
             Command(kMenuRename);
         },
         [&](const SBefore& before) {
             EXPECT_EQ(renameCount, "Files to rename: 2");
             for (std::size_t i = 0; i < before.chosen.size(); ++i) {
                 const MediaId id = before.chosen[i];
                 const std::string renamed =
                     fs::path(before.paths.at(id)).parent_path().string() + "/Renamed" + std::to_string(i + 1) + ".jpg";
                 EXPECT_EQ(PathOf(id), renamed);
                 EXPECT_EQ(Bytes(renamed), before.bytes.at(id));
                 EXPECT_FALSE(fs::exists(before.paths.at(id)));
             }
         }},
        {"remove with the files",
         [&](const SBefore&) {
             Answer<CDeleteConfirmDlg>([](CDeleteConfirmDlg& dialog) {
                 dialog.CheckDlgButton(kDeleteConfirmCheckId, BST_CHECKED);
                 dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
             });
             Command(kMenuRemoveFromLibrary);
         },
         [&](const SBefore& before) {
             for (MediaId id : before.chosen) {
                 EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecord(id), nullptr);
                 EXPECT_FALSE(fs::exists(before.paths.at(id)));
             }
         }},
        {"move to a node",
         [&](const SBefore& before) {
             // The selection dragged onto the node of the first chosen media's event.
             const POINT at = TreePointOf(tree->GetNodeOfMedia(before.chosen[0]));
             g_mediaDragActive = 1;
             Tree()->DropAtPoint(at);
             g_mediaDragActive = 0;
         },
         [&](const SBefore& before) {
             const int value = g_mediaLibrary->GetMediaTable()->GetValue(before.chosen[0], event);
             EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetValue(before.chosen[1], event), value);
             const fs::path folder = fs::path(before.paths.at(before.chosen[1])).parent_path();
             for (MediaId id : before.others) {
                 if (fs::path(before.paths.at(id)).parent_path() == folder) {
                     EXPECT_NE(g_mediaLibrary->GetMediaTable()->GetValue(id, event), value) << PathOf(id) << " stays";
                 }
             }
         }},
        {"tag",
         [&](const SBefore&) {
             // The selection menu's Add Tag submenu, as the menu sends its command to the view.
             CMediaItemList* list = frame->RightPane()->GetItemList();
             list->BuildContextMenu(0, 0, 1);
             const std::vector<int>& fields = list->TagMenuFields();
             const auto at = std::find(fields.begin(), fields.end(), trips);
             ASSERT_NE(at, fields.end());
             View()->SendMessage(WM_COMMAND, kCmdFirstAddTag + 50 * static_cast<UINT>(at - fields.begin()) + coast, 0);
         },
         [&](const SBefore& before) {
             for (MediaId id : before.chosen)
                 EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetValue(id, trips), coast);
             for (MediaId id : before.others)
                 EXPECT_NE(g_mediaLibrary->GetMediaTable()->GetValue(id, trips), coast) << PathOf(id);
         }},
        {"rotate", [&](const SBefore&) { Command(kMenuRotateRight); },
         [&](const SBefore& before) {
             for (MediaId id : before.chosen)
                 EXPECT_EQ(PictureSize(before.paths.at(id)), "240x320") << "turned";
         }},
        {"fix",
         [&](const SBefore&) {
             fixed = -1;
             Command(kCmdFixMode);
             CRightPane* right = frame->RightPane();
             ASSERT_EQ(right->IsFixMode(), 1);
             fixed = right->GetImageCanvas() ? right->GetImageCanvas()->GetMediaId() : -1;
             right->GetFixContainer()->BackPane()->SendMessage(WM_COMMAND, 101, 0);
             ASSERT_TRUE(PumpMessagesUntil([right] { return right->IsEditMode() == 0; }, kWaitMs));
         },
         [&](const SBefore& before) { EXPECT_EQ(fixed, before.chosen[0]) << "the first media selected in the list"; }},
        {"e-mail",
         [&](const SBefore&) {
             fs::remove(mailRecord);
             Answer<CSendMailOptionDlg>([](CSendMailOptionDlg& dialog) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0); });
             Command(kMenuEmail);
         },
         [&](const SBefore& before) {
             std::multiset<std::string> attached, expected;
             std::istringstream words(CTempFolder::Get(mailRecord));
             for (std::string word; words >> word;)
                 if (word != "--attach")
                     attached.insert(fs::path(word).filename().string());
             for (MediaId id : before.chosen)
                 expected.insert(fs::path(before.paths.at(id)).filename().string());
             EXPECT_EQ(attached, expected);
         }},
        {"print",
         [&](const SBefore&) {
             Command(kMenuPrintSinglePictures);
             ASSERT_NE(frame->OutputWindow(), nullptr);
             printed = frame->OutputWindow()->mediaSource();
             frame->SendMessage(UM_CLOSE_MODE);
         },
         [&](const SBefore& before) { EXPECT_EQ(printed, std::vector<std::int32_t>(before.chosen.begin(), before.chosen.end())); }},
        {"export",
         [&](const SBefore&) {
             Answer<CExportDialog>([&](CExportDialog& dialog) {
                 dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                 exported = dialog.TargetFolder();
             });
             Command(kMenuExportMedia);
         },
         [&](const SBefore& before) {
             std::set<std::string> files, expected;
             if (!exported.empty() && fs::is_directory(exported))
                 for (const auto& entry : fs::directory_iterator(exported))
                     files.insert(entry.path().filename().string());
             for (MediaId id : before.chosen)
                 expected.insert(fs::path(before.paths.at(id)).filename().string());
             EXPECT_EQ(files, expected) << exported;
         }},
    };

    int k = 0;
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.command);
        ++k;
        // Everything of the first folder selected with Ctrl+A in its node, long before.
        theApp.SelectTreeNode(tree->GetNodeOfMedia(yard[0]));
        Command(kMenuSelectAll);
        ASSERT_GE(Marked().size(), 2u);
        // An import, which shows the node of what came in; Show Videos, under which that node is
        // empty and All Media shows; Show All.
        const std::vector<MediaId> added = ImportFolder("Trip" + std::to_string(k), 2);
        EXPECT_EQ(Marked(), added) << "what the import added, alone";
        Tree()->ExecuteCommand(kTreeFilterFirst + 2);
        Tree()->ExecuteCommand(kTreeFilterFirst);
        ASSERT_EQ(tree->GetCurrentNode(), 0) << "All Media";
        EXPECT_EQ(Marked(), std::vector<MediaId>{}) << "nothing selected that the user does not see";

        // The user adds one media of each folder to the selection.
        const std::vector<MediaId> clicked = {yard[static_cast<std::size_t>(k)], added[1]};
        for (MediaId id : clicked)
            CtrlClick(id);
        ASSERT_EQ(Marked(), clicked);
        SBefore before;
        // In the list's order, which the commands follow.
        before.chosen = frame->RightPane()->GetSelectedIds();
        ASSERT_EQ(std::set<MediaId>(before.chosen.begin(), before.chosen.end()), std::set<MediaId>(clicked.begin(), clicked.end()));
        for (MediaId id = 0; id < g_mediaLibrary->GetMediaTable()->GetRecordSlotCount(); ++id)
            if (g_mediaLibrary->GetMediaTable()->GetRecord(id)) {
                if (std::find(before.chosen.begin(), before.chosen.end(), id) == before.chosen.end())
                    before.others.push_back(id);
                before.paths[id] = PathOf(id);
                before.bytes[id] = Bytes(PathOf(id));
            }
        row.run(before);
        row.check(before);
        // Nothing else was touched: every other media is in the library with its file as it was.
        for (MediaId id : before.others) {
            EXPECT_EQ(PathOf(id), before.paths[id]);
            EXPECT_EQ(Bytes(before.paths[id]), before.bytes[id]) << before.paths[id];
        }
    }
}


// A selection of two media Ctrl+clicked in a list, then an import or a change of what the list
// shows. The selection stays while its list is shown and shows its media: after an import that
// adds nothing (files already in the library, one handed to the running program, a file that
// cannot be read), after one that adds to that list (the new media selected beside it), and when
// hidden media show; hidden media that stop showing leave it. An import that shows another list
// leaves only what it brought selected, also where that list holds the selection's media too (a
// folder's node after All Media, a camera's pictures in their type's node).
TEST_F(SelectionProgram, AnImportKeepsTheSelectionItsListStillShows)
{
    const std::string cameraFolder = m_home.Path("camera");
    fs::create_directories(cameraFolder);
    ASSERT_TRUE(WriteJpegFile(cameraFolder + "/DSC0001.jpg", MakeGradient(320, 240).get()));
    CScopedEnv cameraFolders("TAVELOR_CAMERA_FOLDERS", cameraFolder.c_str());
    UseTestDevices();
    fs::create_directories(m_home.dataFolder);
    std::ofstream(m_home.dataFolder + "/Main.cfg") << "[UIConfig]\nVersion=1500\nFirstLaunch=0\nInfoViewMode=1\n";
    ASSERT_TRUE(Start());
    frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    const std::vector<MediaId> yard = ImportFolder("Yard", 5);
    const std::vector<MediaId> trip = ImportFolder("Trip", 2);
    CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    const int yardNode = tree->GetNodeOfMedia(yard[0]);
    const auto import = [&](const std::vector<std::string>& paths) {
        CStringArray list(4, true);
        for (const std::string& path : paths)
            list.Put(strdup(path.c_str()));
        frame->ImportFiles(list, 0, nullptr);
    };
    const auto newPicture = [&](const std::string& name) {
        const std::string path = m_home.Path("Pictures/" + name);
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_TRUE(WriteJpegFile(path, MakeGradient(320, 240).get()));
        return path;
    };
    const std::string broken = m_home.Path("Pictures/broken.jpg");
    std::ofstream(broken) << "not a picture";
    int made = 0;

    struct SRow
    {
        const char* change;
        int node;                    // where the two media are Ctrl+clicked: -1 the Yard node, else that node
        std::function<void()> setUp; // before the selection
        std::function<void()> run;
        // The media selected after, and the node then shown (-1: the Yard node): from what the run
        // brought (paths) and the two media chosen.
        std::function<std::vector<MediaId>(const std::vector<MediaId>& chosen)> selected;
        std::function<int()> shown;
    };
    std::vector<std::string> brought;
    const auto bringing = [&](std::vector<std::string> paths) {
        brought = std::move(paths);
        import(brought);
    };
    const auto broughtIds = [&] {
        std::vector<MediaId> ids;
        for (const std::string& path : brought)
            ids.push_back(g_mediaLibrary->FindMedia(path.c_str()));
        return ids;
    };
    const auto chosenAnd = [&](std::vector<MediaId> chosen, const std::vector<MediaId>& more) {
        chosen.insert(chosen.end(), more.begin(), more.end());
        std::sort(chosen.begin(), chosen.end());
        return chosen;
    };
    const auto kept = [](const std::vector<MediaId>& chosen) { return chosen; };
    const auto yardShown = [&] { return yardNode; };
    const SRow rows[] = {
        {"files already in the library, of the list", -1, nullptr, [&] { import({PathOf(yard[3]), PathOf(yard[4])}); },
         kept, yardShown},
        {"a file already in the library, of another node", -1, nullptr, [&] { import({PathOf(trip[0])}); }, kept,
         yardShown},
        {"a file that cannot be read", -1, nullptr, [&] { import({broken}); }, kept, yardShown},
        {"a file already in the library handed to the running program", -1, nullptr,
         [&] {
             auto* names = new CStringArray(1, true);
             names->Put(strdup(PathOf(yard[3]).c_str()));
             frame->PostMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(names), 0);
             Pump(300);
         },
         kept, yardShown},
        {"new media of the list shown", -1, nullptr,
         [&] { bringing({newPicture("Yard/new" + std::to_string(++made) + ".jpg")}); },
         [&](const std::vector<MediaId>& chosen) { return chosenAnd(chosen, broughtIds()); }, yardShown},
        {"new media of another node", -1, nullptr,
         [&] { bringing({newPicture("Shed" + std::to_string(++made) + "/a.jpg")}); },
         [&](const std::vector<MediaId>&) { return broughtIds(); },
         [&] { return tree->GetNodeOfMedia(broughtIds()[0]); }},
        {"new media of the Yard node after a selection in All Media", 0, nullptr,
         [&] { bringing({newPicture("Yard/new" + std::to_string(++made) + ".jpg")}); },
         [&](const std::vector<MediaId>&) { return broughtIds(); }, yardShown},
        {"hidden media shown", -1, nullptr, [&] { frame->ToggleHiddenMedia(); }, kept, yardShown},
        {"a selected media hidden while hidden media show, then hidden media no longer shown", -1,
         [&] {
             if (!theApp.appOptions->showAllHideItem)
                 frame->ToggleHiddenMedia();
         },
         [&] {
             const MediaId hidden = yard[2];
             g_mediaLibrary->SetHidden(&hidden, 1, 1);
             frame->ToggleHiddenMedia();
         },
         [&](const std::vector<MediaId>& chosen) {
             std::vector<MediaId> left;
             for (MediaId id : chosen)
                 if (id != yard[2])
                     left.push_back(id);
             return left;
         },
         yardShown},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.change);
        if (row.setUp)
            row.setUp();
        theApp.SelectTreeNode(row.node < 0 ? yardNode : row.node);
        Pump();
        g_mediaLibrary->ClearSelection();
        const std::vector<MediaId> chosen = {yard[1], yard[2]};
        for (MediaId id : chosen)
            CtrlClick(id);
        ASSERT_EQ(Marked(), chosen);
        row.run();
        Pump();
        EXPECT_EQ(Marked(), row.selected(chosen));
        EXPECT_EQ(tree->GetCurrentNode(), row.shown());
        // What the panes take as the selection is what the list marks.
        std::vector<MediaId> inList = frame->RightPane()->GetSelectedIds();
        std::sort(inList.begin(), inList.end());
        EXPECT_EQ(inList, Marked());
        if (theApp.appOptions->showAllHideItem)
            frame->ToggleHiddenMedia();
        const MediaId shown = yard[2];
        g_mediaLibrary->SetHidden(&shown, 1, 0);
    }

    // Imports from a device that end before anything is transferred give the selection back as
    // one that adds nothing does: a scanner whose scan settings are cancelled, a card taken out
    // while its dialog was open.
    CAcquireManager* acquire = theApp.acquireManager;
    const std::string card = m_home.Path("CARD");
    theApp.deviceManager->Flash().SetMountLister([card] { return std::vector<std::string>{card}; });
    struct SDeviceRow
    {
        const char* device;
        bool scanSettings; // the scanner's settings are asked for, and cancelled
        std::function<void()> open;
        std::function<void(CGetPhotosDlg&)> beforeOk;
    };
    const SDeviceRow deviceRows[] = {
        {"a scanner, its scan settings cancelled", true, [&] { Command(kMenuImportDevice); },
         [&](CGetPhotosDlg& dialog) {
             const auto& devices = acquire->DeviceList();
             for (std::size_t i = 0; i < devices.size(); ++i)
                 if (devices[i].kind == Acquisition::eSourceKind::Scanner) {
                     dialog.ChooseDevice(static_cast<int>(i));
                     return;
                 }
             ADD_FAILURE() << "no scanner offered";
         }},
        {"a card taken out", false,
         [&] {
             fs::create_directories(card + "/DCIM");
             ASSERT_TRUE(WriteJpegFile(card + "/DCIM/IMG_0001.jpg", MakeGradient(320, 240).get()));
             frame->PostMessage(UM_IMPORT_FROM_PATH, reinterpret_cast<WPARAM>(strdup((card + "/").c_str())), 4);
         },
         [&](CGetPhotosDlg&) { fs::remove_all(card); }},
    };
    for (const SDeviceRow& row : deviceRows) {
        SCOPED_TRACE(row.device);
        theApp.SelectTreeNode(yardNode);
        Pump();
        g_mediaLibrary->ClearSelection();
        const std::vector<MediaId> chosen = {yard[1], yard[3]};
        for (MediaId id : chosen)
            CtrlClick(id);
        ASSERT_EQ(Marked(), chosen);
        const int mediaBefore = g_mediaLibrary->GetMediaTable()->GetRecordCount();
        bool answered = false, settingsCancelled = false;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            CWnd* box = GetActiveModalWindow();
            if (auto* settings = dynamic_cast<CScanSettingsDlg*>(box)) {
                settingsCancelled = true;
                settings->SendMessage(WM_COMMAND, IDCANCEL);
                return;
            }
            auto* dialog = dynamic_cast<CGetPhotosDlg*>(box);
            if (!dialog || dialog->SelectedDevice() < 0)
                return;
            if (answered) {
                // OK refused: the dialog is closed so that the row fails instead of waiting.
                ADD_FAILURE() << "the dialog stayed after OK";
                dialog->SendMessage(WM_COMMAND, IDCANCEL);
                return;
            }
            answered = true;
            row.beforeOk(*dialog);
            dialog->CheckDlgButton(1220, BST_UNCHECKED);
            dialog->SetLabel("Device");
            dialog->SendMessage(WM_COMMAND, IDOK);
        });
        answerer.start(20);
        fs::create_directories(card);
        ASSERT_NO_FATAL_FAILURE(row.open());
        ASSERT_TRUE(PumpMessagesUntil([&] { return answered && !acquire->IsAcquiring() && !GetActiveModalWindow(); },
                                      kWaitMs));
        answerer.stop();
        Pump();
        EXPECT_EQ(settingsCancelled, row.scanSettings);
        EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), mediaBefore) << "nothing came in";
        EXPECT_EQ(Marked(), chosen);
        EXPECT_EQ(tree->GetCurrentNode(), yardNode);
        std::vector<MediaId> inList = frame->RightPane()->GetSelectedIds();
        std::sort(inList.begin(), inList.end());
        EXPECT_EQ(inList, chosen);
    }

    // A camera's picture, with the tree grouped by media type: All Media's selection goes, though
    // the pictures' node the import shows holds its media too.
    Command(kMenuGroupByMediaType);
    theApp.SelectTreeNode(0);
    Pump();
    g_mediaLibrary->ClearSelection();
    for (MediaId id : {yard[1], trip[0]})
        CtrlClick(id);
    ASSERT_EQ(Marked().size(), 2u);
    std::string target;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CGetPhotosDlg*>(GetActiveModalWindow());
        if (!dialog || dialog->SelectedDevice() < 0 || !target.empty())
            return;
        dialog->CheckDlgButton(1220, BST_UNCHECKED);
        dialog->SetLabel("Camera");
        target = dialog->TargetFolder();
        dialog->SendMessage(WM_COMMAND, IDOK);
    });
    answerer.start(20);
    frame->PostMessage(UM_IMPORT_FROM_PATH, reinterpret_cast<WPARAM>(strdup(("disk:" + cameraFolder).c_str())), 2);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !target.empty() && !acquire->IsAcquiring() && !GetActiveModalWindow(); },
                                  kWaitMs));
    answerer.stop();
    Pump();
    ASSERT_EQ(acquire->AddedCount(), 1);
    const MediaId camera = g_mediaLibrary->FindMedia((target + "/DSC0001.jpg").c_str());
    ASSERT_GE(camera, 0);
    EXPECT_EQ(tree->GetCurrentNode(), tree->GetNodeOfMedia(yard[1])) << "the pictures' node";
    EXPECT_EQ(Marked(), std::vector<MediaId>{camera});
}
