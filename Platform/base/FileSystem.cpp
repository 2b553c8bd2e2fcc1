/*
 * Answers questions about paths through stat calls, and makes, copies, moves, reads and finds
 * files. New content goes through one pattern: ResolveTarget settles which name is replaced,
 * MakeTempBeside makes a hidden file in the same folder, and a rename or link puts it in place
 * once it is complete. CopyFileImpl and CAtomicFileWriter both follow it, the writer in the order
 * Write, Prepare, Commit, with Discard clearing up when that order is cut short. TempFilePid reads
 * the names MakeTempBeside builds, so the two formats must change together. CFileFinder walks one
 * folder, with MatchFilePattern choosing the entries.
 */
#include "Platform/base/FileSystem.h"

#include "Platform/base/AtomicFileWriter.h"
#include "Platform/base/RuntimeFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Changes A to Z alone, whatever the locale, so the bytes of a UTF-8 letter outside ASCII are
// compared exactly.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The path a write should replace: the file a symbolic link points at, else the path itself.
std::string ResolveTarget(const char* path)
{
    // lstat sees the link itself where stat sees what it leads to; both are needed to tell a link
    // to a regular file from the file. A dangling link fails the stat and answers the path itself,
    // so a write replaces the link.
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        // Only a link to a regular file is followed: one to a device or a fifo (/dev/zero) is
        // replaced itself, so a write never renames a file over a device node.
        struct stat target;
        if (::stat(path, &target) != 0 || !S_ISREG(target.st_mode))
            return path;
        if (char* real = ::realpath(path, nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

// Closes its descriptor on every way out of a scope; -1 means it holds none. Code that closes the
// descriptor itself or hands it on must set fd to -1, or the same number would be closed a second
// time.
struct FdGuard
{
    int fd = -1;
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Makes an empty temporary file beside the target with the usual permissions (the umask
// applies); answers its path and open handle.
bool MakeTempBeside(const std::string& target, std::string& tempPath, FdGuard& fd)
{
    // The folder part keeps its final slash, so a bare name gives an empty folder and the file
    // lands in the current one. For "/a/b.jpg", process 42 and counter 7 the result is
    // "/a/.b.jpg.42.7.tmp". Staying in the target's folder lets the later rename happen within one
    // file system.
    size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Shared by every thread of the process, so two threads never try the same number at once; the
    // pid in the name keeps processes apart.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The longest text is 1 + 11 + 1 + 10 + 4 characters and a terminator, 28 in all, so 40
        // never cuts it short.
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(::getpid()), counter.fetch_add(1));
        std::string candidate = folder + "." + name + suffix;
        fd.fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd.fd >= 0) {
            tempPath = candidate;
            return true;
        }
        // A taken name, such as one left by an ended process that had this pid, moves on to the
        // next number. Another error, such as a folder that takes no files, would meet each
        // attempt alike, so it ends the loop.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Copies from the current position to the end of the source in blocks of 64 KB. A write of fewer
// bytes than were read counts as a failure, so true means that each block went over whole.
bool CopyContent(int from, int to)
{
    std::vector<char> block(1 << 16);
    for (;;) {
        int got = RuntimeRead(from, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (RuntimeWrite(to, block.data(), static_cast<unsigned>(got)) != got)
            return false;
    }
}

} // namespace

bool PathExists(const char* path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0;
}

bool IsPlainFileNotLink(const char* path)
{
    struct stat st;
    return path && ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolderNotLink(const char* path)
{
    struct stat st;
    return path && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// realpath allocates its answer when given a null buffer, so it is freed here once copied.
std::string ResolvedPath(const char* path)
{
    char* real = path ? ::realpath(path, nullptr) : nullptr;
    if (!real)
        return std::string();
    std::string resolved(real);
    std::free(real);
    return resolved;
}

std::string WriteTargetOf(const char* path)
{
    return path ? ResolveTarget(path) : std::string();
}

bool IsSameFile(const char* a, const char* b)
{
    // stat follows links, so a link and its file compare equal. Inode numbers are unique only
    // within one file system, hence the device is compared too.
    struct stat first, second;
    return a && b && ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

SPathFacts PathFacts(const char* path)
{
    SPathFacts facts;
    struct stat st;
    if (!path || ::lstat(path, &st) != 0)
        return facts;
    facts.exists = true;
    facts.plainFile = S_ISREG(st.st_mode);
    facts.link = S_ISLNK(st.st_mode);
    // For a symbolic link this is the length of the path it stores, not the size of the file it
    // leads to.
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.names = static_cast<std::uint64_t>(st.st_nlink);
    return facts;
}

// Reads until the end of the file rather than to the size in the facts, so a file that grows
// meanwhile may deliver more bytes than facts->size. Pieces already handed over are not taken back
// when a later read fails: the caller must wait for true before relying on them.
bool ReadPlainFile(const char* path, const std::function<void(std::string_view piece)>& piece, SPathFacts* facts)
{
    if (facts)
        *facts = SPathFacts{};
    if (!path)
        return false;
    FdGuard in;
    do {
        in.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    } while (in.fd < 0 && errno == EINTR);
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The link field stays false: O_NOFOLLOW has already refused a final link. The facts are set
    // before the first read and remain even when reading fails.
    if (facts) {
        facts->exists = facts->plainFile = true;
        facts->size = static_cast<std::uint64_t>(st.st_size);
        facts->names = static_cast<std::uint64_t>(st.st_nlink);
    }
    std::vector<char> block(1 << 16);
    for (;;) {
        const int got = RuntimeRead(in.fd, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // The view points into the block that the next read overwrites, so a callback must copy
        // what it wants to keep. Without a callback the file is still read through, which tests
        // that it can be.
        if (piece)
            piece(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
}

bool IsFolder(const char* path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathIsMissing(const char* path)
{
    struct stat st;
    if (!path || !*path || ::stat(path, &st) == 0)
        return false;
    // ENOTDIR means that something on the way is not a folder, so nothing can stand below it.
    // Other errors, such as a refused lookup, leave the question open and answer false; this is
    // therefore not the opposite of PathExists.
    return errno == ENOENT || errno == ENOTDIR;
}

bool CreateFolder(const char* path)
{
    return path && *path && ::mkdir(path, 0777) == 0;
}

bool IsReadOnly(const char* path, bool* readOnly)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return false;
    // Only the owner's bit counts here, while IsWriteProtected wants all three clear: mode 0464 is
    // read-only by this test but not write-protected, since its group may write.
    if (readOnly)
        *readOnly = (st.st_mode & S_IWUSR) == 0;
    return true;
}

bool IsWriteProtected(const char* path, bool* writeProtected)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return false;
    if (writeProtected)
        *writeProtected = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return true;
}

bool SetReadOnly(const char* path, bool readOnly)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // Setting takes the write bit from everyone, clearing gives it back to the owner alone. A file
    // of mode 0664 becomes 0444 and then 0644, so the two calls do not undo each other for the
    // group.
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(path, mode) == 0;
}

// access judges by the real user and group of the process, not the effective ones, and also fails
// on a file system mounted read-only.
bool CanWriteFile(const char* path) { return path && *path && ::access(path, W_OK) == 0; }

bool IsOnReadOnlyFileSystem(const char* path)
{
    struct statvfs fs;
    return path && *path && ::statvfs(path, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

namespace {

// Builds the copy in a temporary file and gives it the target's name last, so each failure before
// that step leaves the target as it was. With flush the content reaches the disk before the name
// does.
bool CopyFileImpl(const char* from, const char* to, bool failIfExists, bool flush)
{
    if (!from || !to)
        return false;
    FdGuard source;
    // Only a regular file is copied, and a fifo in its place must not hold the caller.
    source.fd = RuntimeOpenRegular(from);
    struct stat st;
    if (source.fd < 0 || ::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string target = ResolveTarget(to);
    // Saves copying a whole file in vain; the link call below is what decides. A dangling link at
    // the target passes this test, since stat finds nothing behind it, but link still refuses the
    // taken name.
    if (failIfExists && PathExists(target.c_str()))
        return false;
    std::string temp;
    FdGuard out;
    if (!MakeTempBeside(target, temp, out))
        return false;
    bool ok = CopyContent(source.fd, out.fd);
    // The mode as the source's where the disk allows it: a share or FUSE mount that shows every file
    // as another account's refuses any mode, and the copy is still whole.
    ::fchmod(out.fd, st.st_mode & 07777);
    ok = ok && (!flush || ::fdatasync(out.fd) == 0);
    if (ok) {
        // Set after the last write, because writing would move the modification time again.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.fd, times);
        // Closed by hand because a close can report a write that failed late, which must stop the
        // rename. The guard is then emptied so that it does not close the number again.
        ok = ::close(out.fd) == 0;
        out.fd = -1;
    }
    if (ok) {
        // link() refuses an existing target, which keeps failIfExists race-free.
        ok = failIfExists ? (::link(temp.c_str(), target.c_str()) == 0) : (::rename(temp.c_str(), target.c_str()) == 0);
        // A rename has used up the temporary name, so there is nothing to remove. After a link the
        // file has two names, and the temporary one goes below, as it does after a failure.
        if (ok && !failIfExists)
            return true;
    }
    ::unlink(temp.c_str());
    return ok;
}

// The pid of a name ".<name>.<pid>.<n>.tmp" that MakeTempBeside makes; 0 when it is not one.
long TempFilePid(const std::string& name)
{
    const std::string suffix = ".tmp";
    // The length test also keeps the subtraction in the suffix comparison from wrapping on a short
    // name.
    if (name.size() < 8 || name[0] != '.' || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    std::string stem = name.substr(0, name.size() - suffix.size());
    // Read from the right, because the target's own name may hold dots: ".a.jpg.123.7.tmp" loses
    // ".tmp", then gives counter 7 and pid 123. A dot at position 0 is the leading one, so
    // ".12.3.tmp", with no name between, is refused.
    size_t counterDot = stem.rfind('.');
    if (counterDot == std::string::npos || counterDot == 0)
        return 0;
    size_t pidDot = stem.rfind('.', counterDot - 1);
    if (pidDot == std::string::npos || pidDot == 0)
        return 0;
    std::string pid = stem.substr(pidDot + 1, counterDot - pidDot - 1);
    std::string counter = stem.substr(counterDot + 1);
    auto digits = [](const std::string& text) {
        // At most ten digits, enough for any unsigned 32-bit counter; signs and spaces, which
        // strtol would accept, are refused.
        return !text.empty() && text.size() < 11 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(pid) || !digits(counter))
        return 0;
    return std::strtol(pid.c_str(), nullptr, 10);
}

} // namespace

bool CopyFileTo(const char* from, const char* to, bool failIfExists)
{
    return CopyFileImpl(from, to, failIfExists, false);
}

bool CopyFileFlushed(const char* from, const char* to)
{
    return CopyFileImpl(from, to, false, true);
}

bool FlushFolder(const char* path)
{
    FdGuard folder;
    folder.fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder.fd >= 0 && ::fsync(folder.fd) == 0;
}

int RemoveStaleTempFiles(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return 0;
    // Names are gathered first and removed after the listing is closed, because deleting entries
    // during a readdir walk leaves open what the walk still shows.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // Signal 0 sends nothing and only asks whether the process exists; ESRCH alone proves that
        // it does not, while EPERM means it belongs to someone else. A pid of 0 must not reach
        // kill, where it would stand for the caller's whole process group.
        long pid = TempFilePid(name);
        // A writer still running keeps its file: it renames or removes it itself.
        if (pid <= 0 || pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
            errno != ESRCH)
            continue;
        stale.push_back(name);
    }
    ::closedir(dir);
    std::string base = folder;
    if (base.back() != '/')
        base += '/';
    int removed = 0;
    for (const std::string& name : stale) {
        // The name alone is no proof: a folder or a link that happens to be called so is left in
        // place.
        struct stat st;
        std::string path = base + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool MoveFileTo(const char* from, const char* to)
{
    if (!from || !to)
        return false;
    struct stat st;
    // rename would silently replace an existing file, so the target is looked up first, with lstat
    // so that a dangling link counts as existing.
    if (::lstat(to, &st) == 0)
        return false;
    if (::rename(from, to) == 0)
        return true;
    // EXDEV says the two paths lie on different file systems, where rename cannot work. Only a
    // regular file can take the copying way; a folder fails in CopyFileTo.
    if (errno != EXDEV)
        return false;
    if (!CopyFileTo(from, to, true))
        return false;
    return ::unlink(from) == 0;
}

bool ReplaceFileWith(const char* target, const char* replacement)
{
    if (!target || !replacement)
        return false;
    // Renaming onto the link's own name would replace the link and leave the file it leads to
    // unchanged.
    std::string resolved = ResolveTarget(target);
    if (::rename(replacement, resolved.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    if (!CopyFileTo(replacement, resolved.c_str(), false))
        return false;
    ::unlink(replacement);
    // The target already holds the new content, so a replacement that could not be deleted does
    // not turn the answer into a failure.
    return true;
}

bool RenameOver(const char* target, const char* replacement)
{
    return target && replacement && ::rename(replacement, target) == 0;
}

bool CreateTempFileBeside(const char* target, std::string* tempPath)
{
    tempPath->clear();
    // The guard closes the file on return: the caller receives a name, not a handle, and opens the
    // file again to fill it.
    FdGuard fd;
    return target && *target && MakeTempBeside(target, *tempPath, fd);
}

bool CreateUniqueFile(const char* folder, const char* prefix, const char* extension, std::string* path)
{
    path->clear();
    if (!folder || !*folder)
        return false;
    const std::string suffix = extension ? extension : "";
    std::string name = std::string(folder) + "/" + (prefix ? prefix : "") + "XXXXXX" + suffix;
    FdGuard fd;
    // mkostemps writes the chosen characters into name itself and must be told how many characters
    // follow the six X: 4 for ".jpg".
    fd.fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd.fd < 0)
        return false;
    *path = std::move(name);
    return true;
}

bool CreateNewFile(const char* path)
{
    if (!path || !*path)
        return false;
    FdGuard fd;
    fd.fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd.fd >= 0;
}

bool DeleteFileAt(const char* path)
{
    // unlink removes a symbolic link rather than its target, and refuses a folder.
    return path && ::unlink(path) == 0;
}

CAtomicFileWriter::CAtomicFileWriter(const char* path)
{
    if (!path || !*path)
        return;
    m_target = ResolveTarget(path);
    struct stat old;
    const bool existed = ::stat(m_target.c_str(), &old) == 0;
    FdGuard out;
    if (!MakeTempBeside(m_target, m_temp, out))
        return;
    // The descriptor passes from the guard to the writer; without the -1 the guard would close it
    // at the end of the constructor.
    m_fd = out.fd;
    out.fd = -1;
    // Best effort, as for a copy: a mount that refuses every mode must not cost the file.
    if (existed)
        ::fchmod(m_fd, old.st_mode & 07777);
}

CAtomicFileWriter::~CAtomicFileWriter() { Discard(); }

// Gives up whatever is unfinished and may be called repeatedly. A prepared file is already closed
// and needs only its removal; an open one is closed and removed. After a successful Commit neither
// state holds, so the destructor leaves the new file alone.
void CAtomicFileWriter::Discard()
{
    if (m_prepared) {
        m_prepared = false;
        ::unlink(m_temp.c_str());
    }
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temp.c_str());
}

// A failed write discards the temporary file at once and m_fd becomes -1, so later calls to Write,
// Prepare and Commit answer false too. An empty piece writes nothing and answers whether the
// writer is still open.
bool CAtomicFileWriter::Write(std::string_view piece)
{
    // The write-back is started a few megabytes at a time: small ranges cost a call each, and
    // the kernel merges them anyway.
    constexpr std::uint64_t kWriteBackStep = 4u << 20;
    std::size_t done = 0;
    while (m_fd >= 0 && done < piece.size()) {
        // Capped at 1 GB so that the count fits the int it is compared with.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(piece.size() - done, 1u << 30));
        if (RuntimeWrite(m_fd, piece.data() + done, chunk) != static_cast<int>(chunk)) {
            Discard();
            break;
        }
        done += chunk;
        m_written += chunk;
    }
    // Starting from equal counts, a first piece of 3 MB asks for nothing; a second brings the
    // difference to 6 MB, which is sent in one call and makes the counts equal again.
    if (m_fd >= 0 && m_written - m_flushedTo >= kWriteBackStep) {
        // Only a hint: the flush in Commit is what makes the file safe.
        ::sync_file_range(m_fd, static_cast<off_t>(m_flushedTo), static_cast<off_t>(m_written - m_flushedTo),
                          SYNC_FILE_RANGE_WRITE);
        m_flushedTo = m_written;
    }
    return m_fd >= 0;
}

// Ends the writing: the file is complete and closed but still has its temporary name. A second
// call answers true at once, which lets Commit follow a separate Prepare or be tried again after a
// failed rename.
bool CAtomicFileWriter::Prepare()
{
    if (m_prepared)
        return true;
    if (m_fd < 0)
        return false;
    // Flushed before the rename, so a crash leaves either the old file or the whole new one.
    bool ok = ::fdatasync(m_fd) == 0;
    // close stands first so that it runs even when the flush failed; the other order would skip it
    // and leak the descriptor.
    ok = (::close(m_fd) == 0) && ok;
    m_fd = -1;
    if (!ok) {
        ::unlink(m_temp.c_str());
        return false;
    }
    m_prepared = true;
    return true;
}

bool CAtomicFileWriter::Commit(bool flushFolder)
{
    if (!Prepare())
        return false;
    // A failed rename leaves the prepared file to the destructor, which removes it unless kept.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return false;
    m_prepared = false;
    // The folder after it, so that the rename itself survives a crash.
    if (flushFolder) {
        const std::size_t slash = m_target.rfind('/');
        // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x". The result of the flush
        // is not passed on, since the new file is in place by then.
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_target.substr(0, slash);
        FlushFolder(folder.c_str());
    }
    return true;
}

bool WriteFileAtomically(const char* path, std::string_view content)
{
    CAtomicFileWriter file(path);
    return file.Write(content) && file.Commit();
}

bool ReadWholeFile(const char* path, std::string& content, std::uint64_t maxBytes)
{
    // The largest size_t as the count makes the file's own size the smaller of the two, so nothing
    // is cut.
    return ReadFileStart(path, content, maxBytes, static_cast<std::size_t>(-1));
}

// The limit applies to the whole file, not to the part wanted: with maxBytes 1000 and count 10, a
// file of 2000 bytes is refused although only 10 would be read.
bool ReadFileStart(const char* path, std::string& content, std::uint64_t maxBytes, std::size_t count)
{
    content.clear();
    if (!path)
        return false;
    FdGuard in;
    // Opened without blocking, and checked on the open descriptor: a fifo or a device chosen as a
    // file must not hold the caller, nor be swapped in between a check and the open.
    do {
        in.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (in.fd < 0 && errno == EINTR);
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return false;
    content.resize(std::min(static_cast<size_t>(st.st_size), count));
    size_t done = 0;
    while (done < content.size()) {
        unsigned chunk = static_cast<unsigned>(std::min<size_t>(content.size() - done, 1u << 30));
        int got = RuntimeRead(in.fd, content.data() + done, chunk);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    // The file may have shrunk while it was read.
    content.resize(done);
    return true;
}

bool MatchFilePattern(std::string_view pattern, std::string_view name)
{
    // Iterative match with one backtrack point: linear in practice, never recursive.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "a*" fits "a"; anything else left means the name was
    // too short.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The state of one search. A pattern without wildcards sets single and opens no folder, so dir
// stays null and singleDone makes the one entry come up once.
struct CFileFinder::Walk
{
    DIR* dir = nullptr;
    std::string folder;
    std::string pattern;
    bool single = false;
    bool singleDone = false;
    ~Walk()
    {
        if (dir)
            ::closedir(dir);
    }
};

// Defined here rather than in the header, because destroying the unique_ptr needs the complete
// Walk.
CFileFinder::CFileFinder() = default;
CFileFinder::~CFileFinder() = default;

bool CFileFinder::First(const char* pathPattern)
{
    // Ends an earlier search and closes its folder. If this call then fails before the new walk is
    // stored, Next finds none and answers false.
    m_walk.reset();
    if (!pathPattern || !*pathPattern)
        return false;
    auto walk = std::make_unique<Walk>();
    std::string full(pathPattern);
    size_t slash = full.rfind('/');
    walk->folder = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    walk->pattern = slash == std::string::npos ? full : full.substr(slash + 1);
    // A path ending in a slash names no entry, so it finds nothing.
    if (walk->pattern.empty())
        return false;
    walk->single = walk->pattern.find_first_of("*?") == std::string::npos;
    if (!walk->single) {
        walk->dir = ::opendir(walk->folder.empty() ? "." : walk->folder.c_str());
        if (!walk->dir)
            return false;
    }
    m_walk = std::move(walk);
    return Advance();
}

bool CFileFinder::Next()
{
    return m_walk && Advance();
}

bool CFileFinder::Advance()
{
    Walk& w = *m_walk;
    // Fills in the match only once stat succeeds, so a dangling link or an entry deleted since the
    // listing is passed over, and the previous match stays readable after a false. Links are
    // followed: one to a folder counts as a folder.
    auto take = [&](const std::string& name) {
        std::string path = w.folder + name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return false;
        m_name = name;
        m_path = path;
        m_isFolder = S_ISDIR(st.st_mode);
        m_size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        return true;
    };
    if (w.single) {
        if (w.singleDone || w.pattern == "." || w.pattern == "..")
            return false;
        w.singleDone = true;
        return take(w.pattern);
    }
    while (struct dirent* entry = ::readdir(w.dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // The pattern is tested first, which spares a stat for every name that does not fit.
        if (MatchFilePattern(w.pattern, name) && take(name))
            return true;
    }
    return false;
}
