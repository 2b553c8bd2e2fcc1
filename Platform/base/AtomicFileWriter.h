#pragma once

// Writing a file whole or not at all, for a content too large to hold in memory at once.

#include <cstdint>
#include <string>
#include <string_view>

// WriteFileAtomically (FileSystem.h) for a content made piece by piece: each piece goes to the
// temporary file as it comes and the disk starts writing it back at once, so that making the rest
// overlaps the flush and no copy of the whole content is held. It lives beside
// WriteFileAtomically in FileSystem.cpp, whose helpers it shares. Commit flushes the file, renames it over the
// target and flushes the folder; a writer never committed removes its temporary file and leaves
// the old file untouched. Several files that belong together are each Prepared first (the slow
// flushes), then Committed one after the other without their folder flushes, and the folder is
// flushed once (FlushFolder): the renames then follow each other within microseconds.
class CAtomicFileWriter
{
public:
    explicit CAtomicFileWriter(const char* path);
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    // False once any step failed (the temporary file could not be made or written).
    bool Good() const { return m_fd >= 0; }
    bool Write(std::string_view piece);
    // Flushes the written content to the disk and closes the temporary file, which waits for
    // Commit (or goes with the writer). False when that failed; the temporary file is then gone.
    bool Prepare();
    // Prepares when that is not done yet, renames the temporary file over the target and, with
    // flushFolder, flushes the folder. When the rename fails the prepared temporary file stays
    // until the writer goes (or for good after Keep).
    bool Commit(bool flushFolder = true);
    // A prepared temporary file stays when the writer goes, for a later rename that a journal
    // names (TempPath); nothing for a writer not prepared.
    void Keep() { m_prepared = false; }
    // The file this writer replaces (a symbolic link resolved).
    const std::string& Target() const { return m_target; }
    // The temporary file the content goes to.
    const std::string& TempPath() const { return m_temp; }
    // The bytes written so far.
    std::uint64_t Size() const { return m_written; }

private:
    void Discard();

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_prepared = false; // the temporary file is complete, flushed and closed
    std::uint64_t m_written = 0;
    std::uint64_t m_flushedTo = 0; // write-back started up to here
};
