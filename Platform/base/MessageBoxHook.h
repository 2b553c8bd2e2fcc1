#pragma once

// The system's message box. The window layer installs the real one; until then (and in tools
// and tests) a message goes to standard error as "caption: text". Thread-safe.

#include "Platform/base/WinTypes.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
// The second button (No, Cancel) is the default: Enter does not take the first.
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// owner is the window the box belongs to (null for none); answers the button pressed.
using MessageBoxHook = int (*)(void* owner, const char* text, const char* caption, UINT type);

// Installs the hook (null restores standard error) and answers the one before.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

int MessageBoxA(void* owner, const char* text, const char* caption, UINT type);
