#include "Main/import/model/ImportRefusals.h"

#include "Main/library/items/MediaItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/PathAccess.h"

#include <cstdint>
#include <exception>

namespace {

constexpr unsigned kFailedFilesText = 11066;
constexpr unsigned kQuickTimeNeededText = 11067;
constexpr unsigned kWindowsMediaText = 11079;
// The reasons of a refused file, in the order of eImportRefusal, and the count of all of them.
constexpr unsigned kRefusalTexts = 11470;
constexpr unsigned kRefusedCountText = 11475;
// The failure message names at most this many files.
constexpr int kListedFailures = 20;

} // namespace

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

std::string BuildImportFailureText(const std::vector<SImportRefusal>& failed, bool directX9Available,
                                   const std::function<std::string(unsigned)>& uiText)
{
    std::string text = uiText(kFailedFilesText);
    bool quickTime = false, windowsMedia = false;
    for (std::size_t i = 0; i < failed.size(); ++i) {
        const char* path = failed[i].path.c_str();
        if (static_cast<int>(i) < kListedFailures)
            text += failed[i].path + ": " + uiText(kRefusalTexts + failed[i].reason) + "\n";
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
