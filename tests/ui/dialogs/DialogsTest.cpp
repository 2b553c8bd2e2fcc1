/*
 * Drives the delete confirmation, the caption-to-file-name prompt and the About box through their
 * real windows and checks what each shows, returns and stores. The fixture publishes a language
 * module and a skin folder in the shared TestResources before each test and withdraws them
 * afterwards. A test then opens a CResourceHandleScope on the module that holds its dialog's
 * template, because the templates are divided between the language module and the program's own.
 * Modal dialogs go through RunModal, whose callback runs inside the dialog's event loop and has to
 * close the dialog. Results are checked after DoModal has returned, on the dialog object or on the
 * recorded options.
 */
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/ui/dialogs/AboutDialog.h"
#include "Main/ui/dialogs/CaptionToFileNameDlg.h"
#include "Main/ui/dialogs/DeleteConfirmDlg.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/windows/Screen.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

const char* const kSkinFolder = TAVELOR_TEST_SKIN;
const char* const kEnglishModule = TAVELOR_DATA "/Resource0.lang";

// Lets a unique_ptr give the module back through FreeLanguageModule instead of delete. unique_ptr
// skips the call when it holds null, so a failed load needs no special case.
struct ModuleDeleter
{
    void operator()(LanguageModule* m) const { FreeLanguageModule(m); }
};

// The English module as the program's language module and the test skin as its UI folder.
struct DialogsFixture : ::testing::Test
{
    // Owns the module for the whole test. As a fixture member it is destroyed after TearDown has
    // run, so the shared raw pointer is already null when the module is freed.
    std::unique_ptr<LanguageModule, ModuleDeleter> module;
    void SetUp() override
    {
        std::string error;
        module.reset(LoadLanguageModule(kEnglishModule, &error));
        ASSERT_NE(module, nullptr) << error;
        // TestResources gets a plain pointer and ownership stays with the fixture. Both the
        // pointer and the folder have to be in place before a test body makes its first dialog.
        TestResources().languageModule = module.get();
        TestResources().uiFolder = kSkinFolder;
        TestResources().languageNumber = 0;
    }
    void TearDown() override
    {
        // TestResources outlives the fixture, so whatever SetUp or a test body changed is put back
        // here. That covers the language number the About test switches and the folder it
        // replaces.
        TestResources().languageModule = nullptr;
        TestResources().uiFolder.clear();
        TestResources().languageNumber = 0;
    }
};

// Runs `act` inside the dialog's modal loop and answers DoModal's result.
int RunModal(CDialog& dialog, std::function<void()> act)
{
    // A zero-delay timer fires only once an event loop runs, which here is the one DoModal starts,
    // so the dialog is already open when `act` begins. Reference captures in `act` stay valid
    // because this function blocks until the dialog closes. An `act` that leaves the dialog open
    // would keep DoModal from returning.
    QTimer::singleShot(0, [act] { act(); });
    return dialog.DoModal();
}

void Click(CDialog& dialog, UINT id)
{
    // A missing control and a control of another class both end as null here, since dynamic_cast
    // passes null through. The ASSERT returns from this helper only, and it needs the helper to
    // return void.
    auto* control = dynamic_cast<CDialogControl*>(dialog.GetDlgItem(id));
    ASSERT_NE(control, nullptr) << id;
    control->Click();
}

// Keeps the rename choice in memory in place of stored settings. `choice` is what the next prompt
// reads, while `saved` logs each store, so a test can tell "stored the same value again" from
// "stored nothing".
class CStoredOptions : public ICaptionRenameOptions
{
public:
    SCaptionRenameChoice choice;
    std::vector<SCaptionRenameChoice> saved;
    SCaptionRenameChoice CaptionRenameChoice() const override { return choice; }
    void SaveCaptionRenameChoice(const SCaptionRenameChoice& c) override
    {
        // Updating `choice` as well makes one prompt's answer the starting state of the next,
        // which the second dialog of the caption test relies on.
        choice = c;
        saved.push_back(c);
    }
};

} // namespace

// The English module holds the prompts' templates with the controls their dialogs use, and the
// version text.
TEST_F(DialogsFixture, EnglishTemplatesHaveTheirControls)
{
    const SDialogTemplate* remove = FindDialogTemplate(module.get(), IDD_DELETE_CONFIRM);
    ASSERT_NE(remove, nullptr);
    // 1 and 2 are the values of IDOK and IDCANCEL, so the two buttons are looked up by the same
    // ids that end the dialog.
    for (UINT id : {kDeleteConfirmMessageId, kDeleteConfirmCheckId, 1u, 2u})
        EXPECT_NE(remove->FindItem(id), nullptr) << id;
    EXPECT_EQ(remove->FindItem(kDeleteConfirmCheckId)->kind, eDialogItemKind::CheckBox);
    const SDialogTemplate* rename = FindDialogTemplate(module.get(), IDD_CAPTION_TO_FILE_NAME);
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->FindItem(kCaptionRenameId)->kind, eDialogItemKind::Radio);
    EXPECT_EQ(rename->FindItem(kCaptionKeepNameId)->kind, eDialogItemKind::Radio);
    EXPECT_EQ(rename->FindItem(kCaptionNoAskId)->kind, eDialogItemKind::CheckBox);
    // This split decides which module a test must put in scope: the prompts need the language
    // module, the About box the program's.
    EXPECT_EQ(FindDialogTemplate(module.get(), IDD_ABOUT), nullptr) << "the About box's template is the program's";
    EXPECT_NE(FindDialogTemplate(GetProgramResourceModule(), IDD_ABOUT), nullptr);
    char text[260];
    EXPECT_STREQ(TestResources().LoadUIString(kVersionTextId, text), "Version ");
}

// The texts given before the dialog opens show when it opens; texts given while it is open change
// at once; a null message changes nothing; OK gives the box's state back, Cancel leaves it 0.
TEST_F(DialogsFixture, DeleteConfirmation)
{
    CResourceHandleScope scope(module.get());
    {
        CDeleteConfirmDlg dialog(nullptr);
        EXPECT_EQ(dialog.BackColor(), GetSysColor(COLOR_BTNFACE));
        dialog.SetText("Remove 3 pictures from the library?", "Remove Pictures");
        // A null message drops the whole call, title included, so "Ignored" must not replace
        // "Remove Pictures" set just before.
        dialog.SetText(nullptr, "Ignored");
        const int result = RunModal(dialog, [&] {
            EXPECT_EQ(dialog.GetDlgItemText(kDeleteConfirmMessageId), "Remove 3 pictures from the library?");
            EXPECT_EQ(dialog.GetWindowText(), "Remove Pictures");
            EXPECT_EQ(dialog.IsDlgButtonChecked(kDeleteConfirmCheckId), BST_UNCHECKED);
            // The reverse case: a null title still lets the message through and keeps the caption
            // that is showing.
            dialog.SetText("Remove 4 pictures?", nullptr);
            EXPECT_EQ(dialog.GetDlgItemText(kDeleteConfirmMessageId), "Remove 4 pictures?");
            EXPECT_EQ(dialog.GetWindowText(), "Remove Pictures");
            dialog.SetText("Remove 5 pictures?", "Now");
            EXPECT_EQ(dialog.GetWindowText(), "Now");
            // The face is the dialog colour fixed when the object was made.
            RECT client;
            dialog.GetClientRect(&client);
            // The pixel is taken 3 in from the bottom right corner, on the bare face. A COLORREF
            // keeps red in its low byte, so the two channels are swapped before comparing.
            EXPECT_EQ(WindowPixel(dialog, client.right - 3, client.bottom - 3), SwapRedBlue(dialog.BackColor()));
            Click(dialog, kDeleteConfirmCheckId);
            Click(dialog, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.BoxState(), 1);
    }
    {
        CDeleteConfirmDlg dialog(nullptr);
        dialog.SetText(nullptr, "Never shown");
        dialog.SetText("", nullptr);
        const int result = RunModal(dialog, [&] {
            EXPECT_EQ(dialog.GetWindowText(), "Remove Media") << "the template's caption";
            EXPECT_NE(dialog.GetDlgItemText(kDeleteConfirmMessageId).find("removed from the library"), std::string::npos);
            Click(dialog, kDeleteConfirmCheckId);
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        // The box was ticked before Cancel, so a 0 here shows that the state is handed over by OK
        // and not by the click itself.
        EXPECT_EQ(dialog.BoxState(), 0) << "Cancel with the box ticked";
    }
    {
        CDeleteConfirmDlg dialog(nullptr);
        const int result = RunModal(dialog, [&] { QTest::keyClick(dialog.Widget(), Qt::Key_Escape); });
        EXPECT_EQ(result, IDCANCEL);
    }
}

// The prompt opens with the remembered choice; OK stores the choice and whether to ask again,
// Cancel stores nothing.
TEST_F(DialogsFixture, CaptionToFileNamePrompt)
{
    CResourceHandleScope scope(module.get());
    CStoredOptions options;
    // Registers a local object by address, so it has to be unregistered before this test returns.
    SetCaptionRenameOptions(&options);
    // Renaming is the remembered choice and asking again is on, so a single click on the no-ask
    // box is enough to turn showAgain to 0.
    options.choice = {1, 1};
    {
        CCaptionToFileNameDlg dialog(nullptr);
        EXPECT_EQ(dialog.RenameChoice(), 1);
        const int result = RunModal(dialog, [&] {
            EXPECT_EQ(dialog.IsDlgButtonChecked(kCaptionRenameId), BST_CHECKED);
            EXPECT_EQ(dialog.IsDlgButtonChecked(kCaptionKeepNameId), BST_UNCHECKED);
            // One click has to do two things: clear the other radio button and change what
            // RenameChoice answers while the prompt is still open.
            Click(dialog, kCaptionKeepNameId);
            EXPECT_EQ(dialog.RenameChoice(), 0);
            EXPECT_EQ(dialog.IsDlgButtonChecked(kCaptionRenameId), BST_UNCHECKED);
            Click(dialog, kCaptionNoAskId);
            QTest::keyClick(dialog.Widget(), Qt::Key_Return);
        });
        EXPECT_EQ(result, IDOK);
    }
    // Stops the test if nothing was stored, since the lines below index the first entry.
    ASSERT_EQ(options.saved.size(), 1u);
    EXPECT_EQ(options.saved[0].fileNameChange, 0);
    EXPECT_EQ(options.saved[0].showAgain, 0) << "do not ask again";
    {
        CCaptionToFileNameDlg dialog(nullptr);
        const int result = RunModal(dialog, [&] {
            // The first prompt's OK stored 0 into `choice`, so this one opens on the keep button
            // without any setup here.
            EXPECT_EQ(dialog.IsDlgButtonChecked(kCaptionKeepNameId), BST_CHECKED);
            Click(dialog, kCaptionRenameId);
            Click(dialog, kCaptionNoAskId);
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
    }
    EXPECT_EQ(options.saved.size(), 1u) << "Cancel stores nothing";
    {
        CCaptionToFileNameDlg dialog(nullptr);
        EXPECT_EQ(RunModal(dialog, [&] {
                      Click(dialog, kCaptionRenameId);
                      Click(dialog, IDOK);
                  }),
                  IDOK);
    }
    ASSERT_EQ(options.saved.size(), 2u);
    EXPECT_EQ(options.saved[1].fileNameChange, 1);
    // The first OK left showAgain at 0 in `choice`, and this prompt never touched the no-ask box,
    // yet 1 is stored. The box therefore starts unticked whatever was remembered.
    EXPECT_EQ(options.saved[1].showAgain, 1);
    // `options` is about to go out of scope, and a later prompt must not reach it through the
    // registered pointer.
    SetCaptionRenameOptions(nullptr);
}

// The About box is its picture, centred on the screen without a main window; the version line
// starts at x = 354 (364 for language 1) and only language 0 shows the legal notice; a click
// anywhere closes it with IDOK.
TEST_F(DialogsFixture, AboutBox)
{
    CResourceHandleScope scope(GetProgramResourceModule());
    // A second copy of the picture, loaded by the test itself, serves as the reference for the
    // size and for each pixel that no text should cover.
    const auto picture = LoadImageFile((std::string(kSkinFolder) + "/About.jp").c_str(), -1, -1, 0, 32, 0);
    ASSERT_NE(picture, nullptr);
    // Counts the pixels of a rectangle that differ from the reference picture, with right and
    // bottom excluded. The mask removes the alpha byte QImage::pixel puts on top. Zero means
    // nothing was drawn there; more than zero means text ink.
    auto differs = [&](const QImage& shown, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += (shown.pixel(x, y) & 0xFFFFFF) != GetPixelColor(picture.get(), x, y);
        return n;
    };
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        TestResources().languageNumber = language;
        CAboutDialog about;
        const int result = RunModal(about, [&] {
            ASSERT_NE(about.Picture(), nullptr);
            RECT r;
            about.GetWindowRect(&r);
            EXPECT_EQ(r.right - r.left, picture->width);
            EXPECT_EQ(r.bottom - r.top, picture->height);
            EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - picture->width) >> 1);
            const QImage shown = about.Widget()->grab().toImage();
            EXPECT_EQ(differs(shown, 0, 0, 300, 30), 0) << "the picture itself, untouched";
            // The strip from x = 354 to 363 tells the two starting points apart: text starting at
            // 354 leaves ink in it, text starting at 364 does not. The next check covers the part
            // that has ink in each language.
            EXPECT_EQ(differs(shown, 354, 32, 364, 47) > 0, language != 1);
            EXPECT_GT(differs(shown, 364, 32, 424, 47), 0);
            EXPECT_EQ(differs(shown, 230, 217, 430, 238) > 0, language == 0);
            if (language == 0) {
                // The whole notice shows, however wide its font draws it: its ink spans the text's
                // width as the font measures it, ending at the right margin.
                QFont font("Tahoma");
                font.setPixelSize(12);
                const int width = QFontMetrics(font).horizontalAdvance("Copyright (C) Dravisk. All rights reserved.");
                // Scans column by column: `first` keeps the first inked column and `last` moves on
                // to the latest. With no ink both stay -1, the span comes out as 1, and the width
                // check below fails as it should.
                int first = -1, last = -1;
                for (int x = 0; x < shown.width(); ++x)
                    if (differs(shown, x, 217, x + 1, 238) > 0) {
                        first = first < 0 ? x : first;
                        last = x;
                    }
                // The measured advance includes blank space beside the outer letters, so the ink
                // may fall up to 4 pixels short of it.
                EXPECT_GE(last - first + 1, width - 4);
                EXPECT_LE(last, 430);
            }
            about.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 200));
        });
        EXPECT_EQ(result, IDOK);
    }
}

// Shown modelessly as a splash window it stands until it is destroyed; without its picture it
// keeps its template's size and paints nothing, and nothing is raised.
TEST_F(DialogsFixture, AboutBoxModelessAndWithoutPicture)
{
    CResourceHandleScope scope(GetProgramResourceModule());
    {
        CAboutDialog splash;
        // Create returns without a modal loop, so no callback is needed and the test destroys the
        // window itself.
        ASSERT_TRUE(splash.Create(IDD_ABOUT, nullptr));
        splash.ShowWindow(SW_SHOW);
        EXPECT_TRUE(splash.IsWindowVisible());
        EXPECT_NE(splash.Picture(), nullptr);
        splash.DestroyWindow();
    }
    CTempFolder empty;
    // An existing but empty folder makes the picture lookup fail. It must be set before the dialog
    // is created, and TearDown clears it again.
    TestResources().uiFolder = empty.Path();
    CAboutDialog about;
    ASSERT_TRUE(about.Create(IDD_ABOUT, nullptr));
    EXPECT_EQ(about.Picture(), nullptr);
    // The template's size is in dialog units, which depend on the dialog's font, so MapDialogRect
    // turns them into pixels instead of the test fixing a pixel size.
    RECT expected{0, 0, 249, 155};
    about.MapDialogRect(&expected);
    RECT r;
    about.GetClientRect(&r);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.bottom, expected.bottom);
    about.DestroyWindow();
}
