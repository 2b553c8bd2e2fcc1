#include "Platform/base/PathAccess.h"

#include <sys/stat.h>
#include <unistd.h>

bool PathIsTaken(const char* path)
{
    struct stat info{};
    return path && ::lstat(path, &info) == 0;
}

bool RegularFileAt(const char* path, std::uint64_t* size)
{
    struct stat info{};
    if (!path || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    *size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool CanReadPath(const char* path) { return path && ::access(path, R_OK) == 0; }

bool CanEnterFolder(const char* path) { return path && ::access(path, R_OK | X_OK) == 0; }

bool LinkFile(const char* existing, const char* newName)
{
    return existing && newName && ::link(existing, newName) == 0;
}
