/*
 * Keeps the off-screen pictures of a scrolled view and copies the frame picture to the window.
 * RecreateBackBuffers makes the display on first use and then both pictures, which exist together
 * or not at all. OnSize calls it for a new client size, and OnPaint calls it when a surface was
 * lost or drawing failed. Without a frame picture painting draws nothing.
 */
#include "Main/browser/views/ScrollBaseView.h"

#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/util/MyError.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <cstdlib>

CScrollBaseView::CScrollBaseView(std::uint32_t background, bool inVideoMemory)
    : backgroundColour(background), videoMemory(inVideoMemory)
{
}

CScrollBaseView::~CScrollBaseView()
{
    // The pictures go before the display that made them.
    frameBuffer.reset();
    backgroundBuffer.reset();
    display.reset();
}

BOOL CScrollBaseView::CreateView(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    ready = 0;
    const BOOL made = Create("", style, rect, parent, id);
    ready = 1;
    return made;
}

void CScrollBaseView::RecreateBackBuffers()
{
    // The display is made once and kept. If that fails the view has no pictures, and the next call
    // tries again.
    if (!display) {
        try {
            display = std::make_unique<CDDrawDisplay>(GetSafeHwnd(), DDSCL_NORMAL);
        } catch (const EMyError&) {
            return;
        }
    }
    RECT client{};
    GetClientRect(&client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    // A lost picture is dropped here so that the size test below cannot keep it.
    if (backgroundBuffer && backgroundBuffer->IsLost())
        backgroundBuffer.reset();
    if (frameBuffer && frameBuffer->IsLost())
        frameBuffer.reset();
    // A client 800 wide gets pictures 864 wide. They are kept while the client is 736 to 863 wide
    // and the height fits in the same way, which spares most steps of a resize from new surfaces.
    if (backgroundBuffer && frameBuffer && w < backgroundBuffer->width && h < backgroundBuffer->height &&
        w >= backgroundBuffer->width - kBufferTolerance && h >= backgroundBuffer->height - kBufferTolerance)
        return;
    // The preview stops before the pictures are replaced.
    StopPreview();
    frameBuffer.reset();
    backgroundBuffer.reset();
    auto make = [&]() {
        return std::unique_ptr<CSurfaceImage>(static_cast<CSurfaceImage*>(
            display->CreateSurfaceImage(w + kBufferMargin, h + kBufferMargin, 0, videoMemory ? 0 : 1, 0)));
    };
    frameBuffer = make();
    backgroundBuffer = make();
    if (!frameBuffer || !backgroundBuffer) {
        frameBuffer.reset();
        backgroundBuffer.reset();
        return;
    }
    ClearBackBuffer();
    // The frame starts as a copy of the cleared background, so a paint before the first
    // composition shows plain colour.
    frameBuffer->Blit(backgroundBuffer.get(), nullptr, nullptr);
}

void CScrollBaseView::ReleaseBackBuffers()
{
    frameBuffer.reset();
    backgroundBuffer.reset();
}

int CScrollBaseView::ResetView()
{
    RecreateBackBuffers();
    return 1;
}

void CScrollBaseView::SetScrollPos(int bar, int position, int redraw)
{
    SCROLLINFO info;
    // Only the position is marked as valid, so the bar's range and page size stay as they are.
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(GetSafeHwnd(), bar, &info, redraw);
}

void CScrollBaseView::ClearBackBuffer()
{
    if (backgroundBuffer)
        FillImageRect(backgroundBuffer.get(), 0, 0, backgroundBuffer->width, backgroundBuffer->height,
                      backgroundColour);
    backgroundDirty = 0;
}

void CScrollBaseView::ReleaseAll()
{
    frameBuffer.reset();
    backgroundBuffer.reset();
    display.reset();
}

void CScrollBaseView::OnPaint()
{
    CPaintDC dc(this);
    if (!frameBuffer)
        return;
    try {
        RECT client{};
        GetClientRect(&client);
        if (frameBuffer->IsLost() || (backgroundBuffer && backgroundBuffer->IsLost())) {
            RecreateBackBuffers();
            // New pictures hold only the background, so the derived view composes its content
            // before the copy below.
            Redraw();
        }
        // Both are tested again, since making the pictures anew may have failed.
        if (frameBuffer && display)
            display->BlitImage(frameBuffer.get(), 0, 0, &client, client.right, client.bottom);
    } catch (const EMyError&) {
        // Nothing shows this time; the next paint has new pictures.
        ReleaseAll();
        // ReleaseAll dropped the display too, so this starts from a new one.
        RecreateBackBuffers();
    }
}

void CScrollBaseView::OnSize(UINT, int cx, int cy)
{
    clientWidth = cx;
    clientHeight = cy;
    RecreateBackBuffers();
}

BOOL CScrollBaseView::OnMouseWheel(UINT flags, short delta, POINT)
{
    // The wheel is ignored while the left button is held.
    if (flags & MK_LBUTTON)
        return FALSE;
    // One notch is 120: a delta of 240 scrolls two lines up, -120 one line down, and 60 does
    // nothing.
    const int steps = std::abs(delta / 120);
    for (int i = 0; i < steps; ++i)
        SendMessage(WM_VSCROLL, delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    return FALSE;
}
