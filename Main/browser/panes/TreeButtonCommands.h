#pragma once

// The command numbers of the button bars above the left pane's upper view, each named once: the
// collection bar (skin layout "CollectionContr") and the tag bar ("TagContr"). The bars are
// separate windows, so their numbers meet.

#include "Platform/base/WinTypes.h"

enum eCollectionBarCommand : UINT
{
    kCollectionGroupMenu = 2101,
    kCollectionFilterMenu = 2102,
    // No button of this bar: the number the tag bar gives Delete, taken here and doing nothing.
    kCollectionNoCommand = 2103,
    kCollectionDelete = 2104,
};

enum eTagBarCommand : UINT
{
    kTagBarNewField = 2101,
    kTagBarNewTag = 2102,
    kTagBarDelete = 2103,
    kTagBarEdit = 2104,
    kTagBarAttach = 2105,
    // No button of the skin: the bar still carries it out when sent.
    kTagBarDetach = 2106,
};
