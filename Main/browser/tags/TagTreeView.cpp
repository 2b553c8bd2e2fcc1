/*
 * Shows the user's fields and their tags as an owner-drawn tree with check boxes, and turns
 * clicks, keys and menu commands into changes of the library. Each row carries its field and tag
 * number packed in its item data, and most methods find rows again by that pair. A change goes to
 * the library or tag table first, then to the row, and last to the media tree and the browser's
 * views. The checked tags form a search that is run again after each toggle. While m_rebuilding is
 * set, selection notices are ignored, so the remembered selection survives when rows are removed.
 */
#include "Main/browser/tags/TagTreeView.h"

#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/commands/CommandTable.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/items/CurrentListSelection.h"
#include "Main/browser/tags/FieldTagDialogs.h"
#include "Main/browser/tags/TagCommands.h"
#include "Main/browser/tree/NodePicture.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/TreeLayoutSnapshot.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/controls/DragSource.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/ui/skin/DrawHelpers.h"

#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/drawing/Dc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Pixels. GetParts makes the button, check and icon cells as wide as the row is high, so this
// value also sets their width.
constexpr int kRowHeight = 24;
constexpr int kIndent = 14;
constexpr COLORREF kSelectedRow = RGB(165, 191, 212);
constexpr COLORREF kTagRow = RGB(237, 243, 246);
constexpr COLORREF kFieldRow = RGB(211, 224, 234);
constexpr COLORREF kBandTop = RGB(143, 166, 191);
constexpr COLORREF kBandBottom = RGB(237, 243, 246);
constexpr unsigned kDetachQuestion = 12027;
constexpr unsigned kDeleteFieldQuestion = 12139;
constexpr unsigned kDeleteTagQuestion = 12140;
constexpr unsigned kDefaultFieldText = 12141;
constexpr unsigned kRenameDefaultFieldText = 12143;
constexpr unsigned kNoMoreFieldsText = 12144;
constexpr unsigned kHelpMenuText = 15054;
constexpr int kTagPanelHelpTopic = 1900;
// A drag starts once the mouse is this far from where the button went down.
constexpr int kDragDistance = 4;

// A picture missing from the skin gives null instead of an error, so the panel still opens;
// PaintItem leaves out what it has no picture for.
std::unique_ptr<CImageBase> SkinPicture(const char* name)
{
    try {
        return AppResources().LoadSkinImage(name);
    } catch (const EMyError&) {
        return nullptr;
    }
}

// Item data holds the field in the high word and the tag in the low word: 0x00030005 is tag 5 of
// field 3. A low word of 0xFFFF marks the row of the field itself.
int FieldOf(LPARAM data) { return static_cast<int>((data >> 16) & 0xFFFF); }
int TagOf(LPARAM data) { return static_cast<int>(data & 0xFFFF); }

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The post-order walk of the tree's items: deepest first child first.
HTREEITEM DeepestFirst(const CTreeCtrl& tree, HTREEITEM item)
{
    while (item)
        if (HTREEITEM child = tree.GetChildItem(item))
            item = child;
        else
            break;
    return item;
}

// Gives the row after this one when children come before their parent: field F with tags A and B
// is walked A, B, F. After the last top-level row the parent is null, which ends the callers'
// loops.
HTREEITEM NextPostOrder(const CTreeCtrl& tree, HTREEITEM item)
{
    if (HTREEITEM next = tree.GetNextSiblingItem(item))
        return DeepestFirst(tree, next);
    return tree.GetParentItem(item);
}

} // namespace

CTagTreeView::CTagTreeView(CMediaLibrary* library, COLORREF backColour) : m_library(library), m_backColour(backColour)
{
    m_hiddenPicture = SkinPicture("TagNoView");
    m_shownPicture = SkinPicture("TagView");
    m_defaultTagPicture = SkinPicture("TagDefault");
    m_foldPicture = SkinPicture("TagTreeNodeFold");
    m_unfoldPicture = SkinPicture("TagTreeNodeUnFold");
}

CTagTreeView::~CTagTreeView()
{
    // The names made here outlive the session. They are saved with the library's other changes,
    // which checks that the library's folder is still its own; a save that finds nothing changed
    // writes nothing.
    if (m_library && !m_library->IsImportSessionOpen())
        m_library->Save();
}

BOOL CTagTreeView::Create(CWnd* parent, const RECT& rect, UINT id)
{
    if (!CTreeCtrl::Create(WS_CHILD | WS_VISIBLE, rect, parent, id))
        return FALSE;
    SetOwnerDraw(kRowHeight);
    Fill();
    return TRUE;
}

// Adds one row at the end of its parent's children and takes its text from the tag table, so the
// field or tag must already exist there. A null parent makes a top-level row.
HTREEITEM CTagTreeView::InsertTagItem(int field, int tag, HTREEITEM parent)
{
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    if (!tags)
        return nullptr;
    const char* name = (tag & 0xFFFF) == 0xFFFF ? tags->GetFieldName(field) : tags->GetTagName(field, tag);
    TVINSERTSTRUCT insert;
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = name ? name : "";
    insert.item.cchTextMax = 260;
    insert.item.lParam = TagItemData(field, tag);
    return InsertItem(&insert);
}

// Adds the tags below the given one, depth first; 0xFFFF as the tag means the field's own
// top-level tags. The library is not checked here, so the caller must have one with a tag table.
void CTagTreeView::InsertTagChildren(int field, int tag, HTREEITEM parent)
{
    const CTagField* record = m_library->GetTagTable()->GetField(field);
    if (!record)
        return;
    for (int child = record->GetFirstChild(tag); child >= 0 && child != 0xFFFF; child = record->GetNextSibling(child)) {
        HTREEITEM item = InsertTagItem(field, child, parent);
        if (!item)
            return;
        InsertTagChildren(field, child, item);
    }
}

// Builds the rows from the tag table and then picks the selection. It only adds, so Reload empties
// the tree before calling it.
void CTagTreeView::Fill()
{
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    if (!tags || tags->GetFieldCount() == 0)
        return;
    HTREEITEM toSelect = nullptr;
    for (int field = 0; field < CTagTable::kMaxFields; ++field) {
        const CTagField* record = tags->GetField(field);
        const char* name = record ? tags->GetFieldName(field) : nullptr;
        // Only named fields that carry the panel flag get a row; the other fields in the table are
        // left out.
        if (!name || !*name || !(record->flags & kTagPanelFieldFlag))
            continue;
        HTREEITEM fieldItem = InsertTagItem(field, 0xFFFF, nullptr);
        if (!fieldItem)
            continue;
        InsertTagChildren(field, 0xFFFF, fieldItem);
        // The children must be in place by now, since a tree item without children does not
        // expand.
        if (m_allExpanded || std::find(m_expandedFields.begin(), m_expandedFields.end(), field) != m_expandedFields.end())
            Expand(fieldItem, TVE_EXPAND);
        if (field == m_selectedField) {
            // Without a remembered tag that can be found, the field's first tag is selected, or
            // the field row when it has no tags.
            toSelect = GetChildItem(fieldItem) ? GetChildItem(fieldItem) : fieldItem;
            if (m_selectedTag >= 0 && m_selectedTag != 0xFFFF)
                if (HTREEITEM own = FindItem(field, m_selectedTag))
                    toSelect = own;
        }
    }
    // Field -1 means that nothing has been selected yet, so the first tag of the first field shown
    // is taken.
    if (!toSelect && m_selectedField == -1)
        toSelect = GetChildItem(GetRootItem()) ? GetChildItem(GetRootItem()) : GetRootItem();
    if (toSelect) {
        SelectItem(toSelect);
        EnsureVisible(toSelect);
    }
}

// Rebuilds all rows while keeping the open fields, the checks and the selection. Only top-level
// rows are recorded as open, so deeper levels are not opened again.
void CTagTreeView::Reload()
{
    // Removing the rows can move the selection; with this set, OnReflectedNotify leaves
    // m_selectedField and m_selectedTag alone, and Fill needs them to choose the row.
    m_rebuilding = 1;
    m_expandedFields.clear();
    for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item))
        if (IsExpanded(item))
            m_expandedFields.push_back(FieldOf(GetItemData(item)));
    // Otherwise Fill would open every field and ignore the list just made.
    m_allExpanded = false;
    // The checks survive a reload: they are the search the panel shows.
    std::vector<LPARAM> checked;
    for (HTREEITEM item = DeepestFirst(*this, GetRootItem()); item; item = NextPostOrder(*this, item))
        if (GetCheck(item))
            checked.push_back(GetItemData(item));
    DeleteAllItems();
    Fill();
    // The old item handles died with the rows, so the checks are found again by field and tag. A
    // tag that no longer exists is simply dropped.
    for (LPARAM data : checked)
        if (HTREEITEM item = FindItem(FieldOf(data), TagOf(data)))
            SetCheck(item, TRUE);
    m_rebuilding = 0;
    RedrawRows();
}

HTREEITEM CTagTreeView::FindItem(int field, int tag) const
{
    // A linear walk over all rows, expanded or not. The tag is masked, so -1 finds the field's row
    // just as 0xFFFF does.
    for (HTREEITEM item = DeepestFirst(*this, GetRootItem()); item; item = NextPostOrder(*this, item)) {
        const LPARAM data = GetItemData(item);
        if (FieldOf(data) == field && TagOf(data) == (tag & 0xFFFF))
            return item;
    }
    return nullptr;
}

// Adds the row of a tag that is already in the table, under the row of its parent. A negative
// parent stands for the field itself.
HTREEITEM CTagTreeView::InsertTagNode(int field, int tag)
{
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    if (!tags)
        return nullptr;
    const int parent = tags->GetTagParent(field, tag);
    HTREEITEM parentItem = FindItem(field, parent < 0 ? 0xFFFF : parent);
    return InsertTagItem(field, tag, parentItem);
}

// ---- checks and the search

void CTagTreeView::CheckedPairs(std::vector<int>* fields, std::vector<int>* tags) const
{
    for (HTREEITEM item = DeepestFirst(*this, GetRootItem()); item; item = NextPostOrder(*this, item)) {
        const LPARAM data = GetItemData(item);
        // A checked field row adds no pair of its own; its checked tags speak for it. The two
        // vectors grow together, so equal indexes belong to one pair.
        if (TagOf(data) == 0xFFFF || !GetCheck(item))
            continue;
        fields->push_back(FieldOf(data));
        tags->push_back(TagOf(data));
    }
}

// Turns the checks into one of three outcomes: a search for the checked tags, a search that finds
// nothing when only fields are checked, or the media tree's current node when nothing is checked.
void CTagTreeView::RunTagSearch()
{
    if (!m_library)
        return;
    std::vector<int> fields;
    std::vector<int> tags;
    CheckedPairs(&fields, &tags);
    if (!fields.empty()) {
        m_library->SearchByTags(static_cast<int>(fields.size()), fields.data(), tags.data());
        return;
    }
    bool fieldChecked = false;
    // Reached only when no tag is checked, so looking at the top-level rows is enough.
    for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item))
        fieldChecked |= GetCheck(item) != FALSE;
    if (fieldChecked) {
        // An active search that finds nothing: a checked field without tags.
        int none = -1;
        m_library->SearchByTags(-1, &none, &none);
    } else if (const CMediaTree* tree = m_library->GetMediaTree()) {
        // No search: the current node again.
        m_library->SetViewMode(tree->GetCurrentNode() < 0 ? 0 : tree->GetCurrentNode());
    }
}

// Sets the row and everything below it to the same state, whatever each row had before. It neither
// searches nor redraws.
void CTagTreeView::SetSubtreeCheck(HTREEITEM item, BOOL check)
{
    SetCheck(item, check);
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        SetSubtreeCheck(child, check);
}

void CTagTreeView::RedrawRows()
{
    for (HTREEITEM item = DeepestFirst(*this, GetRootItem()); item; item = NextPostOrder(*this, item))
        RedrawItem(item);
}

void CTagTreeView::Refresh()
{
    RedrawRows();
    if (BrowserHost())
        BrowserHost()->RefreshViews(1);
}

// Flips a row together with its whole subtree, then runs the search and redraws.
void CTagTreeView::ToggleCheck(HTREEITEM item)
{
    if (!item)
        return;
    const BOOL was = GetCheck(item);
    SetSubtreeCheck(item, !was);
    // A checked parent stands for all that is below it, so unchecking one row clears its ancestors
    // too. With F, A and B checked, unchecking A also clears F, and the search keeps only B.
    // Checking a row leaves its ancestors as they are.
    if (was)
        for (HTREEITEM up = GetParentItem(item); up; up = GetParentItem(up))
            SetCheck(up, FALSE);
    if (m_library && m_library->GetMediaTree())
        m_library->GetMediaTree()->ClearSelection();
    RunTagSearch();
    Refresh();
}

// Checks and never unchecks, unlike ToggleCheck, so a second double-click on a label leaves the
// checks as they were.
void CTagTreeView::CheckSubtree(HTREEITEM item)
{
    if (!item)
        return;
    SetSubtreeCheck(item, TRUE);
    if (m_library && m_library->GetMediaTree())
        m_library->GetMediaTree()->ClearSelection();
    RunTagSearch();
    Refresh();
}

// Clears the boxes and redraws, but starts no search; a caller that wants the list to follow has
// to run one.
void CTagTreeView::UncheckAll()
{
    for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item))
        SetSubtreeCheck(item, FALSE);
    RedrawRows();
}

// ---- selection, mouse and keys

bool CTagTreeView::OnReflectedNotify(NMHDR* header)
{
    if (header->code != TVN_SELCHANGED)
        return false;
    // The notice is still reported as handled, but nothing is recorded while rows are being
    // replaced.
    if (m_rebuilding)
        return true;
    HTREEITEM item = GetSelectedItem();
    if (!item)
        return true;
    const LPARAM data = GetItemData(item);
    // The menu commands and the drag work from these two values, so they must follow each change
    // of selection made outside a rebuild.
    m_selectedField = FieldOf(data);
    m_selectedTag = TagOf(data);
    if (CIconOverlayCache* cache = OverlayCache())
        cache->ShowFieldIcon(m_selectedField, m_selectedTag, 1);
    if (selectionChanged)
        selectionChanged(m_selectedTag >= 0 && m_selectedTag != 0xFFFF);
    RedrawRows();
    return true;
}

// Works out the cells of a row for both painting and hit testing, so the two always agree. With a
// row 24 high, left edge 0 and depth 1, x0 is 18: the button is 18 to 42, the check 42 to 66, the
// icon 66 to 90, and the label starts at 94.
bool CTagTreeView::GetParts(HTREEITEM item, Parts* parts) const
{
    RECT row{};
    if (!item || !GetItemRect(item, &row))
        return false;
    const int h = row.bottom - row.top;
    const int x0 = row.left + 4 + kIndent * std::max(0, GetItemDepth(item));
    parts->row = row;
    parts->button = RECT{x0, row.top, x0 + h, row.bottom};
    parts->check = RECT{x0 + h, row.top, x0 + 2 * h, row.bottom};
    parts->icon = RECT{x0 + 2 * h, row.top, x0 + 3 * h, row.bottom};
    const int textWidth = GetTextWidth(GetItemText(item).c_str());
    parts->label = RECT{x0 + 3 * h + 4, row.top, x0 + 3 * h + 8 + textWidth, row.bottom};
    return true;
}

bool CTagTreeView::GetCheckRect(HTREEITEM item, RECT* box) const
{
    Parts parts;
    if (!GetParts(item, &parts))
        return false;
    *box = parts.check;
    return true;
}

bool CTagTreeView::OnTreeMouse(UINT message, UINT flags, POINT point)
{
    HTREEITEM item = HitTest(point);
    Parts parts;
    // The parts are filled only when this is true, so each use of them below has to test it first.
    const bool onItem = item && GetParts(item, &parts);
    switch (message) {
    case WM_LBUTTONDOWN:
        if (!onItem)
            return true;
        if (Inside(parts.check, point)) {
            ToggleCheck(item);
            return true;
        }
        if (Inside(parts.button, point)) {
            Expand(item, TVE_TOGGLE);
            RedrawRows();
            return true;
        }
        if (Inside(parts.icon, point) || point.x >= parts.label.left) {
            // Clicking the row that is already selected opens or closes it. The test must come
            // before SelectItem, after which it would hold for every row.
            if (GetSelectedItem() == item) {
                Expand(item, TVE_TOGGLE);
                RedrawRows();
            }
            SelectItem(item);
            SetFocus();
            // The press's own grab brings the moves here until the button is released.
            m_down = point;
        }
        return true;
    case WM_MOUSEMOVE:
        // A negative x means no press on a row is being followed.
        if (m_down.x < 0)
            return false;
        // The button came up without a message reaching this view, so the old press must not start
        // a drag later.
        if (!(flags & MK_LBUTTON)) {
            m_down = POINT{-1, -1};
            return false;
        }
        // Either direction is enough: 5 pixels sideways starts the drag, 4 do not. Only a tag can
        // be dragged; with a field row selected the move is just swallowed.
        if (std::abs(point.x - m_down.x) > kDragDistance || std::abs(point.y - m_down.y) > kDragDistance) {
            if (m_selectedTag >= 0 && (m_selectedTag & 0xFFFF) != 0xFFFF)
                DragSelectedTag(point);
            return true;
        }
        return false;
    case WM_LBUTTONUP:
        m_down = POINT{-1, -1};
        return false;
    case WM_LBUTTONDBLCLK:
        // The second of two quick clicks on a box toggles it again, as a click does.
        if (onItem && Inside(parts.check, point))
            ToggleCheck(item);
        else if (onItem && point.x >= parts.label.left)
            CheckSubtree(item);
        return true;
    case WM_RBUTTONDOWN:
        // The selection is moved before the menu is built, because the menu's items and commands
        // depend on the selected row.
        if (onItem && (Inside(parts.icon, point) || point.x >= parts.label.left))
            SelectItem(item);
        ShowContextMenu(point, onItem);
        return true;
    default: return false;
    }
}

// Runs the whole drag of the selected tag and returns only when it is over. The data is plain text
// with the field and the tag, such as "3 5" for tag 5 of field 3.
void CTagTreeView::DragSelectedTag(POINT from)
{
    static const UINT format = RegisterClipboardFormat("TavelorTag");
    const std::string pair = std::to_string(m_selectedField) + " " + std::to_string(m_selectedTag);
    COleDataSource data;
    data.CacheGlobalData(format, pair);
    if (CIconOverlayCache* overlays = OverlayCache())
        data.SetDragPicture(overlays->MakeDragCursor(m_selectedField, m_selectedTag));
    POINT screen = from;
    ClientToScreen(&screen);
    // Dragging proper begins once the pointer leaves this rectangle, 5 pixels to each side of the
    // given point.
    const RECT start{screen.x - 5, screen.y - 5, screen.x + 5, screen.y + 5};
    CDragSource source;
    // Set exactly as long as the blocking call below runs, so other code can tell that a tag is
    // being dragged.
    g_tagDragging = 1;
    DoDragDrop(data, DROPEFFECT_MOVE, &start, &source);
    g_tagDragging = 0;
    // The drag swallowed the button's release: the view forgets the press itself. Nothing is sent
    // to the desktop, so no window under the pointer hears a click that nobody made.
    m_down = POINT{-1, -1};
    if (GetCapture() == this)
        ReleaseCapture();
}

bool CTagTreeView::OnTreeKey(UINT key)
{
    if (key == 0x2E) { // Delete
        OnDelete();
        // The questions asked by OnDelete can take the focus away, so the tree takes it back for
        // further keys.
        SetFocus();
        return true;
    }
    return false;
}

void CTagTreeView::ShowContextMenu(POINT point, bool onItem)
{
    CGraphMenuItemList items = ContextMenuItems(onItem);
    POINT screen = point;
    // The point arrives in client coordinates, while the popup menu is placed on the screen.
    ClientToScreen(&screen);
    TrackSkinPopupMenu(this, screen.x, screen.y, &items, AppResources().GetUIFolder().c_str(), -1, 1, nullptr);
}

CGraphMenuItemList CTagTreeView::ContextMenuItems(bool onItem)
{
    // A click on empty space leaves the old selection in place, so onItem is needed too; otherwise
    // Delete would be offered for a row the user did not point at.
    const bool selected = GetSelectedItem() != nullptr && onItem;
    // Attach and Detach are offered for tags only, not for a field row.
    const bool tagItem = selected && m_selectedTag >= 0 && m_selectedTag != 0xFFFF;
    CGraphMenuItemList items;
    auto add = [&items](int id, const char* text, bool enabled) {
        items.push_back(std::make_unique<CGraphMenuItem>(id, text, nullptr));
        items.back()->SetEnabled(enabled ? 1 : 0);
    };
    add(kTagMenuNewField, "New Field", true);
    add(kTagMenuNewTag, "New Tag", selected);
    add(kTagMenuDelete, "Delete", selected);
    add(kTagMenuEdit, "Edit", selected);
    add(kTagMenuAttach, "Attach Tag", tagItem);
    add(kTagMenuDetach, "Detach Tag", tagItem);
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    add(kTagMenuHelp, UiText(kHelpMenuText).c_str(), true);
    return items;
}

// One command of the panel's menu: what it does, and whether it can run here at all (null:
// always).
struct CTagTreeView::SCommand
{
    // Matched against the low word of the command message, so it must be one of the
    // eTagMenuCommand numbers used in the menu.
    UINT id;
    void (*run)(CTagTreeView& view);
    bool (*available)() = nullptr;
};

std::span<const CTagTreeView::SCommand> CTagTreeView::Commands()
{
    // In the menu's order.
    static constexpr SCommand kCommands[] = {
        {kTagMenuNewField, [](CTagTreeView& view) { view.OnNewField(); }},
        {kTagMenuNewTag, [](CTagTreeView& view) { view.OnNewTag(); }},
        {kTagMenuDelete, [](CTagTreeView& view) { view.OnDelete(); }},
        {kTagMenuEdit, [](CTagTreeView& view) { view.OnEdit(); }},
        {kTagMenuAttach, [](CTagTreeView& view) { view.AttachTag(-1, -1, -1); }},
        {kTagMenuDetach, [](CTagTreeView& view) { view.DetachTag(-1, -1); }},
        {kTagMenuHelp,
         [](CTagTreeView&) {
             if (IBrowserHost* host = BrowserHost())
                 host->ShowHelp(kTagPanelHelpTopic);
         }},
    };
    // The lookup yields one row for a number, so of two rows sharing a number one could not be
    // reached.
    static_assert(HasDistinctIds(kCommands), "a command of the tag panel's menu is given twice");
    return kCommands;
}

std::vector<UINT> CTagTreeView::CommandIds()
{
    return CommandTableIds(Commands());
}

BOOL CTagTreeView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (const SCommand* command = FindCommandRow(Commands(), LOWORD(wParam))) {
        // A command that is known but not available is still reported as handled and does not go
        // on to the base class.
        if (!command->available || command->available())
            command->run(*this);
        return TRUE;
    }
    return CTreeCtrl::OnCommand(wParam, lParam);
}

// Asks a yes or no question, through the askUser callback when one is set and with a message box
// otherwise.
bool CTagTreeView::Ask(const char* text)
{
    if (askUser)
        return askUser(this, text) != 0;
    return MessageBoxA(GetSafeHwnd(), text, "Tavelor", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---- commands

void CTagTreeView::OnNewField()
{
    if (!m_library)
        return;
    CNewFieldDlg dialog(this, m_library->GetTagTable());
    if (dialog.DoModal() != IDOK)
        return;
    const int field = m_library->AddField(dialog.fieldName.c_str(), kNewFieldFlags, -1);
    // A negative number means the field was not added, so no tag or row may be made for it.
    if (field < 0) {
        MessageBoxA(GetSafeHwnd(), UiText(kNoMoreFieldsText).c_str(), "Tavelor", MB_OK);
        return;
    }
    const int tag = m_library->AddTag(field, 0xFFFF, -1, dialog.firstTagName.c_str());
    HTREEITEM fieldItem = InsertTagItem(field, 0xFFFF, nullptr);
    // If the tag could not be added, the field stays and is shown without it.
    if (tag >= 0)
        InsertTagItem(field, tag, fieldItem);
    // Expanding comes after the tag's row is in, since an empty row would not open.
    Expand(fieldItem, TVE_EXPAND);
    SelectItem(fieldItem);
    RedrawRows();
}

void CTagTreeView::OnNewTag()
{
    HTREEITEM selected = GetSelectedItem();
    if (!m_library || !selected)
        return;
    // Copied before the dialog runs, so the tag goes to the field that was selected when the
    // command was given.
    const int field = m_selectedField;
    CTagEditorDlg dialog(this, m_library->GetTagTable());
    dialog.Setup(field, 0xFFFF, 1);
    dialog.proposedParent = m_selectedTag == 0xFFFF ? -1 : m_selectedTag;
    if (dialog.DoModal() != IDOK)
        return;
    // The dialog uses -1 for the field itself, while the tag table and the rows use 0xFFFF.
    const int parent = dialog.chosenParent < 0 ? 0xFFFF : dialog.chosenParent;
    const int tag = m_library->AddTag(field, parent, -1, dialog.GetName().c_str());
    if (tag < 0)
        return;
    HTREEITEM parentItem = FindItem(field, parent);
    if (!parentItem)
        parentItem = selected;
    InsertTagItem(field, tag, parentItem);
    Expand(parentItem, TVE_EXPAND);
    RedrawRows();
}

void CTagTreeView::OnDelete()
{
    HTREEITEM item = GetSelectedItem();
    CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    if (!item || !tags)
        return;
    // Taken from the row that will be removed, so the number deleted and the row cannot disagree.
    const int field = FieldOf(GetItemData(item));
    const int tag = TagOf(GetItemData(item));
    CMediaTree* tree = m_library->GetMediaTree();
    const bool used = tree && tree->UsesField(tags, field, -1);
    CTreeLayoutSnapshot snapshot;
    // The layout must be captured before the deletion, while the media tree still has its levels.
    if (used)
        snapshot.Capture(*tree);
    if (tag == 0xFFFF) {
        if (tags->IsDefaultField(field)) {
            MessageBoxA(GetSafeHwnd(), UiText(kDefaultFieldText).c_str(), "Tavelor", MB_OK);
            return;
        }
        if (!Ask(UiText(kDeleteFieldQuestion).c_str()))
            return;
        // The library can refuse as well; the row then stays, since nothing was deleted.
        if (!m_library->DeleteField(field)) {
            MessageBoxA(GetSafeHwnd(), UiText(kDefaultFieldText).c_str(), "Tavelor", MB_OK);
            return;
        }
    } else {
        if (!Ask(UiText(kDeleteTagQuestion).c_str()))
            return;
        m_library->DeleteTag(field, tag);
    }
    // Deleting the selected row moves the selection. The notice is held back, and the new
    // selection is read below without calling selectionChanged.
    m_rebuilding = 1;
    DeleteItem(item);
    m_rebuilding = 0;
    if (HTREEITEM now = GetSelectedItem()) {
        m_selectedField = FieldOf(GetItemData(now));
        m_selectedTag = TagOf(GetItemData(now));
    }
    if (used) {
        // The media tree drops the groups of the deleted values and keeps its levels.
        RestoreTreeLevels(*tree, snapshot);
        if (mediaTreeRegrouped)
            mediaTreeRegrouped(-1);
    }
    // The deleted rows took their checks with them, so the search has to be made again from those
    // that are left.
    RunTagSearch();
    Refresh();
}

// Reads the name back from the table, so the rename has to be done first. The views are refreshed
// only when the media tree uses the field.
void CTagTreeView::UpdateItemText(int field, int tag)
{
    const CTagTable* tags = m_library->GetTagTable();
    HTREEITEM item = FindItem(field, tag);
    const char* name = (tag & 0xFFFF) == 0xFFFF ? tags->GetFieldName(field) : tags->GetTagName(field, tag);
    if (item && name)
        SetItemText(item, name);
    if (m_library->GetMediaTree() && m_library->GetMediaTree()->UsesField(tags, field, -1) && BrowserHost())
        BrowserHost()->RefreshViews(0);
}

void CTagTreeView::OnEdit()
{
    CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    if (!tags || !GetSelectedItem())
        return;
    const int field = m_selectedField;
    const int tag = m_selectedTag;
    const bool fieldItem = tag == 0xFFFF;
    // Only the default field itself is protected from renaming; its tags can be edited like
    // others.
    if (fieldItem && tags->IsDefaultField(field)) {
        MessageBoxA(GetSafeHwnd(), UiText(kRenameDefaultFieldText).c_str(), "Tavelor", MB_OK);
        return;
    }
    CTagEditorDlg dialog(this, tags);
    dialog.Setup(field, tag, fieldItem ? 0 : 1);
    if (dialog.DoModal() != IDOK)
        return;
    ApplyEdit(field, tag, dialog.GetName(), dialog.chosenParent);
}

// Carries out what the editor dialog returned: a new name for a field, or a new name and perhaps a
// new parent for a tag. For a field chosenParent is ignored.
void CTagTreeView::ApplyEdit(int field, int tag, const std::string& name, int chosenParent)
{
    CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    if (!tags)
        return;
    if (tag == 0xFFFF) {
        tags->RenameField(field, name.c_str());
        // The name was changed directly in the tag table, so the library has to be told of the
        // edit separately.
        m_library->MarkEdited();
        UpdateItemText(field, 0xFFFF);
    } else {
        tags->RenameTag(field, tag, name.c_str());
        m_library->MarkEdited();
        UpdateItemText(field, tag);
        const int newParent = chosenParent < 0 ? 0xFFFF : chosenParent;
        // Both sides are brought to 16 bits: a top-level tag whose parent is given as -1 becomes
        // 0xFFFF and matches, so it is not moved for nothing.
        if ((tags->GetTagParent(field, tag) & 0xFFFF) != newParent) {
            tags->MoveTag(field, tag, newParent);
            // The moved tag shows under its new parent with the parent's subtree read again.
            if ((tags->GetTagParent(field, tag) & 0xFFFF) == newParent) {
                // Reload selects the row named by m_selectedTag, so this keeps the moved tag
                // selected in its new place.
                m_selectedTag = tag;
                Reload();
            }
        }
    }
    if (BrowserHost())
        BrowserHost()->ShowSelectionInPanes();
    RedrawRows();
}

// Rebuilds the media tree's levels from the shared snapshot when it has entries, otherwise from
// the one the caller captured before its change.
void CTagTreeView::RestoreTreeLevels(CMediaTree& tree, const CTreeLayoutSnapshot& local)
{
    const CTreeLayoutSnapshot& levels = m_treeSnapshot && !m_treeSnapshot->GetEntries().empty() ? *m_treeSnapshot : local;
    levels.Restore(tree, m_library->GetTagTable());
}

// Gives the tag to one media item, or with a negative media number to those selected in the
// current list. If field or tag is -1, both come from the panel's selection.
void CTagTreeView::AttachTag(int media, int field, int tag)
{
    if (!m_library)
        return;
    if (field == -1 || tag == -1) {
        field = m_selectedField;
        tag = m_selectedTag;
    }
    // A field row has no value to give, so the command does nothing when one is selected.
    if (field < 0 || tag < 0 || (tag & 0xFFFF) == 0xFFFF)
        return;
    CWaitCursor wait;
    const std::vector<MediaId> ids = media < 0 ? SelectedInCurrentList(m_library) : std::vector<MediaId>{media};
    CMediaTree* tree = m_library->GetMediaTree();
    const bool used = tree && tree->UsesField(m_library->GetTagTable(), field, -1);
    CTreeLayoutSnapshot snapshot;
    if (used)
        snapshot.Capture(*tree);
    for (MediaId id : ids)
        m_library->SetFieldValue(id, field, tag, nullptr);
    // With no items nothing was changed, so the tree keeps its groups. This also guards
    // ids.front(), which needs at least one element.
    if (used && !ids.empty()) {
        RestoreTreeLevels(*tree, snapshot);
        if (mediaTreeRegrouped)
            mediaTreeRegrouped(ids.front());
    }
    if (CIconOverlayCache* cache = OverlayCache())
        cache->ShowFieldIcon(field, tag, 1);
    if (BrowserHost()) {
        BrowserHost()->RefreshViews(0);
        BrowserHost()->ShowSelectionInPanes();
    }
}

// Clears the field's value on the items selected in the current list, after asking. The tag itself
// is not used, so with -1 arguments a selected field row is enough.
void CTagTreeView::DetachTag(int field, int tag)
{
    if (!m_library)
        return;
    if (field == -1 || tag == -1) {
        field = m_selectedField;
        tag = m_selectedTag;
    } else if ((tag & 0xFFFF) == 0xFFFF) {
        return;
    }
    const CTagTable* tags = m_library->GetTagTable();
    const char* fieldName = tags ? tags->GetFieldName(field) : nullptr;
    if (field < 0 || !fieldName)
        return;
    char question[600];
    // The loaded text serves as the format and takes one string, the field's name; a result longer
    // than 599 bytes is cut.
    std::snprintf(question, sizeof question, UiText(kDetachQuestion).c_str(), fieldName);
    if (!Ask(question))
        return;
    CWaitCursor wait;
    const std::vector<MediaId> ids = SelectedInCurrentList(m_library);
    CMediaTree* tree = m_library->GetMediaTree();
    const bool used = tree && tree->UsesField(tags, field, -1);
    CTreeLayoutSnapshot snapshot;
    if (used)
        snapshot.Capture(*tree);
    // Here -1 stands where AttachTag passes a tag, and so leaves the items without one in this
    // field.
    for (MediaId id : ids)
        m_library->SetFieldValue(id, field, -1, nullptr);
    if (used && !ids.empty()) {
        RestoreTreeLevels(*tree, snapshot);
        if (mediaTreeRegrouped)
            mediaTreeRegrouped(ids.front());
    }
    if (BrowserHost()) {
        BrowserHost()->RefreshViews(0);
        BrowserHost()->ShowSelectionInPanes();
    }
}

// ---- painting

void CTagTreeView::PaintItem(CDC& dc, HTREEITEM item, const RECT& row)
{
    Parts parts;
    if (!GetParts(item, &parts))
        return;
    const LPARAM data = GetItemData(item);
    const bool selected = GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED;
    // Selection wins over the kind of row; otherwise a row with a parent is a tag and one without
    // is a field.
    const COLORREF rowColour = selected ? kSelectedRow : GetParentItem(item) ? kTagRow : kFieldRow;
    dc.FillSolidRect(row, rowColour);
    // The band at the row's foot, from the line colour to the tag rows' colour.
    dc.FillSolidRect(RECT{row.left, row.bottom - 2, row.right, row.bottom - 1}, kBandTop);
    dc.FillSolidRect(RECT{row.left, row.bottom - 1, row.right, row.bottom}, kBandBottom);

    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
    const std::string text = GetItemText(item);
    // The label runs to the row's right edge, not just to the measured text, and stops above the
    // two lines of the band.
    RECT label{parts.label.left, row.top, row.right, row.bottom - 2};
    dc.DrawText(text.c_str(), -1, &label, DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);

    // Centres a picture in a cell: 16 pixels wide in a cell of 24 leaves 4 on each side. A larger
    // picture gives a negative offset and sticks out evenly.
    auto centred = [&dc](CImageBase* picture, const RECT& box) {
        if (!picture)
            return;
        DrawPicture(&dc, picture, box.left + ((box.right - box.left - picture->width) >> 1),
                    box.top + ((box.bottom - box.top - picture->height) >> 1));
    };
    // Rows without children get no button picture, though their cell keeps its place so that the
    // boxes line up.
    if (GetChildItem(item) && m_foldPicture && m_unfoldPicture) {
        const bool open = GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED;
        // The copy is made at each painting, because the row's colour changes with the selection
        // and differs between fields and tags.
        std::unique_ptr<CImageBase> copy = CornerReplacedCopy(open ? m_unfoldPicture.get() : m_foldPicture.get(), rowColour);
        centred(copy.get(), parts.button);
    }
    if (m_hiddenPicture)
        centred(GetCheck(item) ? m_shownPicture.get() : m_hiddenPicture.get(), parts.check);
    if (m_defaultTagPicture) {
        const int field = FieldOf(data);
        const int tag = TagOf(data);
        const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
        const CTagField* record = tags ? tags->GetField(field) : nullptr;
        CImageBase* own = nullptr;
        if (record && tag != 0xFFFF) {
            if (const CTag* t = record->GetTag(tag))
                own = t->icon.get();
        } else if (record) {
            own = record->icon.get();
        }
        // The row's own icon is used when it has one, else the default picture. The disc is drawn
        // into the image, so it must go on a clone; drawn on m_defaultTagPicture itself, it would
        // show up in other rows too.
        std::unique_ptr<CImageBase> icon = CloneImage(own ? own : m_defaultTagPicture.get());
        if (icon && !own)
            CIconOverlayCache::DrawFieldDisc(icon.get(), field, 5);
        if (icon) {
            std::unique_ptr<CImageBase> shown = CornerReplacedCopy(icon.get(), rowColour);
            centred(shown.get(), parts.icon);
        }
    }
}
