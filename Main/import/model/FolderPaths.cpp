#include "Main/import/model/FolderPaths.h"

std::string WithoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsPathBelow(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() <= folder.size())
        return false;
    if (folder == "/")
        return path[0] == '/';
    return path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}
