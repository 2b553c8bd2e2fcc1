#pragma once

// The right pane's command numbers, each named once: its tool bar's buttons (the main window's
// skin layout, groups "Right1" and "Right2") and the menus those buttons open. The main menu's
// View items press the same buttons.

#include "Platform/base/WinTypes.h"

enum eRightPaneCommand : UINT
{
    // The buttons.
    kRightPaneBrowse = 1101,
    kRightPaneEdit = 1102,
    kRightPaneSelectAll = 1104,
    kRightPaneSearch = 1106,
    kRightPaneDelete = 1107,
    kRightPaneLayouts = 1108,
    kRightPaneZoomIn = 1109,
    kRightPaneZoomOut = 1110,
    kRightPaneSort = 1111,
    // Posted by the fix pane's Back, so that the pane is not destroyed inside its own command.
    kRightPaneLeaveFix = 1199,
    // The Browse button's menu.
    kRightPaneThumbnails = 1401,
    kRightPaneArtAlbum = 1402,
    // The layout button's menu: the layouts of layout.cfg by index from the first, and the dialog.
    kRightPaneLayoutDialog = 1500,
    kRightPaneFirstLayout = 2000,
    kRightPaneLastLayout = 2999,
    // The Sort button's menu: no sorting, then the library's sort orders, the order being the
    // number less the first order's.
    kRightPaneNoSorting = 3000,
    kRightPaneSortByName = 3001,
    kRightPaneSortByDateTaken = 3002,
    kRightPaneSortBySize = 3003,
    kRightPaneSortByModified = 3005,
    kRightPaneSortByDimensions = 3007,
    kRightPaneLastSort = 5000,
};
