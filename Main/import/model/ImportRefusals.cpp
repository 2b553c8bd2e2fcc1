#include "Main/import/model/ImportRefusals.h"

#include "Main/core/text/CaseBlindCompare.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/PathAccess.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>

namespace {

constexpr unsigned kFailedFilesText = 11066;
constexpr unsigned kQuickTimeNeededText = 11067;
constexpr unsigned kWindowsMediaText = 11079;
// The reasons of a refused file, in the order of eImportRefusal, and the count of all of them;
// the reasons of the import options' limits come after the count's text.
constexpr unsigned kRefusalTexts = 11470;
constexpr unsigned kRefusedCountText = 11475;
constexpr unsigned kLimitRefusalTexts = 11560;
constexpr unsigned kDamagedAddedText = 11562;
constexpr unsigned kDamagedCountText = 11563;

unsigned RefusalText(eImportRefusal reason)
{
    if (reason >= eRefusedBelowSize)
        return kLimitRefusalTexts + static_cast<unsigned>(reason - eRefusedBelowSize);
    return kRefusalTexts + static_cast<unsigned>(reason);
}
// The failure message names at most this many files.
constexpr int kListedFailures = 20;

} // namespace

bool IsUntakenMediaName(const char* name)
{
    static const char* const kExtensions[] = {
        // pictures
        "webp", "heic", "heif", "avif", "jxl", "jp2", "cr2", "cr3", "nef", "arw", "dng", "orf", "rw2", "raf",
        // videos
        "mp4", "m4v", "mkv", "webm", "ogv", "3gp", "mts", "m2ts", "flv", "mxf",
        // sound
        "ogg", "oga", "opus", "flac", "m4a", "aac", "aif", "aiff", "ape", "mka",
    };
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot || dot == name || std::strchr(dot, '/'))
        return false;
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [dot](const char* extension) { return CaseBlindCompare(dot + 1, extension) == 0; });
}

eImportRefusal JudgeImportFailure(const char* path)
{
    std::uint64_t size = 0;
    if (!path || !RegularFileAt(path, &size))
        return eRefusedUnreadable;
    bool known = false;
    try {
        known = CreateMediaItem(path, 0, 0) != nullptr;
    } catch (const std::exception&) {
        known = true;
    }
    if (!known)
        return eRefusedType;
    if (!CanReadPath(path))
        return eRefusedUnreadable;
    return size == 0 ? eRefusedEmpty : eRefusedDamaged;
}

std::string BuildDamagedAddedText(const std::vector<std::string>& damaged,
                                  const std::function<std::string(unsigned)>& uiText)
{
    if (damaged.empty())
        return {};
    std::string text = uiText(kDamagedAddedText);
    for (std::size_t i = 0; i < damaged.size() && static_cast<int>(i) < kListedFailures; ++i)
        text += damaged[i] + "\n";
    if (damaged.size() > static_cast<std::size_t>(kListedFailures)) {
        std::string count = uiText(kDamagedCountText);
        const std::size_t at = count.find("%d");
        if (at != std::string::npos)
            count.replace(at, 2, std::to_string(damaged.size()));
        text += count;
    }
    return text;
}

std::string BuildImportFailureText(const std::vector<SImportRefusal>& failed, bool directX9Available,
                                   const std::function<std::string(unsigned)>& uiText)
{
    std::string text = uiText(kFailedFilesText);
    bool quickTime = false, windowsMedia = false;
    for (std::size_t i = 0; i < failed.size(); ++i) {
        const char* path = failed[i].path.c_str();
        if (static_cast<int>(i) < kListedFailures)
            text += failed[i].path + ": " + uiText(RefusalText(failed[i].reason)) + "\n";
        // The decoder hints help only where a decoder was tried on content.
        if (failed[i].reason == eRefusedDamaged) {
            quickTime = quickTime || MatchFilePattern("*.mov", path) || MatchFilePattern("*.qt", path);
            windowsMedia = windowsMedia || MatchFilePattern("*.wmv", path) || MatchFilePattern("*.asf", path);
        }
    }
    std::string count = uiText(kRefusedCountText);
    const std::size_t at = count.find("%d");
    if (at != std::string::npos)
        count.replace(at, 2, std::to_string(failed.size()));
    text += count;
    if (quickTime)
        text += uiText(kQuickTimeNeededText);
    if (windowsMedia && !directX9Available)
        text += uiText(kWindowsMediaText);
    return text;
}
