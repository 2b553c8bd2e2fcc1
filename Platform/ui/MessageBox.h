#pragma once

// The message box of the window layer, behind the system's MessageBoxA.

#include "Platform/base/MessageBox.h"

// Makes MessageBoxA show a modal box on the UI thread (over the owner window, a CWnd handle, or the
// active window). A call from another thread, or without a display, answers as if cancelled.
void InstallWindowMessageBox();
