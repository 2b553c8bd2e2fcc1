#pragma once

// Popup menus: items appended with flags, drawn by the menu itself when they are owner-drawn
// (MeasureItem and DrawItem), shown by TrackPopupMenu in windows of their own while a nested
// message loop follows the mouse and the keys.

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/resources/WindowStyles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu
{
public:
    CMenu();
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreatePopupMenu();
    // A menu bar: a menu whose items are the popups of a window's menu (SetMenu).
    BOOL CreateMenu();
    // The menu template of that number of the module (a menu bar with its popups, which this menu
    // owns); FALSE when the module has no such template.
    BOOL LoadMenu(HLANGMODULE module, UINT id);
    BOOL DestroyMenu();
    // For MF_POPUP the id is the submenu (a CMenu*), which the caller keeps alive. Owner-drawn
    // items carry `itemData` to MeasureItem and DrawItem; other items show `text`.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrSubmenu, const char* text = nullptr, std::uintptr_t itemData = 0);
    // MF_BYPOSITION with MF_GRAYED / MF_DISABLED, or MF_ENABLED; answers the previous state, -1 when
    // there is no such item. By command (MF_BYCOMMAND, 0) the first item with that id is found in
    // this menu or its popups, depth first. A greyed item keeps `reason`, the text that tells the
    // user why it cannot be chosen (the menu bar shows it as the item's tooltip); enabling it
    // drops the reason.
    int EnableMenuItem(UINT idOrPosition, UINT flags, const char* reason = nullptr);
    // MF_CHECKED or MF_UNCHECKED, by command or position: the previous check state, -1 for no item.
    int CheckMenuItem(UINT idOrPosition, UINT flags);
    // Removes the item (a popup it opens is freed when this menu owns it); FALSE for no item.
    BOOL DeleteMenu(UINT idOrPosition, UINT flags);
    // The flags of the item (MF_GRAYED, MF_CHECKED, MF_POPUP, ...), or (UINT)-1 for no item.
    UINT GetMenuState(UINT idOrPosition, UINT flags) const;
    // The popup at the position, null when the item opens none.
    CMenu* GetSubMenu(int position) const;
    // The command id at the position; 0 for separators, (UINT)-1 for popups and missing items.
    UINT GetMenuItemID(int position) const;
    int GetMenuItemCount() const;

    // Shows the menu with its top-left at the screen point, owned by the window, until an item is
    // chosen or the menu is cancelled (Escape, a click outside). The chosen command goes to the owner
    // as WM_COMMAND; with TPM_RETURNCMD it is answered instead. 0 when nothing was chosen.
    int TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);

    // Owner-draw: the size of an item, and its drawing on the popup's context.
    virtual void MeasureItem(MEASUREITEMSTRUCT* item) { (void)item; }
    virtual void DrawItem(DRAWITEMSTRUCT* item) { (void)item; }

    // The windows of the popups being shown, outermost first; empty when no menu is tracked.
    // For keyboard hooks and tests.
    static std::vector<CWnd*> TrackedPopupWindows();
    // The menus those windows show, in the same order.
    static std::vector<CMenu*> TrackedMenus();

    struct Item
    {
        UINT flags = 0;
        UINT id = 0;
        CMenu* submenu = nullptr;
        std::string text;
        std::uintptr_t itemData = 0;
        // Why the item is grey; empty while it is enabled.
        std::string reason;
    };
    const std::vector<Item>& Items() const { return m_items; }

private:
    // The item named by id (searched depth first) or position, and the menu holding it.
    Item* Find(UINT idOrPosition, UINT flags, CMenu** holder);
    const Item* Find(UINT idOrPosition, UINT flags) const;

    std::vector<Item> m_items;
    std::vector<std::unique_ptr<CMenu>> m_ownedPopups;
    bool m_created = false;
};
