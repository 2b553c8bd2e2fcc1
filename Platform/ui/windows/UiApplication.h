#pragma once

// The window system's application: which thread is the UI thread, the message loop, and waits
// that keep messages flowing.

#include <functional>

// Starts the window system on the calling thread, which becomes the UI thread, maps the face names
// the program uses to installed fonts and installs the language modules' template reader
// (LanguageModule.h). Answers false when no display can be opened.
bool InitUiApplication(int& argc, char** argv);
// As InitUiApplication without a command line; true at once when it already runs.
bool EnsureUiApplication();
bool IsUiThread();

// Runs the message loop until PostQuitMessage; answers its exit code.
int RunMessageLoop();
void PostQuitMessage(int exitCode);

// Handles messages on the UI thread until `done` answers true or the time runs out; answers
// whether `done` did. This is the wait for a worker that may send messages to the UI thread.
bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs);

// The program's main window, null until the program sets it. UI thread only.
class CWnd;
CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* window);
// The window of the innermost modal loop the user works in (a modal dialog, a property sheet),
// null when none runs. UI thread only.
CWnd* GetActiveModalWindow();

// The picture every window of the program shows as its icon; false when it cannot be read.
bool SetApplicationIcon(const char* picturePath);

// From now on SIGTERM, SIGINT and SIGHUP close the program as the user would: the main window gets
// WM_CLOSE on the UI thread (the message loop ends when there is none). A UI thread that has not
// taken the signal within 5 s (held up in a long operation) does not hold the program: it ends at
// once with the signal's exit status (128 + the signal), unless the program is in its exit work
// (CExitWork, TerminationSignals.h), which always runs to its end. Call once, on the UI thread.
void CloseMainWindowOnSignals();
