#include "Main/library/database/FolderScanDiff.h"

#include "Main/core/io/PathFunctions.h"
#include "Main/core/text/StringMap.h"

#include <cstring>

namespace {

// Decides whether library files are missing, folder by folder: files come in path order, so those
// of one folder mostly follow each other and the watched folders are searched once per run.
class CMissingFilter
{
public:
    explicit CMissingFilter(const std::vector<std::string>& watched) : m_watched(watched) {}

    bool InWatchedFolder(const char* path)
    {
        std::string folder;
        GetParentFolder(path, folder);
        if (!m_haveFolder || folder != m_folder) {
            m_folder = std::move(folder);
            m_haveFolder = true;
            m_inside = false;
            for (const std::string& watched : m_watched)
                if (IsInWatchedFolder(m_folder, watched)) {
                    m_inside = true;
                    break;
                }
        }
        return m_inside;
    }

private:
    const std::vector<std::string>& m_watched;
    std::string m_folder;
    bool m_haveFolder = false;
    bool m_inside = false;
};

} // namespace

bool IsInWatchedFolder(const std::string& folder, const std::string& watched)
{
    std::size_t length = watched.size();
    while (length > 1 && watched[length - 1] == '/')
        --length;
    if (length == 0 || folder.compare(0, length, watched, 0, length) != 0)
        return false;
    // The root "/" holds everything below it; any other folder only itself and its sub-folders.
    return folder.size() == length || watched[length - 1] == '/' || folder[length] == '/';
}

int DiffFolderScan(CStringMap& pathIndex, const std::vector<const char*>& scanned,
                   const std::vector<std::string>& watchedFolders, std::vector<std::int32_t>& missing,
                   std::vector<const char*>& newPaths)
{
    missing.clear();
    newPaths.clear();
    CMissingFilter filter(watchedFolders);
    auto scan = scanned.begin();
    const char* scanKey = scan != scanned.end() ? *scan : nullptr;
    const char* libraryKey = nullptr;
    std::int32_t index = pathIndex.First(&libraryKey);
    auto nextScanned = [&] { scanKey = ++scan != scanned.end() ? *scan : nullptr; };
    // Both walks are in strcmp order, so one merge finds every difference.
    while (scanKey || libraryKey) {
        int order = !scanKey ? 1 : !libraryKey ? -1 : std::strcmp(scanKey, libraryKey);
        if (order < 0) {
            newPaths.push_back(scanKey);
            nextScanned();
        } else if (order > 0) {
            if (filter.InWatchedFolder(libraryKey))
                missing.push_back(index);
            index = pathIndex.Next(&libraryKey);
        } else {
            nextScanned();
            index = pathIndex.Next(&libraryKey);
        }
    }
    return 0;
}

std::string FixedCopyPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    if (dot == nameStart || path.substr(nameStart, dot - nameStart).find("_fixed") != std::string::npos)
        return {};
    return path.substr(0, dot) + "_fixed.jpg";
}
