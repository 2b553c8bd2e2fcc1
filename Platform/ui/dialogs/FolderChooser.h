#pragma once

// The folder browser, in the shape of the system's call: a title and a start folder in, the chosen
// folder out. On the desktop's folder dialog, showing folders only.

#include "Platform/base/WinTypes.h"

#include <string>

struct HWND__;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;  // only folders of the file system (always so here)
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002; // no network places (none are offered here)
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x0200; // no button that makes a new folder

struct BrowseFolderRequest
{
    HWND__* owner = nullptr;
    const char* title = nullptr;
    UINT flags = BIF_RETURNONLYFSDIRS;
    const char* initialFolder = nullptr; // the folder shown first; the home folder when null or gone
};

// Shows the browser modally on the UI thread: true with the chosen folder (an absolute path
// without a final "/", except for "/" itself); false when cancelled or when no dialog can be shown
// (`folder` is then left alone).
bool BrowseForFolder(const BrowseFolderRequest& request, std::string& folder);

// For runs without anyone to answer (tests): the hook stands for the dialog and answers as it would.
using BrowseFolderHook = bool (*)(const BrowseFolderRequest& request, std::string& folder);
BrowseFolderHook SetBrowseFolderHook(BrowseFolderHook hook);
