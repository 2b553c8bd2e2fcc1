#include "Main/core/resources/AppResources.h"
#include "Main/publish/export/ExportDialog.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/Profile.h"
#include "Platform/burn/DiscRecorder.h"
#include "Platform/burn/DiscStaging.h"
#include "Platform/shell/ShellOpen.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_opened;
std::vector<std::string> g_messages;

int RecordOpen(const char* path)
{
    g_opened.push_back(path ? path : "");
    return 1;
}

int RecordMessage(void*, const char* text, const char*, UINT)
{
    g_messages.push_back(text ? text : "");
    return IDOK;
}

// The English module, the test skin, a private data and cache folder, no disc writer in the
// kernel's table, and the file manager and the message boxes recorded.
class ExportDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_module = LoadLanguageModule((std::string(TAVELOR_SOURCE) + "/Data/Resource0.lang").c_str(), &error);
        ASSERT_NE(m_module, nullptr) << error;
        TestResources().languageModule = m_module;
        m_previous = AfxSetResourceHandle(m_module);
        m_ui = TestResources().uiFolder;
        m_data = TestResources().dataFolder;
        TestResources().uiFolder = TAVELOR_TEST_SKIN;
        TestResources().dataFolder = folder.Path();
        CDiscStaging::SetDriveTablePath(folder.Put("cdrom-info", "drive name:\nCan write CD-R:\n").c_str());
        m_openHook = SetShellOpenHook(&RecordOpen);
        m_messageHook = SetMessageBoxHook(&RecordMessage);
        g_opened.clear();
        g_messages.clear();
    }
    void TearDown() override
    {
        SetShellOpenHook(m_openHook);
        SetMessageBoxHook(m_messageHook);
        CDiscStaging::SetDriveTablePath(nullptr);
        TestResources().uiFolder = m_ui;
        TestResources().dataFolder = m_data;
        TestResources().languageModule = nullptr;
        AfxSetResourceHandle(m_previous);
        FreeLanguageModule(m_module);
    }
    // Runs the dialog with the steps done once it shows; answers its end.
    int Run(CExportDialog& dialog, const std::function<void()>& steps)
    {
        QTimer::singleShot(0, [steps] { steps(); });
        return dialog.DoModal();
    }
    void Settings(const char* key, const std::string& value)
    {
        WritePrivateProfileString("ExportSetting", key, value.c_str(), folder.Path("Main.cfg").c_str());
    }
    std::string Picture(const std::string& name, const char* size)
    {
        const std::string path = folder.Path(name);
        Ffmpeg(std::string("-f lavfi -i testsrc=size=") + size + " -frames:v 1 " + ShellQuote(path));
        return path;
    }
    static void Add(CStoryTimeline& timeline, const std::string& picture)
    {
        auto clip = std::make_unique<CImageClip>(picture.c_str());
        clip->length = 2000;
        timeline.InsertClip(std::move(clip), timeline.GetClipCount());
    }
    std::set<std::string> Files(const std::string& in)
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(in))
            names.insert(entry.path().filename().string());
        return names;
    }

    CTempFolder folder;
    CScopedEnv cache{"XDG_CACHE_HOME", folder.Path("cache").c_str()};

private:
    HLANGMODULE m_module = nullptr;
    HLANGMODULE m_previous = nullptr;
    ShellOpenHook m_openHook = nullptr;
    MessageBoxHook m_messageHook = nullptr;
    std::string m_ui, m_data;
};

} // namespace

// Stored widths outside 200 ... 1280 read as 640, the size list's row for what is used;
// without a disc writer the disc choice is greyed, with the reason, and the folder is used.
TEST_F(ExportDialogTest, SettingsAreReadWithTheirLimits)
{
    CStoryTimeline timeline;
    Add(timeline, Picture("a.png", "64x48"));
    struct SCase
    {
        const char* stored;
        int width;
        int row;
    } cases[] = {{"100", 640, 3}, {"1500", 640, 3}, {"1024", 1024, 5}, {"abc", 640, 3}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.stored);
        Settings("ImgWidth", c.stored);
        Settings("Location", "1");
        CExportDialog dialog(nullptr, &timeline);
        int row = -2;
        bool discEnabled = true;
        std::string reason, firstRow;
        EXPECT_EQ(Run(dialog,
                      [&] {
                          auto* sizes = dynamic_cast<CComboBox*>(dialog.GetDlgItem(2233));
                          ASSERT_NE(sizes, nullptr);
                          row = sizes->GetCurSel();
                          firstRow = sizes->GetLBText(0);
                          discEnabled = dialog.GetDlgItem(2278)->IsWindowEnabled();
                          reason = dialog.GetDlgItemText(2261);
                          dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
                      }),
                  IDCANCEL);
        EXPECT_EQ(dialog.ImageWidth(), c.width);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(firstRow, "200 x 150 Pixels");
        EXPECT_FALSE(discEnabled);
        EXPECT_NE(reason.find("No disc recorder"), std::string::npos) << reason;
        EXPECT_EQ(dialog.Location(), 0);
    }
}

// An empty storyboard closes the dialog at once; nothing is exported.
TEST_F(ExportDialogTest, EmptyStoryboardExportsNothing)
{
    CStoryTimeline timeline;
    CExportDialog dialog(nullptr, &timeline);
    EXPECT_EQ(Run(dialog, [] {}), IDCANCEL);
    EXPECT_EQ(dialog.RunExport(), 0);
    EXPECT_TRUE(g_opened.empty());
}

// Into a folder: the typed name (refused characters dropped) under the chosen parent; pictures kept
// as they are get unique names, re-encoded ones are JPEG files fitted into the width, never
// enlarged; videos of every kind the items read become a snapshot of their first picture. The
// folder is opened at the end.
TEST_F(ExportDialogTest, PicturesAndVideosGoToTheFolder)
{
    const std::string a = Picture("a.jpg", "320x240");
    const std::string tall = Picture("tall.png", "1200x1600");
    // Soft edges: the comparison measures the frame, not how two scalers treat a sharp edge. One
    // video of each container the reading paths differ for.
    struct SVideo
    {
        const char* name;
        const char* size;
        const char* codec;
    } const videos[] = {
        {"clip.mpg", "352x288", "-c:v mpeg1video -q:v 2"},
        {"movie.mov", "320x240", "-c:v mpeg4 -q:v 2 -bitexact"},
        {"camera.avi", "640x480", "-c:v mjpeg -q:v 2 -bitexact"},
    };
    for (const SVideo& v : videos)
        ASSERT_TRUE(Ffmpeg(std::string("-f lavfi -i testsrc=size=") + v.size + ":rate=25:duration=2,gblur=sigma=2 -threads 1 " +
                           v.codec + " " + ShellQuote(folder.Path(v.name))))
            << v.name;
    const std::string parent = folder.Path("Exports");
    std::filesystem::create_directories(parent);
    Settings("ExportPath", parent);
    Settings("Location", "0");

    struct SCase
    {
        const char* typed;
        int keep;
        std::set<std::string> files;
    } cases[] = {
        {"Day: 1", 1, {"a.jpg", "a_1.jpg", "a_2.jpg", "tall.png", "clip.jpg", "movie.jpg", "camera.jpg"}},
        {"Small.er", 0, {"a.jpg", "a_1.jpg", "a_2.jpg", "tall.jpg", "clip.jpg", "movie.jpg", "camera.jpg"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed);
        g_opened.clear();
        CStoryTimeline timeline;
        for (const std::string& p : {a, a, a, tall})
            Add(timeline, p);
        for (const SVideo& v : videos) {
            auto clip = std::make_unique<CItemClip>(folder.Path(v.name).c_str(), 0, 2000);
            clip->length = 2000;
            timeline.InsertClip(std::move(clip), timeline.GetClipCount());
        }
        Settings("ImgWidth", "800");
        Settings("ImageSize", std::to_string(c.keep));
        CExportDialog dialog(nullptr, &timeline);
        EXPECT_EQ(Run(dialog,
                      [&] {
                          dialog.SetDlgItemText(2260, c.typed);
                          dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                      }),
                  IDOK);
        ASSERT_EQ(dialog.RunExport(), 1) << dialog.ErrorText();
        const std::string target = parent + "/" + (c.keep ? "Day 1" : "Smaller");
        EXPECT_EQ(dialog.TargetFolder(), target);
        EXPECT_EQ(g_opened, std::vector<std::string>{target});
        EXPECT_EQ(Files(target), c.files);
        if (!c.keep) {
            EXPECT_EQ(RunCommand("identify -format %wx%h " + ShellQuote(target + "/tall.jpg")), "600x800");
            EXPECT_EQ(RunCommand("identify -format %wx%h " + ShellQuote(target + "/a.jpg")), "320x240")
                << "never enlarged";
        }
        // Each snapshot is its video's first picture at 800 x 600, colours and all: near FFmpeg's
        // in red, green and blue, and nearer than the picture a second later (whose count differs).
        for (const SVideo& v : videos) {
            SCOPED_TRACE(v.name);
            const std::string video = folder.Path(v.name);
            const auto frameAt = [&](const char* seek) {
                return PpmFromCommand("ffmpeg -nostdin -loglevel error -ss " + std::string(seek) + " -i " + ShellQuote(video) +
                                      " -frames:v 1 -vf scale=800:600 -f image2pipe -vcodec ppm -");
            };
            const std::string snapshot = target + "/" + std::filesystem::path(v.name).stem().string() + ".jpg";
            const SRgbPicture ours = JpegPixels(snapshot);
            ASSERT_EQ(ours.width, 800);
            ASSERT_EQ(ours.height, 600);
            const double first = PsnrOf(ours, frameAt("0")), later = PsnrOf(ours, frameAt("1"));
            EXPECT_GE(first, 29.0);
            EXPECT_GE(first, later + 2.0);
        }
    }
}

// To a disc: the media are staged under the export's name and written to the test recorder's
// image, which the export names when done; a failed clip stops the export with its name and
// leaves the disc unwritten.
TEST_F(ExportDialogTest, StagedMediaAreWrittenToTheDisc)
{
    const std::string image = folder.Path("disc.iso");
    SetRecorderTestDrive(image);
    ResetDiscRecorder();
    const std::string a = Picture("été.jpg", "64x48");
    {
        CStoryTimeline timeline;
        Add(timeline, a);
        Add(timeline, a);
        Settings("Location", "1");
        Settings("ImageSize", "1");
        CExportDialog dialog(nullptr, &timeline);
        EXPECT_EQ(Run(dialog,
                      [&] {
                          dialog.SetDlgItemText(2260, "Holiday");
                          dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                      }),
                  IDOK);
        EXPECT_EQ(dialog.RunExport(), 1) << dialog.ErrorText();
        EXPECT_EQ(dialog.DoneText(), FormatUiText(18921, image)) << "where it was written";
    }
    const std::string listing = RunCommand("xorriso -indev " + ShellQuote(image) + " -find / -type f 2>/dev/null");
    EXPECT_EQ(listing, "'/Holiday/été.jpg'\n'/Holiday/été_1.jpg'\n");
    {
        CStoryTimeline timeline;
        Add(timeline, folder.Path("gone.jpg"));
        CExportDialog dialog(nullptr, &timeline);
        EXPECT_EQ(Run(dialog, [&] { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0); }), IDOK);
        EXPECT_EQ(dialog.RunExport(), 0);
        EXPECT_NE(dialog.ErrorText().find("gone.jpg"), std::string::npos) << dialog.ErrorText();
        EXPECT_TRUE(dialog.DoneText().empty());
    }
    SetRecorderTestDrive("");
    ResetDiscRecorder();
    EXPECT_TRUE(g_opened.empty());
}
