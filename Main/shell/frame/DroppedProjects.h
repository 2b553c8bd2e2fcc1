#pragma once

// Storyboard projects ("*.hws") among files dropped on the window: they open in the storyboard
// instead of being offered to the import, which does not take them.

#include "Platform/ui/windows/DragDrop.h"

#include <functional>
#include <string>

// A path ending in ".hws" in any case.
bool IsStoryProjectPath(const std::string& path);

// Hands the first project of the drop to openProject and answers a drop of the other files (null
// when there are none); without a project the drop itself comes back untouched. The drop given is
// freed whenever another is answered.
HDROP SplitOffProjects(HDROP drop, const std::function<void(const std::string&)>& openProject);
