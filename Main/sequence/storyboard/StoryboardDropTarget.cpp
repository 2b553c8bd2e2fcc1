/*
 * Decides what a drag over the storyboard would do, and does it on the drop, by the format
 * offered: album entries first, then the storyboard's own clips, then files. OnDragOver only marks
 * the place and returns the effect to show. OnDrop clears the marks and works out the place again
 * from the drop point, so both must keep to the same rules. Album entries are parsed once per drag
 * and held in m_album, which is reset on enter, on leave and after an album drop.
 */
#include "Main/sequence/storyboard/StoryboardDropTarget.h"

#include "Main/effects/captions/EffectRenderer.h"
#include "Main/effects/effects/PictureEffect.h"
#include "Main/effects/transitions/Transition.h"
#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/sequence/storyboard/StoryboardView.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The entries' type numbers.
std::vector<int> Ids(const SAlbumDragBlock& block)
{
    std::vector<int> ids;
    for (const SAlbumDragEntry& e : block.entries)
        ids.push_back(e.id);
    return ids;
}

// Whether a type number names one the program has.
bool KnownType(int kind, int id)
{
    switch (kind) {
    case kAlbumTransitions: return id < kTransitionTypeCount;
    case kAlbumEffects: return id < kPictureEffectTypeCount;
    case kAlbumCaptions: return id < kCaptionEffectCount;
    // Music entries are used by path and length, so their number is not checked.
    default: return true;
    }
}

} // namespace

UINT CStoryboardDropTarget::StoryFormat()
{
    // Registered on the first call; the system gives the same number for the same name, so source
    // and target agree on it.
    static const UINT format = RegisterClipboardFormat("TavelorStory");
    return format;
}

UINT CStoryboardDropTarget::AlbumFormat()
{
    static const UINT format = RegisterClipboardFormat("TavelorAlbum");
    return format;
}

DROPEFFECT CStoryboardDropTarget::OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point)
{
    // Drops what an earlier drag left, so that its entries are not taken for this one's.
    m_album.reset();
    return OnDragOver(window, data, keyState, point);
}

const SAlbumDragBlock* CStoryboardDropTarget::DraggedAlbum(COleDataObject* data)
{
    if (!m_album) {
        m_album.emplace();
        // A refusal is kept as an empty block, so a bad one is not read again at each mouse move.
        // The pointer returned is good only until m_album is reset.
        if (!ReadAlbum(data, &*m_album))
            m_album->entries.clear();
    }
    return m_album->entries.empty() ? nullptr : &*m_album;
}

DROPEFFECT CStoryboardDropTarget::OnDragOver(CWnd*, COleDataObject* data, DWORD, POINT point)
{
    view->DragScrollAt(point);
    const int clips = view->GetClipCount();
    if (data && data->IsDataAvailable(AlbumFormat())) {
        // Album entries have their own mark, so the insertion mark for clips and media goes.
        Mark(-1);
        const SAlbumDragBlock* block = DraggedAlbum(data);
        if (!block) {
            view->MarkAlbumTarget(0, -1);
            return DROPEFFECT_NONE;
        }
        return AlbumOver(*block, point);
    }
    const bool story = data && data->IsDataAvailable(StoryFormat());
    const bool files = data && data->IsDataAvailable(CF_HDROP);
    // Own clips have nowhere to move when the storyboard is empty, while files may still be
    // dropped there.
    if ((!story && !files) || (story && clips == 0)) {
        Mark(-1);
        return DROPEFFECT_NONE;
    }
    // Files from elsewhere go to the import and not to a slot, so no place is marked though the
    // drop is accepted.
    if (files && !OwnMedia()) {
        Mark(-1);
        return DROPEFFECT_COPY;
    }
    const int index = view->m_geometry.InsertIndex(point, view->m_scroll, clips);
    // No clip under the point means the end: with 4 clips, -1 becomes slot 4. OnDrop repeats this
    // rule.
    Mark(index < 0 ? clips : index);
    return story ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

void CStoryboardDropTarget::OnDragLeave(CWnd*)
{
    view->StopDragScroll();
    m_album.reset();
    Mark(-1);
    view->MarkAlbumTarget(0, -1);
}

BOOL CStoryboardDropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, POINT point)
{
    view->StopDragScroll();
    view->SetFocus();
    Mark(-1);
    view->MarkAlbumTarget(0, -1);
    const int clips = view->GetClipCount();
    if (data && data->IsDataAvailable(AlbumFormat())) {
        const SAlbumDragBlock* block = DraggedAlbum(data);
        const BOOL taken = block ? AlbumDrop(*block, point) : FALSE;
        // Only now, since block points into m_album.
        m_album.reset();
        return taken;
    }
    int index = view->m_geometry.InsertIndex(point, view->m_scroll, clips);
    if (index < 0)
        index = clips;
    if (data && data->IsDataAvailable(StoryFormat())) {
        if (clips == 0)
            return FALSE;
        // The drag began on a transition in the editor: the transition goes to the slot.
        if (view->GetMode() == 2 && view->m_focusOnTransition) {
            // A transition dropped on its own slot stays put, and the drop still counts as
            // handled.
            if (index != view->m_focus)
                view->MoveTransition(index);
        } else {
            view->MoveSelectedClips(index);
        }
        view->m_dropIndex = -2; // the press that started the drag ends here
        return TRUE;
    }
    if (!data || !data->IsDataAvailable(CF_HDROP))
        return FALSE;
    // Browser media also arrive as CF_HDROP, but are inserted by their library ids and the paths
    // are not read.
    if (OwnMedia()) {
        const std::vector<int> ids = view->host.browserSelection();
        view->InsertMediaIds(ids, index);
        view->EnsureVisible(view->m_focus);
        return TRUE;
    }
    std::string block;
    std::vector<std::string> paths;
    // The tests run in order: the import must be there, then the data is fetched, then its paths
    // are read. Any failure refuses the drop.
    if (!view->host.importFiles || !data->GetData(CF_HDROP, &block) || !ReadDropFilesBlock(block, &paths))
        return FALSE;
    view->host.importFiles(paths);
    return TRUE;
}

bool CStoryboardDropTarget::ReadAlbum(COleDataObject* data, SAlbumDragBlock* block) const
{
    // Only the full editor shows where entries go, and only onto clips.
    if (view->GetMode() != 2 || view->GetClipCount() == 0)
        return false;
    std::string bytes;
    if (!data->GetData(AlbumFormat(), &bytes) || !ReadAlbumDragBlock(bytes, block))
        return false;
    auto& entries = block->entries;
    const int kind = block->kind;
    // Entries of unknown type are left out and the others keep their order; the block is refused
    // only if none remain.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [kind](const SAlbumDragEntry& e) { return !KnownType(kind, e.id); }),
                  entries.end());
    return !entries.empty();
}

DROPEFFECT CStoryboardDropTarget::AlbumOver(const SAlbumDragBlock& block, POINT point)
{
    const int clips = view->GetClipCount();
    if (block.kind == kAlbumMusic) {
        // Music goes under the whole storyboard.
        view->MarkAlbumTarget(0, -1);
        return DROPEFFECT_MOVE;
    }
    if (block.kind == kAlbumTransitions) {
        const int index = view->m_geometry.InsertIndex(point, view->m_scroll, clips);
        view->MarkAlbumTarget(kPartTransitionBefore, index < 0 ? clips : index);
        return DROPEFFECT_MOVE;
    }
    // Effects and captions need a clip's own cell: a point in the gap between cells is refused,
    // whereas a transition there would find a slot.
    const int clip = view->m_geometry.HitClipCell(point, view->m_scroll, clips);
    if (clip < 0) {
        view->MarkAlbumTarget(0, -1);
        return DROPEFFECT_NONE;
    }
    view->MarkAlbumTarget(block.kind == kAlbumEffects ? kPartEffect : kPartText, clip);
    return DROPEFFECT_MOVE;
}

BOOL CStoryboardDropTarget::AlbumDrop(const SAlbumDragBlock& block, POINT point)
{
    const int clips = view->GetClipCount();
    const std::vector<int> ids = Ids(block);
    // Entries go where they are dropped, whether or not the album pane puts its own on every
    // clip ("Repeat" is for its Add): the other slots and clips keep theirs.
    if (block.kind == kAlbumMusic) {
        std::vector<SMusicRecord> songs;
        for (const SAlbumDragEntry& e : block.entries)
            songs.push_back(SMusicRecord{e.path, e.length});
        view->SetMusicList(songs);
        return TRUE;
    }
    if (block.kind == kAlbumTransitions) {
        const int index = view->m_geometry.InsertIndex(point, view->m_scroll, clips);
        // The same end rule as in AlbumOver, so the transition lands on the slot that was marked.
        return view->DropTransitionOnSlot(index < 0 ? clips : index, ids);
    }
    const int clip = view->m_geometry.HitClipCell(point, view->m_scroll, clips);
    if (clip < 0)
        return FALSE;
    if (block.kind == kAlbumEffects)
        return view->ApplyEffectAlbumItem(clip, ids);
    // Only the first caption dragged is used; front() is valid because ReadAlbum refuses a block
    // without entries.
    return view->AddCaptionToClip(clip, ids.front());
}

bool CStoryboardDropTarget::OwnMedia() const
{
    // Calling an empty std::function throws, so mediaDragActive is tested first. Testing
    // browserSelection here lets OnDrop call it without a check.
    return view->host.mediaDragActive && view->host.mediaDragActive() && view->host.browserSelection;
}

void CStoryboardDropTarget::Mark(int index)
{
    // OnDragOver comes here at each mouse move, so the view is repainted only when the mark
    // changes.
    if (view->m_dropIndex == index)
        return;
    view->m_dropIndex = index;
    view->Invalidate();
}
