/*
 * Puts RGB and YUV pictures into a window by bringing each to plain RGB pixels and handing those
 * to PresentPixels through Present. Show chooses the path by the picture's kind: RGB goes to
 * CopyToPrimary or BlitImage, YUY2 to BlitYuvSurface or ShowOverlay, and planar YUV is first
 * converted into the caller's surface picture. Two things outlive a call: the scratch picture that
 * BlitImage scales into, and the last overlay frame, which ShowOverlay stores and PaintColorKey
 * draws again. ReleaseSurfaces drops both. RGB paths report failure by result code or silently,
 * while the YUY2 paths raise EMyDDrawError.
 */
#include "Main/core/display/DDrawDisplay.h"

#include "Main/core/display/SurfaceImage.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/io/Trace.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/MyError.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

namespace {

// The scratch picture of scaled blits is kept while the asked size stays within this margin below
// its own, so that frames of slightly changing size do not remake it.
constexpr int kScratchMargin = 40;

RECT WholeOf(const CImageBase* p) { return RECT{0, 0, p->width, p->height}; }

} // namespace

// The last overlay frame, as RGB, and where it stands in the window.
struct CDDrawDisplay::Overlay
{
    // Already scaled to the destination's size, so repainting needs no source rectangle. Null
    // until an overlay has been shown and again after ReleaseSurfaces.
    std::unique_ptr<CRasterImage> frame;
    // In client coordinates, after the cut at the screen's edge; it means something only while
    // frame is set.
    RECT destination{};
};

CDDrawDisplay::CDDrawDisplay(HWND__* window, DWORD) : window(window), m_overlay(std::make_unique<Overlay>())
{
    // A null window passes on purpose: such a display can still make surface pictures, and Present
    // answers E_FAIL for it.
    if (!EnsureUiApplication() || (window && !IsWindow(window)))
        throw EMyDDrawError();
    RegisterSurfaceOperations();
    ReadScreenFormat();
}

// The scratch picture is a raw owning pointer, so it has to be deleted here; the overlay goes with
// its unique_ptr.
CDDrawDisplay::~CDDrawDisplay() { ReleaseSurfaces(); }

void CDDrawDisplay::ReadScreenFormat()
{
    // Windows are composed in 32-bit pixels whatever the screen's own depth.
    screenBpp = 32;
    screenWidth = GetSystemMetrics(SM_CXSCREEN);
    screenHeight = GetSystemMetrics(SM_CYSCREEN);
}

void CDDrawDisplay::RestoreSurfaces()
{
    // Surfaces in memory are never lost, so there is nothing to restore and the scratch picture
    // stays valid.
}

void CDDrawDisplay::ReleaseSurfaces()
{
    delete scratch;
    // BlitImage tests this pointer for reuse and the destructor comes through here again, so it
    // must not keep the deleted address.
    scratch = nullptr;
    m_overlay->frame.reset();
}

// systemMemory counts for the two RGB kinds only; the YUV kinds take their caps from the kind
// itself. An unknown kind gives null, like a surface that cannot be made.
CImageBase* CDDrawDisplay::CreateSurfaceImage(int width, int height, int bits, int systemMemory, int kind)
{
    switch (kind) {
    case eImageRaster:
    case eImageSurface: {
        std::uint32_t caps = systemMemory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_OFFSCREENPLAIN;
        auto surface = std::make_unique<SDisplaySurface>(width, height, bits > 0 ? bits : screenBpp, caps, 0);
        if (!surface->IsValid())
            return nullptr;
        return new CSurfaceImage(std::move(surface));
    }
    case eImageYuy2Surface:
    case eImageYuy2Overlay:
    case eImageYv12Overlay: {
        std::uint32_t caps = kind == eImageYuy2Surface ? DDSCAPS_OFFSCREENPLAIN : DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
        std::uint32_t fourCC = kind == eImageYv12Overlay ? kFourCCYv12 : kFourCCYuy2;
        auto surface = std::make_unique<SDisplaySurface>(width, height, 16, caps, fourCC);
        if (!surface->IsValid())
            return nullptr;
        auto* picture = new CYuvSurfaceImage(std::move(surface));
        // One class serves all three YUV kinds, and Show tells a surface from an overlay by this
        // field alone.
        picture->kind = static_cast<eImageKind>(kind);
        return picture;
    }
    default:
        return nullptr;
    }
}

// The last step of the showing paths. The source rectangle is in the picture's own pixels and
// width x height is the size on the window, so a difference between the two is what scales. The
// picture must be RGB already, as nothing is converted here.
int CDDrawDisplay::Present(CImageBase* rgb, int x, int y, const RECT& source, int width, int height)
{
    std::uint8_t* bits = nullptr;
    if (!window || rgb->Lock(&bits) != S_OK || !bits)
        return E_FAIL;
    BOOL shown = PresentPixels(window, x, y, width, height, bits, rgb->width, rgb->height, rgb->pitch, rgb->bpp, source);
    rgb->Unlock();
    return shown ? S_OK : E_FAIL;
}

int CDDrawDisplay::Show(CImageBase* picture, int x, int y, CImageBase* via, const RECT* sourceRect, int width,
                        int height)
{
    if (!picture)
        return 0;
    RestoreSurfaces();
    switch (picture->kind) {
    case eImageRaster:
        // An in-memory picture goes up whole and unscaled: the source rectangle and size are not
        // used, and the answer is 0 whatever happened to the drawing.
        CopyToPrimary(picture, x, y, nullptr);
        return 0;
    case eImageSurface:
        // The kind alone vouches for the class in this cast, so a picture must not carry
        // eImageSurface unless it is a CSurfaceImage. The YUY2 cases below rest on the same rule.
        return BlitImage(static_cast<CSurfaceImage*>(picture), x, y, sourceRect, width, height);
    case eImageYuv: {
        auto* yuv = dynamic_cast<CYUV*>(picture);
        if (!via || !yuv)
            return picture->kind;
        RECT whole = WholeOf(picture);
        // Without a rectangle the blit would take the whole of via. For a 704x480 picture in a
        // 720x576 via, this limits it to 704x480 and leaves the unused margin off the window.
        if (!sourceRect && (via->width != picture->width || via->height != picture->height))
            sourceRect = &whole;
        int level = CCpuInfo().level;
        if (auto* yuvVia = dynamic_cast<CYuvSurfaceImage*>(via)) {
            ConvertYuvToYuy2(level, yuvVia, yuv);
            // The size -1, -1 means unscaled: for a planar picture the caller's width and height
            // have no effect on any of these routes.
            if (yuvVia->kind == eImageYuy2Surface)
                return BlitYuvSurface(yuvVia, x, y, sourceRect, -1, -1);
            return ShowOverlay(yuvVia, x, y, sourceRect, -1, -1);
        }
        if (auto* rgbVia = dynamic_cast<CSurfaceImage*>(via)) {
            ConvertYuvToRgb(level, rgbVia, yuv);
            return BlitImage(rgbVia, x, y, sourceRect, -1, -1);
        }
        return picture->kind;
    }
    case eImageYuy2Surface:
        return BlitYuvSurface(static_cast<CYuvSurfaceImage*>(picture), x, y, sourceRect, width, height);
    case eImageYuy2Overlay:
    case eImageYv12Overlay:
        return ShowOverlay(static_cast<CYuvSurfaceImage*>(picture), x, y, sourceRect, width, height);
    default:
        return picture->kind;
    }
}

int CDDrawDisplay::BlitImage(CSurfaceImage* picture, int x, int y, const RECT* sourceRect, int width, int height)
{
    if (!picture)
        return E_FAIL;
    RECT source = sourceRect ? *sourceRect : WholeOf(picture);
    if (width < 1 || height < 1) {
        width = source.right - source.left;
        height = source.bottom - source.top;
    }
    // A picture of another depth skips the scratch picture, and Present does the scaling too.
    if (picture->bpp != screenBpp)
        return Present(picture, x, y, source, width, height); // drawn stretched, as the fallback does
    CSurfaceImage* shown = picture;
    bool scaled = width != source.right - source.left || height != source.bottom - source.top;
    if (scaled) {
        // Scratch is made 40 larger than asked each way. One made for 640x480 is 680x520 and
        // serves widths 640 to 680 with heights 480 to 520; a width of 639 or 681 remakes it.
        bool fits = scratch && scratch->width >= width && scratch->width <= width + kScratchMargin &&
                    scratch->height >= height && scratch->height <= height + kScratchMargin;
        if (!fits) {
            delete scratch;
            scratch = static_cast<CSurfaceImage*>(
                CreateSurfaceImage(width + kScratchMargin, height + kScratchMargin, screenBpp, 0, eImageSurface));
            // The old scratch is gone by now and the pointer is null, so the next scaled blit
            // simply tries again.
            if (!scratch)
                return E_OUTOFMEMORY;
        }
        RECT target{0, 0, width, height};
        scratch->Blit(picture, &target, &source);
        shown = scratch;
        // The scaled picture fills only the top left corner of scratch; the rest may hold pixels
        // of earlier, larger blits and must not be shown.
        source = target;
    }
    int result = Present(shown, x, y, source, width, height);
    if (result != S_OK)
        TraceMessage(0, "DDraw Error: %x\n", static_cast<unsigned>(result));
    return result;
}

void CDDrawDisplay::CopyToPrimary(CImageBase* picture, int x, int y, const RECT* rect)
{
    if (!picture || picture->IsYuvImage())
        return;
    // Owns the converted copy until Present has returned, since rgb may point into it.
    std::unique_ptr<CRasterImage> converted;
    CImageBase* rgb = picture;
    if (picture->bpp != screenBpp) {
        converted = ConvertToBpp(picture, screenBpp);
        if (!converted)
            return;
        rgb = converted.get();
    }
    RECT source = rect ? *rect : WholeOf(rgb);
    Present(rgb, x, y, source, source.right - source.left, source.bottom - source.top);
}

// Answers 0 or raises EMyDDrawError; no failure comes back as a code.
int CDDrawDisplay::BlitYuvSurface(CYuvSurfaceImage* picture, int x, int y, const RECT* sourceRect, int width, int height)
{
    if (!picture)
        throw EMyDDrawError();
    RECT source = sourceRect ? *sourceRect : WholeOf(picture);
    if (width < 1 || height < 1) {
        width = source.right - source.left;
        height = source.bottom - source.top;
    }
    // The video hardware converted while blitting; here our own kernel does.
    CRasterImage rgb(picture->width, picture->height, 32);
    // The whole picture is converted, even for a small source rectangle, so that the rectangle's
    // coordinates hold unchanged in the RGB copy.
    if (!rgb.pixels || !ConvertYuy2ToRgb(picture, &rgb) || Present(&rgb, x, y, source, width, height) != S_OK)
        throw EMyDDrawError();
    return 0;
}

int CDDrawDisplay::ShowOverlay(CYuvSurfaceImage* picture, int x, int y, const RECT* sourceRect, int width, int height)
{
    if (!picture || !window)
        throw EMyDDrawError();
    RECT source = sourceRect ? *sourceRect : WholeOf(picture);
    if (width < 1 || height < 1) {
        width = source.right - source.left;
        height = source.bottom - source.top;
    }
    // The destination stops at the screen's edge.
    CWnd* wnd = IsUiThread() ? CWnd::FromHandle(window) : nullptr;
    // Off the UI thread there is no window object to map the corner with, so the size stays uncut.
    // With a screen 1920 wide and the corner at screen x 1800, a width of 320 becomes 120.
    if (wnd && screenWidth > 0 && screenHeight > 0) {
        POINT corner{x, y};
        wnd->ClientToScreen(&corner);
        width = std::min(width, screenWidth - corner.x);
        height = std::min(height, screenHeight - corner.y);
    }
    // Nothing is left when the corner lies beyond the right or bottom edge. That counts as
    // success, and the frame kept from before stays.
    if (width < 1 || height < 1)
        return 0;
    auto rgb = std::make_unique<CRasterImage>(picture->width, picture->height, 32);
    if (!rgb->pixels || !ConvertYuy2ToRgb(picture, rgb.get()) || Present(rgb.get(), x, y, source, width, height) != S_OK)
        throw EMyDDrawError();
    // Kept so that painting the key colour shows the overlay again, as the hardware would.
    RECT target{x, y, x + width, y + height};
    auto frame = std::make_unique<CRasterImage>(width, height, 32);
    // Frame and destination are replaced together and only on success, so they always belong to
    // each other. The overlay is on the window by now, so a failed copy raises nothing.
    if (frame->pixels && ConvertImage(frame.get(), nullptr, rgb.get(), &source)) {
        m_overlay->frame = std::move(frame);
        m_overlay->destination = target;
    }
    return 0;
}

void CDDrawDisplay::PaintColorKey(CDC* dc)
{
    if (!dc || !window)
        return;
    // The key colour goes down first and the frame over it. Off the UI thread the fill is left
    // out, but the kept frame is still drawn.
    if (CWnd* wnd = IsUiThread() ? CWnd::FromHandle(window) : nullptr) {
        RECT client;
        wnd->GetClientRect(&client);
        dc->FillSolidRect(client, kOverlayColorKey);
    }
    if (CRasterImage* frame = m_overlay->frame.get()) {
        const RECT& d = m_overlay->destination;
        dc->DrawPixels(d.left, d.top, d.right - d.left, d.bottom - d.top, frame->pixels, frame->width, frame->height,
                       frame->pitch, frame->bpp, 0, 0, frame->width, frame->height);
    }
}

int CDDrawDisplay::BlitImageFitted(CImageBase* picture, int x, int y, int boxWidth, int boxHeight, int aspectWidth,
                                   int aspectHeight, RECT* placed)
{
    if (!picture)
        return 0;
    // One zero is enough to replace both sides, so a box of 300 x 0 becomes the picture's full
    // size. The aspect size below follows the same rule.
    if (boxWidth == 0 || boxHeight == 0) {
        boxWidth = picture->width;
        boxHeight = picture->height;
    }
    if (aspectWidth == 0 || aspectHeight == 0) {
        aspectWidth = picture->width;
        aspectHeight = picture->height;
    }
    RECT r{};
    FitRect(aspectWidth, aspectHeight, boxWidth, boxHeight, &r);
    int result = 0;
    if (picture->kind == eImageRaster) {
        // Show puts an in-memory picture unscaled; fitted means scaled to the box.
        std::unique_ptr<CRasterImage> converted;
        CImageBase* rgb = picture;
        if (picture->bpp != screenBpp) {
            converted = ConvertToBpp(picture, screenBpp);
            if (!converted)
                return 0;
            rgb = converted.get();
        }
        // The fitted rectangle is relative to the box, so the box's corner is added here and
        // below; `placed` gets it without that offset.
        result = Present(rgb, x + r.left, y + r.top, WholeOf(rgb), r.right - r.left, r.bottom - r.top);
    } else {
        // No via is passed, so a planar YUV picture is not drawn and its kind comes back as the
        // result.
        result = Show(picture, x + r.left, y + r.top, nullptr, nullptr, r.right - r.left, r.bottom - r.top);
    }
    // Filled in even when the drawing failed, but left untouched by the early returns above.
    if (placed)
        *placed = r;
    return result;
}
