#include "Main/publish/album/PictureItem.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/util/MyError.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/pages/PageItem.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PageTextDrawing.h"
#include "Main/publish/web/WebPageFlow.h"
#include "Main/publish/web/WebPageText.h"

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
    // Caption lines, their text centred: cut with an ellipsis, or in the web look wrapped in their
    // column as the written page wraps them, each column pushing its lines down.
    if (item && m_library && !m_pageItem->fields.empty()) {
        LOGFONT font{};
        InitLogFont(&font, -static_cast<int>(12 * scale), 0, 0, 0, 0, 6, 0, nullptr);
        const auto placed = [&](std::size_t j) {
            const SPageRect& f = m_pageItem->fields[j].rect;
            RECT lr{static_cast<LONG>(f.left * scale), static_cast<LONG>(f.top * scale), static_cast<LONG>(f.right * scale),
                    static_cast<LONG>(f.bottom * scale)};
            Shift(&lr, x + origin.x, y + origin.y);
            return lr;
        };
        if (!args.webLook) {
            for (std::size_t j = 0; j < m_pageItem->fields.size(); ++j) {
                std::string text;
                if (m_library->GetFieldText(item->mediaId, m_pageItem->fields[j].fieldId, 0, text) && !text.empty())
                    DrawTextInRect(target, placed(j), text, font, m_pageItem->fieldTextColour, eTextCentre, display);
            }
        } else {
            const std::vector<std::string> texts = CaptionTexts();
            std::vector<std::size_t> shown;
            std::vector<RECT> rects;
            for (std::size_t j = 0; j < texts.size(); ++j)
                if (!texts[j].empty()) {
                    RECT lr = placed(j);
                    if (j < m_captionDrops.size())
                        Shift(&lr, 0, static_cast<int>(m_captionDrops[j] * scale));
                    shown.push_back(j), rects.push_back(lr);
                }
            for (auto [first, end] : CaptionColumns(rects)) {
                LONG pushed = 0;
                for (std::size_t k = first; k < end; ++k) {
                    RECT lr = rects[k];
                    Shift(&lr, 0, pushed);
                    const int bottom = DrawReadableTextInRect(target, lr, texts[shown[k]], font, m_pageItem->fieldTextColour,
                                                              eTextCentre, display, true);
                    pushed += bottom - lr.bottom;
                }
            }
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

std::vector<std::string> CPictureItem::CaptionTexts() const
{
    std::vector<std::string> texts(m_pageItem->fields.size());
    if (!item || !m_library)
        return texts;
    for (std::size_t j = 0; j < texts.size(); ++j)
        if (m_library->GetFieldText(item->mediaId, m_pageItem->fields[j].fieldId, 0, texts[j]))
            texts[j] = FitCaption(texts[j]);
        else
            texts[j].clear();
    return texts;
}

std::vector<CPictureItem::SCaptionBlock> CPictureItem::CaptionBlocks() const
{
    std::vector<SCaptionBlock> blocks;
    const std::vector<std::string> texts = CaptionTexts();
    std::vector<std::size_t> shown;
    std::vector<RECT> rects;
    const SPageRect& frame = m_pageItem->frame;
    for (std::size_t j = 0; j < texts.size(); ++j)
        if (!texts[j].empty()) {
            const SPageRect& f = m_pageItem->fields[j].rect;
            shown.push_back(j);
            rects.push_back(RECT{frame.left + f.left, frame.top + f.top, frame.left + f.right, frame.top + f.bottom});
        }
    LOGFONT font{};
    InitLogFont(&font, -12, 0, 0, 0, 0, 6, 0, nullptr);
    for (auto [first, end] : CaptionColumns(rects)) {
        SCaptionBlock block;
        block.place = RECT{rects[first].left, rects[first].top, rects[first].right, rects[end - 1].bottom};
        LONG pushed = 0, bottom = block.place.bottom;
        for (std::size_t k = first; k < end; ++k) {
            RECT lr = rects[k];
            Shift(&lr, 0, pushed);
            bottom = WrappedTextBottom(lr, texts[shown[k]], font);
            pushed += bottom - lr.bottom;
            block.lines.push_back(shown[k]);
        }
        block.height = std::max<LONG>(bottom, block.place.bottom) - block.place.top;
        blocks.push_back(std::move(block));
    }
    return blocks;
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
