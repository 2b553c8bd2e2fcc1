/*
 * Holds a media item with its display picture and draws both as a thumbnail cell or a details row.
 * Draw makes sure a fitting picture exists, through Prepare when needed, then DrawContent paints
 * picture and texts, and DrawFrame adds overlays and the selection. Pictures come from the item's
 * thumbnail, a large preview or a grey placeholder; the first two pass through CopyForDisplay,
 * which reuses pooled pictures where it can. A picture loaded later enters through TakeThumbnail,
 * which redraws the cell and presents it at once. Positions, field lines and their texts belong to
 * the shared layout, not to the cell.
 */
#include "Main/browser/cells/ThumbCell.h"

#include "Main/browser/cells/CellText.h"
#include "Main/browser/cells/DisplayPicturePool.h"
#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/loader/ThumbnailLoader.h"
#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/drawing/Dc.h"

#include <algorithm>
#include <string>

namespace {

// Also the limit by which Draw and DrawPicture tell small pictures from full ones.
constexpr int kPlaceholderSize = 96;
constexpr std::uint32_t kPlaceholderGrey = 0x808080;
constexpr int kHiddenTint = 200;
// Yellow, as a GDI colour.
constexpr COLORREF kSelectionColour = 0x00FFFF;
constexpr COLORREF kBevelDark = 0x3C3C3C;
constexpr int kTextHeight = 12;

// A cell's line holds one line of text: a line break in a name (or any field) reads as a space, so
// that the rest of the text follows on the same line instead of falling onto the next line's text.
std::string OnOneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    // A "\r\n" pair counts as one break, so "a\r\nb" becomes "a b"; a lone '\r' or '\n' gives a
    // space of its own.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            line += ' ';
        } else {
            line += c;
        }
    }
    return line;
}

int PrepareItemPicture(CMediaItem* item, int large)
{
    IBrowserHost* host = BrowserHost();
    return host ? host->PrepareItemPicture(item, large, 0) : PrepareItemPictureDirect(item, large, 0);
}

int ScreenBits(CDDrawDisplay* display) { return display ? display->screenBpp : 32; }

bool IsLostSurface(const CImageBase* picture)
{
    return picture && picture->kind == eImageSurface && static_cast<const CSurfaceImage*>(picture)->IsLost();
}

RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Overlay marks are drawn whole or not at all, so the entire picture must lie within the target.
bool Inside(const CImageBase* target, int x, int y, const CImageBase* picture)
{
    return x >= 0 && y >= 0 && x + picture->width <= target->width && y + picture->height <= target->height;
}

// The placeholder's mark, cached when the program has its overlay cache.
std::unique_ptr<CRasterImage> MissingMark(CImageBase** shared)
{
    *shared = nullptr;
    // A mark from the cache is borrowed through shared, while one loaded here is returned as
    // owned. After a failed load both are null.
    try {
        if (CIconOverlayCache* cache = OverlayCache()) {
            *shared = cache->GetMissingPicture();
            return nullptr;
        }
        return AppResources().LoadSkinImage("Miss");
    } catch (const EMyError&) {
        return nullptr; // a plain grey placeholder then
    }
}

} // namespace

CCellItem::CCellItem(std::unique_ptr<CMediaItem> cellItem, std::uint32_t frame, int large)
    : item(std::move(cellItem)), frameColour(frame), largePicture(large)
{
}

// Cells are made and dropped as views page, so the picture goes to the pool for a later cell.
CCellItem::~CCellItem() { RecycleDisplayPicture(std::move(picture)); }

std::unique_ptr<CImageBase> CCellItem::CopyForDisplay(CDDrawDisplay* display, CImageBase* source)
{
    const int bits = ScreenBits(display);
    // The caps must match the kind of surface created below, or the pool would hand back an
    // unsuitable one; -1 asks for a plain picture when there is no display.
    const std::int64_t caps = display ? std::int64_t{largePicture ? DDSCAPS_OFFSCREENPLAIN : DDSCAPS_SYSTEMMEMORY} : -1;
    // Changes the source's own pixels before copying, so a tint reaches the copy by either path.
    AdjustPicture(source);
    // A kept picture of the same size is filled again whole: only a copy of the same depth writes
    // every byte a fresh (zeroed) one would hold.
    if (source->bpp == bits && !source->isView)
        if (std::unique_ptr<CImageBase> kept = TakeDisplayPicture(source->width, source->height, bits, caps)) {
            // When the conversion fails, the kept picture is dropped and a fresh one is made
            // below.
            if (ConvertPixels(kept.get(), source))
                return kept;
        }
    std::unique_ptr<CImageBase> copy;
    if (display)
        copy.reset(display->CreateSurfaceImage(source->width, source->height, 0, largePicture ? 0 : 1, 0));
    // With no display, or when it yields no surface, a plain picture of the same size and depth
    // takes its place.
    if (!copy)
        copy = std::make_unique<CRasterImage>(source->width, source->height, bits);
    if (!ConvertPixels(copy.get(), source))
        ConvertImage(copy.get(), nullptr, source, nullptr);
    return copy;
}

bool CCellItem::TakeItemPicture(CDDrawDisplay* display)
{
    if (!item || !item->thumbnail)
        return false;
    // The item's thumbnail is used up here: once it is copied it is freed, so the cell does not
    // hold the same picture twice.
    picture = CopyForDisplay(display, item->thumbnail.get());
    item->thumbnail.reset();
    return picture != nullptr;
}

int CCellItem::TakeThumbnail(CDDrawDisplay* display, CImageBase*, MediaId id, CImageBase* loaded)
{
    // A picture loaded for another media is refused, since the cell may be offered results that
    // are not its own. The loaded picture is copied and remains the caller's.
    if (!item || !loaded || id != item->mediaId)
        return 0;
    picture = CopyForDisplay(display, loaded);
    return 1;
}

void CCellItem::Prepare(CDDrawDisplay* display, int wantLarge, int boxWidth, int boxHeight, int loadNow)
{
    // Moving into the by-value parameter leaves picture null, which the steps below rely on to see
    // whether a new one was found.
    RecycleDisplayPicture(std::move(picture));
    // Only a box of at least 100 on one side is worth a large picture. If the item cannot give one
    // and wantLarge is set, the preview is loaded on the spot with loadNow; otherwise the loader
    // gets the id and the cell goes on with what EnsureSurface finds.
    if (item && (boxWidth >= 100 || boxHeight >= 100)) {
        PrepareItemPicture(item.get(), 1);
        TakeItemPicture(display);
        if (!picture && wantLarge) {
            if (loadNow) {
                if (g_mediaLibrary)
                    item->thumbnail = g_mediaLibrary->LoadPreview(item.get(), ScreenBits(display));
                TakeItemPicture(display);
            } else {
                CThumbnailLoader::Request(item->mediaId);
            }
        }
    }
    // Does nothing when a large picture was found; otherwise it falls back to the small one and
    // then to the placeholder.
    EnsureSurface(display);
    if (!picture)
        throw EMyDDrawError();
}

void CCellItem::ReleaseSurface() { RecycleDisplayPicture(std::move(picture)); }

int CCellItem::EnsureSurface(CDDrawDisplay* display)
{
    // An existing picture is kept whatever its size; Draw is what decides that a size no longer
    // suits.
    if (picture)
        return 1;
    if (item) {
        PrepareItemPicture(item.get(), 0);
        TakeItemPicture(display);
    }
    if (!picture)
        ShowMissing(display);
    // A thumbnail still left on the item is freed here, whether or not it was used.
    if (item)
        item->thumbnail.reset();
    return picture ? 1 : 0;
}

void CCellItem::ShowMissing(CDDrawDisplay* display)
{
    // The placeholder skips CopyForDisplay and is a plain picture even with a display, so it needs
    // its own AdjustPicture call. A mark 40 wide is pasted at (96 - 40) / 2 = 28.
    const SRgbColor grey{128, 128, 128};
    std::unique_ptr<CImageBase> placeholder =
        CRasterImage::CreateFilled(kPlaceholderSize, kPlaceholderSize, ScreenBits(display), &grey);
    CImageBase* shared = nullptr;
    std::unique_ptr<CRasterImage> own = MissingMark(&shared);
    if (CImageBase* mark = own ? own.get() : shared)
        PasteImage(placeholder.get(), (kPlaceholderSize - mark->width) / 2, (kPlaceholderSize - mark->height) / 2, mark,
                   nullptr);
    AdjustPicture(placeholder.get());
    picture = std::move(placeholder);
}

void CCellItem::DrawKindOverlay(CImageBase* target, const RECT& r)
{
    if (!item || !target)
        return;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (item->kind == eMediaVideo || item->kind == eMediaVideoScene) {
        CIconOverlayCache* cache = OverlayCache();
        CImageBase* mark = nullptr;
        try {
            mark = cache ? cache->GetVideoPicture(item->kind) : nullptr;
        } catch (const EMyError&) {
            mark = nullptr;
        }
        if (!mark)
            return;
        // A mark wider than three quarters of the picture is shrunk to fit half the picture's
        // width. A mark of 64 on a picture of 80 gives 256 > 240 and is scaled into 40; on one of
        // 96 it stays as it is.
        if (mark->width * 4 > w * 3) {
            if (std::unique_ptr<CImageBase> small = ScaleImageToFit(mark, w / 2, mark->height / 2, true))
                BlitColorKeyed(target, r.left, r.top, small.get(), -1, 0);
        } else {
            BlitColorKeyed(target, r.left, r.top, mark, -1, 0);
        }
    } else if (item->kind == eMediaMusic && item->fileInfo.title && !item->fileInfo.title->empty()) {
        // The title takes the bottom fifth of the picture, 20 rows of 100, and is left out when
        // the picture is under 80 high.
        if (h >= 80 && w > 8)
            DrawCellText(target, RECT{r.left + 4, r.bottom - h / 5, r.right - 4, r.bottom}, item->fileInfo.title->c_str(),
                         kTextHeight, 0, RGB(0, 0, 0), DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
}

void CCellItem::DrawOverlays(CImageBase* target, const RECT& r)
{
    CIconOverlayCache* cache = OverlayCache();
    if (!item || !target || !cache)
        return;
    int status = 0;
    CImageBase* mark = nullptr;
    try {
        // A skin picture that cannot be loaded raises an error; the cell is then drawn without the
        // mark.
        mark = cache->GetStatusPicture(item->mediaId, &status);
    } catch (const EMyError&) {
        mark = nullptr;
    }
    if (mark) {
        // The mark for status 1 is centred on the picture; the other one sits near the top right
        // corner.
        const int x = status == 1 ? (r.left + r.right - mark->width) / 2 : r.right - mark->width - 1;
        const int y = status == 1 ? (r.top + r.bottom - mark->height) / 2 : r.top + 2;
        if (Inside(target, x, y, mark))
            BlitColorKeyed(target, x, y, mark, -1, 0);
    }
    CImageBase* icons[CIconOverlayCache::kSlotCount] = {};
    int owned[CIconOverlayCache::kSlotCount] = {};
    const int n = cache->GetFieldIcons(item->mediaId, icons, owned);
    int x = r.left;
    bool placing = true;
    for (int i = 0; i < n; ++i) {
        // Takes each owned icon so that it is freed at the end of its turn. That is why the loop
        // runs on after the row is full: stopping early would leak the remaining icons.
        std::unique_ptr<CImageBase> own(owned[i] ? icons[i] : nullptr);
        // The first icon that would pass the right edge ends the row, even if a narrower one
        // follows.
        if (!placing || x + icons[i]->width > r.right) {
            placing = false;
            continue;
        }
        const int y = r.bottom - icons[i]->height;
        if (Inside(target, x, y, icons[i]))
            BlitColorKeyed(target, x, y, icons[i], -1, 0);
        // Moves on even when the icon was not drawn, so the later ones keep their places.
        x += icons[i]->width;
    }
}

// ---------------------------------------------------------------------------------------------

CThumbCell::CThumbCell(std::unique_ptr<CMediaItem> cellItem, CThumbLayout* cellLayout, std::uint32_t frame,
                       CMediaLibrary* library)
    : CCellItem(std::move(cellItem), frame, 0), layout(cellLayout), m_library(library ? library : g_mediaLibrary)
{
}

bool CThumbCell::IsDetails() const { return layout && (layout->listViewMode & kViewDetails); }

RECT CThumbCell::GetPictureRect(int withoutPicture) const
{
    if (!layout)
        return rect;
    // In details the picture's place is the whole first column; otherwise it is the thumbnail box.
    if (IsDetails()) {
        if (layout->fields.empty())
            return rect;
        const CThumbFieldLayout& line = *layout->fields[0];
        return RECT{rect.left + line.posX, rect.top + line.posY, rect.left + line.posX + line.width,
                    rect.top + line.posY + line.height};
    }
    RECT area{rect.left + layout->thumbPosX, rect.top + layout->thumbPosY,
              rect.left + layout->thumbPosX + layout->thumbWidth, rect.top + layout->thumbPosY + layout->thumbHeight};
    // Without a picture the full box is the answer; with one, the box is narrowed to where the
    // picture's proportions place it, so hits and frames follow the visible picture.
    if (withoutPicture || !picture)
        return area;
    RECT fit{};
    FitRect(picture->width, picture->height, layout->thumbWidth, layout->thumbHeight, &fit);
    return Offset(fit, area.left, area.top);
}

int CThumbCell::HitTest(int x, int y) const
{
    const RECT r = GetPictureRect(0);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? 1 : 0;
}

int CThumbCell::IntersectsPicture(const RECT& other, int withoutPicture) const
{
    const RECT r = GetPictureRect(withoutPicture);
    // Strict comparisons: rectangles that merely share an edge do not intersect.
    return std::max(r.left, other.left) < std::min(r.right, other.right) &&
                   std::max(r.top, other.top) < std::min(r.bottom, other.bottom)
               ? 1
               : 0;
}

void CThumbCell::AdjustPicture(CImageBase* shown)
{
    // Tints in place, so a picture should pass through here once; a second pass would tint it
    // again.
    if (shown && item && m_library && m_library->IsHidden(item->mediaId) == 1)
        TintRect(shown, 0, 0, shown->width, shown->height, kPlaceholderGrey, kHiddenTint);
}

void CThumbCell::Draw(CDDrawDisplay* display, CImageBase* target, int partial, int wantLarge)
{
    if (!layout)
        return;
    if (IsLostSurface(picture.get()))
        picture.reset();
    // A picture of 96 or more that is narrower than the box, such as 120 in a box of 160, is
    // replaced in the hope of a larger one. Smaller pictures are left alone. In the other
    // direction, a picture of 200 in a box of 80 is replaced too.
    const bool small = picture && std::max(picture->width, picture->height) >= kPlaceholderSize &&
                       picture->width < layout->thumbWidth;
    const bool tooBig = picture && layout->thumbWidth < 100 && picture->width > 100;
    // Passes 0 for loadNow, so drawing does not load a preview itself but leaves that to the
    // loader.
    if (!picture || small || tooBig)
        Prepare(display, wantLarge, layout->thumbWidth, layout->thumbHeight, 0);
    if (!picture)
        return;
    DrawContent(target, rect, partial, picture.get());
    DrawFrame(target);
}

void CThumbCell::DrawContent(CImageBase* target, const RECT& cell, int partial, CImageBase* shown)
{
    if (!target || IsLostSurface(target) || !layout)
        return;
    // The texts are stored in the layout's lines, which other cells use as well, so they must be
    // fetched for this item just before DrawTexts reads them.
    if (item)
        layout->FetchFieldTexts(item->mediaId, m_library);
    RECT box{};
    if (IsDetails()) {
        if (!item)
            return;
        if (layout->fields.empty()) {
            box = cell;
        } else {
            const CThumbFieldLayout& line = *layout->fields[0];
            box.left = cell.left + line.posX;
            box.top = cell.top;
            box.right = box.left + std::min(line.width, layout->thumbWidth + 8);
            box.bottom = cell.top + line.height;
        }
    } else {
        box = RECT{cell.left + layout->thumbPosX, cell.top + layout->thumbPosY,
                   cell.left + layout->thumbPosX + layout->thumbWidth,
                   cell.top + layout->thumbPosY + layout->thumbHeight};
    }
    // DrawPicture takes its frame from GetPictureRect, which uses the cell's own rect, so the cell
    // passed in should be that same rectangle.
    DrawPicture(target, box, shown);
    if (item)
        DrawTexts(target, cell, partial);
}

void CThumbCell::DrawPicture(CImageBase* target, const RECT& box, CImageBase* shown)
{
    if (!layout || layout->thumbWidth <= 0 || !shown)
        return;
    RECT pictureRect{};
    if (IsDetails()) {
        const int boxWidth = box.right - box.left;
        if (boxWidth < layout->thumbWidth + 8) {
            // The picture starts 8 pixels into the column, so a width under 9 leaves nothing to
            // show.
            if (boxWidth < 9)
                return;
            RECT fit{};
            FitRect(shown->width, shown->height, layout->thumbWidth, layout->thumbHeight, &fit);
            fit = Offset(fit, box.left + 8, box.top);
            const int fitWidth = std::max(1, fit.right - fit.left);
            // A narrow column crops the picture on the right instead of squeezing it. With a
            // column of 58 and a picture 200 wide fitted to 100, 50 pixels are visible and the
            // source is its left 200 * 50 / 100 = 100 columns.
            RECT source{0, 0, std::max(1, shown->width * (boxWidth - 8) / fitWidth), shown->height};
            fit.right = std::min(fit.right, fit.left + boxWidth - 8);
            ConvertImage(target, &fit, shown, &source);
        } else {
            DrawImageFitted(target, shown, RECT{box.left + 8, box.top, box.right, box.bottom}, -1, false);
        }
        pictureRect = GetPictureRect(0);
    } else {
        // Small pictures are not to be blown up, except those of video scenes.
        const bool enlarge =
            std::max(shown->width, shown->height) >= kPlaceholderSize || (item && item->kind == eMediaVideoScene);
        DrawImageFitted(target, shown, box, -1, enlarge);
        pictureRect = GetPictureRect(0);
    }
    DrawKindOverlay(target, pictureRect);
    if (layout->listViewMode & kViewBevel) {
        std::uint8_t* bits = nullptr;
        if (target->Lock(&bits) == S_OK && bits) {
            {
                // The drawing context works on the locked bits, so the inner block ends it before
                // Unlock. The frame colour is swapped because GDI keeps red in the low byte.
                CPictureDC dc(bits, target->width, target->height, target->pitch, target->bpp);
                DrawGradientFrame(&dc, pictureRect, 4, kBevelDark, SwapRedBlue(frameColour));
            }
            target->Unlock();
        }
    } else {
        DrawImageFrame(target, pictureRect.left, pictureRect.top, pictureRect.right, pictureRect.bottom, 1,
                       RGB(255, 255, 255));
    }
}

void CThumbCell::DrawFrame(CImageBase* target)
{
    if (!target)
        return;
    const RECT r = GetPictureRect(0);
    if (!IsDetails())
        DrawOverlays(target, r);
    // Drawn last, so that the selection stays visible over the overlays.
    if (selected)
        DrawImageFrame(target, r.left, r.top, r.right, r.bottom, 3, kSelectionColour);
}

void CThumbCell::DrawTexts(CImageBase* target, const RECT& cell, int partial)
{
    if (!layout)
        return;
    const int lines = layout->GetLineCount();
    for (int i = 0; i < lines; ++i) {
        const CThumbFieldLayout& line = *layout->fields[i];
        RECT box{};
        if (!IsDetails()) {
            box = RECT{std::max(cell.left + line.posX, cell.left), std::max(cell.top + line.posY, cell.top),
                       std::min(cell.left + line.posX + line.width, cell.right),
                       std::min(cell.top + line.posY + line.height, cell.bottom)};
            // A partial draw outside details leaves the texts out, whichever line comes first.
            // Details rows draw them regardless.
            if (partial)
                return;
        } else {
            // The first column's text begins after the picture: with a thumbnail width of 64 in a
            // column of 200, 80 pixels in. The other columns have a margin of 8. A column with no
            // room left is passed over.
            box.left = i == 0 ? cell.left + line.posX + std::min(line.width, layout->thumbWidth + 16)
                              : cell.left + line.posX + 8;
            box.right = cell.left + line.posX + line.width;
            if (box.left >= box.right)
                continue;
        }
        if (IsDetails()) {
            box.top = cell.top + line.posY + (line.height - kTextHeight) / 2;
            box.bottom = cell.top + line.posY + line.height;
        }
        const bool centred = lines == 1 || line.alignMode >= kAlignCentre;
        DrawCellText(target, box, OnOneLine(line.text).c_str(), kTextHeight, 0, line.colour,
                     DT_END_ELLIPSIS | (centred ? DT_CENTER : DT_LEFT));
    }
}

void CThumbCell::PresentCell(CDDrawDisplay* display, CImageBase* target)
{
    if (!display || !target || target->kind != eImageSurface)
        return;
    // The same rectangle is source and destination, so the cell lands on the display where it lies
    // in the target, clipped to the target's edges.
    RECT r{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, target->width),
           std::min<LONG>(rect.bottom, target->height)};
    if (r.left < r.right && r.top < r.bottom)
        display->BlitImage(static_cast<CSurfaceImage*>(target), r.left, r.top, &r, -1, -1);
}

int CThumbCell::TakeThumbnail(CDDrawDisplay* display, CImageBase* target, MediaId id, CImageBase* loaded)
{
    if (!CCellItem::TakeThumbnail(display, target, id, loaded))
        return 0;
    // Partial is 1 because only the picture has changed: outside details the texts already drawn
    // are left in place.
    DrawContent(target, rect, 1, picture.get());
    DrawFrame(target);
    PresentCell(display, target);
    return 1;
}

void CThumbCell::DrawWithPicture(CDDrawDisplay* display, CImageBase* target, int partial, int, CImageBase* shown)
{
    if (!display || !target || !shown)
        return;
    // The given picture is drawn but not kept; the cell's own picture stays as it was, and the
    // frame is still measured from that one.
    DrawContent(target, rect, partial, shown);
    DrawFrame(target);
    PresentCell(display, target);
}
