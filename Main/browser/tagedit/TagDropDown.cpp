/*
 * Fills, places and draws the tag list and tells the caller of the popup's modal loop whether a
 * tag was picked. The caller first sets table, field, current tag and anchor on the popup, which
 * passes them to its list. Creating the popup creates the list, and a short timer then fills the
 * tree and sizes both windows. The list does not end the loop itself: it notes the chosen tag and
 * posts Enter or a focus loss to the popup, which ends the loop with 1 or 0. The chosen tag must
 * be read before the popup is destroyed.
 */
#include "Main/browser/tagedit/TagDropDown.h"

#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"
#include "Main/ui/skin/DrawHelpers.h"

#include "Platform/base/WinMessages.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT_PTR kFillTimer = 100;
constexpr DWORD kListStyle = 0x500080A0;

} // namespace

// The 2 extra pixels are the popup's border. Three tags of 18 pixels give a height of 56; below a
// box ending at 700 on a 768-pixel screen, 756 still fits, so the list spans 701 to 757. Twenty
// tags would need 362, are cut to 150, and 850 no longer fits, so the list ends one pixel above
// the box.
SDropPlacement PlaceDropList(const RECT& anchor, int itemCount, int itemHeight, int maxHeight, int screenHeight)
{
    SDropPlacement p;
    p.height = std::min(itemCount * itemHeight + 2, maxHeight);
    if (anchor.bottom + p.height < screenHeight) {
        p.top = anchor.bottom + 1;
        p.bottom = anchor.bottom + p.height + 1;
    } else {
        p.bottom = anchor.top - 1;
        p.top = p.bottom - p.height;
    }
    return p;
}

// ---- the list

COwnerDrawTreeCtrl::COwnerDrawTreeCtrl()
{
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfQuality = 6;
    std::strcpy(lf.lfFaceName, "Tahoma");
    m_font.CreateFontIndirect(&lf);
}

COwnerDrawTreeCtrl::~COwnerDrawTreeCtrl() = default;

void COwnerDrawTreeCtrl::SetAnchorRect(const RECT* rect)
{
    if (rect)
        anchorRect = *rect;
}

BOOL COwnerDrawTreeCtrl::Create(CWnd* parent, const RECT& rect, DWORD style)
{
    if (field == -1 || !tagTable)
        return FALSE;
    if (!CTreeCtrl::Create(style, rect, parent, 0))
        return FALSE;
    SetOwnerDraw(itemHeight);
    SetTimer(kFillTimer, 10);
    return TRUE;
}

LRESULT COwnerDrawTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        // A window timer repeats until it is killed; left running, it would rebuild the tree every
        // 10 milliseconds and lose the user's selection.
        if (wParam == kFillTimer) {
            // The popup is shown before the list is built.
            KillTimer(kFillTimer);
            FillList();
            return 0;
        }
        break;
    // The control handles its own focus loss first. The message is then posted, not sent, so the
    // popup closes only after this handler is done; wParam names the window that gets the focus.
    case WM_KILLFOCUS: {
        const LRESULT result = CTreeCtrl::WindowProc(message, wParam, lParam);
        PostToPopup(WM_KILLFOCUS, wParam);
        return result;
    }
    // A focus loss with wParam 0 names no next window, so the popup always takes it as a cancel.
    case WM_CHAR:
        if (wParam == VK_ESCAPE)
            PostToPopup(WM_KILLFOCUS, 0);
        break;
    default: break;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}

void COwnerDrawTreeCtrl::PostToPopup(UINT message, WPARAM wParam)
{
    if (CWnd* popup = GetParent())
        popup->PostMessage(message, wParam, 0);
}

// Walks the tags depth first, so the tree shows each tag below its parent. A tag whose item can't
// be inserted is skipped together with its children.
void COwnerDrawTreeCtrl::InsertTags(const CTagField& tags, int parent, HTREEITEM parentItem)
{
    // The chains end in -1 or in 0xFFFF, which names no tag.
    for (int tag = tags.GetFirstChild(parent); tag != -1 && tag != 0xFFFF; tag = tags.GetNextSibling(tag)) {
        const char* name = tagTable->GetTagName(field, tag);
        TVINSERTSTRUCT insert;
        insert.hParent = parentItem;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = name ? name : "";
        // Field in the high word, tag in the low one: field 3, tag 5 gives 0x30005. The pick
        // handlers mask with 0xFFFF to get the tag back.
        insert.item.lParam = static_cast<LPARAM>((field << 16) | tag);
        HTREEITEM item = InsertItem(&insert);
        if (!item)
            continue;
        ++itemCount;
        // The children go in before the item is expanded, as an item without children has nothing
        // to open.
        InsertTags(tags, tag, item);
        Expand(item, TVE_EXPAND);
        if (tag == presetTag) {
            SelectItem(item);
            presetItem = item;
        }
    }
}

// Taking the focus brings the keys to the list and lets a later focus loss close the popup. Count
// and preset item are reset because the list can be filled more than once; 0xFFFF as parent stands
// for the top level.
void COwnerDrawTreeCtrl::FillList()
{
    const CTagField* tags = tagTable ? tagTable->GetField(field) : nullptr;
    if (!tags)
        return;
    SetFocus();
    itemCount = 0;
    presetItem = nullptr;
    DeleteAllItems();
    InsertTags(*tags, 0xFFFF, TVI_ROOT);
    CWnd* popup = GetParent();
    // A field without tags cancels the popup at once.
    if (itemCount == 0) {
        PostToPopup(WM_KILLFOCUS, 0);
        return;
    }
    const SDropPlacement place = PlaceDropList(anchorRect, itemCount, itemHeight, maxHeight, GetSystemMetrics(SM_CYSCREEN));
    if (popup) {
        // The list sits one pixel inside the popup on each side, leaving the border visible: for
        // three tags the popup is 56 high and the list 54, exactly three rows.
        const int width = anchorRect.right - anchorRect.left;
        popup->MoveWindow(anchorRect.left, place.top, width, place.height);
        popup->ShowWindow(SW_SHOW);
        // The popup's new size, not its client rectangle, which a top-level window may report late.
        MoveWindow(1, 1, std::max(0, width - 2), std::max(0, place.height - 2));
    }
    // Scrolling waits until the list has its final height, which decides the rows that are
    // visible.
    if (presetItem)
        EnsureVisible(presetItem);
}

void COwnerDrawTreeCtrl::PaintItem(CDC& dc, HTREEITEM item, const RECT& row)
{
    const bool selected = (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
    dc.FillSolidRect(row, selected ? selectionColour : backColour);
    DrawGradientLines(&dc, row.left, row.bottom - 2, row.right - row.left, 2, RGB(143, 166, 191), RGB(237, 243, 246));
    RECT text = row;
    // Each level indents by 8 pixels after a margin of 4, so a tag at depth 2 starts 20 pixels
    // into the row.
    text.left += 8 * std::max(0, GetItemDepth(item)) + 4;
    CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(selected ? selectedTextColour : textColour);
    const std::string name = GetItemText(item);
    dc.DrawText(name.c_str(), static_cast<int>(name.size()), &text, DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
}

// A press beside the items picks the tag already selected. With no selection chosenTag stays as it
// was, so the caller has to check the tag as well as the loop's result.
bool COwnerDrawTreeCtrl::OnTreeMouse(UINT message, UINT, POINT point)
{
    if (message != WM_LBUTTONDOWN && message != WM_LBUTTONDBLCLK)
        return false;
    if (HTREEITEM item = HitTest(point))
        SelectItem(item);
    if (HTREEITEM item = GetSelectedItem())
        chosenTag = static_cast<int>(GetItemData(item) & 0xFFFF);
    PostToPopup(WM_KEYDOWN, VK_RETURN);
    return true;
}

bool COwnerDrawTreeCtrl::OnTreeKey(UINT key)
{
    if (key == VK_RETURN) {
        if (HTREEITEM item = GetSelectedItem())
            chosenTag = static_cast<int>(GetItemData(item) & 0xFFFF);
        PostToPopup(WM_KEYDOWN, VK_RETURN);
        return true;
    }
    if (key == VK_ESCAPE) {
        PostToPopup(WM_KILLFOCUS, 0);
        return true;
    }
    return false;
}

// ---- the popup

CDropDownPopup::CDropDownPopup() : list(std::make_unique<COwnerDrawTreeCtrl>()) {}

// The list is the popup's child window and goes first, while its parent still exists.
CDropDownPopup::~CDropDownPopup()
{
    if (list && list->GetSafeHwnd())
        list->DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

void CDropDownPopup::SetTagTable(CTagTable* table)
{
    tagTable = table;
    if (list)
        list->tagTable = table;
}

// Kept twice because each Create tests its own copy: the popup's before its window is made, the
// list's from within OnCreate.
void CDropDownPopup::SetField(int field)
{
    fieldId = field;
    if (list)
        list->field = field;
}

void CDropDownPopup::SetCurrentTag(int tag)
{
    if (list)
        list->presetTag = tag;
}

void CDropDownPopup::SetAnchorRect(const RECT& rect)
{
    if (list)
        list->SetAnchorRect(&rect);
}

BOOL CDropDownPopup::Create(CWnd* parent, const RECT& rect, DWORD style)
{
    if (!tagTable || fieldId < 0 || fieldId >= CTagTable::kMaxFields || !tagTable->GetField(fieldId))
        return FALSE;
    return CWnd::Create("", style | WS_CLIPCHILDREN, rect, parent, 0);
}

// Returning -1 makes the window creation fail, so no popup is left without its list.
int CDropDownPopup::OnCreate()
{
    if (CWnd::OnCreate() == -1 || !list)
        return -1;
    RECT client;
    GetClientRect(&client);
    return list->Create(this, client, kListStyle) ? 0 : -1;
}

void CDropDownPopup::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    CPen pen(PS_SOLID, 1, borderColour);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(0, 0);
    dc.LineTo(client.right - 1, 0);
    dc.LineTo(client.right - 1, client.bottom - 1);
    dc.LineTo(0, client.bottom - 1);
    dc.LineTo(0, 0);
    dc.SelectObject(old);
}

// Outside the modal loop there is nothing to end, and the window is only hidden.
void CDropDownPopup::Finish(int result)
{
    if (IsInModalLoop())
        EndModalLoop(result);
    ShowWindow(SW_HIDE);
}

LRESULT CDropDownPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        Finish(1);
        return 0;
    }
    if (message == WM_KILLFOCUS) {
        // Focus moving between the popup and its list keeps it open.
        CWnd* next = wParam ? CWnd::FromHandle(reinterpret_cast<HWND>(wParam)) : nullptr;
        if (next && (next == this || (list && next == list.get())))
            return 0;
        Finish(0);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
