/*
 * Sorts the running system into a small class number and uses it to choose, by folder type,
 * between a folder the shell reports and a named sub-folder of a documents folder.
 * GetSpecialFolder goes by the class recorded in g_osVersionClass, while GetOsVersionClass asks
 * the system afresh. Two further helpers join a module's folder to a file name and turn a failed
 * registry write into an exception.
 */
#include "Main/core/io/SystemFunctions.h"

#include "Main/core/io/PathFunctions.h"
#include "Main/core/util/MyError.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/SystemVersion.h"

namespace {

int ClassOfSystem()
{
    SSystemVersion v;
    // Class 0 is below the minimumClass of each folder rule, so after a failed query
    // GetSpecialFolder finds no folder.
    if (!QuerySystemVersion(&v))
        return 0;
    if (v.platformId == kVerPlatformWin32Windows) {
        if (v.major == 4 && v.minor == 0)
            return 1;
        if (v.major == 4 && v.minor == 10)
            return 2;
        return 3;
    }
    if (v.platformId == kVerPlatformWin32Nt) {
        if (v.major <= 4)
            return 4;
        if (v.major == 5 && v.minor == 0)
            return 5;
        return 6;
    }
    return 0;
}

struct SFolderRule
{
    int minimumClass; // for the system's own folder
    eShellFolder shell;
    int fallbackBase; // type to build on below the minimum, -1 for none
    const char* fallbackName;
};

// Indexed by the eSpecialFolder value, so the rows must keep the enum's order. The rows used as
// fallback bases (1 and 6) have no fallback themselves, which ends the recursion in
// GetSpecialFolder after one step.
const SFolderRule kFolderRules[] = {
    {5, eShellCommonAppData, -1, nullptr},
    {1, eShellDocuments, -1, nullptr},
    {5, eShellMusic, eFolderCommonDocuments, "My Music"},
    {5, eShellPictures, eFolderCommonDocuments, "My Pictures"},
    {5, eShellVideos, eFolderCommonDocuments, "My Videos"},
    {3, eShellAppData, -1, nullptr},
    {1, eShellDocuments, -1, nullptr},
    {5, eShellMusic, eFolderDocuments, "My Music"},
    {2, eShellPictures, eFolderDocuments, "My Pictures"},
    {5, eShellVideos, eFolderDocuments, "My Videos"},
    {6, eShellBurnStaging, -1, nullptr},
};

} // namespace

int g_osVersionClass = ClassOfSystem();

int GetOsVersionClass()
{
    return ClassOfSystem();
}

int GetSpecialFolder(int type, std::string& out, int create)
{
    if (type < 0 || type > eFolderBurnStaging)
        return 0;
    const SFolderRule& rule = kFolderRules[type];
    if (g_osVersionClass >= rule.minimumClass) {
        // The shell's answer goes to a local first, so a failure leaves the caller's string as it
        // was.
        std::string folder;
        if (!GetShellFolder(rule.shell, folder, create != 0))
            return 0;
        out = folder;
        return 1;
    }
    if (rule.fallbackBase < 0)
        return 0;
    // On class 4, eFolderMusic (7) needs class 5, so type 6 is looked up and "/My Music" is
    // appended to its folder.
    std::string base;
    if (!GetSpecialFolder(rule.fallbackBase, base, create))
        return 0;
    out = base + "/" + rule.fallbackName;
    if (create && !PathExists(out.c_str()))
        CreateDirectoryChain(out.c_str());
    return 1;
}

int GetModuleFilePath(const void* module, std::string& destination, const char* fileName)
{
    destination.clear();
    std::string folder = GetModuleFolder(module);
    if (folder.empty())
        return 0;
    return CombinePath(destination, folder.c_str(), fileName);
}

void SetRegistryString(const char* keyPath, const char* valueName, const char* text, HKEY root)
{
    if (!RegistrySetString(root, keyPath, valueName, text))
        throw EMyError();
}
