#pragma once

// Showing a file selected in the desktop's file manager: the file manager's D-Bus interface
// (org.freedesktop.FileManager1.ShowItems, asked through dbus-send without a shell), or, where no
// file manager answers on the session bus, its folder opened with xdg-open. UI thread; waits at
// most two seconds for the bus and three for xdg-open, and gives way at once to a termination
// signal (HelperProcess.h).

#include <string>

// 1 when the file manager was asked to show the file or its folder was opened; 0 for a null or
// empty path or when neither answered (no file manager on the bus, xdg-open failed).
int RevealInFileManager(const char* path);

// The file: address of a path, every byte but letters, digits, "-._~" and "/" percent-encoded
// (a comma would split dbus-send's array).
std::string FileUri(const std::string& path);
