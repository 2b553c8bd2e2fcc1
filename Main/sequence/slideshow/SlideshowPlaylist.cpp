/*
 * Builds the playlist in two passes, first collecting the album entries whose file exists and
 * whose duration is not 0, then keeping those whose positions in that filtered list are marked as
 * checked.
 */
#include "Main/sequence/slideshow/SlideshowPlaylist.h"

#include "Platform/base/Profile.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::vector<std::string> ReadCheckedAudioAlbum(const std::string& cfgPath)
{
    const char* file = cfgPath.c_str();
    std::vector<std::string> album;
    const int total = GetPrivateProfileInt("Main", "Total", 0, file);
    for (int i = 0; i < total; ++i) {
        const std::string section = "Audio" + std::to_string(i);
        std::string path;
        GetPrivateProfileString(section.c_str(), "Path", "", path, file);
        // With an error code, a path that cannot be examined counts as no file instead of
        // throwing.
        std::error_code error;
        if (path.empty() || !std::filesystem::is_regular_file(path, error) ||
            GetPrivateProfileInt(section.c_str(), "Duration", 0, file) == 0)
            continue;
        album.push_back(path);
    }
    std::string nodes;
    GetPrivateProfileString("Main", "Nodes", "", nodes, file);
    if (nodes.size() > 259)
        nodes.resize(259);
    // Flags rather than a list of numbers: "2,0,2" gives entries 0 and 2, once each and in album
    // order.
    std::vector<bool> checked(album.size(), false);
    // At most 99 numbers, each followed by ",".
    const char* p = nodes.c_str();
    for (int taken = 0; *p && taken < 99; ++taken) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        // Reading ends at the first thing that is no number: "1,x,3" checks only 1.
        if (end == p)
            break;
        if (n >= 0 && static_cast<std::size_t>(n) < checked.size())
            checked[static_cast<std::size_t>(n)] = true;
        p = *end == ',' ? end + 1 : end;
    }
    std::vector<std::string> playlist;
    for (std::size_t i = 0; i < album.size(); ++i)
        if (checked[i])
            playlist.push_back(album[i]);
    return playlist;
}
