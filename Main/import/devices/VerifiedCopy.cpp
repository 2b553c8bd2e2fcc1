#include "Main/import/VerifiedCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kKernelStep = 1 << 30;

// Chunk buffers kept by each copying thread: fresh ones for every file were zeroed and faulted in
// page by page, as much work as the copy itself.
char* ChunkBuffer(int which)
{
    thread_local std::unique_ptr<char[]> buffers[2];
    if (!buffers[which])
        buffers[which].reset(new char[kChunk]);
    return buffers[which].get();
}

bool Fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno ? errno : EIO);
    return false;
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads up to size bytes from the offset; the count read, -1 on an error.
ssize_t ReadFullAt(int fd, char* data, std::size_t size, off_t offset)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// The kernel's copy cannot join these two files: the next way is tried.
bool NotJoined(int code)
{
    return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EBADF || code == EPERM;
}

constexpr long long kNotJoined = -2;

// Copies with one kernel call (`step`, reading `in` from the offset it is given) until the end: the
// bytes copied, -1 on a failure, kNotJoined when the call cannot join the files and nothing moved
// (some file systems answer a first call with no bytes for a source that holds some).
template <class Step>
long long KernelCopy(Step step, bool sourceHoldsBytes)
{
    long long total = 0;
    for (;;) {
        off_t from = static_cast<off_t>(total);
        const ssize_t n = step(&from);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n == 0)
            return total > 0 || !sourceHoldsBytes ? total : kNotJoined;
        if (errno == EINTR)
            continue;
        return total > 0 || !NotJoined(errno) ? -1 : kNotJoined;
    }
}

// Everything `in` holds from its start appended to `out`, in the kernel where the two files allow
// it (no copy through this program's memory), else through one reused buffer. The bytes copied,
// -1 on a failure (errno says which).
long long CopyAll(int in, int out)
{
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat info {};
    const bool holdsBytes = ::fstat(in, &info) != 0 || info.st_size > 0;
    long long total = KernelCopy(
        [&](off_t* from) { return ::copy_file_range(in, from, out, nullptr, kKernelStep, 0); }, holdsBytes);
    if (total == kNotJoined)
        total = KernelCopy([&](off_t* from) { return ::sendfile(out, in, from, kKernelStep); }, holdsBytes);
    if (total != kNotJoined)
        return total;
    total = 0;
    char* buffer = ChunkBuffer(1);
    for (;;) {
        const ssize_t got = ReadFullAt(in, buffer, kChunk, static_cast<off_t>(total));
        if (got < 0)
            return -1;
        if (got == 0)
            return total;
        if (!WriteAll(out, buffer, static_cast<std::size_t>(got)))
            return -1;
        total += got;
    }
}

// The new file's data and its name in the folder on the medium.
bool PutOnMedium(int fd, const std::string& path)
{
    if (::fdatasync(fd) != 0)
        return false;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    // Some file systems cannot flush a folder on its own; their files' flush holds their names.
    const bool flushed = ::fsync(dir) == 0 || errno == EINVAL || errno == EROFS;
    ::close(dir);
    return flushed;
}

// The file, read from its medium, holds exactly what `next` hands out, chunk by chunk (an empty
// chunk ends it).
template <class NextChunk> bool ReadBackMatches(const std::string& path, long long size, NextChunk next)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status{};
    bool ok = ::fstat(fd, &status) == 0 && status.st_size == size;
    // The copy was just flushed: dropping its pages makes the read come from the medium.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    char* buffer = ChunkBuffer(0);
    off_t at = 0;
    while (ok) {
        std::string_view expected;
        if (!next(&expected)) {
            ok = false;
            break;
        }
        if (expected.empty()) {
            // Nothing more may follow.
            ok = ReadFullAt(fd, buffer, 1, at) == 0;
            break;
        }
        while (ok && !expected.empty()) {
            const std::size_t piece = std::min(expected.size(), kChunk);
            ok = ReadFullAt(fd, buffer, piece, at) == static_cast<ssize_t>(piece) &&
                 std::memcmp(buffer, expected.data(), piece) == 0;
            expected.remove_prefix(piece);
            at += static_cast<off_t>(piece);
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

std::string SafeFileName(const std::string& deviceName)
{
    std::string name = deviceName.substr(deviceName.rfind('/') == std::string::npos ? 0 : deviceName.rfind('/') + 1);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    if (name.empty() || name == "." || name == "..")
        return "picture";
    return name;
}

std::string UniqueTargetName(const std::string& folder, const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    const std::string base = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : fileName.substr(dot);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string candidate = prefix + fileName;
    struct stat status{};
    for (int n = 1; ::lstat(candidate.c_str(), &status) == 0; ++n)
        candidate = prefix + base + "_" + std::to_string(n) + extension;
    return candidate;
}

bool WriteFileVerified(const std::string& path, const std::string& bytes, std::string* error)
{
    errno = 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(error, "cannot create " + path);
    const bool written = WriteAll(fd, bytes.data(), bytes.size()) && PutOnMedium(fd, path);
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        if (!written)
            errno = savedErrno;
        Fail(error, "cannot write " + path);
        ::unlink(path.c_str());
        return false;
    }
    bool handed = false;
    if (!ReadBackMatches(path, static_cast<long long>(bytes.size()), [&](std::string_view* chunk) {
            *chunk = handed ? std::string_view() : std::string_view(bytes);
            handed = true;
            return true;
        })) {
        errno = EIO;
        Fail(error, "the copy " + path + " does not read back as written");
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool CopyOpenFile(int in, const std::string& sourceName, const std::string& target, bool verify, std::string* error)
{
    errno = 0;
    struct stat status{};
    if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode))
        return Fail(error, "cannot read " + sourceName);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        return Fail(error, "cannot create " + target);
    const long long total = CopyAll(in, out);
    bool ok = total >= 0 || Fail(error, "cannot copy " + sourceName + " to " + target);
    struct stat written{};
    if (ok && (total != status.st_size || ::fstat(out, &written) != 0 || written.st_size != total)) {
        errno = EIO;
        ok = Fail(error, sourceName + " changed while it was copied");
    }
    if (ok && verify && !PutOnMedium(out, target))
        ok = Fail(error, "cannot write " + target);
    if (::close(out) != 0 && ok)
        ok = Fail(error, "cannot write " + target);
    if (ok && verify) {
        // Read back against the source, chunk by chunk.
        char* original = ChunkBuffer(1);
        off_t at = 0;
        ok = ReadBackMatches(target, total, [&](std::string_view* chunk) {
            const ssize_t n = ReadFullAt(in, original, kChunk, at);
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
        ::unlink(target.c_str());
    return ok;
}

namespace {

bool CopyFile(const std::string& source, const std::string& target, bool verify, std::string* error)
{
    errno = 0;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(error, "cannot read " + source);
    const bool ok = CopyOpenFile(in, source, target, verify, error);
    ::close(in);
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
    if (::link(source.c_str(), target.c_str()) == 0) {
        if (::unlink(source.c_str()) != 0)
            return Fail(error, "cannot remove " + source);
        return true;
    }
    if (errno == EEXIST)
        return Fail(error, "cannot create " + target);
    if (!CopyFileVerified(source, target, error))
        return false;
    if (::unlink(source.c_str()) != 0)
        return Fail(error, "cannot remove " + source);
    return true;
}

bool CreateFolderPath(const std::string& folder, std::string* error)
{
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (!std::filesystem::is_directory(folder, code)) {
        errno = code ? code.value() : ENOTDIR;
        return Fail(error, "cannot create the folder " + folder);
    }
    return true;
}
