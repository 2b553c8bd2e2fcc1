/*
 * Edits the clips on the storyboard's main track: media goes in from the library, and clips are
 * deleted, copied, pasted, split, combined, moved or cleared, with transitions applied in bulk.
 * The timeline holds the clips and the selection flags of the cells, while the view keeps a
 * matching count and focus. An operation therefore changes the timeline first, then puts selection
 * and focus right, then calls AfterEdit, which marks the project modified and updates listeners
 * and window. Copying fills m_clipboard with self-contained records, and pasting turns these back
 * into clips through MakeClip.
 */
#include "Main/sequence/storyboard/StoryboardView.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResources.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/timeline/CaptionCopy.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/ui/dialogs/MessageBox.h"

#include <algorithm>
#include <filesystem>

// Ids come in clip order, and a file used twice appears twice. Clips of other kinds, such as text,
// are left out, so a position in the result is not a clip index.
std::vector<int> CStoryboardView::GetClipMediaIds() const
{
    std::vector<int> ids;
    for (int i = 0; i < GetClipCount(); ++i) {
        CClip* c = m_timeline->GetClip(kMainTrack, i);
        if (c->kind == eClipVideo || c->kind == eClipPicture)
            ids.push_back(m_timeline->GetClipMediaId(i));
    }
    return ids;
}

// Selection and focus must be final before this call, because Notify works out the Combine command
// from the selected clips. Pass true when the total length may have changed, so that
// durationChanged is called.
void CStoryboardView::AfterEdit(bool lengthChanged)
{
    m_timeline->modified = 1;
    UpdateScrollRange();
    if (lengthChanged && durationChanged)
        durationChanged();
    Notify();
    Invalidate();
}

// Makes clip n the sole selection; n is not checked, so it must be a valid index. ClearSelection
// also resets m_focusOnTransition, which makes the seek at the end aim at the clip and not at a
// transition.
void CStoryboardView::ShowEditedClip(int n, bool lengthChanged)
{
    ClearSelection();
    m_timeline->SelectCell(n, 1, kPartClip);
    m_selectionCount = 1;
    m_focus = n;
    AfterEdit(lengthChanged);
    SeekToFocus();
}

// Returns how many clips went in. Ids without an existing file are collected and handed to
// host.findMissingFiles in one call; this call does not insert them.
int CStoryboardView::InsertMediaIds(const std::vector<int>& input, int index)
{
    if (GetMode() == 2 && stopPlayer)
        stopPlayer();
    IShellLibrary* library = ShellLibrary();
    if (!library)
        return 0;
    std::vector<int> ids, missing;
    for (int id : input) {
        const CMediaFileInfo* info = library->GetFileInfo(id);
        // With an error code the check returns false for a path that cannot be read, where the
        // other overload would throw.
        std::error_code error;
        if (info && std::filesystem::is_regular_file(info->path, error))
            ids.push_back(id);
        else
            missing.push_back(id);
    }
    if (!missing.empty() && host.findMissingFiles)
        host.findMissingFiles(missing);
    ClearSelection();
    const int clips = GetClipCount();
    // A negative index or one past the end means append: with 5 clips, -1 and 9 both become 5,
    // while 2 stays 2.
    int at = index < 0 || index > clips ? clips : index;
    const int first = at;
    int inserted = 0;
    bool sounds = false, badVideos = false;
    for (int id : ids) {
        const CMediaFileInfo* info = library->GetFileInfo(id);
        const int kind = library->GetMediaKind(id);
        std::unique_ptr<CClip> clip;
        if (kind == eMediaPicture) {
            auto picture = std::make_unique<CImageClip>(info->path.c_str());
            picture->mediaId = id;
            // The floor of 120 also keeps a zero or negative setting from becoming an empty or,
            // after the unsigned cast, a huge length.
            picture->length = static_cast<std::uint32_t>(std::max(settings.ImgDuration, 120));
            clip = std::move(picture);
        } else if (kind == eMediaVideo || kind == eMediaVideoScene) {
            // A scene is its stretch of the video: the record's info is the whole video's.
            int rangeStart = info->rangeStart, rangeLength = info->rangeLength;
            if (kind == eMediaVideoScene) {
                const std::unique_ptr<CMediaItem> scene = library->CreateMediaItem(id);
                if (!scene || scene->fileInfo.rangeLength <= 0) {
                    badVideos = true;
                    continue;
                }
                rangeStart = scene->fileInfo.rangeStart;
                rangeLength = scene->fileInfo.rangeLength;
            }
            // A length that is not positive is passed on as -1, and the real length is worked out
            // below.
            auto video = std::make_unique<CItemClip>(info->path.c_str(), rangeStart, rangeLength > 0 ? rangeLength : -1);
            if (!video->IsValid()) {
                badVideos = true;
                continue;
            }
            video->GetItem()->mediaId = id;
            // The length is taken from the range, then the file record, then the opened clip. With
            // rangeLength 0 and fileLength -1, max gives 0 and GetDuration decides; casting -1
            // directly would have given a huge number.
            std::uint32_t length = rangeLength > 0 ? static_cast<std::uint32_t>(rangeLength)
                                                   : static_cast<std::uint32_t>(std::max(info->fileLength, 0));
            if (length == 0)
                length = video->GetDuration();
            // The upper limit is the largest signed 32-bit value, since lengths are cast to int
            // elsewhere, as in MakeClip.
            if (length == 0 || length > 0x7FFFFFFFu) {
                badVideos = true;
                continue;
            }
            // A video shorter than one of its own frames is skipped without a message, unlike the
            // failures above.
            if (length < video->GetFrameInterval())
                continue;
            video->length = length;
            clip = std::move(video);
        } else if (kind == eMediaMusic) {
            sounds = true;
            continue;
        } else {
            continue;
        }
        // The position moves on only after a successful insert, so the new clips stay side by side
        // from first onwards, in the order of the ids.
        if (m_timeline->InsertClip(std::move(clip), at) >= 0) {
            ++at;
            ++inserted;
        }
    }
    if (sounds || badVideos) {
        // Both buffers start empty, so the two texts can be joined whichever was loaded, and the
        // user sees one message for the whole batch.
        char a[260] = "", b[260] = "";
        if (sounds)
            LoadString(AppResources().GetLanguageModule(), 14174, a, sizeof a);
        if (badVideos)
            LoadString(AppResources().GetLanguageModule(), 14048, b, sizeof b);
        const std::string text = std::string(a) + (sounds && badVideos ? "\n" : "") + b;
        MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
    }
    if (inserted > 0) {
        // With first 2 and 3 clips inserted, cells 2, 3 and 4 are selected and the focus is 2.
        for (int i = first; i < first + inserted; ++i)
            m_timeline->SelectCell(i, 1, kPartClip);
        m_selectionCount = inserted;
        m_focus = first;
        m_timeline->UpdateLength();
        AfterEdit(true);
    }
    return inserted;
}

// When clips were inserted, the focus is the first of them, so that is the one scrolled into view.
int CStoryboardView::AppendMediaIds(const std::vector<int>& ids)
{
    if (ids.empty())
        return 0;
    const int n = InsertMediaIds(ids, -1);
    UpdateScrollRange();
    EnsureVisible(m_focus);
    Invalidate();
    return n;
}

void CStoryboardView::DeleteSelection()
{
    int first = -1;
    if (m_timeline->GetSelection(&first) == 0) {
        ClearSelection();
        MessageBeep(0);
        return;
    }
    if (GetMode() == 2 && stopPlayer)
        stopPlayer();
    // Markers are counted by the timeline and not in m_selectionCount, so a zero count here means
    // no clip or transition is selected. This is read before DeleteSelected changes the selection.
    const bool onlyMarkers = m_selectionCount == 0 && m_timeline->markerSelectionCount > 0;
    // Deleting from a storyboard with no more than one clip also empties the music track, unless
    // just markers are being deleted.
    if (GetMode() == 2 && GetClipCount() <= 1 && !onlyMarkers)
        m_timeline->ClearTrack(kMusicTrack);
    bool failed = false;
    m_timeline->DeleteSelected(&failed);
    if (failed) {
        char text[260];
        LoadString(AppResources().GetLanguageModule(), 16972, text, sizeof text);
        MessageBoxA(GetSafeHwnd(), text, "Tavelor", MB_OK | MB_ICONWARNING);
    }
    // With 5 clips and the last one, 4, deleted, 4 clips remain and min(4, 3) focuses the new last
    // clip. With none left the result is -1, which makes SelectClip clear the selection. After a
    // marker deletion the clip is still there, so the focus goes to the clip of the last marker.
    const int focus = onlyMarkers ? m_timeline->lastMarker : std::min(m_focus, GetClipCount() - 1);
    SelectClip(focus >= 0 && focus < GetClipCount() ? focus : -1, false);
    if (GetMode() == 2 && seekPlayer) {
        if (m_focus >= 0)
            SeekToFocus();
        else
            seekPlayer(0);
    }
    AfterEdit(true);
}

// With nothing selected the earlier clipboard content stays. Otherwise it is replaced, and Paste
// is disabled if the selection yields no clip.
void CStoryboardView::CopySelection()
{
    int first = -1;
    if (m_timeline->GetSelection(&first) == 0) {
        ClearSelection();
        return;
    }
    m_clipboard.clear();
    for (int i : m_timeline->GetSelectedClipIndices()) {
        CClip* c = m_timeline->GetClip(kMainTrack, i);
        SStoryClipRecord r;
        r.kind = c->kind;
        r.length = c->length;
        if (c->kind == eClipVideo) {
            auto* v = static_cast<CItemClip*>(c);
            int in = 0, played = 0;
            v->GetItem()->GetRange(&in, &played);
            r.path = v->GetPath();
            r.inPoint = static_cast<std::uint32_t>(in);
            r.mediaId = v->GetItem()->mediaId;
            r.cutPiece = c->GetAttachments()->cutPiece;
        } else if (c->kind == eClipPicture) {
            auto* p = static_cast<CImageClip*>(c);
            r.path = p->fileInfo.path;
            r.mediaId = p->mediaId;
        } else {
            r.frameInterval = c->GetFrameInterval();
        }
        if (CTransitionHolder* effect = c->GetPictureEffect())
            r.effectId = effect->GetType();
        if (CEffectHandle* caption = c->GetCaption()) {
            r.captionId = caption->GetEffect();
            // The record gets a caption of its own, so editing or deleting the clip later does not
            // change what is pasted.
            r.caption = CloneCaption(*caption);
        }
        m_clipboard.push_back(std::move(r));
    }
    m_timeline->EnableCommand("Paste", !m_clipboard.empty());
    Notify();
}

// Returns null when a video cannot be opened; the other kinds yield a clip. Effect and caption are
// not set here, because PasteClipboard attaches them by index once the clip is on the track.
std::unique_ptr<CClip> CStoryboardView::MakeClip(const SStoryClipRecord& r)
{
    if (r.kind == eClipVideo) {
        auto v = std::make_unique<CItemClip>(r.path.c_str(), static_cast<int>(r.inPoint), static_cast<int>(r.length));
        if (!v->IsValid())
            return nullptr;
        v->GetItem()->mediaId = r.mediaId;
        v->length = r.length;
        v->GetAttachments()->cutPiece = static_cast<std::uint8_t>(r.cutPiece);
        return v;
    }
    if (r.kind == eClipPicture) {
        auto p = std::make_unique<CImageClip>(r.path.c_str());
        p->mediaId = r.mediaId;
        p->length = r.length;
        return p;
    }
    auto t = std::make_unique<CTextClip>();
    // The background comes from the timeline at the time of pasting, not from the copied clip.
    t->backgroundPath = m_timeline->textClipBackground;
    t->length = r.length;
    if (!t->backgroundPath.empty())
        t->LoadBackground();
    return t;
}

void CStoryboardView::PasteClipboard()
{
    if (m_clipboard.empty())
        return;
    if (GetMode() == 2 && stopPlayer)
        stopPlayer();
    // Must be read before ClearSelection, which sets m_focus to -1.
    const int focus = m_focus;
    ClearSelection();
    const int clips = GetClipCount();
    // Pasting goes in front of the focused clip: with 5 clips and focus 2 the first new clip
    // becomes 2 and the old one moves back. Without a focus, start is 5, the end.
    const int start = focus >= 0 && focus <= clips ? focus : clips;
    int at = start, pasted = 0;
    for (const SStoryClipRecord& r : m_clipboard) {
        std::unique_ptr<CClip> clip = MakeClip(r);
        if (!clip)
            continue;
        const int placed = m_timeline->InsertClip(std::move(clip), at);
        if (placed < 0)
            continue;
        if (r.effectId >= 0)
            m_timeline->AttachTransition(placed, r.effectId);
        // Cloned once more, so the clipboard keeps its caption and can be pasted again.
        if (r.caption)
            m_timeline->AttachText(placed, CloneCaption(*r.caption));
        ++at;
        ++pasted;
    }
    for (int i = start; i < start + pasted; ++i)
        m_timeline->SelectCell(i, 1, kPartClip);
    m_selectionCount = pasted;
    m_focus = pasted ? std::min(start, GetClipCount() - 1) : -1;
    m_timeline->musicRefill = 1;
    AfterEdit(true);
    SeekToFocus();
}

void CStoryboardView::SplitOrCombine(bool split)
{
    if (stopPlayer)
        stopPlayer();
    // Combining works on the selected clips, so the selection is cleared in advance just for a
    // split.
    if (split) {
        ClearSelection();
        Invalidate();
    }
    const std::uint32_t position = m_timeline->GetPosition();
    const int result = split ? m_timeline->SplitCurrentClip() : m_timeline->CombineSelectedClips();
    if (result < 0) {
        MessageBeep(0);
        return;
    }
    ResetSelection();
    AfterEdit(false);
    if (seekPlayer) {
        const std::uint32_t f = m_timeline->GetFrameInterval() ? m_timeline->GetFrameInterval() : 40;
        // After a split the player goes one frame back: position 1000 with a frame of 40 gives
        // 960. A position below one frame, such as 30, is kept, as the unsigned subtraction would
        // wrap around.
        seekPlayer(split && position >= f ? position - f : position);
    }
}

void CStoryboardView::MoveSelectedClips(int target)
{
    const int clips = GetClipCount();
    if (target < 0 || target > clips)
        target = clips;
    const std::vector<int> chosen = m_timeline->GetSelectedClipIndices();
    if (chosen.empty())
        return;
    // Clips 2, 3 and 4 form a block, as 4 - 2 + 1 equals their number, and targets 2 to 5 would
    // leave them where they are. Clips 2 and 4 are no block, so target 3 is a real move that
    // brings them together. The test relies on ascending indices.
    const bool block = chosen.back() - chosen.front() + 1 == static_cast<int>(chosen.size());
    if (block && target >= chosen.front() && target <= chosen.back() + 1)
        return;
    if (stopPlayer)
        stopPlayer();
    int moved = -1;
    if (m_timeline->MoveClips(chosen, target, &moved) < 0)
        return;
    m_selectionCount = static_cast<int>(chosen.size());
    m_focus = moved;
    m_focusOnTransition = 0;
    AfterEdit(true);
    EnsureVisible(moved);
    SeekToFocus();
}

// Does not go through AfterEdit, which would set modified to 1; a cleared storyboard counts as
// unmodified.
void CStoryboardView::ClearAll()
{
    if (stopPlayer)
        stopPlayer();
    m_timeline->ClearStoryboard();
    ClearSelection();
    m_thumbnails.clear();
    if (seekPlayer && GetMode() == 2)
        seekPlayer(0);
    m_timeline->modified = 0;
    UpdateScrollRange();
    ScrollTo(0);
    if (durationChanged)
        durationChanged();
    Notify();
    Invalidate();
}

std::uint32_t CStoryboardView::TransitionLength() const
{
    return static_cast<std::uint32_t>(std::max(settings.TransDuration, 40));
}

void CStoryboardView::ShowCannotPlaceTransition()
{
    char text[260];
    LoadString(AppResources().GetLanguageModule(), 14132, text, sizeof text);
    MessageBoxA(GetSafeHwnd(), text, "Tavelor", MB_OK | MB_ICONWARNING);
}

// Offers types 1 to 12 and returns 1 on success. Fewer than two clips give 0 silently; if no
// transition could be placed, the user is told and the result is also 0.
int CStoryboardView::ApplyTransitionsInTurn()
{
    std::vector<int> types;
    for (int type = 1; type <= 12; ++type)
        types.push_back(type);
    if (GetClipCount() < 2)
        return 0;
    m_timeline->ApplyTransitionsToAll(types, TransitionLength(), true);
    if (!m_timeline->HasTransitions()) {
        ShowCannotPlaceTransition();
        return 0;
    }
    SelectClip(0, false);
    AfterEdit(true);
    if (seekPlayer)
        seekPlayer(0);
    return 1;
}
