#include "Main/browser/edit/EditContainer.h"
#include "Main/browser/edit/FixPane.h"
#include "Main/browser/edit/FixSaveDlg.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/edit/PictureEditHost.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphStatic.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/windows/Wnd.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/Command.h"
#include "tests/support/RedEyeFace.h"
#include "tests/support/RedEyeScenes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The remembered save choice, as the options would keep it.
class CTestEditHost final : public IPictureEditHost
{
public:
    int FixIndex() const override { return 0; }
    void SetFixIndex(int) override {}
    int CropSize() const override { return 0; }
    void SetCropSize(int) override {}
    int FixType() const override { return fixType; }
    int FixDialogShown() const override { return dialogShown; }
    void SaveFixTypeChoice(int type, int shown) override
    {
        fixType = type;
        dialogShown = shown;
    }
    int fixType = 0;
    int dialogShown = 0;
};

class FixSavingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
        std::string error;
        module = LoadLanguageModule((std::string(TAVELOR_SOURCE) + "/Data/Resource0.lang").c_str(), &error);
        ASSERT_NE(module, nullptr) << error;
        TestResources().languageModule = module;
        previousModule = AfxSetResourceHandle(module);
        library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        SetPictureEditHost(&host);
        media = folders.root.Path("media");
        RunCommand("mkdir -p " + ShellQuote(media));
        ASSERT_TRUE(canvas.Create(nullptr, RECT{0, 0, 660, 525}, 1300));
    }
    void TearDown() override
    {
        canvas.DestroyWindow();
        SetPictureEditHost(nullptr);
        g_mediaLibrary = nullptr;
        AfxSetResourceHandle(previousModule);
        TestResources().languageModule = nullptr;
        FreeLanguageModule(module);
    }
    // A picture of 640 x 480 in the library; a JPEG stores it turned, with the Orientation tag that
    // stands it up and an EXIF thumbnail.
    MediaId AddPhoto(const std::string& name, const char* format = "jpg")
    {
        const std::string path = media + "/" + name;
        const bool jpeg = std::string(format) == "jpg";
        RunCommand(std::string("convert -size 640x480 gradient:red-blue ") + (jpeg ? "-rotate 270 " : "") +
                   "-quality 80 " + ShellQuote(std::string(format) + ":" + path));
        if (jpeg)
            RunCommand("exiftool -q -overwrite_original -Make=TestMaker -Orientation#=6 -ExifImageWidth=640 "
                       "-ExifImageHeight=480 " + ShellQuote(path));
        CMediaFileInfo info(path.c_str());
        info.width = 640;
        info.height = 480;
        const MediaId id = library->GetMediaTable()->AddRecord(nullptr, 0, info);
        library->MarkDirty();
        return id;
    }

    library_fixture::CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::string media;
    CTestEditHost host;
    CImageCanvas canvas;
    HLANGMODULE module = nullptr;
    HLANGMODULE previousModule = nullptr;
};

std::string Shell(const std::string& command) { return RunCommand(command); }

} // namespace

TEST_F(FixSavingTest, NewFixedFileTakesTheRecordAndTheOriginalStays)
{
    const MediaId id = AddPhoto("IMG_1.jpg");
    const std::string original = media + "/IMG_1.jpg", fixed = media + "/IMG_1_fixed.jpg";
    canvas.ShowMedia(original.c_str(), id);
    ASSERT_NE(canvas.WorkingPicture(), nullptr);
    EXPECT_EQ(canvas.CropOrResize(0, 320, 200, 1), 1);
    EXPECT_EQ(canvas.IsSizeChanged(), 1);
    host.fixType = 0;
    canvas.SaveFixedPicture();
    ASSERT_TRUE(PathExists(fixed.c_str()));
    EXPECT_TRUE(PathExists(original.c_str())) << "the original stays on disk";
    EXPECT_EQ(std::string(library->GetMediaPath(id)), fixed);
    EXPECT_EQ(canvas.IsSizeChanged(), 0);
    EXPECT_EQ(Shell("djpeg -pnm " + ShellQuote(fixed) + " | head -c 2"), "P6");
    EXPECT_EQ(Shell("identify -format '%w %h %Q' " + ShellQuote(fixed)), "320 200 90");
    EXPECT_EQ(Shell("exiftool -s -s -s -n -Make -Orientation -ExifImageWidth -ExifImageHeight " + ShellQuote(fixed)),
              "TestMaker\n1\n320\n200\n");
    EXPECT_EQ(Shell("exiftool -s -s -s -ThumbnailImage " + ShellQuote(fixed)), "") << "the old thumbnail is gone";
    auto item = library->CreateMediaItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->fileInfo.width, 320);
    EXPECT_EQ(item->fileInfo.height, 200);

    // Saving again as a new file writes the same "_fixed" name, no second suffix: the same path is
    // an overwrite, asked first.
    EXPECT_EQ(canvas.ApplyToWorking(7, 0, 0, 1), 1);
    static int questions = 0;
    questions = 0;
    const MessageBoxHook previous = SetMessageBoxHook([](void*, const char*, const char*, UINT type) {
        if (type & MB_YESNO) {
            ++questions;
            return IDYES;
        }
        return IDOK;
    });
    canvas.SaveFixedPicture();
    SetMessageBoxHook(previous);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Shell("identify -format '%[fx:mean>0.4]' " + ShellQuote(fixed)), "1") << "the negative was written";
    EXPECT_FALSE(PathExists((media + "/IMG_1_fixed_fixed.jpg").c_str()));
    EXPECT_EQ(std::string(library->GetMediaPath(id)), fixed);
}

TEST_F(FixSavingTest, OverwriteKeepsThePathAndAFixedFileOutsideTheLibraryNeedsAYes)
{
    const MediaId id = AddPhoto("IMG_2.jpg");
    const std::string original = media + "/IMG_2.jpg";
    canvas.ShowMedia(original.c_str(), id);
    canvas.RotateWorking(0);
    host.fixType = 1;
    canvas.SaveFixedPicture();
    EXPECT_EQ(std::string(library->GetMediaPath(id)), original);
    EXPECT_EQ(Shell("identify -format '%w %h' " + ShellQuote(original)), "480 640");

    // A "_fixed" file on disk that no media owns is not replaced without asking.
    const std::string stranger = media + "/IMG_2_fixed.jpg";
    RunCommand("convert -size 8x8 xc:green " + ShellQuote(stranger));
    const std::string before = Shell("md5sum < " + ShellQuote(stranger));
    int asked = 0;
    const MessageBoxHook previous = SetMessageBoxHook([](void*, const char*, const char*, UINT type) {
        return (type & MB_YESNO) ? IDNO : IDOK;
    });
    host.fixType = 0;
    host.dialogShown = 0;
    QTimer::singleShot(0, [&asked] {
        // The dialog opens on the new-file choice instead: cancelled here.
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            ++asked;
            dialog->close();
        }
    });
    canvas.SaveFixedPicture();
    SetMessageBoxHook(previous);
    EXPECT_EQ(Shell("md5sum < " + ShellQuote(stranger)), before);
    EXPECT_EQ(std::string(library->GetMediaPath(id)), original);
    EXPECT_EQ(asked, 1);
}

TEST_F(FixSavingTest, SaveDialogOfAPngOffersNoOverwrite)
{
    const MediaId id = AddPhoto("scan_fixed.png", "png");
    const std::string png = media + "/scan_fixed.png";
    canvas.ShowMedia(png.c_str(), id);
    CFixSaveDlg dialog(&canvas, png.c_str(), 1);
    EXPECT_FALSE(dialog.IsJpeg());
    EXPECT_EQ(dialog.InitialChoice(), 0) << "a remembered overwrite opens on the new file";
    EXPECT_EQ(dialog.NewPath(), media + "/scan_fixed.jpg");
    int overwriteEnabled = -1, newChecked = -1;
    QTimer::singleShot(0, [&] {
        overwriteEnabled = dialog.GetDlgItem(kFixSaveOverwrite)->IsWindowEnabled();
        newChecked = dialog.IsDlgButtonChecked(kFixSaveNew);
        dialog.CheckDlgButton(kFixSaveDontAsk, BST_CHECKED);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(overwriteEnabled, 0);
    EXPECT_EQ(newChecked, BST_CHECKED);
    EXPECT_TRUE(PathExists((media + "/scan_fixed.jpg").c_str()));
    EXPECT_EQ(host.fixType, 0);
    EXPECT_EQ(host.dialogShown, 0) << "the box asks the dialog not to come again";
}

// The dialog's path label shows an "&" of the file name as it is, not as a mnemonic.
TEST_F(FixSavingTest, SaveDialogShowsAmpersandsOfThePath)
{
    const MediaId id = AddPhoto("Tom & Jerry.png", "png");
    const std::string png = media + "/Tom & Jerry.png";
    canvas.ShowMedia(png.c_str(), id);
    CFixSaveDlg dialog(&canvas, png.c_str(), 0);
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QLabel* label = dialog.GetDlgItem(kFixSavePath)->Widget()->findChild<QLabel*>())
            shown = label->text();
        else if (auto* own = qobject_cast<QLabel*>(dialog.GetDlgItem(kFixSavePath)->Widget()))
            shown = own->text();
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    });
    dialog.DoModal();
    EXPECT_TRUE(shown.endsWith("/Tom & Jerry_fixed.jpg")) << shown.toStdString();
}

// The save-as dialog has its title and opens once: a name chosen with Browse is the one the Save As
// button writes, without asking again; without Browse the button asks, offering "Untitled".
TEST_F(FixSavingTest, SaveAsAsksOnceWithItsTitle)
{
    EXPECT_EQ(MakeSaveAsDialog(nullptr, "")->m_ofn.title, "Save the fixed picture as");
    const MediaId id = AddPhoto("IMG_7.jpg");
    const std::string path = media + "/IMG_7.jpg";
    canvas.ShowMedia(path.c_str(), id);
    static std::vector<std::string> offers;
    static std::string answer;
    const SaveFileDialogHook previous = SetSaveFileDialogHook([](const std::string& offered, DWORD, std::string* chosen) {
        offers.push_back(offered);
        *chosen = answer;
        return TRUE;
    });
    for (const bool browse : {true, false}) {
        SCOPED_TRACE(browse ? "browsed" : "asked by Save As");
        offers.clear();
        const std::string name = media + (browse ? "/browsed.jpg" : "/asked.jpg");
        CFixSaveDlg dialog(&canvas, path.c_str(), 2);
        QTimer::singleShot(0, [&] {
            answer = name;
            if (browse)
                dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kFixSaveBrowse, 0), 0);
            answer = media + "/never.jpg";
            if (!browse)
                answer = name;
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_EQ(offers.size(), 1u) << "the file dialog opens once";
        EXPECT_NE(offers[0].find("Untitled"), std::string::npos) << offers[0];
        EXPECT_TRUE(PathExists(name.c_str()));
        EXPECT_FALSE(PathExists((media + "/never.jpg").c_str()));
    }
    SetSaveFileDialogHook(previous);
}

// A fixed picture saved under a name the user types is what the name says: a PNG file for ".png"
// (whatever the original was), a JPEG file for ".jpg" or ".jpeg", and a name of another type is
// given ".jpg" so that it says what the file holds; a file of that name is replaced only after a
// Yes, asked once. Each file as identify reads it.
TEST_F(FixSavingTest, SaveAsWritesWhatTheNameSays)
{
    const MediaId pngId = AddPhoto("scan.png", "png");
    const std::string png = media + "/scan.png";
    const MediaId jpegId = AddPhoto("IMG_8.jpg");
    const std::string jpeg = media + "/IMG_8.jpg";
    static std::string answer;
    const SaveFileDialogHook previous = SetSaveFileDialogHook([](const std::string&, DWORD, std::string* chosen) {
        *chosen = answer;
        return TRUE;
    });
    std::ofstream(media + "/taken.gif.jpg") << "kept";
    const struct
    {
        const char* name;
        bool fromPng;
        const char* typed;
        const char* written; // "" when nothing is
        const char* format;
        int replace = IDYES; // the answer to the question about a file of the name given
    } rows[] = {
        {"png as .png", true, "x.png", "x.png", "PNG"},
        {"jpeg as .PNG", false, "y.PNG", "y.PNG", "PNG"},
        {"png as .jpg", true, "z.jpg", "z.jpg", "JPEG"},
        {"png as .jpeg", true, "w.jpeg", "w.jpeg", "JPEG"},
        {"png as .gif", true, "v.gif", "v.gif.jpg", "JPEG"},
        {"jpeg without a type", false, "u", "u.jpg", "JPEG"},
        {"a name given of a file there, kept", true, "taken.gif", "", "", IDNO},
        {"a name given of a file there, replaced", true, "taken.gif", "taken.gif.jpg", "JPEG"},
        // The file dialog asked about the file there: that answer is not asked for again.
        {"another media's file, replaced in the file dialog", true, "IMG_8.jpg", "IMG_8.jpg", "JPEG"},
    };
    static int asked = 0;
    static int reply = IDYES;
    const MessageBoxHook previousBox = SetMessageBoxHook([](void*, const char*, const char*, UINT) {
        ++asked;
        return reply;
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string original = row.fromPng ? png : jpeg;
        canvas.ShowMedia(original.c_str(), row.fromPng ? pngId : jpegId);
        canvas.RotateWorking(0);
        ASSERT_TRUE(canvas.HasUnsavedFixes());
        ASSERT_NE(canvas.WorkingPicture(), nullptr);
        const std::string size =
            std::to_string(canvas.WorkingPicture()->width) + "x" + std::to_string(canvas.WorkingPicture()->height);
        ASSERT_EQ(size, "480x640") << "turned, of the original's 640 x 480";
        answer = media + "/" + row.typed;
        asked = 0;
        reply = row.replace;
        host.fixType = 2;
        host.dialogShown = 0;
        canvas.SaveFixedPicture();
        EXPECT_EQ(asked, std::string(row.typed) == "taken.gif" ? 1 : 0);
        EXPECT_TRUE(PathExists(answer.c_str()) == (std::string(row.written) == row.typed)) << "nothing under the name typed";
        if (!*row.written) {
            EXPECT_EQ(Shell("cat " + ShellQuote(media + "/taken.gif.jpg")), "kept");
            EXPECT_TRUE(canvas.HasUnsavedFixes());
            continue;
        }
        const std::string written = media + "/" + row.written;
        EXPECT_EQ(Shell("identify -format '%m %wx%h' " + ShellQuote(written)), std::string(row.format) + " " + size);
        EXPECT_GE(library->FindMedia(written.c_str()), 0) << "a media of its own";
        EXPECT_FALSE(canvas.HasUnsavedFixes());
    }
    SetMessageBoxHook(previousBox);
    SetSaveFileDialogHook(previous);
}

// Save right after OK cut the picture writes the picture as cut: the rectangle the crop tool puts
// anew in its middle is no crop until the user moves it, whatever the window's size does to it;
// moved, Save cuts there too.
TEST_F(FixSavingTest, SaveAfterACropKeepsTheCut)
{
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    const MediaId id = AddPhoto("IMG_4.jpg");
    const std::string path = media + "/IMG_4.jpg";
    for (const int how : {0, 1, 2}) {
        const bool moved = how == 1;
        SCOPED_TRACE(how == 0 ? "the new rectangle as put" : moved ? "the new rectangle moved" : "the window sized anew");
        canvas.ShowMedia(path.c_str(), id);
        CEditContainer container;
        ASSERT_TRUE(container.Create(nullptr, WS_VISIBLE, RECT{0, 0, 900, 560}, &canvas));
        CFixPane* pane = container.FixPane();
        ASSERT_NE(pane, nullptr);
        pane->SelectTool(109);
        pane->OnRatioRadio(701);
        pane->OnToolCommand(114);
        ASSERT_NE(canvas.WorkingPicture(), nullptr);
        const int width = canvas.WorkingPicture()->width, height = canvas.WorkingPicture()->height;
        ASSERT_LT(width, 640);
        ASSERT_TRUE(canvas.HasTracker());
        if (moved) {
            // Its top left corner dragged inwards, as the mouse does.
            const RECT t = canvas.TrackerRect();
            canvas.TrackerDown(POINT{t.left, t.top});
            canvas.TrackerMove(POINT{t.left + 20, t.top + 20});
            canvas.TrackerUp(POINT{t.left + 20, t.top + 20});
        }
        if (how == 2) {
            const RECT before = canvas.TrackerRect();
            canvas.MoveWindow(0, 0, 420, 260, TRUE);
            const RECT after = canvas.TrackerRect();
            ASSERT_NE(std::memcmp(&before, &after, sizeof before), 0) << "the rectangle follows the size";
        }
        host.fixType = 0;
        host.dialogShown = 0;
        pane->OnToolCommand(116);
        const std::string fixed = media + "/IMG_4_fixed.jpg";
        const std::string size = Shell("identify -format '%w %h' " + ShellQuote(fixed));
        if (moved)
            EXPECT_NE(size, std::to_string(width) + " " + std::to_string(height)) << "cut again where moved";
        else
            EXPECT_EQ(size, std::to_string(width) + " " + std::to_string(height));
        canvas.SetParent(nullptr);
        std::remove(fixed.c_str());
        library->RenameMedia(id, path.c_str(), 0);
    }
    SetSkinLayoutFolder(nullptr);
}

// The fix pane driven as a user would: brightness previewed then applied, the size edits' lock,
// a 4:3 crop, an effect checked and unchecked, then Save.
TEST_F(FixSavingTest, FixPaneToolsPreviewApplyCropAndSave)
{
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    const MediaId id = AddPhoto("IMG_3.jpg");
    const std::string path = media + "/IMG_3.jpg";
    canvas.ShowMedia(path.c_str(), id);
    {
        CEditContainer container;
        ASSERT_TRUE(container.Create(nullptr, WS_VISIBLE, RECT{0, 0, 900, 560}, &canvas));
        CFixPane* pane = container.FixPane();
        ASSERT_NE(pane, nullptr);

        pane->SelectTool(105);
        EXPECT_EQ(pane->FixType(), kFixBright);
        pane->SetSlider(0, 40);
        pane->OnSlider();
        ASSERT_NE(canvas.PreviewPicture(), nullptr) << "the change is previewed";
        pane->OnToolCommand(114);
        EXPECT_EQ(canvas.PreviewPicture(), nullptr);
        EXPECT_EQ(pane->SliderPos(0), 0) << "OK sets the sliders back";

        pane->SelectTool(108);
        EXPECT_EQ(pane->SizeValue(0), 640);
        pane->SetSizeText(0, "320");
        pane->OnSizeEdit(901);
        EXPECT_EQ(pane->SizeValue(1), 240) << "the height follows the width";
        pane->SetSizeText(1, "100");
        pane->OnSizeEdit(902);
        EXPECT_EQ(pane->SizeValue(0), 320) << "typing the height afterwards leaves the width";

        pane->SelectTool(109);
        pane->OnRatioRadio(702);
        ASSERT_TRUE(canvas.HasTracker());
        const RECT t = canvas.TrackerRect();
        EXPECT_NEAR((t.right - t.left) * 3.0 / ((t.bottom - t.top) * 4.0), 1.0, 0.02);
        pane->OnToolCommand(114);
        CImageBase* cropped = canvas.WorkingPicture();
        ASSERT_NE(cropped, nullptr);
        EXPECT_LT(cropped->width, 640);
        EXPECT_NEAR(cropped->width * 3.0 / (cropped->height * 4.0), 1.0, 0.02);
        const int croppedWidth = cropped->width, croppedHeight = cropped->height;

        pane->SelectTool(104);
        pane->OnEffectRowClick(3);
        EXPECT_NE(canvas.PreviewPicture(), nullptr);
        pane->OnEffectRowClick(3);
        EXPECT_EQ(canvas.PreviewPicture(), nullptr) << "the checked row clicked again drops the preview";

        host.fixType = 0;
        host.dialogShown = 0;
        pane->OnToolCommand(116);
        const std::string fixed = media + "/IMG_3_fixed.jpg";
        EXPECT_EQ(Shell("identify -format '%w %h' " + ShellQuote(fixed)),
                  std::to_string(croppedWidth) + " " + std::to_string(croppedHeight));
        EXPECT_EQ(std::string(library->GetMediaPath(id)), fixed);
        canvas.SetParent(nullptr);
    }
    SetSkinLayoutFolder(nullptr);
}

// The pane's buttons reach their tools and commands through its table: each tool button makes its
// tool the pane's and the only one checked, and OK settles the change previewed.
TEST_F(FixSavingTest, ButtonsChooseTheirToolsAndOkSettles)
{
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    const MediaId id = AddPhoto("IMG_3.jpg");
    const std::string path = media + "/IMG_3.jpg";
    canvas.ShowMedia(path.c_str(), id);
    {
        CEditContainer container;
        ASSERT_TRUE(container.Create(nullptr, WS_VISIBLE, RECT{0, 0, 900, 560}, &canvas));
        CFixPane* pane = container.FixPane();
        ASSERT_NE(pane, nullptr);
        const struct
        {
            UINT button;
            int type;
            const char* name;
        } tools[] = {{kFixPaneRedEye, kFixRedEye, "RedEye"},         {kFixPaneFun, kFixFun, "Fun"},
                     {kFixPaneBright, kFixBright, "Bright"},         {kFixPaneSharpen, kFixSharpen, "Sharpen"},
                     {kFixPaneSaturation, kFixSaturation, "Saturation"}, {kFixPaneResize, kFixResize, "Resize"},
                     {kFixPaneCrop, kFixCrop, "Crop"}};
        for (const auto& tool : tools) {
            pane->SendMessage(WM_COMMAND, tool.button, 0);
            EXPECT_EQ(pane->FixType(), tool.type) << tool.name;
            for (const auto& other : tools) {
                CGraphButton* button = pane->layout.FindControl(other.name);
                ASSERT_NE(button, nullptr) << other.name;
                EXPECT_EQ(button->GetCheck(), &other == &tool ? 1 : 0) << tool.name << " checks " << other.name;
            }
        }
        pane->SendMessage(WM_COMMAND, kFixPaneBright, 0);
        pane->SetSlider(0, 40);
        pane->OnSlider();
        ASSERT_NE(canvas.PreviewPicture(), nullptr);
        pane->SendMessage(WM_COMMAND, kFixPaneOk, 0);
        EXPECT_EQ(canvas.PreviewPicture(), nullptr);
        EXPECT_EQ(pane->SliderPos(0), 0) << "OK sets the sliders back";
        canvas.SetParent(nullptr);
    }
    SetSkinLayoutFolder(nullptr);
}

// A brightness change previewed and not settled with OK stays when other tools are chosen: the
// saved file is brighter than the original, as ImageMagick measures it.
TEST_F(FixSavingTest, ChangeNotSettledWithOkSurvivesAnotherTool)
{
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    const MediaId id = AddPhoto("IMG_5.jpg");
    const std::string path = media + "/IMG_5.jpg";
    canvas.ShowMedia(path.c_str(), id);
    {
        CEditContainer container;
        ASSERT_TRUE(container.Create(nullptr, WS_VISIBLE, RECT{0, 0, 900, 560}, &canvas));
        CFixPane* pane = container.FixPane();
        ASSERT_NE(pane, nullptr);
        pane->SelectTool(105);
        pane->SetSlider(0, 60);
        pane->OnSlider();
        ASSERT_NE(canvas.PreviewPicture(), nullptr);
        pane->SelectTool(107);
        EXPECT_EQ(pane->FixType(), kFixSaturation);
        pane->SelectTool(103);
        pane->SelectTool(105);
        host.fixType = 0;
        host.dialogShown = 0;
        pane->OnToolCommand(116);
        canvas.SetParent(nullptr);
    }
    const std::string fixed = media + "/IMG_5_fixed.jpg";
    ASSERT_TRUE(PathExists(fixed.c_str()));
    const double before = std::stod(Shell("identify -format '%[fx:mean]' " + ShellQuote(path)));
    const double after = std::stod(Shell("identify -format '%[fx:mean]' " + ShellQuote(fixed)));
    EXPECT_GT(after, before + 0.05) << before << " -> " << after;
    SetSkinLayoutFolder(nullptr);
}

// Red eyes fixed and not settled with OK stay when another tool is chosen: the saved file's pupil
// is no longer red, as ImageMagick measures it, while the original keeps its red.
TEST_F(FixSavingTest, RedEyesFixedSurviveAnotherTool)
{
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    const std::string path = media + "/eye.jpg";
    RunCommand("convert -size 640x480 xc:'#d0a080' -fill white -draw 'ellipse 320,240 60,30 0,360' -fill '#e01010' "
               "-draw 'circle 320,240 320,262' -quality 95 " + ShellQuote(path));
    CMediaFileInfo info(path.c_str());
    info.width = 640;
    info.height = 480;
    const MediaId id = library->GetMediaTable()->AddRecord(nullptr, 0, info);
    library->MarkDirty();
    canvas.ShowMedia(path.c_str(), id);
    {
        CEditContainer container;
        ASSERT_TRUE(container.Create(nullptr, WS_VISIBLE, RECT{0, 0, 900, 560}, &canvas));
        CFixPane* pane = container.FixPane();
        ASSERT_NE(pane, nullptr);
        pane->SelectTool(103);
        ASSERT_EQ(pane->FixType(), kFixRedEye);
        // The user's rectangle around the eye, in the canvas's coordinates.
        const RECT view = canvas.ViewRect();
        const int w = view.right - view.left, h = view.bottom - view.top;
        canvas.FixRedEyeAt(RECT{view.left + w * 220 / 640, view.top + h * 190 / 480, view.left + w * 420 / 640,
                                view.top + h * 290 / 480});
        pane->SelectTool(105);
        EXPECT_EQ(pane->FixType(), kFixBright);
        host.fixType = 0;
        host.dialogShown = 0;
        pane->OnToolCommand(116);
        canvas.SetParent(nullptr);
    }
    const std::string fixed = media + "/eye_fixed.jpg";
    ASSERT_TRUE(PathExists(fixed.c_str()));
    const auto pupilRed = [](const std::string& file) {
        return std::stod(Shell("convert " + ShellQuote(file) + " -crop 24x24+308+228 -format '%[fx:mean.r-mean.g]' info:"));
    };
    EXPECT_GT(pupilRed(path), 0.5) << "the original's pupil is red";
    EXPECT_LT(pupilRed(fixed), 0.2) << "the fixed pupil is not";
    SetSkinLayoutFolder(nullptr);
}

// A rectangle over a whole face, drawn in the red-eye tool, darkens both pupils in the saved file
// and nothing else, chroma included: djpeg (without smoothing across blocks) decodes every block
// without a pupil pixel to the same bytes as the same face saved unfixed, while the pupils lose
// their red and their chroma. The face has auburn hair across the rectangle's edge with a lock
// inside, lips and rosy cheeks.
TEST_F(FixSavingTest, SavedRedEyeFixChangesOnlyThePupils)
{
    const std::unique_ptr<CRasterImage> face =
        MakeRedEyeFace({SRgb{145, 60, 40}, SRgb{200, 80, 90}, SRgb{214, 120, 110}});
    auto add = [&](const std::string& name) {
        const std::string path = media + "/" + name;
        EXPECT_EQ(SaveBmpImage(face.get(), path.c_str()), 1);
        CMediaFileInfo info(path.c_str());
        info.width = kFaceWidth;
        info.height = kFaceHeight;
        const MediaId id = library->GetMediaTable()->AddRecord(nullptr, 0, info);
        library->MarkDirty();
        return std::make_pair(path, id);
    };
    const auto [plain, plainId] = add("plain.bmp");
    const auto [eyes, eyesId] = add("eyes.bmp");
    host.fixType = 0;
    host.dialogShown = 0;
    canvas.ShowMedia(plain.c_str(), plainId);
    canvas.SaveFixedPicture();
    canvas.ShowMedia(eyes.c_str(), eyesId);
    const RECT view = canvas.ViewRect();
    ASSERT_EQ(view.right - view.left, kFaceWidth) << "shown at its own size";
    canvas.FixRedEyeAt(RECT{view.left + kFaceRect.left, view.top + kFaceRect.top, view.left + kFaceRect.right,
                            view.top + kFaceRect.bottom});
    canvas.SaveFixedPicture();

    struct SDecoded
    {
        int width = 0, height = 0;
        std::string rgb;
    };
    const auto decode = [](const std::string& jpeg) {
        std::istringstream ppm(Shell("djpeg -nosmooth -ppm " + ShellQuote(jpeg)));
        std::string magic;
        int maxValue = 0;
        SDecoded d;
        ppm >> magic >> d.width >> d.height >> maxValue;
        ppm.get();
        d.rgb.assign(std::istreambuf_iterator<char>(ppm), std::istreambuf_iterator<char>());
        EXPECT_EQ(magic, "P6");
        EXPECT_EQ(d.rgb.size(), static_cast<std::size_t>(d.width) * d.height * 3);
        return d;
    };
    const std::string plainJpeg = media + "/plain_fixed.jpg", eyesJpeg = media + "/eyes_fixed.jpg";
    const SDecoded before = decode(plainJpeg), after = decode(eyesJpeg);
    ASSERT_EQ(before.width, kFaceWidth);
    ASSERT_EQ(after.width, kFaceWidth);
    ASSERT_EQ(after.height, kFaceHeight);
    // The encoder's block group, as ImageMagick reads the file.
    const std::string sampling = Shell("identify -format '%[jpeg:sampling-factor]' " + ShellQuote(eyesJpeg));
    ASSERT_EQ(sampling, Shell("identify -format '%[jpeg:sampling-factor]' " + ShellQuote(plainJpeg)));
    const int group = sampling.rfind("2x2", 0) == 0 ? 16 : sampling.rfind("1x1", 0) == 0 ? 8 : 0;
    ASSERT_NE(group, 0) << sampling;
    const auto groupHoldsPupil = [&](int x, int y) {
        const int gx = x / group * group, gy = y / group * group;
        for (int j = gy; j < gy + group; ++j)
            for (int i = gx; i < gx + group; ++i)
                if (InFacePupil(i, j, 1))
                    return true;
        return false;
    };
    int changedElsewhere = 0;
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x)
            if (!groupHoldsPupil(x, y) && after.rgb.compare(3 * (y * kFaceWidth + x), 3, before.rgb, 3 * (y * kFaceWidth + x), 3) != 0)
                ++changedElsewhere;
    EXPECT_EQ(changedElsewhere, 0);
    // Red and chroma (Cr) in the middle of each pupil, beside the catch light.
    const auto at = [](const SDecoded& d, int x, int y, int channel) {
        return static_cast<unsigned char>(d.rgb[static_cast<std::size_t>(3 * (y * kFaceWidth + x) + channel)]);
    };
    const auto cr = [&](const SDecoded& d, int x, int y) {
        return 128 + 0.5 * at(d, x, y, 0) - 0.418688 * at(d, x, y, 1) - 0.081312 * at(d, x, y, 2);
    };
    for (const auto& pupil : kFacePupils) {
        const int x = pupil[0] - 3, y = pupil[1] + 3;
        SCOPED_TRACE("pupil at " + std::to_string(pupil[0]));
        EXPECT_GT(at(before, x, y, 0), 170);
        EXPECT_GT(cr(before, x, y), 190.0);
        EXPECT_LT(at(after, x, y, 0), 60);
        EXPECT_LT(cr(after, x, y), 150.0);
    }
}

// Eyes in JPEG photos, fixed with the red-eye tool as a user does it: the rectangle dragged on the
// canvas, then Save. A pupil narrowed by both lids, one the rectangle cuts through the middle, one
// the rectangle was drawn inside and one under the lids in a rectangle over the whole picture all
// lose their red in the saved file, chroma included (djpeg decodes it), and every block of the
// saved file away from the pupil is the same as the photo saved unfixed.
TEST_F(FixSavingTest, RedEyeToolFixesLiddedAndCutPupilsInPhotos)
{
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    const redeye::SEye eyes[] = {
        {12, 1, 25, 25, redeye::ERect::around},
        {10, 1, 0, 0, redeye::ERect::leftHalf, false, {220, 70, 60}, {70, 110, 160}, {198, 134, 98}},
        {14, 1, 15, 15, redeye::ERect::inside, true, {180, 30, 45}, {90, 125, 80}, {110, 70, 50}},
        {16, 1, 25, 20, redeye::ERect::muchLarger, false, {235, 95, 90}, {112, 74, 50}, {250, 222, 205}},
    };
    const auto decode = [](const std::string& jpeg) {
        std::istringstream ppm(Shell("djpeg -nosmooth -ppm " + ShellQuote(jpeg)));
        std::string magic;
        int width = 0, height = 0, maxValue = 0;
        ppm >> magic >> width >> height >> maxValue;
        ppm.get();
        return std::string(std::istreambuf_iterator<char>(ppm), std::istreambuf_iterator<char>());
    };
    int n = 0;
    for (const redeye::SEye& eye : eyes) {
        SCOPED_TRACE("eye of radius " + std::to_string(eye.radius));
        const redeye::SScene scene = redeye::MakeEye(eye);
        const int width = scene.picture->width, height = scene.picture->height;
        const auto add = [&](const std::string& name) {
            const std::string path = media + "/" + name + ".jpg";
            EXPECT_EQ(SaveJpeg(scene.picture.get(), path.c_str(), 92), 1);
            CMediaFileInfo info(path.c_str());
            info.width = width;
            info.height = height;
            const MediaId id = library->GetMediaTable()->AddRecord(nullptr, 0, info);
            library->MarkDirty();
            return std::make_pair(path, id);
        };
        const std::string name = "eye" + std::to_string(n++);
        const auto [plain, plainId] = add(name + "plain");
        const auto [photo, photoId] = add(name);
        host.fixType = 0;
        host.dialogShown = 0;
        canvas.ShowMedia(plain.c_str(), plainId);
        canvas.SaveFixedPicture();
        canvas.ShowMedia(photo.c_str(), photoId);
        {
            CEditContainer container;
            ASSERT_TRUE(container.Create(nullptr, WS_VISIBLE, RECT{0, 0, 900, 560}, &canvas));
            CFixPane* pane = container.FixPane();
            ASSERT_NE(pane, nullptr);
            pane->SelectTool(103);
            ASSERT_EQ(pane->FixType(), kFixRedEye);
            const RECT view = canvas.ViewRect();
            ASSERT_EQ(view.right - view.left, width) << "shown at its own size";
            const RECT& r = scene.rect;
            canvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(view.left + r.left, view.top + r.top));
            canvas.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(view.left + r.right, view.top + r.bottom));
            canvas.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(view.left + r.right, view.top + r.bottom));
            pane->OnToolCommand(116);
            canvas.SetParent(nullptr);
        }
        const std::string before = decode(media + "/" + name + "plain_fixed.jpg");
        const std::string after = decode(media + "/" + name + "_fixed.jpg");
        ASSERT_EQ(after.size(), static_cast<std::size_t>(width) * height * 3);
        ASSERT_EQ(before.size(), after.size());
        // The pupil: the mean of the pixels that are pupil through and through.
        double red[2] = {0, 0}, green[2] = {0, 0}, blue[2] = {0, 0}, count = 0;
        bool blockNearPupil[64][64] = {};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t rule = scene.rule[static_cast<std::size_t>(y) * width + x];
                if (rule != redeye::kMustStay)
                    blockNearPupil[y / 16][x / 16] = true;
                if (rule != redeye::kMustDarken)
                    continue;
                const std::size_t at = 3 * (static_cast<std::size_t>(y) * width + x);
                const std::string* pictures[2] = {&before, &after};
                for (int k = 0; k < 2; ++k) {
                    red[k] += static_cast<unsigned char>((*pictures[k])[at]);
                    green[k] += static_cast<unsigned char>((*pictures[k])[at + 1]);
                    blue[k] += static_cast<unsigned char>((*pictures[k])[at + 2]);
                }
                ++count;
            }
        ASSERT_GT(count, 0);
        for (int k = 0; k < 2; ++k) {
            red[k] /= count;
            green[k] /= count;
            blue[k] /= count;
        }
        const auto cr = [&](int k) { return 128 + 0.5 * red[k] - 0.418688 * green[k] - 0.081312 * blue[k]; };
        EXPECT_GT(red[0], std::max(green[0], blue[0]) + 60) << "the photo's pupil is red";
        EXPECT_LT(red[1], std::max(green[1], blue[1]) + 10) << "the fixed pupil is not";
        EXPECT_GT(cr(0), 170.0);
        EXPECT_LT(cr(1), 140.0);
        int changedElsewhere = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const std::size_t at = 3 * (static_cast<std::size_t>(y) * width + x);
                if (!blockNearPupil[y / 16][x / 16] && after.compare(at, 3, before, at, 3) != 0)
                    ++changedElsewhere;
            }
        EXPECT_EQ(changedElsewhere, 0);
    }
    SetSkinLayoutFolder(nullptr);
}

// A rectangle over no pupil (a red stripe the face also shows) leaves the picture as it was and
// says so; a rectangle over both eyes then fixes them without a word.
TEST_F(FixSavingTest, RedEyeOverNoPupilIsRefusedAndSaid)
{
    SFaceParts parts;
    parts.stripe = true;
    const std::unique_ptr<CRasterImage> face = MakeRedEyeFace(parts);
    const std::string path = media + "/stripe.bmp";
    ASSERT_EQ(SaveBmpImage(face.get(), path.c_str()), 1);
    CMediaFileInfo info(path.c_str());
    info.width = kFaceWidth;
    info.height = kFaceHeight;
    const MediaId id = library->GetMediaTable()->AddRecord(nullptr, 0, info);
    canvas.ShowMedia(path.c_str(), id);
    const RECT view = canvas.ViewRect();
    ASSERT_EQ(view.right - view.left, kFaceWidth) << "shown at its own size";
    static std::vector<std::string> said;
    said.clear();
    const MessageBoxHook previous = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
        said.emplace_back(text ? text : "");
        return IDOK;
    });
    const auto samePixels = [&] {
        CImageBase* working = canvas.WorkingPicture();
        std::uint8_t* bits = nullptr;
        if (!working || working->width != kFaceWidth || FAILED(working->Lock(&bits)) || !bits)
            return false;
        bool same = true;
        for (int y = 0; y < kFaceHeight; ++y)
            same = same && std::memcmp(bits + y * working->pitch, face->pixels + y * face->pitch, 4 * kFaceWidth) == 0;
        working->Unlock();
        return same;
    };
    canvas.FixRedEyeAt(RECT{view.left + 40, view.top + 140, view.left + 280, view.top + 196});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("No red pupil was found", 0), 0u) << said[0];
    EXPECT_TRUE(samePixels());

    said.clear();
    canvas.FixRedEyeAt(RECT{view.left + kFaceRect.left, view.top + kFaceRect.top, view.left + 300, view.top + 130});
    EXPECT_TRUE(said.empty()) << said.front();
    EXPECT_FALSE(samePixels()) << "the pupils were fixed";
    SetMessageBoxHook(previous);
}

// Ctrl+R on the canvas over a JPEG cut short leaves the file as it was and says so, naming the file
// and why; a whole one turns without a word.
TEST_F(FixSavingTest, TurnOfAFileCutShortSaysWhy)
{
    const MediaId cutId = AddPhoto("cut.jpg"), wholeId = AddPhoto("whole.jpg");
    const std::string cut = media + "/cut.jpg", whole = media + "/whole.jpg";
    const std::string bytes = CTempFolder::Get(cut);
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() * 3 / 5);
    const std::string before = CTempFolder::Get(cut), wholeBefore = CTempFolder::Get(whole);
    static std::vector<std::string> said;
    said.clear();
    const MessageBoxHook previous = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
        said.emplace_back(text ? text : "");
        return IDOK;
    });
    canvas.ShowMedia(cut.c_str(), cutId);
    canvas.RotateFile(0);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], UiText(15148) + "\n\n" + cut + ": " + UiText(15143));
    EXPECT_NE(said[0].find("cut short"), std::string::npos);
    EXPECT_EQ(CTempFolder::Get(cut), before);

    said.clear();
    canvas.ShowMedia(whole.c_str(), wholeId);
    canvas.RotateFile(0);
    EXPECT_TRUE(said.empty()) << said.front();
    EXPECT_NE(CTempFolder::Get(whole), wholeBefore);
    SetMessageBoxHook(previous);
}

// The picture of the editing place takes the keys from the moment it shows, so that Escape goes
// back to browsing at once, as the Browse button does, and a click on it takes them back; in fix
// mode Escape is the fix pane's to decide.
TEST_F(FixSavingTest, EscapeReachesThePictureOnceItShows)
{
    CWnd top;
    ASSERT_TRUE(top.Create("Edit place", 0, RECT{0, 0, 400, 300}, nullptr));
    top.ShowWindow(SW_SHOW);
    CImageCanvas picture;
    ASSERT_TRUE(picture.Create(&top, RECT{0, 0, 400, 300}, 1301));
    int back = 0;
    bool fixing = false;
    picture.links.backToBrowse = [&back] { ++back; };
    picture.links.isFixMode = [&fixing] { return fixing; };
    picture.ShowWindow(SW_HIDE);
    top.SetFocus();
    QApplication::processEvents();
    picture.ShowWindow(SW_SHOW);
    QApplication::processEvents();
    EXPECT_EQ(CWnd::GetFocus(), &picture);
    picture.SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(back, 1);
    fixing = true;
    picture.SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(back, 1);
    picture.DestroyWindow();
    top.DestroyWindow();
}

// In fix mode Escape is the fix pane's Back, wherever it is pressed: on the picture, on the tools
// or in a size edit. The pending preview is dropped and fix mode is left.
TEST_F(FixSavingTest, EscapeInFixModeIsTheFixPanesBack)
{
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    const MediaId id = AddPhoto("IMG_7.jpg");
    // The picture inside the right pane, as in the program.
    CWnd top;
    ASSERT_TRUE(top.Create("Right pane", 0, RECT{0, 0, 900, 560}, nullptr));
    CImageCanvas picture;
    ASSERT_TRUE(picture.Create(&top, RECT{0, 0, 660, 525}, 1300));
    picture.links.isFixMode = [] { return true; };
    picture.ShowMedia((media + "/IMG_7.jpg").c_str(), id);
    {
        CEditContainer container;
        ASSERT_TRUE(container.Create(&top, WS_VISIBLE, RECT{0, 0, 900, 560}, &picture));
        CFixPane* pane = container.FixPane();
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(picture.GetParent(), &container);
        int left = 0;
        pane->leaveFixMode = [&left] { ++left; };
        pane->SelectTool(105);
        pane->SetSlider(0, 40);
        pane->OnSlider();
        ASSERT_NE(picture.PreviewPicture(), nullptr);
        picture.SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
        EXPECT_EQ(left, 1);
        EXPECT_EQ(picture.PreviewPicture(), nullptr) << "the preview is dropped";
        EXPECT_EQ(pane->SliderPos(0), 0);
        pane->SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
        EXPECT_EQ(left, 2);
        picture.SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
        EXPECT_EQ(left, 2) << "other keys are not Back";
        // The resize tool's size edit passes Escape up too.
        pane->SelectTool(108);
        CWnd* width = pane->GetDlgItem(901);
        ASSERT_NE(width, nullptr);
        width->SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
        EXPECT_EQ(left, 3);
        picture.SetParent(&top);
    }
    picture.DestroyWindow();
    top.DestroyWindow();
    SetSkinLayoutFolder(nullptr);
}

// Back (the fix pane's, the back pane's, Escape) with fixes not saved asks first: Yes saves them as
// Save does and leaves, No drops them and leaves, Cancel stays with them. With nothing unsaved (a
// preview only) it leaves without a word.
TEST_F(FixSavingTest, BackAsksAboutUnsavedFixes)
{
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    static int asked = 0, answer = IDCANCEL;
    const MessageBoxHook previous = SetMessageBoxHook([](void*, const char* text, const char*, UINT type) {
        if (text && text == UiText(13042) && type == (MB_YESNOCANCEL | MB_ICONQUESTION)) {
            ++asked;
            return answer;
        }
        return IDOK;
    });
    host.fixType = 0;
    host.dialogShown = 0;
    const struct
    {
        const char* name;
        int answer;
        int leaves;
        bool saved;
    } rows[] = {{"cancel", IDCANCEL, 0, false}, {"no", IDNO, 1, false}, {"yes", IDYES, 1, true}};
    {
        CEditContainer container;
        ASSERT_TRUE(container.Create(nullptr, WS_VISIBLE, RECT{0, 0, 900, 560}, &canvas));
        CFixPane* pane = container.FixPane();
        ASSERT_NE(pane, nullptr);
        int left = 0;
        pane->leaveFixMode = [&left] { ++left; };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            const std::string name = std::string("back-") + row.name;
            const MediaId id = AddPhoto(name + ".jpg");
            canvas.ShowMedia((media + "/" + name + ".jpg").c_str(), id);
            pane->SelectTool(kFixPaneBright);
            canvas.RotateWorking(0);
            asked = 0;
            left = 0;
            answer = row.answer;
            pane->SendMessage(WM_COMMAND, kFixPaneBack, 0);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(left, row.leaves);
            EXPECT_EQ(PathExists((media + "/" + name + "_fixed.jpg").c_str()), row.saved);
            EXPECT_EQ(canvas.HasUnsavedFixes(), row.answer == IDCANCEL);
            ASSERT_NE(canvas.WorkingPicture(), nullptr);
            // The photo is 640 x 480 upright: turned, it stands 480 wide.
            EXPECT_EQ(canvas.WorkingPicture()->width, row.answer == IDNO ? 640 : 480);
        }
        asked = 0;
        left = 0;
        pane->SetSlider(0, 40);
        pane->OnSlider();
        pane->SendMessage(WM_COMMAND, kFixPaneBack, 0);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(left, 1);
        canvas.SetParent(nullptr);
    }
    SetMessageBoxHook(previous);
    SetSkinLayoutFolder(nullptr);
}

// A box that opens while the canvas is dragged takes the mouse (as every box does before it shows)
// and the release goes to the box: the drag ends there, and the pointer moving afterwards neither
// moves the crop rectangle nor pans the zoomed picture.
TEST_F(FixSavingTest, ADragOnTheCanvasEndsWhenABoxTakesTheMouse)
{
    const MediaId id = AddPhoto("IMG_9.jpg");
    canvas.ShowMedia((media + "/IMG_9.jpg").c_str(), id);
    const auto send = [&](UINT message, WPARAM flags, POINT p) { canvas.SendMessage(message, flags, MAKELPARAM(p.x, p.y)); };

    canvas.SetZoomIndex(8);
    ASSERT_EQ(canvas.IsFitMode(), 0);
    const RECT shown = canvas.SourceRect(), view = canvas.ViewRect();
    const POINT middle{(view.left + view.right) / 2, (view.top + view.bottom) / 2};
    send(WM_LBUTTONDOWN, MK_LBUTTON, middle);
    ASSERT_EQ(CWnd::GetCapture(), &canvas) << "the zoomed picture is panned";
    ReleaseMouseForModal();
    send(WM_MOUSEMOVE, 0, POINT{middle.x - 60, middle.y - 40});
    EXPECT_EQ(canvas.SourceRect().left, shown.left) << "the picture followed the pointer";
    EXPECT_EQ(canvas.SourceRect().top, shown.top);

    canvas.BeginTrackerMode(0, 0, 0, 0);
    const RECT before = canvas.TrackerRect();
    const POINT inside{(before.left + before.right) / 2, (before.top + before.bottom) / 2};
    send(WM_LBUTTONDOWN, MK_LBUTTON, inside);
    ASSERT_EQ(CWnd::GetCapture(), &canvas);
    ReleaseMouseForModal();
    send(WM_MOUSEMOVE, 0, POINT{inside.x + 40, inside.y + 30});
    EXPECT_EQ(canvas.TrackerRect().left, before.left) << "the rectangle followed the pointer";
    EXPECT_EQ(canvas.TrackerRect().top, before.top);
    canvas.RemoveTracker();
}

// The red-eye tool's hint is wrapped over as many lines as it needs inside its label, whole: no
// ellipsis cuts its middle.
TEST_F(FixSavingTest, RedEyeHintIsWrappedWhole)
{
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    const MediaId id = AddPhoto("IMG_6.jpg");
    canvas.ShowMedia((media + "/IMG_6.jpg").c_str(), id);
    {
        CEditContainer container;
        ASSERT_TRUE(container.Create(nullptr, WS_VISIBLE, RECT{0, 0, 900, 560}, &canvas));
        CFixPane* pane = container.FixPane();
        ASSERT_NE(pane, nullptr);
        pane->SelectTool(103);
        const CGraphStatic* hint = pane->Label(0);
        ASSERT_NE(hint, nullptr);
        const std::string text = const_cast<CGraphStatic*>(hint)->GetWindowText();
        EXPECT_NE(text.find("OK keeps the fixes."), std::string::npos) << text;
        EXPECT_EQ(hint->Format() & (DT_PATH_ELLIPSIS | DT_END_ELLIPSIS), 0u);
        EXPECT_NE(hint->Format() & DT_WORDBREAK, 0u);
        RECT box{};
        const_cast<CGraphStatic*>(hint)->GetClientRect(&box);
        CMemoryDC scratch(1, 1);
        scratch.SelectObject(const_cast<CGraphStatic*>(hint)->GetFont());
        RECT needed = box;
        scratch.DrawText(text.c_str(), -1, &needed, DT_WORDBREAK | DT_CALCRECT);
        EXPECT_LE(needed.bottom - needed.top, box.bottom - box.top) << "every line of the hint shows";
        EXPECT_GT(needed.bottom - needed.top, 20) << "the hint takes more than one line";
        canvas.SetParent(nullptr);
    }
    SetSkinLayoutFolder(nullptr);
}

// The canvas's zoom steps and button states on a library picture, and the remembered centre.
TEST_F(FixSavingTest, ZoomStepsStatesAndTheRememberedCentre)
{
    const MediaId a = AddPhoto("A.jpg"), b = AddPhoto("B.jpg");
    canvas.ShowMedia((media + "/A.jpg").c_str(), a);
    int zoomOut = 0, zoomIn = 0, fitIn = 0, realSize = 0, rotateL = 0, rotateR = 0;
    canvas.GetCommandStates(&zoomOut, &zoomIn, &fitIn, &realSize, &rotateL, &rotateR);
    EXPECT_EQ(fitIn, 0) << "already fitted";
    EXPECT_EQ(zoomIn, 1);
    EXPECT_EQ(rotateR, 1) << "a JPEG turns";
    // 640 x 480 in 640 x 480 of area fits at its own size: zoom in skips 100% and goes to 150%.
    canvas.Zoom(1);
    EXPECT_EQ(canvas.IsFitMode(), 0);
    EXPECT_EQ(canvas.ZoomIndex(), 7);
    ASSERT_NE(canvas.DisplayedPicture(), nullptr);
    EXPECT_EQ(canvas.DisplayedPicture()->width, 960);
    canvas.Zoom(1);
    canvas.GetCommandStates(&zoomOut, &zoomIn, &fitIn, &realSize, &rotateL, &rotateR);
    EXPECT_EQ(canvas.ZoomIndex(), 8);
    EXPECT_EQ(zoomIn, 0) << "200% is the last step";
    EXPECT_EQ(fitIn, 1);
    // Dragged: the visible part follows the hand and stops at the picture's edges.
    const RECT centred = canvas.SourceRect();
    canvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
    canvas.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 250));
    EXPECT_EQ(canvas.SourceRect().left, centred.left + 100);
    EXPECT_EQ(canvas.SourceRect().top, centred.top + 50);
    canvas.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2000, 2000));
    EXPECT_EQ(canvas.SourceRect().left, 0);
    EXPECT_EQ(canvas.SourceRect().top, 0);
    canvas.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 280));
    canvas.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(250, 280));
    // That centre is kept for the picture left and found again.
    const RECT before = canvas.SourceRect();
    EXPECT_NE(before.left, centred.left);
    canvas.ShowMedia((media + "/B.jpg").c_str(), b);
    canvas.ShowMedia((media + "/A.jpg").c_str(), a);
    EXPECT_EQ(canvas.SourceRect().left, before.left);
    EXPECT_EQ(canvas.SourceRect().top, before.top);
    canvas.SetFitMode(1);
    EXPECT_EQ(canvas.IsFitMode(), 1);
    EXPECT_EQ(canvas.DisplayedPicture()->width, 640);
}
