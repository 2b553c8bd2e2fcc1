#include "Main/mediafiles/MediaFiles.h"

#include "Main/mediafiles/ShellServices.h"

#include "Platform/base/FolderWalk.h"
#include "Platform/base/MemoryAdvice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

const char kMediaExtensions[22][kExtensionEntry] = {
    "JPG", "JPEG", "BMP", "TIFF", "TIF", "GIF", "PNG", "TGA", "PCX", "MPG", "MPEG",
    "DAT", "VOB", "AVI", "WMV", "ASF", "MOV", "QT",  "WAV", "MP3", "WMA", "",
};

namespace {

const IShellOptions* g_options = nullptr;

constexpr int kImageRows = 9;
// The option bit of each row of the table.
constexpr int kRowBits[21] = {
    kImageTypeJpeg, kImageTypeJpeg, kImageTypeBmp, kImageTypeTiff, kImageTypeTiff, kImageTypeGif, kImageTypePng,
    kImageTypeTga,  kImageTypePcx,  kAvTypeMpeg,   kAvTypeMpeg,    kAvTypeMpeg,    kAvTypeMpeg,   kAvTypeAvi,
    kAvTypeWmv,     kAvTypeWmv,     kAvTypeMov,    kAvTypeMov,     kAvTypeWav,     kAvTypeMp3,    kAvTypeWma,
};

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// The extension after the file name's last dot; empty when there is none.
std::string_view ExtensionOf(std::string_view path)
{
    // One pass back from the end: the walk tests every file name, and an extension is a few bytes.
    for (std::size_t i = path.size(); i > 0; --i) {
        if (path[i - 1] == '.')
            return path.substr(i);
        if (path[i - 1] == '/')
            break;
    }
    return {};
}

// Up to four ASCII characters in one word, lower case made upper: an extension of the table and a
// file's compare as words.
std::uint32_t PackUpper(std::string_view text)
{
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
        packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << (8 * i);
    }
    return packed;
}

// Any extension of the table, case ignored: the walk's test of every file name.
bool IsTableExtension(std::string_view extension)
{
    if (extension.size() < 2 || extension.size() > 4)
        return false;
    static const std::array<std::uint32_t, 21> packedTable = [] {
        std::array<std::uint32_t, 21> table{};
        for (std::size_t row = 0; row < table.size(); ++row)
            table[row] = PackUpper(kMediaExtensions[row]);
        return table;
    }();
    // A name's bytes are never 0, so the packed word also tells the length.
    const std::uint32_t packed = PackUpper(extension);
    return std::find(packedTable.begin(), packedTable.end(), packed) != packedTable.end();
}

int SupportedExtension(std::string_view extension, bool enabledOnly)
{
    if (extension.empty())
        return 0;
    if (enabledOnly && EqualsNoCase(extension, "DAT"))
        return 0;
    const IShellOptions* options = ShellOptions();
    const int imageMask = options ? options->SupportedImageTypes() : -1;
    const int avMask = options ? options->SupportedAvTypes() : -1;
    for (int row = 0; row < 21; ++row) {
        const int mask = row < kImageRows ? imageMask : avMask;
        if (enabledOnly && (mask & kRowBits[row]) == 0)
            continue;
        if (EqualsNoCase(extension, kMediaExtensions[row]))
            return 1;
    }
    return 0;
}

} // namespace

void SetShellOptions(const IShellOptions* options) { g_options = options; }

const IShellOptions* ShellOptions() { return g_options; }

int IsSupportedMediaFile(const char* path, int enabledOnly)
{
    return path ? SupportedExtension(ExtensionOf(path), enabledOnly != 0) : 0;
}

int IsAudioFile(const char* path)
{
    if (!path)
        return 0;
    std::string_view extension = ExtensionOf(path);
    return EqualsNoCase(extension, "WAV") || EqualsNoCase(extension, "MP3") || EqualsNoCase(extension, "WMA") ? 1 : 0;
}

std::vector<std::string> ListOtherFilesBelow(const char* folder)
{
    std::vector<std::string> others;
    if (!folder || !*folder)
        return others;
    WalkFolderTree(folder, [&](const std::string& prefix, std::string_view name) {
        if (!name.empty() && name.front() != '.' && !IsTableExtension(ExtensionOf(name)))
            others.push_back(prefix + std::string(name));
        return true;
    });
    return others;
}

void ScanFolderForMedia(const char* folder, CStringArray* list, int* counter, int limit)
{
    if (!folder || !*folder)
        return;
    auto mayGoOn = [&] { return list || !counter || *counter < limit; };
    if (!mayGoOn())
        return;
    // The list grows by a fixed step, so a walk of many files gathers its paths first and hands
    // them over after growing the list once.
    std::vector<char*> found;
    // Each path is a heap text of its own, and a large walk's texts fill megabytes of fresh heap,
    // a page fault every fifty paths; past the first few thousand the heap grows in huge pages
    // until the list holds them all.
    constexpr std::size_t kPathsBeforeHugePages = 2048;
    constexpr std::size_t kHugePageStretch = std::size_t{32} << 20;
    std::optional<CHugePageHeap> heap;
    WalkFolderTree(folder, [&](const std::string& prefix, std::string_view name) {
        if (!IsTableExtension(ExtensionOf(name)))
            return true;
        if (list) {
            if (found.size() == kPathsBeforeHugePages && !heap)
                heap.emplace(kHugePageStretch);
            const std::size_t bytes = prefix.size() + name.size() + 1;
            char* path = static_cast<char*>(std::malloc(bytes));
            if (!path)
                return true;
            std::memcpy(path, prefix.data(), prefix.size());
            std::memcpy(path + prefix.size(), name.data(), name.size());
            path[bytes - 1] = '\0';
            found.push_back(path);
        }
        if (counter)
            ++*counter;
        return mayGoOn();
    });
    if (!list || found.empty())
        return;
    // Appending behind the last entry keeps the hand-over linear; the last path goes first so the
    // list grows to its full size at once.
    const int first = list->usedCount;
    if (list->Put(found.back(), first + static_cast<int>(found.size()) - 1) < 0) {
        for (char* path : found)
            std::free(path);
        return;
    }
    for (std::size_t i = 0; i + 1 < found.size(); ++i)
        list->Put(found[i], first + static_cast<int>(i));
}
