/*
 * Passes the calls of two shell interfaces on to the library, and the library's progress calls on
 * to the progress window. The adapters keep only a reference, so each call answers from the
 * library's present state. Ids and values mostly pass unchanged; the exceptions are the lookups
 * below that translate a scene id or turn a failed lookup into a fixed answer.
 */
#include "Main/shell/upkeep/LibraryAdapters.h"

#include "Main/core/image/ImageBase.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/ui/dialogs/ProgressWindow.h"

namespace {

// The media index whose record answers for the id: a scene's video, else the id itself.
int RecordIndexOf(MediaId id)
{
    int video = -1;
    int scene = -1;
    // video counts only when the split succeeds; scene is there because the call fills both, and
    // is dropped.
    return SplitVideoSceneId(id, &video, &scene) ? video : id;
}

} // namespace

// ---- the options store

int COptionsLibraryAdapter::TagFieldSlotCount() const
{
    const CTagTable* tags = m_library.GetTagTable();
    // -1 tells a library without a tag table from one whose table has 0 slots.
    return tags ? tags->GetFieldSlotCount() : -1;
}

void COptionsLibraryAdapter::SetMetaDataOptions(int mask)
{
    // The cast keeps the bits, so a mask of -1 arrives as 0xFFFFFFFF.
    m_library.SetMetaDataOptions(static_cast<std::uint32_t>(mask));
}

void COptionsLibraryAdapter::SetImportLimits(int minWidth, int minHeight, int minAudioDuration, int minVideoWidth,
                                             int minVideoHeight)
{
    m_library.SetImportLimits(minWidth, minHeight, minAudioDuration, minVideoWidth, minVideoHeight);
}

void COptionsLibraryAdapter::SetShowHiddenItems(int show)
{
    // The tree recomputes which of its nodes still show media.
    m_library.SetShowHiddenItems(show);
}

// ---- the shell's helpers: the library's own operations

int CShellLibraryAdapter::GetFileStatus(MediaId id) { return m_library.GetFileStatus(id); }

void CShellLibraryAdapter::SetFileStatus(MediaId id, int status) { m_library.SetFileStatus(id, status); }

int CShellLibraryAdapter::GetMediaKind(MediaId id)
{
    int kind = eMediaUnknown;
    // The path is not wanted, hence the null. A lookup that answers -1 gives eMediaUnknown,
    // whatever kind holds by then.
    return m_library.GetMediaPathAndKind(id, nullptr, &kind) == -1 ? eMediaUnknown : kind;
}

const CMediaFileInfo* CShellLibraryAdapter::GetFileInfo(MediaId id)
{
    // The table is asked by record index, not by media id, so a scene's id must become its video's
    // first.
    return m_library.GetMediaTable()->GetFileInfo(RecordIndexOf(id));
}

std::unique_ptr<CMediaItem> CShellLibraryAdapter::CreateMediaItem(MediaId id) { return m_library.CreateMediaItem(id); }

int CShellLibraryAdapter::UpdateMedia(CMediaItem* item, int mode) { return m_library.UpdateMedia(item, mode); }

std::unique_ptr<CImageBase> CShellLibraryAdapter::GetLargeThumbnail(MediaId id, int bitsPerPixel)
{
    return m_library.GetLargeThumbnail(id, bitsPerPixel);
}

std::unique_ptr<CImageBase> CShellLibraryAdapter::LoadPreview(CMediaItem* item, int bitsPerPixel)
{
    return m_library.LoadPreview(item, bitsPerPixel);
}

int CProgressWindowReport::SetPos(std::uint32_t position, std::uint32_t total) { return m_window.SetPos(position, total); }

void CProgressWindowReport::SetTextId(int id, int redraw) { m_window.SetTextId(id, redraw); }
