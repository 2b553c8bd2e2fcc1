#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr UINT UM_TEST = WM_USER + 1;
constexpr UINT UM_ASK = WM_USER + 2;

class QueueWnd : public CWnd
{
public:
    std::vector<std::pair<WPARAM, LPARAM>> received;
    std::atomic<int> asked{0};
    bool onUiThread = true;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == UM_TEST) {
            received.emplace_back(wParam, lParam);
            return 0;
        }
        if (message == UM_ASK) {
            onUiThread = onUiThread && IsUiThread();
            ++asked;
            return static_cast<LRESULT>(wParam * 2);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

// Posting from several workers at once loses no message and keeps each worker's order.
TEST(Messages, PostFromManyThreadsKeepsEachOrder)
{
    QueueWnd wnd;
    ASSERT_TRUE(wnd.Create("Queue", 0, RECT{0, 0, 10, 10}, nullptr));
    HWND handle = wnd.GetSafeHwnd();
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([=] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(PostMessage(handle, UM_TEST, static_cast<WPARAM>(t), i));
        });
    ASSERT_TRUE(PumpMessagesUntil([&] { return wnd.received.size() == size_t(kThreads * kEach); }, 20000));
    for (auto& w : workers)
        w.join();
    std::vector<LPARAM> next(kThreads, 0);
    for (auto [thread, sequence] : wnd.received) {
        ASSERT_LT(thread, WPARAM(kThreads));
        ASSERT_EQ(sequence, next[thread]) << "thread " << thread;
        ++next[thread];
    }
    wnd.DestroyWindow();
}

// A worker's SendMessage runs on the UI thread and returns the handler's answer.
TEST(Messages, SendFromWorkerWaitsForTheAnswer)
{
    QueueWnd wnd;
    ASSERT_TRUE(wnd.Create("Send", 0, RECT{0, 0, 10, 10}, nullptr));
    std::atomic<LRESULT> answer{-1};
    std::thread worker([&, handle = wnd.GetSafeHwnd()] { answer = SendMessage(handle, UM_ASK, 21, 0); });
    EXPECT_TRUE(PumpMessagesUntil([&] { return answer.load() != -1; }, 5000));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_TRUE(wnd.onUiThread);
    EXPECT_EQ(SendMessage(wnd.GetSafeHwnd(), UM_ASK, 4, 0), 8) << "direct from the UI thread";
    wnd.DestroyWindow();
}

// A worker that sends to a window which goes away before answering is released with 0.
TEST(Messages, SendToAWindowThatGoesAwayReturns)
{
    QueueWnd wnd;
    ASSERT_TRUE(wnd.Create("Gone", 0, RECT{0, 0, 10, 10}, nullptr));
    std::atomic<bool> posted{false};
    std::atomic<LRESULT> answer{-1};
    HWND handle = wnd.GetSafeHwnd();
    std::thread worker([&] {
        posted = true;
        answer = SendMessage(handle, UM_ASK, 21, 0);
    });
    while (!posted)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the worker post and wait
    wnd.DestroyWindow();
    EXPECT_TRUE(PumpMessagesUntil([&] { return answer.load() != -1; }, 5000));
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(wnd.asked.load(), 0);
    EXPECT_EQ(SendMessage(handle, UM_ASK, 1, 0), 0);
}

// The window layer's box answers as cancelled when asked from a worker thread, where it cannot show.
TEST(Messages, MessageBoxOffTheUiThread)
{
    MessageBoxHook before = SetMessageBoxHook(nullptr);
    InstallWindowMessageBox();
    int answer = 0;
    std::thread worker([&] { answer = MessageBoxA(nullptr, "Save?", "Warning", MB_YESNOCANCEL); });
    worker.join();
    EXPECT_EQ(answer, IDCANCEL);
    SetMessageBoxHook(before);
}

namespace {

class KeyWnd : public CWnd
{
public:
    std::vector<UINT> keys;

protected:
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override
    {
        keys.push_back(key);
        CWnd::OnKeyDown(key, repeat, flags);
    }
};

} // namespace

// An Escape that a child window leaves to the default goes up through its parents to the window,
// so that a workspace takes it wherever the focus rests; other keys stay where they were typed, and
// a window does not pass Escape on to its owner.
TEST(Messages, EscapeNoChildTakesGoesUpToTheParents)
{
    KeyWnd top;
    ASSERT_TRUE(top.Create("Top", 0, RECT{0, 0, 200, 200}, nullptr));
    KeyWnd middle;
    ASSERT_TRUE(middle.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}, &top));
    CWnd leaf;
    ASSERT_TRUE(leaf.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 50}, &middle));
    leaf.SendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_TRUE(middle.keys.empty());
    leaf.SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(middle.keys, std::vector<UINT>{VK_ESCAPE});
    EXPECT_EQ(top.keys, std::vector<UINT>{VK_ESCAPE});
    // A closed drop-down box has no use for it either.
    CComboBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{0, 60, 100, 200}, &middle, 5));
    box.AddString("one");
    box.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    box.SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(middle.keys, (std::vector<UINT>{VK_ESCAPE, VK_ESCAPE}));
    box.DestroyWindow();
    KeyWnd owned;
    ASSERT_TRUE(owned.Create("Owned", WS_POPUP, RECT{0, 0, 20, 20}, &top));
    owned.SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(top.keys, (std::vector<UINT>{VK_ESCAPE, VK_ESCAPE}));
    for (CWnd* w : {static_cast<CWnd*>(&owned), static_cast<CWnd*>(&leaf), static_cast<CWnd*>(&middle),
                    static_cast<CWnd*>(&top)})
        w->DestroyWindow();
}

// A box asked for by a window that is hidden (a dialog that made way for its progress) stands
// over the nearest shown window of its line, never over the hidden one.
TEST(Messages, MessageBoxOverTheNearestShownWindow)
{
    MessageBoxHook before = SetMessageBoxHook(nullptr);
    InstallWindowMessageBox();
    CWnd frame;
    ASSERT_TRUE(frame.Create("Frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr));
    CWnd dialog;
    ASSERT_TRUE(dialog.Create("Dialog", WS_POPUP | WS_VISIBLE, RECT{20, 20, 200, 150}, &frame));
    struct SCase
    {
        bool dialogShown;
        QWidget* expected;
    } cases[] = {{true, dialog.Widget()}, {false, frame.Widget()}};
    for (const SCase& c : cases) {
        dialog.ShowWindow(c.dialogShown ? SW_SHOW : SW_HIDE);
        QWidget* owner = nullptr;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                owner = box->parentWidget();
                shown = box->isVisible();
                static_cast<QDialog*>(box)->reject();
            }
        });
        MessageBoxA(dialog.GetSafeHwnd(), "The movie was saved.", "Tavelor", MB_OK);
        EXPECT_TRUE(shown);
        EXPECT_EQ(owner, c.expected) << "dialog shown: " << c.dialogShown;
    }
    dialog.DestroyWindow();
    frame.DestroyWindow();
    SetMessageBoxHook(before);
}
