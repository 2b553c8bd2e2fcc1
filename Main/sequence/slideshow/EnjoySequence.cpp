/*
 * Turns a media list into clips on the main track, renders them through the base class and paints
 * a thumbnail strip that follows playback. BuildShow fills the track and records unusable files in
 * m_missing, which ApplyTransitions and the strip consult later. ReadFrame and Seek publish the
 * clip index through the atomic m_slide, and the drawing code reads it with CurrentSlide.
 * RedrawStrip compares that index with m_drawnIndex to choose between showing, redrawing and
 * scrolling, while m_scrollOffset remembers which part of the strip picture is in view. SetStrip
 * has to come first, because RedrawStrip does nothing without a picture.
 */
#include "Main/sequence/slideshow/EnjoySequence.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/AppMessages.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/MediaFileStatus.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr std::uint32_t kTransitionMs = 1000;
// The library's file status of a medium stored on a removable disc.
constexpr int kFileOnDisc = 2;
constexpr COLORREF kHighlight[] = {0x00CCFF, 0x00E0FF, 0x00F9FF, 0x00E0FF, 0x00CCFF};

// An image that fails to load becomes null instead of an exception, so the constructor goes on
// without it; DrawCell tests each icon before using it.
std::unique_ptr<CRasterImage> Skin(const char* name)
{
    try {
        return AppResources().LoadSkinImage(name);
    } catch (...) {
        return nullptr;
    }
}

// A picture clip is itself the media item, whereas a video clip holds one. A null clip or another
// kind gives null, which DrawCell takes as nothing to draw.
CMediaItem* ItemOf(CClip* clip)
{
    if (!clip)
        return nullptr;
    if (clip->kind == eClipPicture)
        return static_cast<CImageClip*>(clip);
    if (clip->kind == eClipVideo)
        return static_cast<CItemClip*>(clip)->GetItem();
    return nullptr;
}

} // namespace

CEnjoySequence::CEnjoySequence(ISequenceWatcher* watcher) : CMediaSequence(kMaxTracks), m_watcher(watcher)
{
    m_videoIcon = Skin("video_type");
    m_sceneIcon = Skin("video_clip");
    m_missingIcon = Skin("Miss");
    m_discIcon = Skin("CD");
}

// Defined here, where CRasterImage is complete, because the unique_ptr icon members cannot delete
// a type the header only declares.
CEnjoySequence::~CEnjoySequence() = default;

int CEnjoySequence::Seek(std::uint32_t t)
{
    const int result = CMediaSequence::Seek(t);
    // The last notified pair is left alone, so the next ReadFrame still tells the watcher if the
    // seek landed on another clip.
    m_slide.store(GetCurrentClipIndex());
    return result;
}

int CEnjoySequence::ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                              int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                              std::uint32_t* interval)
{
    const int result = CMediaSequence::ReadFrame(target, targetCapacity, videoBytes, audioBuffer, audioCapacity,
                                                 audioBytes, audioCompressed, position, repeat, interval);
    const int role = GetCurrentClipRole();
    const int index = GetCurrentClipIndex();
    // Stored before the watcher is called, so a handler that asks CurrentSlide gets the new slide.
    m_slide.store(index);
    // Going from a transition to a clip with the same index changes just the role, and that is
    // reported too.
    if (role != m_notifiedRole || index != m_notifiedIndex) {
        m_notifiedRole = role;
        m_notifiedIndex = index;
        // The window draws the strip on its own thread.
        if (m_watcher)
            m_watcher->PlayingClipChanged(index, role);
    }
    return result;
}

int CEnjoySequence::GetClipCount() const
{
    const CClipList* main = GetTrack(kMainTrack);
    return main ? main->GetCount() : 0;
}

bool CEnjoySequence::IsFileUnavailable(MediaId id, const char* path) { return IsMediaFileUnavailable(id, path) != 0; }

bool CEnjoySequence::IsOnRemovableDisc(MediaId id)
{
    return g_mediaLibrary && g_mediaLibrary->GetFileStatus(id) == kFileOnDisc;
}

// The thumbnail can still be null afterwards, for instance without a library; DrawCell then leaves
// the cell empty.
void CEnjoySequence::LoadThumbnail(CMediaItem* item)
{
    if (g_mediaLibrary)
        g_mediaLibrary->UpdateMedia(item, 0);
}

std::unique_ptr<CClip> CEnjoySequence::MakeVideoClip(const SSlideSource& medium)
{
    auto clip = std::make_unique<CItemClip>(medium.path.c_str(), 0, 0);
    if (!clip->IsValid() || !clip->GetItem())
        return nullptr;
    // Set before UpdateMedia, which is handed the item and no separate id.
    clip->GetItem()->mediaId = medium.id;
    if (g_mediaLibrary)
        g_mediaLibrary->UpdateMedia(clip->GetItem(), 1);
    // A video the library has not measured (or no library) measures its own file.
    if (clip->GetDuration() == 0)
        clip->GetItem()->MakeThumbnail(0, 0, 0, 0, 0, 0);
    // A duration that is still 0 gives a clip of zero length, which BuildShow drops as shorter
    // than one frame.
    clip->length = clip->GetDuration();
    return clip;
}

int CEnjoySequence::BuildShow(const std::vector<SSlideSource>& media, std::uint32_t pictureMs, int* start)
{
    int skipped = 0;
    bool found = false;
    const int from = start ? *start : 0;
    // Falls back to 40 ms when the base reports no frame interval, so the minimum video length
    // below is not 0.
    const std::uint32_t interval = GetFrameInterval() ? GetFrameInterval() : 40;
    for (std::size_t p = 0; p < media.size(); ++p) {
        const SSlideSource& m = media[p];
        const bool beforeStart = static_cast<int>(p) < from;
        // Unavailable media are dropped only until the first slide is placed; later ones stay in
        // the show and are marked missing. Those dropped here count as skipped even at or past the
        // start position, which is why the new start is clamped.
        if (!found && m.unavailable) {
            ++skipped;
            continue;
        }
        std::unique_ptr<CClip> clip;
        if (m.kind == eMediaPicture) {
            auto picture = std::make_unique<CImageClip>(m.path.c_str());
            picture->mediaId = m.id;
            if (g_mediaLibrary)
                g_mediaLibrary->UpdateMedia(picture.get(), 1);
            picture->length = pictureMs;
            clip = std::move(picture);
        } else if (m.kind == eMediaVideo || m.kind == eMediaVideoScene) {
            clip = MakeVideoClip(m);
            if (clip && clip->length < interval)
                clip.reset();
        }
        if (!clip) {
            // Music and unreadable videos are no slides.
            if (beforeStart)
                ++skipped;
            continue;
        }
        clip->start = 0;
        const bool missing = m.unavailable;
        // Taken before the move gives the clip away. The address is the key in m_missing, so the
        // mark follows the clip and not its position.
        const CClip* placed = clip.get();
        if (InsertClip(std::move(clip), GetClipCount()) < 0)
            continue;
        found = true;
        if (missing)
            m_missing.insert(placed);
    }
    // With a start of 3 and two entries dropped before it, the show begins at slide 1. With five
    // dropped in all, 3 - 5 is raised to 0.
    if (start)
        *start = std::max(0, from - skipped);
    return GetClipCount();
}

void CEnjoySequence::FitPicturesTo(int screenWidth, int screenHeight)
{
    for (int i = 0; i < GetClipCount(); ++i)
        if (CClip* c = GetClip(kMainTrack, i); c && c->kind == eClipPicture) {
            auto* picture = static_cast<CImageClip*>(c);
            picture->displayAspectX = screenWidth;
            picture->displayAspectY = screenHeight;
        }
    // Applies the mode already chosen to the pictures again, so clips added since the last call
    // get it too.
    SetDisplaySize(m_fitPictures);
}

void CEnjoySequence::SetDisplaySize(int fit)
{
    m_fitPictures = fit ? 1 : 0;
    for (int i = 0; i < GetClipCount(); ++i)
        if (CClip* c = GetClip(kMainTrack, i); c && c->kind == eClipPicture)
            static_cast<CImageClip*>(c)->SetEnlarge(m_fitPictures);
}

void CEnjoySequence::ApplyTransitions(const std::vector<int>& types)
{
    if (types.empty()) {
        if (HasTransitions())
            RemoveAllTransitionClips();
        return;
    }
    // Missing slides take no transition: they show as blanks.
    std::vector<CClip*> blanked;
    // Only clips that were not blank yet are changed and remembered, so the last loop clears just
    // those. IsMissing knows the slides marked so far; one that DrawCell finds missing later is
    // not left out until the next call.
    for (int i = 0; i < GetClipCount(); ++i)
        if (CClip* c = GetClip(kMainTrack, i); c && IsMissing(i) && !c->blank) {
            c->blank = 1;
            blanked.push_back(c);
        }
    ApplyTransitionsToAll(types, kTransitionMs, false);
    for (CClip* c : blanked)
        c->blank = 0;
}

std::uint32_t CEnjoySequence::SlideStartTime(int i) const
{
    const CClip* slide = GetClip(kMainTrack, i);
    if (!slide)
        return 0;
    std::uint32_t into = 0;
    if (const CClipList* transitions = GetTrack(kTransitionTrack))
        for (const auto& t : *transitions)
            if (static_cast<const CTransitionClip*>(t.get())->next == slide)
                into = t->length;
    // A slide that starts at 5000 ms under a 1000 ms transition gives 6000. If it lasts only 600
    // ms the result is 5600, because the offset is capped at the slide's own length.
    return slide->start + std::min(into, slide->length);
}

bool CEnjoySequence::IsMissing(int i) const
{
    const CClip* c = GetClip(kMainTrack, i);
    return c && m_missing.count(c) > 0;
}

void CEnjoySequence::MarkMissing(int i)
{
    if (const CClip* c = GetClip(kMainTrack, i))
        m_missing.insert(c);
}

// ---- the strip

void CEnjoySequence::SetStrip(CImageBase* picture, int stripWidth, int stripHeight, std::function<void(int)> show)
{
    // The picture stays the owner's and must outlive its use here. m_drawnIndex is not reset:
    // after a change of picture call ForgetDrawnSlide, or RedrawStrip(1) shows the new picture
    // without drawing its cells while the slide is the same.
    m_strip = picture;
    m_stripWidth = stripWidth;
    // A strip 1124 wide gives (1124 - 2) / 11 - 2 = 100. Cells start at y = 2, so taking 4 off the
    // height leaves two rows free above and below.
    m_cellWidth = CellWidthFor(stripWidth);
    m_cellHeight = stripHeight - 4;
    m_show = std::move(show);
}

void CEnjoySequence::Show(int offset)
{
    if (m_show)
        m_show(offset);
}

void CEnjoySequence::Pause() const
{
    if (scrollDelay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(scrollDelay));
}

void CEnjoySequence::RedrawStrip(int full)
{
    if (!m_strip)
        return;
    const int current = CurrentSlide();
    try {
        if (!full) {
            FillImageRect(m_strip, 0, 0, m_strip->width, m_strip->height, backColor);
            DrawScrolledStrip();
        } else if (m_drawnIndex == current) {
            // The slide has not moved, so its cells are still in the picture: only the area right
            // of the view is cleared. With cells of 100 and an offset of 204 it begins at 1100 +
            // 22 + 204 = 1326.
            const int right = kCells * m_cellWidth + 22 + m_scrollOffset;
            if (right < m_strip->width)
                FillImageRect(m_strip, right, 0, m_strip->width - right, m_strip->height, backColor);
            Show(m_scrollOffset);
        } else {
            FillImageRect(m_strip, 0, 0, m_strip->width, m_strip->height, backColor);
            DrawFullStrip();
        }
    } catch (...) {
        // A picture that cannot be drawn leaves the strip plain rather than ending the show.
        FillImageRect(m_strip, 0, 0, m_strip->width, m_strip->height, backColor);
        DrawFullStrip();
    }
    // Written last, because DrawScrolledStrip needs the previous index to find direction and
    // distance.
    m_drawnIndex = current;
}

void CEnjoySequence::DrawFullStrip()
{
    m_scrollOffset = 0;
    const int current = CurrentSlide();
    if (current < 0)
        return;
    const int count = GetClipCount();
    for (int i = 0; i < kCells; ++i) {
        // At slide 2 the first three positions are negative and stay empty, so slide 0 lands in
        // cell 3 and slide 2 in the middle cell 5.
        const int slide = current - kSideCells + i;
        if (slide < 0)
            continue;
        if (slide >= count)
            break;
        DrawCell(slide, false, slide == current, (m_cellWidth + 2) * i + 2, 2);
    }
    Show(0);
}

void CEnjoySequence::DrawScrolledStrip()
{
    const int a = CurrentSlide();
    const int b = m_drawnIndex;
    if (a < 0 || a == b || b < 0) {
        if (a >= 0 && b < 0)
            DrawFullStrip();
        else
            m_scrollOffset = 0;
        return;
    }
    const int d = a - b;
    const int n = std::abs(d);
    if (n > kSideCells) {
        DrawFullStrip();
        return;
    }
    // Old and new view are drawn as one row, from the lower of the two. Moving from 10 to 12 draws
    // slides 5 to 17 and ends on 7 to 17; moving from 12 to 10 draws the same row and ends on 5 to
    // 15.
    const int first = d <= 0 ? a - kSideCells : b - kSideCells;
    const int count = GetClipCount();
    for (int i = 0; i < n + kCells; ++i) {
        const int slide = first + i;
        if (slide < 0)
            continue;
        if (slide >= count)
            break;
        // The cells that leave the view give their thumbnails back.
        const bool leaving = d < 0 ? i >= kCells : i < d;
        // Thumbnails can be released before the animation runs, since their pixels are already in
        // the strip picture by then.
        DrawCell(slide, leaving, slide == a, (m_cellWidth + 2) * i + 2, 2);
    }
    if (d < 0)
        AnimateBack(n);
    else
        AnimateForward(d);
}

void CEnjoySequence::AnimateBack(int cells)
{
    // Two cells of 100 start at 2 * 102 + 2 = 206, then 198, 190 and so on to 0. scrollStep must
    // be positive or the loop does not end.
    int offset = cells * (m_cellWidth + 2) + 2;
    while (offset != 0) {
        Show(offset);
        offset = std::max(0, offset - scrollStep);
        Pause();
    }
    FillImageRect(m_strip, kCells * m_cellWidth + 22, 0, m_cellWidth, m_strip->height, backColor);
    Show(0);
    m_scrollOffset = 0;
}

void CEnjoySequence::AnimateForward(int cells)
{
    m_scrollOffset = 0;
    Show(0);
    const int target = cells * (m_cellWidth + 2);
    int offset = 0;
    while (offset < target) {
        Pause();
        offset = std::min(target, offset + scrollStep);
        Show(offset);
    }
    // The picture is not redrawn after the scroll, so the view rests at this offset and the next
    // RedrawStrip(1) must show it from there. Two cells of 100 end at 204, the last step from 200
    // being cut short.
    m_scrollOffset = target;
}

int CEnjoySequence::DrawCell(int slide, bool release, bool highlight, int x, int y)
{
    CClip* clip = GetClip(kMainTrack, slide);
    CMediaItem* item = ItemOf(clip);
    if (!item)
        return 0;
    if (!item->thumbnail)
        LoadThumbnail(item);
    // The file is checked at each draw, so a medium that vanished after BuildShow is marked as
    // well.
    if (!IsMissing(slide) && IsFileUnavailable(item->mediaId, item->fileInfo.path.c_str()))
        m_missing.insert(clip);
    const bool onDisc = IsOnRemovableDisc(item->mediaId);
    CImageBase* picture = item->thumbnail.get();
    if (!picture)
        return 0;
    const RECT cell{x, y, x + m_cellWidth, y + m_cellHeight};
    DrawImageFitted(m_strip, picture, cell, static_cast<int>(backColor), true);
    RECT fitted{};
    // The area the image covers inside the cell, worked out from sizes alone and then moved to x
    // and y. Icons and frames are placed by it, so they sit on the picture and not on the cell's
    // empty margin.
    FitRect(picture->width, picture->height, m_cellWidth, m_cellHeight, &fitted);
    fitted.left += x;
    fitted.right += x;
    fitted.top += y;
    fitted.bottom += y;
    if (IsMissing(slide) && m_missingIcon)
        DrawImageFitted(m_strip, m_missingIcon.get(), fitted, -1, true);
    if (clip->kind == eClipVideo) {
        CRasterImage* mark = item->mediaId < 0 ? m_sceneIcon.get() : m_videoIcon.get();
        if (mark)
            BlitColorKeyed(m_strip, fitted.left, fitted.top, mark, -1, 0);
    }
    if (onDisc && m_discIcon)
        BlitColorKeyed(m_strip, fitted.right - m_discIcon->width, fitted.top, m_discIcon.get(), -1, 0);
    if (highlight)
        DrawHighlight(fitted);
    else
        DrawImageFrame(m_strip, fitted.left, fitted.top, fitted.right, fitted.bottom, 1, 0xFFFFFF);
    // With the thumbnail gone, the next draw of this slide fetches it again through LoadThumbnail.
    if (release)
        item->thumbnail.reset();
    return 1;
}

void CEnjoySequence::DrawHighlight(const RECT& rect)
{
    RECT r = rect;
    // Each frame lies one pixel further in than the last, so the five colours form one band inside
    // the picture's edge.
    for (COLORREF colour : kHighlight) {
        DrawImageFrame(m_strip, r.left, r.top, r.right, r.bottom, 1, colour);
        ++r.left, ++r.top, --r.right, --r.bottom;
    }
}

int CEnjoySequence::HitTestStrip(int x, int y, int stripWidth, int stripHeight) const
{
    if (GetClipCount() <= 0 || y < 2 || y > stripHeight - 2 || x <= 0 || x >= stripWidth)
        return -1;
    // Before the first frame there is no current slide, and cells are counted from the last slide
    // instead.
    int reference = CurrentSlide();
    if (reference < 0)
        reference = GetClipCount() - 1;
    const int w = m_cellWidth + 2;
    // A strip narrower than 13 pixels gets a cell width of -2, which makes w 0; the test must come
    // before the division.
    if (w <= 0)
        return -1;
    const int cell = x / w;
    const int r = x % w;
    if (cell == kSideCells || r <= 2 || r - 2 > m_cellWidth)
        return -1;
    // With cells of 100, x = 110 falls in cell 1 with remainder 8, which is the slide four before
    // the current one. Near the ends of the show the result can be negative or past the last
    // slide.
    return reference + cell - kSideCells;
}
