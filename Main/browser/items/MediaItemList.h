#pragma once

// The media a browse view shows, in display order and groups. The selection is not kept here: it is
// the selected mark of each media in the library, so every view, pane and menu sees one selection.
// The list also keeps the views' scroll anchor and, for an album template, the division into
// pages. UI thread only.

#include "Main/core/util/PointerArray.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/tree/CaptionEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAlbumTemplate;
class CDiscStaging;
class CMediaLibrary;
class CMediaRecord;
class COleDataSource;
class CPageLayout;
class CThumbLayout;

using CGroupArray = CPointerArray<CCaptionEntry>;

// A list of media ids as the operations hand it on: the ids in list order.
using CMediaIdList = std::vector<MediaId>;

class CItemListBase
{
public:
    virtual ~CItemListBase() = default;
};

class CMediaItemList : public CItemListBase
{
public:
    // Bound to the layout and to the library (the program's one when null).
    explicit CMediaItemList(CThumbLayout* layout, CMediaLibrary* library = nullptr);
    ~CMediaItemList() override;
    CMediaItemList(const CMediaItemList&) = delete;
    CMediaItemList& operator=(const CMediaItemList&) = delete;

    // Empties the list and binds the layout; the template, the anchor and the send-to entries stay.
    void Reset(CThumbLayout* layout);
    // Takes the ids and groups them with the library's captions of the current list. Answers 1.
    int SetIds(std::vector<MediaId> ids, CAlbumTemplate* albumTemplate);
    // The same with the groups given (their counts add up to the ids').
    int SetIds(std::vector<MediaId> ids, CAlbumTemplate* albumTemplate, std::unique_ptr<CGroupArray> groups);

    CThumbLayout* GetLayout() const { return layout; }
    CMediaLibrary* GetLibrary() const { return m_library; }

    int GetCount() const { return static_cast<int>(ids.size()); }
    // -1 outside the list.
    MediaId GetAt(int pos) const;
    // Null outside the list.
    MediaId* GetIdSlot(int pos);
    int IndexOf(MediaId id) const;
    MediaId GetNextId(MediaId id) const;
    CGroupArray* GetGroups() const { return groups.get(); }
    int GetGroupCount() const { return groups ? groups->usedCount : 0; }
    // The list position of group g's first id; 0 for group 0, no groups or a group out of range.
    int GetGroupStart(int g) const;

    // ---- the selection: the library's marks
    int IsSelectedAt(int pos) const;
    void SetItemSelected(MediaId id, int flag);
    // Both positions in the list: every id between them, inclusive; otherwise nothing.
    void SelectRange(int a, int b);
    void ClearSelection();
    void DeselectAllExcept(int pos);
    int AreAllSelected() const;
    int GetSelectedCount() const;
    // -1 when none, and at once for a non-zero argument.
    MediaId GetFirstSelected(int reserved) const;
    int GetFirstSelectedPos() const;
    const CMediaRecord* FindSelected(MediaId id) const;
    // The selected ids in list order; the positions of the first and last go to first and last
    // (-1 when none).
    CMediaIdList GetSelectedIds(int* first = nullptr, int* last = nullptr) const;
    int GetSelectionKind(std::uint8_t* single, std::uint8_t* multi) const;
    // The first unselected id after a selected one, else the last unselected id; -1 when all are.
    MediaId GetNextFocusAfterRemoval() const;
    // A click: an unselected id becomes the only selected one; the host assigns the tag tree's tag.
    int ClickItem(int pos);
    int IsMediaList() const;

    // ---- the scroll anchor
    void SetScrollAnchor(int top, int groupKey, int offset);
    void GetScrollAnchor(int* top, int* groupKey, int* offset) const;
    void SaveScrollAnchor();
    // Only when the first selected media is still the one of the save.
    void RestoreScrollAnchor();

    // ---- album pages of the template
    int GetTemplateSize(int size[2]) const;
    int GetPageCount() const;
    int GetPageOfItem(int pos) const;
    int GetPageOfId(MediaId id) const { return GetPageOfItem(IndexOf(id)); }
    int GetPageItemRange(int page, int* first, int* end) const;
    std::unique_ptr<CPageLayout> CreatePage(int page) const;

    // ---- clipboard, tree
    // Offers the selected media's files (CF_HDROP, the block sized from their paths) through the
    // data source on the clipboard. Answers 1.
    int CopySelectionToClipboard(COleDataSource* dataSource, int x, int y) const;
    // The paths of the selected media in list order (a scene gives its video's); media without a
    // path are left out.
    std::vector<std::string> GetSelectedPaths() const;
    void LocateInTree(MediaId id, int flag) const;
    void LocateTopItemInTree() const { LocateInTree(topId, 0); }
    // Moves the current node's media to the target node; message 12131 and 0 when refused.
    int MoveNodeMediaTo(int pos, int targetNode);

private:
    int MediaPerPage() const;

    CThumbLayout* layout;
    CAlbumTemplate* albumTemplate = nullptr;
    std::vector<MediaId> ids;
    std::unique_ptr<CGroupArray> groups;
    std::vector<std::string> sendToDestinations;
    std::unique_ptr<CDiscStaging> discStaging;
    int discEntryIndex = -1;
    std::string sendToFolderName;
    int topId = 0;
    int topGroupKey = -1;
    int pixelOffset = 0;
    int savedTopId = 0;
    int savedTopGroupKey = -1;
    int savedPixelOffset = 0;
    MediaId savedFirstSelected = -1;
    std::vector<int> tagMenuFields;
    std::vector<int> removeTagKeys;
    CMediaLibrary* m_library;
};
