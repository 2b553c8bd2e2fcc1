/*
 * Turns pointer positions during a drag into a scroll direction and a timer: At starts the timer
 * at an edge, Tick hands out the direction, Stop returns to idle.
 */
#include "Main/ui/controls/DragEdgeScroll.h"

namespace {

constexpr UINT kFirstDelay = 400;
constexpr UINT kRepeatDelay = 220;

} // namespace

void CDragEdgeScroll::At(CWnd& view, POINT point)
{
    RECT client{};
    view.GetClientRect(&client);
    int direction = 0;
    if (point.y >= 0 && point.y < kInset)
        direction = -1;
    else if (point.y >= client.bottom - kInset && point.y < client.bottom)
        direction = 1;
    if (!direction) {
        Stop(view);
        return;
    }
    // Moves inside the band leave a running timer alone; restarting it each time would keep
    // postponing the tick.
    if (!m_direction) {
        m_first = true;
        view.SetTimer(m_timer, kFirstDelay);
    }
    m_direction = direction;
}

void CDragEdgeScroll::Stop(CWnd& view)
{
    if (m_direction)
        view.KillTimer(m_timer);
    m_direction = 0;
    m_first = true;
}

int CDragEdgeScroll::Tick(CWnd& view)
{
    if (!m_direction) {
        Stop(view);
        return 0;
    }
    if (m_first) {
        m_first = false;
        // SetTimer with the same id replaces the longer first wait.
        view.SetTimer(m_timer, kRepeatDelay);
    }
    return m_direction;
}
