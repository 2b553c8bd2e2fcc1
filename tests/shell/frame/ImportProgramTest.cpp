// The import road through the program itself: a folder named on the command line imported in
// batches with thumbnails and field values, picture indexing started, refused work while it runs
// and stopped; the real program under a virtual X display importing and exiting, and killed
// during an import: the next start offers the file it died on for the black list and loads what
// the import had saved.

#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/tagedit/TagEditWnd.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/text/StringSplit.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/util/MyError.h"
#include "Main/import/acquire/AcquireManager.h"
#include "Main/import/acquire/GetPhotosDlg.h"
#include "Main/import/devices/DeviceManager.h"
#include "Main/import/devices/FlashDiskScanner.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/import/pipeline/ImportFileDialog.h"
#include "Main/import/pipeline/SmartDetectionDlg2.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/sequence/slideshow/EnjoyWnd.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/shell/frame/TipsPanel.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/ImportBlackList.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/library/TestPictures.h"
#include "tests/shell/start/StartedProgram.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TestDevices.h"
#include "tests/support/TestSeed.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A hang, not slowness, fails these tests (the sanitizers make the program slow).
constexpr int kWaitMs = 240000;

// Writes `pictures` JPEG pictures (gradients turned by a seeded offset, in two folders) and
// `videos` short MPEG-1 clips into the folder: their paths.
std::vector<std::string> MakeMediaFolder(const std::string& folder, int pictures, int videos, std::uint32_t seed)
{
    std::vector<std::string> paths;
    std::mt19937 random(seed);
    fs::create_directories(folder + "/2024-05-01 Garden");
    for (int i = 0; i < pictures; ++i) {
        auto picture = MakeGradient(320 + 16 * (i % 5), 240);
        const int shift = static_cast<int>(random() % 256);
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width * 3; ++x)
                picture->pixels[y * picture->pitch + x] = static_cast<std::uint8_t>(picture->pixels[y * picture->pitch + x] + shift);
        const std::string path = folder + (i % 2 ? "/2024-05-01 Garden/" : "/") + "photo" + std::to_string(i) + ".jpg";
        if (WriteJpegFile(path, picture.get(), 85))
            paths.push_back(path);
    }
    for (int i = 0; i < videos; ++i) {
        const std::string path = folder + "/clip" + std::to_string(i) + ".mpg";
        const std::string command = "ffmpeg -v error -f lavfi -i testsrc=duration=1:size=320x240:rate=25 -c:v mpeg1video -y " +
                                    ShellQuote(path);
        if (std::system(command.c_str()) == 0)
            paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> Lines(const std::string& file, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream text(CTempFolder::Get(file));
    for (std::string line; std::getline(text, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// What a library on the disk holds for the files: every file a media with its thumbnail, its
// size and the type and folder values.
void ExpectEveryMediaWithThumbnailAndFields(CMediaLibrary& library, const std::vector<std::string>& files)
{
    EXPECT_EQ(library.GetMediaTable()->GetRecordCount(), static_cast<int>(files.size()));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const MediaId id = library.FindMedia(file.c_str());
        ASSERT_GE(id, 0);
        EXPECT_NE(library.LoadThumbnail(id), nullptr);
        const CMediaRecord* record = library.GetMediaTable()->GetRecord(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->info.size, static_cast<std::int64_t>(fs::file_size(file)));
        EXPECT_EQ(record->info.width, file.ends_with(".mpg") ? 320 : 320 + 16 * (std::stoi(file.substr(file.rfind("photo") + 5)) % 5));
        std::string type, folder;
        EXPECT_EQ(library.GetFieldText(id, g_fieldRoles[kRoleMediaType], 0, type), 1);
        EXPECT_EQ(library.GetFieldText(id, g_fieldRoles[kRoleFolderPath], 0, folder), 1);
        EXPECT_NE(folder.find(fs::path(file).parent_path().filename().string()), std::string::npos) << folder;
    }
}

class ImportProgram : public CStartedProgram
{
protected:
    std::string MediaFolder() const { return m_home.Path("media"); }

    bool WaitForTrace(const std::string& prefix, std::size_t count = 1)
    {
        return PumpMessagesUntil([&] { return Lines(m_home.Path("trace.txt"), prefix).size() >= count; }, kWaitMs);
    }
};

} // namespace

// A folder on the command line: its pictures and videos are imported (a damaged one is named in
// the failure message), each with thumbnail and fields, the import log ends idle with the last
// file; indexing shows its progress, refuses an import while it runs, analyses every picture and
// can be stopped at once.
TEST_F(ImportProgram, FolderOnTheCommandLineThenIndexing)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<std::string> files = MakeMediaFolder(MediaFolder(), 10, 2, seed);
    ASSERT_EQ(files.size(), 12u);
    const std::string damaged = MediaFolder() + "/broken.jpg";
    std::ofstream(damaged) << "not a picture";
    // A file of a type the program does not import, given by name, is named with its reason.
    const std::string clip = m_home.Path("clip.mp4");
    std::ofstream(clip) << "ftypisom";
    ASSERT_TRUE(Start("\"" + MediaFolder() + "\" \"" + clip + "\""));
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    ASSERT_NE(g_mediaLibrary, nullptr);
    ExpectEveryMediaWithThumbnailAndFields(*g_mediaLibrary, files);
    ASSERT_FALSE(Witness().messages.empty());
    const std::string& report = Witness().messages.back().text;
    EXPECT_NE(report.find(damaged + ": " + theApp.LoadUIString(11473, nullptr)), std::string::npos) << report;
    EXPECT_NE(report.find(clip + ": " + theApp.LoadUIString(11470, nullptr)), std::string::npos) << report;
    const std::vector<std::string> finished = Lines(m_home.Path("trace.txt"), "Import: finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_NE(finished[0].find(", 2 failed"), std::string::npos) << finished[0];
    const std::string log = DataPath("log.cfg");
    EXPECT_EQ(ReadIniInt(log.c_str(), "AddMedia", "Importing", -1), 0);
    EXPECT_FALSE(Read(DataPath("Media.hmd")).empty()) << "saved at the end of the import";

    CMainFrame* frame = GetMainFrame();
    theApp.appOptions->askBeforeIndexing = 0;
    frame->StartPictureIndexing();
    EXPECT_EQ(frame->IsIndexingActive(), 1);
    EXPECT_NE(frame->LeftPane()->GetVisibleTipsPanel(eTipsIndexing), nullptr);
    // The worker's end is taken only by the message loop: the running state holds until then.
    Witness().messages.clear();
    CStringArray one(1, true);
    one.Put(strdup(files[0].c_str()), 0);
    EXPECT_EQ(frame->ImportFiles(one, 0, nullptr), 0);
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_EQ(Witness().messages[0].text, theApp.LoadUIString(11053, nullptr));
    // The Import button's popup is refused the same way.
    frame->SendMessage(WM_COMMAND, kFrameImportButton);
    ASSERT_EQ(Witness().messages.size(), 2u);
    EXPECT_EQ(Witness().messages[1].text, theApp.LoadUIString(11053, nullptr));
    ASSERT_TRUE(WaitForTrace("Indexing: finished"));
    EXPECT_EQ(frame->IsIndexingActive(), 0);
    EXPECT_EQ(frame->LeftPane()->GetVisibleTipsPanel(eTipsIndexing), nullptr);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const CMediaRecord* record = g_mediaLibrary->GetMediaTable()->GetRecord(g_mediaLibrary->FindMedia(file.c_str()));
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->faceIndex, -1) << "analysed";
    }

    // A stop returns with the worker ended; its late notice changes nothing, a new start works.
    for (int id = 0; id < g_mediaLibrary->GetMediaTable()->GetRecordSlotCount(); ++id)
        if (CMediaRecord* record = g_mediaLibrary->GetMediaTable()->GetRecord(id))
            record->faceIndex = -1;
    frame->StartPictureIndexing();
    frame->StopPictureIndexing();
    EXPECT_EQ(frame->IsIndexingActive(), 0);
    EXPECT_EQ(Lines(m_home.Path("trace.txt"), "Indexing: stopped").size(), 1u);
    Pump(100);
    frame->StartPictureIndexing();
    ASSERT_TRUE(WaitForTrace("Indexing: finished", 2));
}

// The window closed while an import runs its message loop (here: the box that names a file not
// taken): the frame outlives the import, which ends and saves, and closes only afterwards. A close
// that arrives between files stops the import (ImportPipelineTest).
TEST_F(ImportProgram, CloseDuringImportWaitsForTheImport)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<std::string> files = MakeMediaFolder(MediaFolder(), 3, 0, seed);
    ASSERT_EQ(files.size(), 3u);
    const std::string damaged = MediaFolder() + "/broken.jpg";
    std::ofstream(damaged) << "not a picture";
    ASSERT_TRUE(Start());
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    CStringArray list(4, true);
    for (std::size_t i = 0; i < files.size(); ++i)
        list.Put(strdup(files[i].c_str()), static_cast<int>(i));
    list.Put(strdup(damaged.c_str()), 3);
    static CMainFrame* closing;
    closing = frame;
    SetMessageBoxHook([](void*, const char*, const char*, UINT) {
        if (closing)
            closing->SendMessage(WM_CLOSE);
        closing = nullptr;
        return IDOK;
    });
    EXPECT_EQ(frame->ImportFiles(list, 0, nullptr), 3);
    EXPECT_EQ(closing, nullptr) << "the close came during the import";
    EXPECT_EQ(GetMainFrame(), frame) << "the frame outlives the import";
    ASSERT_TRUE(PumpMessagesUntil([] { return GetMainFrame() == nullptr; }, kWaitMs)) << "then it closes";
    theApp.ExitInstance();
    CMediaLibrary saved(nullptr, DataPath("").c_str(), nullptr);
    ASSERT_EQ(saved.Load(), 1);
    EXPECT_EQ(saved.GetMediaTable()->GetRecordCount(), 3);
}

// A damaged storyboard project on the command line is answered with the reason it could not be
// opened, not dropped in silence. A drive to import from ("-i") opens the get-photos dialog
// bound to that flash disk, with its picture count; Cancel leaves it as it was.
TEST_F(ImportProgram, DamagedProjectSaysWhyAndADriveOpensTheDialog)
{
    const std::string project = m_home.Path("My Story.hws");
    std::ofstream(project) << "project";
    UseTestDevices();
    ASSERT_TRUE(Start("\"" + project + "\""));
    ASSERT_TRUE(PumpMessagesUntil([] { return !Witness().messages.empty(); }, kWaitMs));
    EXPECT_EQ(Witness().messages[0].text,
              "The storyboard project could not be opened:\n" + project + "\n\nthe file is too short to be a project");
    const std::string stick = m_home.Path("CARD");
    MakeMediaFolder(stick, 2, 0, TestSeed());
    std::ofstream(stick + "/notes.txt") << "not a picture";
    theApp.deviceManager->Flash().SetMountLister([stick] { return std::vector<std::string>{stick}; });
    std::string shown;
    int count = -1;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CGetPhotosDlg*>(GetActiveModalWindow());
        if (!dialog || dialog->SelectedDevice() < 0)
            return;
        shown = dialog->Camera();
        count = theApp.deviceManager->itemCount.load();
        dialog->SendMessage(WM_COMMAND, IDCANCEL);
    });
    answerer.start(20);
    GetMainFrame()->PostMessage(UM_IMPORT_FROM_PATH, reinterpret_cast<WPARAM>(strdup((stick + "/").c_str())), 4);
    ASSERT_TRUE(PumpMessagesUntil([&] { return count >= 0 && !GetActiveModalWindow(); }, kWaitMs));
    EXPECT_EQ(shown, stick + "/(FLASHDISK)");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(theApp.acquireManager->Dialog(), nullptr) << "deleted at Cancel";
    EXPECT_TRUE(fs::exists(stick + "/photo0.jpg"));
}

// A camera plugged in (its port handed to the window as the plug-in event does): the get-photos
// dialog opens bound to it with its first picture and count; OK copies every picture into the
// dated folder named by the label, adds each to the library in one import saved at the end, and,
// as asked, removes them from the camera once each copy was checked. A stick arriving just as the
// import starts waits until it ended, then gets its own dialog.
TEST_F(ImportProgram, CameraPlugInImportsIntoTheDatedFolder)
{
    const std::string cameraFolder = m_home.Path("camera");
    const std::vector<std::string> files = MakeMediaFolder(cameraFolder, 3, 0, TestSeed());
    ASSERT_EQ(files.size(), 3u);
    ::setenv("TAVELOR_CAMERA_FOLDERS", cameraFolder.c_str(), 1);
    UseTestDevices();
    ASSERT_TRUE(Start());
    const std::string stick = m_home.Path("CARD");
    MakeMediaFolder(stick, 1, 0, TestSeed());
    theApp.deviceManager->Flash().SetMountLister([stick] { return std::vector<std::string>{stick}; });
    CAcquireManager* acquire = theApp.acquireManager;
    int addedWhenStickShown = -1;
    int seenCount = -1;
    bool previewShown = false;
    std::string target;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CGetPhotosDlg*>(GetActiveModalWindow());
        if (!dialog || dialog->SelectedDevice() < 0)
            return;
        if (dialog->Camera() == stick + "/(FLASHDISK)") {
            addedWhenStickShown = acquire->AddedCount();
            dialog->SendMessage(WM_COMMAND, IDCANCEL);
            return;
        }
        GetMainFrame()->PostMessage(UM_IMPORT_FROM_PATH, reinterpret_cast<WPARAM>(strdup(stick.c_str())), 4);
        seenCount = theApp.deviceManager->itemCount.load();
        previewShown = !theApp.deviceManager->previewPath.empty();
        dialog->CheckDlgButton(1209, BST_CHECKED);
        dialog->CheckDlgButton(1220, BST_UNCHECKED);
        dialog->SetLabel("Party");
        target = dialog->TargetFolder();
        dialog->SendMessage(WM_COMMAND, IDOK);
    });
    answerer.start(20);
    GetMainFrame()->PostMessage(UM_IMPORT_FROM_PATH, reinterpret_cast<WPARAM>(strdup(("disk:" + cameraFolder).c_str())), 2);
    ASSERT_TRUE(PumpMessagesUntil([&] { return addedWhenStickShown >= 0 && !GetActiveModalWindow(); }, kWaitMs))
        << acquire->AddedCount();
    answerer.stop();
    EXPECT_EQ(addedWhenStickShown, 3) << "the stick's dialog came after the camera's import";
    EXPECT_EQ(acquire->AddedCount(), 3);
    EXPECT_FALSE(acquire->IsAcquiring());
    EXPECT_EQ(seenCount, 3);
    EXPECT_TRUE(previewShown);
    // Today's date and the label name the folder, in "Dravisk Captures" of the pictures folder.
    EXPECT_TRUE(fs::path(target).filename().string().ends_with("_Party")) << target;
    EXPECT_EQ(fs::path(target).parent_path().filename(), "Dravisk Captures");
    std::vector<std::string> copied;
    for (const auto& entry : fs::directory_iterator(target))
        copied.push_back(entry.path().string());
    ASSERT_EQ(copied.size(), 3u);
    for (const std::string& file : copied)
        EXPECT_GE(g_mediaLibrary->FindMedia(file.c_str()), 0) << file;
    for (const std::string& file : files)
        EXPECT_FALSE(fs::exists(file)) << "removed once copied: " << file;
    EXPECT_FALSE(Read(DataPath("Media.hmd")).empty()) << "saved at the end of the import";
    ::unsetenv("TAVELOR_CAMERA_FOLDERS");
}

// A camera import shows its progress, 1 of 5 for the first picture on; Escape on the popup asks
// whether to stop: No goes on, Yes stops before the next file, and what was copied stays imported
// and saved.
TEST_F(ImportProgram, CameraImportProgressAndStopQuestion)
{
    const std::string cameraFolder = m_home.Path("camera");
    ASSERT_EQ(MakeMediaFolder(cameraFolder, 5, 0, TestSeed()).size(), 5u);
    ::setenv("TAVELOR_CAMERA_FOLDERS", cameraFolder.c_str(), 1);
    UseTestDevices();
    ASSERT_TRUE(Start());
    CAcquireManager* acquire = theApp.acquireManager;
    std::vector<std::pair<int, int>> positions;
    acquire->SetProgressObserver([&](CProgressWindow& progress, int position, int total) {
        positions.emplace_back(position, total);
        if (position == 2 || position == 4)
            ::SendMessage(progress.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    std::vector<std::string> asked;
    Witness().answer = [&](const std::string& text, UINT) {
        asked.push_back(text);
        return asked.size() == 1 ? IDNO : IDYES;
    };
    std::string target;
    bool done = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CGetPhotosDlg*>(GetActiveModalWindow());
        if (!dialog || dialog->SelectedDevice() < 0)
            return;
        dialog->CheckDlgButton(1220, BST_UNCHECKED);
        dialog->SetLabel("Stopped");
        target = dialog->TargetFolder();
        dialog->SendMessage(WM_COMMAND, IDOK);
        done = true;
    });
    answerer.start(20);
    GetMainFrame()->PostMessage(UM_IMPORT_FROM_PATH, reinterpret_cast<WPARAM>(strdup(("disk:" + cameraFolder).c_str())), 2);
    ASSERT_TRUE(PumpMessagesUntil([&] { return done && !acquire->IsAcquiring(); }, kWaitMs));
    answerer.stop();
    acquire->SetProgressObserver(nullptr);
    const std::vector<std::pair<int, int>> expected{{1, 5}, {2, 5}, {3, 5}, {4, 5}};
    EXPECT_EQ(positions, expected);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], theApp.LoadUIString(14139, nullptr));
    EXPECT_EQ(asked[1], asked[0]);
    EXPECT_TRUE(acquire->WasStopped());
    EXPECT_EQ(acquire->AddedCount(), 4);
    int copied = 0;
    for (const auto& entry : fs::directory_iterator(target)) {
        ++copied;
        EXPECT_GE(g_mediaLibrary->FindMedia(entry.path().string().c_str()), 0) << entry.path();
    }
    EXPECT_EQ(copied, 4);
    CMediaLibrary saved(nullptr, DataPath("").c_str(), nullptr);
    ASSERT_EQ(saved.Load(), 1);
    EXPECT_EQ(saved.GetMediaTable()->GetRecordCount(), 4) << "saved at the end of the import";
    ::unsetenv("TAVELOR_CAMERA_FOLDERS");
}

// With "Show them in a slideshow as they arrive", each picture the camera brings becomes a slide
// of a show that starts with the first, no progress popup shows, and the main window takes no
// input; when the import has ended the show goes on and ends without a question, the library
// saved once with every picture.
TEST_F(ImportProgram, CameraImportFeedsTheSlideshow)
{
    const std::string cameraFolder = m_home.Path("camera");
    ASSERT_EQ(MakeMediaFolder(cameraFolder, 3, 0, TestSeed()).size(), 3u);
    ::setenv("TAVELOR_CAMERA_FOLDERS", cameraFolder.c_str(), 1);
    UseTestDevices();
    ASSERT_TRUE(Start());
    CEnjoyWnd* show = theApp.enjoyWnd;
    ASSERT_NE(show, nullptr);
    CAcquireManager* acquire = theApp.acquireManager;
    int progressShown = 0;
    bool frameEnabledDuringShow = true;
    acquire->SetProgressObserver([&](CProgressWindow&, int, int) { ++progressShown; });
    bool done = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (show->IsShowing())
            frameEnabledDuringShow = frameEnabledDuringShow && GetMainFrame()->IsWindowEnabled();
        auto* dialog = dynamic_cast<CGetPhotosDlg*>(GetActiveModalWindow());
        if (!dialog || dialog->SelectedDevice() < 0)
            return;
        EXPECT_TRUE(dialog->GetDlgItem(1220)->IsWindowEnabled());
        dialog->CheckDlgButton(1220, BST_CHECKED);
        dialog->SetLabel("Show");
        dialog->SendMessage(WM_COMMAND, IDOK);
        done = true;
    });
    answerer.start(20);
    GetMainFrame()->PostMessage(UM_IMPORT_FROM_PATH, reinterpret_cast<WPARAM>(strdup(("disk:" + cameraFolder).c_str())), 2);
    ASSERT_TRUE(PumpMessagesUntil([&] { return done && !acquire->IsAcquiring(); }, kWaitMs));
    answerer.stop();
    acquire->SetProgressObserver(nullptr);
    EXPECT_EQ(progressShown, 0);
    ASSERT_TRUE(show->IsShowing());
    EXPECT_FALSE(frameEnabledDuringShow);
    EXPECT_EQ(acquire->AddedCount(), 3);
    EXPECT_FALSE(acquire->WasStopped());
    ASSERT_NE(show->GetSequence(), nullptr);
    ASSERT_EQ(show->GetSequence()->GetClipCount(), 3);
    for (int slide = 0; slide < 3; ++slide) {
        std::string path;
        int kind = -1;
        ASSERT_GE(g_mediaLibrary->GetMediaPathAndKind(show->GetSequence()->SlideMediaId(slide), &path, &kind), 0);
        EXPECT_EQ(kind, eMediaPicture) << path;
    }
    CMediaLibrary saved(nullptr, DataPath("").c_str(), nullptr);
    ASSERT_EQ(saved.Load(), 1);
    EXPECT_EQ(saved.GetMediaTable()->GetRecordCount(), 3) << "saved when the import ended";
    Witness().messages.clear();
    show->Exit();
    ASSERT_TRUE(PumpMessagesUntil([&] { return !show->IsShowing(); }, kWaitMs));
    EXPECT_TRUE(Witness().messages.empty()) << "no question once the import ended";
    EXPECT_TRUE(GetMainFrame()->IsWindowEnabled());
    ::unsetenv("TAVELOR_CAMERA_FOLDERS");
}

// Library > Find Faces and Scenes asks its own question, with the box that stops it: Cancel starts
// nothing; OK with the box ticked starts the indexing, and the question is not asked again.
TEST_F(ImportProgram, IndexingAsksItsOwnQuestion)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = GetMainFrame();
    theApp.appOptions->askBeforeIndexing = 1;
    struct SAnswer
    {
        int result;
        bool tick;
    } answer{IDCANCEL, false};
    std::vector<std::string> asked;
    QTimer answerer;
    HWND answered = nullptr;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CSmartDetectionDlg2*>(GetActiveModalWindow());
        if (!dialog || dialog->GetSafeHwnd() == answered)
            return;
        answered = dialog->GetSafeHwnd();
        asked.push_back(dialog->GetDlgItemText(65535));
        if (answer.tick) {
            dialog->CheckDlgButton(kSmartDetectionNoAskId, BST_CHECKED);
            dialog->SendMessage(WM_COMMAND, kSmartDetectionNoAskId);
        }
        dialog->EndDialog(answer.result);
    });
    answerer.start(5);

    frame->SendMessage(WM_COMMAND, 1720);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Tavelor will look for faces and scenes in every picture not analysed yet. This runs in the "
                        "background. Start now?");
    EXPECT_TRUE(Lines(m_home.Path("trace.txt"), "Indexing: started").empty()) << "cancelled";
    EXPECT_EQ(theApp.appOptions->askBeforeIndexing, 1);

    answer = {IDOK, true};
    frame->SendMessage(WM_COMMAND, 1720);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(theApp.appOptions->askBeforeIndexing, 0);
    ASSERT_TRUE(WaitForTrace("Indexing: finished"));
    frame->SendMessage(WM_COMMAND, 1720);
    ASSERT_TRUE(WaitForTrace("Indexing: finished", 2));
    EXPECT_EQ(asked.size(), 2u) << "not asked again";
    EXPECT_TRUE(Witness().messages.empty()) << "no other question";
}

// What Find Faces and Scenes found shows as tags and groups: the tree's Category... command asks
// and indexes while pictures are not analysed, and its end groups the tree by the category, the
// portrait under its named tag, which the Tags tab lists and finds; once everything is analysed
// the command groups at once without asking again.
TEST_F(ImportProgram, FoundFacesGroupTheTreeUnderNamedTags)
{
    std::vector<std::string> files = MakeMediaFolder(MediaFolder(), 2, 0, TestSeed());
    auto astronaut = LoadImageFile(SKIMAGE_DATA "/astronaut.png", -1, -1, 0, 24, 0);
    ASSERT_NE(astronaut, nullptr) << "python3-skimage's sample data is missing";
    const std::string portrait = MediaFolder() + "/astronaut.jpg";
    ASSERT_TRUE(WriteJpegFile(portrait, astronaut.get(), 90));
    ASSERT_TRUE(Start("\"" + MediaFolder() + "\""));
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    CMainFrame* frame = GetMainFrame();
    CMediaTreeView* tree = frame->LeftPane()->MediaTree();
    ASSERT_NE(tree, nullptr);
    theApp.appOptions->askBeforeIndexing = 1;
    int asked = 0;
    QTimer answerer;
    HWND answered = nullptr;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CSmartDetectionDlg2*>(GetActiveModalWindow());
        if (!dialog || dialog->GetSafeHwnd() == answered)
            return;
        answered = dialog->GetSafeHwnd();
        ++asked;
        dialog->EndDialog(IDOK);
    });
    answerer.start(5);

    constexpr int kTreeCategoryCommand = 8208;
    const int category = g_fieldRoles[kRolePictureCategory];
    const CTagTable* tags = g_mediaLibrary->GetTagTable();
    EXPECT_EQ(tags->GetFieldFlag20(category), 1) << "the Tags tab lists the category";
    tree->SendMessage(WM_COMMAND, kTreeCategoryCommand);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(WaitForTrace("Indexing: finished"));
    Pump(100);
    const MediaId face = g_mediaLibrary->FindMedia(portrait.c_str());
    ASSERT_GE(face, 0);
    ASSERT_EQ(g_mediaLibrary->GetMediaTable()->GetValue(face, category), 0) << "one face found";
    auto groups = [&] {
        std::map<std::string, int> named;
        const CMediaTree& media = *g_mediaLibrary->GetMediaTree();
        for (const CMediaTreeNode* c = media.GetNode(media.GetRoot()->firstChild); c; c = media.GetNode(c->nextSibling))
            if (c->field == category && c->tag != CMediaTreeNode::kNone)
                named[tags->GetTagName(category, c->tag) ? tags->GetTagName(category, c->tag) : "(none)"] = c->count;
        return named;
    };
    EXPECT_EQ(groups(), (std::map<std::string, int>{{theApp.LoadUIString(12190, nullptr), 1}}));
    const int oneFace = 0;
    ASSERT_EQ(g_mediaLibrary->SearchByTags(1, &category, &oneFace), 1);
    MediaCell* head = nullptr;
    int count = 0;
    g_mediaLibrary->GetCurrentList(&head, &count, 0);
    ASSERT_EQ(count, 1) << "the ticked tag finds the portrait";
    EXPECT_EQ(head->id, face);

    tree->ShowByField(g_fieldRoles[kRoleFolderPath]);
    EXPECT_TRUE(groups().empty());
    tree->SendMessage(WM_COMMAND, kTreeCategoryCommand);
    EXPECT_EQ(asked, 1) << "nothing left to analyse: not asked again";
    EXPECT_EQ(groups(), (std::map<std::string, int>{{theApp.LoadUIString(12190, nullptr), 1}}));
    EXPECT_EQ(Lines(m_home.Path("trace.txt"), "Indexing: started").size(), 1u);
}

// A scan of the folders to import once ends with a box that names each file it left out with its
// reason (here a picture under the import options' smallest size), not a count alone.
TEST_F(ImportProgram, FolderScanNamesTheFilesItLeftOut)
{
    const std::string folder = m_home.Path("Pictures/Scan");
    fs::create_directories(folder);
    fs::create_directories(m_home.Path("data/Dravisk"));
    const std::string good = folder + "/good.jpg", small = folder + "/small.jpg";
    ASSERT_TRUE(WriteJpegFile(good, MakeGradient(640, 480).get()));
    ASSERT_TRUE(WriteJpegFile(small, MakeGradient(200, 150).get()));
    std::ofstream(DataPath("Main.cfg")) << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
    std::ofstream(DataPath("MediaDetect.cfg")) << "[Main]\nTotal=1\n[Node0]\nPath=" << folder << "\nStatus=1\n";
    ASSERT_TRUE(Start());
    ASSERT_NE(theApp.mediaDetectManager, nullptr);
    theApp.mediaDetectManager->StartScan(eFolderScanOnce);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !Witness().messages.empty(); }, kWaitMs));
    const std::string& report = Witness().messages.back().text;
    EXPECT_NE(report.find(small + ": " + theApp.LoadUIString(11560, nullptr)), std::string::npos) << report;
    EXPECT_EQ(report.find(good), std::string::npos) << report;
    EXPECT_GE(g_mediaLibrary->FindMedia(good.c_str()), 0);
    EXPECT_LT(g_mediaLibrary->FindMedia(small.c_str()), 0);
}

// The start's comparison of a watched folder holds to the import options' smallest size as the
// first import did: a picture under it stays out at every start, a larger one comes in.
TEST_F(ImportProgram, WatchedFolderSyncKeepsToTheImportLimits)
{
    const std::string folder = m_home.Path("Pictures/Watched");
    fs::create_directories(folder);
    fs::create_directories(m_home.Path("data/Dravisk"));
    const std::string good = folder + "/good.jpg", small = folder + "/small.jpg";
    ASSERT_TRUE(WriteJpegFile(good, MakeGradient(640, 480).get()));
    ASSERT_TRUE(WriteJpegFile(small, MakeGradient(200, 150).get()));
    std::ofstream(DataPath("Main.cfg")) << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
    std::ofstream(DataPath("MediaDetect.cfg")) << "[Main]\nTotal=1\n[Node0]\nPath=" << folder << "\nStatus=2\n";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    EXPECT_GE(g_mediaLibrary->FindMedia(good.c_str()), 0);
    EXPECT_LT(g_mediaLibrary->FindMedia(small.c_str()), 0);
}

// The start's comparison of a watched folder takes an enhanced metafile as it takes a JPEG: the
// scan of the watched folders reads the format table the flash disks read, which holds the
// metafiles (they had never come in). The drawing is a picture with its thumbnail, red left of blue.
TEST_F(ImportProgram, WatchedFolderTakesEnhancedMetafiles)
{
    const std::string folder = m_home.Path("Pictures/Watched");
    fs::create_directories(folder);
    fs::create_directories(m_home.Path("data/Dravisk"));
    fs::create_directories(m_home.Path("config/Dravisk"));
    const std::string emf = folder + "/halves.emf", jpeg = folder + "/photo.jpg";
    fs::copy_file(std::string(TAVELOR_FIXTURES) + "/emf/halves.emf", emf);
    ASSERT_TRUE(WriteJpegFile(jpeg, MakeGradient(640, 480).get()));
    std::ofstream(DataPath("Main.cfg")) << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
    std::ofstream(DataPath("MediaDetect.cfg")) << "[Main]\nTotal=1\n[Node0]\nPath=" << folder << "\nStatus=2\n";
    // The drawing's page is 200 x 100, under the import options' default smallest picture.
    std::ofstream(m_home.Path("config/Dravisk/option.cfg")) << "[FileType]\nMinWidth=100\nMinHeight=50\n";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    EXPECT_GE(g_mediaLibrary->FindMedia(jpeg.c_str()), 0);
    const MediaId id = g_mediaLibrary->FindMedia(emf.c_str());
    ASSERT_GE(id, 0);
    EXPECT_EQ(g_mediaLibrary->GetMediaKind(id), eMediaPicture);
    const std::unique_ptr<CImageBase> thumbnail = g_mediaLibrary->LoadThumbnail(id);
    ASSERT_NE(thumbnail, nullptr);
    const std::uint32_t left = GetPixelColor(thumbnail.get(), thumbnail->width / 4, thumbnail->height / 2);
    const std::uint32_t right = GetPixelColor(thumbnail.get(), thumbnail->width * 3 / 4, thumbnail->height / 2);
    EXPECT_GT(left >> 16 & 0xFF, 200u);
    EXPECT_LT(left & 0xFF, 60u);
    EXPECT_GT(right & 0xFF, 200u);
    EXPECT_LT(right >> 16 & 0xFF, 60u);
}

// The start's question about a file the last run died importing comes once the main window is
// drawn, so that it stands over the whole window rather than beside a half-drawn one.
TEST_F(ImportProgram, TheStartsImportQuestionsComeOverTheDrawnWindow)
{
    fs::create_directories(m_home.Path("data/Dravisk"));
    std::ofstream(DataPath("Main.cfg")) << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
    std::ofstream(DataPath("log.cfg")) << "[AddMedia]\nImporting=1\nFileName=" << m_home.Path("hangs.jpg") << "\n";
    static bool drawn;
    drawn = false;
    const std::string trace = m_home.Path("trace.txt");
    Witness().answer = [trace](const std::string&, UINT) {
        drawn = !Lines(trace, "Start: main window painted").empty();
        return IDNO;
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(PumpMessagesUntil([] { return !Witness().messages.empty(); }, kWaitMs));
    EXPECT_NE(Witness().messages[0].text.find(m_home.Path("hangs.jpg")), std::string::npos);
    EXPECT_TRUE(drawn) << "asked before the window was drawn";
}

// Removing a folder's media takes whole path components: "a" never takes "ab".
TEST_F(ImportProgram, RemovedFolderMatchesWholeComponents)
{
    fs::create_directories(MediaFolder() + "/a");
    fs::create_directories(MediaFolder() + "/ab");
    auto picture = MakeGradient(320, 240);
    for (const char* name : {"/a/x.jpg", "/ab/y.jpg", "/a.jpg"})
        ASSERT_TRUE(WriteJpegFile(MediaFolder() + name, picture.get()));
    ASSERT_TRUE(Start("\"" + MediaFolder() + "\""));
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    ASSERT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), 3);
    // The folder is gone when the watcher tells it; its media go once the user says Yes.
    fs::remove_all(MediaFolder() + "/a");
    Witness().answer = [](const std::string&, UINT) { return IDYES; };
    GetMainFrame()->SendMessage(UM_FOLDER_CHANGE, 1, reinterpret_cast<LPARAM>(strdup((MediaFolder() + "/a").c_str())));
    EXPECT_EQ(Witness().messages.size(), 1u) << "asked before a folder's media go";
    EXPECT_LT(g_mediaLibrary->FindMedia((MediaFolder() + "/a/x.jpg").c_str()), 0);
    EXPECT_GE(g_mediaLibrary->FindMedia((MediaFolder() + "/ab/y.jpg").c_str()), 0);
    EXPECT_GE(g_mediaLibrary->FindMedia((MediaFolder() + "/a.jpg").c_str()), 0);
}

// A backlog of watched-folder changes does not hold a close: the window takes a share or two of it
// (a hundred changes each at most) before the close, and leaves the rest to the next start, whose
// comparison of the watched folder brings every file in.
TEST_F(ImportProgram, CloseDoesNotWaitForTheWatchedBacklog)
{
    constexpr int kFiles = 600;
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<std::string> files = MakeMediaFolder(MediaFolder(), kFiles, 0, seed);
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kFiles));
    // Watched files meet the import options' limits: these pictures are smaller than the default.
    fs::create_directories(m_home.Path("config/Dravisk"));
    std::ofstream(m_home.Path("config/Dravisk/option.cfg")) << "[FileType]\nMinWidth=160\nMinHeight=120\n";
    ASSERT_TRUE(Start());
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    CMediaDetectManager* detect = theApp.mediaDetectManager;
    ASSERT_NE(detect, nullptr);
    detect->SetFolderStatus(eFolderWatch, MediaFolder());
    detect->SaveConfig();
    // As the watcher tells a burst of copies: every change before the window takes the first.
    for (const std::string& file : files)
        detect->QueueWatchedChange({SWatchedChange::Added, file, {}});
    frame->PostMessage(WM_CLOSE);
    ASSERT_TRUE(PumpMessagesUntil([] { return GetMainFrame() == nullptr; }, kWaitMs));
    const int added = static_cast<int>(Lines(m_home.Path("trace.txt"), "Watched: added ").size());
    EXPECT_GE(added, 1);
    EXPECT_LE(added, 300) << "a few shares at most before the close";
    EXPECT_EQ(Lines(m_home.Path("trace.txt"), "Exit: " + std::to_string(kFiles - added) +
                                                  " watched changes left to the next start")
                  .size(),
              1u);

    const std::size_t finished = Lines(m_home.Path("trace.txt"), "Import: finished").size();
    ASSERT_TRUE(Restart());
    ASSERT_TRUE(WaitForTrace("Import: finished", finished + 1));
    ASSERT_NE(g_mediaLibrary, nullptr);
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), kFiles);
    for (const std::string& file : files)
        EXPECT_GE(g_mediaLibrary->FindMedia(file.c_str()), 0) << file;
}

// Files a file manager drops on the window ("text/uri-list") are imported; a folder dropped with
// them stands for the media files below it, as on the command line.
TEST_F(ImportProgram, DroppedFilesAndFolders)
{
    const std::vector<std::string> files = MakeMediaFolder(MediaFolder(), 3, 0, TestSeed());
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(Start());
    QWidget* frame = GetMainFrame()->Widget();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(files[0])), QUrl::fromLocalFile(QString::fromStdString(files[2])),
                   QUrl::fromLocalFile(QString::fromStdString(MediaFolder() + "/2024-05-01 Garden"))});
    const QPointF at(400, 300);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &drop);
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), 3);
    for (const std::string& file : files)
        EXPECT_GE(g_mediaLibrary->FindMedia(file.c_str()), 0) << file;
    delete data;
}

namespace {

// Answers the import dialog once it shows: in the folder, the names selected, then Import; with
// no names, the dialog's Cancel.
void AnswerImportDialog(const std::string& folder, const std::vector<std::string>& names)
{
    QTimer::singleShot(0, [folder, names] {
        ASSERT_TRUE(PumpMessagesUntil([] { return CImportFileDialog::Showing() != nullptr; }, kWaitMs));
        CImportFileDialog* dialog = CImportFileDialog::Showing();
        if (names.empty()) {
            dialog->EndDialog(IDCANCEL);
            return;
        }
        dialog->SetFolder(folder.c_str());
        ASSERT_TRUE(PumpMessagesUntil(
            [&] { return dialog->SelectEntries(names) == static_cast<int>(names.size()); }, kWaitMs));
        dialog->Import();
    });
}

} // namespace

// File > Import: the files and folders chosen in the import dialog are imported, none else; a
// cancelled dialog imports nothing.
TEST_F(ImportProgram, ImportCommandTakesTheChosenFiles)
{
    const std::string folder = MediaFolder() + "/chosen";
    fs::create_directories(folder + "/inner");
    auto picture = MakeGradient(320, 240);
    for (const char* name : {"a.jpg", "b c.jpg", "d.jpg", "inner/e.jpg", "inner/f.jpg"})
        ASSERT_TRUE(WriteJpegFile(folder + "/" + name, picture.get()));
    ASSERT_TRUE(Start());
    AnswerImportDialog(folder, {});
    GetMainFrame()->SendMessage(WM_COMMAND, 1552);
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), 0) << "cancelled";
    AnswerImportDialog(folder, {"a.jpg", "b c.jpg", "inner"});
    GetMainFrame()->SendMessage(WM_COMMAND, 1552);
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), 4);
    for (const char* name : {"a.jpg", "b c.jpg", "inner/e.jpg", "inner/f.jpg"})
        EXPECT_GE(g_mediaLibrary->FindMedia((folder + "/" + name).c_str()), 0) << name;
    AnswerImportDialog(folder, {"d.jpg"});
    GetMainFrame()->SendMessage(WM_COMMAND, 1552);
    ASSERT_TRUE(WaitForTrace("Import: finished", 2));
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), 5);
    const CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    const int node = tree->GetNodeOfMedia(g_mediaLibrary->FindMedia((folder + "/d.jpg").c_str()));
    EXPECT_GT(node, 0) << "the new media has a node below the root";
    // The node is chosen once the import's end has been handled, which the trace line precedes.
    PumpMessagesUntil([&] { return tree->GetCurrentNode() == node; }, kWaitMs);
    EXPECT_EQ(tree->GetCurrentNode(), node) << "the import shows the node of the media that came in";
}

namespace {

// The program as its own process in the test's home, on a virtual display.
class CProgramProcess
{
public:
    CProgramProcess(const std::string& home, const std::string& display, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {TAVELOR_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        pid = SpawnProcess(argv, ProgramEnvironment(home, display), {});
    }
    ~CProgramProcess()
    {
        if (pid > 0)
            End(SIGKILL);
    }
    int End(int signal)
    {
        ::kill(pid, signal);
        const int code = WaitForExit(pid, kWaitMs);
        pid = -1;
        return code;
    }
    pid_t pid = -1;
};

bool WaitForFileLine(const std::string& file, const std::string& prefix, pid_t pid)
{
    for (int waited = 0; waited < kWaitMs; waited += 5) {
        if (!Lines(file, prefix).empty())
            return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        ::usleep(5000);
    }
    return false;
}

} // namespace

// The real program on a virtual display imports the folder of its command line and saves it all
// by its exit.
TEST_F(ImportProgram, RealProgramImportsAFolder)
{
    const std::uint32_t seed = TestSeed() + 1;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<std::string> files = MakeMediaFolder(MediaFolder(), 8, 2, seed);
    const std::string data = m_home.Path("data/Dravisk");
    {
        CVirtualDisplay display(24);
        CProgramProcess program(m_home.Path(), display.Display(), {MediaFolder()});
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(WaitForFileLine(data + "/trace.txt", "Import: finished", program.pid));
        EXPECT_EQ(program.End(SIGTERM), 0);
    }
    CMediaLibrary library(nullptr, data.c_str(), data.c_str());
    ASSERT_EQ(library.Load(), 1);
    ExpectEveryMediaWithThumbnailAndFields(library, files);
}

// A second program started beside the running one hands its command line over and ends: the
// running one's trace stays whole, the second's lines come after it. It had emptied the file.
TEST_F(ImportProgram, SecondProgramKeepsTheRunningOnesTrace)
{
    MakeMediaFolder(MediaFolder(), 2, 0, TestSeed() + 2);
    const std::string trace = m_home.Path("data/Dravisk/trace.txt");
    fs::create_directories(fs::path(trace).parent_path());
    std::ofstream(trace) << "a line of an earlier run\n";
    CVirtualDisplay display(24);
    CProgramProcess first(m_home.Path(), display.Display(), {MediaFolder()});
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(WaitForFileLine(trace, "Import: finished", first.pid));
    const std::string before = CTempFolder::Get(trace);
    EXPECT_EQ(before.find("a line of an earlier run"), std::string::npos) << "the only program empties it";
    ASSERT_EQ(Lines(trace, "Start: data folder /").size(), 1u) << before;
    {
        CProgramProcess second(m_home.Path(), display.Display(), {});
        ASSERT_GT(second.pid, 0);
        EXPECT_EQ(second.End(0), 0) << "it handed over and ended";
    }
    const std::string after = CTempFolder::Get(trace);
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << after;
    EXPECT_EQ(Lines(trace, "Start: data folder /").size(), 2u) << "the second's start after it: " << after;
    EXPECT_EQ(first.End(SIGTERM), 0);
}

// The real program on a virtual display follows a watched folder: pictures copied into it (one
// written slowly, told only once it is closed), a rename and a delete reach the library, each soon
// after the close (the figures go to the test's record; bench/watch_latency.sh measures them).
TEST_F(ImportProgram, WatchedFolderFollowsCopiesRenamesAndDeletes)
{
    const std::string watched = m_home.Path("Pictures/Watched");
    const std::string data = m_home.Path("data/Dravisk");
    fs::create_directories(watched);
    fs::create_directories(data);
    std::ofstream(data + "/Main.cfg") << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
    std::ofstream(data + "/MediaDetect.cfg") << "[Main]\nTotal=1\n[Node0]\nPath=" << watched << "\nStatus=2\n";
    // Watched files meet the import options' limits: the picture is smaller than the default.
    fs::create_directories(m_home.Path("config/Dravisk"));
    std::ofstream(m_home.Path("config/Dravisk/option.cfg")) << "[FileType]\nMinWidth=160\nMinHeight=120\n";
    auto picture = MakeGradient(320, 240);
    ASSERT_TRUE(WriteJpegFile(m_home.Path("seed.jpg"), picture.get()));
    const std::string bytes = CTempFolder::Get(m_home.Path("seed.jpg"));
    const std::string trace = data + "/trace.txt";
    using Clock = std::chrono::steady_clock;
    auto waitLine = [&](const std::string& prefix, pid_t pid) -> long {
        const Clock::time_point from = Clock::now();
        if (!WaitForFileLine(trace, prefix, pid))
            return -1;
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
    };
    {
        CVirtualDisplay display(24);
        CProgramProcess program(m_home.Path(), display.Display(), {});
        ASSERT_GT(program.pid, 0);
        ASSERT_GE(waitLine("Start: main window shown", program.pid), 0);
        // Watching begins after the start's comparison of the folder: probe until a file is told.
        bool watching = false;
        for (int i = 0; i < 200 && !watching; ++i) {
            std::ofstream(watched + "/probe" + std::to_string(i) + ".jpg", std::ios::binary) << bytes;
            watching = PumpMessagesUntil([&] { return !Lines(trace, "Watched: added " + watched + "/probe").empty(); }, 500);
        }
        ASSERT_TRUE(watching);

        std::ofstream(watched + "/a.jpg", std::ios::binary) << bytes;
        const long copied = waitLine("Watched: added " + watched + "/a.jpg", program.pid);
        {
            std::ofstream slow(watched + "/b.jpg", std::ios::binary);
            slow.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
            slow.flush();
            ::usleep(400000);
            EXPECT_TRUE(Lines(trace, "Watched: added " + watched + "/b.jpg").empty()) << "not before its close";
            slow.write(bytes.data() + bytes.size() / 2, static_cast<std::streamsize>(bytes.size() - bytes.size() / 2));
        }
        const long slowCopy = waitLine("Watched: added " + watched + "/b.jpg", program.pid);
        fs::rename(watched + "/a.jpg", watched + "/c.jpg");
        const long renamed = waitLine("Watched: renamed " + watched + "/a.jpg to " + watched + "/c.jpg", program.pid);
        fs::remove(watched + "/b.jpg");
        const long removed = waitLine("Watched: removed " + watched + "/b.jpg", program.pid);
        for (long ms : {copied, slowCopy, renamed, removed})
            EXPECT_GE(ms, 0);
        RecordProperty("copy_ms", static_cast<int>(copied));
        RecordProperty("slow_copy_ms", static_cast<int>(slowCopy));
        RecordProperty("rename_ms", static_cast<int>(renamed));
        RecordProperty("delete_ms", static_cast<int>(removed));
        EXPECT_EQ(program.End(SIGTERM), 0);
    }
    CMediaLibrary library(nullptr, data.c_str(), data.c_str());
    ASSERT_EQ(library.Load(), 1);
    EXPECT_GE(library.FindMedia((watched + "/c.jpg").c_str()), 0);
    EXPECT_LT(library.FindMedia((watched + "/a.jpg").c_str()), 0);
    EXPECT_LT(library.FindMedia((watched + "/b.jpg").c_str()), 0);
}

// Killed during an import after a batch end saved the library, while a file hangs its decoder (a
// named pipe that no one writes): the next start offers that file for the black list (Yes adds
// it), and loads the media saved before the kill.
TEST_F(ImportProgram, KilledDuringImport)
{
    const std::string folder = MediaFolder();
    fs::create_directories(folder);
    auto picture = MakeGradient(160, 120);
    ASSERT_TRUE(WriteJpegFile(folder + "/seed.jpg", picture.get()));
    const std::string bytes = CTempFolder::Get(folder + "/seed.jpg");
    fs::remove(folder + "/seed.jpg");
    for (int i = 0; i < 700; ++i)
        std::ofstream(folder + "/p" + std::to_string(10000 + i) + ".jpg", std::ios::binary) << bytes;
    fs::create_directories(m_home.Path("stuck"));
    const std::string hanging = m_home.Path("stuck/hangs.jpg");
    ASSERT_EQ(::mkfifo(hanging.c_str(), 0600), 0);
    const std::string data = m_home.Path("data/Dravisk");
    const std::string log = data + "/log.cfg";
    int saved = 0;
    {
        CVirtualDisplay display(24);
        CProgramProcess program(m_home.Path(), display.Display(), {folder, hanging});
        // The folder's files come first; the batch end after 600 of them saves; then the pipe
        // holds the import until the kill.
        bool stuck = false;
        for (int waited = 0; waited < kWaitMs && !stuck; waited += 5) {
            std::string name;
            ReadIniString(log.c_str(), "AddMedia", "FileName", "", name);
            stuck = name == hanging;
            if (!stuck)
                ::usleep(5000);
        }
        ASSERT_TRUE(stuck);
        EXPECT_EQ(program.End(SIGKILL), 128 + SIGKILL);
        const std::vector<std::string> lines = Lines(data + "/trace.txt", "Import: library saved at a batch end with ");
        ASSERT_EQ(lines.size(), 1u);
        saved = std::stoi(lines.back().substr(std::strlen("Import: library saved at a batch end with ")));
        EXPECT_TRUE(Lines(data + "/trace.txt", "Import: finished").empty()) << "killed during the import";
    }
    EXPECT_EQ(saved, 600);
    EXPECT_EQ(ReadIniInt(log.c_str(), "AddMedia", "Importing", 0), 1);
    const std::string offending = hanging;
    EXPECT_EQ(Lines(data + "/ImportList.txt", "/").size(), 701u) << "the import's files are kept while it runs";

    // Yes to the black list; No to importing the files never read, so that the library is as saved.
    const std::string unread = "100 of its 701 files were never read";
    Witness().answer = [unread](const std::string& text, UINT type) {
        if (text.find(unread) != std::string::npos)
            return IDNO;
        return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
    };
    ASSERT_TRUE(Start());
    // Asked once the window is drawn.
    ASSERT_TRUE(PumpMessagesUntil([] { return Witness().messages.size() >= 2; }, kWaitMs));
    EXPECT_NE(Witness().messages[0].text.find(offending), std::string::npos);
    ASSERT_EQ(Witness().messages.size(), 2u);
    EXPECT_NE(Witness().messages[1].text.find(unread), std::string::npos) << Witness().messages[1].text;
    ASSERT_NE(theApp.importBlackList, nullptr);
    EXPECT_EQ(theApp.importBlackList->Contains(offending.c_str()), 1);
    EXPECT_EQ(ReadIniInt(log.c_str(), "AddMedia", "Importing", -1), 0);
    ASSERT_NE(g_mediaLibrary, nullptr);
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), saved);
    for (int id = 0; id < g_mediaLibrary->GetMediaTable()->GetRecordSlotCount(); ++id)
        if (const CMediaRecord* record = g_mediaLibrary->GetMediaTable()->GetRecord(id)) {
            EXPECT_EQ(record->info.path.rfind(folder + "/p", 0), 0u) << record->info.path;
        }
    // The black-listed file is never handed to the decoder again (the pipe would hold the import):
    // the import names it with its reason.
    Witness().messages.clear();
    CStringArray again(1, true);
    again.Put(strdup(offending.c_str()), 0);
    EXPECT_EQ(GetMainFrame()->ImportFiles(again, 0, nullptr), 0);
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_NE(Witness().messages[0].text.find(offending + ": " + theApp.LoadUIString(11474, nullptr)),
              std::string::npos)
        << Witness().messages[0].text;
}

// Edits made in the running program reach the library's files with no close: what a kill would
// leave on the disk, read apart from the program by the tables' own readers, holds a value typed
// into the tag edit window, and a caption that renamed the file (the file and its record moved
// together).
TEST_F(ImportProgram, EditsReachTheFilesWithoutAClose)
{
    const std::vector<std::string> files = MakeMediaFolder(MediaFolder(), 3, 0, TestSeed());
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(Start("\"" + MediaFolder() + "\""));
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    ASSERT_NE(g_mediaLibrary, nullptr);
    CMediaLibrary& library = *g_mediaLibrary;
    const MediaId first = library.FindMedia(files[0].c_str());
    ASSERT_GE(first, 0);
    // The whole library in the list, the first picture alone selected.
    library.GetMediaTree()->SetCurrentNode(0);
    library.SetViewMode(0);
    for (MediaId id = 0; id < library.GetMediaTable()->GetRecordSlotCount(); ++id)
        if (library.GetMediaTable()->GetRecord(id))
            library.SetSelected(id, id == first);
    CTagEditWnd* edit = GetMainFrame()->LeftPane()->TagEdit();
    ASSERT_NE(edit, nullptr);
    edit->ShowSelection({first});
    // Typed, then Enter, as the user commits a box.
    const auto type = [](CInPlaceEdit* box, const char* text) {
        box->SetText(text);
        box->changed = 1;
        box->SendMessage(WM_CHAR, VK_RETURN, 0);
    };
    // What is on the disk now, as the next start would read it.
    const auto onDisk = [&](const std::function<bool(const CMediaTable&, const CTagTable&)>& holds) {
        return PumpMessagesUntil(
            [&] {
                CMediaTable table(DataPath("Media.hmd").c_str(), nullptr);
                CTagTable tags(DataPath("Tag.tab").c_str(), nullptr);
                try {
                    return table.Load() == 1 && tags.Load() == 1 && holds(table, tags);
                } catch (const EMyError&) {
                    return false;
                }
            },
            kWaitMs);
    };

    const int people = library.GetTagTable()->FindField("People");
    ASSERT_GE(people, 0);
    const int line = edit->LineOfField(people);
    ASSERT_GE(line, 0);
    type(edit->Edit(line, 0), "Anna");
    EXPECT_TRUE(onDisk([&](const CMediaTable& table, const CTagTable& tags) {
        const int tag = table.GetValue(table.FindPath(files[0].c_str()), people);
        return tag != 0xFFFF && tags.GetTagName(people, tag) && std::string(tags.GetTagName(people, tag)) == "Anna";
    }));

    theApp.options->fileNameChange = 1;
    theApp.options->captionPromptShown = 0;
    int titleLine = -1;
    for (int layout = 0; layout < 4 && titleLine < 0; ++layout) {
        edit->LoadLayout(layout);
        titleLine = edit->LineOfField(kPropertyTitle);
    }
    ASSERT_GE(titleLine, 0);
    edit->ShowSelection({first});
    // The caption's box may take several lines, where Enter is a new line: the box commits as it
    // does when it loses the focus.
    edit->Edit(titleLine, 0)->SetText("Beach day");
    edit->CommitField(kPropertyTitle);
    const std::string renamed = fs::path(files[0]).parent_path().string() + "/Beach day.jpg";
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_TRUE(onDisk([&](const CMediaTable& table, const CTagTable&) {
        return table.FindPath(renamed.c_str()) >= 0 && table.FindPath(files[0].c_str()) < 0;
    }));
    // Forgotten once the saved table holds the move, right after it is in place.
    EXPECT_TRUE(PumpMessagesUntil([&] { return !fs::exists(DataPath("FileMoves.log")); }, kWaitMs));
}

// A watched sub-folder renamed while the program runs, one byte under the media table's path limit
// and then exactly at it: its media follow the new name. One byte past it: they keep their
// records, tags and former paths, and a box says that the paths are too long, once: neither the
// next start's comparison of the folders nor an import of the watched folders calls the pictures
// damaged, names them again or takes them out of the library. Renamed past the limit again while
// the program is closed, the next start names the files once with that reason and keeps the media.
TEST_F(ImportProgram, WatchedSubfolderRenamedPastThePathLimit)
{
    const std::string watched = m_home.Path("Pictures/Watched");
    fs::create_directories(watched + "/Trip");
    for (const char* name : {"/Trip/a.jpg", "/Trip/b.jpg"})
        ASSERT_TRUE(WriteJpegFile(watched + name, MakeGradient(320, 240).get()));
    fs::create_directories(m_home.Path("data/Dravisk"));
    std::ofstream(DataPath("Main.cfg")) << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
    std::ofstream(DataPath("MediaDetect.cfg")) << "[Main]\nTotal=1\n[Node0]\nPath=" << watched << "\nStatus=2\n";
    fs::create_directories(m_home.Path("config/Dravisk"));
    std::ofstream(m_home.Path("config/Dravisk/option.cfg")) << "[FileType]\nMinWidth=160\nMinHeight=120\n";
    // The folder in which "a.jpg" lies `excess` bytes past the longest path the media table keeps.
    const auto folderFor = [&](int excess) {
        const std::size_t length = CMediaRecord::kMaxStoredPath + excess - watched.size() - std::strlen("//a.jpg");
        return watched + "/" + std::string(length, 'n');
    };
    ASSERT_EQ((folderFor(0) + "/a.jpg").size(), static_cast<std::size_t>(CMediaRecord::kMaxStoredPath));
    const auto scanEnded = [] { return !theApp.mediaDetectManager->IsScanRunning(); };
    const auto messagesWith = [](const std::string& text) {
        return std::count_if(Witness().messages.begin(), Witness().messages.end(),
                             [&](const SShownMessage& m) { return m.text.find(text) != std::string::npos; });
    };
    const auto limitText = [](unsigned id) {
        std::string text = theApp.LoadUIString(id, nullptr);
        return text.replace(text.find("%d"), 2, std::to_string(CMediaRecord::kMaxStoredPath));
    };

    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    const std::string damaged = theApp.LoadUIString(11473, nullptr);
    ASSERT_FALSE(damaged.empty());
    CMediaTable* table = g_mediaLibrary->GetMediaTable();
    const int field = g_mediaLibrary->AddField("Trips", CTagTable::kDefaultFlag, -1);
    const int coast = g_mediaLibrary->AddTag(field, 0xFFFF, -1, "Coast");
    ASSERT_GE(coast, 0);
    std::vector<MediaId> media;
    for (const char* name : {"/Trip/a.jpg", "/Trip/b.jpg"}) {
        media.push_back(g_mediaLibrary->FindMedia((watched + name).c_str()));
        ASSERT_GE(media.back(), 0) << name;
        const std::uint16_t value = static_cast<std::uint16_t>(coast);
        table->SetValues(media.back(), 1, &field, &value);
    }
    g_mediaLibrary->MarkDirty();
    const auto expectMediaIn = [&](const std::string& folder) {
        for (std::size_t i = 0; i < media.size(); ++i) {
            const std::string path = folder + (i == 0 ? "/a.jpg" : "/b.jpg");
            EXPECT_EQ(g_mediaLibrary->FindMedia(path.c_str()), media[i]) << path.size() << " bytes";
            EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetValue(media[i], field), coast);
        }
    };

    Witness().messages.clear();
    std::string from = watched + "/Trip";
    for (int excess : {-1, 0}) {
        fs::rename(from, folderFor(excess));
        ASSERT_TRUE(WaitForTrace("Watched: renamed " + from + " to " + folderFor(excess)));
        from = folderFor(excess);
        expectMediaIn(from);
    }
    EXPECT_TRUE(Witness().messages.empty());
    fs::rename(from, folderFor(1));
    ASSERT_TRUE(PumpMessagesUntil([] { return !Witness().messages.empty(); }, kWaitMs));
    ASSERT_EQ(Witness().messages.size(), 1u);
    const std::string& told = Witness().messages[0].text;
    EXPECT_EQ(told.find(limitText(11565)), 0u) << told;
    for (const char* name : {"/a.jpg", "/b.jpg"})
        EXPECT_NE(told.find(folderFor(1) + name), std::string::npos) << told;
    expectMediaIn(from);
    EXPECT_EQ(g_mediaLibrary->GetFileStatus(media[0]), 1) << "shown as missing";

    ASSERT_TRUE(Restart());
    ASSERT_TRUE(PumpMessagesUntil(scanEnded, kWaitMs));
    Pump(300);
    expectMediaIn(from);
    theApp.mediaDetectManager->StartScan(3);
    ASSERT_TRUE(PumpMessagesUntil(scanEnded, kWaitMs));
    Pump(300);
    expectMediaIn(from);
    EXPECT_EQ(Witness().messages.size(), 1u) << "told once";

    Close();
    theApp.ExitInstance();
    fs::rename(folderFor(1), folderFor(2));
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(start == 0 ? Start() : Restart());
        ASSERT_TRUE(PumpMessagesUntil(scanEnded, kWaitMs));
        Pump(300);
        expectMediaIn(from);
    }
    ASSERT_EQ(Witness().messages.size(), 2u) << "told once more, for the files renamed while closed";
    // As while the program runs: the media kept under their former paths, shown as missing.
    const std::string& named = Witness().messages[1].text;
    EXPECT_EQ(named.find(limitText(11565)), 0u) << named;
    for (const char* name : {"/a.jpg", "/b.jpg"})
        EXPECT_NE(named.find(folderFor(2) + name), std::string::npos) << named;
    for (MediaId id : media)
        EXPECT_EQ(g_mediaLibrary->GetFileStatus(id), 1) << "shown as missing";
    EXPECT_EQ(messagesWith(damaged), 0);
}

// A watched sub-folder renamed past the media table's path limit while the program is closed: the
// next start keeps its media, marked missing, and names the files; renamed back while the program
// runs, the media lose their missing marks at once. Past the limit again while closed, the next
// start marks them missing again, without naming the files a second time.
TEST_F(ImportProgram, WatchedSubfolderPastTheLimitWhileClosedAndBackAgain)
{
    const std::string watched = m_home.Path("Pictures/Watched");
    const std::string trip = watched + "/Trip";
    fs::create_directories(trip);
    for (const char* name : {"/a.jpg", "/b.jpg"})
        ASSERT_TRUE(WriteJpegFile(trip + name, MakeGradient(320, 240).get()));
    fs::create_directories(m_home.Path("data/Dravisk"));
    std::ofstream(DataPath("Main.cfg")) << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
    std::ofstream(DataPath("MediaDetect.cfg")) << "[Main]\nTotal=1\n[Node0]\nPath=" << watched << "\nStatus=2\n";
    fs::create_directories(m_home.Path("config/Dravisk"));
    std::ofstream(m_home.Path("config/Dravisk/option.cfg")) << "[FileType]\nMinWidth=160\nMinHeight=120\n";
    // "a.jpg" in it lies one byte past the longest path the media table keeps.
    const std::string far =
        watched + "/" + std::string(CMediaRecord::kMaxStoredPath + 1 - watched.size() - std::strlen("//a.jpg"), 'n');
    const auto scanEnded = [] { return !theApp.mediaDetectManager->IsScanRunning(); };
    const auto marks = [&] {
        std::vector<int> status;
        for (const char* name : {"/a.jpg", "/b.jpg"})
            status.push_back(g_mediaLibrary->GetFileStatus(g_mediaLibrary->FindMedia((trip + name).c_str())));
        return status;
    };
    const auto toldFiles = [] {
        return std::count_if(Witness().messages.begin(), Witness().messages.end(),
                             [](const SShownMessage& m) { return m.text.find("/a.jpg") != std::string::npos; });
    };
    const auto startAfterRename = [&](const std::string& from, const std::string& to) {
        Close();
        theApp.ExitInstance();
        fs::rename(from, to);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(PumpMessagesUntil(scanEnded, kWaitMs));
        Pump(300);
    };

    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForTrace("Import: finished"));
    ASSERT_EQ(marks(), (std::vector<int>{0, 0}));
    ASSERT_NO_FATAL_FAILURE(startAfterRename(trip, far));
    EXPECT_EQ(marks(), (std::vector<int>{1, 1})) << "kept, shown as missing";
    EXPECT_EQ(toldFiles(), 1);

    fs::rename(far, trip);
    ASSERT_TRUE(WaitForTrace("Watched: renamed " + far + " to " + trip));
    EXPECT_EQ(marks(), (std::vector<int>{0, 0})) << "there again";

    ASSERT_NO_FATAL_FAILURE(startAfterRename(trip, far));
    EXPECT_EQ(marks(), (std::vector<int>{1, 1})) << "missing again";
    EXPECT_EQ(toldFiles(), 1) << "named once";
}
