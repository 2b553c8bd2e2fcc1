#include "Main/library/manager/SaveJournal.h"

#include "Main/core/io/Trace.h"

#include "Platform/base/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

namespace {

constexpr char kMagic[8] = {'T', 'v', 'S', 'a', 'v', 'e', 'J', '2'};
// The journal of earlier versions: the same without the digests.
constexpr char kMagicWithoutDigests[8] = {'T', 'v', 'S', 'a', 'v', 'e', 'J', '1'};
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

// Reads the journal's entries; false when it is none this program wrote.
bool Parse(const std::string& bytes, std::vector<CSaveJournal::SEntry>& entries, bool& digests)
{
    CCursor in(bytes);
    std::uint32_t count = 0;
    if (!in.Has(sizeof kMagic))
        return false;
    digests = std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
    if ((!digests && std::memcmp(bytes.data(), kMagicWithoutDigests, sizeof kMagic) != 0) || !in.Skip(sizeof kMagic) ||
        !in.U32(count) || count < 1 || count > CSaveJournal::kMaxFiles)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        CSaveJournal::SEntry entry;
        if (!in.U64(entry.size) || (digests && !in.U64(entry.digest)) || !in.Text(entry.target) || !in.Text(entry.temp))
            return false;
        entries.push_back(std::move(entry));
    }
    return in.Done();
}

// The file at the path is the one the entry wrote: a plain file (not a link) of its size and, where
// the journal keeps digests, of its bytes. Its facts, also when it is not.
bool Holds(const std::string& path, const CSaveJournal::SEntry& entry, bool digests, SPathFacts& facts)
{
    std::uint64_t digest = CSaveJournal::kDigestStart;
    const bool read = ReadPlainFile(path.c_str(), [&](std::string_view piece) {
        if (digests)
            digest = CSaveJournal::Add(digest, piece);
    }, &facts);
    if (!read)
        facts = PathFacts(path.c_str());
    return read && facts.size == entry.size && (!digests || digest == entry.digest);
}

// The process that wrote a temporary file of the target: the <pid> of ".<name>.<pid>.<n>.tmp".
std::string WriterOf(const std::string& temp, const std::string& target)
{
    const std::string name = NameOf(temp);
    const std::size_t from = NameOf(target).size() + 2;
    return name.substr(from, name.find('.', from) - from);
}

// For a journal that cannot be read: the new files a save may have left beside the library's files
// (the file a link leads to), plain files with no other name named as a save names them, handed to
// the caller to keep; and what they tell of the library's files, in the order a save writes and
// renames them. Only the last process's count: one before it that was killed while writing left
// its new files on a disk the start does not clean (a linked file's), and its files were loaded
// since.
void JudgeByNewFiles(const std::vector<std::string>& library, CSaveJournal::SFinish& result)
{
    namespace fs = std::filesystem;
    struct SNew
    {
        std::size_t file;
        std::string path;
        std::uint64_t size;
        std::string writer;
        fs::file_time_type written;
    };
    std::vector<SNew> found;
    for (std::size_t i = 0; i < library.size(); ++i) {
        const std::string file = WriteTargetOf(library[i].c_str());
        std::error_code error;
        for (fs::directory_iterator it(FolderOf(file), error), end; !error && it != end; it.increment(error)) {
            const std::string temp = it->path().string();
            const SPathFacts facts = PathFacts(temp.c_str());
            std::error_code noTime;
            const fs::file_time_type written = fs::last_write_time(temp, noTime);
            if (IsTempOf(temp, file) && facts.plainFile && facts.names == 1 && !noTime)
                found.push_back({i, temp, facts.size, WriterOf(temp, file), written});
        }
    }
    if (found.empty())
        return; // nothing was left to rename: the files are one save
    const std::string last =
        std::max_element(found.begin(), found.end(), [](const SNew& a, const SNew& b) { return a.written < b.written; })
            ->writer;
    std::vector<int> waiting(library.size(), 0);
    for (const SNew& file : found) {
        if (file.writer != last)
            continue;
        result.left.push_back({library[file.file], file.path, file.size, 0});
        ++waiting[file.file];
    }
    // None renamed: new files for the first files (those a save killed while writing had made) or
    // for all, one each.
    const bool noneRenamed = waiting.front() == 1 &&
                             std::all_of(waiting.begin(), waiting.end(), [](int n) { return n <= 1; }) &&
                             std::is_sorted(waiting.begin(), waiting.end(), std::greater<int>());
    if (noneRenamed)
        result.saveBefore = true;
    else
        result.mixed = true;
}

} // namespace

std::uint64_t CSaveJournal::Add(std::uint64_t digest, std::string_view bytes)
{
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    for (const char c : bytes) {
        digest ^= static_cast<unsigned char>(c);
        digest *= kPrime;
    }
    return digest;
}

bool CSaveJournal::Write(const std::string& path, const std::vector<SEntry>& entries)
{
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const SEntry& entry : entries) {
        PutU64(out, entry.size);
        PutU64(out, entry.digest);
        PutU32(out, static_cast<std::uint32_t>(entry.target.size()));
        out += entry.target;
        PutU32(out, static_cast<std::uint32_t>(entry.temp.size()));
        out += entry.temp;
    }
    return WriteFileAtomically(path.c_str(), out);
}

CSaveJournal::SFinish CSaveJournal::Finish(const std::string& path, const std::vector<std::string>& library)
{
    SFinish result;
    const SPathFacts journal = PathFacts(path.c_str());
    if (!journal.exists)
        return result;
    result.found = true;
    const std::string folder = FolderOf(path);
    const auto refuse = [&](const std::string& why) {
        if (!result.refused)
            result.reason = why;
        result.refused = true;
    };

    std::string bytes;
    std::vector<SEntry> entries;
    bool digests = false;
    if (journal.link || !journal.plainFile) {
        refuse("it is a link or not a plain file");
        // Nothing a save makes, and maybe something of the user's: kept, never followed nor read.
        result.inTheWay.push_back(path);
    } else if (!ReadWholeFile(path.c_str(), bytes, kMostBytes) || !Parse(bytes, entries, digests))
        refuse("it is no save journal this program wrote");
    result.judged = !result.refused;

    // Each file it names, in the order a save renames them: one of the library's, as the library
    // names it in its folder. A link the user made there to a file kept elsewhere was followed by
    // the save, which wrote its new file beside the file the link leads to and renamed it over
    // that file, so that the link stays; the journal is finished the same way. Whether the file
    // holds the save's bytes already, and whether a new file beside it still does.
    struct SFile
    {
        const SEntry* entry;
        std::string target; // the library's name of the file
        std::string file;   // where its bytes are: the target, a link followed
        bool saved;
        bool waiting;
    };
    // A refused entry's new file, when it is a complete new file of one of the library's files: the
    // only copy of what the save wrote, kept as the files of a save not finished are.
    const auto keepComplete = [&](const SEntry& entry) {
        for (const std::string& own : library) {
            SPathFacts facts;
            if (FolderOf(own) == folder && IsTempOf(entry.temp, WriteTargetOf(own.c_str())) &&
                Holds(entry.temp, entry, digests, facts) && facts.names == 1) {
                result.left.push_back(entry);
                result.left.back().target = own;
                return;
            }
        }
    };
    std::set<std::string> targets;
    std::vector<SFile> files;
    for (const SEntry& entry : entries) {
        // Earlier versions named the file a link leads to: that is the library's file too.
        const auto name = std::find_if(library.begin(), library.end(), [&](const std::string& own) {
            return FolderOf(own) == folder && (entry.target == own || entry.target == WriteTargetOf(own.c_str()));
        });
        if (name == library.end() || !targets.insert(*name).second) {
            refuse("it names " + entry.target + ", which is not one of the library's files");
            keepComplete(entry);
            continue;
        }
        SFile judged{&entry, *name, WriteTargetOf(name->c_str()), false, false};
        SPathFacts facts;
        judged.saved = Holds(judged.file, entry, digests, facts);
        if (facts.exists && !facts.plainFile) {
            refuse(*name + " is not a plain file, nor a link to one");
            keepComplete(entry);
            continue;
        }
        if (!IsTempOf(entry.temp, judged.file)) {
            // Nothing is taken from a file that a save does not make, nor is it touched.
            if (!judged.saved)
                refuse("it names " + entry.temp + ", which is no temporary file of a save");
            files.push_back(judged);
            continue;
        }
        SPathFacts tempFacts;
        judged.waiting = Holds(entry.temp, entry, digests, tempFacts);
        if (tempFacts.exists && (!tempFacts.plainFile || tempFacts.names != 1)) {
            // A save makes a plain file with one name: a link, a pipe or another name of some file
            // is none, and a link or a pipe goes, never followed nor opened.
            refuse("the new " + NameOf(*name) + ", " + entry.temp + ", " +
                   (tempFacts.link ? "is a link" : !tempFacts.plainFile ? "is not a plain file" : "has another name too"));
            judged.waiting = false;
            if (IsFolderNotLink(entry.temp.c_str()))
                result.inTheWay.push_back(entry.temp);
            else if (!tempFacts.plainFile && DeleteFileAt(entry.temp.c_str()))
                TraceMessage(0, "Library: %s removed\n", entry.temp.c_str());
        }
        if (!digests) {
            // A size is no proof: a file is taken for the save's only when its new file was
            // renamed, its name gone.
            judged.saved = judged.saved && !tempFacts.exists;
        }
        files.push_back(judged);
    }
    // The files not yet in place, and the first one whose new file is not there whole.
    std::vector<SFile*> toRename;
    std::string missing;
    for (SFile& file : files) {
        if (file.saved)
            continue;
        if (file.waiting)
            toRename.push_back(&file);
        else if (missing.empty())
            missing = "the new " + NameOf(file.target) +
                      (PathFacts(file.entry->temp.c_str()).exists ? " is not the file that was written" : " is missing");
    }
    const auto leave = [&](std::size_t from) {
        for (std::size_t i = from; i < toRename.size(); ++i) {
            result.left.push_back(*toRename[i]->entry);
            result.left.back().target = toRename[i]->target;
        }
    };

    if (!result.judged) {
        JudgeByNewFiles(library, result);
        TraceMessage(0, "Library: the save journal %s was refused: %s\n", path.c_str(), result.reason.c_str());
    } else if (result.refused) {
        leave(0);
        TraceMessage(0, "Library: the save journal %s was refused: %s\n", path.c_str(), result.reason.c_str());
    } else if (!toRename.empty() && !digests) {
        result.reason = "its note of the new files is of an earlier version, without their digests, so they cannot "
                        "be told whole";
        leave(0);
        TraceMessage(0, "Library: the save journal %s cannot be finished: %s\n", path.c_str(), result.reason.c_str());
    } else if (!missing.empty()) {
        // Renaming the others would only make a mix of two saves, or a wider one.
        result.reason = missing;
        leave(0);
        TraceMessage(0, "Library: the save journal %s cannot be finished: %s\n", path.c_str(), missing.c_str());
    } else {
        for (std::size_t i = 0; i < toRename.size(); ++i) {
            SFile& file = *toRename[i];
            if (RenameOver(file.file.c_str(), file.entry->temp.c_str())) {
                ++result.renamed;
                file.saved = true;
                file.waiting = false;
                continue;
            }
            result.reason = NameOf(file.target) + " could not be replaced: " + std::strerror(errno);
            leave(i);
            TraceMessage(0, "Library: the save journal %s cannot be finished: %s\n", path.c_str(),
                         result.reason.c_str());
            break;
        }
        std::set<std::string> flushed;
        for (const SFile* file : toRename)
            if (flushed.insert(FolderOf(file->file)).second)
                FlushFolder(FolderOf(file->file).c_str());
    }
    result.complete =
        result.judged && std::all_of(files.begin(), files.end(), [](const SFile& file) { return file.saved; });
    // A save renames its files in the journal's order, so the files before the first one that is
    // not the save's yet are those it renamed, and the others still those of the save before. One
    // of them that holds the save's bytes with no new file left beside it was renamed, unless the
    // save did not change it and its new file was removed: then the files are taken for a mix.
    const auto firstOld = std::find_if(files.begin(), files.end(), [](const SFile& file) { return !file.saved; });
    if (result.judged) {
        result.mixed = !result.complete && firstOld != files.end() &&
                       std::any_of(files.begin(), firstOld, [](const SFile& file) { return !file.waiting; });
        result.saveBefore = !result.complete && !result.mixed;
    }
    if (result.inTheWay.empty() || result.inTheWay.front() != path)
        Remove(path);
    FlushFolder(folder.c_str());
    return result;
}

void CSaveJournal::Remove(const std::string& path)
{
    // Not flushed after a save: a journal that comes back after a crash names files that hold its
    // bytes already, so finishing it again changes nothing.
    DeleteFileAt(path.c_str());
}
