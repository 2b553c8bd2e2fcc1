/*
 * Copies pixels of the screen or of one window into a new 32-bit picture that the caller then
 * owns. Both captures settle a rectangle, refuse an empty one, get a locked target, have its bits
 * filled, then unlock it and give it up. A null result stands for every failure, and the
 * unfinished picture is destroyed on the way out.
 */
#include "Main/core/ScreenCapture.h"

#include "Main/core/RasterImage.h"
#include "Main/core/SurfaceImage.h"

#include "Platform/ui/Screen.h"
#include "Platform/ui/Wnd.h"

#include <algorithm>
#include <memory>

namespace {

// A picture of the area's size at 32 bits: an in-memory one, or a surface picture.
std::unique_ptr<CImageBase> MakeTarget(int width, int height, int inMemory, std::uint8_t** bits, int* pitch)
{
    std::unique_ptr<CImageBase> picture;
    if (inMemory)
        picture = std::make_unique<CRasterImage>(width, height, 32);
    else
        picture = std::make_unique<CSurfaceImage>(
            std::make_unique<SDisplaySurface>(width, height, 32, DDSCAPS_OFFSCREENPLAIN, 0));
    // Success hands the picture back still locked, because the caller writes through bits; the
    // caller must unlock it before passing it on.
    if (picture->Lock(bits) != S_OK || !*bits)
        return nullptr;
    *pitch = picture->pitch;
    return picture;
}

} // namespace

CScreenCapture::CScreenCapture()
{
    screenWidth = GetSystemMetrics(SM_CXSCREEN);
    screenHeight = GetSystemMetrics(SM_CYSCREEN);
}

CImageBase* CScreenCapture::CaptureArea(const RECT* screenRect, int inMemory)
{
    RECT area = screenRect ? *screenRect : RECT{0, 0, screenWidth, screenHeight};
    // A negative left or top counts as 0.
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    // Measured after the clamping: left -10 and right 50 give a width of 50, not 60.
    int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return nullptr;
    std::uint8_t* bits = nullptr;
    int pitch = 0;
    auto picture = MakeTarget(width, height, inMemory, &bits, &pitch);
    if (!picture || !ReadScreenPixels(area, bits, pitch))
        return nullptr;
    picture->Unlock();
    return picture.release();
}

CImageBase* CScreenCapture::CaptureWindow(HWND__* window, const RECT* rect, int inMemory)
{
    CWnd* wnd = CWnd::FromHandle(window);
    if (!wnd)
        return nullptr;
    RECT client;
    wnd->GetClientRect(&client);
    RECT area = rect ? *rect : client;
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    // The right and bottom edges are cut too: in a client area 200 wide, a right edge of 300
    // becomes 200.
    area.right = std::min<LONG>(area.right, client.right);
    area.bottom = std::min<LONG>(area.bottom, client.bottom);
    int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return nullptr;
    std::uint8_t* bits = nullptr;
    int pitch = 0;
    auto picture = MakeTarget(width, height, inMemory, &bits, &pitch);
    if (!picture || !ReadWindowPixels(window, area, bits, pitch))
        return nullptr;
    picture->Unlock();
    return picture.release();
}
