/*
 * Mirrors the media tree in an owner-drawn tree control and turns clicks and drops on it into
 * calls to the library and the browser host. An item's data tells what it is: a node index when it
 * is not negative, a fixed negative value for the result entry, other negative values for videos.
 * Search groups under the result entry carry plain numbers too, so IsResultItem has to be asked
 * before data is read as a node. Library callbacks rebuild or patch the items, and a selection
 * change runs through OnSelChanged, which sets the library's view before the host refreshes. While
 * m_updating is set, OnSelChanged does nothing, so the view can change its own items quietly.
 */
#include "Main/browser/tree/MediaTreeView.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/tree/ExpandFieldList.h"
#include "Main/browser/tree/NodeCounts.h"
#include "Main/browser/tree/NodeLabel.h"
#include "Main/browser/tree/NodePicture.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Main/ui/skin/DrawHelpers.h"

#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/DragDrop.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kIconSize = 24;
// Leaves one pixel above and below a 24 pixel picture.
constexpr int kRowHeight = 26;
constexpr COLORREF kTextColour = RGB(0, 0, 0);
constexpr COLORREF kSelectedTextColour = RGB(255, 255, 255);
constexpr COLORREF kSelectionColour = RGB(165, 191, 212);
constexpr COLORREF kLineColour = RGB(143, 166, 191);
constexpr COLORREF kMarkFrameColour = RGB(255, 255, 0);
constexpr unsigned kResultText = 12100;
constexpr unsigned kMoveFailedText = 12131;
// Posted to itself when nodes were shown: the counts follow once the library's batch is placed.
constexpr UINT kUpdateCountsMessage = 0x8000 + 48; // WM_APP + 48

// A picture that can't be loaded comes back as null, so a skin without it costs a drawing and not
// the whole view.
std::unique_ptr<CImageBase> SkinPicture(const char* name)
{
    try {
        return AppResources().LoadSkinImage(name);
    } catch (const EMyError&) {
        return nullptr;
    }
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

bool IsVideoData(LPARAM data) { return data < 0 && data != kResultItemData; }

// Index 3 becomes 0x80000003. The cast through a signed 32-bit value keeps it negative where
// LPARAM is 64 bits wide, which IsVideoData relies on.
LPARAM VideoData(std::size_t index) { return static_cast<std::int32_t>(kVideoItemBit | static_cast<std::uint32_t>(index)); }

// Cutting to 32 bits and masking the top bit undoes VideoData: 0x80000003 gives 3 again.
std::size_t VideoIndex(LPARAM data) { return static_cast<std::uint32_t>(data) & 0x7FFFFFFFu; }

// Drops of media from the program's own views on the tree's nodes.
class CTreeDropTarget : public COleDropTarget
{
public:
    explicit CTreeDropTarget(CMediaTreeView* view) : m_view(view) {}
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject*, DWORD, POINT point) override { return m_view->DragOverPoint(point); }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, POINT point) override { return m_view->DragOverPoint(point); }
    void OnDragLeave(CWnd*) override { m_view->DragLeave(); }
    BOOL OnDrop(CWnd*, COleDataObject*, DROPEFFECT, POINT point) override { return m_view->DropAtPoint(point); }

private:
    // Not owned. The view owns this target and revokes it in its destructor, so the pointer lasts
    // as long as drops can arrive.
    CMediaTreeView* m_view;
};

} // namespace

// A strict ordering for SortChildren: items with negative data come first, then nodes by their
// place in `position`. With position {-1, 2, 0, 1} node 2 comes before node 3 and node 3 before
// node 1. Nodes without a place count as -1 and so precede placed ones, and equal places fall back
// to the index.
bool NodeItemBefore(LPARAM a, LPARAM b, const std::vector<int>& position)
{
    const bool aFirst = a < 0;
    const bool bFirst = b < 0;
    if (aFirst != bFirst)
        return aFirst;
    if (aFirst)
        return false; // videos and the result entry keep their order
    auto place = [&position](LPARAM data) {
        return data >= 0 && static_cast<std::size_t>(data) < position.size() ? position[static_cast<std::size_t>(data)] : -1;
    };
    const int pa = place(a);
    const int pb = place(b);
    return pa != pb ? pa < pb : a < b;
}

CMediaTreeView::CMediaTreeView(CMediaTree* tree, COLORREF backColour)
    : m_tree(tree), m_backColour(backColour),
      m_expandFields(std::make_unique<CExpandFieldList>(BrowserHost() ? BrowserHost()->OptionFilePath() : std::string()))
{
}

// The tree is not owned and may live on, so it must lose its callback pointer and its nodes their
// item numbers, or both would refer to a view that is gone.
CMediaTreeView::~CMediaTreeView()
{
    if (m_dropTarget)
        m_dropTarget->Revoke();
    if (m_tree) {
        m_tree->SetCallbacks(nullptr);
        for (int i = 0; i < m_tree->GetNodeSlotCount(); ++i)
            if (CMediaTreeNode* node = m_tree->GetNode(i))
                node->viewItem = 0;
    }
}

BOOL CMediaTreeView::Create(CWnd* parent, const RECT& rect, UINT id)
{
    if (!CTreeCtrl::Create(WS_CHILD | WS_VISIBLE, rect, parent, id))
        return FALSE;
    // The rest needs the window to exist, and the callbacks are connected before the first build.
    // That build is quiet: it selects an item without refreshing the views.
    SetOwnerDraw(kRowHeight);
    LoadPictures();
    m_dropTarget = std::make_unique<CTreeDropTarget>(this);
    m_dropTarget->Register(this);
    if (m_tree) {
        m_tree->SetCallbacks(this);
        RebuildTree(0, -1, 0);
    }
    return TRUE;
}

void CMediaTreeView::LoadPictures()
{
    m_collapsedPicture = SkinPicture("TreePlus");
    m_expandedPicture = SkinPicture("TreeMinus");
    m_closedFolderPicture = SkinPicture("TreeFolder");
    m_openFolderPicture = SkinPicture("TreeFolderOpen");
    m_resultPicture = SkinPicture("TreeResult");
    // The program's overlay cache holds the birthday picture; a tree without one keeps its own.
    if (!OverlayCache())
        m_birthdayPicture = SkinPicture("birthday");
    m_missPicture = SkinPicture("Miss");
    // Only a picture of another size is converted. The old one is read before the assignment
    // releases it.
    if (m_missPicture && (m_missPicture->width != kIconSize || m_missPicture->height != kIconSize))
        m_missPicture = MakeNodePicture(m_missPicture.get(), kIconSize, nullptr, m_backColour);
}

// Without a host hidden media stay hidden.
int CMediaTreeView::ShowHidden() const { return BrowserHost() ? BrowserHost()->ShowAllHideItem() : 0; }

std::string CMediaTreeView::ItemTextOf(int nodeIndex)
{
    const CMediaTreeNode* node = m_tree ? m_tree->GetNode(nodeIndex) : nullptr;
    if (!node)
        return {};
    std::string label;
    FormatNodeLabel(label, *m_tree, *node, ShowHidden());
    const std::size_t at = static_cast<std::size_t>(nodeIndex);
    // m_counts is filled only while a rebuild or an update runs, which saves counting each node's
    // subtree anew. At other times it is empty and the node is counted here.
    const int count = at < m_counts.size() && m_counts[at] >= 0 ? m_counts[at] : m_tree->CountNodeMedia(node, 1);
    return NodeItemText(label, count);
}

// Adds the widget item for a node and records the link both ways, in node->viewItem and
// m_nodeItems. Returns null when the node does not exist or the insertion fails, and then no link
// is recorded.
HTREEITEM CMediaTreeView::InsertNodeItem(int nodeIndex, HTREEITEM parent, HTREEITEM after, bool withCount)
{
    CMediaTreeNode* node = m_tree->GetNode(nodeIndex);
    if (!node)
        return nullptr;
    std::string text;
    if (withCount) {
        text = ItemTextOf(nodeIndex);
    } else {
        FormatNodeLabel(text, *m_tree, *node, ShowHidden());
        // 259 bytes and the terminator fill the 260 announced in cchTextMax. Going through CutUtf8
        // rather than a plain cut concerns multi-byte characters.
        text = CutUtf8(text, 259);
    }
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = text.c_str();
    insert.item.cchTextMax = 260;
    insert.item.lParam = nodeIndex;
    HTREEITEM item = InsertItem(&insert);
    if (item) {
        // Stored as index + 1 because 0 means that the node has no item; node 0, the root, gets 1.
        // OnChildrenSorted subtracts the 1 again.
        node->viewItem = nodeIndex + 1;
        if (static_cast<std::size_t>(nodeIndex) >= m_nodeItems.size())
            m_nodeItems.resize(static_cast<std::size_t>(nodeIndex) + 1, nullptr);
        m_nodeItems[static_cast<std::size_t>(nodeIndex)] = item;
    }
    return item;
}

// Finds a node's item, or null when it has none. A stored handle is not taken on faith: it must
// still be an item, carry this node's index and lie outside the result entry.
HTREEITEM CMediaTreeView::NodeItem(int nodeIndex) const
{
    const CMediaTreeNode* node = m_tree ? m_tree->GetNode(nodeIndex) : nullptr;
    if (!node || !node->viewItem || static_cast<std::size_t>(nodeIndex) >= m_nodeItems.size())
        return nullptr;
    HTREEITEM item = m_nodeItems[static_cast<std::size_t>(nodeIndex)];
    // The result test is needed as well as the data test, since search group 2 carries the same
    // data as node 2.
    if (!item || !IsItem(item) || GetItemData(item) != nodeIndex || IsResultItem(item))
        return nullptr;
    return item;
}

// Covers the result entry and its direct children. The groups are inserted right below the entry,
// so looking one level up is enough.
bool CMediaTreeView::IsResultItem(HTREEITEM item) const
{
    if (!item)
        return false;
    if (GetItemData(item) == kResultItemData)
        return true;
    HTREEITEM parent = GetParentItem(item);
    return parent && GetItemData(parent) == kResultItemData;
}

// Selects without running the work of OnSelChanged. The earlier value of m_updating is put back,
// not 0, so the call can be nested in a longer quiet section.
void CMediaTreeView::SelectQuiet(HTREEITEM item)
{
    const int was = m_updating;
    m_updating = 1;
    SelectItem(item);
    m_updating = was;
}

// Throws all items away and builds them again from the tree. With keepHandling the final selection
// is handled like a user's; without it the item is only selected and marked, and `refresh` decides
// whether the views are redrawn.
void CMediaTreeView::RebuildTree(int keepHandling, int hint, int refresh)
{
    if (!m_tree || !GetSafeHwnd())
        return;
    // Set before the items go, so that selection changes caused by the deletion do not reach the
    // library.
    m_updating = 1;
    FreeVideoEntries();
    m_videoParentItem = nullptr;
    DeleteAllItems();
    // Every handle kept by the view dies with DeleteAllItems, so the node table, the mark and the
    // drop target are all reset here.
    m_nodeItems.clear();
    m_markedItem = nullptr;
    m_dropTargetItem = nullptr;
    for (int i = 0; i < m_tree->GetNodeSlotCount(); ++i)
        if (CMediaTreeNode* node = m_tree->GetNode(i))
            node->viewItem = 0;
    // Counted once for the whole tree, before the inserts that read the numbers through
    // ItemTextOf.
    m_counts = CountAllNodeMedia(*m_tree);
    // The whole tree is built apart from the widget and shown in one step.
    SetRedraw(FALSE);
    HTREEITEM root = InsertNodeItem(0, TVI_ROOT, TVI_LAST, true);
    if (root) {
        InsertChildItems(0, root);
        Expand(root, TVE_EXPAND);
    }
    SetRedraw(TRUE);
    // Dropped as soon as the build ends, so later texts are not made from outdated counts.
    m_counts.clear();
    // Must come before SelectItem, as OnSelChanged returns at once while m_updating is set.
    if (keepHandling)
        m_updating = 0;
    // The current node may have no item, for instance when it is empty; the root is then chosen.
    HTREEITEM chosen = NodeItem(m_tree->GetCurrentNode());
    if (!chosen)
        chosen = root;
    if (keepHandling) {
        SelectItem(chosen);
    } else {
        SelectQuiet(chosen);
        // OnSelChanged was silenced and would otherwise have set the mark.
        m_markedItem = chosen;
    }
    m_updating = 0;
    if (!keepHandling && refresh && BrowserHost())
        BrowserHost()->RefreshViews(hint < 0 ? 0 : 3);
}

// Inserts the non-empty children of a node and, depth first, theirs. An empty child is passed over
// together with everything below it.
void CMediaTreeView::InsertChildItems(int nodeIndex, HTREEITEM parentItem)
{
    const CMediaTreeNode* node = m_tree ? m_tree->GetNode(nodeIndex) : nullptr;
    if (!node || !parentItem)
        return;
    // Holds the last child walked, empty or not, and its field decides below whether the level is
    // opened. For a node without children it is the node itself.
    const CMediaTreeNode* last = node;
    for (int child = node->firstChild; child != CMediaTreeNode::kNone;) {
        const CMediaTreeNode* at = m_tree->GetNode(child);
        if (!at)
            break;
        last = at;
        if (at->nonEmpty) {
            if (HTREEITEM item = InsertNodeItem(child, parentItem, TVI_LAST, true))
                InsertChildItems(child, item);
        }
        child = at->nextSibling;
    }
    // Folder levels stay collapsed: they are often long. An item without children has nothing to
    // open (and keeps its first media's picture).
    if (last->field != g_fieldRoles[kRoleFolderPath] && GetChildItem(parentItem))
        Expand(parentItem, TVE_EXPAND);
}

// Brings the existing items up to date in place, so expansion and selection survive where their
// items do. The first pass sets texts and adds missing items, the second removes items of nodes
// that became empty.
void CMediaTreeView::UpdateNodeCounts()
{
    if (!m_tree || !GetSafeHwnd())
        return;
    const int slots = m_tree->GetNodeSlotCount();
    m_counts = CountAllNodeMedia(*m_tree);
    // Shown nodes get their count; newly shown ones their item, after their nearest shown sibling.
    for (const CMediaTreeNode* node = m_tree->GetRoot(); node; node = m_tree->GetNeighbourNode(node)) {
        if (!node->nonEmpty && !node->IsRoot())
            continue;
        if (HTREEITEM item = NodeItem(node->index)) {
            SetItemText(item, ItemTextOf(node->index).c_str());
            continue;
        }
        HTREEITEM parentItem = node->IsRoot() ? nullptr : NodeItem(node->parent);
        // A node below a parent without an item is left alone here. If the parent gets its item,
        // InsertChildItems brings the child in with it.
        if (!parentItem)
            continue;
        HTREEITEM after = TVI_FIRST;
        const CMediaTreeNode* parent = m_tree->GetNode(node->parent);
        // Walks the siblings in front of the node and keeps the last one that has an item. With A
        // shown, B empty and C new, C goes after A.
        for (int sibling = parent->firstChild; sibling != CMediaTreeNode::kNone && sibling != node->index;) {
            const CMediaTreeNode* at = m_tree->GetNode(sibling);
            if (!at)
                break;
            if (HTREEITEM found = NodeItem(sibling))
                after = found;
            sibling = at->nextSibling;
        }
        if (after == TVI_FIRST) {
            // After the videos and before the first node item.
            HTREEITEM child = GetChildItem(parentItem);
            HTREEITEM lastVideo = nullptr;
            for (; child && GetItemData(child) < 0; child = GetNextSiblingItem(child))
                lastVideo = child;
            if (lastVideo)
                after = lastVideo;
        }
        if (HTREEITEM made = InsertNodeItem(node->index, parentItem, after, true)) {
            // The whole subtree is added at once; when the walk reaches those nodes later they
            // already have items and only get their text set.
            InsertChildItems(node->index, made);
            Expand(parentItem, TVE_EXPAND);
        }
    }
    m_counts.clear();
    // Nodes no longer shown lose their items, deepest first.
    for (CMediaTreeNode* node = m_tree->FirstNodePostOrder(); node; node = m_tree->NextNodePostOrder(node)) {
        if (node->nonEmpty || !node->viewItem)
            continue;
        // Looked up before viewItem is zeroed, since NodeItem returns null for a node whose
        // viewItem is 0.
        HTREEITEM item = NodeItem(node->index);
        if (node->IsRoot()) {
            if (item)
                SetItemText(item, ItemTextOf(0).c_str());
            continue;
        }
        node->viewItem = 0;
        if (!item)
            continue;
        const bool wasSelected = GetSelectedItem() == item ||
                                 (GetSelectedItem() && NodeItem(node->index) == GetParentItem(GetSelectedItem()));
        if (m_markedItem == item)
            m_markedItem = nullptr;
        // The videos hang below this item and disappear with it, so their entries are released
        // too.
        if (m_videoParentItem == item) {
            m_videoParentItem = nullptr;
            FreeVideoEntries();
        }
        if (wasSelected) {
            // The selection is moved to the root first, so the deletion does not pick a new one by
            // itself. OnSelChanged is silenced, hence the library is told about the root directly
            // below.
            m_updating = 1;
            HTREEITEM root = GetRootItem();
            SelectItem(root);
            DeleteItem(item);
            if (g_mediaLibrary) {
                g_mediaLibrary->SetViewMode(0);
                // During a drag the library's selection is left as it is.
                if (!g_mediaDragActive) {
                    const int first = m_tree->FindFirstShown(m_tree->GetRoot(), ShowHidden());
                    if (first >= 0)
                        g_mediaLibrary->SetSelected(first, 1);
                }
            }
            m_markedItem = root;
            m_updating = 0;
        } else {
            DeleteItem(item);
        }
    }
    (void)slots;
    // The root is the only node at the top level, so its next sibling, if there is one, is the
    // result entry.
    if (HTREEITEM result = GetNextSiblingItem(GetRootItem()); result && g_mediaLibrary)
        SetItemText(result,
                    (UiText(kResultText) + "(" + std::to_string(g_mediaLibrary->CountVisibleResults(ShowHidden())) + ")").c_str());
    Invalidate();
}

// Replaces the result entry with a fresh one behind the root, with one child per search group, and
// selects it. Without groups the entry has no children.
void CMediaTreeView::SelectResultNode()
{
    if (!GetSafeHwnd() || !g_mediaLibrary)
        return;
    m_updating = 1;
    if (HTREEITEM old = GetNextSiblingItem(GetRootItem())) {
        // Checked before the deletion, because the mark may sit on the entry or on one of its
        // groups and both are about to go.
        if (m_markedItem && IsResultItem(m_markedItem))
            m_markedItem = nullptr;
        DeleteItem(old);
    }
    const std::string text = UiText(kResultText) + "(" + std::to_string(g_mediaLibrary->CountVisibleResults(0)) + ")";
    TVINSERTSTRUCT insert;
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = text.c_str();
    insert.item.cchTextMax = 260;
    insert.item.lParam = kResultItemData;
    HTREEITEM result = InsertItem(&insert);
    const CCaptionEntry* groups = nullptr;
    int count = 0;
    if (result && g_mediaLibrary->GetSearchGroups(&groups, &count) && groups && count > 0) {
        for (int i = 0; i < count; ++i) {
            const std::string name = CutUtf8(groups[i].text, 259);
            TVINSERTSTRUCT child;
            child.hParent = result;
            child.hInsertAfter = TVI_LAST;
            child.item.mask = TVIF_TEXT | TVIF_PARAM;
            child.item.pszText = name.c_str();
            child.item.cchTextMax = 260;
            // The plain group number, which OnSelChanged hands to SetCurrentGroup.
            child.item.lParam = i;
            InsertItem(&child);
        }
        Expand(result, TVE_EXPAND);
    }
    // Reset before the selection, so that OnSelChanged runs and switches the library to the
    // result.
    m_updating = 0;
    if (result)
        SelectItem(result);
}

// Selects a node on behalf of the program. OnSelChanged stays silent, so the library and the views
// are told here, and no video items are added. A negative index means the root; a node without an
// item changes nothing, not even the library's view.
void CMediaTreeView::SelectNodeIndex(int index)
{
    if (index < 0)
        index = 0;
    HTREEITEM item = NodeItem(index);
    if (!item)
        return;
    SelectQuiet(item);
    MarkItem(item);
    if (g_mediaLibrary)
        g_mediaLibrary->SetViewMode(index);
    if (BrowserHost())
        BrowserHost()->RefreshViews(3);
}

// Moves the yellow frame, which is separate from the selection, and scrolls to it unless a scan is
// running. A null item removes the frame. While m_markLocked is set the call has no effect.
void CMediaTreeView::MarkItem(HTREEITEM item)
{
    if (item == m_markedItem || m_markLocked)
        return;
    HTREEITEM old = m_markedItem;
    m_markedItem = item;
    RedrawItem(old);
    RedrawItem(item);
    const bool scanning = BrowserHost() && BrowserHost()->IsScanRunning();
    if (item && !scanning)
        EnsureVisible(item);
}

void CMediaTreeView::HighlightNode(int nodeIndex, int useSelection)
{
    HTREEITEM sel = GetSelectedItem();
    if (!GetSafeHwnd() || !sel)
        return;
    // With the result entry or a group selected the mark stays there, whatever node was asked for.
    if (useSelection || IsResultItem(sel))
        MarkItem(sel);
    else
        MarkItem(NodeItem(nodeIndex));
}

// Handles a selection in a fixed order: the library's view is set first, then old video items go,
// then new ones are added, then the host refreshes. The later steps read the view set by the
// first.
void CMediaTreeView::OnSelChanged()
{
    if (m_updating || !g_mediaLibrary)
        return;
    HTREEITEM sel = GetSelectedItem();
    // No selection counts as data 0 and shows the root.
    const LPARAM data = sel ? GetItemData(sel) : 0;
    if (m_tree)
        m_tree->ClearSelection();
    int mode = 0;
    // Asked first, because a group's data looks like a node index.
    if (sel && IsResultItem(sel)) {
        g_mediaLibrary->SetViewMode(-1);
        // The entry shows the whole result, each of its children one group.
        g_mediaLibrary->SetCurrentGroup(data == kResultItemData ? -1 : static_cast<int>(data));
        mode = 1;
    } else if (sel && IsVideoData(data)) {
        // A video item's data is negative: the library's view becomes the scene list it fills.
        g_mediaLibrary->SetViewMode(static_cast<int>(data));
        mode = 2;
    } else {
        g_mediaLibrary->SetViewMode(static_cast<int>(data));
    }
    // Videos are listed under one item at a time, so leaving that item removes them. Moving to a
    // video keeps them, since the selected item is one of them.
    if (m_videoParentItem && m_videoParentItem != sel && mode != 2) {
        DeleteVideoItems(m_videoParentItem, 1);
        FreeVideoEntries();
        m_videoParentItem = nullptr;
    }
    if (mode == 2) {
        // A click sets the lock before it selects, and MarkItem would ignore the call below if the
        // lock stayed.
        m_markLocked = 0;
        MarkItem(sel);
        const MediaId id = GetVideoMedia(data);
        if (id >= 0 && BrowserHost())
            BrowserHost()->ShowVideoScenes(id);
        return;
    }
    if (mode == 0)
        AddVideoItems();
    if (BrowserHost())
        BrowserHost()->RefreshViews(1);
    // The mark is set directly and not through MarkItem: it then works while a click holds the
    // lock, and the tree does not scroll.
    HTREEITEM old = m_markedItem;
    m_markedItem = sel;
    RedrawItem(old);
    RedrawItem(sel);
}

bool CMediaTreeView::OnReflectedNotify(NMHDR* header)
{
    if (header->code == TVN_SELCHANGED) {
        OnSelChanged();
        return true;
    }
    return false;
}

// ---- video items

std::unique_ptr<CRasterImage> CMediaTreeView::MakeVideoPicture(MediaId id, std::string* name)
{
    if (!g_mediaLibrary)
        return nullptr;
    std::unique_ptr<CMediaItem> item = g_mediaLibrary->CreateMediaItem(id);
    if (!item)
        return nullptr;
    // Done before the thumbnail is read at the end of the method.
    g_mediaLibrary->UpdateMedia(item.get(), 0);
    if (name) {
        const char* path = g_mediaLibrary->GetMediaPath(id);
        *name = path ? FileNameOf(path) : std::string();
    }
    // Made at the first video and then shared by all later ones.
    if (!m_videoMark)
        m_videoMark = MakeVideoMark(SkinPicture("video_type").get());
    return MakeNodePicture(item->thumbnail.get(), kIconSize, m_videoMark.get(), m_backColour);
}

// Stores a video's picture and id and returns the data for its item. The data contains the slot
// number, so existing entries must never move to another slot; a free one is reused before the
// list grows.
LPARAM CMediaTreeView::AddVideoEntry(std::unique_ptr<CRasterImage> picture, MediaId mediaId)
{
    for (std::size_t i = 0; i < m_videoEntries.size(); ++i)
        if (m_videoEntries[i].mediaId < 0 && !m_videoEntries[i].picture) {
            m_videoEntries[i] = VideoEntry{std::move(picture), mediaId};
            return VideoData(i);
        }
    if (m_videoEntries.empty())
        m_videoEntries.reserve(10);
    m_videoEntries.push_back(VideoEntry{std::move(picture), mediaId});
    return VideoData(m_videoEntries.size() - 1);
}

// Items still carrying video data afterwards find no entry; the getters below check the range and
// return null or -1 for them.
void CMediaTreeView::FreeVideoEntries() { m_videoEntries.clear(); }

// The picture still belongs to the entry, so the pointer is good only until the entries are freed
// or the slot is refilled.
CImageBase* CMediaTreeView::GetVideoPicture(LPARAM data) const
{
    const std::size_t index = VideoIndex(data);
    return index < m_videoEntries.size() ? m_videoEntries[index].picture.get() : nullptr;
}

MediaId CMediaTreeView::GetVideoMedia(LPARAM data) const
{
    const std::size_t index = VideoIndex(data);
    return index < m_videoEntries.size() ? m_videoEntries[index].mediaId : -1;
}

// Lists the selected node's own videos as items in front of its child nodes. It relies on the
// library's view already being set to that node, because the media come from the library's visible
// list.
void CMediaTreeView::AddVideoItems()
{
    HTREEITEM sel = GetSelectedItem();
    if (!sel || !g_mediaLibrary || !m_tree || IsResultItem(sel))
        return;
    const LPARAM data = GetItemData(sel);
    const CMediaTreeNode* node = data >= 0 ? m_tree->GetNode(static_cast<int>(data)) : nullptr;
    if (!node)
        return;
    // The items go before their entries, and child nodes are kept. This also prevents doubles when
    // the same node is selected again.
    DeleteVideoItems(sel, 1);
    FreeVideoEntries();
    std::vector<MediaId> list;
    g_mediaLibrary->GetVisibleList(&list, 1, ShowHidden());
    const int typeField = g_fieldRoles[kRoleMediaType];
    const CTagTable* tags = g_mediaLibrary->GetTagTable();
    const CTagField* types = tags && typeField >= 0 ? tags->GetField(typeField) : nullptr;
    const CMediaTable* table = g_mediaLibrary->GetMediaTable();
    const bool hasChildren = node->firstChild != CMediaTreeNode::kNone;
    // The node's own media end its list: walked backwards, each video goes in first.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const MediaId id = *it;
        // The first medium that belongs to another node ends the walk. A node without children
        // owns the whole list, so no test is needed there.
        if (hasChildren && m_tree->GetNodeOfMedia(id) != node->index)
            break;
        bool video = g_mediaLibrary->GetMediaKind(id) == 3;
        // A medium of another kind still counts as a video when its media type tag lies directly
        // under tag 1.
        if (!video && types && table) {
            const int tag = table->GetValue(id, typeField);
            video = tag >= 0 && types->GetParent(tag) == 1;
        }
        if (!video)
            continue;
        std::string name;
        std::unique_ptr<CRasterImage> picture = MakeVideoPicture(id, &name);
        if (!picture)
            continue;
        const LPARAM itemData = AddVideoEntry(std::move(picture), id);
        TVINSERTSTRUCT insert;
        insert.hParent = sel;
        // Inserting at the front while walking backwards restores the order: from a, b, c the
        // inserts run c, b, a and the tree shows a, b, c.
        insert.hInsertAfter = TVI_FIRST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = name.c_str();
        insert.item.cchTextMax = 260;
        insert.item.lParam = itemData;
        InsertItem(&insert);
    }
    if (!m_videoEntries.empty()) {
        // Remembered only when something was added; OnSelChanged uses it to clean up later.
        m_videoParentItem = sel;
        Expand(sel, TVE_EXPAND);
    }
}

HTREEITEM CMediaTreeView::FindVideoItem(HTREEITEM parent, MediaId mediaId) const
{
    for (HTREEITEM child = GetChildItem(parent); child; child = GetNextSiblingItem(child)) {
        const LPARAM data = GetItemData(child);
        if (IsVideoData(data) && GetVideoMedia(data) == mediaId)
            return child;
    }
    return nullptr;
}

// Selects a video's item under the selected node and creates it when it is missing. The final
// SelectItem goes through OnSelChanged, which opens the video's scenes. Nothing happens while a
// video or the result is selected.
void CMediaTreeView::SelectItemNode(MediaId mediaId)
{
    HTREEITEM sel = GetSelectedItem();
    if (!sel || GetItemData(sel) < 0 || IsResultItem(sel))
        return;
    HTREEITEM parent = sel;
    HTREEITEM item = FindVideoItem(sel, mediaId);
    if (!item) {
        std::string name;
        std::unique_ptr<CRasterImage> picture = MakeVideoPicture(mediaId, &name);
        if (!picture)
            return;
        // The new item goes below the node that holds the medium, or below the selected one if
        // that node has no item.
        if (HTREEITEM owner = m_tree ? NodeItem(m_tree->GetNodeOfMedia(mediaId)) : nullptr)
            parent = owner;
        TVINSERTSTRUCT insert;
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = name.c_str();
        insert.item.cchTextMax = 260;
        insert.item.lParam = AddVideoEntry(std::move(picture), mediaId);
        item = InsertItem(&insert);
    }
    if (!m_videoEntries.empty())
        m_videoParentItem = parent;
    SelectItem(item);
}

void CMediaTreeView::RemoveItemNode(int mediaIndex)
{
    if (m_videoEntries.empty() || !g_mediaLibrary || g_mediaLibrary->GetMediaTable()->GetKind(mediaIndex) != 1)
        return;
    HTREEITEM sel = GetSelectedItem();
    if (!sel || GetItemData(sel) < 0)
        return;
    // Only the item goes. Its entry keeps its slot until the next FreeVideoEntries, so the slot
    // numbers in the other items stay right.
    if (HTREEITEM item = FindVideoItem(sel, mediaIndex))
        DeleteItemOf(item);
}

// Forgets the mark and the drop target before the item goes, so neither is left holding a dead
// handle.
void CMediaTreeView::DeleteItemOf(HTREEITEM item)
{
    if (item == m_markedItem)
        m_markedItem = nullptr;
    if (item == m_dropTargetItem)
        m_dropTargetItem = nullptr;
    DeleteItem(item);
}

void CMediaTreeView::DeleteVideoItems(HTREEITEM parent, int onlyVideos)
{
    const int was = m_updating;
    m_updating = 1;
    for (HTREEITEM child = GetChildItem(parent); child;) {
        // Fetched before the deletion, after which the child can no longer be asked for its
        // sibling.
        HTREEITEM next = GetNextSiblingItem(child);
        const LPARAM data = GetItemData(child);
        if (!onlyVideos || IsVideoData(data))
            DeleteItemOf(child);
        child = next;
    }
    m_updating = was;
}

// ---- drops

DWORD CMediaTreeView::DragOverPoint(POINT point)
{
    // Drags that did not start in the program's own views are refused.
    if (!g_mediaDragActive)
        return DROPEFFECT_NONE;
    HTREEITEM item = HitTest(point);
    // The drag moves constantly, so the two items are redrawn only when the target really changes.
    if (item != m_dropTargetItem) {
        HTREEITEM old = m_dropTargetItem;
        m_dropTargetItem = item;
        RedrawItem(old);
        RedrawItem(item);
    }
    // The views offer their media as a copy; taking it moves them between nodes.
    return item && GetItemData(item) >= 0 && !IsResultItem(item) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

void CMediaTreeView::DragLeave()
{
    HTREEITEM old = m_dropTargetItem;
    m_dropTargetItem = nullptr;
    RedrawItem(old);
}

// Moves the dragged media to the node under the cursor and returns 1 only if something moved.
// Empty space, videos and result items are left without a message.
int CMediaTreeView::DropAtPoint(POINT point)
{
    if (!g_mediaDragActive || !m_tree)
        return 0;
    HTREEITEM item = HitTest(point);
    int moved = 0;
    if (item && GetItemData(item) >= 0 && !IsResultItem(item)) {
        const int target = static_cast<int>(GetItemData(item));
        moved = g_mediaLibrary ? g_mediaLibrary->MoveNodeMediaTo(-1, target) : m_tree->MoveNodeMediaTo(-1, target);
        if (moved) {
            if (BrowserHost())
                BrowserHost()->RefreshViews(3);
        } else {
            MessageBoxA(GetSafeHwnd(), UiText(kMoveFailedText).c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
        }
    }
    // Comes last, so the target stays highlighted while the message is open.
    DragLeave();
    return moved ? 1 : 0;
}

// ---- library callbacks

bool CMediaTreeView::GetNodeText(const CMediaTreeNode& node, std::string& text)
{
    if (!m_tree)
        return false;
    // Gives the label alone; the count in brackets belongs to ItemTextOf.
    FormatNodeLabel(text, *m_tree, node, ShowHidden());
    return true;
}

void CMediaTreeView::OnTreeRefresh(int reset)
{
    if (reset)
        RebuildTree(0, -1, 0);
    else
        UpdateNodeCounts();
}

// Puts the widget's children into the order of the node's sibling chain without creating or
// deleting items.
void CMediaTreeView::OnChildrenSorted(int viewItem)
{
    if (!m_tree || viewItem <= 0)
        return;
    const int nodeIndex = viewItem - 1;
    const CMediaTreeNode* node = m_tree->GetNode(nodeIndex);
    HTREEITEM item = NodeItem(nodeIndex);
    if (!node || !item)
        return;
    // Maps node index to place among the children. For the chain 7, 4, 9 it holds 0 at 7, 1 at 4
    // and 2 at 9, and -1 everywhere else.
    std::vector<int> position(static_cast<std::size_t>(m_tree->GetNodeSlotCount()), -1);
    int place = 0;
    for (int child = node->firstChild; child != CMediaTreeNode::kNone;) {
        const CMediaTreeNode* at = m_tree->GetNode(child);
        if (!at)
            break;
        if (static_cast<std::size_t>(child) < position.size())
            position[static_cast<std::size_t>(child)] = place++;
        child = at->nextSibling;
    }
    SortChildren(item, [&position](LPARAM a, LPARAM b) { return NodeItemBefore(a, b, position); });
}

// Gives a newly shown node an item at once, without a count, as the library may still be placing
// media. The count comes with the posted message.
void CMediaTreeView::OnNodeShown(int nodeIndex)
{
    const CMediaTreeNode* node = m_tree ? m_tree->GetNode(nodeIndex) : nullptr;
    if (!node || node->IsRoot() || NodeItem(nodeIndex))
        return;
    if (HTREEITEM parent = NodeItem(node->parent))
        InsertNodeItem(nodeIndex, parent, TVI_FIRST, false);
    // One message serves a whole batch: further nodes shown before it arrives do not post again.
    if (!m_countsPosted && GetSafeHwnd()) {
        m_countsPosted = true;
        PostMessage(kUpdateCountsMessage);
    }
}

LRESULT CMediaTreeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kUpdateCountsMessage) {
        // Cleared before the update, so a node shown while it runs can post a new message.
        m_countsPosted = false;
        UpdateNodeCounts();
        return 0;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}

// ---- painting

bool CMediaTreeView::GetItemParts(HTREEITEM item, ItemParts* parts) const
{
    RECT line{};
    if (!item || !parts || !GetItemRect(item, &line))
        return false;
    // Each level indents by 10 pixels. With line.left 0 and depth 2, x is 20, the button spans 20
    // to 36, the icon 37 to 57 and the label starts at 61. Painting and hit testing both use these
    // boxes.
    const int x = line.left + 10 * std::max(0, GetItemDepth(item));
    parts->line = line;
    parts->button = RECT{x, line.top, x + 16, line.bottom};
    parts->icon = RECT{x + 17, line.top, x + 37, line.bottom};
    const int textWidth = GetTextWidth(GetItemText(item).c_str());
    parts->label = RECT{x + 41, line.top, x + 41 + textWidth + 4, line.bottom};
    return true;
}

// Draws a picture in the middle of a box and does nothing without one. With cornerReplaced a copy
// adapted to the background is drawn and the shared picture stays unchanged; if no copy can be
// made, the original is used.
void CMediaTreeView::DrawCentred(CDC& dc, CImageBase* picture, const RECT& box, bool cornerReplaced)
{
    if (!picture)
        return;
    std::unique_ptr<CImageBase> copy;
    if (cornerReplaced) {
        copy = CornerReplacedCopy(picture, m_backColour);
        if (copy)
            picture = copy.get();
    }
    // A picture larger than its box gets a negative offset and overlaps both sides evenly: 24
    // pixels in the 20 pixel icon box start 2 pixels to its left.
    const int x = box.left + ((Width(box) - picture->width) >> 1);
    const int y = box.top + ((Height(box) - picture->height) >> 1);
    DrawPicture(&dc, picture, x, y);
}

void CMediaTreeView::DrawConnectingLines(CDC& dc, HTREEITEM item, const RECT& icon, const RECT& button)
{
    CPen pen(PS_DOT, 1, kLineColour);
    CPen* oldPen = dc.SelectObject(&pen);
    const int midX = (button.left + button.right) / 2;
    const int midY = (button.top + button.bottom) / 2;
    dc.MoveTo(midX, midY);
    dc.LineTo(icon.left - 1, midY);
    if (GetNextSiblingItem(item)) {
        dc.MoveTo(midX, midY);
        dc.LineTo(midX, icon.bottom);
    }
    // The upper half of the line is left out only for the very first item, which has nothing above
    // it to join.
    if (GetParentItem(item) || GetPrevSiblingItem(item)) {
        dc.MoveTo(midX, icon.top - 1);
        dc.LineTo(midX, midY);
    }
    // Steps by the indentation used in GetItemParts. At depth 2 the middle is 28, so the parent's
    // line runs at 18 and the grandparent's at 8, each drawn only if that ancestor has a following
    // sibling.
    int distance = 10;
    for (HTREEITEM up = GetParentItem(item); up; up = GetParentItem(up), distance += 10)
        if (GetNextSiblingItem(up)) {
            dc.MoveTo(midX - distance, icon.top - 1);
            dc.LineTo(midX - distance, icon.bottom);
        }
    // The pen is deselected before it is destroyed at the end of the method.
    dc.SelectObject(oldPen);
}

// A failed load gives null, and PaintItem then falls back to the node's own picture.
CImageBase* CMediaTreeView::BirthdayPicture()
{
    if (CIconOverlayCache* overlays = OverlayCache()) {
        try {
            return overlays->GetBirthdayPicture();
        } catch (const EMyError&) {
            return nullptr;
        }
    }
    return m_birthdayPicture.get();
}

// Keeps a node's icon in step with its first shown medium. It is called while painting, so it
// returns early when that medium and its modification time match the stored ones.
void CMediaTreeView::UpdateNodeThumbnail(CMediaTreeNode* node)
{
    if (!m_tree || !g_mediaLibrary)
        return;
    const int first = m_tree->FindFirstShown(node, ShowHidden());
    if (first < 0)
        return;
    FILETIME modified{};
    if (const CMediaFileInfo* info = g_mediaLibrary->GetFileInfo(first))
        modified = info->modificationTime;
    if (node->picture && node->pictureMedia == first && node->pictureTime.dwLowDateTime == modified.dwLowDateTime &&
        node->pictureTime.dwHighDateTime == modified.dwHighDateTime)
        return;
    // A failed attempt leaves the picture null, and the test above then lets the next paint try
    // again.
    node->picture.reset();
    node->pictureMedia = first;
    node->pictureTime = modified;
    std::unique_ptr<CMediaItem> item = g_mediaLibrary->CreateMediaItem(first);
    if (!item)
        return;
    if (BrowserHost())
        BrowserHost()->PrepareItemPicture(item.get(), 0, 0);
    else
        PrepareItemPictureDirect(item.get(), 0, 0);
    if (item->thumbnail)
        node->picture = MakeNodePicture(item->thumbnail.get(), kIconSize, nullptr, m_backColour);
}

void CMediaTreeView::PaintItem(CDC& dc, HTREEITEM item, const RECT& row)
{
    ItemParts parts;
    if (!GetItemParts(item, &parts))
        return;
    dc.FillSolidRect(row, m_backColour);

    const std::string text = GetItemText(item);
    RECT r{parts.label.left, parts.label.top, row.right, parts.label.bottom};
    dc.SetBkMode(TRANSPARENT);
    // The item under a drag is painted like a selected one, though the selection itself does not
    // change.
    const bool selected = (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) || item == m_dropTargetItem;
    RECT textBox = parts.label;
    if (selected)
        dc.FillSolidRect(textBox, kSelectionColour);
    dc.SetTextColor(selected ? kSelectedTextColour : kTextColour);
    // Starts 2 pixels inside the label, whose box was made 4 pixels wider than the text.
    RECT drawBox{r.left + 2, r.top, r.right, r.bottom};
    dc.DrawText(text.c_str(), -1, &drawBox, DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);

    DrawConnectingLines(dc, item, parts.icon, parts.button);

    if (GetChildItem(item) && m_collapsedPicture && m_expandedPicture) {
        const bool open = GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED;
        DrawCentred(dc, open ? m_expandedPicture.get() : m_collapsedPicture.get(), parts.button, true);
    }

    const LPARAM data = GetItemData(item);
    // The result test comes first here too, or a group would be painted as the node of the same
    // number.
    if (IsResultItem(item)) {
        DrawCentred(dc, m_resultPicture.get(), parts.icon, true);
    } else if (IsVideoData(data)) {
        DrawCentred(dc, GetVideoPicture(data), parts.icon, false);
    } else if (m_openFolderPicture && m_closedFolderPicture) {
        if (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) {
            DrawCentred(dc, m_openFolderPicture.get(), parts.icon, true);
        } else {
            CMediaTreeNode* node = m_tree ? m_tree->GetNode(static_cast<int>(data)) : nullptr;
            if (!node)
                return;
            const bool firstAsIcon = BrowserHost() ? BrowserHost()->FirstImageAsIcon() : 1;
            // Only a node without children that holds media shows its first medium as icon; the
            // root, folder levels and nodes with children keep the folder picture.
            if (!node->IsRoot() && node->field != g_fieldRoles[kRoleFolderPath] && firstAsIcon && node->count > 0 &&
                node->firstChild == CMediaTreeNode::kNone) {
                UpdateNodeThumbnail(node);
                CImageBase* birthday = m_tree->IsBirthdayNode(node) ? BirthdayPicture() : nullptr;
                CImageBase* picture = birthday ? birthday : node->picture ? node->picture.get() : m_missPicture.get();
                DrawCentred(dc, picture, parts.icon, false);
            } else {
                DrawCentred(dc, m_closedFolderPicture.get(), parts.icon, true);
            }
        }
    }

    // Drawn last, so the frame lies over the selection colour and the text.
    if (item == m_markedItem) {
        CPen pen(PS_SOLID, 1, kMarkFrameColour);
        CPen* old = dc.SelectObject(&pen);
        const RECT& f = textBox;
        dc.MoveTo(f.left - 2, f.top);
        dc.LineTo(f.right, f.top);
        dc.LineTo(f.right, f.bottom - 1);
        dc.LineTo(f.left - 2, f.bottom - 1);
        dc.LineTo(f.left - 2, f.top);
        dc.SelectObject(old);
    }
}

// ---- mouse

bool CMediaTreeView::OnTreeMouse(UINT message, UINT, POINT point)
{
    if (message == WM_RBUTTONDOWN) {
        // The node under the cursor is selected (its media fill the views) and offers its menu.
        HTREEITEM item = HitTest(point);
        if (item) {
            // The selection is handled before the menu opens, so the library already shows this
            // node when a command is chosen.
            SelectItem(item);
            POINT screen = point;
            ClientToScreen(&screen);
            ShowNodeMenu(item, screen);
            MarkItem(item);
        }
        return true;
    }
    if (message != WM_LBUTTONDOWN && message != WM_LBUTTONDBLCLK)
        return false;
    HTREEITEM item = HitTest(point);
    ItemParts parts;
    // A press beside the items is used up here and leaves the selection alone.
    if (!item || !GetItemParts(item, &parts))
        return true;
    auto inside = [&point](const RECT& r) {
        return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    };
    if (message == WM_LBUTTONDBLCLK) {
        // A double click only opens; closing is left to the single click on the button.
        if (inside(parts.button) || inside(parts.icon))
            Expand(item, TVE_EXPAND);
        return true;
    }
    if (inside(parts.button)) {
        HTREEITEM sel = GetSelectedItem();
        bool ancestor = false;
        // Found out before the toggle, while it is still known which item was selected.
        for (HTREEITEM up = sel ? GetParentItem(sel) : nullptr; up; up = GetParentItem(up))
            ancestor |= up == item;
        Expand(item, TVE_TOGGLE);
        if (ancestor && !(GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)) {
            // Collapsing hides the selection: the collapsed item takes it.
            m_markLocked = 1;
            SelectItem(item);
            m_markLocked = 0;
            MarkItem(item);
        }
        Invalidate();
        return true;
    }
    if (inside(parts.icon) || inside(parts.label)) {
        // SelectItem runs OnSelChanged and the host's refresh, and the lock keeps MarkItem calls
        // made meanwhile from moving the mark. The call after it then settles the mark on the
        // clicked item.
        m_markLocked = 1;
        SelectItem(item);
        m_markLocked = 0;
        MarkItem(item);
        SetFocus();
    }
    return true;
}
