#pragma once

// The picture area of the player control bar: the engine's frames are drawn into it, and a repaint
// shows the last frame again centred, with black around it.

#include "Platform/ui/windows/Wnd.h"

#include <memory>

class CDDrawDisplay;
class CPlayerControlBar;

class CPlayerDisplayWnd : public CWnd
{
public:
    explicit CPlayerDisplayWnd(CPlayerControlBar* bar);
    ~CPlayerDisplayWnd() override;

    // The frame's rectangle last shown (empty when the area is all black).
    RECT GetFrameRect() const { return m_frameRect; }

protected:
    virtual void OnDraw();
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    // The video's menu: the video area at its size or twice it, and a snapshot.
    void OnRButtonDown(UINT flags, POINT point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CPlayerControlBar* m_bar;
    std::unique_ptr<CDDrawDisplay> m_display;
    RECT m_frameRect{0, 0, 0, 0};
};
