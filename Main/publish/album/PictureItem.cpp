#include "Main/publish/album/PictureItem.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/util/MyError.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/pages/PageItem.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PageTextDrawing.h"

#include <algorithm>
#include <utility>

namespace {

void Shift(RECT* r, int dx, int dy)
{
    r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
}

} // namespace

CPictureItem::CPictureItem(std::unique_ptr<CMediaItem> item, int ownerValue, CPageItem* pageItem, CMediaLibrary* library)
    : CCellItem(std::move(item), 0, 1), m_pageItem(pageItem), m_library(library), m_ownerValue(ownerValue)
{
    if (m_pageItem)
        m_pageItem->display = this;
}

CPictureItem::~CPictureItem()
{
    if (m_pageItem && m_pageItem->display == this)
        m_pageItem->display = nullptr;
}

RECT CPictureItem::PictureRect(int x, int y, POINT origin, double scale) const
{
    const SPageRect& p = m_pageItem->picture;
    RECT r{static_cast<LONG>(p.left * scale), static_cast<LONG>(p.top * scale), static_cast<LONG>(p.right * scale),
           static_cast<LONG>(p.bottom * scale)};
    Shift(&r, x + origin.x, y + origin.y);
    return r;
}

void CPictureItem::Draw(CDDrawDisplay* display, CImageBase* target, int x, int y, POINT origin, double scale,
                        const SPageDrawArgs& args)
{
    const RECT r = PictureRect(x, y, origin, scale);
    if (r.right <= r.left || r.bottom <= r.top || m_busy)
        return;
    m_busy = 1;
    m_greyHidden = args.hiddenTint;
    // A display picture at least as wide as the rectangle.
    if (item && (!picture || picture->width < r.right - r.left)) {
        try {
            Prepare(display, 1, r.right - r.left, r.bottom - r.top, 1);
            // Hidden media show greyed: the display picture is tinted once when made.
            if (picture && m_greyHidden && m_library && m_library->IsHidden(item->mediaId))
                TintRect(picture.get(), 0, 0, picture->width, picture->height, 0x808080, 200);
        } catch (...) {
            // A media without any picture leaves its place empty.
        }
    }
    // Printing takes the media's own picture at the printed size: the screen's preview is far
    // smaller than a printed picture.
    if (args.loadFull && item) {
        const int side = std::max(r.right - r.left, r.bottom - r.top);
        if (!picture || std::max(picture->width, picture->height) < side) {
            try {
                if (std::unique_ptr<CImageBase> full = item->LoadPicture(side, side, 32, display))
                    picture = std::move(full);
            } catch (const EMyError&) {
                // The preview stays.
            }
        }
    }
    RECT shown = r;
    if (picture) {
        if (args.edges)
            shown = args.edges->DrawFramed(m_pageItem->edgeType, target, r, picture.get(), m_pageItem->edgeColour,
                                           args.fill, args.matchOrientation);
    }
    // Caption lines, their text centred and cut with an ellipsis.
    if (item && m_library && !m_pageItem->fields.empty()) {
        LOGFONT font{};
        InitLogFont(&font, -static_cast<int>(12 * scale), 0, 0, 0, 0, 6, 0, nullptr);
        RECT above{};
        LONG aboveBottom = 0;
        for (const CItemField& line : m_pageItem->fields) {
            std::string text;
            if (!m_library->GetFieldText(item->mediaId, line.fieldId, 0, text) || text.empty())
                continue;
            RECT lr{static_cast<LONG>(line.rect.left * scale), static_cast<LONG>(line.rect.top * scale),
                    static_cast<LONG>(line.rect.right * scale), static_cast<LONG>(line.rect.bottom * scale)};
            Shift(&lr, x + origin.x, y + origin.y);
            if (!args.webLook) {
                DrawTextInRect(target, lr, text, font, m_pageItem->fieldTextColour, eTextCentre, display);
                continue;
            }
            // As the web page flows them: a line wraps in its column and pushes the line under it down.
            const RECT placed = lr;
            if (lr.left == above.left && lr.right == above.right && lr.top >= above.bottom - 1 && aboveBottom > above.bottom)
                Shift(&lr, 0, aboveBottom - above.bottom);
            aboveBottom = DrawReadableTextInRect(target, lr, text, font, m_pageItem->fieldTextColour, eTextCentre, display, true);
            above = placed;
        }
    }
    if (scale >= 1) {
        // On the screen's album pages the cell's icons: a file gone missing, one on a disc, the
        // field icons.
        if (args.hiddenTint && picture)
            DrawOverlays(target, shown);
        if (m_pageItem->mark)
            TintRect(target, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, 0x808080, 120);
        if (selected)
            DrawImageFrame(target, shown.left, shown.top, shown.right, shown.bottom, 3, 0x00FFFF);
    }
    m_busy = 0;
}

void CPictureItem::GetCaption(int index, RECT* rect, std::string* text) const
{
    *rect = RECT{};
    text->clear();
    if (index < 0 || index >= static_cast<int>(m_pageItem->fields.size()))
        return;
    const CItemField& line = m_pageItem->fields[static_cast<std::size_t>(index)];
    const SPageRect& f = m_pageItem->frame;
    *rect = RECT{f.left + line.rect.left, f.top + line.rect.top, f.left + line.rect.right, f.top + line.rect.bottom};
    if (item && m_library)
        m_library->GetFieldText(item->mediaId, line.fieldId, 0, *text);
}
