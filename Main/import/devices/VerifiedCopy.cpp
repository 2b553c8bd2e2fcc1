/*
 * Creates files by writing bytes, copying or moving, and checks the stages before reporting
 * success. A target is created exclusively, filled, flushed if it is to be verified, closed, then
 * reopened and compared with its source; a failure after creation deletes it. The reason travels
 * from the failing call to Fail in errno, so the file operations clear it on entry and save or set
 * it where a later call could blur it. Copying and comparing share two buffers per thread.
 */
#include "Main/import/devices/VerifiedCopy.h"

#include "Platform/base/FileContent.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/PathAccess.h"
#include "Platform/base/RuntimeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

namespace {

constexpr std::size_t kChunk = 1 << 20;
// Keeps each piece within the int that RuntimeWrite's result is compared with: 2.5 GiB goes out as
// 1, 1 and 0.5 GiB.
constexpr std::size_t kWritePiece = std::size_t{1} << 30;

// Chunk buffers kept by each copying thread: fresh ones for every file were zeroed and faulted in
// page by page, as much work as the copy itself.
char* ChunkBuffer(int which)
{
    // Slot 0 holds what ReadBackMatches reads from the copy, slot 1 what CopyOpenFile reads from
    // the source. Both are in use during a comparison, so they must stay separate buffers.
    thread_local std::unique_ptr<char[]> buffers[2];
    if (!buffers[which])
        buffers[which].reset(new char[kChunk]);
    return buffers[which].get();
}

bool Fail(std::string* error, const std::string& what)
{
    // errno must still belong to the failed call here; 0 is reported as an I/O error. The constant
    // false lets callers return or assign the result directly.
    if (error)
        *error = what + ": " + std::strerror(errno ? errno : EIO);
    return false;
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const unsigned piece = static_cast<unsigned>(std::min(size, kWritePiece));
        // A short write counts as a failure and is not resumed.
        if (RuntimeWrite(fd, data, piece) != static_cast<int>(piece))
            return false;
        data += piece;
        size -= piece;
    }
    return true;
}

// A new file for writing; an existing one is never opened, let alone replaced.
int CreateNewFile(const std::string& path)
{
    return RuntimeOpen(path.c_str(), kRtWriteOnly | kRtCreate | kRtExclusive, 0644);
}

// The new file's data and its name in the folder on the medium.
bool PutOnMedium(int fd, const std::string& path)
{
    if (!FlushFileData(fd))
        return false;
    // "a.jpg" gives ".", "/a.jpg" gives "/" and "/x/a.jpg" gives "/x".
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    errno = 0;
    // Some file systems cannot flush a folder on its own; their files' flush holds their names.
    return FlushFolder(folder.c_str()) || errno == EINVAL || errno == EROFS;
}

// The file, read from its medium, holds exactly what `next` hands out, chunk by chunk (an empty
// chunk ends it).
template <class NextChunk> bool ReadBackMatches(const std::string& path, std::int64_t size, NextChunk next)
{
    const int fd = RuntimeOpen(path.c_str(), kRtReadOnly, 0);
    if (fd < 0)
        return false;
    bool ok = RuntimeLength(fd) == size;
    // The copy was just flushed: dropping its pages makes the read come from the medium.
    DropCachedPages(fd);
    char* buffer = ChunkBuffer(0);
    std::int64_t at = 0;
    while (ok) {
        std::string_view expected;
        if (!next(&expected)) {
            ok = false;
            break;
        }
        if (expected.empty()) {
            // Nothing more may follow.
            ok = RuntimeReadAt(fd, buffer, 1, at) == 0;
            break;
        }
        // A chunk may be larger than the buffer: 2.5 MiB is compared as 1, 1 and 0.5 MiB. A short
        // read counts as a mismatch.
        while (ok && !expected.empty()) {
            const std::size_t piece = std::min(expected.size(), kChunk);
            ok = RuntimeReadAt(fd, buffer, static_cast<unsigned>(piece), at) == static_cast<int>(piece) &&
                 std::memcmp(buffer, expected.data(), piece) == 0;
            expected.remove_prefix(piece);
            at += static_cast<std::int64_t>(piece);
        }
    }
    RuntimeClose(fd);
    return ok;
}

} // namespace

std::string SafeFileName(const std::string& deviceName)
{
    std::string name = deviceName.substr(deviceName.rfind('/') == std::string::npos ? 0 : deviceName.rfind('/') + 1);
    // Without the cast, bytes from 0x80 up, as in UTF-8 names, would be negative where char is
    // signed and be replaced as control characters.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    if (name.empty() || name == "." || name == "..")
        return "picture";
    return name;
}

std::string UniqueTargetName(const std::string& folder, const std::string& fileName)
{
    // The last dot splits the name, so "a.tar.gz" becomes "a.tar_1.gz"; a leading dot does not, so
    // ".x" becomes ".x_1".
    const std::size_t dot = fileName.rfind('.');
    const std::string base = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : fileName.substr(dot);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string candidate = prefix + fileName;
    // The name is free at the moment of the check but not reserved; the exclusive create that
    // follows fails if somebody else takes it first.
    for (int n = 1; PathIsTaken(candidate.c_str()); ++n)
        candidate = prefix + base + "_" + std::to_string(n) + extension;
    return candidate;
}

bool WriteFileVerified(const std::string& path, const std::string& bytes, std::string* error)
{
    errno = 0;
    const int fd = CreateNewFile(path);
    if (fd < 0)
        return Fail(error, "cannot create " + path);
    const bool written = WriteAll(fd, bytes.data(), bytes.size()) && PutOnMedium(fd, path);
    // The close below may change errno, so the write's reason is kept; if the close alone fails,
    // its own errno stands.
    const int savedErrno = errno;
    if (RuntimeClose(fd) != 0 || !written) {
        if (!written)
            errno = savedErrno;
        Fail(error, "cannot write " + path);
        DeleteFileAt(path.c_str());
        return false;
    }
    // The whole string is handed out once, then an empty chunk ends the comparison. Empty bytes
    // end it at the first call.
    bool handed = false;
    if (!ReadBackMatches(path, static_cast<std::int64_t>(bytes.size()), [&](std::string_view* chunk) {
            *chunk = handed ? std::string_view() : std::string_view(bytes);
            handed = true;
            return true;
        })) {
        errno = EIO;
        Fail(error, "the copy " + path + " does not read back as written");
        DeleteFileAt(path.c_str());
        return false;
    }
    return true;
}

bool CopyOpenFile(int in, const std::string& sourceName, const std::string& target, bool verify, std::string* error)
{
    errno = 0;
    std::int64_t size = 0;
    if (!RegularFileSize(in, &size))
        return Fail(error, "cannot read " + sourceName);
    const int out = CreateNewFile(target);
    if (out < 0)
        return Fail(error, "cannot create " + target);
    const std::int64_t total = CopyFileContent(in, out, ChunkBuffer(1), kChunk);
    bool ok = total >= 0 || Fail(error, "cannot copy " + sourceName + " to " + target);
    // Catches a source that grew or shrank during the copy: 1000 bytes measured but 900 copied is
    // a failure, even though each call succeeded.
    if (ok && (total != size || RuntimeLength(out) != total)) {
        errno = EIO;
        ok = Fail(error, sourceName + " changed while it was copied");
    }
    if (ok && verify && !PutOnMedium(out, target))
        ok = Fail(error, "cannot write " + target);
    // The close comes first in the condition so that it happens on failed copies too; testing ok
    // after it keeps the earlier reason in the error.
    if (RuntimeClose(out) != 0 && ok)
        ok = Fail(error, "cannot write " + target);
    if (ok && verify) {
        // Read back against the source, chunk by chunk.
        char* original = ChunkBuffer(1);
        std::int64_t at = 0;
        ok = ReadBackMatches(target, total, [&](std::string_view* chunk) {
            // Reads at an explicit offset, so it does not matter where the copy left the source's
            // position. At the end n is 0, and the empty chunk finishes the comparison.
            const int n = RuntimeReadAt(in, original, kChunk, at);
            if (n < 0)
                return false;
            at += n;
            *chunk = std::string_view(original, static_cast<std::size_t>(n));
            return true;
        });
        if (!ok) {
            errno = EIO;
            Fail(error, "the copy " + target + " does not read back as its source");
        }
    }
    if (!ok)
        DeleteFileAt(target.c_str());
    return ok;
}

namespace {

bool CopyFile(const std::string& source, const std::string& target, bool verify, std::string* error)
{
    errno = 0;
    const int in = RuntimeOpen(source.c_str(), kRtReadOnly, 0);
    if (in < 0)
        return Fail(error, "cannot read " + source);
    const bool ok = CopyOpenFile(in, source, target, verify, error);
    RuntimeClose(in);
    return ok;
}

} // namespace

bool CopyFileChecked(const std::string& source, const std::string& target, std::string* error)
{
    return CopyFile(source, target, false, error);
}

bool CopyFileVerified(const std::string& source, const std::string& target, std::string* error)
{
    return CopyFile(source, target, true, error);
}

bool MoveFileVerified(const std::string& source, const std::string& target, std::string* error)
{
    errno = 0;
    // A hard link never replaces an existing file; then the source name goes.
    if (LinkFile(source.c_str(), target.c_str())) {
        // If this fails, both names remain and refer to the same file.
        if (!DeleteFileAt(source.c_str()))
            return Fail(error, "cannot remove " + source);
        return true;
    }
    // A taken target ends the move. Other link failures, such as a target on another file system,
    // fall through to the copy.
    if (errno == EEXIST)
        return Fail(error, "cannot create " + target);
    if (!CopyFileVerified(source, target, error))
        return false;
    if (!DeleteFileAt(source.c_str()))
        return Fail(error, "cannot remove " + source);
    return true;
}

bool CreateFolderPath(const std::string& folder, std::string* error)
{
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    // The folder's presence decides, not the result of create_directories, which is also false
    // when the folder already existed.
    if (!std::filesystem::is_directory(folder, code)) {
        errno = code ? code.value() : ENOTDIR;
        return Fail(error, "cannot create the folder " + folder);
    }
    return true;
}
