#pragma once

// The journal that makes a save of several files land as one. Each file is first written whole
// and flushed beside the one it replaces; then the journal, naming every temporary file, the file
// it replaces and its size, is written and flushed; only then are the files renamed into place,
// their folders flushed, and the journal removed. A start that finds a journal (the program ended
// between its writing and its removal) finishes its renames before anything reads the files, so
// they are always those of one save: the new one once its journal was on the disk, else the old
// one (the temporary files of a save that wrote no journal are stale and removed). A library
// without a journal, as every one written before it existed, opens as it always did.
//
// Layout (little-endian): the 8 bytes "TvSaveJ1", u32 file count (1 to kMaxFiles), then per file
// u64 size, u32 length and the bytes of the replaced file's path, u32 length and the bytes of the
// temporary file's path. The journal is itself written whole or not at all (WriteFileAtomically).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSaveJournal
{
public:
    static constexpr std::size_t kMaxFiles = 16;
    struct SEntry
    {
        std::string target; // the file replaced
        std::string temp;   // the complete new content, flushed, beside it
        std::uint64_t size = 0;
    };
    // What Finish found.
    struct SFinish
    {
        bool found = false;    // there was a journal
        bool complete = false; // every file it names is now the save's (renamed, or in place already)
        int renamed = 0;
    };

    // Writes the journal at the path and flushes it and its folder: false (errno set) when it could
    // not be written, and then no journal is there.
    static bool Write(const std::string& path, const std::vector<SEntry>& entries);
    // Finishes the save the journal at the path names, then removes it. An entry counts only when
    // `known` accepts its file and its temporary file is one a writer made beside that file; a
    // temporary file is renamed only when it still has the size written down. A journal that
    // cannot be read or names a file not known is removed unused (nothing renamed, not complete).
    static SFinish Finish(const std::string& path, const std::function<bool(const std::string& target)>& known);
    // Removes the journal of a save whose files are all in place.
    static void Remove(const std::string& path);
};
