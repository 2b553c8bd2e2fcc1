// The media tree view's menus and the commands they send: grouping, suffixes, empty nodes,
// deleting, hiding and renaming, the calendars, collections, filters and named dates.

#include "Main/browser/tree/MediaTreeView.h"

#include "Main/browser/dialogs/DontShowAgainDlg.h"
#include "Main/browser/dialogs/FieldListDlg.h"
#include "Main/browser/dialogs/NamedDatesDlg.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/tree/ExpandFieldList.h"
#include "Main/browser/tree/MediaTreeMenus.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Main/ui/dialogs/DeleteConfirmDlg.h"
#include "Main/ui/dialogs/NameInputDlg.h"

#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/windows/Cursor.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// These two numbers go to ICalendarPlace::ShowCalendar as its mode, so they must stay equal to the
// values it expects.
constexpr int kYearCalendar = 103;
constexpr int kMonthCalendar = 104;
constexpr int kHelpTopic = 2000;

void Say(CWnd* owner, unsigned text)
{
    MessageBoxA(owner ? owner->GetSafeHwnd() : nullptr, UiText(text).c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
}

int Scanning() { return BrowserHost() && BrowserHost()->IsScanRunning() ? 1 : 0; }

// Callers pause before they change the tree and resume at the end. A return added between the two
// calls must resume first, or the scan stays paused. Without a host this does nothing.
void PauseScan(int pause)
{
    if (BrowserHost())
        BrowserHost()->SetScanPaused(pause);
}

int ShowHiddenOption() { return BrowserHost() ? BrowserHost()->ShowAllHideItem() : 0; }

// Gathers what the menu builders need. Without a library the tag table is null and the filter is
// 0, so the builders get a complete state either way.
STreeMenuState MenuState(const CMediaTree* tree)
{
    STreeMenuState state;
    state.tree = tree;
    state.tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    const CMediaFilterList* filters = g_mediaLibrary ? g_mediaLibrary->GetFilterList() : nullptr;
    state.filter = filters ? filters->GetCurrentIndex() : 0;
    state.scanning = Scanning();
    return state;
}

void ShowMenu(CWnd* owner, SSelectionMenu& menu, POINT screen, int checked)
{
    if (menu.items.empty())
        return;
    TrackSkinPopupMenu(owner, screen.x, screen.y, &menu.items, AppResources().GetUIFolder().c_str(), checked, 0,
                       nullptr);
}

} // namespace

// Gives -1 for no selection, a result item, a video item or a number the tree no longer has.
// Callers treat that differently: grouping and suffixes fall back to the root (0), while deleting,
// hiding, renaming and sorting do nothing.
int CMediaTreeView::SelectedNode() const
{
    HTREEITEM item = GetSelectedItem();
    if (!item || IsResultItem(item))
        return -1;
    const LPARAM data = GetItemData(item);
    if (data < 0 || (static_cast<std::uint64_t>(data) & kVideoItemBit))
        return -1;
    return m_tree && m_tree->GetNode(static_cast<int>(data)) ? static_cast<int>(data) : -1;
}

void CMediaTreeView::ShowNodeMenu(HTREEITEM item, POINT screen)
{
    if (!item || IsResultItem(item) || !m_expandFields)
        return;
    const LPARAM data = GetItemData(item);
    if (data < 0 || (static_cast<std::uint64_t>(data) & kVideoItemBit))
        return;
    SSelectionMenu menu;
    BuildNodeMenu(menu, MenuState(m_tree), *m_expandFields, static_cast<int>(data));
    ShowMenu(this, menu, screen, -1);
}

void CMediaTreeView::ShowViewMenu(POINT screen)
{
    SSelectionMenu menu;
    BuildViewMenu(menu, MenuState(m_tree), g_mediaLibrary ? g_mediaLibrary->GetCollectionList() : nullptr);
    ShowMenu(this, menu, screen, -1);
}

void CMediaTreeView::ShowFilterMenu(POINT screen)
{
    const CMediaFilterList* filters = g_mediaLibrary ? g_mediaLibrary->GetFilterList() : nullptr;
    if (!filters)
        return;
    SSelectionMenu menu;
    // Stays -1, no checked entry, unless BuildFilterMenu sets it.
    int checked = -1;
    BuildFilterMenu(menu, *filters, &checked);
    ShowMenu(this, menu, screen, checked);
}

BOOL CMediaTreeView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (ExecuteCommand(LOWORD(wParam)))
        return TRUE;
    return CTreeCtrl::OnCommand(wParam, lParam);
}

bool CMediaTreeView::OnTreeKey(UINT key)
{
    if (key != 0x2E) // Delete
        return false;
    // The key counts as handled even when the deletion is refused or cancelled.
    DeleteNodeMedia();
    return true;
}

// Tests the number ranges first, where the distance from the range's first number is the argument
// (a field, filter or person), then the single commands. The result tells only whether the number
// is known here: a command that finds nothing to do still gives true, and false sends the message
// on to the base class.
bool CMediaTreeView::ExecuteCommand(int id)
{
    if (!g_mediaLibrary || !m_tree)
        return false;
    IBrowserHost* host = BrowserHost();
    if (id >= kTreeGroupFirst && id <= kTreeGroupLast) {
        UpdateWindow();
        const int node = SelectedNode();
        // With no usable selection the whole tree is regrouped, from the root.
        GroupNodeBy(id - kTreeGroupFirst, node < 0 ? 0 : node);
        if (m_expandFields)
            m_expandFields->Use(id - kTreeGroupFirst);
        return true;
    }
    // The normal view is kept out of this branch and handled in the switch, which opens collection
    // 0.
    if (const int collection = CollectionOfCommand(id); collection >= 0 && id != kTreeNormalView) {
        SelectCollectionView(collection);
        return true;
    }
    if (id >= kTreeShowByFirst && id <= kTreeShowByLast) {
        ShowByField(id - kTreeShowByFirst);
        return true;
    }
    if (id >= kTreeFilterFirst && id <= kTreeFilterLast) {
        if (host) {
            // The host, when there is one, sets the filter; the library is called directly only
            // without it.
            host->SetMediaFilter(id - kTreeFilterFirst);
            host->FocusActiveView();
        } else {
            g_mediaLibrary->SetFilter(id - kTreeFilterFirst);
        }
        return true;
    }
    if (id >= kTreeAgeFirst && id <= kTreeAgeLast) {
        UseAgePerson(id - kTreeAgeFirst);
        return true;
    }
    switch (id) {
    case kTreeSuffixOff:
    case kTreeSuffixOn: SetSuffixMode(id - kTreeSuffixOff); return true;
    case kTreeHideEmpty:
        m_tree->UpdateNodeCounts();
        RebuildTree(1, -1, 1);
        return true;
    case kTreeShowAll:
        m_tree->InvalidateCounts();
        RebuildTree(1, -1, 1);
        return true;
    case kTreeCollapse:
        // Skipped during a scan, as is the sort by tag below; the command is still reported as
        // handled.
        if (!Scanning())
            CollapseBelow(SelectedNode());
        return true;
    case kTreeSortByTag:
        if (!Scanning())
            SortNodeChildren(0);
        return true;
    case kTreeSortByDate: SortNodeChildren(1); return true;
    case kTreeDeleteMedia: DeleteNodeMedia(); return true;
    case kTreeHideMedia:
    case kTreeShowMedia: HideNodeMedia(id == kTreeHideMedia); return true;
    case kTreeRenameTag: RenameNodeTag(); return true;
    case kTreeHelp:
        if (host)
            host->ShowHelp(kHelpTopic);
        return true;
    case kTreeNormalView: SelectCollectionView(0); return true;
    case kTreeYearCalendar: ShowCalendar(kYearCalendar); return true;
    case kTreeMonthCalendar: ShowCalendar(kMonthCalendar); return true;
    case kTreeByDay:
        // Set before the regrouping, because ShowByField leaves the date grouping as it finds it
        // and would otherwise keep the months of the year calendar or a person's ages.
        m_tree->SetDateGrouping(CMediaTree::eByDay);
        ShowByField(kPropertyTaken);
        return true;
    case kTreeIndexing:
        // Media not analysed yet are offered to the search first: declined, the tree stays as it
        // was. Otherwise what the search found groups the tree at once, and its end groups it again.
        if (host && g_mediaLibrary->CountMediaNotAnalysed() > 0 && !host->StartPictureIndexing())
            return true;
        ShowByField(g_fieldRoles[kRolePictureCategory]);
        return true;
    case kTreeByFolder: ShowByField(g_fieldRoles[kRoleFolderPath]); return true;
    case kTreeFieldList: OpenFieldList(); return true;
    case kTreeNamedDates: OpenNamedDates(); return true;
    default: return false;
    }
}

// Closes a calendar that covers the tree and shows the tree window again. When no calendar is
// shown the window's visibility is left alone.
void CMediaTreeView::DropCalendar()
{
    if (m_calendarPlace && m_calendarPlace->IsCalendarShown()) {
        m_calendarPlace->CloseCalendar();
        ShowWindow(SW_SHOW);
    }
}

// Regroups the whole tree by one field: the library changes the nodes under the root, the items
// are rebuilt from them, the root is opened, selected and marked, and last the host refreshes its
// views. The items must be rebuilt before NodeItem is asked, and the scan stays paused throughout.
void CMediaTreeView::ShowByField(int field)
{
    if (!g_mediaLibrary || !m_tree || !m_tree->GetRoot())
        return;
    PauseScan(1);
    UpdateWindow();
    DropCalendar();
    CWaitCursor wait;
    g_mediaLibrary->GroupNodeBy(0, field);
    // No node of the old grouping may stay current, so the root takes over.
    m_tree->SetCurrentNode(0);
    if (field == kPropertyDimensions) {
        // Sizes split further by orientation.
        std::vector<int> children;
        // The children are listed before any of them is regrouped, so the walk never follows
        // sibling links while GroupNodeBy is adding nodes to the tree.
        for (int c = m_tree->GetRoot()->firstChild; c != CMediaTreeNode::kNone;) {
            const CMediaTreeNode* child = m_tree->GetNode(c);
            if (!child)
                break;
            children.push_back(c);
            c = child->nextSibling;
        }
        for (int c : children)
            g_mediaLibrary->GroupNodeBy(c, kPropertyOrientation);
    }
    RebuildTree(0, -1, 0);
    if (HTREEITEM root = NodeItem(0)) {
        Expand(root, TVE_EXPAND);
        SelectQuiet(root);
        // The handle dates from before the rebuild, so it is dropped before MarkItem could use it
        // as the old mark.
        m_markedItem = nullptr;
        MarkItem(root);
    }
    g_mediaLibrary->SetViewMode(0);
    if (IBrowserHost* host = BrowserHost()) {
        host->RefreshAfterLibraryChange();
        // The media in their new groups show from the top, not from where the old groups stood.
        host->ScrollListToTop();
        host->FocusActiveView();
    }
    PauseScan(0);
}

// Regroups one node and makes it current. The parameters are field, then node; the library's
// method of the same name takes the node first, so the two are easily swapped.
void CMediaTreeView::GroupNodeBy(int field, int index)
{
    CMediaTreeNode* node = m_tree ? m_tree->GetNode(index) : nullptr;
    const CTagTable* tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    if (!node || !tags)
        return;
    // Fields from kMaxFields up have no tag table entry: own stays null and the node is regrouped
    // without the test below.
    const CTagField* own = field < CTagTable::kMaxFields ? tags->GetField(field) : nullptr;
    const int child = own ? own->GetFirstChild(node->tag) : -1;
    // The node is already a tag of this field and the tag has no child tags, so grouping by the
    // field again could not split it: the choice folds the node instead. A tag with child tags
    // goes on to be regrouped.
    if (field == node->field && !node->IsRoot() && own && (child == -1 || child == 0xFFFF)) {
        PauseScan(1);
        CollapseBelow(index);
        PauseScan(0);
        return;
    }
    PauseScan(1);
    CWaitCursor wait;
    // Dates chosen for a node group by day, whatever grouping a calendar or a person's ages left
    // set.
    if (field == kPropertyTaken)
        m_tree->SetDateGrouping(CMediaTree::eByDay);
    g_mediaLibrary->GroupNodeBy(index, field);
    RebuildTree(0, -1, 0);
    if (HTREEITEM item = NodeItem(index)) {
        Expand(item, TVE_EXPAND);
        EnsureVisible(item);
        SelectQuiet(item);
        MarkItem(item);
    }
    // The node stays the current one, so the views show its media; the old media selection is
    // cleared before they refresh.
    m_tree->SetCurrentNode(index);
    g_mediaLibrary->SetViewMode(index);
    m_tree->ClearSelection();
    if (IBrowserHost* host = BrowserHost()) {
        host->RefreshAfterLibraryChange();
        host->ScrollListToTop();
    }
    PauseScan(0);
}

// Removes the levels below a node from the tree and deletes their items one by one, without a full
// rebuild. An index of -1, as SelectedNode gives for no node, does nothing.
void CMediaTreeView::CollapseBelow(int index)
{
    if (index < 0 || !m_tree || !m_tree->GetNode(index))
        return;
    m_tree->CollapseNode(index);
    g_mediaLibrary->MarkDirty();
    if (HTREEITEM item = NodeItem(index)) {
        Expand(item, TVE_COLLAPSE);
        for (HTREEITEM child = GetChildItem(item); child;) {
            // Taken before DeleteItem, after which the child can no longer be asked for its
            // sibling.
            HTREEITEM next = GetNextSiblingItem(child);
            // Climbs from the marked item to the top; if this child is on the way, the mark lies
            // inside the branch about to go and is forgotten, so no deleted handle is kept.
            for (HTREEITEM up = m_markedItem; up; up = GetParentItem(up))
                if (up == child)
                    m_markedItem = nullptr;
            DeleteItem(child);
            child = next;
        }
    }
    if (BrowserHost())
        BrowserHost()->RefreshViews(0);
}

// Mode 0 sorts by tag, 1 by date.
void CMediaTreeView::SortNodeChildren(int mode)
{
    const int index = SelectedNode();
    if (index < 0)
        return;
    PauseScan(1);
    // The tree tells the view of the new order (OnChildrenSorted), which re-sorts the items.
    m_tree->SortNode(index, g_mediaLibrary->GetTagTable(), mode);
    if (BrowserHost())
        BrowserHost()->RefreshViews(0);
    PauseScan(0);
}

void CMediaTreeView::SetSuffixMode(int mode)
{
    // Without a selected node the change applies from the root, thus to the whole tree.
    int index = SelectedNode();
    if (index < 0)
        index = 0;
    CMediaTreeNode* top = m_tree->GetNode(index);
    if (!top)
        return;
    // The node and every node below it, in pre-order, stopping when the walk leaves the subtree.
    for (CMediaTreeNode* node = top; node;) {
        // Set before the text is asked for, so the item gets its new label at once. A node without
        // an item only keeps the setting.
        node->labelVariant = mode;
        if (HTREEITEM item = NodeItem(node->index))
            SetItemText(item, ItemTextOf(node->index).c_str());
        CMediaTreeNode* next = m_tree->GetNeighbourNode(node);
        // For a node with children a and b and a next sibling s, the walk visits the node, a and
        // b; s is not below the node and ends it. From the root it ends when no node follows.
        if (!next || (next != top && !m_tree->IsAncestor(next, top)))
            break;
        node = next;
    }
    g_mediaLibrary->MarkDirty();
    if (BrowserHost())
        BrowserHost()->RefreshViews(0);
}

// Asks, then removes the media of the library's current list. The selected node's index only
// proves that a node is selected; the list does not come from it, so the current node has to match
// the selection. Nothing happens during a scan or while the host refuses because of indexing.
void CMediaTreeView::DeleteNodeMedia()
{
    IBrowserHost* host = BrowserHost();
    if (Scanning() || (host && host->RefuseWhileIndexing()))
        return;
    const int index = SelectedNode();
    if (index < 0)
        return;
    const int showHidden = ShowHiddenOption();
    MediaCell* head = nullptr;
    int count = 0;
    g_mediaLibrary->GetCurrentList(&head, &count, 1);
    char message[512];
    // Text 12028 is the format and takes the count. Hidden media count only if the option shows
    // them, as in the list removed below.
    std::snprintf(message, sizeof message, UiText(12028).c_str(), g_mediaLibrary->CountVisible(head, count, showHidden));
    CDeleteConfirmDlg dialog(this);
    dialog.SetText(message, UiText(12016).c_str());
    if (dialog.DoModal() != IDOK)
        return;
    std::vector<MediaId> ids;
    g_mediaLibrary->GetVisibleList(&ids, 1, showHidden);
    if (ids.empty())
        return;
    {
        CWaitCursor wait;
        // With the box off, one media in a watched folder refuses the whole deletion. All paths
        // are checked before anything is removed, so a refusal leaves no half-done work. The
        // folder asked about is the file's own parent: for C:\a\b.jpg it is C:\a.
        if (!dialog.BoxState() && host)
            for (MediaId id : ids) {
                const char* path = g_mediaLibrary->GetMediaPath(id);
                if (path && host->IsInWatchedFolder(std::filesystem::path(path).parent_path().string().c_str())) {
                    Say(this, 12066);
                    return;
                }
            }
    }
    if (host)
        host->RemoveMedia(ids, dialog.BoxState());
    else
        g_mediaLibrary->RemoveMediaList(ids.data(), static_cast<int>(ids.size()), dialog.BoxState(), nullptr);
    if (host)
        host->RefreshViews(3);
    if (HTREEITEM first = GetRootItem())
        MarkItem(first);
}

// Hides the current node's media, or shows them again when hide is 0. As in DeleteNodeMedia, the
// selected index is only a check and the media come from the library's list.
void CMediaTreeView::HideNodeMedia(int hide)
{
    const int index = SelectedNode();
    if (index < 0)
        return;
    IBrowserHost* host = BrowserHost();
    // The notice matters only when hiding makes media vanish, so it is left out while hidden media
    // are displayed. A negative ShowAgain leaves the stored choice unchanged.
    if (hide && host && host->ShowHideNotice() && !host->ShowAllHideItem()) {
        CDontShowAgainDlg notice(this);
        if (notice.DoModal() == IDOK && notice.ShowAgain() >= 0)
            host->SetShowHideNotice(notice.ShowAgain());
    }
    std::vector<MediaId> ids;
    // The last argument is 1 whatever the option says: showing media again has to reach those that
    // are hidden now.
    g_mediaLibrary->GetVisibleList(&ids, 1, 1);
    g_mediaLibrary->HideMediaList(ids.data(), static_cast<int>(ids.size()), hide);
    if (host)
        host->RefreshViews(0);
}

namespace {

// Looks through every record slot of the library, skipping empty ones, so hidden media and those
// outside the current node count too. The cost grows with the library: call it once per operation,
// not per media.
bool TagHeldByMedia(int field, int tag)
{
    const CMediaTable* table = g_mediaLibrary ? g_mediaLibrary->GetMediaTable() : nullptr;
    if (!table)
        return false;
    for (int id = 0; id < table->GetRecordSlotCount(); ++id)
        if (table->GetRecord(id) && table->GetValue(id, field) == tag)
            return true;
    return false;
}

} // namespace

// Does not rename the tag itself: it finds or adds a tag with the new name and moves the node's
// listed media to it. Media with the old tag that are not in that list keep it. If "Paris" exists,
// retyping "Pari" as "Paris" merges the media into it; otherwise "Paris" is added beside "Pari".
void CMediaTreeView::RenameNodeTag()
{
    if (Scanning())
        return;
    const int index = SelectedNode();
    CMediaTreeNode* node = index >= 0 ? m_tree->GetNode(index) : nullptr;
    CTagTable* tags = g_mediaLibrary->GetTagTable();
    // The root has no tag, and fields from kMaxFields up are not in the tag table.
    if (!node || node->IsRoot() || !tags || node->field >= CTagTable::kMaxFields)
        return;
    const int field = node->field;
    const int oldTag = node->tag;
    const char* oldName = tags->GetTagName(field, oldTag);
    CNameInputDlg dialog(this);
    dialog.field = field;
    dialog.mode = CNameInputDlg::modeRename;
    dialog.currentName = oldName ? oldName : "";
    dialog.editedTag = oldTag;
    if (dialog.DoModal() != IDOK || dialog.name.empty() || dialog.name == dialog.currentName)
        return;
    UpdateWindow();
    int tag = tags->FindTag(field, dialog.name.c_str(), -1);
    const bool existed = tag >= 0;
    // The new tag gets the old one's parent, so it stands at the same level.
    if (!existed)
        tag = g_mediaLibrary->AddTag(field, tags->GetTagParent(field, oldTag), -1, dialog.name.c_str());
    // Nothing has been changed yet if the tag could not be added.
    if (tag < 0)
        return;
    std::vector<MediaId> ids;
    g_mediaLibrary->GetVisibleList(&ids, 1, ShowHiddenOption());
    for (MediaId id : ids) {
        g_mediaLibrary->SetFieldValue(id, field, tag, nullptr);
        // Media that join an existing tag are selected, which tells them apart from those already
        // there.
        if (existed)
            g_mediaLibrary->SetSelected(id, 1);
    }
    // The old tag goes when nothing holds it any more (hidden media may still): an empty tag
    // would stay in the Tags tab under the old name.
    if (!TagHeldByMedia(field, oldTag)) {
        const CTagField* tagField = tags->GetField(field);
        const int child = tagField ? tagField->GetFirstChild(oldTag) : CTagField::kNone;
        // Both -1 and kNone mean no child. A tag with child tags stays, even when no media holds
        // it.
        if (child < 0 || child == CTagField::kNone)
            g_mediaLibrary->DeleteTag(field, oldTag);
    }
    IBrowserHost* host = BrowserHost();
    if (!existed) {
        // A new name keeps the node in place: only its tag and text change, and no rebuild is
        // needed. With an existing tag the host goes to that tag's node instead, at the first
        // moved media, or -1 if none moved.
        node->tag = static_cast<std::uint16_t>(tag);
        if (HTREEITEM item = NodeItem(index))
            SetItemText(item, ItemTextOf(index).c_str());
        if (host)
            host->RefreshViews(0);
    } else if (host) {
        host->SelectTagNode(field, tag, ids.empty() ? -1 : ids.front());
    }
}

// Shows the tree grouped by a collection; 0 is the normal view. A calendar is closed first, and
// the items are rebuilt after the library has regrouped the nodes.
void CMediaTreeView::SelectCollectionView(int collection)
{
    IBrowserHost* host = BrowserHost();
    UpdateWindow();
    CWaitCursor wait;
    PauseScan(1);
    DropCalendar();
    const CCollectionList* list = g_mediaLibrary->GetCollectionList();
    const CCollection* chosen = list ? list->GetAt(collection) : nullptr;
    const int eventField = g_fieldRoles[kRoleEvent];
    // A collection without levels counts as missing. For a number other than 0 the grouping then
    // stays as it was and the tree is only rebuilt.
    if (chosen && chosen->levelCount > 0) {
        g_mediaLibrary->SelectCollection(collection);
    } else if (collection == 0 && eventField >= 0 && g_mediaLibrary->GetTagTable()->GetField(eventField)) {
        // Without a first collection the normal view is the tree a new library starts with: its
        // media by event.
        g_mediaLibrary->GroupNodeBy(0, eventField);
    }
    m_tree->SetCurrentNode(0);
    // The month calendar widened the pane: the normal view gives it its design width back.
    const bool narrowAgain = collection == 0 && m_calendarPlace && m_calendarPlace->IsCalendarWidened();
    RebuildTree(1, -1, 1);
    PauseScan(0);
    if (narrowAgain)
        m_calendarPlace->NarrowToDesignWidth();
    // DropCalendar shows the window only if it closed a calendar; a tree hidden for another reason
    // is shown here.
    if (!IsWindowVisible())
        ShowWindow(SW_SHOW);
    if (host)
        host->FocusActiveView();
}

// Groups the whole tree by date taken, then has the pane lay the calendar over it: by month for
// the year calendar, by day for the month calendar.
void CMediaTreeView::ShowCalendar(int mode)
{
    if (!m_calendarPlace || !g_mediaLibrary)
        return;
    UpdateWindow();
    // Read before the regrouping, while the open calendar and the current node still belong
    // together; -1 when no calendar is shown.
    const int remembered = m_calendarPlace->IsCalendarShown() ? m_calendarPlace->GetCalendarStartMedia() : -1;
    m_tree->SetDateGrouping(mode == kYearCalendar ? CMediaTree::eByMonth : CMediaTree::eByDay);
    g_mediaLibrary->GroupNodeBy(0, kPropertyTaken);
    if (remembered >= 0) {
        // The regrouping replaces the nodes, so the place is found again through the media:
        // changing from month to year leads from its day's node to its month's.
        const int node = m_tree->GetNodeOfMedia(remembered);
        if (node >= 0)
            m_tree->SetCurrentNode(node);
    }
    RebuildTree(0, -1, 0);
    IBrowserHost* host = BrowserHost();
    // Only a pane at its design width is widened; one of another width is left as it is.
    if (mode == kMonthCalendar && host && m_calendarPlace->IsAtDesignWidth())
        m_calendarPlace->WidenForMonthCalendar();
    m_calendarPlace->ShowCalendar(mode, remembered);
    if (host) {
        host->RefreshAfterLibraryChange();
        host->FocusActiveView();
    }
}

void CMediaTreeView::OpenFieldList()
{
    CCollectionList* collections = g_mediaLibrary->GetCollectionList();
    if (!collections)
        return;
    // Paused while the dialog is open too, and resumed below whether it ends with OK or not.
    PauseScan(1);
    CFieldListDlg dialog(this, g_mediaLibrary);
    // The collections are saved and the chosen one applied only on OK.
    if (dialog.DoModal() == IDOK) {
        DropCalendar();
        CWaitCursor wait;
        collections->Save();
        g_mediaLibrary->SelectCollection(dialog.GetChosenCollection());
        m_tree->SetCurrentNode(0);
        RebuildTree(1, -1, 1);
        ShowWindow(SW_SHOW);
        if (BrowserHost())
            BrowserHost()->FocusActiveView();
    }
    PauseScan(0);
}

void CMediaTreeView::OpenNamedDates()
{
    // A negative result means no person was chosen, and the tree stays as it is.
    const int chosen = AddPersonNode(this, g_mediaLibrary->GetAgeList());
    if (chosen >= 0)
        UseAgePerson(chosen);
}

void CMediaTreeView::UseAgePerson(int person)
{
    const CAgeList* ages = g_mediaLibrary->GetAgeList();
    // The menu's number range can reach past the end of the list, so the entry is checked before
    // anything changes.
    if (!ages || !ages->GetAt(person))
        return;
    // The person has to be set before ShowByField regroups the tree by date taken.
    g_mediaLibrary->SetAgePerson(person);
    if (BrowserHost())
        BrowserHost()->ShowAgeLayout();
    // ShowByField keeps the age grouping: only the day command resets it.
    ShowByField(kPropertyTaken);
}
