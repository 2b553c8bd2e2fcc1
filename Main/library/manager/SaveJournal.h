#pragma once

// The journal that makes a save of several files land as one. Each file is first written whole
// and flushed beside the one it replaces; then the journal, naming every temporary file, the file
// it replaces, its size and a digest of its bytes, is written and flushed; only then are the files
// renamed into place, their folders flushed, and the journal removed. A start that finds a journal
// (the program ended between its writing and its removal) finishes its renames before anything
// reads or cleans up the files, so they are always those of one save: the new one once its journal
// was on the disk, else the old one (the temporary files of a save that wrote no journal are stale
// and removed). A library without a journal, as every one written before it existed, opens as it
// always did.
//
// A journal is trusted only as far as it names what a save of this library makes: each file it
// replaces is one of the library's own, named as the library names it in its folder (a link the
// user made there to a file kept elsewhere is followed, as the save followed it), and each temporary
// file is a plain file beside the file replaced, with no other name (a hard link), holding exactly
// the bytes written down. A journal that names anything else is refused whole: nothing is renamed.
// Whose files they are is not asked: who can put a journal and its files into the library's folder
// can replace the library's files as well, and a disk that shows every file with one owner (FAT, a
// network share) or a folder shared by several accounts would otherwise refuse every journal.
// When not every file can be put in place, nothing is renamed either. Refused or not finished, what
// the files on the disk then are is told: all of the save before (none holds the journal's bytes
// yet), all of the journal's save, or a mix of two saves, which the caller must not open; and the
// complete new files found are handed to the caller to keep.
//
// Layout (little-endian): the 8 bytes "TvSaveJ2", u32 file count (1 to kMaxFiles), then per file
// u64 size, u64 digest (FNV-1a, 64 bits), u32 length and the bytes of the replaced file's path,
// u32 length and the bytes of the temporary file's path. "TvSaveJ1" journals of earlier versions,
// without the digest, are still read but never finished: a size is no proof of the bytes. Their
// files are told apart by their new files (a rename takes its new file's name away, so a new file
// still there was not renamed) and are judged as any journal that cannot be finished. The journal
// is itself written whole or not at all (WriteFileAtomically).

#include <cstdint>
#include <string>
#include <string_view>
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
        std::uint64_t digest = 0; // Digest of the new content
    };

    // The digest of a file's bytes, fed piece by piece: Add(Add(kDigestStart, a), b) is the digest
    // of a followed by b.
    static constexpr std::uint64_t kDigestStart = 0xcbf29ce484222325ull;
    static std::uint64_t Add(std::uint64_t digest, std::string_view bytes);

    // What Finish found.
    struct SFinish
    {
        bool found = false;    // there was a journal
        bool refused = false;  // it names what no save of this library makes: it was not used
        bool judged = false;   // its entries could be read, so what the files are is known
        bool complete = false; // judged, and every library file it names holds the save's bytes now
        int renamed = 0;
        // Not complete, and some of the library's files are of the journal's save while others are
        // still of the one before: the files on the disk are no one save.
        bool mixed = false;
        // Not complete, and every library file is still of the save before.
        bool saveBefore = false;
        // Why it was refused or not finished, for the trace and the user.
        std::string reason;
        // The complete new files of a save not finished (or of a journal that could not be read,
        // the new files found beside the library's files), left where they are for the caller to
        // keep, each with the file it was to replace.
        std::vector<SEntry> left;
        // What stood where the journal or a new file should be and is neither (a folder, a pipe,
        // a link in the journal's place, a folder named as a new file): left in place for the
        // caller to keep aside under its own name, as nothing there is removed.
        std::vector<std::string> inTheWay;
    };

    // Writes the journal at the path and flushes it and its folder: false (errno set) when it could
    // not be written, and then no journal is there.
    static bool Write(const std::string& path, const std::vector<SEntry>& entries);
    // Finishes the save the journal at the path names, then removes the journal, whatever the
    // outcome (the caller tells it, once). `library` names the library's files, as the library
    // names them in the journal's folder, in the order a save writes and renames them. A journal
    // that is a link or not a plain file, cannot be read, or names anything but the library's
    // files and the temporary files a save makes beside them, is refused; a temporary file it names
    // that is a link or a pipe is removed (never followed). A temporary file that is missing, cut
    // short or changed cannot be put in place, nor can any of a journal without digests: then
    // nothing is renamed. A rename that fails stops the renames there. A journal that cannot be
    // read tells nothing, so the files are judged by the new files of one save still beside them:
    // a save writes them in the library's order and renames them in that order, so new files for
    // the last of the library's files only mean that the first were renamed (two saves), new files
    // for the first only, or for all, that none was (the save before). Files that tell neither are
    // taken for two saves.
    static SFinish Finish(const std::string& path, const std::vector<std::string>& library);
    // Removes the journal of a save whose files are all in place.
    static void Remove(const std::string& path);
};
