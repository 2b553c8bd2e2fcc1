#pragma once

// The storyboard view's drop target: its own clips ("TavelorStory") move to where they are dropped,
// media dragged from the browser are inserted there, files dragged from other programs go to the
// library's import, and entries of the editor's albums ("TavelorAlbum") go where they are dropped
// in the full editor: a transition onto the slot, an effect or a caption onto the clip, music
// under the whole storyboard. An empty storyboard takes only media and files.

#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Platform/ui/windows/DragDrop.h"

#include <optional>

class CStoryboardView;

class CStoryboardDropTarget : public COleDropTarget
{
public:
    explicit CStoryboardDropTarget(CStoryboardView* owner) : view(owner) {}

    static UINT StoryFormat();
    static UINT AlbumFormat();

    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override;
    DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override;
    void OnDragLeave(CWnd* window) override;
    BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, POINT point) override;

private:
    bool OwnMedia() const;
    void Mark(int index);
    // The album entries dragged, when the editor can take them: the block read and its entries
    // kept to those of known types.
    bool ReadAlbum(COleDataObject* data, SAlbumDragBlock* block) const;
    // The drag's album entries, read once when it first comes over the storyboard (null: none).
    const SAlbumDragBlock* DraggedAlbum(COleDataObject* data);
    DROPEFFECT AlbumOver(const SAlbumDragBlock& block, POINT point);
    BOOL AlbumDrop(const SAlbumDragBlock& block, POINT point);

    CStoryboardView* view;
    // The current drag's album entries: unset until read, then the block (empty entries: refused).
    std::optional<SAlbumDragBlock> m_album;
};
