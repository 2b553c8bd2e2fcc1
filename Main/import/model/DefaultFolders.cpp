#include "Main/import/model/DefaultFolders.h"

#include "Main/import/model/FolderPaths.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"

#include <algorithm>
#include <cstdlib>

std::vector<std::string> DefaultMediaFolders(const std::string& home, const std::string& userDirsFile)
{
    const std::string homeFolder = WithoutSlash(home);
    if (homeFolder.empty() || homeFolder.front() != '/')
        return {};
    std::string contents;
    const bool haveFile = ReadWholeFile(userDirsFile.c_str(), contents, 1 << 20);
    struct Kind {
        const char* entry;
        const char* usualName;
    };
    static const Kind kKinds[] = {{"XDG_PICTURES_DIR", "Pictures"},
                                  {"XDG_VIDEOS_DIR", "Videos"},
                                  {"XDG_MUSIC_DIR", "Music"},
                                  {"XDG_DOCUMENTS_DIR", "Documents"}};
    std::vector<std::string> folders;
    for (const Kind& kind : kKinds) {
        std::string folder = haveFile ? UserDirsEntry(contents, kind.entry, homeFolder) : std::string();
        if (folder.empty())
            folder = homeFolder + "/" + kind.usualName;
        // xdg-user-dirs sets an entry to the home folder to turn it off.
        if (folder == homeFolder || !IsFolder(folder.c_str()))
            continue;
        if (std::any_of(folders.begin(), folders.end(),
                        [&](const std::string& f) { return f == folder || IsPathBelow(folder, f); }))
            continue;
        folders.erase(std::remove_if(folders.begin(), folders.end(),
                                     [&](const std::string& f) { return IsPathBelow(f, folder); }),
                      folders.end());
        folders.push_back(folder);
    }
    if (folders.empty() && !haveFile && IsFolder(homeFolder.c_str()))
        folders.push_back(homeFolder);
    return folders;
}

std::vector<std::string> SystemFolders()
{
    // What Windows keeps in its own folder and the program-files folder lives here in the top
    // folders of the root file system; a user's media do not.
    static const char* const kFolders[] = {"/bin", "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
                                           "/libx32", "/opt", "/proc", "/root", "/run", "/sbin",  "/snap",
                                           "/srv",  "/sys", "/tmp", "/usr",  "/var"};
    // A home in one of them (root's is /root) keeps it in.
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home ? WithoutSlash(home) : std::string();
    std::vector<std::string> folders;
    for (const char* folder : kFolders)
        if (IsFolderNotLink(folder) && homeFolder != folder && !IsPathBelow(homeFolder, folder))
            folders.push_back(folder);
    return folders;
}
