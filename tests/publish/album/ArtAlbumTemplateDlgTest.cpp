/*
 * Runs the album template dialog through its real modal loop while a script plays the user. Each
 * test queues the script on a zero timer before DoModal, so it fires once the loop runs, works the
 * controls by id and ends the dialog itself. Hook functions stand in for the file and colour
 * choosers; they talk to the tests through the globals below. What the script learns goes into
 * locals outside it and is checked after DoModal, along with the template set loaded from a small
 * config in a temporary folder.
 */
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/publish/album/ArtAlbumTemplateDlg.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/Profile.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/dialogs/ColorChooser.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/Screen.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The path ChoosePicture answers with. The hook is a plain function and can capture nothing, so
// each test sets this before its script opens the chooser.
std::string g_picture;

BOOL ChoosePicture(OpenFileRequest* request)
{
    // Keeps the copy out of the buffer's last byte. For a shorter path strncpy fills the rest of
    // its range with zeros.
    std::strncpy(request->file, g_picture.c_str(), request->fileSize - 1);
    return TRUE;
}

// What the colour chooser was asked, and its answer.
std::vector<COLORREF> g_startColours;
// Holds the custom colours of the latest call only, whereas the start colours pile up over the
// calls.
std::vector<COLORREF> g_customAsked;

// Answers like a user who sets custom colour 3 and picks a colour. The custom colours are copied
// before entry 3 is changed: copied afterwards, the second call would show its own change and
// prove nothing about the dialog keeping the first one.
BOOL ChooseDarkTeal(CHOOSECOLORA* request)
{
    g_startColours.push_back(request->rgbResult);
    g_customAsked.assign(request->lpCustColors, request->lpCustColors + 16);
    request->lpCustColors[3] = RGB(1, 2, 3);
    request->rgbResult = RGB(0x12, 0x34, 0x56);
    return TRUE;
}

// The dialog run by hand: the controls set as a user would, then OK.
TEST(ArtAlbumTemplateDlg, SavesAUserTemplateIntoTheSet)
{
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    std::string error;
    HLANGMODULE module = LoadLanguageModule((std::string(TAVELOR_SOURCE) + "/Data/Resource0.lang").c_str(), &error);
    ASSERT_NE(module, nullptr) << error;
    TestResources().languageModule = module;
    const HLANGMODULE previous = AfxSetResourceHandle(module);
    CTempFolder dir;
    // Two templates exist and the user's own begin at index 2, so the saved one is expected at
    // index 2 and the count goes from 2 to 3.
    std::string body = "[Default]\nTemplateNumber=2\nUserDefineStart=2\n[Template0]\nName=A\nMediaNumber=1\n[Template1]\nName=B\n";
    const std::string file = dir.Put("VuzaRud.cfg", body);
    g_picture = dir.Put("bg.jpg", "not really a picture, but a file");
    FlushProfileCache();
    CAlbumTemplateSet set(file.c_str());
    set.Load();
    const OpenFileDialogHook before = SetOpenFileDialogHook(&ChoosePicture);
    CArtAlbumTemplateDlg dialog(nullptr, &set);
    // Only the count and the background are set. The name checked below is therefore the dialog's
    // own proposal, and the edge type what it saves when no edge control is touched. Command 5204
    // opens the file chooser, which the hook answers at once.
    QTimer::singleShot(0, [&dialog] {
        dialog.SetDlgItemText(5205, "12");
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(5204, 0), 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    SetOpenFileDialogHook(before);
    EXPECT_EQ(dialog.SavedIndex(), 2);
    EXPECT_EQ(set.templateNumber, 3);
    EXPECT_EQ(set.currentTemplate, 2);
    const CAlbumTemplate* made = set.GetAt(2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mediaNumber, 9) << "12 typed is 9";
    EXPECT_EQ(made->background, g_picture);
    ASSERT_EQ(made->slotList.size(), 9u);
    EXPECT_EQ(made->slotList[0]->edgeType, 0x100) << "edges off";
    EXPECT_EQ(made->name, "My album 1");
    // The module is freed last, after the test resources and the resource handle have stopped
    // pointing to it.
    TestResources().languageModule = nullptr;
    AfxSetResourceHandle(previous);
    FreeLanguageModule(module);
}

// The edge colour: the button is live only for a tinted edge, opens the chooser on the current
// colour (blue for a new template) with sixteen white custom colours, and the chosen colour goes into every picture of
// the saved template as 0x00RRGGBB. The custom colours the user set are offered again next time.
TEST(ArtAlbumTemplateDlg, TheColourButtonChoosesTheEdgeColour)
{
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    std::string error;
    HLANGMODULE module = LoadLanguageModule((std::string(TAVELOR_SOURCE) + "/Data/Resource0.lang").c_str(), &error);
    ASSERT_NE(module, nullptr) << error;
    TestResources().languageModule = module;
    const HLANGMODULE previous = AfxSetResourceHandle(module);
    CTempFolder dir;
    const std::string file = dir.Put("VuzaRud.cfg", "[Default]\nTemplateNumber=1\nUserDefineStart=1\n[Template0]\nName=A\nMediaNumber=1\n");
    g_picture = dir.Put("bg.jpg", "a file");
    FlushProfileCache();
    CAlbumTemplateSet set(file.c_str());
    set.Load();
    const OpenFileDialogHook beforeFile = SetOpenFileDialogHook(&ChoosePicture);
    const ChooseColorHook beforeColour = SetChooseColorHook(&ChooseDarkTeal);
    // The hook only appends, so the list is emptied to hold just this test's calls.
    g_startColours.clear();
    CArtAlbumTemplateDlg dialog(nullptr, &set);
    bool offWhileNoEdge = false, offWhileFading = false, onWhileTinted = false;
    std::vector<COLORREF> secondCustom;
    QTimer::singleShot(0, [&] {
        CWnd* button = dialog.GetDlgItem(5208);
        ASSERT_NE(button, nullptr);
        offWhileNoEdge = !button->IsWindowEnabled();
        // Setting a check mark does not by itself tell the dialog of a click, so each one is
        // followed by the command a real click would send. The button's state is read after those
        // commands.
        dialog.CheckDlgButton(5219, BST_CHECKED);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(5219, BN_CLICKED), 0);
        dialog.CheckDlgButton(5203, BST_CHECKED);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(5203, BN_CLICKED), 0);
        offWhileFading = !button->IsWindowEnabled();
        dialog.CheckDlgButton(5221, BST_CHECKED);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(5221, BN_CLICKED), 0);
        onWhileTinted = button->IsWindowEnabled() != FALSE;
        // Opened twice on purpose: the second call shows whether the dialog starts from the colour
        // chosen first and hands back the custom colours it was given.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(5208, BN_CLICKED), 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(5208, BN_CLICKED), 0);
        secondCustom = g_customAsked;
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(5204, 0), 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    SetOpenFileDialogHook(beforeFile);
    SetChooseColorHook(beforeColour);
    EXPECT_TRUE(offWhileNoEdge);
    EXPECT_TRUE(offWhileFading);
    EXPECT_TRUE(onWhileTinted);
    const std::vector<COLORREF> starts{RGB(0, 0, 255), RGB(0x12, 0x34, 0x56)};
    EXPECT_EQ(g_startColours, starts) << "blue, then the first run's choice";
    ASSERT_EQ(secondCustom.size(), 16u);
    EXPECT_EQ(secondCustom[3], RGB(1, 2, 3));
    EXPECT_EQ(secondCustom[0], 0xFFFFFFu);
    const CAlbumTemplate* made = set.GetAt(dialog.SavedIndex());
    ASSERT_NE(made, nullptr);
    ASSERT_FALSE(made->slotList.empty());
    for (const auto& slot : made->slotList) {
        // RGB(0x12, 0x34, 0x56) is the number 0x563412, with red in the low byte. The template
        // keeps red in the high byte, so the dialog has to swap the two ends.
        EXPECT_EQ(slot->edgeColour, 0x123456u);
        EXPECT_EQ(slot->edgeType & 0xF00, 0x400) << "a tinted edge";
    }
    TestResources().languageModule = nullptr;
    AfxSetResourceHandle(previous);
    FreeLanguageModule(module);
}


// The chosen background is shown as a picture in its place, not as its path, framed.
TEST(ArtAlbumTemplateDlg, TheBackgroundIsShownAsAPicture)
{
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    std::string error;
    HLANGMODULE module = LoadLanguageModule((std::string(TAVELOR_SOURCE) + "/Data/Resource0.lang").c_str(), &error);
    ASSERT_NE(module, nullptr) << error;
    TestResources().languageModule = module;
    const HLANGMODULE previous = AfxSetResourceHandle(module);
    CTempFolder dir;
    const std::string file = dir.Put("VuzaRud.cfg", "[Default]\nTemplateNumber=1\nUserDefineStart=1\n[Template0]\nName=A\nMediaNumber=1\n");
    const SRgbColor green{30, 160, 60};
    auto picture = CRasterImage::CreateFilled(160, 120, 24, &green);
    g_picture = dir.Path("green.jpg");
    // The file must be a real picture here, as the dialog has to draw it. JPEG is lossy, which is
    // one reason the colour is compared with a margin of 12 at the end.
    ASSERT_TRUE(SaveJpeg(picture.get(), g_picture.c_str(), 95));
    FlushProfileCache();
    CAlbumTemplateSet set(file.c_str());
    set.Load();
    const OpenFileDialogHook before = SetOpenFileDialogHook(&ChoosePicture);
    CArtAlbumTemplateDlg dialog(nullptr, &set);
    std::uint8_t bgrx[4] = {};
    std::string text = "?";
    QTimer::singleShot(0, [&] {
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(5204, 0), 0);
        CWnd* place = dialog.GetDlgItem(5216);
        ASSERT_NE(place, nullptr);
        // The dialog on the screen first: its controls paint only then.
        QWindow* window = dialog.Widget()->windowHandle();
        // Bounded, so a window that never gets exposed cannot hang the test; with no window handle
        // the loop is skipped.
        for (int i = 0; i < 1000 && window && !window->isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Invalidate only marks the area and UpdateWindow paints it at once, so the read below
        // sees the finished picture.
        place->Invalidate();
        place->UpdateWindow();
        RECT client;
        place->GetClientRect(&client);
        const RECT middle{client.right / 2, client.bottom / 2, client.right / 2 + 1, client.bottom / 2 + 1};
        ReadWindowPixels(place->GetSafeHwnd(), middle, bgrx, 4);
        text = dialog.GetDlgItemText(5216);
        // Its frame on the dialog: 4 pixels right of and below the picture blending from
        // 0x3C3C3C at the picture to 0xDEDEDE, then the dialog's own face.
        dialog.Invalidate();
        dialog.UpdateWindow();
        RECT frame{};
        place->GetWindowRect(&frame);
        // The pixels next to the picture are read from the dialog's window, so the screen
        // rectangle has to become dialog coordinates first.
        dialog.ScreenToClient(&frame);
        const int midX = (frame.left + frame.right) / 2, midY = (frame.top + frame.bottom) / 2;
        std::uint8_t right[6][4] = {}, below[6][4] = {};
        // The strip to the right is one row of six pixels, hence 24 bytes a row; the one below is
        // six rows of one pixel, 4 bytes each. Both arrays can then be read as pixel i, channel c.
        ASSERT_TRUE(ReadWindowPixels(dialog.GetSafeHwnd(), RECT{frame.right, midY, frame.right + 6, midY + 1}, right, 24));
        ASSERT_TRUE(ReadWindowPixels(dialog.GetSafeHwnd(), RECT{midX, frame.bottom, midX + 1, frame.bottom + 6}, below, 4));
        const COLORREF face = dialog.BackColor();
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            for (int c = 0; c < 3; ++c) {
                // Steps 0 to 4 expect 60, 100, 141, 181 and 222, and pixel 5 the dialog's face.
                // Pixels are stored blue first while a COLORREF has blue in its third byte, so
                // channel 0 shifts by 16 and channel 2 by 0.
                const int want = i < 5 ? 0x3C + (0xDE - 0x3C) * i / 4 : static_cast<int>(face >> (8 * (2 - c)) & 0xFF);
                EXPECT_NEAR(right[i][c], want, 2) << "right, channel " << c;
                EXPECT_NEAR(below[i][c], want, 2) << "below, channel " << c;
            }
        }
        // Without this command DoModal would not return. Cancel is enough, as only the display is
        // under test.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    });
    dialog.DoModal();
    SetOpenFileDialogHook(before);
    // The bytes are blue, green, red, so index 2 is compared with the red of 30 and index 0 with
    // the blue of 60.
    EXPECT_NEAR(bgrx[2], 30, 12);
    EXPECT_NEAR(bgrx[1], 160, 12);
    EXPECT_NEAR(bgrx[0], 60, 12);
    EXPECT_EQ(text.find("green.jpg"), std::string::npos) << text;
    TestResources().languageModule = nullptr;
    AfxSetResourceHandle(previous);
    FreeLanguageModule(module);
}

} // namespace
