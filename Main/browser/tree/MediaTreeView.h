#pragma once

// The media tree of the left pane: the library's tree model mirrored as items, one per shown node
// with its label and count, then the search result entry with its groups, and under the selected
// node one item per video of the node. Selecting an item makes that node, the result or the
// video's scenes what the right pane shows. Every item is painted here: expand button, folder or
// first-media picture, label, connecting lines and the frame of the entry the right pane shows.
// The view never keeps the tree: it asks the library for every count and label. Media dragged out
// of the program's own views can be dropped on a node, which gives them its values. UI thread only.

#include "Main/browser/tree/CalendarPlace.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/tree/MediaTreeCallbacks.h"

#include "Platform/ui/controls/TreeView.h"

#include <cstdint>
#include <memory>
#include <vector>

class CExpandFieldList;
class CImageBase;
class CMediaTree;
class CRasterImage;
class COleDropTarget;

// Item data of the result entry; video items carry kVideoItemBit | entry index.
constexpr LPARAM kResultItemData = -1;
constexpr std::uint32_t kVideoItemBit = 0x80000000u;

// The strict order of a node's child items: video items and the result entry first (in their
// order), then nodes by their place in the library's sibling chain. `position` gives a node's
// place, -1 for a node that no longer exists (those come right after the videos).
bool NodeItemBefore(LPARAM a, LPARAM b, const std::vector<int>& position);

class CMediaTreeView : public CTreeCtrl, public IMediaTreeCallbacks
{
public:
    // The library's tree model; both must outlive the view.
    CMediaTreeView(CMediaTree* tree, COLORREF backColour);
    ~CMediaTreeView() override;

    // Makes the window, registers with the tree model and fills the tree.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id);

    // The whole tree from the library; keepHandling: the selection made at the end is handled as
    // a user's (the right pane follows). With refresh the views show the library again.
    void RebuildTree(int keepHandling, int hint, int refresh);
    void InsertChildItems(int nodeIndex, HTREEITEM parentItem);
    // Counts and shown nodes after library changes.
    void UpdateNodeCounts();
    // The result entry made anew after a search, and selected.
    void SelectResultNode();
    // Selects the item of the node (its media fill the right pane).
    void SelectNodeIndex(int index);
    void MarkItem(HTREEITEM item);
    // Marks the node's item as the entry the list shows at its top (the selected item with
    // useSelection, or while the search result is selected).
    void HighlightNode(int nodeIndex, int useSelection);
    HTREEITEM GetMarkedItem() const { return m_markedItem; }
    HTREEITEM GetVideoParentItem() const { return m_videoParentItem; }
    bool IsResultItem(HTREEITEM item) const;

    // Video items: the selected node's videos, the item of a media (made when missing) selected,
    // and the item of a removed media deleted.
    void AddVideoItems();
    void SelectItemNode(MediaId mediaId);
    void RemoveItemNode(int mediaIndex);
    HTREEITEM FindVideoItem(HTREEITEM parent, MediaId mediaId) const;
    MediaId GetVideoMedia(LPARAM data) const;

    // Drops of media dragged from the program's views: the effect over the client point, and the
    // drop there (1 when the media moved into the node).
    DWORD DragOverPoint(POINT point);
    void DragLeave();
    int DropAtPoint(POINT point);

    // ---- menus and commands (MediaTreeCommands.cpp) ----
    // The pane whose calendar the view switches to; null for none.
    void SetCalendarPlace(ICalendarPlace* place) { m_calendarPlace = place; }
    void ShowNodeMenu(HTREEITEM item, POINT screen);
    void ShowViewMenu(POINT screen);
    void ShowFilterMenu(POINT screen);
    // Runs a command of the tree's menus (also the main menu's grouping items): true when handled.
    bool ExecuteCommand(int id);
    // Regroups the whole library by the field.
    void ShowByField(int field);
    // Regroups the node by the field, or removes the grouping below it when the field is its own
    // and its tag has no sub-tags.
    void GroupNodeBy(int field, int index);
    // The calendar in year (103) or month (104) mode.
    void ShowCalendar(int mode);
    CExpandFieldList* ExpandFields() { return m_expandFields.get(); }
    // The node of the selected item; -1 when the selection is not a node.
    int SelectedNode() const;

    // IMediaTreeCallbacks
    bool GetNodeText(const CMediaTreeNode& node, std::string& text) override;
    void OnTreeRefresh(int reset) override;
    void OnChildrenSorted(int viewItem) override;
    void OnNodeShown(int nodeIndex) override;

    // The item boxes (client coordinates): expand button, icon and label.
    struct ItemParts
    {
        RECT line{};
        RECT button{};
        RECT icon{};
        RECT label{};
    };
    bool GetItemParts(HTREEITEM item, ItemParts* parts) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void PaintItem(CDC& dc, HTREEITEM item, const RECT& row) override;
    bool OnTreeMouse(UINT message, UINT flags, POINT point) override;
    bool OnReflectedNotify(NMHDR* header) override;
    bool OnTreeKey(UINT key) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct VideoEntry
    {
        std::unique_ptr<CRasterImage> picture;
        MediaId mediaId = -1;
    };

    void LoadPictures();
    // The birthday mark of a node whose date is a birthday: the overlay cache's; null without one.
    CImageBase* BirthdayPicture();
    int ShowHidden() const;
    HTREEITEM InsertNodeItem(int nodeIndex, HTREEITEM parent, HTREEITEM after, bool withCount);
    std::string ItemTextOf(int nodeIndex);
    void OnSelChanged();
    void DeleteVideoItems(HTREEITEM parent, int onlyVideos);
    void DeleteItemOf(HTREEITEM item);
    void FreeVideoEntries();
    LPARAM AddVideoEntry(std::unique_ptr<CRasterImage> picture, MediaId mediaId);
    CImageBase* GetVideoPicture(LPARAM data) const;
    std::unique_ptr<CRasterImage> MakeVideoPicture(MediaId id, std::string* name);
    void UpdateNodeThumbnail(CMediaTreeNode* node);
    void DrawConnectingLines(CDC& dc, HTREEITEM item, const RECT& icon, const RECT& button);
    void DrawCentred(CDC& dc, CImageBase* picture, const RECT& box, bool cornerReplaced);
    HTREEITEM NodeItem(int nodeIndex) const;
    void SelectQuiet(HTREEITEM item);
    void CollapseBelow(int index);
    void SortNodeChildren(int mode);
    void SetSuffixMode(int mode);
    void DeleteNodeMedia();
    void HideNodeMedia(int hide);
    void RenameNodeTag();
    void SelectCollectionView(int collection);
    void OpenFieldList();
    void OpenNamedDates();
    void UseAgePerson(int person);
    void DropCalendar();

    CMediaTree* m_tree;
    COLORREF m_backColour;
    int m_updating = 0;
    int m_markLocked = 0;
    bool m_countsPosted = false;
    HTREEITEM m_markedItem = nullptr;
    HTREEITEM m_dropTargetItem = nullptr;
    HTREEITEM m_videoParentItem = nullptr;
    std::vector<VideoEntry> m_videoEntries;
    // The item of each node index (checked before use: deleting a parent takes its children).
    std::vector<HTREEITEM> m_nodeItems;
    // Every node's count, made in one walk while the whole tree is labelled; empty otherwise
    // (each label then counts its node).
    std::vector<int> m_counts;
    std::unique_ptr<CRasterImage> m_videoMark;
    std::unique_ptr<CImageBase> m_collapsedPicture;
    std::unique_ptr<CImageBase> m_expandedPicture;
    std::unique_ptr<CImageBase> m_openFolderPicture;
    std::unique_ptr<CImageBase> m_closedFolderPicture;
    std::unique_ptr<CImageBase> m_resultPicture;
    std::unique_ptr<CImageBase> m_birthdayPicture;
    std::unique_ptr<CImageBase> m_missPicture;
    std::unique_ptr<COleDropTarget> m_dropTarget;
    std::unique_ptr<CExpandFieldList> m_expandFields;
    ICalendarPlace* m_calendarPlace = nullptr;
};
