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
// the old file untouched.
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
    bool Commit();

private:
    void Discard();

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    std::uint64_t m_written = 0;
    std::uint64_t m_flushedTo = 0; // write-back started up to here
};
