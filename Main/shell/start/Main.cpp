// The program's entry: the window system, the application object's start-up, the message loop and
// the ordered release.

#include "Main/shell/app/CommandLine.h"
#include "Main/shell/app/MediaApp.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/UiApplication.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (!InitUiApplication(argc, argv)) {
        std::fputs("Tavelor: no display could be opened.\n", stderr);
        return 1;
    }
    InstallWindowMessageBox();
    CloseMainWindowOnSignals();
    theApp.commandLine = JoinCommandLine(argc, argv);
    int exitCode = theApp.exitCode;
    // A main window whose creation failed (the library in use elsewhere, a damaged database) is
    // gone already, and its request to end came before any loop ran to take it: without a window
    // the loop would wait for ever, holding the single-instance channel for later starts.
    if (theApp.InitInstance() && AfxGetMainWnd())
        exitCode = RunMessageLoop();
    else
        exitCode = theApp.exitCode;
    theApp.ExitInstance();
    return exitCode;
}
