#include "Main/library/manager/SaveJournal.h"

#include "Main/core/io/Trace.h"

#include "Platform/base/FileSystem.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'T', 'v', 'S', 'a', 'v', 'e', 'J', '1'};
// A journal of a few paths: anything larger is no journal this program wrote.
constexpr std::uint64_t kMostBytes = 1u << 20;

void PutU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

void PutU64(std::string& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

class CCursor
{
public:
    explicit CCursor(const std::string& bytes) : m_bytes(bytes) {}
    bool Has(std::size_t n) const { return n <= m_bytes.size() - m_at; }
    bool Done() const { return m_at == m_bytes.size(); }
    bool U32(std::uint32_t& value)
    {
        std::uint64_t wide = 0;
        if (!Little(4, wide))
            return false;
        value = static_cast<std::uint32_t>(wide);
        return true;
    }
    bool U64(std::uint64_t& value) { return Little(8, value); }
    bool Text(std::string& text)
    {
        std::uint32_t length = 0;
        if (!U32(length) || length == 0 || !Has(length))
            return false;
        text.assign(m_bytes, m_at, length);
        m_at += length;
        // A path holds no NUL byte.
        return text.find('\0') == std::string::npos;
    }
    bool Skip(std::size_t n)
    {
        if (!Has(n))
            return false;
        m_at += n;
        return true;
    }

private:
    bool Little(int count, std::uint64_t& value)
    {
        if (!Has(static_cast<std::size_t>(count)))
            return false;
        value = 0;
        for (int i = 0; i < count; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(m_bytes[m_at + static_cast<std::size_t>(i)])} << (8 * i);
        m_at += static_cast<std::size_t>(count);
        return true;
    }

    const std::string& m_bytes;
    std::size_t m_at = 0;
};

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file is one a writer makes beside the target: ".<name>.<pid>.<n>.tmp" in its
// folder. Anything else named in a journal is not renamed over a library file.
bool IsTempOf(const std::string& temp, const std::string& target)
{
    const std::string name = NameOf(temp);
    const std::string prefix = "." + NameOf(target) + ".";
    const std::string suffix = ".tmp";
    return FolderOf(temp) == FolderOf(target) && name.size() > prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The size of a regular file at the path (a link not followed); -1 when there is none.
std::int64_t RegularSize(const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::is_regular_file(status))
        return -1;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

} // namespace

bool CSaveJournal::Write(const std::string& path, const std::vector<SEntry>& entries)
{
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const SEntry& entry : entries) {
        PutU64(out, entry.size);
        PutU32(out, static_cast<std::uint32_t>(entry.target.size()));
        out += entry.target;
        PutU32(out, static_cast<std::uint32_t>(entry.temp.size()));
        out += entry.temp;
    }
    return WriteFileAtomically(path.c_str(), out);
}

CSaveJournal::SFinish CSaveJournal::Finish(const std::string& path,
                                           const std::function<bool(const std::string& target)>& known)
{
    SFinish result;
    if (PathIsMissing(path.c_str()))
        return result;
    result.found = true;
    std::string bytes;
    std::vector<SEntry> entries;
    bool readable = ReadWholeFile(path.c_str(), bytes, kMostBytes);
    CCursor in(bytes);
    std::uint32_t count = 0;
    readable = readable && in.Has(sizeof kMagic) && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0 &&
               in.Skip(sizeof kMagic) && in.U32(count) && count >= 1 && count <= kMaxFiles;
    std::set<std::string> targets;
    for (std::uint32_t i = 0; readable && i < count; ++i) {
        SEntry entry;
        readable = in.U64(entry.size) && in.Text(entry.target) && in.Text(entry.temp) && known(entry.target) &&
                   IsTempOf(entry.temp, entry.target) && targets.insert(entry.target).second;
        entries.push_back(std::move(entry));
    }
    if (!readable || !in.Done()) {
        TraceMessage(0, "Library: %s is no save journal this program wrote; it is removed unused\n", path.c_str());
        DeleteFileAt(path.c_str());
        FlushFolder(FolderOf(path).c_str());
        return result;
    }
    result.complete = true;
    std::set<std::string> folders;
    for (const SEntry& entry : entries) {
        folders.insert(FolderOf(entry.target));
        const std::int64_t tempSize = RegularSize(entry.temp);
        if (tempSize >= 0 && static_cast<std::uint64_t>(tempSize) == entry.size &&
            ReplaceFileWith(entry.target.c_str(), entry.temp.c_str())) {
            ++result.renamed;
            continue;
        }
        // Renamed before the program ended: the file in place is the save's.
        const std::int64_t targetSize = RegularSize(entry.target);
        if (tempSize < 0 && targetSize >= 0 && static_cast<std::uint64_t>(targetSize) == entry.size)
            continue;
        result.complete = false;
        TraceMessage(0, "Library: the save journal's %s could not be put in place of %s\n", entry.temp.c_str(),
                     entry.target.c_str());
    }
    for (const std::string& folder : folders)
        FlushFolder(folder.c_str());
    Remove(path);
    return result;
}

void CSaveJournal::Remove(const std::string& path)
{
    // Not flushed: a journal that comes back after a crash names temporary files no longer there,
    // and the files in place already have its sizes, so finishing it again changes nothing.
    DeleteFileAt(path.c_str());
}
