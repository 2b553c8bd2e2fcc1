#pragma once

// Skinned popup menus: owner-drawn items with a text, an optional picture from the UI folder, a
// shortcut text, a check picture and an enabled flag, in the program's colours and optionally over
// a background picture. TrackSkinPopupMenu shows a list of items and sends the chosen command to
// the window as WM_COMMAND.

#include "Main/core/image/RasterImage.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/drawing/Dc.h"

#include <memory>
#include <string>
#include <vector>

class CGraphMenu;

class CGraphMenuItem
{
public:
    // Texts of 260 characters or more, image names of 260 or more and shortcuts of 32 or more are
    // left empty.
    CGraphMenuItem(int commandId, const char* text, const char* imageName, const char* shortcut = nullptr);
    CGraphMenuItem(int commandId, const char* text, std::unique_ptr<CRasterImage> picture, int tint);
    explicit CGraphMenuItem(int separatorFlag);
    virtual ~CGraphMenuItem();
    void SetEnabled(int flag) { enabled = flag; }

    int commandId = 0;
    std::string text;
    std::unique_ptr<CRasterImage> picture;
    int tintWhenSelected = 1;
    int separator = 0;
    int checked = 0;
    int enabled = 1;
    CGraphMenu* submenu = nullptr;
    std::string shortcut;
    std::string imageName;
};

using CGraphMenuItemList = std::vector<std::unique_ptr<CGraphMenuItem>>;

constexpr int kMaxMenuItems = 1000;

void SetMenuSkinFolder(const char* folder);
// Each colour other than -1 replaces that colour; the system colours are not read afterwards.
void SetMenuColors(int text, int highlight, int highlightText, int background);

class CGraphMenu : public CMenu
{
public:
    CGraphMenu();
    ~CGraphMenu() override;

    // Takes the list (the menu owns it from now on; the old one is freed), clears the items' check
    // flags and appends them owner-drawn. 0 for a null list or one of more than 1000 items.
    int AppendItems(CGraphMenuItemList* list);
    int AppendItem(int commandId, const char* text, const char* imageName);
    int AppendSeparator();
    void SetItemChecked(int index, int flag);
    // Gives the items back to the caller (the menu keeps none).
    void HandBackItems(CGraphMenuItemList* list);
    void LoadBackground(const char* backgroundName);
    void SetFolder(const char* folder) { m_folder = folder ? folder : ""; }
    const CGraphMenuItemList& ItemList() const { return m_items; }

    void MeasureItem(MEASUREITEMSTRUCT* item) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;

private:
    // The check picture stands kCheckMargin pixels inside an item's right edge, kCheckGap pixels at
    // least after the end of its text.
    static constexpr int kCheckMargin = 4;
    static constexpr int kCheckGap = 6;

    std::unique_ptr<CRasterImage> LoadPicture(const std::string& pictureName) const;
    // Where an item's text starts, from the item's left edge.
    int TextLeft(const CRasterImage* picture) const;
    // Loaded on first use; null when the folder has none.
    CRasterImage* CheckPicture();
    // The width an item keeps clear for the check picture: 0 while no item is checked.
    int CheckRoom();
    void AppendOwnerDrawn(CGraphMenuItem* item);

    CGraphMenuItemList m_items;
    std::unique_ptr<CRasterImage> m_background;
    int m_iconColumn = 0;
    std::string m_folder;
    std::unique_ptr<CRasterImage> m_checkPicture;
    bool m_checkLoaded = false;
    CFont m_font;
};

// Shows the items at the screen point; the chosen command reaches the window as WM_COMMAND and is
// answered (0 when none). When the menu does not own the list, the items are handed back in it.
int TrackSkinPopupMenu(CWnd* window, int x, int y, CGraphMenuItemList* items, const char* folder, int checkedIndex,
                       int menuOwnsList, const char* backgroundName);
