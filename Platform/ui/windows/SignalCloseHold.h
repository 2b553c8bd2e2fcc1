#pragma once

// While one is open, a termination signal's close (UiApplication.h) goes on dismissing the menus and
// dialogs over the main window but never tells every loop to end at once: a long operation on the
// UI thread that has been asked to stop (a movie being written) ends in its own time and says how,
// and the window is closed after. Scopes nest; UI thread only.
class CSignalCloseHold
{
public:
    CSignalCloseHold();
    ~CSignalCloseHold();
    CSignalCloseHold(const CSignalCloseHold&) = delete;
    CSignalCloseHold& operator=(const CSignalCloseHold&) = delete;

    // Whether any is open.
    static bool Held();
};
