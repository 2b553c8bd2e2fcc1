#pragma once

// The desktop's wallpaper, set through the desktop's own setting: GNOME, Unity, Budgie and
// Cinnamon through gsettings, MATE through gsettings, Xfce through xfconf-query, KDE Plasma through
// its shell's D-Bus script interface. The desktop is the one $XDG_CURRENT_DESKTOP names. The
// tools run without a shell, with the path as one argument, each waited for at most ten seconds and
// no longer once a termination signal came (HelperProcess.h). UI thread.

#include <string>

// How the picture covers the desktop.
enum eWallpaperStyle : int
{
    kWallpaperTile = 0,
    kWallpaperCentre = 1,
    kWallpaperStretch = 2, // any other value
};

// 1 when the desktop took the picture; 0 with the reason in `error` (when given): no path, a
// desktop without a wallpaper setting that this program knows ("Setting the wallpaper is not
// supported here."), or its tool failed.
int SetWallpaper(const char* path, int style, std::string* error);

// 1 when the desktop ($XDG_CURRENT_DESKTOP) is one whose wallpaper setting this program knows.
int IsWallpaperSupported();
