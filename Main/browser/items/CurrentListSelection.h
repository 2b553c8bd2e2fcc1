#pragma once

// The selected media of the library's current list, as the tag panels act on them.

#include "Main/library/items/MediaItem.h"

#include <vector>

class CMediaLibrary;

// The selected media of the current list (GetCurrentList's whole list) in its order, scenes as
// their scene manager marks them; empty without a library or a list.
std::vector<MediaId> SelectedInCurrentList(CMediaLibrary* library);
