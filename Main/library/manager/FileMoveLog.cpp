#include "Main/library/manager/FileMoveLog.h"

#include "Main/core/io/LittleEndian.h"
#include "Main/core/io/Trace.h"

#include "Platform/base/FileSystem.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char kEntryMark = 'M';
// Far more than the moves between two saves; a larger file is not a log of ours.
constexpr std::uint64_t kMostBytes = 16u << 20;
constexpr std::uint32_t kMostPathBytes = 4096;

void AppendPath(std::string& out, const std::string& path)
{
    AppendLittleU32(out, static_cast<std::uint32_t>(path.size()));
    out += path;
}

// A path at `at`, moving `at` past it; false when the bytes left do not hold it.
bool ReadPath(const std::string& bytes, std::size_t& at, std::string& path)
{
    if (bytes.size() - at < 4)
        return false;
    const std::uint32_t length = GetLittleU32(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
    at += 4;
    if (length == 0 || length > kMostPathBytes || length > bytes.size() - at)
        return false;
    path.assign(bytes, at, length);
    at += length;
    return true;
}

std::string Encode(const std::vector<CFileMoveLog::SMove>& moves)
{
    std::string bytes;
    for (const CFileMoveLog::SMove& move : moves) {
        bytes += kEntryMark;
        AppendPath(bytes, move.first);
        AppendPath(bytes, move.second);
    }
    return bytes;
}

} // namespace

void CFileMoveLog::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    m_moves.clear();
    std::string bytes;
    if (!ReadWholeFile(path.c_str(), bytes, kMostBytes)) {
        if (PathExists(path.c_str())) {
            // Moves that cannot be read are not written over: no file moves until it is dealt with.
            TraceMessage(0, "Library: %s cannot be read; files are not moved\n", path.c_str());
            m_path.clear();
        }
        return;
    }
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == kEntryMark) {
        std::size_t next = at + 1;
        SMove move;
        if (!ReadPath(bytes, next, move.first) || !ReadPath(bytes, next, move.second))
            break;
        m_moves.push_back(std::move(move));
        at = next;
    }
    if (at < bytes.size())
        TraceMessage(0, "Library: %s ends in %zu bytes that are no move\n", path.c_str(), bytes.size() - at);
}

bool CFileMoveLog::Append(const std::string& from, const std::string& to)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_path.empty())
        return false;
    m_moves.emplace_back(from, to);
    // Written whole each time: a kill while it is written leaves the last whole log.
    if (WriteFileAtomically(m_path.c_str(), Encode(m_moves)))
        return true;
    m_moves.pop_back();
    TraceMessage(0, "Library: the move of %s could not be written down in %s\n", from.c_str(), m_path.c_str());
    return false;
}

void CFileMoveLog::DropLast()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_moves.empty())
        return;
    m_moves.pop_back();
    Rewrite();
}

std::vector<CFileMoveLog::SMove> CFileMoveLog::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_moves;
}

std::size_t CFileMoveLog::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_moves.size();
}

void CFileMoveLog::Forget(std::size_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (count == 0)
        return;
    m_moves.erase(m_moves.begin(), m_moves.begin() + static_cast<std::ptrdiff_t>(std::min(count, m_moves.size())));
    Rewrite();
}

void CFileMoveLog::Rewrite()
{
    if (m_path.empty())
        return;
    if (m_moves.empty()) {
        // A log left behind only makes the next start look for moves the table already holds.
        if (PathExists(m_path.c_str()))
            DeleteFileAt(m_path.c_str());
        return;
    }
    WriteFileAtomically(m_path.c_str(), Encode(m_moves));
}
