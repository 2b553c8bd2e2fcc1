#pragma once

// A selection menu as built before it is shown: its rows and the submenus they open (send to,
// add a tag, remove a tag, information panel). The menu of a right click is built into one and
// shown; tests read it. UI thread only.

#include "Main/ui/controls/GraphMenu.h"

#include <memory>
#include <vector>

// Command ids of the selection menus that the browse views carry out.
enum eSelectionCommand : int
{
    kCmdAddToStoryboard = 2024,
    kCmdDelete = 2025,
    kCmdSaveVideoAs = 2026,
    kCmdCombineScenes = 2027,
    kCmdSlideshow = 2028,
    kCmdReveal = 2029,
    kCmdOpenInEditor = 2030,
    kCmdFixMode = 2031,
    kCmdRotateRight = 2032,
    kCmdRotateLeft = 2033,
    kCmdEmail = 2034,
    kCmdPrint = 2035,
    kCmdSendTo = 2036,
    kCmdWallpaper = 2037,
    kCmdRename = 2038,
    kCmdRebuildThumbnails = 2039,
    kCmdVideoScenes = 2040,
    kCmdInformation = 2041,
    kCmdSelectAll = 2042,
    kCmdFieldIcons = 2043,
    kCmdHelp = 2044,
    kCmdMovie = 2045,
    kCmdHide = 2046,
    kCmdUnhide = 2047,
    kCmdRestoreOriginals = 2048,
    kCmdAddToAudioAlbum = 2049,
    kCmdNewTag = 2050,
    kCmdOpen = 2051,
    kCmdTipsPanel = 2073,
    kCmdExifInfo = 2078,
    kCmdBackToVideo = 2079,
    kCmdFirstSendTo = 2124,
    kCmdLastSendTo = 2380,
    kCmdClearResetFields = 2994,
    kCmdFirstAddTag = 3024,
    kCmdFirstRemoveTag = 4024,
    kCmdLastRemoveTag = 5023,
};

struct SSelectionMenu
{
    CGraphMenuItemList items;
    // The submenus the rows open; they live as long as the menu is shown.
    std::vector<std::unique_ptr<CGraphMenu>> submenus;

    // The row or submenu entry of the command (searching the submenus too); null when absent.
    const CGraphMenuItem* Find(int command) const;
    // A new submenu made of the entries, attached to the row.
    CGraphMenu* Attach(CGraphMenuItem* row, CGraphMenuItemList entries);
};

// Why a row is grey, appended to its text: "Print - not available here".
std::string GreyedWithReason(const std::string& text, unsigned reasonId);
