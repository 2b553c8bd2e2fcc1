#pragma once

// The media tree's three menus as built before they are shown: the node menu of a right click
// (grouping fields, delete, remove the grouping, rename the tag, hide, suffixes, help), the view
// menu of the collection bar's "Class" button (normal view, calendars, ages, folders, picture
// indexing, grouping fields, collections, the field list) and its filter menu. Tests read them.
// UI thread only.

#include "Main/browser/commands/SelectionMenu.h"

class CCollectionList;
class CExpandFieldList;
class CMediaFilterList;
class CMediaTree;
class CTagTable;

// Command ids of the media tree view.
enum eTreeCommand : int
{
    kTreeGroupFirst = 200,
    kTreeGroupLast = 469,
    kTreeSuffixOff = 500,
    kTreeSuffixOn = 501,
    kTreeHideEmpty = 8000,
    kTreeShowAll = 8001,
    kTreeCollapse = 8002,
    kTreeSortByTag = 8003,
    kTreeSortByDate = 8004,
    kTreeDeleteMedia = 8005,
    kTreeHideMedia = 8006,
    kTreeShowMedia = 8007,
    kTreeRenameTag = 8008,
    kTreeHelp = 8010,
    kTreeNormalView = 8200,
    kTreeYearCalendar = 8205,
    kTreeMonthCalendar = 8206,
    kTreeByDay = 8207,
    kTreeIndexing = 8208,
    kTreeByFolder = 8209,
    kTreeFieldList = 8210,
    kTreeShowByFirst = 8211,
    kTreeShowByLast = 8480,
    kTreeFilterFirst = 8500,
    kTreeFilterLast = 8510,
    kTreeNamedDates = 8600,
    kTreeAgeFirst = 8601,
    kTreeAgeLast = 8801,
    // Collections: the first five keep 8200 + j; the ones after them take ids of their own here,
    // out of the calendar's 8205-8209.
    kTreeCollectionMore = 8811,
    kTreeCollectionMoreLast = 8899,
};

// The command of collection j of the view menu; 0 for one beyond the ids there are.
int CollectionCommand(int j);
// The collection a command selects; -1 when the command is not a collection's.
int CollectionOfCommand(int command);

struct STreeMenuState
{
    const CMediaTree* tree = nullptr;
    const CTagTable* tags = nullptr;
    int filter = 0;   // the current media filter
    int scanning = 0; // a folder scan runs
};

// The node menu of the node; empty for no node.
void BuildNodeMenu(SSelectionMenu& menu, const STreeMenuState& state, const CExpandFieldList& remembered, int node);
void BuildViewMenu(SSelectionMenu& menu, const STreeMenuState& state, const CCollectionList* collections);
// The checked entry (the current filter) comes back in `checked`.
void BuildFilterMenu(SSelectionMenu& menu, const CMediaFilterList& filters, int* checked);
