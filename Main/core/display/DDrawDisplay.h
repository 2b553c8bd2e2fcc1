#pragma once

// Shows pictures in one window: RGB pictures and surface pictures, planar YUV through a surface
// picture, YUY2 surfaces and overlays. On this platform the "primary surface" is the window's client
// area and overlays are drawn into it; the operations keep their results and their fallbacks.
// A display is used by one thread at a time (the UI thread or a player's render thread).

#include "Platform/base/WinTypes.h"

#include <memory>
#include <vector>

struct HWND__;
class CDC;
class CImageBase;
class CRasterImage;
class CSurfaceImage;
class CYuvSurfaceImage;

constexpr DWORD DDSCL_NORMAL = 8;

// The key colour an overlay shows through: red 16, green 0, blue 16.
constexpr COLORREF kOverlayColorKey = 0x100010;

class CDDrawDisplay
{
public:
    // A display for the window, or, without one, a display that only makes surface pictures.
    // Raises EMyDDrawError when there is no display to draw on or the window does not exist.
    CDDrawDisplay(HWND__* window, DWORD cooperativeFlags);
    ~CDDrawDisplay();
    CDDrawDisplay(const CDDrawDisplay&) = delete;
    CDDrawDisplay& operator=(const CDDrawDisplay&) = delete;

    // Brings lost surfaces back; surfaces in memory are never lost.
    void RestoreSurfaces();
    void ReleaseSurfaces();

    // A new surface picture: kinds 0 and 1 RGB (bits <= 0 means the screen's depth), 3 a YUY2
    // surface, 4 a YUY2 overlay, 5 a YV12 overlay. Null when the surface cannot be made. The caller
    // owns it.
    CImageBase* CreateSurfaceImage(int width, int height, int bits, int systemMemory, int kind);

    // Puts any picture on the window at (x, y); a planar YUV picture needs a surface picture to go
    // through. Answers the operation's result, or the picture's kind when nothing could show it.
    int Show(CImageBase* picture, int x, int y, CImageBase* via, const RECT* sourceRect, int width, int height);
    // A surface picture (or its source rectangle) at (x, y), scaled to width x height (< 1: unscaled).
    int BlitImage(CSurfaceImage* picture, int x, int y, const RECT* sourceRect, int width, int height);
    // An in-memory RGB picture (or its rectangle) at (x, y), unscaled.
    void CopyToPrimary(CImageBase* picture, int x, int y, const RECT* rect);
    int BlitYuvSurface(CYuvSurfaceImage* picture, int x, int y, const RECT* sourceRect, int width, int height);
    // Raises EMyDDrawError when the overlay cannot be shown.
    int ShowOverlay(CYuvSurfaceImage* picture, int x, int y, const RECT* sourceRect, int width, int height);
    // Paints the client area in the key colour; the last overlay shown stays visible in it.
    void PaintColorKey(CDC* dc);
    // Fits the aspect size (0: the picture's) into the box (0: the picture's size) and shows the
    // picture there; the placed rectangle, relative to the box, goes to `placed` when given.
    // Called by the sequence player once it lands.
    int BlitImageFitted(CImageBase* picture, int x, int y, int boxWidth, int boxHeight, int aspectWidth,
                        int aspectHeight, RECT* placed);

    HWND__* window;
    DWORD caps = 0;
    CSurfaceImage* scratch = nullptr;
    int screenBpp = 32;
    int screenWidth = 0;
    int screenHeight = 0;

private:
    void ReadScreenFormat();
    int Present(CImageBase* rgb, int x, int y, const RECT& source, int width, int height);

    struct Overlay;
    std::unique_ptr<Overlay> m_overlay;
};
