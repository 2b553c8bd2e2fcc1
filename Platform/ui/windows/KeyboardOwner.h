#pragma once

// The window that takes the keys typed while one of the program's disabled windows has the
// keyboard: the user clicked a window that a long operation holds, and the keys go to the
// operation's popup, as the system sends them to the owned popup it activates in place of a
// disabled owner. Keys typed in enabled windows (a message box over the operation) stay theirs.
// UI thread only.

class CWnd;

// The window that takes those keys from now on; null ends it.
void SetKeyboardOwner(CWnd* window);
// Null when none.
CWnd* GetKeyboardOwner();
