#pragma once

// The left pane's tabs above its upper view, their command numbers each named once.

#include "Platform/base/WinTypes.h"

enum eLeftPaneCommand : UINT
{
    kLeftPaneLibraryTab = 101,
    kLeftPaneTagsTab = 102,
};
