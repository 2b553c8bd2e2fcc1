/*
 * Blits a player's pictures onto one window through a display that is made for the first picture
 * and kept for those after it, and reports how large that window's client area is.
 */
#include "Main/sequence/playerwindow/PlayerPresenter.h"

#include "Main/core/display/DDrawDisplay.h"
#include "Platform/ui/windows/Wnd.h"

CPlayerPresenter::CPlayerPresenter(HWND__* window) : m_window(window) {}

// Defaulted here, where CDDrawDisplay is a complete type that unique_ptr can delete.
CPlayerPresenter::~CPlayerPresenter() = default;

void CPlayerPresenter::GetSize(int* width, int* height) const
{
    RECT client{0, 0, 0, 0};
    if (m_window)
        if (CWnd* wnd = CWnd::FromHandle(m_window))
            wnd->GetClientRect(&client);
    *width = client.right;
    *height = client.bottom;
}

void CPlayerPresenter::Present(CImageBase* picture, int x, int y, int width, int height)
{
    if (!m_window || !picture)
        return;
    if (!m_display)
        m_display = std::make_unique<CDDrawDisplay>(m_window, 8);
    // The box has the rectangle's own shape, so the picture fills it exactly.
    m_display->BlitImageFitted(picture, x, y, width, height, width, height, nullptr);
}
