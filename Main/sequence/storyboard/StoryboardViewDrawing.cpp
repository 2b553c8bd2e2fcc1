/*
 * Paints the storyboard. OnPaint lets Compose build the whole client area in the off-screen
 * m_surface and then copies it to the window in one step. Compose works from back to front:
 * background, visible cells through DrawCell, then drop marks, album marks and the lasso, so a
 * later step covers an earlier one. ClipPicture and TransitionPicture make their pictures on first
 * use and keep them in the view's caches. Painting also writes back: the visible range goes to the
 * timeline, and the window rectangles go to the clips drawn.
 */
#include "Main/sequence/storyboard/StoryboardView.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/mediafiles/DisplayPictures.h"
#include "Main/sequence/albums/ResourceAlbum.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::uint32_t kSelectionColour = 0x3474C4;
constexpr std::uint32_t kSeparatorColour = 0xA5B5BE;
constexpr std::uint32_t kLassoColour = 0x7B7B7B;
constexpr std::uint32_t kTransitionFrame = 0xF6BE3C;
constexpr std::uint32_t kAlbumTargetColour = 0x0000FF;
constexpr std::uint32_t kTransitionTarget = 0x009B9B;

// The key of a clip's picture in the view's cache: a video's start frame is the one at its in-point.
std::string ThumbnailKey(CClip* c)
{
    // The in-point is part of a video's key, so a.mpg cut at 250 gives "a.mpg#250" and a new
    // in-point leads to a new picture instead of the cached one. A video without an item counts as
    // starting at 0.
    if (c->kind == eClipVideo) {
        int in = 0, length = 0;
        auto* v = static_cast<CItemClip*>(c);
        if (v->GetItem())
            v->GetItem()->GetRange(&in, &length);
        return std::string(v->GetPath()) + "#" + std::to_string(in);
    }
    if (c->kind == eClipPicture)
        return static_cast<CImageClip*>(c)->fileInfo.path;
    return "#title";
}

// The first ring lies on the rectangle's own edge pixels and each further ring one pixel outside
// the last. For left 10, right 50 and thickness 2 the upright lines stand at 10 and 49, then at 9
// and 50. Right and bottom are exclusive, hence the - 1.
void FrameRect(CImageBase* s, const RECT& r, std::uint32_t colour, int thickness)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    for (int k = 0; k < thickness; ++k) {
        DrawHorizontalLine(s, r.left - k, r.top - k, w + 2 * k, colour);
        DrawHorizontalLine(s, r.left - k, r.bottom - 1 + k, w + 2 * k, colour);
        DrawVerticalLine(s, r.left - k, r.top - k, h + 2 * k, colour);
        DrawVerticalLine(s, r.right - 1 + k, r.top - k, h + 2 * k, colour);
    }
}

// Draws at the picture's own size. A null picture is skipped, so a skin without that picture
// leaves the spot as it was.
void Blit(CImageBase* s, CImageBase* picture, int x, int y)
{
    if (picture)
        DrawImageFitted(s, picture, RECT{x, y, x + picture->width, y + picture->height}, -1, false);
}

} // namespace

// The returned picture belongs to m_thumbnails; callers must not delete it or keep it past a
// clearing of that cache. Null means the clip has no picture to show.
CImageBase* CStoryboardView::ClipPicture(int i)
{
    CClip* c = m_timeline->GetClip(kMainTrack, i);
    if (!c)
        return nullptr;
    const std::string key = ThumbnailKey(c);
    // A failed attempt is stored as a null entry and found here too, so a bad file is not opened
    // again at every paint.
    auto found = m_thumbnails.find(key);
    if (found != m_thumbnails.end())
        return found->second.get();
    // Leaves 4 pixels free on each side, the same inset as DrawCell's inner rectangle: a cell 120
    // wide gives a picture 112 wide.
    const int w = m_geometry.m.cellWidth - 8, h = m_geometry.m.cellHeight - 8;
    std::unique_ptr<CImageBase> picture;
    try {
        if (c->kind == eClipPicture) {
            auto* p = static_cast<CImageClip*>(c);
            picture = LoadMediaPicture(p->fileInfo.path.c_str(), p->mediaId, w, h);
        } else if (c->kind == eClipVideo) {
            auto* v = static_cast<CItemClip*>(c);
            auto frame = std::make_unique<CRasterImage>(w, h, 32);
            RECT placed{};
            FillImageRect(frame.get(), 0, 0, w, h, 0);
            // DrawStartFrame reports in placed which part of the frame the picture takes up; that
            // part is cut out and centred below.
            if (v->GetItem() && v->GetItem()->DrawStartFrame(frame.get(), &placed, 0)) {
                auto fitted = std::make_unique<CRasterImage>(w, h, 32);
                FillImageRect(fitted.get(), 0, 0, w, h, 0);
                const int pw = placed.right - placed.left, ph = placed.bottom - placed.top;
                // An empty placed rectangle would ask for an image of size 0, so each side is at
                // least 1.
                CRasterImage part(std::max(pw, 1), std::max(ph, 1), 32);
                // Shifting the whole frame by the negative offset cuts the part out. With h = 82
                // and the picture in rows 4 to 66, the frame is drawn from row -4, so its row 4
                // lands on row 0 of the part; the next call puts these 62 rows at (82 - 62) / 2 =
                // 10 up to 72.
                DrawImageFitted(&part, frame.get(), RECT{-placed.left, -placed.top, w - placed.left, h - placed.top}, -1, false);
                DrawImageFitted(fitted.get(), &part, RECT{(w - pw) / 2, (h - ph) / 2, (w + pw) / 2, (h + ph) / 2}, -1, false);
                picture = std::move(fitted);
            }
        } else if (c->kind == eClipText) {
            auto* t = static_cast<CTextClip*>(c);
            // A text clip's own background wins; without one the timeline's common background is
            // used.
            const std::string path = t->backgroundPath.empty() ? m_timeline->textClipBackground : t->backgroundPath;
            auto card = LoadBmpImage(path.c_str(), 32);
            if (card)
                picture = ScaleImageToFit(card.get(), w, h, true);
        }
    } catch (...) {
        // A failure ends here as a clip without a picture, so one unreadable file does not stop
        // the painting of the other cells.
        picture.reset();
    }
    // A picture clears the blank mark; without one the clip keeps the value it had.
    c->blank = picture ? 0 : c->blank;
    // The plain pointer has to be taken before the move, which leaves picture empty; the image
    // itself stays where it is.
    CImageBase* result = picture.get();
    m_thumbnails[key] = std::move(picture);
    return result;
}

// Takes the picture from the album store, or paints one when the store has none for the type, and
// caches the result by type. The returned picture belongs to m_transitionPictures.
CImageBase* CStoryboardView::TransitionPicture(int type)
{
    if (const auto found = m_transitionPictures.find(type); found != m_transitionPictures.end())
        return found->second.get();
    if (!m_transitionStoreOpened) {
        // Set before the attempt, so a store that is missing or empty is not looked for again with
        // every new type.
        m_transitionStoreOpened = true;
        const std::string folder = AppResources().LocalizedPath("AlbumRes", nullptr);
        if (!folder.empty()) {
            const std::string path = folder + "/" + kTransitionStoreName;
            m_transitionStore = std::make_unique<CThumbnailStore>(path.c_str(), true, true, kAlbumStorePageBits, true);
            // Dropping an empty store makes the count below 0, and then neither lookup calls read.
            if (m_transitionStore->GetCount() == 0)
                m_transitionStore.reset();
        }
    }
    std::unique_ptr<CImageBase> entryPicture;
    auto read = [&](int slot) {
        CResourceAlbumItem entry;
        // An entry counts only when its stored index is the type asked for; otherwise entryPicture
        // stays null and the search goes on.
        if (m_transitionStore->Get(slot, &entry) > 0 && entry.storedIndex == type)
            entryPicture = std::move(entry.picture);
    };
    // The album keeps its entries in type order; a store made otherwise is searched.
    const int count = m_transitionStore ? m_transitionStore->GetCount() : 0;
    // Tries the slot with the type's own number first, which in an ordered store ends the search
    // after one read. The loop below skips that slot and stops at the first hit.
    if (type >= 0 && type < count)
        read(type);
    for (int slot = 0; !entryPicture && slot < count; ++slot)
        if (slot != type)
            read(slot);
    const int w = kTransitionPictureWidth, h = kTransitionPictureHeight;
    std::unique_ptr<CImageBase>& picture = m_transitionPictures[type];
    // A picture of exactly the expected size is kept as it is; one of another size is drawn into a
    // new image of that size.
    if (entryPicture && entryPicture->width == w && entryPicture->height == h) {
        picture = std::move(entryPicture);
        return picture.get();
    }
    auto made = std::make_unique<CRasterImage>(w, h, 32);
    FillImageRect(made.get(), 0, 0, w, h, 0x5A7FB8);
    if (entryPicture) {
        DrawImageFitted(made.get(), entryPicture.get(), RECT{0, 0, w, h}, 0x5A7FB8, true);
    } else {
        // Without the album's picture the type's mark: its number in dots, so neighbouring types
        // differ at a glance.
        const int dots = (type < 0 ? -type : type) % 5 + 1;
        for (int k = 0; k < dots; ++k)
            FillImageRect(made.get(), 6 + k * 6, h - 11, 4, 4, 0xFFFFFF);
        DrawHorizontalLine(made.get(), 8, h / 2, w - 16, 0xFFFFFF);
    }
    picture = std::move(made);
    return picture.get();
}

void CStoryboardView::DrawCell(CImageBase* s, int i, int scroll)
{
    const SStoryMetrics& m = m_geometry.m;
    CClip* c = m_timeline->GetClip(kMainTrack, i);
    SClipAttachments* a = c ? c->GetAttachments() : nullptr;
    // A cell without a clip, or a clip without attachments, is not drawn at all.
    if (!a)
        return;
    const RECT cell = CStoryboardGeometry::ToWindow(m_geometry.ClipCell(i), scroll);
    // Kept in window coordinates, with the scroll already taken off. Only cells that are drawn get
    // it anew, so a clip scrolled out of view keeps the rectangle of its last painting.
    a->cellRect = cell;
    Blit(s, m_pictures[m.mode == 2 ? "storyrectback2" : "storyrectback1"].get(), cell.left, cell.top);
    const RECT inner{cell.left + 4, cell.top + 4, cell.right - 4, cell.bottom - 4};
    CImageBase* picture = ClipPicture(i);
    const bool available = m_timeline->IsClipFileAvailable(i);
    if (picture) {
        const int x = inner.left + (inner.right - inner.left - picture->width) / 2;
        const int y = inner.top + (inner.bottom - inner.top - picture->height) / 2;
        Blit(s, picture, x, y);
    }
    // The mark is also laid over a cached picture once the clip's file is no longer available.
    if (!picture || !available) {
        if (CImageBase* miss = m_pictures["Miss"].get())
            BlitColorKeyed(s, cell.left + (m.cellWidth - miss->width) / 2, cell.top + (m.cellHeight - miss->height) / 2,
                           miss, -1, 0);
    }
    if (c->kind == eClipVideo) {
        const bool inLibrary = m_timeline->GetClipMediaId(i) >= 0;
        if (CImageBase* mark = m_pictures[inLibrary ? "video_type" : "video_clip"].get())
            BlitColorKeyed(s, cell.left + 2, cell.top + 2, mark, -1, 0);
    }
    if (a->cellSelected)
        FrameRect(s, RECT{cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1}, kSelectionColour, 3);
    else
        FrameRect(s, cell, 0xFFFFFF, 1);
    // Transitions and the effect and text markers are drawn in mode 2 only.
    if (m.mode != 2)
        return;
    // Here index is a place in the transition track and slot a place on the storyboard. An index
    // without a clip draws nothing, so the empty slot painted by Compose stays visible.
    auto drawTransition = [&](int index, int slot) {
        auto* t = static_cast<CTransitionClip*>(m_timeline->GetClip(kTransitionTrack, index));
        if (!t)
            return;
        const RECT r = CStoryboardGeometry::ToWindow(m_geometry.TransitionSlot(slot, GetClipCount()), scroll);
        t->cellRect = r;
        // The picture at its own size in the slot; only a skin's slot too small for it shrinks it.
        // The frame lies around it, in the gaps, so that no edge of the picture is covered.
        RECT placed = r;
        if (CImageBase* picture = TransitionPicture(t->GetType())) {
            const int sw = r.right - r.left, sh = r.bottom - r.top;
            if (picture->width <= sw && picture->height <= sh) {
                // Centres the picture: in a slot 60 wide, one of 48 starts 6 pixels in. Without a
                // picture, or with one too large, placed stays the whole slot and the frame goes
                // around that.
                placed.left = r.left + (sw - picture->width) / 2;
                placed.top = r.top + (sh - picture->height) / 2;
                placed.right = placed.left + picture->width;
                placed.bottom = placed.top + picture->height;
                Blit(s, picture, placed.left, placed.top);
            } else {
                DrawImageFitted(s, picture, r, 0x5A7FB8, false);
            }
        }
        FrameRect(s, RECT{placed.left - 1, placed.top - 1, placed.right + 1, placed.bottom + 1},
                  t->selected ? kSelectionColour : kTransitionFrame, t->selected ? 3 : 2);
    };
    drawTransition(a->inTransition, i);
    // Each cell draws only the transition in front of it, and the last cell also the one behind
    // it, so none is drawn twice. With 3 clips, slots 0 to 2 come from the clips' inTransition and
    // slot 3 from the outTransition of clip 2.
    if (i == GetClipCount() - 1)
        drawTransition(a->outTransition, GetClipCount());
    const RECT effect = CStoryboardGeometry::ToWindow(m_geometry.EffectMarker(i), scroll);
    Blit(s, m_pictures[a->effectFlag == 1 ? "effect_highlight" : "effect_normal"].get(), effect.left, effect.top);
    if (a->effectSelected)
        FrameRect(s, effect, kSelectionColour, 2);
    // The effect marker is drawn for every clip, in one of two pictures, but the text marker only
    // for a clip with a caption.
    if (a->captionFlag == 1) {
        const RECT text = CStoryboardGeometry::ToWindow(m_geometry.TextMarker(i), scroll);
        Blit(s, m_pictures["text_highlight"].get(), text.left, text.top);
        if (a->textSelected)
            FrameRect(s, text, kSelectionColour, 2);
    }
}

void CStoryboardView::Compose()
{
    // A window without a client area would give an image of size 0, so each side is at least 1.
    // The surface is reused until the size changes.
    const int w = std::max(m_clientWidth, 1), h = std::max(m_clientHeight, 1);
    if (!m_surface || m_surface->width != w || m_surface->height != h)
        m_surface = std::make_unique<CRasterImage>(w, h, 32);
    CImageBase* s = m_surface.get();
    FillImageRect(s, 0, 0, w, h, m_background);
    const SStoryMetrics& m = m_geometry.m;
    const int clips = GetClipCount();
    int first = 0, count = 0;
    m_geometry.VisibleRange(m_scroll, clips, &first, &count);
    m_timeline->firstVisible = first;
    m_timeline->visibleCount = count;
    const int perRow = m_geometry.ClipsPerRow();
    // The rows' background: in the editor film strips around every row with an empty cell and slot
    // in every free place, in the strip an empty card where the next clip goes.
    const int firstRow = std::max(0, m_scroll / m_geometry.RowPitch());
    // One row more than the division gives, so a row only partly in view is painted too. With
    // scroll 250, height 300 and pitch 100 the rows run from 2 to 550 / 100 + 1 = 6, cut off below
    // at the last used row.
    const int lastRow = (m_scroll + h) / m_geometry.RowPitch() + 1;
    // One row beyond those the clips need, so an empty row follows the clips.
    const int usedRows = m_geometry.Rows(clips) + 1;
    if (m.mode == 2) {
        CImageBase* film = m_pictures["storyfilm"].get();
        for (int row = firstRow; row <= std::min(lastRow, usedRows - 1); ++row) {
            const RECT cell = CStoryboardGeometry::ToWindow(m_geometry.ClipCell(row * perRow), m_scroll);
            for (int x = 0; film && x < w; x += film->width) {
                Blit(s, film, x, cell.top - m.filmHeight);
                Blit(s, film, x, cell.bottom);
            }
            FillImageRect(s, 0, cell.top, w, m.cellHeight, 0x282C34);
            // The line that parts the rows, in the gap above the row's upper film strip.
            FillImageRect(s, 0, cell.top - m.filmHeight - m.gapY, w, m.gapY, kSeparatorColour);
            for (int k = 0; k < perRow; ++k) {
                const int i = row * perRow + k;
                if (i < clips)
                    continue;
                const RECT empty = CStoryboardGeometry::ToWindow(m_geometry.ClipCell(i), m_scroll);
                Blit(s, m_pictures["storyrectback2"].get(), empty.left, empty.top);
                // The count is given as i + 1 so that i is taken as a slot in front of a cell, not
                // as the one behind the last clip.
                const RECT slot = CStoryboardGeometry::ToWindow(m_geometry.TransitionSlot(i, i + 1), m_scroll);
                Blit(s, m_pictures["storytrans"].get(), slot.left, slot.top);
            }
        }
        // Empty slots go under the visible clips first; DrawCell then paints a transition over its
        // slot where there is one.
        for (int i = first; i < first + count; ++i) {
            const RECT slot = CStoryboardGeometry::ToWindow(m_geometry.TransitionSlot(i, clips), m_scroll);
            Blit(s, m_pictures["storytrans"].get(), slot.left, slot.top);
        }
        // The margin right of the last column, which no cell or slot uses, in the lines' colour.
        const int margin = m_geometry.XOrigin() + perRow * m_geometry.ColumnPitch();
        if (margin < w)
            FillImageRect(s, margin, 0, w - margin, h, kSeparatorColour);
    } else if (clips > 0) {
        const RECT free = CStoryboardGeometry::ToWindow(m_geometry.FreeCell(clips), m_scroll);
        FrameRect(s, free, 0xB6C4D4, 1);
    }
    for (int i = first; i < first + count; ++i)
        DrawCell(s, i, m_scroll);
    // The marks are drawn after the cells, which would otherwise cover them.
    if (m_dropIndex >= 0 && m.mode == 2 && m_draggingTransition) {
        // A dragged transition goes to the slot in front of the cell (behind the last clip).
        const RECT slot = m_geometry.TransitionSlot(std::min(m_dropIndex, clips), clips);
        FrameRect(s, CStoryboardGeometry::ToWindow(slot, m_scroll), kTransitionTarget, 2);
    } else if (m_dropIndex >= 0) {
        // Where a drop would insert: a line down the gap in front of the cell, or the free cell.
        if (m_dropIndex < clips) {
            const RECT cell = CStoryboardGeometry::ToWindow(m_geometry.ClipCell(m_dropIndex), m_scroll);
            // In mode 2 the transition slot lies between the gap and the cell, so the line moves
            // left by its width too. With the cell at 200, a slot of 50 and a gap of 6 the line
            // starts at 142; in the other mode it starts at 192.
            const int x = cell.left - (m.mode == 2 ? m.transitionWidth + m_geometry.GapX() : m_geometry.GapX()) - 2;
            FillImageRect(s, x, cell.top, 3, m.cellHeight, 0x007D7D);
        } else {
            FrameRect(s, CStoryboardGeometry::ToWindow(m_geometry.FreeCell(clips), m_scroll), kLassoColour, 2);
        }
    }
    // The index may equal the clip count, but only a transition can go there. For the other parts
    // r then stays empty, and the check on its width below draws no frame.
    if (m.mode == 2 && m_albumMarkPart && m_albumMarkIndex >= 0 && m_albumMarkIndex <= clips) {
        // Where dragged album entries would go.
        const int i = m_albumMarkIndex;
        RECT r{};
        if (m_albumMarkPart == kPartTransitionBefore) {
            r = m_geometry.TransitionSlot(i, clips);
        } else if (i < clips && m_albumMarkPart == kPartEffect) {
            r = m_geometry.EffectMarker(i);
        } else if (i < clips) {
            r = m_geometry.TextMarker(i);
            const SClipAttachments* a = m_timeline->GetClip(kMainTrack, i)->GetAttachments();
            // DrawCell paints no text marker for a clip without a caption, so the plain one is put
            // there for the frame to enclose. The rectangle is still in storyboard coordinates,
            // hence the scroll taken off by hand.
            if (!a || a->captionFlag != 1)
                Blit(s, m_pictures["text_normal"].get(), r.left, r.top - m_scroll);
        }
        if (r.right > r.left)
            FrameRect(s, CStoryboardGeometry::ToWindow(r, m_scroll), kAlbumTargetColour, 2);
    }
    if (m_lassoActive) {
        // Both corners are kept in storyboard coordinates and may lie either way round, so they
        // are sorted and the scroll is taken off y. The + 1 takes in the far corner's pixel.
        // Anchor (50, 300) and pointer (20, 260) with scroll 200 give left 20, top 60, right 51,
        // bottom 101.
        const RECT r{std::min(m_anchor.x, m_pointer.x), std::min(m_anchor.y, m_pointer.y) - m_scroll,
                     std::max(m_anchor.x, m_pointer.x) + 1, std::max(m_anchor.y, m_pointer.y) - m_scroll + 1};
        TintRect(s, r.left, r.top, r.right - r.left, r.bottom - r.top, kSelectionColour, 40);
        FrameRect(s, r, kLassoColour, 1);
    }
}

void CStoryboardView::OnPaint()
{
    // Made before the check for a timeline, because it is what marks the area as painted; without
    // it Windows would keep sending paint messages.
    CPaintDC dc(this);
    if (!m_timeline)
        return;
    Compose();
    DrawPicture(&dc, m_surface.get(), 0, 0);
    // The hint is written straight to the window over the copied surface, and only while there are
    // no clips.
    if (GetClipCount() == 0) {
        char hint[260] = "";
        LoadString(AppResources().GetLanguageModule(), 16984, hint, sizeof hint);
        RECT r{10, 0, m_clientWidth - 10, m_clientHeight};
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(98, 114, 136));
        // DT_VCENTER takes effect only together with DT_SINGLELINE, so a hint too long for the
        // window is cut with an ellipsis instead of wrapped.
        dc.DrawText(hint, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}
