/*
 * Turns the name wished for an exported file into a path that fits the file system and is not
 * taken, then copies the file there. CopyInto runs the steps in a fixed order: the name is
 * shortened component by component, checked, joined to the folder and made unique before folders
 * are made and bytes copied. Shortening comes first so that the "_<n>" added for uniqueness still
 * finds the room kept for it.
 */
#include "Platform/burn/ExportTarget.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"

#include <filesystem>

namespace {

constexpr std::size_t kMaxComponent = 255;
// Room kept for a "_<n>" of the unique name and for the temporary name a file is copied under
// first ("." + name + ".<pid>.<n>.tmp").
constexpr std::size_t kReserve = 32;

// The text cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    // text[end] is the first byte left out. When it is a continuation byte (10xxxxxx) the cut
    // falls inside a character, so the end moves back to that character's first byte and the whole
    // character goes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string FitComponent(const std::string& component, bool keepExtension)
{
    if (component.size() <= kMaxComponent - kReserve)
        return component;
    const std::size_t dot = keepExtension ? component.rfind('.') : std::string::npos;
    // A leading dot marks a hidden file, not an extension, and an ending over 16 bytes with its
    // dot is cut like the rest. A 300-byte name ending in ".jpeg" keeps those 5 bytes and 218 of
    // the stem, 223 in all.
    const std::string extension =
        dot != std::string::npos && dot > 0 && component.size() - dot <= 16 ? component.substr(dot) : std::string();
    return CutUtf8(component.substr(0, component.size() - extension.size()),
                   kMaxComponent - kReserve - extension.size()) +
           extension;
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string FitExportName(const std::string& name)
{
    std::string fitted;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = name.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string component = name.substr(start, last ? std::string::npos : slash - start);
        // Leading slashes vanish here, as nothing has been gathered yet: "/a/b" becomes "a/b".
        if (!fitted.empty())
            fitted += '/';
        fitted += FitComponent(component, last);
        if (last)
            break;
        start = slash + 1;
    }
    return fitted;
}

std::string UniqueExportPath(const std::string& path)
{
    std::error_code error;
    // symlink_status doesn't follow links, so a link whose target is gone still counts as taken.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return path;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name or at the start of the file name begins no extension: "x.d/file"
    // becomes "x.d/file_1", "x/.rc" becomes "x/.rc_1".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    for (int n = 1;; ++n) {
        const std::string candidate = stem + "_" + std::to_string(n) + extension;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            return candidate;
    }
}

std::string CExportTarget::CopyInto(const std::string& folder, const std::string& source, const std::string& name)
{
    // Cleared first, so that after a failure LastPath doesn't still give the file copied before.
    m_lastPath.clear();
    const std::string relative = FitExportName(name.empty() ? FileNameOf(source) : name);
    if (folder.empty() || relative.empty() || relative.find("..") == 0 || relative.find("/../") != std::string::npos)
        return std::string();
    const std::string target = UniqueExportPath(folder + "/" + relative);
    const std::size_t slash = target.rfind('/');
    if (!CreateFolderChain(target.substr(0, slash)) || !CopyFileTo(source.c_str(), target.c_str(), true))
        return std::string();
    m_lastPath = target;
    return target;
}
