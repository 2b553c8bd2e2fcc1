#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/TerminationSignals.h"
#include "Platform/ui/windows/SignalCloseHold.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

// The main window of a program: closing destroys it, as the frame's own close does.
class CMainStub : public CWnd
{
public:
    int closes = 0;

protected:
    void OnClose() override
    {
        ++closes;
        DestroyWindow();
    }
};

} // namespace

// A desktop session ending while a menu runs its loop and a dialog runs another inside it: both
// are dismissed, innermost first, the main window outlives them, and only then is it closed.
TEST(SignalClose, NestedLoopsEndBeforeTheMainWindowCloses)
{
    CMainStub main;
    ASSERT_TRUE(main.Create("main", WS_VISIBLE, RECT{0, 0, 240, 200}, nullptr));
    AfxSetMainWnd(&main);
    CloseMainWindowOnSignals();
    CWnd menu;
    ASSERT_TRUE(menu.Create("menu", WS_POPUP | WS_VISIBLE, RECT{20, 20, 120, 120}, &main));

    std::vector<std::string> events;
    int dialogResult = -1;
    QDialog* open = nullptr;
    QTimer::singleShot(0, [&] {
        QDialog dialog;
        open = &dialog;
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        dialogResult = dialog.exec();
        open = nullptr;
        events.push_back(main.GetSafeHwnd() ? "dialog ended, main alive" : "dialog ended, main gone");
    });
    // Without the dismissal nothing would end the menu's loop: the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (open)
            open->done(-7);
        menu.EndModalLoop(-7);
    });
    guard.start(30000);
    const int menuResult = menu.RunModalLoop();
    guard.stop();
    events.push_back(main.GetSafeHwnd() ? "menu ended, main alive" : "menu ended, main gone");

    EXPECT_EQ(dialogResult, QDialog::Rejected);
    EXPECT_EQ(menuResult, IDCANCEL);
    EXPECT_EQ(events, (std::vector<std::string>{"dialog ended, main alive", "menu ended, main alive"}));
    // A hang guard only: the close is posted as soon as the loops have returned.
    EXPECT_TRUE(PumpMessagesUntil([&] { return main.closes == 1; }, 20000));
    EXPECT_EQ(main.GetSafeHwnd(), nullptr);
    menu.DestroyWindow();
    AfxSetMainWnd(nullptr);
}

// A UI thread held up in a long operation (the probing of a damaged file) never takes the signal:
// the program still ends, with the signal's exit status, after the grace of 5 s.
TEST(SignalCloseDeathTest, HeldUpThreadStillEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CloseMainWindowOnSignals();
            ::raise(SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(120));
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "did not take the termination signal");
}

// A signal that comes while the program is in its exit work (the last save) waits for that work
// however long it takes; once the work is done, a thread that still does not take the signal gets
// the grace again, and no more.
TEST(SignalCloseDeathTest, ExitWorkIsNeverCutShort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CloseMainWindowOnSignals();
            {
                CExitWork saving;
                ::raise(SIGTERM);
                std::this_thread::sleep_for(std::chrono::milliseconds(7500));
                std::fputs("saved whole\n", stderr);
            }
            std::this_thread::sleep_for(std::chrono::seconds(120));
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "saved whole\n[^\n]*did not take the termination signal");
}

namespace {

// A dialog over a long operation that winds down in its own time once asked to stop: while the
// operation runs it refuses the dismissals; after `needed` of them the operation has ended and the
// dialog ends itself with 42.
class CWindingDownDialog : public QDialog
{
public:
    explicit CWindingDownDialog(int needed)
        : m_needed(needed), m_hold(std::make_unique<CSignalCloseHold>())
    {
    }
    int dismissals = 0;

    void reject() override
    {
        if (++dismissals < m_needed)
            return;
        m_hold.reset();
        done(42);
    }

private:
    int m_needed;
    std::unique_ptr<CSignalCloseHold> m_hold;
};

} // namespace

// A logout's signal while a long operation holds the close and takes more than the rounds of
// dismissal to stop: the loops are not all ended at once (which would end the program with exit
// code 0 and no word); the operation's dialog ends as it does, then the main window is closed.
TEST(SignalClose, AHeldCloseWaitsForTheOperation)
{
    CMainStub main;
    ASSERT_TRUE(main.Create("main", WS_VISIBLE, RECT{0, 0, 240, 200}, nullptr));
    AfxSetMainWnd(&main);
    CloseMainWindowOnSignals();
    // Far more dismissals than the rounds before every loop is told to end (40, 50 ms apart).
    CWindingDownDialog dialog(60);
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { dialog.done(-7); });
    guard.start(30000);
    const int result = dialog.exec();
    guard.stop();
    EXPECT_EQ(result, 42) << "the dialog ended as the operation did, after " << dialog.dismissals << " dismissals";
    EXPECT_EQ(dialog.dismissals, 60);
    EXPECT_NE(main.GetSafeHwnd(), nullptr) << "the main window outlives the dialog";
    EXPECT_TRUE(PumpMessagesUntil([&] { return main.closes == 1; }, 20000));
    EXPECT_EQ(main.GetSafeHwnd(), nullptr);
    AfxSetMainWnd(nullptr);
}
