#pragma once

// Popup menus: items appended with flags, drawn by the menu itself when they are owner-drawn
// (MeasureItem and DrawItem), shown by TrackPopupMenu in windows of their own while a nested
// message loop follows the mouse and the keys.

#include "Platform/ui/Controls.h"

#include <cstdint>
#include <vector>

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_ENABLED = 0x0000;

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
    BOOL DestroyMenu();
    // For MF_POPUP the id is the submenu (a CMenu*), which the caller keeps alive. Owner-drawn
    // items carry `itemData` to MeasureItem and DrawItem; other items show `text`.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrSubmenu, const char* text = nullptr, std::uintptr_t itemData = 0);
    // MF_BYPOSITION with MF_GRAYED / MF_DISABLED, or MF_ENABLED; answers the previous state, -1 when
    // there is no such item.
    int EnableMenuItem(UINT position, UINT flags);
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

    struct Item
    {
        UINT flags = 0;
        UINT id = 0;
        CMenu* submenu = nullptr;
        std::string text;
        std::uintptr_t itemData = 0;
    };
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
    bool m_created = false;
};
