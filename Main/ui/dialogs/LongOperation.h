#pragma once

// A long operation that handles the window's messages while it runs on the UI thread (a movie
// being written under its progress window). The windows it works in must stay until it ends: the
// main window's close, or a leaving of the full-window mode, waits for every one to end, and may
// ask them to stop first. Scopes nest; UI thread only.

#include "Platform/ui/windows/SignalCloseHold.h"

#include <functional>

class CLongOperation
{
public:
    // `stop` (may be empty) asks the operation to end early, as its own cancel would, without a
    // question; it must not end the operation's scope itself.
    explicit CLongOperation(std::function<void()> stop = {});
    ~CLongOperation();
    CLongOperation(const CLongOperation&) = delete;
    CLongOperation& operator=(const CLongOperation&) = delete;

    // Whether any operation runs.
    static bool Running();
    // Asks every running operation to stop.
    static void StopAll();

private:
    std::function<void()> m_stop;
    // A logout's signal asks it to stop and waits for it as the close does.
    CSignalCloseHold m_hold;
};
