#pragma once

// Where a long library operation on the UI thread (removing many media, cutting a video into
// scenes) says how far it has come and hears that the user cancelled. The shell hands in its
// progress window; the operation reports to it between steps, and that is where the window's
// waiting messages are handled.

#include <cstdint>

class IProgressReport
{
public:
    // Position of total: 1 go on, 0 once the user cancelled.
    virtual int SetPos(std::uint32_t position, std::uint32_t total) = 0;
    // The caption becomes the UI text of that number; with redraw the bar is drawn anew.
    virtual void SetTextId(int id, int redraw) = 0;

protected:
    ~IProgressReport() = default;
};
