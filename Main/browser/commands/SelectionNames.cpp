#include "Main/browser/commands/SelectionNames.h"

#include "Platform/base/FileSystem.h"

#include <cstdio>

namespace {

// Splits at the last "/" and the last "." after it: folder (with its "/"), name, extension (with
// its dot).
void SplitPath(const std::string& path, std::string* folder, std::string* name, std::string* extension)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    *folder = path.substr(0, nameStart);
    *name = path.substr(nameStart, dot - nameStart);
    *extension = path.substr(dot);
}

} // namespace

std::string MakeUniqueFileName(const std::string& path)
{
    if (!PathExists(path.c_str()))
        return path;
    std::string folder, name, extension;
    SplitPath(path, &folder, &name, &extension);
    for (int counter = 1;; ++counter) {
        std::string candidate = folder + name + "(" + std::to_string(counter) + ")" + extension;
        if (!PathExists(candidate.c_str()))
            return candidate;
    }
}

std::string NumberedName(const std::string& pattern, char placeholder, int n, int digits)
{
    const std::size_t mark = pattern.find(placeholder);
    if (mark == std::string::npos)
        return pattern;
    char number[32];
    std::snprintf(number, sizeof number, "%0*d", digits < 1 ? 1 : (digits > 16 ? 16 : digits), n);
    return pattern.substr(0, mark) + number + pattern.substr(mark + 1);
}

std::string UnfixedPath(const std::string& path)
{
    static const std::string kFixed = "_fixed";
    std::string folder, name, extension;
    SplitPath(path, &folder, &name, &extension);
    const std::size_t first = name.find(kFixed);
    if (first == std::string::npos || first + kFixed.size() != name.size() || first == 0)
        return {};
    return folder + name.substr(0, first) + extension;
}
