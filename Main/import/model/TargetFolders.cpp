/*
 * Builds names and paths as plain strings; nothing is created on disk here. Whether a name is
 * taken or a text fits is left to the caller's callbacks, which are asked about one candidate
 * after another until one is accepted. Cuts step around UTF-8 continuation bytes, so a character
 * is not split.
 */
#include "Main/import/model/TargetFolders.h"

#include "Platform/base/Folders.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kMostFolderBytes = 255;

} // namespace

std::string MakeTargetFolderName(const std::string& importFolder, int year, int month, int day,
                                 const std::string& uniqueLabel, const std::function<bool(const std::string&)>& exists)
{
    char date[32];
    std::snprintf(date, sizeof date, "%4d-%02d-%02d", year, month, day);
    std::string name = importFolder;
    if (name.empty() || name.back() != '/')
        name += '/';
    name += date;
    if (!uniqueLabel.empty())
        name += "_" + uniqueLabel;
    if (name.size() > kMostFolderBytes) {
        std::size_t cut = kMostFolderBytes;
        // name[cut] is the first byte dropped; if it continues a character, the cut moves back to
        // that character's start. With a two-byte character at bytes 254 and 255, the cut goes
        // from 255 to 254 and the whole character is left out.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    std::string candidate = name;
    // Numbers go on the base name, not on the last candidate: name, name2, name3. An empty
    // callback skips the search.
    for (int n = 2; exists && exists(candidate); ++n)
        candidate = name + std::to_string(n);
    return candidate;
}

std::string MakeUniqueLabelText(const std::string& label, const std::function<bool(const std::string&)>& tagExists)
{
    if (label.empty())
        return label;
    std::string unique = label;
    for (int n = 2; tagExists && tagExists(unique); ++n)
        unique = label + "(" + std::to_string(n) + ")";
    return unique;
}

std::string DefaultImportFolder()
{
    std::string pictures;
    if (!GetShellFolder(eShellPictures, pictures, false) || pictures.empty()) {
        const char* home = std::getenv("HOME");
        pictures = home && *home ? home : "/tmp";
    }
    return pictures + "/Dravisk Captures";
}

std::string ShortenPath(const std::string& path, const std::function<bool(const std::string&)>& fits)
{
    if (fits(path))
        return path;
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // Tries the longest beginning first: "/a/bc/d.jpg" gives "/a/b.../d.jpg", and at n = 0
    // ".../d.jpg". Without a slash the folder is empty and this loop does not run.
    for (std::size_t n = folder.size(); n-- > 0;) {
        if ((static_cast<unsigned char>(folder[n]) & 0xC0) == 0x80)
            continue;
        const std::string candidate = folder.substr(0, n) + "..." + last;
        if (fits(candidate))
            return candidate;
    }
    // Not even the last component fits: its end is shown.
    for (std::size_t n = 1; n < last.size(); ++n) {
        if ((static_cast<unsigned char>(last[n]) & 0xC0) == 0x80)
            continue;
        const std::string candidate = "..." + last.substr(n);
        if (fits(candidate))
            return candidate;
    }
    return "...";
}
