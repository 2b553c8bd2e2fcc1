#include "Main/mediafiles/MediaFiles.h"

#include "Main/core/codecs/MediaFormats.h"
#include "Main/mediafiles/ShellServices.h"

#include "Platform/base/FolderWalk.h"
#include "Platform/base/MemoryAdvice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const IShellOptions* g_options = nullptr;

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

// Every extension of the format table, packed.
const std::vector<std::uint32_t>& PackedExtensions()
{
    static const std::vector<std::uint32_t> packed = [] {
        std::vector<std::uint32_t> words;
        for (const SMediaFormat& format : MediaFormats())
            for (std::string_view name : format.extensions)
                if (!name.empty())
                    words.push_back(PackUpper(name));
        return words;
    }();
    return packed;
}

// Any extension of the table, case ignored: the walk's test of every file name.
bool IsTableExtension(std::string_view extension)
{
    if (extension.size() < 2 || extension.size() > 4)
        return false;
    // A name's bytes are never 0, so the packed word also tells the length.
    const std::uint32_t packed = PackUpper(extension);
    const std::vector<std::uint32_t>& table = PackedExtensions();
    return std::find(table.begin(), table.end(), packed) != table.end();
}

int SupportedExtension(std::string_view extension, bool enabledOnly)
{
    const SMediaFormat* format = FindMediaFormat(extension);
    if (!format)
        return 0;
    if (!enabledOnly)
        return 1;
    if (IsDatExtension(extension))
        return 0;
    const IShellOptions* options = ShellOptions();
    if (!options || format->optionBit == 0)
        return 1;
    const int mask = format->kind == eMediaFormatKind::Picture ? options->SupportedImageTypes() : options->SupportedAvTypes();
    return (mask & format->optionBit) != 0 ? 1 : 0;
}

} // namespace

const char (*MediaExtensionList())[kExtensionEntry]
{
    static const std::unique_ptr<char[][kExtensionEntry]> list = [] {
        std::size_t count = 1;
        for (const SMediaFormat& format : MediaFormats())
            count += static_cast<std::size_t>(std::count_if(format.extensions.begin(), format.extensions.end(),
                                                            [](std::string_view name) { return !name.empty(); }));
        auto entries = std::make_unique<char[][kExtensionEntry]>(count);
        std::size_t i = 0;
        for (const SMediaFormat& format : MediaFormats())
            for (std::string_view name : format.extensions)
                if (!name.empty())
                    name.copy(entries[i++], kExtensionEntry - 1);
        return entries;
    }();
    return list.get();
}

void SetShellOptions(const IShellOptions* options) { g_options = options; }

const IShellOptions* ShellOptions() { return g_options; }

int IsSupportedMediaFile(const char* path, int enabledOnly)
{
    return path ? SupportedExtension(MediaFileExtension(path), enabledOnly != 0) : 0;
}

int IsAudioFile(const char* path)
{
    const SMediaFormat* format = path ? FindMediaFormat(MediaFileExtension(path)) : nullptr;
    return format && format->kind == eMediaFormatKind::Sound ? 1 : 0;
}

int IsPictureMediaFile(const char* path)
{
    const SMediaFormat* format = path ? FindMediaFormat(MediaFileExtension(path)) : nullptr;
    return format && format->kind == eMediaFormatKind::Picture ? 1 : 0;
}

std::vector<std::string> ListOtherFilesBelow(const char* folder)
{
    std::vector<std::string> others;
    if (!folder || !*folder)
        return others;
    WalkFolderTree(folder, [&](const std::string& prefix, std::string_view name) {
        if (!name.empty() && name.front() != '.' && !IsTableExtension(MediaFileExtension(name)))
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
        if (!IsTableExtension(MediaFileExtension(name)))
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
