// Every modal box and loop of the window layer ends the mouse capture of the window that opened it
// before the box shows: a window pressed on keeps the capture until the button comes up, and a box
// opened meanwhile (at the press, or at the release of a drag) could not be clicked otherwise.

#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/dialogs/ColorChooser.h"
#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/FolderChooser.h"
#include "Platform/ui/dialogs/FontChooser.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const char kModule[] = R"([Dialog 500]
caption = Question
size = 160, 60
defbutton = 1, 48, 40, 50, 14, "OK", group
button = 2, 103, 40, 50, 14, "Cancel"
)";

class CHolder : public CWnd
{
public:
    int captureLost = 0;

protected:
    void OnCaptureChanged(CWnd*) override { ++captureLost; }
};

// What held the mouse while the box was open.
struct SSeen
{
    bool open = false;
    CWnd* capture = nullptr;
    QWidget* grabber = nullptr;
    int captureLost = -1;
};

// Ends whatever modal box or menu is open now; false when none is.
bool EndOpenBox()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    if (const std::vector<CWnd*> menus = CMenu::TrackedPopupWindows(); !menus.empty()) {
        menus.front()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
        return true;
    }
    if (CWnd* loop = CWnd::InnermostModalLoop()) {
        if (auto* dialog = dynamic_cast<CDialog*>(loop))
            dialog->EndDialog(IDCANCEL);
        else
            loop->EndModalLoop(IDCANCEL);
        return true;
    }
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialog->reject();
        return true;
    }
    return false;
}

} // namespace

// A window holding the capture (and with it the toolkit's mouse grab) opens each kind of box: while
// the box is open, the window has lost the capture with WM_CAPTURECHANGED and nothing grabs the
// mouse, but for a menu, which tracks the mouse itself.
TEST(ModalBoxes, EveryBoxEndsTheCaptureBeforeItShows)
{
    std::string error;
    HLANGMODULE module = LoadLanguageModuleFromText(kModule, "test", &error);
    ASSERT_NE(module, nullptr) << error;
    CResourceHandleScope scope(module);
    InstallWindowMessageBox();
    CHolder holder;
    ASSERT_TRUE(holder.Create("Holder", WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 200, 30}, &holder, 5));
    CWnd loopWindow;
    ASSERT_TRUE(loopWindow.Create("Loop", WS_POPUP, RECT{0, 0, 50, 50}, &holder));
    COLORREF custom[16] = {};
    LOGFONT font{};

    const struct
    {
        const char* name;
        std::function<void(CWnd* owner)> open;
        bool menu; // tracks the mouse itself
    } rows[] = {
        {"message box", [](CWnd* owner) { MessageBoxA(owner->GetSafeHwnd(), "Text", "Tavelor", MB_OK); }, false},
        {"dialog", [](CWnd* owner) { CDialog(500, owner).DoModal(); }, false},
        {"file dialog", [](CWnd* owner) { CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, nullptr, owner).DoModal(); }, false},
        {"open file", [](CWnd* owner) {
             char file[260] = "";
             OpenFileRequest request;
             request.owner = owner->GetSafeHwnd();
             request.file = file;
             request.fileSize = sizeof file;
             GetOpenFileName(&request);
         }, false},
        {"folder", [](CWnd* owner) {
             BrowseFolderRequest request;
             request.owner = owner->GetSafeHwnd();
             std::string folder;
             BrowseForFolder(request, folder);
         }, false},
        {"colour", [&](CWnd* owner) {
             CHOOSECOLORA request;
             request.hwndOwner = owner->GetSafeHwnd();
             request.lpCustColors = custom;
             ChooseColorA(&request);
         }, false},
        {"font", [&](CWnd* owner) {
             CHOOSEFONTA request;
             request.hwndOwner = owner->GetSafeHwnd();
             request.lpLogFont = &font;
             ChooseFontA(&request);
         }, false},
        {"a window's modal loop", [&](CWnd*) { loopWindow.RunModalLoop(); }, false},
        {"edit field's menu", [&](CWnd*) { emit qobject_cast<QWidget*>(edit.Field())->customContextMenuRequested(QPoint(2, 2)); }, false},
        {"menu", [](CWnd* owner) {
             CMenu menu;
             menu.CreatePopupMenu();
             menu.AppendMenu(MF_STRING, 10, "Item");
             menu.TrackPopupMenu(TPM_RETURNCMD, 20, 20, owner);
         }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        holder.SetCapture();
        ASSERT_EQ(QWidget::mouseGrabber(), holder.Widget());
        holder.captureLost = 0;
        SSeen seen;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (seen.open)
                return;
            seen.capture = CWnd::GetCapture();
            seen.grabber = QWidget::mouseGrabber();
            seen.captureLost = holder.captureLost;
            seen.open = EndOpenBox();
        });
        look.start(5);
        row.open(&holder);
        look.stop();
        ASSERT_TRUE(seen.open) << "no box was open";
        EXPECT_EQ(seen.captureLost, 1) << "the window was not told it lost the capture";
        EXPECT_NE(seen.capture, &holder);
        EXPECT_NE(seen.grabber, holder.Widget());
        if (!row.menu) {
            EXPECT_EQ(seen.capture, nullptr);
            EXPECT_EQ(seen.grabber, nullptr);
        }
        ReleaseCapture();
    }
    holder.DestroyWindow();
    SetMessageBoxHook([](void*, const char*, const char*, UINT) { return IDOK; });
    FreeLanguageModule(module);
}
