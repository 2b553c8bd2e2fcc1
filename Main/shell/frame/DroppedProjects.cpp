/*
 * Takes project files out of a file drop before the import sees it. The names are sorted into two
 * lists by their ending, the first project goes to the callback, and the other names are packed
 * into a new drop at the same point.
 */
#include "Main/shell/frame/DroppedProjects.h"

#include <cctype>
#include <utility>
#include <vector>

bool IsStoryProjectPath(const std::string& path)
{
    // With "a.hws" the path just passes; ".hws" and "dir/.hws" have no name before the dot and are
    // refused.
    if (path.size() < 5 || path[path.size() - 5] == '/')
        return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".hws";
}

HDROP SplitOffProjects(HDROP drop, const std::function<void(const std::string&)>& openProject)
{
    std::vector<std::string> projects, others;
    const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        const UINT length = DragQueryFile(drop, i, nullptr, 0);
        std::string name(length, '\0');
        DragQueryFile(drop, i, name.data(), length + 1);
        (IsStoryProjectPath(name) ? projects : others).push_back(std::move(name));
    }
    if (projects.empty())
        return drop;
    POINT point{};
    // The drop point must be read before DragFinish frees the handle.
    DragQueryPoint(drop, &point);
    DragFinish(drop);
    // The storyboard holds one project: the first one dropped.
    openProject(projects.front());
    return others.empty() ? nullptr : DragHandleFromBlock(MakeDropFilesBlock(others, point));
}
