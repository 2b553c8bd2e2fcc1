/*
 * Draws one string straight into an image's pixels through a device context laid over its locked
 * memory.
 */
#include "Main/browser/cells/CellText.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/display/TextPainter.h"
#include "Main/core/image/ImageBase.h"
#include "Platform/ui/drawing/Dc.h"

void DrawCellText(CImageBase* target, const RECT& box, const char* text, int pixelHeight, int weight,
                  COLORREF colour, UINT format)
{
    if (!target || !text || !*text || (target->bpp != 24 && target->bpp != 32) || box.right <= box.left ||
        box.bottom <= box.top)
        return;
    std::uint8_t* bits = nullptr;
    if (target->Lock(&bits) != S_OK || !bits)
        return;
    {
        // The inner scope ends the painter and then the context before Unlock, while the pixels
        // they refer to are still locked.
        CPictureDC dc(bits, target->width, target->height, target->pitch, target->bpp);
        CTextPainter painter(&dc);
        LOGFONT font;
        // A negative height asks for the character height, without the internal leading that a
        // positive one includes.
        InitLogFont(&font, -pixelHeight, weight, 0, 0, 0, 0, 0, nullptr);
        painter.SetFont(colour, &font);
        const SIZE size{box.right - box.left, box.bottom - box.top};
        // Names, titles and tags are drawn as they are: an "&" is no mnemonic here.
        painter.DrawString(box.left, box.top, text, &size, format | DT_NOPREFIX);
        painter.ReleaseFont();
    }
    target->Unlock();
}
