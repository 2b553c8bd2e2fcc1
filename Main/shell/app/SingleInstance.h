#pragma once

// The single instance of the program: a later start hands its command line to the running one and
// ends; the running one raises its window and runs that command line as if it had been its own.
// Command lines that arrive before the frame is ready, or while the slideshow shows, wait in a queue
// and run once the frame can take them; none is dropped.

#include <functional>

struct HWND__;

// The window that receives UM_SECOND_INSTANCE (the main frame), how it is brought to the front, and
// whether it shows the slideshow now. A window given here with command lines already waiting gets
// UM_SECOND_INSTANCE posted at once. Null clears it (before the frame is destroyed). UI thread.
void SetHandOverWindow(HWND__* window, std::function<void()> raise, std::function<bool()> showingSlideshow);

// How the running window comes to the front for a later start: shown in front and active, a
// minimized window back in its state before; a maximized window stays maximized. UI thread.
void RaiseHandOverWindow(HWND__* window);

// The handler of UM_SECOND_INSTANCE (CMainFrame::OnSecondInstance; wParam must be 1): raises the
// window, then runs every waiting command line through CMediaApp's ProcessImportArgument and
// ProcessFileList, unless the slideshow shows: then they keep waiting and the frame calls this again
// when the slideshow ends. Answers how many ran. UI thread.
int RunHandedOverCommandLines();

// How many command lines wait. Any thread.
int HandedOverCount();

// Closes the instance channel at exit: later starts become the first instance.
void ReleaseSingleInstance();
