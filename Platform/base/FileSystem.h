#pragma once

// Files and folders by path: existence, folders, the read-only attribute, copy, move, delete,
// finding files by pattern, and replacing a file only once its new content is complete.
// Paths are UTF-8 with "/". All functions are thread-safe; they answer false on failure and
// never throw.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// A file or folder exists at the path.
bool PathExists(const char* path);
bool IsFolder(const char* path);
// The path is known to name nothing: the lookup answered that no such entry exists (not that a
// folder on the way could not be read, or the disc failed).
bool PathIsMissing(const char* path);
// A regular file, or a folder, that is not itself a symbolic link (a link on the way is followed).
bool IsPlainFileNotLink(const char* path);
bool IsFolderNotLink(const char* path);
// The absolute path with every link and "." or ".." resolved; empty when the path does not exist.
std::string ResolvedPath(const char* path);
// The file a write to the path replaces (WriteFileAtomically, CAtomicFileWriter): the regular file
// a symbolic link at the path leads to, else the path itself.
std::string WriteTargetOf(const char* path);
// Both paths name one file: the same file on the same device, however spelled ("./a.jpg" and
// "a.jpg", a symbolic or a hard link). False when either cannot be found.
bool IsSameFile(const char* a, const char* b);

// What a path names itself, a final symbolic link not followed.
struct SPathFacts
{
    bool exists = false;    // something stands there (a dangling link too)
    bool plainFile = false; // a regular file
    bool link = false;      // a symbolic link
    std::uint64_t size = 0;
    std::uint64_t names = 0; // its hard links: 1 for a file that has no other name
};
SPathFacts PathFacts(const char* path);
// Reads a regular file that is not itself a symbolic link, piece by piece and never waiting (a
// fifo or a device is refused at once): false when there is none at the path or it cannot be read
// to its end. `facts` are those of the file opened, so nothing can be swapped in between.
bool ReadPlainFile(const char* path, const std::function<void(std::string_view piece)>& piece, SPathFacts* facts);

// Creates one folder (its parent must exist): true when it was created, false when it already
// existed or could not be made.
bool CreateFolder(const char* path);

// "Read-only" is a file without its owner's write permission.
bool IsReadOnly(const char* path, bool* readOnly);
// No permission bit lets anyone write the file: not its owner, its group or the others.
bool IsWriteProtected(const char* path, bool* writeProtected);
bool SetReadOnly(const char* path, bool readOnly);
// The calling user may write the file: its permissions for this user, and a file system that
// takes writes.
bool CanWriteFile(const char* path);
// The path lies on a file system mounted read-only (a disc, a read-only share or mount).
bool IsOnReadOnlyFileSystem(const char* path);

// Copies a file; with failIfExists an existing target is left alone and false returned.
// Overwriting goes through a temporary file beside the target, so the old target stays whole
// until the copy is complete. The copy keeps the source's modification time and permissions.
bool CopyFileTo(const char* from, const char* to, bool failIfExists);

// Copies a file over the target as CopyFileTo does, with the copy flushed to the disk before it
// takes the target's place.
bool CopyFileFlushed(const char* from, const char* to);
// Flushes a folder's entries (the names just made or renamed in it) to the disk.
bool FlushFolder(const char* path);

// Removes the temporary files ".<name>.<pid>.<n>.tmp" that writers of this module left in the
// folder when their process ended before renaming them; a running process's files stay. Answers
// how many were removed.
int RemoveStaleTempFiles(const char* folder);

// Moves a file or folder; fails when the target exists. Across file systems a file is copied
// and then deleted.
bool MoveFileTo(const char* from, const char* to);

// Moves a file over the target, replacing it in one step; works whether or not the target exists.
bool ReplaceFileWith(const char* target, const char* replacement);
// The same without following a link at the target (a link there is replaced itself) and never
// across file systems: the rename alone.
bool RenameOver(const char* target, const char* replacement);

bool DeleteFileAt(const char* path);

// Makes an empty file ".<name>.<pid>.<n>.tmp" beside the target (umask permissions), for a writer
// that renames it over the target once its content is complete (ReplaceFileWith); false with an
// empty path when the folder takes no new file. RemoveStaleTempFiles knows these names.
bool CreateTempFileBeside(const char* target, std::string* tempPath);

// Makes a new empty file "<folder>/<prefix>XXXXXX<extension>" (six characters chosen so that no
// entry had the name) that only its owner may read and write: a private temporary file no other
// program can take or point elsewhere. False with an empty path when the folder takes no new file.
bool CreateUniqueFile(const char* folder, const char* prefix, const char* extension, std::string* path);
// Makes an empty file at the path only when no entry of that name exists (a symbolic link counts,
// dangling or not), so two writers never share a file; false when one does or none can be made.
bool CreateNewFile(const char* path);

// Writes the content to a temporary file in the target's folder, flushes it to the disk, and
// renames it over the target, then flushes the folder so that the rename survives a crash too. The
// target's permissions are kept; a symbolic link is followed, so the file it points at is replaced.
// On failure the old file is untouched.
bool WriteFileAtomically(const char* path, std::string_view content);

// Reads a whole file of at most maxBytes; false when it is missing, unreadable or larger.
bool ReadWholeFile(const char* path, std::string& content, std::uint64_t maxBytes);
// The same for the first `count` bytes of such a file (all of a shorter one).
bool ReadFileStart(const char* path, std::string& content, std::uint64_t maxBytes, std::size_t count);

// The entries of one folder whose names match a pattern with "*" and "?" (ASCII case ignored,
// as the system's finding did). A pattern without wildcards names one entry exactly. "." and
// ".." are never found.
class CFileFinder
{
public:
    CFileFinder();
    ~CFileFinder();
    CFileFinder(const CFileFinder&) = delete;
    CFileFinder& operator=(const CFileFinder&) = delete;

    // "folder/pattern", or a bare pattern for the current folder: true with the first match.
    bool First(const char* pathPattern);
    // The next match, false at the end.
    bool Next();

    const std::string& Name() const { return m_name; }
    const std::string& Path() const { return m_path; }
    bool IsFolder() const { return m_isFolder; }
    std::uint64_t Size() const { return m_size; }

private:
    bool Advance();

    struct Walk;
    std::unique_ptr<Walk> m_walk;
    std::string m_name;
    std::string m_path;
    bool m_isFolder = false;
    std::uint64_t m_size = 0;
};

// Wildcard match of a file name: "*" any run, "?" one byte, ASCII case ignored.
bool MatchFilePattern(std::string_view pattern, std::string_view name);
