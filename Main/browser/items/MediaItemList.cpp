/*
 * Holds the media ids a view shows, in display order, and answers questions about them by
 * position, group, page and selection. The ids, the captions in groups and the album template are
 * set together by SetIds; group counts are read as consecutive runs of ids, and the page methods
 * build on that. Selection marks are not stored here but in the library, so each selection query
 * walks the list and asks the library again. The scroll anchor is separate state that the view
 * sets, saves and restores around a change.
 */
#include "Main/browser/items/MediaItemList.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/pages/PageLayout.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/burn/DiscStaging.h"
#include "Platform/ui/windows/DragDrop.h"

#include <algorithm>

CMediaItemList::CMediaItemList(CThumbLayout* layout, CMediaLibrary* library)
    : layout(layout), m_library(library ? library : g_mediaLibrary)
{
}

CMediaItemList::~CMediaItemList() = default;

void CMediaItemList::Reset(CThumbLayout* newLayout)
{
    // The album template and the scroll anchors survive a reset; only ids, captions and layout are
    // replaced.
    ids.clear();
    groups.reset();
    layout = newLayout;
}

int CMediaItemList::SetIds(std::vector<MediaId> newIds, CAlbumTemplate* tmpl)
{
    std::unique_ptr<CGroupArray> captions;
    if (m_library) {
        IAppResources& texts = AppResources();
        const std::string scene = std::string(texts.LoadUIString(15019)) + " :";
        const std::string search = texts.LoadUIString(12100);
        const int hidden = BrowserHost() ? BrowserHost()->ShowAllHideItem() : 0;
        // The captions come from the library's own view and do not look at newIds. The ids must
        // therefore belong to that same view, or the group counts would not match the positions.
        captions = m_library->BuildViewCaptions(scene.c_str(), search.c_str(), hidden);
    }
    return SetIds(std::move(newIds), tmpl, std::move(captions));
}

int CMediaItemList::SetIds(std::vector<MediaId> newIds, CAlbumTemplate* tmpl, std::unique_ptr<CGroupArray> newGroups)
{
    ids = std::move(newIds);
    albumTemplate = tmpl;
    groups = std::move(newGroups);
    return 1;
}

// Swaps in a completed order only if the visible page would not change. Just the length and that
// page are compared; that the rest holds the same media is up to the caller. The captions are kept
// as they are.
int CMediaItemList::TakeFinishedOrder(const std::vector<MediaId>& whole, int first, int page)
{
    if (whole.size() != ids.size() || first < 0 || static_cast<std::size_t>(first) > ids.size())
        return 0;
    const auto from = static_cast<std::ptrdiff_t>(first);
    // The page is cut at the end of the list: with 100 ids, first 90 and page 20, ten ids are
    // compared. A negative page compares none.
    const auto to = static_cast<std::ptrdiff_t>(std::min(ids.size(), static_cast<std::size_t>(first) + static_cast<std::size_t>(std::max(page, 0))));
    if (!std::equal(ids.begin() + from, ids.begin() + to, whole.begin() + from))
        return 0;
    // The page keeps its places, so the cells on the screen stay as they are.
    ids = whole;
    return 1;
}

MediaId CMediaItemList::GetAt(int pos) const { return pos >= 0 && pos < GetCount() ? ids[pos] : -1; }

MediaId* CMediaItemList::GetIdSlot(int pos) { return pos >= 0 && pos < GetCount() ? &ids[pos] : nullptr; }

int CMediaItemList::IndexOf(MediaId id) const
{
    auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

MediaId CMediaItemList::GetNextId(MediaId id) const
{
    const int pos = IndexOf(id);
    // GetAt answers -1 past the end, so the last media and an unknown one both have no next id.
    return pos < 0 ? -1 : GetAt(pos + 1);
}

int CMediaItemList::GetGroupStart(int g) const
{
    // Group 0 and group numbers out of range start at 0. For counts 5, 3 and 4, group 2 starts at
    // 5 + 3 = 8.
    if (g < 1 || g >= GetGroupCount())
        return 0;
    int start = 0;
    for (int i = 0; i < g; ++i)
        if (const CCaptionEntry* group = groups->At(i))
            start += group->count;
    return start;
}

int CMediaItemList::IsSelectedAt(int pos) const { return m_library && m_library->IsSelected(GetAt(pos)) ? 1 : 0; }

void CMediaItemList::SetItemSelected(MediaId id, int flag)
{
    if (m_library)
        m_library->SetSelected(id, flag);
}

void CMediaItemList::SelectRange(int a, int b)
{
    // Both ends must be valid positions; a range partly outside the list selects nothing rather
    // than being cut. The ends may come in either order, and media selected before stay selected.
    const int n = GetCount();
    if (a < 0 || b < 0 || a >= n || b >= n)
        return;
    for (int i = std::min(a, b); i <= std::max(a, b); ++i)
        SetItemSelected(ids[i], 1);
}

void CMediaItemList::ClearSelection()
{
    // Only media of this list lose their mark; others selected in the library keep theirs.
    for (MediaId id : ids)
        SetItemSelected(id, 0);
}

void CMediaItemList::DeselectAllExcept(int pos)
{
    if (pos < 0 || pos >= GetCount())
        return;
    // The item at pos is left as it is: an unselected one does not become selected here.
    for (int i = 0; i < GetCount(); ++i)
        if (i != pos && IsSelectedAt(i))
            SetItemSelected(ids[i], 0);
}

int CMediaItemList::AreAllSelected() const
{
    // An empty list counts as all selected.
    for (int i = 0; i < GetCount(); ++i)
        if (!IsSelectedAt(i))
            return 0;
    return 1;
}

int CMediaItemList::GetSelectedCount() const
{
    int n = 0;
    for (int i = 0; i < GetCount(); ++i)
        n += IsSelectedAt(i);
    return n;
}

MediaId CMediaItemList::GetFirstSelected(int reserved) const
{
    if (reserved)
        return -1;
    return GetAt(GetFirstSelectedPos());
}

int CMediaItemList::GetFirstSelectedPos() const
{
    for (int i = 0; i < GetCount(); ++i)
        if (IsSelectedAt(i))
            return i;
    return -1;
}

const CMediaRecord* CMediaItemList::FindSelected(MediaId id) const
{
    const int pos = IndexOf(id);
    // IsSelectedAt is nonzero only with a library, so the table can be asked for in the same
    // condition without a null test of m_library; keep this order.
    if (pos < 0 || !IsSelectedAt(pos) || !m_library->GetMediaTable())
        return nullptr;
    return m_library->GetMediaTable()->GetRecord(id);
}

CMediaIdList CMediaItemList::GetSelectedIds(int* first, int* last) const
{
    CMediaIdList out;
    // Both positions stay -1 when nothing is selected. They enclose the selection but may also
    // enclose unselected items.
    int a = -1, b = -1;
    for (int i = 0; i < GetCount(); ++i)
        if (IsSelectedAt(i)) {
            out.push_back(ids[i]);
            if (a < 0)
                a = i;
            b = i;
        }
    if (first)
        *first = a;
    if (last)
        *last = b;
    return out;
}

int CMediaItemList::GetSelectionKind(std::uint8_t* single, std::uint8_t* multi) const
{
    // No selection at all is reported as single too.
    const bool many = GetSelectedCount() > 1;
    if (single)
        *single = many ? 0 : 1;
    if (multi)
        *multi = many ? 1 : 0;
    return 1;
}

// Picks the media to focus once the selected ones are gone, so it must run before they are
// removed. The first unselected item after a selected one wins, else the last unselected one. For
// ids 1 to 5, with 2 and 4 selected the answer is 3, and with 4 and 5 selected it is 3 as well.
// With everything selected it is -1.
MediaId CMediaItemList::GetNextFocusAfterRemoval() const
{
    bool afterSelected = false;
    MediaId lastUnselected = -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (IsSelectedAt(i)) {
            afterSelected = true;
            continue;
        }
        if (afterSelected)
            return ids[i];
        lastUnselected = ids[i];
    }
    return lastUnselected;
}

int CMediaItemList::ClickItem(int pos)
{
    if (pos < 0 || pos >= GetCount())
        return 0;
    // A click on an already selected item keeps a multiple selection intact, and the -1 then makes
    // the host act on all selected media. An unselected item first becomes the only selected one
    // of the list and is passed by its id.
    MediaId assigned = -1;
    if (!IsSelectedAt(pos)) {
        ClearSelection();
        SetItemSelected(ids[pos], 1);
        assigned = ids[pos];
    }
    if (BrowserHost())
        BrowserHost()->AssignTagEx(assigned, -1, -1);
    return 1;
}

// Only the first id decides: an empty list or one starting with an id below -1 is no media list.
int CMediaItemList::IsMediaList() const { return !ids.empty() && ids[0] >= -1 ? 1 : 0; }

void CMediaItemList::SetScrollAnchor(int top, int groupKey, int offset)
{
    topId = top;
    topGroupKey = groupKey;
    pixelOffset = offset;
}

void CMediaItemList::GetScrollAnchor(int* top, int* groupKey, int* offset) const
{
    if (top)
        *top = topId;
    if (groupKey)
        *groupKey = topGroupKey;
    if (offset)
        *offset = pixelOffset;
}

void CMediaItemList::SaveScrollAnchor()
{
    savedTopId = topId;
    savedTopGroupKey = topGroupKey;
    savedPixelOffset = pixelOffset;
    // The first selected media is stored as a token for RestoreScrollAnchor, which uses it to tell
    // whether the saved place still applies.
    savedFirstSelected = GetFirstSelected(0);
}

void CMediaItemList::RestoreScrollAnchor()
{
    // With another first selection the old place no longer fits and the current anchor stays. An
    // anchor saved without a selection is not restored either.
    if (savedFirstSelected == -1 || savedFirstSelected != GetFirstSelected(0))
        return;
    SetScrollAnchor(savedTopId, savedTopGroupKey, savedPixelOffset);
}

int CMediaItemList::GetTemplateSize(int size[2]) const
{
    size[0] = albumTemplate ? albumTemplate->width : 0;
    size[1] = albumTemplate ? albumTemplate->height : 0;
    return albumTemplate ? 1 : 0;
}

int CMediaItemList::MediaPerPage() const { return albumTemplate ? albumTemplate->mediaNumber : 0; }

int CMediaItemList::GetPageCount() const
{
    const int p = MediaPerPage();
    if (p <= 0 || !groups)
        return 0;
    int pages = 0;
    for (int g = 0; g < GetGroupCount(); ++g)
        if (const CCaptionEntry* group = groups->At(g); group && group->count > 0)
            pages += (group->count + p - 1) / p;
    return pages;
}

int CMediaItemList::GetPageOfItem(int pos) const
{
    const int p = MediaPerPage();
    if (p <= 0 || GetGroupCount() == 0)
        return -1;
    int pages = 0, start = 0, lastPage = -1;
    for (int g = 0; g < GetGroupCount(); ++g) {
        const CCaptionEntry* group = groups->At(g);
        const int c = group ? std::max(group->count, 0) : 0;
        if (c == 0)
            continue;
        // With counts 5 and 3 and 4 media a page, position 6 lies in the second group, which
        // starts at item 5 and page 2: 2 + (6 - 5) / 4 = 2.
        if (pos >= start && pos < start + c)
            return pages + (pos - start) / p;
        pages += (c + p - 1) / p;
        lastPage = pages - 1;
        start += c;
    }
    // Positions behind the last group count to its last page; if all groups are empty that is -1.
    return pos >= start ? lastPage : -1;
}

int CMediaItemList::GetPageItemRange(int page, int* first, int* end) const
{
    *first = *end = -1;
    const int p = MediaPerPage();
    // The answer 0 is kept for a template without places for media. No template, or a page that
    // does not exist, answers 1 with both ends at -1, so callers must also test first.
    if (p <= 0)
        return albumTemplate ? 0 : 1;
    int pages = 0, start = 0;
    for (int g = 0; g < GetGroupCount() && page >= 0; ++g) {
        const CCaptionEntry* group = groups->At(g);
        const int c = group ? std::max(group->count, 0) : 0;
        const int n = (c + p - 1) / p;
        // The end is exclusive and stops at the group's own end. For counts 5 and 3 at 4 a page,
        // page 1 is items 4 to 5 and page 2 is items 5 to 8. An empty group has no pages and is
        // passed over.
        if (page < pages + n) {
            const int k = page - pages;
            *first = start + k * p;
            *end = start + std::min((k + 1) * p, c);
            return 1;
        }
        pages += n;
        start += c;
    }
    return 1;
}

std::unique_ptr<CPageLayout> CMediaItemList::CreatePage(int page) const
{
    int first = -1, end = -1;
    if (MediaPerPage() <= 0 || ids.empty() || !GetPageItemRange(page, &first, &end) || first < 0)
        return nullptr;
    auto layoutOfPage = std::make_unique<CPageLayout>(albumTemplate);
    // The range comes from the group counts, which could reach past the ids, so the list's length
    // limits the loop as well.
    for (int i = first; i < end && i < GetCount(); ++i)
        layoutOfPage->AddItem(ids[static_cast<std::size_t>(i)], nullptr, nullptr, kFilledItemAlign);
    return layoutOfPage;
}

std::vector<std::string> CMediaItemList::GetSelectedPaths() const
{
    std::vector<std::string> paths;
    if (!m_library)
        return paths;
    for (MediaId id : GetSelectedIds()) {
        std::string path;
        // Media without a known path are left out, so the result can be shorter than the
        // selection.
        if (m_library->GetMediaPathAndKind(id, &path, nullptr) != -1 && !path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

int CMediaItemList::CopySelectionToClipboard(COleDataSource* dataSource, int x, int y) const
{
    // The result is 1 even without a data source, so it does not tell whether anything was copied.
    if (!dataSource)
        return 1;
    // The block holds exactly the paths it lists: a fixed 260 bytes a path would cut long names.
    dataSource->CacheGlobalData(CF_HDROP, MakeDropFilesBlock(GetSelectedPaths(), POINT{x, y}));
    // The paths are cached before this call so that the source already holds them when it goes to
    // the clipboard.
    dataSource->SetClipboard();
    return 1;
}

void CMediaItemList::LocateInTree(MediaId id, int flag) const
{
    if (ids.empty() || id < 0 || !m_library || !m_library->GetMediaTree() || !BrowserHost())
        return;
    const int node = m_library->GetMediaTree()->GetNodeOfMedia(id);
    // Media without a node in the tree leave its highlight where it is.
    if (node >= 0)
        BrowserHost()->LocateInTree(node, flag);
}

int CMediaItemList::MoveNodeMediaTo(int pos, int targetNode)
{
    // A position outside the list passes on id -1. A missing library and a refused move end in the
    // same warning below.
    if (m_library && m_library->MoveNodeMediaTo(GetAt(pos), targetNode))
        return 1;
    MessageBoxA(nullptr, AppResources().LoadUIString(12131), "", MB_OK | MB_ICONWARNING);
    return 0;
}
