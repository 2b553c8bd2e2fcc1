#pragma once

// The system's message box. The window layer installs the real one; until then (and in tools
// and tests) a message goes to standard error as "caption: text". Thread-safe.

#include "Platform/base/WinTypes.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr int IDOK = 1;

// owner is the window the box belongs to (null for none); answers the button pressed.
using MessageBoxHook = int (*)(void* owner, const char* text, const char* caption, UINT type);

// Installs the hook (null restores standard error) and answers the one before.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

int MessageBoxA(void* owner, const char* text, const char* caption, UINT type);
