#include "Main/publish/album/PagePresenter.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/MediaFileStatus.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PageTextDrawing.h"
#include "Main/publish/web/WebPageFlow.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

bool IsJpName(const std::string& name)
{
    return name.size() > 3 && CaseBlindCompare(name.c_str() + name.size() - 3, ".jp") == 0;
}

RECT ToRect(const SPageRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

} // namespace

CPagePresenter::CPagePresenter(CPageLayout* page, int ownerValue, CMediaLibrary* library)
    : m_page(page), m_library(library ? library : g_mediaLibrary), m_ownerValue(ownerValue)
{
    for (auto& item : m_page->items) {
        std::unique_ptr<CMediaItem> media = m_library ? m_library->CreateMediaItem(item->mediaId) : nullptr;
        m_items.push_back(std::make_unique<CPictureItem>(std::move(media), ownerValue, item.get(), m_library));
    }
}

CPagePresenter::~CPagePresenter() = default;

std::string CPagePresenter::BackgroundFile(const std::string& background)
{
    if (!IsJpName(background))
        return background;
    const std::filesystem::path program = std::filesystem::path(AppResources().GetUIFolder()).parent_path();
    return (program / "Template" / background).string();
}

CImageBase* CPagePresenter::GetBackground(CDDrawDisplay* display)
{
    if (m_background && !m_backgroundStale)
        return m_background.get();
    int w = 0, h = 0;
    m_page->GetPageSize(&w, &h);
    m_background.reset();
    if (w <= 0 || h <= 0)
        return nullptr;
    if (display)
        m_background.reset(display->CreateSurfaceImage(w, h, 32, 1, 0));
    else
        m_background = std::make_unique<CRasterImage>(w, h, 32);
    if (!m_background)
        return nullptr;
    const std::string file = BackgroundFile(m_page->background);
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error) || !LoadImageFileInto(file.c_str(), m_background.get(), 0, 0, 0xFFFFFF, 1))
        FillImageRect(m_background.get(), 0, 0, w, h, 0xFFFFFF);
    m_backgroundStale = 0;
    return m_background.get();
}

std::unique_ptr<CImageBase> CPagePresenter::TakeBackground()
{
    if (m_backgroundStale)
        return nullptr;
    m_backgroundStale = 1;
    return std::move(m_background);
}

void CPagePresenter::SetBackground(std::unique_ptr<CImageBase> background)
{
    m_background = std::move(background);
    m_backgroundStale = m_background ? 0 : 1;
}

std::unique_ptr<CImageBase> CPagePresenter::LoadBackgroundPicture() const
{
    const std::string file = BackgroundFile(m_page->background);
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error))
        return nullptr;
    return LoadImageFile(file.c_str(), -1, -1, 0, 32, 0);
}

void CPagePresenter::Draw(CDDrawDisplay* display, CImageBase* target, const SPageDrawArgs& args)
{
    if (args.webLook)
        FlowAsWebPage();
    else
        ClearFlow();
    if (CImageBase* background = GetBackground(display))
        DrawImageFitted(target, background, m_pageRect, -1, true);
    DrawItems(display, target, nullptr, args);
    DrawTexts(display, target, nullptr, args.webLook);
    DrawOverlays(display, target, nullptr);
}

void CPagePresenter::ClearFlow()
{
    m_itemDrops.clear();
    m_overlayDrops.clear();
    m_titleDrop = 0;
    for (auto& item : m_page->items)
        if (item->display)
            item->display->SetCaptionDrops({});
}

void CPagePresenter::FlowAsWebPage()
{
    ClearFlow();
    // The pieces of the written page: each thumbnail's place and its caption blocks, the title and
    // the buttons.
    std::vector<SFlowPiece> pieces;
    std::vector<LONG> heights;
    const auto add = [&](const RECT& rect, bool grows, LONG height) {
        pieces.push_back(SFlowPiece{rect, grows});
        heights.push_back(height);
        return pieces.size() - 1;
    };
    std::vector<std::size_t> pictures(m_page->items.size(), 0);
    std::vector<std::vector<CPictureItem::SCaptionBlock>> blocks(m_page->items.size());
    std::vector<std::vector<std::size_t>> blockPieces(m_page->items.size());
    for (std::size_t i = 0; i < m_page->items.size(); ++i) {
        const CPageItem& item = *m_page->items[i];
        pictures[i] = add(ToRect(item.GetPictureRect()), false, 0);
        if (!item.display)
            continue;
        blocks[i] = item.display->CaptionBlocks();
        for (const CPictureItem::SCaptionBlock& block : blocks[i])
            blockPieces[i].push_back(add(block.place, true, block.height));
    }
    const bool titled = m_page->title && !m_page->title->text.empty();
    const std::size_t title = titled ? add(ToRect(m_page->title->rect), false, 0) : 0;
    const std::vector<int> overlays = ChosenOverlays(m_overlaySelection, static_cast<int>(m_page->overlays.size()));
    std::vector<std::size_t> overlayPieces;
    for (int k : overlays)
        overlayPieces.push_back(add(ToRect(m_page->overlays[static_cast<std::size_t>(k)].rect), false, 0));
    // The buttons stand below a caption whose place they would lie over, as on the written page.
    MoveBelowCaptions(pieces, overlayPieces);

    const std::vector<LONG> shifts = FlowShifts(pieces, heights, m_page->height);
    m_itemDrops.assign(m_page->items.size(), 0);
    for (std::size_t i = 0; i < m_page->items.size(); ++i) {
        m_itemDrops[i] = shifts[pictures[i]];
        CPictureItem* shown = m_page->items[i]->display;
        if (!shown)
            continue;
        std::vector<LONG> drops(m_page->items[i]->fields.size(), 0);
        for (std::size_t b = 0; b < blocks[i].size(); ++b)
            for (std::size_t line : blocks[i][b].lines)
                drops[line] = shifts[blockPieces[i][b]] - m_itemDrops[i];
        shown->SetCaptionDrops(std::move(drops));
    }
    m_titleDrop = titled ? shifts[title] : 0;
    m_overlayDrops.assign(m_page->overlays.size(), 0);
    for (std::size_t k = 0; k < overlays.size(); ++k) {
        const std::size_t overlay = static_cast<std::size_t>(overlays[k]);
        m_overlayDrops[overlay] = pieces[overlayPieces[k]].rect.top - m_page->overlays[overlay].rect.top + shifts[overlayPieces[k]];
    }
}

LONG CPagePresenter::ItemDrop(int index) const
{
    return index >= 0 && index < static_cast<int>(m_itemDrops.size()) ? m_itemDrops[static_cast<std::size_t>(index)] : 0;
}

SPageRect CPagePresenter::ShownFrame(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_page->items.size()))
        return SPageRect{};
    SPageRect frame = m_page->items[static_cast<std::size_t>(index)]->frame;
    frame.Offset(0, ItemDrop(index));
    return frame;
}

void CPagePresenter::PagePlacement(CImageBase* target, const RECT* rect, POINT* origin, double* scale) const
{
    *origin = POINT{m_pageRect.left, m_pageRect.top};
    *scale = 1;
    if (!rect)
        return;
    int w = 0, h = 0;
    m_page->GetPageSize(&w, &h);
    RECT fitted{};
    FitRect(w, h, target->width, target->height, &fitted);
    *origin = POINT{fitted.left + rect->left, fitted.top + rect->top};
    *scale = w > 0 ? static_cast<double>(fitted.right - fitted.left) / w : 0;
}

int CPagePresenter::DrawItems(CDDrawDisplay* display, CImageBase* target, const RECT* rect, const SPageDrawArgs& args)
{
    POINT origin{};
    double scale = 1;
    PagePlacement(target, rect, &origin, &scale);
    for (std::size_t i = 0; i < m_page->items.size(); ++i) {
        CPageItem* item = m_page->items[i].get();
        if (!item->display)
            return 0;
        // Rows a caption above moved down are drawn where the flow put them (page scale only).
        const LONG drop = rect ? 0 : ItemDrop(static_cast<int>(i));
        item->display->Draw(display, target, static_cast<int>(item->frame.left * scale),
                            static_cast<int>(item->frame.top * scale) + drop, origin, scale, args);
    }
    return 1;
}

int CPagePresenter::DrawTexts(CDDrawDisplay* display, CImageBase* target, const RECT* rect, int webLook)
{
    POINT at{m_pageRect.left, m_pageRect.top};
    double scale = 1;
    if (rect)
        PagePlacement(target, rect, &at, &scale);
    const auto placed = [&](const RECT& r) {
        return RECT{at.x + static_cast<LONG>(std::lround(r.left * scale)), at.y + static_cast<LONG>(std::lround(r.top * scale)),
                    at.x + static_cast<LONG>(std::lround(r.right * scale)),
                    at.y + static_cast<LONG>(std::lround(r.bottom * scale))};
    };
    const auto fontHeight = [&](int height) {
        const long scaled = std::lround(height * scale);
        return static_cast<int>(scaled != 0 || height == 0 ? scaled : height < 0 ? -1 : 1);
    };
    // Page texts: the fields of the page's first media, placed with the page (a web album's pages have none).
    if (!webLook && !m_page->items.empty() && m_page->tmpl && m_library) {
        LOGFONT font{};
        InitLogFont(&font, fontHeight(-24), 0, 0, 0, 0, 6, 0, nullptr);
        for (const CPageText& text : m_page->tmpl->pageTexts) {
            std::string value;
            if (!m_library->GetFieldText(m_page->items.front()->mediaId, text.fieldId, 0, value) || value.empty())
                continue;
            DrawTextInRect(target, placed(ToRect(text.rect)), value, font, 255, eTextLeft, display);
        }
    }
    auto drawBox = [&](const CPageTextBox& box, bool plate) {
        LOGFONT font{};
        InitLogFont(&font, fontHeight(box.font.height), box.font.weight, 0, 0, 0, 6, 0,
                    box.font.face.empty() ? nullptr : box.font.face.c_str());
        if (plate)
            DrawReadableTextInRect(target, placed(ToRect(box.rect)), box.text, font, box.colour, eTextCentre, display);
        else
            DrawTextInRect(target, placed(ToRect(box.rect)), box.text, font, box.colour, eTextCentre, display);
    };
    for (const auto& box : m_page->textBoxes)
        drawBox(*box, false);
    if (m_page->title) {
        CPageTextBox title = *m_page->title;
        if (!rect)
            title.rect.Offset(0, m_titleDrop);
        drawBox(title, webLook != 0);
    }
    return 1;
}

int CPagePresenter::OverlaySelectionOf(int index, int pages)
{
    return pages == 1 ? 3 : index == 0 ? 2 : index == pages - 1 ? 1 : 0;
}

std::vector<int> CPagePresenter::ChosenOverlays(int selection, int n)
{
    int first = 0, end = n;
    switch (selection) {
    case 0: break;
    case 1: end = n - 1; break;
    case 2: first = 1; break;
    case 3: first = 1, end = n - 1; break;
    default: end = 0; break;
    }
    std::vector<int> chosen;
    for (int i = first; i < end; ++i)
        chosen.push_back(i);
    return chosen;
}

int CPagePresenter::DrawOverlays(CDDrawDisplay*, CImageBase* target, const RECT* rect)
{
    POINT origin{m_pageRect.left, m_pageRect.top};
    double scale = 1;
    if (rect) {
        if (m_page->width <= 0 || m_page->height <= 0)
            return 0;
        origin = POINT{rect->left, rect->top};
        scale = static_cast<double>(rect->right - rect->left) / m_page->width;
    }
    for (int i : ChosenOverlays(m_overlaySelection, static_cast<int>(m_page->overlays.size()))) {
        CPageOverlay overlay = m_page->overlays[static_cast<std::size_t>(i)];
        if (!rect && static_cast<std::size_t>(i) < m_overlayDrops.size())
            overlay.rect.Offset(0, m_overlayDrops[static_cast<std::size_t>(i)]);
        RECT r{static_cast<LONG>(overlay.rect.left * scale) + origin.x, static_cast<LONG>(overlay.rect.top * scale) + origin.y,
               static_cast<LONG>(overlay.rect.right * scale) + origin.x, static_cast<LONG>(overlay.rect.bottom * scale) + origin.y};
        auto picture = LoadImageFile(overlay.path.c_str(), -1, -1, 0, 32, 0);
        if (!picture)
            continue;
        r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, target->width), r.bottom = std::min<LONG>(r.bottom, target->height);
        if (r.right > r.left && r.bottom > r.top)
            ConvertImage(target, &r, picture.get(), nullptr);
    }
    return 1;
}

int CPagePresenter::HitTest(int x, int y, int* index, int* kind) const
{
    if (!index || !kind)
        return 0;
    if (m_itemDrops.empty())
        return m_page->HitTest(x, y, index, kind);
    for (int i = static_cast<int>(m_page->textBoxes.size()) - 1; i >= 0; --i)
        if (m_page->textBoxes[static_cast<std::size_t>(i)]->rect.Contains(x, y)) {
            *index = i, *kind = 0;
            return 1;
        }
    for (int i = static_cast<int>(m_page->items.size()) - 1; i >= 0; --i)
        if (ShownFrame(i).Contains(x, y)) {
            *index = i, *kind = 1;
            return 1;
        }
    return 0;
}

int CPagePresenter::HitTestPicture(int x, int y, int* index) const
{
    if (!index)
        return 0;
    for (int i = static_cast<int>(m_page->items.size()) - 1; i >= 0; --i) {
        SPageRect picture = m_page->items[static_cast<std::size_t>(i)]->GetPictureRect();
        picture.Offset(0, ItemDrop(i));
        if (picture.Contains(x, y)) {
            *index = i;
            return 1;
        }
    }
    return 0;
}

CPictureItem* CPagePresenter::GetPictureItem(int index, int flag) const
{
    if (!flag || index < 0 || index >= static_cast<int>(m_page->items.size()))
        return nullptr;
    return m_page->items[static_cast<std::size_t>(index)]->display;
}

void CPagePresenter::SetItemSelected(int value, int index, int flag)
{
    if (CPictureItem* item = GetPictureItem(index, flag))
        item->SetSelected(value);
}

int CPagePresenter::UpdateMissingMarks()
{
    int changed = 0;
    for (const auto& pageItem : m_page->items) {
        const CPictureItem* shown = pageItem->display;
        if (!shown)
            continue;
        const CMediaItem* media = shown->Item();
        if (media && UpdateMissingMark(media->mediaId, media->fileInfo.path.c_str()))
            changed = 1;
    }
    return changed;
}

std::string CPagePresenter::GetItemPath(int index) const
{
    const CPictureItem* item = GetPictureItem(index, 1);
    return item && item->Item() ? item->Item()->fileInfo.path : std::string();
}

void CPagePresenter::GetItemCaption(int index, int line, RECT* rect, std::string* text) const
{
    *rect = RECT{};
    text->clear();
    if (const CPictureItem* item = GetPictureItem(index, 1))
        item->GetCaption(line, rect, text);
}

int CPagePresenter::DrawVideoFrame(CDDrawDisplay* display, CImageBase* target, CImageBase* frame, const SPageDrawArgs& args)
{
    for (auto& item : m_page->items) {
        CPictureItem* picture = item->display;
        if (!picture || !picture->IsSelected() || !picture->Item())
            continue;
        const int kind = picture->Item()->kind;
        if (kind != 1 && kind != 3)
            continue;
        const RECT r = picture->PictureRect(item->frame.left, item->frame.top, POINT{m_pageRect.left, m_pageRect.top}, 1);
        if (args.edges && frame)
            args.edges->DrawFramed(item->edgeType, target, r, frame, item->edgeColour, args.fill, args.matchOrientation);
        (void)display;
        return 1;
    }
    return 0;
}
