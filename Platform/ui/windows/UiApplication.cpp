#include "Platform/ui/windows/UiApplication.h"

#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/TerminationSignals.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/SignalCloseHold.h"
#include "Platform/ui/windows/Wnd.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

CWnd* g_mainWindow = nullptr;
int g_signalPipe[2] = {-1, -1};
// The same bytes for the watchdog, which ends the program when the UI thread does not take them.
int g_watchPipe[2] = {-1, -1};
// How long a termination signal may wait for the UI thread, held up by a long operation (a damaged
// file's probing, a stuck device), before the program ends without closing its window.
constexpr int kSignalGraceMs = 5000;
// The event-loop depth of the running message loop; 0 outside it.
int g_messageLoopLevel = 0;

// Only async-signal-safe work here: one byte into each pipe, for the UI thread and the watchdog.
void OnTerminationSignal(int signal)
{
    NoteTerminationSignal(signal);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    [[maybe_unused]] const ssize_t watched = ::write(g_watchPipe[1], &byte, 1);
}

// A signal the UI thread has not begun to handle after the grace ends the program as the signal's
// default would: what the library saved as it went is kept, and the next start recovers as after
// a crash. While the program is in its exit work (closing, saving, releasing) it is already doing
// what the signal asks, and the grace starts again when that work ends.
void WatchTerminationSignals()
{
    for (;;) {
        pollfd wait{g_watchPipe[0], POLLIN, 0};
        if (::poll(&wait, 1, -1) <= 0)
            continue;
        char bytes[16];
        while (::read(g_watchPipe[0], bytes, sizeof bytes) > 0) {
        }
        const int sent = TerminationSignalsSent();
        for (int waited = 0; TerminationSignalsTaken() < sent; waited += 50) {
            if (ExitWorkRunning()) {
                waited = 0;
            } else if (waited >= kSignalGraceMs) {
                std::fprintf(stderr, "Tavelor: the window did not take the termination signal within %d s; ending now.\n",
                             kSignalGraceMs / 1000);
                std::fflush(stderr);
                ::_exit(128 + LastTerminationSignal());
            }
            ::poll(nullptr, 0, 50);
        }
    }
}

// The face names of the system's texts and skins, and faces Debian installs in their place.
void MapFontNames()
{
    const QStringList sans{"DejaVu Sans", "Liberation Sans", "WenQuanYi Micro Hei"};
    for (const char* face : {"Tahoma", "Arial", "Verdana", "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg",
                             "MS Shell Dlg 2", "Segoe UI"})
        QFont::insertSubstitutions(QString::fromLatin1(face), sans);
    QFont::insertSubstitutions("Times New Roman", {"Liberation Serif", "DejaVu Serif"});
    QFont::insertSubstitutions("Courier New", {"Liberation Mono", "DejaVu Sans Mono"});
    // Chinese faces of the system's language modules.
    for (const char* face : {"SimSun", "NSimSun", "SimHei", "Microsoft YaHei"})
        QFont::insertSubstitutions(QString::fromLatin1(face), {"WenQuanYi Micro Hei", "Noto Sans CJK SC"});
}

} // namespace

bool InitUiApplication(int& argc, char** argv)
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    new QApplication(argc, argv); // lives for the rest of the process
    MapFontNames();
    // Modules loaded from now on keep their dialog and menu templates for the windows.
    InstallTemplateReader();
    return true;
}

bool EnsureUiApplication()
{
    static int argc = 1;
    static char name[] = "tavelor";
    static char* argv[] = {name, nullptr};
    return InitUiApplication(argc, argv);
}

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int RunMessageLoop()
{
    const int outer = g_messageLoopLevel;
    g_messageLoopLevel = QThread::currentThread()->loopLevel() + 1;
    const int result = QApplication::exec();
    g_messageLoopLevel = outer;
    return result;
}

void PostQuitMessage(int exitCode) { QCoreApplication::exit(exitCode); }

bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Between looks at `done` the thread sleeps in its event loop: a message posted to it (a
    // worker's SendMessage) wakes it at once, and a timer brings the next look within a
    // millisecond. A sleep of 200 us after each pass woke it thousands of times a second, time
    // taken from the very worker it waits for when both share a processor.
    const bool sleeps = QAbstractEventDispatcher::instance() != nullptr;
    QTimer look;
    if (sleeps && !done())
        look.start(1);
    while (!done()) {
        qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        if (sleeps) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(std::min<qint64>(left, 10)));
        if (!done())
            QThread::usleep(200);
    }
    return true;
}

CWnd* AfxGetMainWnd() { return g_mainWindow; }

void AfxSetMainWnd(CWnd* window) { g_mainWindow = window; }

bool SetApplicationIcon(const char* picturePath)
{
    if (!EnsureUiApplication() || !picturePath)
        return false;
    QIcon icon(QString::fromUtf8(picturePath));
    if (icon.isNull() || icon.availableSizes().isEmpty())
        return false;
    QApplication::setWindowIcon(icon);
    return true;
}

namespace {

// Rounds of dismissing menus and dialogs, 50 ms apart, before every loop is told to end.
constexpr int kDismissRounds = 40;

// Ends the innermost menu, dialog or mouse tracking the way Escape would; `asked` is the window
// already sent a cancel, whose loop is then ended outright.
void DismissInnermost(HWND& asked)
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    } else if (QWidget* modal = QApplication::activeModalWidget(); modal && !dynamic_cast<CWndWidget*>(modal)) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    } else if (CWnd* window = CWnd::InnermostModalLoop()) {
        if (window->GetSafeHwnd() == asked) {
            window->EndModalLoop(IDCANCEL);
        } else {
            asked = window->GetSafeHwnd();
            window->PostMessage(WM_COMMAND, IDCANCEL);
        }
    } else if (CWnd::GetCapture()) {
        ReleaseCapture();
    }
}

// A signal that arrives while a menu or dialog runs its own loop must not destroy the main window
// under it: the loops are dismissed first, and the window is closed once they all returned.
void CloseWhenUnwound(int roundsLeft, HWND asked)
{
    if (QThread::currentThread()->loopLevel() > g_messageLoopLevel) {
        // While a hold is open (a long operation winding down) the loops over it are not ended
        // outright: every loop would end at once and the program with them, without a word; the
        // rounds count again from when the hold is released.
        if (CSignalCloseHold::Held()) {
            roundsLeft = kDismissRounds;
        } else if (roundsLeft == 0) {
            // A loop that ignores every cancel: all loops end, and nothing is destroyed under them.
            QCoreApplication::exit(0);
            return;
        }
        DismissInnermost(asked);
        QTimer::singleShot(50, [roundsLeft, asked] { CloseWhenUnwound(roundsLeft - 1, asked); });
        return;
    }
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->PostMessage(WM_CLOSE);
    else
        QCoreApplication::exit(0);
}

} // namespace

void CloseMainWindowOnSignals()
{
    if (g_signalPipe[0] >= 0 || !EnsureUiApplication())
        return;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (::pipe2(g_watchPipe, O_CLOEXEC | O_NONBLOCK) == 0)
        std::thread(WatchTerminationSignals).detach();
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        TakeTerminationSignals();
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        CloseWhenUnwound(kDismissRounds, nullptr);
    });
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    // Under a file-size limit a write past it fails with EFBIG, which the writer reports and
    // survives, instead of ending the program with its unsaved work.
    ::signal(SIGXFSZ, SIG_IGN);
}

CWnd* GetActiveModalWindow()
{
    auto* widget = dynamic_cast<CWndWidget*>(QApplication::activeModalWidget());
    return widget ? widget->Owner() : nullptr;
}
