#include "Main/browser/dialogs/DontShowAgainDlg.h"
#include "Main/browser/dialogs/ExifInfoDlg.h"
#include "Platform/ui/controls/Controls.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QTimer>

#include <functional>

namespace {

int RunModal(CDialog& dialog, std::function<void()> act)
{
    QTimer::singleShot(0, [act] { act(); });
    return dialog.DoModal();
}

void Press(CDialog& dialog, UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED), 0); }

} // namespace

TEST(HideNotice, TheBoxDecidesWhetherTheNoticeComesAgain)
{
    CEnglishDialogScope english;
    struct SCase
    {
        bool tick;
        UINT button;
        int showAgain;
    } cases[] = {{true, IDOK, 0}, {false, IDOK, 1}, {true, IDCANCEL, -1}};
    for (const SCase& c : cases) {
        CDontShowAgainDlg notice(nullptr);
        RunModal(notice, [&] {
            if (c.tick)
                notice.CheckDlgButton(kDontShowAgainCheckId, BST_CHECKED);
            Press(notice, c.button);
        });
        EXPECT_EQ(notice.ShowAgain(), c.showAgain) << c.tick << " " << c.button;
    }
}

TEST(ExifInfoDialog, ShowsALongTextWhole)
{
    CEnglishDialogScope english;
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "Tag" + std::to_string(i) + ":  value\n";
    ASSERT_GT(text.size(), 4096u);
    CExifInfoDlg dialog(nullptr);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dialog.GetDlgItemText(kExifInfoTextId), text);
        Press(dialog, IDOK);
    });
    dialog.ShowText(text);
}
