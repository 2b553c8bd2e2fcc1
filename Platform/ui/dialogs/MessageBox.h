#pragma once

// The message box of the window layer, behind the system's MessageBoxA.

#include "Platform/base/MessageBoxHook.h"

// Makes MessageBoxA show a modal box on the UI thread (over the owner window, a CWnd handle, or the
// active window). A call from another thread, or without a display, answers as if cancelled.
void InstallWindowMessageBox();

// The system's warning beep (the type is a MB_ICON value or 0): the desktop's bell, or the hook
// when one is installed (tests count beeps with it). Answers TRUE. UI thread only.
BOOL MessageBeep(UINT type);
using MessageBeepHook = void (*)(UINT type);
// Installs the hook (null restores the bell) and answers the one before.
MessageBeepHook SetMessageBeepHook(MessageBeepHook hook);
