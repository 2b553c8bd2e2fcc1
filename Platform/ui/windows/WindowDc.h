#pragma once

// The device contexts over a window's pixels: the context of a WM_PAINT handler and the one that
// draws on a window's client area outside it. UI thread only.

#include "Platform/ui/drawing/Dc.h"

#include <memory>

class CWnd;
class QImage;

// The context of a WM_PAINT handler: erases the invalid area when asked, clips to it and marks it
// valid. rcPaint is the bounding rectangle of what is to be painted.
class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    bool IsBuffered() const override { return true; }
    RECT rcPaint{};

private:
    CWnd* m_window;
    std::unique_ptr<QImage> m_clientView; // the client part of the pixels, below a menu bar
};

// Draws on a window's client area outside WM_PAINT; shown when the context goes away.
class CClientDC : public CDC
{
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

private:
    CWnd* m_window;
    std::unique_ptr<QImage> m_clientView;
};
