/*
 * Draws pictures through a client device context that lives for one call. A YUV picture given to
 * PaintImageAt is first converted into a temporary 32-bit picture; nothing is drawn when the
 * window is not found or the conversion fails.
 */
#include "Main/core/display/WindowImagePainter.h"

#include "Main/core/display/DrawContextOnDC.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ImageDC.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/util/CpuInfo.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/Wnd.h"

void CWindowImagePainter::PaintImage(CImageBase* picture, int colour)
{
    CWnd* wnd = CWnd::FromHandle(window);
    if (!wnd)
        return;
    RECT client;
    wnd->GetClientRect(&client);
    CClientDC dc(wnd);
    CDrawContextOnDC context(&dc);
    // A client rectangle starts at (0, 0), so right and bottom serve as width and height.
    PaintImageCentered(picture, &context, client.right, client.bottom, colour);
}

void CWindowImagePainter::PaintImageAt(CImageBase* picture, int x, int y, const RECT* sourceRect)
{
    CWnd* wnd = CWnd::FromHandle(window);
    if (!wnd || !picture)
        return;
    CClientDC dc(wnd);
    CDrawContextOnDC context(&dc);
    if (!picture->IsYuvImage()) {
        DrawImageToDC(picture, &context, x, y, sourceRect);
        return;
    }
    CRasterImage rgb(picture->width, picture->height, 32);
    if (!rgb.pixels)
        return;
    int converted = 0;
    if (auto* yuv = dynamic_cast<CYUV*>(picture))
        converted = ConvertYuvToRgb(CCpuInfo().level, &rgb, yuv);
    else
        converted = ConvertYuy2ToRgb(picture, &rgb);
    // The temporary has the picture's own size, so the source rectangle applies to it unchanged.
    if (converted)
        DrawImageToDC(&rgb, &context, x, y, sourceRect);
}
