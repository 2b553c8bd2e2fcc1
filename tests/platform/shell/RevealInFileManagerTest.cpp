#include "Platform/shell/RevealInFileManager.h"
#include "Platform/shell/ShellOpen.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string g_opened;

// A dbus-send on PATH that writes its arguments, one a line, and ends with the status.
void StubDbusSend(const CTempFolder& folder, int status)
{
    const std::string script = folder.Path("bin/dbus-send");
    ::mkdir(folder.Path("bin").c_str(), 0755);
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << folder.Path("args") << "\nexit "
                          << status << "\n";
    ::chmod(script.c_str(), 0755);
}

// An xdg-open on PATH that ends with the status, as it does when nothing opens the path (3, 4).
void StubXdgOpen(const CTempFolder& folder, int status)
{
    const std::string script = folder.Path("bin/xdg-open");
    ::mkdir(folder.Path("bin").c_str(), 0755);
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" > " << folder.Path("opened") << "\nexit " << status << "\n";
    ::chmod(script.c_str(), 0755);
}

} // namespace

TEST(RevealInFileManager, AsksTheFileManagerOverTheBusElseOpensTheFolder)
{
    EXPECT_EQ(FileUri("/a b/c,d/é.jpg"), "file:///a%20b/c%2Cd/%C3%A9.jpg");

    CTempFolder folder;
    CScopedEnv path("PATH", (folder.Path("bin") + ":/usr/bin:/bin").c_str());
    const ShellOpenHook previous = SetShellOpenHook([](const char* opened) {
        g_opened = opened;
        return 1;
    });

    StubDbusSend(folder, 0);
    g_opened.clear();
    EXPECT_EQ(RevealInFileManager("/photos/a,b.jpg"), 1);
    std::ifstream in(folder.Path("args"));
    const std::string args((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(args.find("--dest=org.freedesktop.FileManager1\n"), std::string::npos) << args;
    EXPECT_NE(args.find("org.freedesktop.FileManager1.ShowItems\narray:string:file:///photos/a%2Cb.jpg\nstring:\n"),
              std::string::npos)
        << args;
    EXPECT_TRUE(g_opened.empty());

    // No file manager on the bus: the folder opens instead.
    StubDbusSend(folder, 1);
    EXPECT_EQ(RevealInFileManager("/photos/a,b.jpg"), 1);
    EXPECT_EQ(g_opened, "/photos");
    EXPECT_EQ(RevealInFileManager(""), 0);
    SetShellOpenHook(previous);
}

// With neither a file manager on the bus nor a program xdg-open can hand the folder to, the call
// says it failed instead of pretending it showed the file.
TEST(RevealInFileManager, SaysSoWhenNothingAnswers)
{
    CTempFolder folder;
    CScopedEnv path("PATH", (folder.Path("bin") + ":/usr/bin:/bin").c_str());
    const ShellOpenHook previous = SetShellOpenHook(nullptr);
    StubDbusSend(folder, 1);
    const struct
    {
        int xdgStatus;
        int answer;
    } cases[] = {{0, 1}, {3, 0}, {4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdgStatus);
        StubXdgOpen(folder, c.xdgStatus);
        EXPECT_EQ(RevealInFileManager("/photos/a.jpg"), c.answer);
        std::ifstream in(folder.Path("opened"));
        std::string opened;
        std::getline(in, opened);
        EXPECT_EQ(opened, "/photos");
    }
    SetShellOpenHook(previous);
}
