#include "Platform/shell/Wallpaper.h"

#include "Platform/base/HelperProcess.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <strings.h>

namespace {

constexpr const char* kNotSupported = "Setting the wallpaper is not supported here.";
constexpr int kToolLimitMs = 10000;

// Runs the program (found on PATH) with the arguments and waits for it: true when it exited 0. A
// desktop tool that has not answered within the limit is not going to.
bool Run(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    SHelperOptions options;
    options.limitMs = kToolLimitMs;
    options.captureOutput = output != nullptr;
    SHelperResult result = RunHelper(arguments, options);
    if (output)
        *output = std::move(result.output);
    return result.Succeeded();
}

bool DesktopIs(std::string_view desktops, std::string_view name)
{
    // A colon-separated list, such as "ubuntu:GNOME"; names compare without case.
    std::size_t start = 0;
    while (start <= desktops.size()) {
        std::size_t end = desktops.find(':', start);
        if (end == std::string_view::npos)
            end = desktops.size();
        std::string_view part = desktops.substr(start, end - start);
        if (part.size() == name.size() && ::strncasecmp(part.data(), name.data(), name.size()) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string FileUri(const std::string& path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-_.~", c)) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

bool SetGnomeLike(const char* schema, bool uriKey, const std::string& path, const char* option)
{
    const std::string value = uriKey ? FileUri(path) : path;
    const char* key = uriKey ? "picture-uri" : "picture-filename";
    if (!Run({"gsettings", "set", schema, key, value}))
        return false;
    // Newer GNOME keeps a second picture for its dark style; older ones have no such key.
    if (uriKey)
        Run({"gsettings", "set", schema, "picture-uri-dark", value});
    return Run({"gsettings", "set", schema, "picture-options", option});
}

bool SetXfce(const std::string& path, int style)
{
    std::string properties;
    if (!Run({"xfconf-query", "-c", "xfce4-desktop", "-l"}, &properties))
        return false;
    // Xfce keeps one picture per monitor and workspace: every "last-image" property takes it.
    const char* imageStyle = style == kWallpaperTile ? "2" : style == kWallpaperCentre ? "1" : "3";
    bool any = false;
    std::size_t start = 0;
    while (start < properties.size()) {
        std::size_t end = properties.find('\n', start);
        if (end == std::string::npos)
            end = properties.size();
        std::string property = properties.substr(start, end - start);
        start = end + 1;
        const std::string suffix = "/last-image";
        if (property.size() <= suffix.size() || property.compare(property.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string base = property.substr(0, property.size() - suffix.size());
        if (!Run({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", path}))
            return false;
        Run({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "/image-style", "-s", imageStyle});
        any = true;
    }
    return any;
}

bool SetKde(const std::string& path, int style)
{
    // Plasma's fill modes: 3 tiled, 6 centred, 0 stretched.
    const char* fillMode = style == kWallpaperTile ? "3" : style == kWallpaperCentre ? "6" : "0";
    std::string quoted;
    for (char c : FileUri(path))
        quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
    std::string script = "var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i]; "
                         "d.wallpaperPlugin = 'org.kde.image'; d.currentConfigGroup = "
                         "Array('Wallpaper', 'org.kde.image', 'General'); d.writeConfig('Image', '" +
                         quoted + "'); d.writeConfig('FillMode', " + fillMode + "); }";
    return Run({"dbus-send", "--session", "--type=method_call", "--dest=org.kde.plasmashell", "/PlasmaShell",
                "org.kde.PlasmaShell.evaluateScript", "string:" + script});
}

} // namespace

int IsWallpaperSupported()
{
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string_view desktops = current ? current : "";
    for (const char* name : {"GNOME", "Unity", "Budgie", "X-Cinnamon", "Cinnamon", "MATE", "XFCE", "KDE"})
        if (DesktopIs(desktops, name))
            return 1;
    return 0;
}

int SetWallpaper(const char* path, int style, std::string* error)
{
    auto fail = [error](const char* reason) {
        if (error)
            *error = reason;
        return 0;
    };
    if (!path || !*path)
        return fail("No picture was given for the wallpaper.");
    std::error_code ignored;
    std::string absolute = std::filesystem::absolute(path, ignored).string();
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view desktops = current ? current : "";
    bool done;
    if (DesktopIs(desktops, "GNOME") || DesktopIs(desktops, "Unity") || DesktopIs(desktops, "Budgie"))
        done = SetGnomeLike("org.gnome.desktop.background", true, absolute,
                            style == kWallpaperTile ? "wallpaper" : style == kWallpaperCentre ? "centered" : "stretched");
    else if (DesktopIs(desktops, "X-Cinnamon") || DesktopIs(desktops, "Cinnamon"))
        done = SetGnomeLike("org.cinnamon.desktop.background", true, absolute,
                            style == kWallpaperTile ? "wallpaper" : style == kWallpaperCentre ? "centered" : "stretched");
    else if (DesktopIs(desktops, "MATE"))
        done = SetGnomeLike("org.mate.background", false, absolute,
                            style == kWallpaperTile ? "wallpaper" : style == kWallpaperCentre ? "centered" : "stretched");
    else if (DesktopIs(desktops, "XFCE"))
        done = SetXfce(absolute, style);
    else if (DesktopIs(desktops, "KDE"))
        done = SetKde(absolute, style);
    else
        return fail(kNotSupported);
    return done ? 1 : fail("The desktop did not take the wallpaper.");
}
