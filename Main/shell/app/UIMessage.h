#pragma once

// A message of the language module in a message box with the program's caption.

#include "Platform/base/WinTypes.h"

class CWnd;

// The box over the owner (null: the active window) with UI text `textId` and the MB_ type; the
// button pressed. UI thread only.
int ShowUIMessage(CWnd* owner, UINT textId, UINT type);
