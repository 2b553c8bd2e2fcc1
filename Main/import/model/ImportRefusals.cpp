#include "Main/import/model/ImportRefusals.h"

#include "Main/core/text/CaseBlindCompare.h"
#include "Main/library/database/MediaRecord.h"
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
constexpr unsigned kPathTooLongText = 11564;
constexpr unsigned kNotFollowedText = 11565;
constexpr unsigned kNotFollowedCountText = 11566;

unsigned RefusalText(eImportRefusal reason)
{
    if (reason == eRefusedPathTooLong)
        return kPathTooLongText;
    if (reason >= eRefusedBelowSize)
        return kLimitRefusalTexts + static_cast<unsigned>(reason - eRefusedBelowSize);
    return kRefusalTexts + static_cast<unsigned>(reason);
}
// The failure message names at most this many files.
constexpr int kListedFailures = 20;

// The text with its "%d" replaced by the number.
std::string WithNumber(std::string text, std::size_t number)
{
    const std::size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(number));
    return text;
}

// The first paths a line each, then, when there are more, the count of them all.
std::string ListedPaths(const std::vector<std::string>& paths, const std::string& countText)
{
    std::string text;
    for (std::size_t i = 0; i < paths.size() && static_cast<int>(i) < kListedFailures; ++i)
        text += paths[i] + "\n";
    if (paths.size() > static_cast<std::size_t>(kListedFailures))
        text += WithNumber(countText, paths.size());
    return text;
}

} // namespace

bool FitsMediaTable(const std::string& path) { return CMediaRecord::PathLengthFits(path.size()); }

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
    if (!FitsMediaTable(path))
        return eRefusedPathTooLong;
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
    return uiText(kDamagedAddedText) + ListedPaths(damaged, uiText(kDamagedCountText));
}

std::string BuildPathTooLongText(const std::vector<std::string>& newPaths,
                                 const std::function<std::string(unsigned)>& uiText)
{
    if (newPaths.empty())
        return {};
    return WithNumber(uiText(kNotFollowedText), CMediaRecord::kMaxStoredPath) +
           ListedPaths(newPaths, uiText(kNotFollowedCountText));
}

std::string BuildImportFailureText(const std::vector<SImportRefusal>& failed, bool directX9Available,
                                   const std::function<std::string(unsigned)>& uiText)
{
    std::string text = uiText(kFailedFilesText);
    bool quickTime = false, windowsMedia = false;
    for (std::size_t i = 0; i < failed.size(); ++i) {
        const char* path = failed[i].path.c_str();
        if (static_cast<int>(i) < kListedFailures)
            text += failed[i].path + ": " + WithNumber(uiText(RefusalText(failed[i].reason)), CMediaRecord::kMaxStoredPath) +
                    "\n";
        // The decoder hints help only where a decoder was tried on content.
        if (failed[i].reason == eRefusedDamaged) {
            quickTime = quickTime || MatchFilePattern("*.mov", path) || MatchFilePattern("*.qt", path);
            windowsMedia = windowsMedia || MatchFilePattern("*.wmv", path) || MatchFilePattern("*.asf", path);
        }
    }
    text += WithNumber(uiText(kRefusedCountText), failed.size());
    if (quickTime)
        text += uiText(kQuickTimeNeededText);
    if (windowsMedia && !directX9Available)
        text += uiText(kWindowsMediaText);
    return text;
}
