// One start of the program as far as the single instance goes, for the two-process tests:
//   shell_instance_peer first N   the first instance: prints READY, then one line per action of
//                                 each command line handed over, and ends after N of them
//   shell_instance_peer second ARGS...   a later start: exits 0 once its command line was taken

#include "Main/core/util/AppMessages.h"
#include "Main/shell/app/CommandLine.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/app/SingleInstance.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"
#include "tests/shell/frame/RecordingTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_wanted = 0;
int g_received = 0;

void Print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class CFrame : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == UM_SECOND_INSTANCE && wParam == 1) {
            g_received += RunHandedOverCommandLines();
            if (g_received >= g_wanted)
                PostQuitMessage(0);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "first") == 0) {
        g_wanted = std::atoi(argv[2]);
        if (!EnsureUiApplication())
            return 2;
        if (theApp.EnsureSingleInstance() != 0)
            return 3;
        CRecordingTarget target(&Print);
        SetCommandLineTarget(&target);
        CFrame frame;
        frame.Create("frame", 0, RECT{0, 0, 10, 10}, nullptr);
        SetHandOverWindow(frame.GetSafeHwnd(), [] { Print("raise"); }, [] { return false; });
        Print("READY");
        int code = RunMessageLoop();
        SetHandOverWindow(nullptr, nullptr, nullptr);
        frame.DestroyWindow();
        ReleaseSingleInstance();
        return code;
    }
    if (argc >= 2 && std::strcmp(argv[1], "second") == 0) {
        const char* const* rest = argv + 1;
        theApp.commandLine = JoinCommandLine(argc - 1, rest);
        return theApp.EnsureSingleInstance() == 1 ? 0 : 4;
    }
    return 1;
}
