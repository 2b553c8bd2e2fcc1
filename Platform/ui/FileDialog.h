#pragma once

// The open-file dialog, in the shape of the system's call: a double-NUL list of (description,
// patterns) pairs in, the chosen file in a caller's buffer out. With OFN_ALLOWMULTISELECT the buffer
// receives either one full path followed by a second NUL, or the folder followed by each chosen
// name and its NUL, and a final NUL.

#include "Platform/base/WinTypes.h"

#include <cstddef>

struct HWND__;

constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

struct OpenFileRequest
{
    HWND__* owner = nullptr;
    const char* filter = nullptr; // "description\0*.a;*.b\0...\0\0", or null for all files
    char* file = nullptr;         // receives the result; cleared first
    std::size_t fileSize = 0;     // bytes of `file`
    const char* initialFolder = nullptr;
    DWORD flags = 0;
};

// Shows the dialog on the UI thread. FALSE when cancelled, when the result does not fit the buffer,
// or when no dialog can be shown.
BOOL GetOpenFileName(OpenFileRequest* request);

// For runs without anyone to answer (tests): the hook stands for the dialog and answers as it would.
using OpenFileDialogHook = BOOL (*)(OpenFileRequest* request);
OpenFileDialogHook SetOpenFileDialogHook(OpenFileDialogHook hook);
