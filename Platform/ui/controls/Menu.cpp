/*
 * Keeps a menu as a list of items and shows it through popup windows run by a nested message loop.
 * TrackPopupMenu puts a Tracker on its stack, opens the outermost popup and blocks until the loop
 * ends. Mouse and key messages go from that popup to the Tracker, which works out the level
 * concerned, then moves the highlight, opens or closes submenus, or records a command. The popups
 * read items from their menus while they paint and track, so those menus must outlive the loop.
 * Item changes go through one search, Find, which works by command id or by position.
 */
#include "Platform/ui/controls/Menu.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/resources/MenuTemplate.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <memory>

namespace {

class CPopupWnd;

// One TrackPopupMenu call: the popups shown, outermost first. The outermost holds the mouse
// capture and the keyboard, so it sees every event and hands it to the level under the mouse.
struct Tracker
{
    std::vector<std::unique_ptr<CPopupWnd>> levels;
    // Closed submenus: their objects may be inside a handler, so they go when the menu ends.
    std::vector<std::unique_ptr<CPopupWnd>> closed;
    // The command id picked, or 0 for none, so an item whose id is 0 counts as nothing chosen.
    int chosen = 0;
    // Set before the modal loop is told to stop. OnCaptureChanged tests it, so that a capture
    // change after a choice does not reach Cancel, which would reset `chosen` to 0.
    bool ended = false;

    void MouseAt(POINT screen);
    void ClickAt(POINT screen, bool release);
    void Key(UINT key);
    void Choose(int level, int index);
    void Cancel();
    void CloseFrom(size_t level);
    void OpenSubmenu(size_t level, int index);
};

// Points at the Tracker on TrackPopupMenu's stack while its loop runs, and is null otherwise. A
// non-null value makes a second TrackPopupMenu answer 0.
Tracker* g_tracker = nullptr;

// Keeps a popup of the size on the screen: moved back from the right and bottom edges, and to the
// other side of `flipX` (the left edge of the item that opened a submenu, or the point a menu opens
// at) and `flipY` when it does not fit, so that a menu opened near an edge never lies under the
// pointer that opened it.
RECT PlaceOnScreen(int x, int y, SIZE size, int flipX = -1, int flipY = -1)
{
    // With a screen 1920 wide, a 200 wide menu at x = 1800 would end at 2000. With flipX = 1800 it
    // goes to 1600, left of that point; with flipX = 100 there is no room on that side, so it goes
    // to 1720, against the right edge. A negative flip value means no flipping, and a screen size
    // of 0 skips the test.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (screenWidth > 0 && x + size.cx > screenWidth)
        x = flipX >= 0 && flipX - size.cx >= 0 ? flipX - size.cx : screenWidth - size.cx;
    if (screenHeight > 0 && y + size.cy > screenHeight)
        y = flipY >= 0 && flipY - size.cy >= 0 ? flipY - size.cy : screenHeight - size.cy;
    // Comes last, so a menu larger than the screen starts at its left or top edge and loses its
    // far end instead.
    x = std::max(x, 0);
    y = std::max(y, 0);
    return RECT{x, y, x + size.cx, y + size.cy};
}

constexpr int kBorder = 1;
constexpr UINT kOwnerDrawExtraWidth = 12;
constexpr COLORREF kBorderColour = RGB(143, 166, 191);

bool Selectable(const CMenu::Item& item)
{
    return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

// The window of one menu level. Measure must run before Create, because it yields both the
// window's size and the rectangles that painting and hit testing use. The menu and the tracker are
// plain pointers that this class does not own.
class CPopupWnd : public CWnd
{
public:
    CPopupWnd(CMenu* popupMenu, Tracker* owner) : menu(popupMenu), tracker(owner) {}

    CMenu* menu;
    Tracker* tracker;
    // One rectangle per item in client coordinates, at the same index as the item in the menu.
    std::vector<RECT> itemRects;
    int selected = -1;
    // Index of the item whose submenu is shown at the next level, -1 for none. OpenSubmenu sets it
    // once the window exists and CloseFrom resets it; MouseAt compares against it so that moving
    // within the item does not reopen the submenu.
    int openSubmenu = -1;
    SIZE size{};

    void Measure()
    {
        // Text has to be measured before the popup has a window, so a small memory context stands
        // in for the window's own.
        CMemoryDC scratch(1, 1);
        int width = 0;
        int y = kBorder;
        const auto& items = menu->Items();
        itemRects.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            MEASUREITEMSTRUCT m;
            m.itemID = items[i].id;
            m.itemData = items[i].itemData;
            if (items[i].flags & MF_OWNERDRAW) {
                menu->MeasureItem(&m);
                // As the system does, owner-drawn items get room for the submenu arrow.
                m.itemWidth += kOwnerDrawExtraWidth;
            } else if (items[i].flags & MF_SEPARATOR) {
                m.itemHeight = 8;
            } else {
                SIZE text = scratch.GetTextExtent(items[i].text.c_str(), -1);
                // The 40 covers the 20 pixels DrawPlain leaves before the text, where the tick
                // goes, and 20 after it, where the submenu arrow goes.
                m.itemWidth = static_cast<UINT>(text.cx + 40);
                m.itemHeight = static_cast<UINT>(text.cy + 8);
            }
            itemRects.push_back(RECT{kBorder, y, 0, y + static_cast<int>(m.itemHeight)});
            width = std::max(width, static_cast<int>(m.itemWidth));
            y += static_cast<int>(m.itemHeight);
        }
        // The widest item is known only after the first pass, so the right edges are filled in now
        // and the highlight spans the full width. Items 20 and 8 high get tops 1 and 21; y ends at
        // 29, and with the lower border the popup is 30 high.
        for (RECT& r : itemRects)
            r.right = kBorder + width;
        size = SIZE{width + 2 * kBorder, y + kBorder};
    }

    // Right and bottom edges are exclusive, so a point on the line between two items belongs to
    // the lower one. The border belongs to no item and gives -1.
    int ItemAt(POINT client) const
    {
        for (size_t i = 0; i < itemRects.size(); ++i) {
            const RECT& r = itemRects[i];
            if (client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom)
                return static_cast<int>(i);
        }
        return -1;
    }

    bool Contains(POINT screen) const
    {
        RECT w;
        GetWindowRect(&w);
        return screen.x >= w.left && screen.x < w.right && screen.y >= w.top && screen.y < w.bottom;
    }

    void Select(int index)
    {
        if (index == selected)
            return;
        selected = index;
        // No erase is asked for, since OnPaint fills the whole client area itself. UpdateWindow
        // then paints at once, so the highlight keeps up with the pointer.
        Invalidate(FALSE);
        UpdateWindow();
    }

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

    void OnPaint() override
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, GetSysColor(COLOR_MENU));
        CBrush border(kBorderColour);
        dc.FrameRect(client, &border);
        const auto& items = menu->Items();
        // The second bound matters when items were appended after Measure: they have no rectangle
        // yet and are left out.
        for (size_t i = 0; i < items.size() && i < itemRects.size(); ++i) {
            const CMenu::Item& item = items[i];
            DRAWITEMSTRUCT d;
            d.CtlType = ODT_MENU;
            d.itemID = item.id;
            d.itemData = item.itemData;
            d.hDC = &dc;
            d.hwndItem = this;
            d.rcItem = itemRects[i];
            if (static_cast<int>(i) == selected)
                d.itemState |= ODS_SELECTED;
            if (item.flags & (MF_GRAYED | MF_DISABLED))
                d.itemState |= ODS_GRAYED | ODS_DISABLED;
            if (item.flags & MF_CHECKED)
                d.itemState |= ODS_CHECKED;
            // Saving and restoring the context around each item confines an owner-drawn item to
            // its rectangle and stops its colours, fonts or clip from carrying over to the next
            // one.
            int saved = dc.SaveDC();
            dc.IntersectClipRect(d.rcItem.left, d.rcItem.top, d.rcItem.right, d.rcItem.bottom);
            if (item.flags & MF_OWNERDRAW) {
                menu->DrawItem(&d);
                if (item.flags & MF_POPUP)
                    DrawSubmenuArrow(dc, d);
            } else {
                DrawPlain(dc, item, d);
            }
            dc.RestoreDC(saved);
        }
    }

    // The arrow of an item that opens a submenu, drawn over what the item drew.
    static void DrawSubmenuArrow(CDC& dc, const DRAWITEMSTRUCT& d)
    {
        const COLORREF colour =
            (d.itemState & ODS_SELECTED) ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT);
        // Four columns, 7, 5, 3 and 1 pixels high, make a triangle pointing right. For an item
        // whose right edge is 100 they stand at x = 91 to 94, within the extra width Measure adds.
        const int cx = d.rcItem.right - 9, cy = (d.rcItem.top + d.rcItem.bottom) / 2;
        for (int i = 0; i < 4; ++i)
            dc.FillSolidRect(cx + i, cy - 3 + i, 1, 7 - 2 * i, colour);
    }

    void DrawPlain(CDC& dc, const CMenu::Item& item, const DRAWITEMSTRUCT& d)
    {
        RECT r = d.rcItem;
        if (item.flags & MF_SEPARATOR) {
            int y = (r.top + r.bottom) / 2;
            dc.FillSolidRect(r.left + 2, y, r.right - r.left - 4, 1, kBorderColour);
            return;
        }
        const bool selectedItem = d.itemState & ODS_SELECTED;
        if (selectedItem)
            dc.FillSolidRect(r, GetSysColor(COLOR_HIGHLIGHT));
        // Transparent, so that the text does not paint a background box over the highlight. Grey
        // is tested first: a greyed item keeps grey text even while highlighted.
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor((d.itemState & ODS_GRAYED) ? GetSysColor(COLOR_GRAYTEXT)
                        : selectedItem             ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                   : GetSysColor(COLOR_MENUTEXT));
        if (d.itemState & ODS_CHECKED) {
            // The tick of a checked item, in the margin before its text: a short stroke down, a
            // long one up.
            const COLORREF tick = selectedItem ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT);
            // The strokes cover nine columns, from r.left + 5 to r.left + 13, which stays clear of
            // the text at r.left + 20.
            const int x = r.left + 5, y = (r.top + r.bottom) / 2;
            for (int i = 0; i < 3; ++i)
                dc.FillSolidRect(x + i, y - 1 + i, 1, 3, tick);
            for (int i = 0; i < 6; ++i)
                dc.FillSolidRect(x + 3 + i, y + 1 - i, 1, 3, tick);
        }
        r.left += 20;
        dc.DrawText(item.text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (item.flags & MF_POPUP)
            DrawSubmenuArrow(dc, d);
    }

    // With the capture held, the point is relative to the outermost popup even when the pointer is
    // over a submenu. Screen coordinates let the Tracker test it against each level; the button
    // handlers convert for the same reason.
    void OnMouseMove(UINT, POINT point) override
    {
        ClientToScreen(&point);
        tracker->MouseAt(point);
    }
    void OnLButtonDown(UINT, POINT point) override
    {
        ClientToScreen(&point);
        tracker->ClickAt(point, false);
    }
    void OnLButtonUp(UINT, POINT point) override
    {
        ClientToScreen(&point);
        tracker->ClickAt(point, true);
    }
    // The right button acts as the left one does: its release can choose an item and its press
    // outside cancels.
    void OnRButtonDown(UINT, POINT point) override
    {
        ClientToScreen(&point);
        tracker->ClickAt(point, false);
    }
    void OnRButtonUp(UINT, POINT point) override
    {
        ClientToScreen(&point);
        tracker->ClickAt(point, true);
    }
    void OnKeyDown(UINT key, UINT, UINT) override { tracker->Key(key); }
    void OnCaptureChanged(CWnd* next) override
    {
        // Another window took the mouse: the menu goes away, as it does on a click elsewhere.
        if (next && next != this && !tracker->ended)
            tracker->Cancel();
    }
};

// Searches from the innermost level outwards, because a submenu may overlap its parent and the one
// on top must win. The first popup containing the point handles the move and the others are left
// as they are.
void Tracker::MouseAt(POINT screen)
{
    for (size_t level = levels.size(); level-- > 0;) {
        CPopupWnd* popup = levels[level].get();
        if (!popup->Contains(screen))
            continue;
        POINT client = screen;
        popup->ScreenToClient(&client);
        int index = popup->ItemAt(client);
        const auto& items = popup->menu->Items();
        // A separator counts as no item: it takes no highlight and leaves an open submenu alone,
        // so the pointer can cross it or the border without closing anything.
        if (index >= 0 && (items[index].flags & MF_SEPARATOR))
            index = -1;
        popup->Select(index);
        if (index >= 0 && (items[index].flags & MF_POPUP) && Selectable(items[index])) {
            if (popup->openSubmenu != index)
                OpenSubmenu(level, index);
        } else if (index >= 0 || level + 1 < levels.size()) {
            // Moving onto another item of this level closes the submenus opened from it.
            if (index >= 0 && popup->openSubmenu != index)
                CloseFrom(level + 1);
        }
        return;
    }
    // Outside all popups only the innermost level loses its highlight; the outer ones go on
    // marking the items that opened the submenus.
    if (!levels.empty())
        levels.back()->Select(-1);
}

void Tracker::ClickAt(POINT screen, bool release)
{
    for (size_t level = levels.size(); level-- > 0;) {
        CPopupWnd* popup = levels[level].get();
        if (!popup->Contains(screen))
            continue;
        // Choosing waits for the release, so the user can press on one item, drag to another and
        // let go there.
        if (!release)
            return;
        POINT client = screen;
        popup->ScreenToClient(&client);
        int index = popup->ItemAt(client);
        if (index >= 0)
            Choose(static_cast<int>(level), index);
        return;
    }
    // A press outside every popup cancels the menu; the release of the press that opened it does not.
    if (!release)
        Cancel();
}

// Keys act on the innermost level. Escape and Left step back one level; at the outermost, Escape
// cancels the menu and Left does nothing.
void Tracker::Key(UINT key)
{
    if (levels.empty())
        return;
    CPopupWnd* popup = levels.back().get();
    const auto& items = popup->menu->Items();
    const int n = static_cast<int>(items.size());
    switch (key) {
    case VK_ESCAPE:
    case VK_LEFT:
        if (levels.size() > 1) {
            CloseFrom(levels.size() - 1);
        } else if (key == VK_ESCAPE) {
            Cancel();
        }
        break;
    case VK_UP:
    case VK_DOWN: {
        if (n == 0)
            break;
        int step = key == VK_DOWN ? 1 : -1;
        int i = popup->selected;
        for (int tries = 0; tries < n; ++tries) {
            // With nothing selected, Up must start at the last item: for n = 3 the general formula
            // would turn -1 into 1, not 2. Down from -1 gives 0, and both directions wrap round.
            // Separators are stepped over, while greyed items can still be highlighted.
            i = (i < 0 && step < 0) ? n - 1 : (i + step + n) % n;
            if (!(items[i].flags & MF_SEPARATOR))
                break;
        }
        popup->Select(i);
        break;
    }
    case VK_RIGHT:
    case VK_RETURN:
        if (popup->selected >= 0)
            Choose(static_cast<int>(levels.size() - 1), popup->selected);
        break;
    default: break;
    }
}

// Shared by the mouse and the keyboard. A separator or greyed item does nothing and the menu stays
// open, a popup item opens its submenu, and anything else records its id and ends the loop.
void Tracker::Choose(int level, int index)
{
    CPopupWnd* popup = levels[level].get();
    const CMenu::Item& item = popup->menu->Items()[index];
    if (!Selectable(item))
        return;
    if (item.flags & MF_POPUP) {
        OpenSubmenu(static_cast<size_t>(level), index);
        return;
    }
    chosen = static_cast<int>(item.id);
    ended = true;
    // The outermost popup runs the modal loop, so it is the one to stop, whichever level was
    // chosen from. TrackPopupMenu takes its answer from `chosen`, not from the loop's result.
    levels.front()->EndModalLoop(1);
}

void Tracker::Cancel()
{
    chosen = 0;
    ended = true;
    if (!levels.empty())
        levels.front()->EndModalLoop(0);
}

// Closes from the innermost level down to `level`, but never the outermost, which runs the loop.
// With three levels shown, CloseFrom(1) destroys levels 2 and 1 and clears the root's openSubmenu.
void Tracker::CloseFrom(size_t level)
{
    while (levels.size() > level && levels.size() > 1) {
        levels.back()->DestroyWindow();
        closed.push_back(std::move(levels.back()));
        levels.pop_back();
    }
    if (level > 0 && level <= levels.size())
        levels[level - 1]->openSubmenu = -1;
}

void Tracker::OpenSubmenu(size_t level, int index)
{
    // Closing deeper levels first makes `level` the last one, so the new popup is pushed directly
    // after its parent.
    CloseFrom(level + 1);
    CPopupWnd* parent = levels[level].get();
    CMenu* submenu = parent->menu->Items()[index].submenu;
    if (!submenu)
        return;
    // Raised by the border so that the submenu's first item lines up with its parent item: an item
    // at top 25 puts the popup at 24, and its first item begins 1 pixel lower, at 25.
    POINT corner{parent->itemRects[index].right, parent->itemRects[index].top - kBorder};
    parent->ClientToScreen(&corner);
    POINT parentLeft{0, 0};
    parent->ClientToScreen(&parentLeft);
    auto popup = std::make_unique<CPopupWnd>(submenu, this);
    popup->Measure();
    const RECT r = PlaceOnScreen(corner.x, corner.y, popup->size, parentLeft.x);
    // If the window cannot be created, nothing is recorded: openSubmenu stays -1 and the next move
    // over the item tries again.
    if (!popup->Create("", WS_POPUP | WS_VISIBLE, r, levels.front().get()))
        return;
    parent->openSubmenu = index;
    levels.push_back(std::move(popup));
}

} // namespace

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

// Also restarts a menu already in use by emptying its items. Until m_created is set, AppendMenu,
// DestroyMenu and TrackPopupMenu refuse to work.
BOOL CMenu::CreatePopupMenu()
{
    m_items.clear();
    m_created = true;
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    if (!m_created)
        return FALSE;
    // Items go before the popups they point to. Submenus handed to AppendMenu by a caller are not
    // in m_ownedPopups and are left alone.
    m_items.clear();
    m_ownedPopups.clear();
    m_created = false;
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrSubmenu, const char* text, std::uintptr_t itemData)
{
    if (!m_created)
        return FALSE;
    Item item;
    item.flags = flags;
    // The one parameter carries either a pointer or a command id. A popup item keeps id 0.
    if (flags & MF_POPUP)
        item.submenu = reinterpret_cast<CMenu*>(idOrSubmenu);
    else
        item.id = static_cast<UINT>(idOrSubmenu);
    item.text = text ? text : "";
    item.itemData = itemData;
    m_items.push_back(std::move(item));
    return TRUE;
}

BOOL CMenu::CreateMenu() { return CreatePopupMenu(); }

namespace {

// Builds popups depth first. `owned` is passed down unchanged, so popups at any depth belong to
// the menu being loaded and not to their direct parent. Moving the unique_ptr into the list does
// not move the CMenu, so the pointer stored in the item stays valid.
void AppendTemplateItems(CMenu& menu, const std::vector<SMenuTemplateItem>& items,
                         std::vector<std::unique_ptr<CMenu>>& owned)
{
    for (const SMenuTemplateItem& item : items) {
        if (item.flags & MF_POPUP) {
            auto popup = std::make_unique<CMenu>();
            popup->CreatePopupMenu();
            AppendTemplateItems(*popup, item.children, owned);
            menu.AppendMenu(item.flags, reinterpret_cast<UINT_PTR>(popup.get()), item.text.c_str());
            owned.push_back(std::move(popup));
        } else {
            menu.AppendMenu(item.flags, item.id, item.text.c_str());
        }
    }
}

} // namespace

BOOL CMenu::LoadMenu(HLANGMODULE module, UINT id)
{
    // Looked up before anything is cleared, so a missing template leaves the menu as it was.
    const SMenuTemplate* menuTemplate = FindMenuTemplate(module, id);
    if (!menuTemplate)
        return FALSE;
    CreateMenu();
    // CreateMenu empties only the items; the popups of an earlier load are freed here, once no
    // item of this menu refers to them.
    m_ownedPopups.clear();
    AppendTemplateItems(*this, menuTemplate->items, m_ownedPopups);
    return TRUE;
}

// A position is looked up in this menu alone, an id in its popups too. Popup and separator items
// do not match an id, so a search for 0 does not stop at them. `holder` is written only on
// success, and the pointer returned lasts until the holder's item list changes.
CMenu::Item* CMenu::Find(UINT idOrPosition, UINT flags, CMenu** holder)
{
    if (flags & MF_BYPOSITION) {
        if (idOrPosition >= m_items.size())
            return nullptr;
        if (holder)
            *holder = this;
        return &m_items[idOrPosition];
    }
    for (Item& item : m_items) {
        if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == idOrPosition) {
            if (holder)
                *holder = this;
            return &item;
        }
        if ((item.flags & MF_POPUP) && item.submenu)
            if (Item* found = item.submenu->Find(idOrPosition, flags, holder))
                return found;
    }
    return nullptr;
}

const CMenu::Item* CMenu::Find(UINT idOrPosition, UINT flags) const
{
    return const_cast<CMenu*>(this)->Find(idOrPosition, flags, nullptr);
}

int CMenu::EnableMenuItem(UINT idOrPosition, UINT flags, const char* reason)
{
    Item* item = Find(idOrPosition, flags, nullptr);
    if (!item)
        return -1;
    UINT& f = item->flags;
    int old = static_cast<int>(f & (MF_GRAYED | MF_DISABLED));
    // Both state bits are replaced together, so flags with neither of them enable the item.
    // Greying it again without a reason drops the earlier one.
    f = (f & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    item->reason = (f & (MF_GRAYED | MF_DISABLED)) && reason ? reason : "";
    return old;
}

int CMenu::CheckMenuItem(UINT idOrPosition, UINT flags)
{
    Item* item = Find(idOrPosition, flags, nullptr);
    if (!item)
        return -1;
    const int old = static_cast<int>(item->flags & MF_CHECKED);
    item->flags = (item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL CMenu::DeleteMenu(UINT idOrPosition, UINT flags)
{
    CMenu* holder = nullptr;
    Item* item = Find(idOrPosition, flags, &holder);
    if (!item)
        return FALSE;
    // Read before the erase, which invalidates `item`. An id never finds a popup item, so a popup
    // is removed by position only, and the holder is then this menu.
    CMenu* popup = (item->flags & MF_POPUP) ? item->submenu : nullptr;
    holder->m_items.erase(holder->m_items.begin() + (item - holder->m_items.data()));
    if (popup) {
        // Frees the popup only if this menu's own list has it. A caller's submenu stays with the
        // caller, and a nested template popup stays with the menu that loaded the template.
        auto& owned = holder->m_ownedPopups;
        owned.erase(std::remove_if(owned.begin(), owned.end(), [&](const auto& p) { return p.get() == popup; }),
                    owned.end());
    }
    return TRUE;
}

UINT CMenu::GetMenuState(UINT idOrPosition, UINT flags) const
{
    const Item* item = Find(idOrPosition, flags);
    // The value for a missing item has every bit set, so compare with it before testing single
    // flags.
    return item ? item->flags : static_cast<UINT>(-1);
}

CMenu* CMenu::GetSubMenu(int position) const
{
    if (position < 0 || static_cast<size_t>(position) >= m_items.size() || !(m_items[position].flags & MF_POPUP))
        return nullptr;
    return m_items[position].submenu;
}

UINT CMenu::GetMenuItemID(int position) const
{
    // Negative positions are refused before the cast, which would turn them into huge indexes.
    if (position < 0 || static_cast<size_t>(position) >= m_items.size() || (m_items[position].flags & MF_POPUP))
        return static_cast<UINT>(-1);
    return (m_items[position].flags & MF_SEPARATOR) ? 0 : m_items[position].id;
}

int CMenu::GetMenuItemCount() const { return m_created ? static_cast<int>(m_items.size()) : -1; }

// Blocks until the menu ends. It answers the chosen id whatever the flags; TPM_RETURNCMD and
// TPM_NONOTIFY only hold back the WM_COMMAND. A menu not created, one already being tracked, or a
// window that cannot be created gives 0.
int CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner)
{
    if (!m_created || g_tracker)
        return 0;
    Tracker tracker;
    auto root = std::make_unique<CPopupWnd>(this, &tracker);
    root->Measure();
    const RECT r = PlaceOnScreen(x, y, root->size, x, y);
    if (!root->Create("", WS_POPUP | WS_VISIBLE, r, owner))
        return 0;
    tracker.levels.push_back(std::move(root));
    g_tracker = &tracker;
    CPopupWnd* first = tracker.levels.front().get();
    first->SetCapture();
    first->SetFocus();
    first->RunModalLoop();
    g_tracker = nullptr;
    tracker.ended = true;
    // Another window may have taken the capture, which is what cancels the menu in
    // OnCaptureChanged; its capture must not be released here.
    if (CWnd::GetCapture() == first)
        ReleaseCapture();
    // Innermost first, because the submenu windows were created with the outermost popup as their
    // parent.
    while (!tracker.levels.empty()) {
        tracker.levels.back()->DestroyWindow();
        tracker.levels.pop_back();
    }
    // Sent after the popups are gone and g_tracker is cleared, so the owner's handler can open
    // another menu from within it.
    if (tracker.chosen && owner && !(flags & TPM_RETURNCMD) && !(flags & TPM_NONOTIFY))
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(tracker.chosen, 0), 0);
    return tracker.chosen;
}

// A snapshot of plain pointers that the Tracker owns: use it at once, as a submenu may close and
// the whole set goes when the menu ends.
std::vector<CWnd*> CMenu::TrackedPopupWindows()
{
    std::vector<CWnd*> out;
    if (g_tracker)
        for (auto& level : g_tracker->levels)
            out.push_back(level.get());
    return out;
}

std::vector<CMenu*> CMenu::TrackedMenus()
{
    std::vector<CMenu*> out;
    if (g_tracker)
        for (auto& level : g_tracker->levels)
            out.push_back(level->menu);
    return out;
}
