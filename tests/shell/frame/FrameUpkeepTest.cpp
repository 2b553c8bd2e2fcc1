// The frame's upkeep commands in the started program: the welcome pages of the first launch, the
// welcome movie, the options sheet, the database dialog, the missing-file search, and a close that
// comes while one of their windows is open.

#include "Main/core/util/AppMessages.h"
#include "Main/shell/app/HTMLViewDlg.h"
#include "Main/shell/options/OptionPropertySheet.h"
#include "Main/shell/upkeep/DatabaseOptionPage.h"
#include "Main/shell/welcome/WelcomeSheet.h"
#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/dialogs/PropertySheet.h"
#include "tests/shell/start/StartedProgram.h"

#include <QTimer>

#include <filesystem>
#include <string>

namespace {

using FrameUpkeep = CStartedProgram;

// What a modal window of the frame was, once it ran: its caption and kind.
struct SModalSeen
{
    std::string caption;
    bool options = false;
    bool database = false;
};

// Sends the menu command and, inside its modal loop, notes the window and lets `act` end it.
SModalSeen RunCommand(CMainFrame* frame, UINT id, std::function<void(CWnd*)> act)
{
    SModalSeen seen;
    QTimer::singleShot(0, [&seen, act] {
        (void)PumpMessagesUntil([] { return GetActiveModalWindow() != nullptr; }, 2000);
        CWnd* window = GetActiveModalWindow();
        ASSERT_NE(window, nullptr);
        seen.caption = window->GetWindowText();
        seen.options = dynamic_cast<COptionPropertySheet*>(window) != nullptr;
        seen.database = dynamic_cast<CDatabaseOptionPage*>(window) != nullptr;
        act(window);
    });
    frame->SendMessage(WM_COMMAND, id);
    return seen;
}

void WaitForWelcomePages()
{
    EXPECT_TRUE(PumpMessagesUntil([] { return Witness().welcomePages > 0; }, 5000));
    PumpMessagesUntil([] { return false; }, 30);
}

} // namespace

// A cancelled first launch leaves no movie window and no watched folders; the Help menu's welcome
// item shows the movie over the frame; Tools > Options and Tools > Database open their windows,
// whose Help opens the program's help pages; the missing-file search of an empty library says that
// nothing is missing.
TEST_F(FrameUpkeep, MenuCommandsOpenTheirWindows)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    WaitForWelcomePages();
    EXPECT_EQ(Witness().welcomePages, 1);
    EXPECT_EQ(frame->WelcomeWindow(), nullptr) << "a cancelled first launch destroys the movie window";
    EXPECT_FALSE(std::filesystem::exists(DataPath("MediaDetect.cfg")));

    frame->SendMessage(WM_COMMAND, 1688);
    ASSERT_NE(frame->WelcomeWindow(), nullptr);
    EXPECT_TRUE(frame->WelcomeWindow()->IsWindowVisible());

    const SModalSeen options = RunCommand(frame, 1675, [](CWnd* window) {
        static_cast<CPropertySheet*>(window)->PressButton(PSBTN_HELP);
        static_cast<CDialog*>(window)->EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(options.options);
    EXPECT_EQ(options.caption, "Options");
    ASSERT_EQ(Witness().opened.size(), 1u) << "the sheet's Help";
    EXPECT_NE(Witness().opened[0].find("/HTML/"), std::string::npos);

    const SModalSeen database = RunCommand(frame, 1674, [](CWnd* window) {
        static_cast<CDialog*>(window)->EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(database.database);

    Witness().messages.clear();
    frame->SendMessage(UM_FIND_MISSING_FILES, static_cast<WPARAM>(-1), 0);
    ASSERT_EQ(Witness().messages.size(), 1u);
    EXPECT_EQ(Witness().messages[0].text, theApp.LoadUIString(11069));
}

// The close a signal asks for while the welcome pages are open ends them as cancelled and then
// closes the program in order.
TEST_F(FrameUpkeep, CloseDuringTheWelcomePages)
{
    Witness().welcome = [](CWelcomeSheet&) { GetMainFrame()->PostMessage(WM_CLOSE); };
    ASSERT_TRUE(Start());
    ASSERT_NE(GetMainFrame(), nullptr);
    WaitForWelcomePages();
    EXPECT_TRUE(PumpMessagesUntil([] { return GetMainFrame() == nullptr; }, 5000));
    EXPECT_FALSE(std::filesystem::exists(DataPath("MediaDetect.cfg"))) << "nothing set up";
    EXPECT_NE(Read(m_home.Path("trace.txt")).find("Exit: the main window closes"), std::string::npos);
}
