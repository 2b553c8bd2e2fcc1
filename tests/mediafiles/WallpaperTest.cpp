#include "Platform/shell/Wallpaper.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Stand-ins for the desktops' tools: each writes its arguments, one per line, to calls.log.
void FakeTool(const CTempFolder& folder, const std::string& name, const std::string& extra = "")
{
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + folder.Path("calls.log") +
                         "'\necho --- >> '" + folder.Path("calls.log") + "'\n" + extra + "exit 0\n";
    std::string path = folder.Put(name, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

} // namespace

// Without a desktop that has a wallpaper setting the answer says so.
TEST(Wallpaper, NotSupportedHere)
{
    CScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
    std::string error;
    EXPECT_EQ(SetWallpaper("/tmp/x.bmp", 1, &error), 0);
    EXPECT_EQ(error, "Setting the wallpaper is not supported here.");
    EXPECT_EQ(SetWallpaper(nullptr, 1, &error), 0);
}

// Each desktop gets its own setting, with the path whole (blanks and all) and the style mapped.
TEST(Wallpaper, DesktopSettings)
{
    CTempFolder tools;
    FakeTool(tools, "gsettings");
    FakeTool(tools, "dbus-send");
    FakeTool(tools, "xfconf-query",
             "[ \"$3\" = -l ] && printf '/backdrop/screen0/monitor0/workspace0/last-image\\n/backdrop/other\\n'\n");
    CScopedEnv path("PATH", (tools.Path() + ":/usr/bin:/bin").c_str());
    const std::string picture = "/home/me/My Wall.BMP";
    struct SCase
    {
        const char* desktop;
        int style;
        const char* expected;
    };
    const SCase cases[] = {
        {"ubuntu:GNOME", 1,
         "set\norg.gnome.desktop.background\npicture-uri\nfile:///home/me/My%20Wall.BMP\n---\n"
         "set\norg.gnome.desktop.background\npicture-uri-dark\nfile:///home/me/My%20Wall.BMP\n---\n"
         "set\norg.gnome.desktop.background\npicture-options\ncentered\n---\n"},
        {"MATE", 0,
         "set\norg.mate.background\npicture-filename\n/home/me/My Wall.BMP\n---\n"
         "set\norg.mate.background\npicture-options\nwallpaper\n---\n"},
        {"XFCE", 2,
         "-c\nxfce4-desktop\n-l\n---\n"
         "-c\nxfce4-desktop\n-p\n/backdrop/screen0/monitor0/workspace0/last-image\n-s\n/home/me/My Wall.BMP\n---\n"
         "-c\nxfce4-desktop\n-p\n/backdrop/screen0/monitor0/workspace0/image-style\n-s\n3\n---\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.desktop);
        std::filesystem::remove(tools.Path("calls.log"));
        CScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
        std::string error;
        EXPECT_EQ(SetWallpaper(picture.c_str(), c.style, &error), 1) << error;
        EXPECT_EQ(CTempFolder::Get(tools.Path("calls.log")), c.expected);
    }
    std::filesystem::remove(tools.Path("calls.log"));
    CScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(SetWallpaper(picture.c_str(), 0, nullptr), 1);
    std::string call = CTempFolder::Get(tools.Path("calls.log"));
    EXPECT_NE(call.find("org.kde.PlasmaShell.evaluateScript"), std::string::npos);
    EXPECT_NE(call.find("file:///home/me/My%20Wall.BMP"), std::string::npos);
    EXPECT_NE(call.find("'FillMode', 3"), std::string::npos);
}
