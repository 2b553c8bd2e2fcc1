#pragma once

// The tag tree's context menu, its command numbers each named once.

#include "Platform/base/WinTypes.h"

enum eTagMenuCommand : UINT
{
    kTagMenuNewField = 100,
    kTagMenuNewTag = 101,
    kTagMenuDelete = 102,
    kTagMenuEdit = 103,
    kTagMenuAttach = 104,
    kTagMenuDetach = 105,
    kTagMenuHelp = 110,
};
