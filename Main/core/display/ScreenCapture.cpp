/*
 * Copies pixels of the screen or of one window into a new 32-bit picture. Both public calls first
 * trim the wanted rectangle, then pass it with a reading function to the shared template, which
 * makes the picture, locks it, has it filled and unlocks it. Ownership leaves the template only
 * when the read succeeded.
 */
#include "Main/core/display/ScreenCapture.h"

#include "Main/core/display/SurfaceImage.h"
#include "Main/core/image/RasterImage.h"

#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/Wnd.h"

#include <algorithm>
#include <memory>

namespace {

// A new picture of the area's size at 32 bits (in memory, or a surface picture) filled by `read`
// (area, pixels, pitch); null for an empty area or a failed read.
template <class Read>
CImageBase* Capture(const RECT& area, int inMemory, Read read)
{
    int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<CImageBase> picture;
    if (inMemory)
        picture = std::make_unique<CRasterImage>(width, height, 32);
    else
        picture = std::make_unique<CSurfaceImage>(
            std::make_unique<SDisplaySurface>(width, height, 32, DDSCAPS_OFFSCREENPLAIN, 0));
    std::uint8_t* bits = nullptr;
    // A surface whose pixel block could not be made also ends here, since its picture then refuses
    // the lock.
    if (picture->Lock(&bits) != S_OK || !bits)
        return nullptr;
    bool filled = read(area, bits, picture->pitch);
    picture->Unlock();
    // After a failed read the picture is still owned here and is destroyed on return.
    return filled ? picture.release() : nullptr;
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
    return Capture(area, inMemory, ReadScreenPixels);
}

CImageBase* CScreenCapture::CaptureWindow(HWND__* window, const RECT* rect, int inMemory)
{
    CWnd* wnd = CWnd::FromHandle(window);
    if (!wnd)
        return nullptr;
    RECT client;
    wnd->GetClientRect(&client);
    RECT area = rect ? *rect : client;
    // With a client area of 800 x 600, {-10, 20, 900, 300} becomes {0, 20, 800, 300}, a picture of
    // 800 x 280. A rectangle wholly to the right, say from 850 to 900, ends with right 800 and a
    // width of -50, which gives null.
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, client.right);
    area.bottom = std::min<LONG>(area.bottom, client.bottom);
    return Capture(area, inMemory, [window](const RECT& r, void* bits, int pitch) {
        return ReadWindowPixels(window, r, bits, pitch);
    });
}
