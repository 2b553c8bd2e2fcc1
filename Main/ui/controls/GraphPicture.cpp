/*
 * Shows one picture, handed over in memory or named by a path. SetPicture converts and shrinks at
 * once, while SetPictureFile just stores the path and leaves the loading to PaintTo. Both end in
 * m_picture, with m_owns telling whether Release may delete it, so the two fields must change
 * together.
 */
#include "Main/ui/controls/GraphPicture.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/ui/controls/PictureLoader.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/drawing/Dc.h"

// GetSysColor keeps red in the low byte and m_backColor keeps it in the high one; PaintTo swaps
// back before filling.
CGraphPicture::CGraphPicture(int shadowWidth)
    : m_backColor(SwapRedBlue(GetSysColor(COLOR_BTNFACE))), m_shadow(shadowWidth < 0 ? 0 : shadowWidth)
{
}

CGraphPicture::~CGraphPicture() { Release(); }

void CGraphPicture::Release()
{
    if (m_owns)
        delete m_picture;
    m_picture = nullptr;
}

void CGraphPicture::SetBackColor(std::uint32_t colour)
{
    m_backColor = colour & 0xFFFFFF;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

SIZE CGraphPicture::InnerSize() const
{
    RECT client;
    GetClientRect(&client);
    return SIZE{client.right - 2 * m_shadow, client.bottom - 2 * m_shadow};
}

void CGraphPicture::SetPicture(CImageBase* picture, int owns)
{
    if (!picture)
        return;
    Release();
    // Other kinds are drawn into a 24-bit raster copy. The frame owns that copy even when the
    // caller keeps the original.
    if (picture->kind != eImageRaster) {
        auto copy = std::make_unique<CRasterImage>(picture->width, picture->height, 24);
        if (copy->pixels)
            ConvertImage(copy.get(), nullptr, picture, nullptr);
        if (owns)
            delete picture;
        picture = copy.release();
        owns = 1;
    }
    // Without a window there is no inner size to fit, so the picture is then kept at full size.
    if (GetSafeHwnd()) {
        const SIZE inner = InnerSize();
        if ((picture->width > inner.cx || picture->height > inner.cy) && inner.cx > 0 && inner.cy > 0) {
            auto shrunk = ScaleImageToFit(picture, inner.cx, inner.cy, false);
            if (shrunk) {
                if (owns)
                    delete picture;
                picture = shrunk.release();
                owns = 1;
            }
        }
        m_picture = picture;
        m_owns = owns;
        Invalidate(FALSE);
        UpdateWindow();
        return;
    }
    m_picture = picture;
    m_owns = owns;
}

void CGraphPicture::SetPictureFile(const char* path, int owns)
{
    // PaintTo loads the path when m_picture is null, so the old picture has to go first.
    Release();
    m_owns = owns;
    m_path = path ? path : "";
    if (GetSafeHwnd()) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CGraphPicture::PaintTo(CDC* dc)
{
    RECT client;
    GetClientRect(&client);
    const SIZE inner = InnerSize();
    const COLORREF back = SwapRedBlue(m_backColor);
    // A loaded picture is kept for later paints. After a failed load m_picture stays null, so the
    // next paint tries again.
    if (!m_picture && !m_path.empty() && inner.cx > 0 && inner.cy > 0) {
        auto loaded = LoadPictureGuarded(m_path.c_str(), inner.cx, inner.cy);
        if (loaded) {
            m_picture = loaded.release();
            m_owns = 1;
        }
    }
    if (!m_picture) {
        dc->FillSolidRect(client, back);
        return;
    }
    const int pw = m_picture->width, ph = m_picture->height;
    // Centres the picture inside the shadow margin: with a shadow of 4, an inner width of 192 and
    // a picture 100 wide, px is 4 + 46 = 50.
    const int px = m_shadow + ((inner.cx - pw) >> 1), py = m_shadow + ((inner.cy - ph) >> 1);
    // The margins around the picture, each filled once so that the picture never flickers.
    dc->FillSolidRect(RECT{client.left, client.top, client.right, py}, back);
    dc->FillSolidRect(RECT{client.left, py + ph, client.right, client.bottom}, back);
    dc->FillSolidRect(RECT{client.left, py, px, py + ph}, back);
    dc->FillSolidRect(RECT{px + pw, py, client.right, py + ph}, back);
    DrawPicture(dc, m_picture, px, py);
    if (m_shadow > 0)
        DrawGradientFrame(dc, RECT{px, py, px + pw, py + ph}, m_shadow, RGB(30, 30, 30), back);
}

void CGraphPicture::DrawItem(DRAWITEMSTRUCT* item)
{
    // The flag holds back this path alone; a direct call of PaintTo still paints.
    if (m_painting)
        PaintTo(item->hDC);
}
