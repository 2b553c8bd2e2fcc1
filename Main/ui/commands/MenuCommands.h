#pragma once

// The commands of the main menu (menu 130 of the language module), each number named once here.
// The frame carries each out through one row of its command table (FrameMenu.cpp), whose build
// fails when two rows share a number. The framework's About and Exit keep their own names
// (MainFrame.h).

#include "Platform/base/WinTypes.h"

#include <cstddef>

enum eMenuCommand : UINT
{
    // File
    kMenuImportDevice = 1550,
    kMenuWatchedFolders = 1551,
    kMenuImportFiles = 1552,
    // Edit
    kMenuEditFullWindow = 1564,
    kMenuRotateRight = 1570,
    kMenuRotateLeft = 1571,
    kMenuAddToStoryboard = 1572,
    // View: the right pane's mode, layouts and zoom
    kMenuThumbnails = 1573,
    kMenuArtAlbum = 1574,
    kMenuLayout1 = 1575,
    kMenuLayout2 = 1576,
    kMenuLayout3 = 1577,
    kMenuLayout4 = 1578,
    kMenuLayout5 = 1579,
    kMenuLargerThumbnails = 1580,
    kMenuSmallerThumbnails = 1581,
    // Create, View
    kMenuSlideshow = 1641,
    kMenuStoryboard = 1642,
    kMenuNavigationPane = 1643,
    // Create > Storyboard and its editor's player
    kMenuNewStoryboard = 1645,
    kMenuPlay = 1647,
    kMenuStop = 1648,
    kMenuPreviousClip = 1649,
    kMenuNextClip = 1650,
    // Create > Print, its three options
    kMenuPrintSinglePictures = 1651,
    kMenuPrintContactSheet = 1652,
    kMenuPrintArtAlbum = 1653,
    // Create
    kMenuEmail = 1655,
    kMenuWebAlbum = 1656,
    kMenuOpenStoryboard = 1657,
    kMenuExportMedia = 1658,
    // Library: the tag tree's commands
    kMenuNewField = 1659,
    kMenuNewTag = 1660,
    kMenuDeleteTag = 1661,
    kMenuEditTag = 1662,
    kMenuAttachTag = 1663,
    kMenuDetachTag = 1664,
    // Edit
    kMenuRemoveFromLibrary = 1666,
    kMenuSelectAll = 1667,
    // View > Information Panel: the lower panel's modes 0-4
    kMenuTipsPanel = 1668,
    kMenuTagsPanel = 1669,
    kMenuDetailsPanel = 1670,
    kMenuCameraPanel = 1671,
    kMenuMusicPanel = 1672,
    // View, Tools
    kMenuFieldIcons = 1673,
    kMenuDatabase = 1674,
    kMenuOptions = 1675,
    kMenuVideoScenes = 1676,
    kMenuProjectSettings = 1677,
    kMenuSlideshowFromSelection = 1679,
    // Create: the output workspace's batch and e-mail kinds
    kMenuBatchPages = 1680,
    kMenuEmailPages = 1681,
    // Edit, Help
    kMenuExifInfo = 1685,
    kMenuHelpTopics = 1687,
    kMenuWelcomePages = 1688,
    kMenuCompanySite = 1690,
    // View > Sort By
    kMenuNoSorting = 1691,
    kMenuSortByName = 1692,
    kMenuSortByDateTaken = 1693,
    kMenuSortBySize = 1694,
    kMenuSortByModified = 1695,
    kMenuSortByDimensions = 1696,
    // Edit, View
    kMenuRename = 1697,
    kMenuRebuildThumbnails = 1698,
    kMenuHiddenMedia = 1700,
    // Library: the media tree's commands
    kMenuRefreshTree = 1701,
    kMenuCalendarMonth = 1702,
    kMenuCalendarYear = 1703,
    kMenuGroupByDate = 1704,
    kMenuGroupByEvent = 1705,
    kMenuGroupByFolder = 1706,
    kMenuGroupByImport = 1709,
    kMenuGroupByMediaType = 1710,
    kMenuGroupByPictureSize = 1711,
    kMenuChooseFields = 1712,
    // View: the search pane
    kMenuSearchByText = 1713,
    kMenuSearchByPicture = 1714,
    // Edit: the originals and the video tools of the edit mode
    kMenuRestoreOriginals = 1716,
    kMenuTakeSnapshot = 1717,
    kMenuCombineClips = 1718,
    kMenuSplitVideo = 1719,
    // Library, Edit, Tools
    kMenuPictureIndexing = 1720,
    kMenuAddTag = 1721,
    kMenuResetDialogFlags = 1722,
    kMenuNamedDates = 1725,
};

// The numbers the menu bar sends to the frame's menu handling.
constexpr UINT kFirstMenuCommand = 1550;
constexpr UINT kLastMenuCommand = 1799;

// No number is given twice among the ids.
template <class Row, std::size_t N> constexpr bool HasDistinctIds(const Row (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (rows[i].id == rows[j].id)
                return false;
    return true;
}
