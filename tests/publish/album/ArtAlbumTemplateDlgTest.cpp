#include "Main/core/util/AppResources.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/publish/album/ArtAlbumTemplateDlg.h"
#include "Platform/base/LanguageModule.h"
#include "Platform/base/Profile.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/LanguageModule.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string g_picture;

BOOL ChoosePicture(OpenFileRequest* request)
{
    std::strncpy(request->file, g_picture.c_str(), request->fileSize - 1);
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
    std::string body = "[Default]\nTemplateNumber=2\nUserDefineStart=2\n[Template0]\nName=A\nMediaNumber=1\n[Template1]\nName=B\n";
    const std::string file = dir.Put("VuzaRud.cfg", body);
    g_picture = dir.Put("bg.jpg", "not really a picture, but a file");
    FlushProfileCache();
    CAlbumTemplateSet set(file.c_str());
    set.Load();
    const OpenFileDialogHook before = SetOpenFileDialogHook(&ChoosePicture);
    CArtAlbumTemplateDlg dialog(nullptr, &set);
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
    TestResources().languageModule = nullptr;
    AfxSetResourceHandle(previous);
    FreeLanguageModule(module);
}

} // namespace
