#include "Platform/base/Profile.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/ProfileDocument.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::uint64_t kMaxProfileBytes = 16u << 20;
// Each parsed line costs a hundred bytes and more of bookkeeping: 16 MiB of tiny lines would take
// most of a gigabyte and many seconds. The largest real file, a folder list of ten thousand and
// more folders at three lines each, stays well below.
constexpr std::size_t kMaxProfileLines = 500000;
constexpr size_t kMaxCachedFiles = 64;

// What identifies one version of a file on the disk.
struct Stamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;

    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> StampOf(const char* path)
{
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    Stamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

struct CachedFile
{
    Stamp stamp;
    std::shared_ptr<const CProfileDocument> document;
};

std::mutex g_cacheLock;
std::atomic<unsigned> g_parseCount{0};
std::unordered_map<std::string, CachedFile> g_cache;

// Lines end in LF, CR LF or CR.
std::size_t CountLines(std::string_view text)
{
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}

// The parsed file, or null when it does not exist or is not a settings file.
std::shared_ptr<const CProfileDocument> Load(const char* path)
{
    std::optional<Stamp> stamp = StampOf(path);
    if (!stamp || static_cast<std::uint64_t>(stamp->size) > kMaxProfileBytes)
        return nullptr;
    {
        std::lock_guard lock(g_cacheLock);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.stamp == *stamp)
            return it->second.document;
    }
    std::string text;
    if (!ReadWholeFile(path, text, kMaxProfileBytes))
        return nullptr;
    if (CountLines(text) > kMaxProfileLines)
        return nullptr;
    auto document = std::make_shared<CProfileDocument>();
    document->Parse(text);
    ++g_parseCount;
    // Only remember what was read if the file did not change meanwhile.
    std::optional<Stamp> after = StampOf(path);
    if (after && *after == *stamp && after->size == static_cast<off_t>(text.size())) {
        std::lock_guard lock(g_cacheLock);
        if (g_cache.size() >= kMaxCachedFiles)
            g_cache.clear();
        g_cache[path] = CachedFile{*stamp, document};
    }
    return document;
}

std::optional<std::string_view> Lookup(const CProfileDocument* document, const char* section, const char* key)
{
    if (!document || !section || !key)
        return std::nullopt;
    return document->Find(section, key);
}

// Writers are serialised, so two threads editing one file do not lose each other's change.
std::mutex g_writeLock;

template <class Edit>
int Modify(const char* path, Edit edit)
{
    if (!path || !*path)
        return 0;
    std::lock_guard writer(g_writeLock);
    bool exists = StampOf(path).has_value();
    if (exists && ::access(path, W_OK) != 0)
        return 0;
    std::shared_ptr<const CProfileDocument> current = Load(path);
    if (exists && !current)
        return 0;
    CProfileDocument document = current ? *current : CProfileDocument();
    std::string before = document.Text();
    if (!edit(document))
        return 0;
    std::string after = document.Text();
    if (exists && after == before)
        return 1;
    if (!exists && after.empty())
        return 1;
    if (!WriteFileAtomically(path, after))
        return 0;
    if (std::optional<Stamp> stamp = StampOf(path)) {
        std::lock_guard lock(g_cacheLock);
        g_cache[path] = CachedFile{*stamp, std::make_shared<const CProfileDocument>(std::move(document))};
    }
    return 1;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

unsigned GetPrivateProfileString(const char* section, const char* key, const char* defaultText, std::string& out,
                                 const char* path)
{
    std::shared_ptr<const CProfileDocument> document = path ? Load(path) : nullptr;
    if (std::optional<std::string_view> value = Lookup(document.get(), section, key)) {
        out.assign(*value);
    } else {
        out.assign(defaultText ? defaultText : "");
        while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
            out.pop_back();
    }
    return static_cast<unsigned>(out.size());
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path)
{
    std::string text;
    if (GetPrivateProfileString(section, key, "", text, path) == 0)
        return defaultValue;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path)
{
    if (!section)
        return 0;
    return Modify(path, [&](CProfileDocument& document) {
        if (!key) {
            document.DeleteSection(section);
            return true;
        }
        if (!value) {
            document.DeleteKey(section, key);
            return true;
        }
        return document.Set(section, key, value);
    });
}

int EditPrivateProfile(const char* path, const std::function<bool(CProfileDocument&)>& edit)
{
    return edit ? Modify(path, [&](CProfileDocument& document) { return edit(document); }) : 0;
}

int GetPrivateProfileStruct(const char* section, const char* key, void* data, unsigned size, const char* path)
{
    if (!data || !path)
        return 0;
    std::shared_ptr<const CProfileDocument> document = Load(path);
    std::optional<std::string_view> value = Lookup(document.get(), section, key);
    if (!value || value->size() != 2 * static_cast<size_t>(size) + 2)
        return 0;
    std::string bytes(size, '\0');
    unsigned sum = 0;
    for (unsigned i = 0; i <= size; ++i) {
        int high = HexDigit((*value)[2 * i]);
        int low = HexDigit((*value)[2 * i + 1]);
        if (high < 0 || low < 0)
            return 0;
        unsigned byte = static_cast<unsigned>(high * 16 + low);
        if (i < size) {
            bytes[i] = static_cast<char>(byte);
            sum += byte;
        } else if ((sum & 0xFF) != byte) {
            return 0;
        }
    }
    std::memcpy(data, bytes.data(), size);
    return 1;
}

int WritePrivateProfileStruct(const char* section, const char* key, const void* data, unsigned size,
                              const char* path)
{
    if (!data)
        return WritePrivateProfileString(section, key, nullptr, path);
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * static_cast<size_t>(size) + 2);
    unsigned sum = 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (unsigned i = 0; i < size; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
        sum += bytes[i];
    }
    text += kHex[(sum >> 4) & 15];
    text += kHex[sum & 15];
    return WritePrivateProfileString(section, key, text.c_str(), path);
}

void FlushProfileCache()
{
    std::lock_guard lock(g_cacheLock);
    g_cache.clear();
}

unsigned GetProfileParseCount()
{
    return g_parseCount.load();
}

int GetProfileInt(const char* section, const char* key, int defaultValue)
{
    const std::string folder = GetUserFolder();
    if (folder.empty())
        return defaultValue;
    return GetPrivateProfileInt(section, key, defaultValue, (folder + "/win.ini").c_str());
}
