#pragma once

// Puts a player's pictures on a window for the player's owner (IPlayerOwner::GetPresentSize and
// Present): the window's client area is the area, and each picture is blitted scaled into its
// rectangle through a display of its own, made on the first picture. Used by one thread at a time,
// as the player calls it.

#include <memory>

struct HWND__;
class CDDrawDisplay;
class CImageBase;

class CPlayerPresenter
{
public:
    // window: where the pictures go (null: nowhere).
    explicit CPlayerPresenter(HWND__* window);
    ~CPlayerPresenter();
    CPlayerPresenter(const CPlayerPresenter&) = delete;
    CPlayerPresenter& operator=(const CPlayerPresenter&) = delete;

    // The client area's size (0 x 0 without a window). UI thread.
    void GetSize(int* width, int* height) const;
    void Present(CImageBase* picture, int x, int y, int width, int height);

private:
    HWND__* m_window;
    std::unique_ptr<CDDrawDisplay> m_display;
};
