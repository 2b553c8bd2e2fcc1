#pragma once

// The nested loop of a modal mouse operation (tracking a rectangle, waiting for a drag to begin),
// in the shape of the system's GetMessage loops. While it runs, every mouse and keyboard message
// of the program is offered to the loop's filter first, addressed to the loop's window: mouse
// positions in that window's client coordinates, as if it had the mouse capture, and `pt` in
// screen coordinates. A message the filter takes goes nowhere else; one it leaves is delivered as
// usual. Timers, painting and posted messages are delivered as usual throughout. UI thread only.

#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <memory>

struct MSG
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    POINT pt{};
};

class CInputLoop
{
public:
    // Answers true when it takes the message.
    using Filter = std::function<bool(const MSG& message)>;

    explicit CInputLoop(CWnd* window);
    ~CInputLoop();
    CInputLoop(const CInputLoop&) = delete;
    CInputLoop& operator=(const CInputLoop&) = delete;

    // After `ms` on the layer's timer clock (the manual clock of tests included) the loop ends with
    // `code`. Before Run.
    void SetTimeout(UINT ms, int code);
    // Runs until Exit, until the window goes away, or, when the window held the mouse capture as the
    // loop began, until it no longer does. Answers Exit's code, or -1 when the loop ended otherwise.
    int Run(Filter filter);
    void Exit(int code);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
