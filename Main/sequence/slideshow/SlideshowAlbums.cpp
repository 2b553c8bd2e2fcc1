/*
 * Keeps two lists of tickable entries, transitions and music, and the music list's settings file.
 * Reading turns numbered sections into entries in memory, where ticks and additions change them;
 * saving writes a fresh file from them and merges sections appended meanwhile. Music can also be
 * appended straight to the file, without an album object. One process-wide lock covers each of
 * these accesses to the file, while measuring a sound file happens outside it. Ticks are stored as
 * positions among the entries, so reading and writing must count entries alike.
 */
#include "Main/sequence/slideshow/SlideshowAlbums.h"

#include "Main/effects/transitions/Transition.h"
#include "Main/media/readers/AudioStreamReader.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Profile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace {

// The transitions by type number, as the album lists them.
constexpr const char* kTransitionNames[] = {
    "Soft wipe from the left", "Soft wipe from the right", "Soft wipe from the top", "Soft wipe from the bottom",
    "Wide soft wipe from the left", "Wide soft wipe from the right", "Wide soft wipe from the top",
    "Wide soft wipe from the bottom", "Cover from the left", "Cover from the right", "Cover from the top",
    "Cover from the bottom", "Bands opening", "Columns opening", "Cross", "Diamond in", "Diamond out",
    "Zoom in", "Zoom out", "Box", "Cross-fade", "Circle", "Four circles", "Blinds across", "Blinds down",
    "Blinds, fine across", "Blinds, fine down", "Triangle up", "Triangle down", "Triangle left", "Triangle right",
    "Wedge up", "Wedge down", "Wedge left", "Wedge right", "Rotate left", "Rotate right", "Push to the left",
    "Push to the right", "Push up", "Push down", "Stretch from the left", "Stretch from the right",
    "Stretch from the top", "Stretch from the bottom", "Squeeze to the left", "Squeeze to the right",
    "Squeeze up", "Squeeze down", "Corner box, top left", "Corner box, top right", "Corner box, bottom left",
    "Corner box, bottom right", "Quadrants in", "Quadrants out", "Split slide across", "Split slide down",
    "Split slide in across", "Split slide in down",
};

// A type's number is its index in the table, so a type added without a name here stops the build.
static_assert(std::size(kTransitionNames) == kTransitionTypeCount, "one name per transition type");

// The album reads at most this many sections: a damaged "Total" costs no more.
constexpr int kMostAudioEntries = 10000;

std::uint32_t MeasureAudio(const char* path, std::uint32_t* frequency)
{
    CAudioStreamReader reader(path);
    // A reader that did not open or cannot prepare gives length 0, which the callers take as a
    // refusal.
    if (reader.GetState() != 1 || FAILED(reader.PrepareRead(2048)))
        return 0;
    WAVEFORMATEX format{};
    if (frequency && SUCCEEDED(reader.GetFormat(&format)))
        *frequency = format.nSamplesPerSec;
    const std::int64_t ms = reader.GetDuration();
    // Lengths that do not fit 32 bits, and those of zero or less, count as unreadable. The
    // frequency may already have been filled in by then.
    return ms > 0 && ms < 0xFFFFFFFFll ? static_cast<std::uint32_t>(ms) : 0;
}

bool IsFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

// The comma is optional and strtol skips blanks, so "3,7" and "3 7," both give 3, 7. An empty
// field ends the list: "3,,7" gives only 3, because no digits are found at the second comma.
std::vector<int> ParseCommaIntList(const std::string& text, std::size_t most)
{
    std::vector<int> numbers;
    const char* p = text.c_str();
    while (*p && numbers.size() < most) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        // No progress means no number, and stopping there also keeps the loop from spinning.
        // Values outside plus or minus 2147483647 end the list before the cast to int.
        if (end == p || n < -0x7FFFFFFFL || n > 0x7FFFFFFFL)
            break;
        numbers.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
    }
    return numbers;
}

std::string FormatCommaIntList(const std::vector<int>& numbers)
{
    std::string text;
    for (int n : numbers)
        text += std::to_string(n) + ",";
    return text;
}

// ---- transitions

CTransitionAlbum::CTransitionAlbum()
{
    int type = 0;
    for (const char* name : kTransitionNames) {
        SAlbumEntry entry;
        entry.id = type++;
        entry.name = name;
        m_entries.push_back(std::move(entry));
    }
}

void CTransitionAlbum::SetCheckedPositions(const std::vector<int>& positions)
{
    // The old ticks go first, so the list replaces them and does not add to them: positions 2, 2,
    // -1 leave just entry 2 ticked.
    for (SAlbumEntry& entry : m_entries)
        entry.checked = false;
    for (int i : positions)
        if (i >= 0 && static_cast<std::size_t>(i) < m_entries.size())
            m_entries[static_cast<std::size_t>(i)].checked = true;
}

std::vector<int> CTransitionAlbum::CheckedPositions() const
{
    std::vector<int> positions;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].checked)
            positions.push_back(static_cast<int>(i));
    return positions;
}

// Returns the ids, not the positions, so the result still names the right transitions if a caller
// reorders the list through Entries().
std::vector<int> CTransitionAlbum::CheckedTypes() const
{
    std::vector<int> types;
    for (const SAlbumEntry& entry : m_entries)
        if (entry.checked)
            types.push_back(entry.id);
    return types;
}

// ---- music

namespace {

// Not recursive: helpers that run inside a locked section must not take it again, or the thread
// blocks on itself.
std::mutex g_albumFileLock;

// Equal text matches even when the file is gone. Otherwise the file system decides, so a link and
// its target are the same file, and an error counts as different.
bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// What names one file, whatever path leads to it (links and dots resolved), or for a path that
// names nothing the path itself.
std::string FileIdentity(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    // The canonical path is absolute and so cannot begin with a question mark, which keeps the
    // keys of unresolvable paths apart from those of real files.
    return error ? "?" + path : real.string();
}

struct SAlbumFileEntry
{
    // The number in the section's name, which can be higher than the entry's index in the result,
    // since sections without a path are skipped.
    int section = 0;
    std::string path;
    int duration = 0;
    int frequency = 44100;
};

// The sections 0 .. Total-1 that name a path, from `first` on.
std::vector<SAlbumFileEntry> ReadAlbumFile(const char* file, int first, int* total)
{
    *total = std::clamp(GetPrivateProfileInt("Main", "Total", 0, file), 0, kMostAudioEntries);
    std::vector<SAlbumFileEntry> entries;
    // The total reported is the file's own count, whatever is skipped or left before the start.
    // With a total of 12 and a start at 10, sections 10 and 11 are read.
    for (int i = std::max(first, 0); i < *total; ++i) {
        const std::string section = "Audio" + std::to_string(i);
        SAlbumFileEntry entry;
        entry.section = i;
        GetPrivateProfileString(section.c_str(), "Path", "", entry.path, file);
        if (entry.path.empty())
            continue;
        entry.duration = GetPrivateProfileInt(section.c_str(), "Duration", 0, file);
        entry.frequency = GetPrivateProfileInt(section.c_str(), "Frequency", 44100, file);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::uint32_t Probe(const std::string& path, std::uint32_t* frequency)
{
    std::uint32_t rate = 0;
    // Without a measuring function the length is 0, so nothing can be added. The rate handed back
    // is never 0.
    const std::uint32_t duration = CAudioAlbum::measure ? CAudioAlbum::measure(path.c_str(), &rate) : 0;
    *frequency = rate ? rate : 44100;
    return duration;
}

} // namespace

std::uint32_t (*CAudioAlbum::measure)(const char* path, std::uint32_t* frequency) = &MeasureAudio;

CAudioAlbum::CAudioAlbum(std::string cfgPath, bool writeBack) : m_path(std::move(cfgPath)), m_writeBack(writeBack)
{
    Read();
}

void CAudioAlbum::Reload()
{
    m_entries.clear();
    m_loadedTotal = 0;
    Read();
}

void CAudioAlbum::Read()
{
    std::lock_guard<std::mutex> guard(g_albumFileLock);
    const char* file = m_path.c_str();
    // An entry whose file is missing now (a disk not mounted, a file moved away) stays in its place
    // with its tick: dropped, the ticks after it would move to other songs and the next save would
    // delete it for good.
    for (SAlbumFileEntry& stored : ReadAlbumFile(file, 0, &m_loadedTotal)) {
        // Skipped sections take no position, and the ticks count only what is kept. If section 1
        // of 0 to 2 has no length, section 2 becomes entry 1 and is ticked by a 1 in "Nodes".
        if (stored.duration <= 0)
            continue;
        SAlbumEntry entry;
        entry.path = std::move(stored.path);
        entry.duration = static_cast<std::uint32_t>(stored.duration);
        entry.frequency = stored.frequency > 0 ? static_cast<std::uint32_t>(stored.frequency) : 44100;
        entry.name = std::filesystem::path(entry.path).filename().string();
        entry.id = static_cast<int>(m_entries.size());
        m_entries.push_back(std::move(entry));
    }
    std::string nodes;
    GetPrivateProfileString("Main", "Nodes", "", nodes, file);
    if (nodes.size() > 259)
        nodes.resize(259);
    // Runs after the entries are loaded, because a position can be checked against the list only
    // then; those past its end are ignored.
    for (int n : ParseCommaIntList(nodes, 99))
        if (n >= 0 && static_cast<std::size_t>(n) < m_entries.size())
            m_entries[static_cast<std::size_t>(n)].checked = true;
}

CAudioAlbum::~CAudioAlbum()
{
    if (m_writeBack)
        Save();
}

bool CAudioAlbum::AddFile(const std::string& path)
{
    if (!IsFile(path))
        return false;
    for (const SAlbumEntry& entry : m_entries)
        if (SameFile(entry.path, path))
            return false;
    return AddNewFile(path);
}

// Does not look for duplicates, so the caller must have done that. A file with no measurable
// length is refused here, which keeps zero lengths out of the file, where the next reading would
// drop them and shift the ticks.
bool CAudioAlbum::AddNewFile(const std::string& path)
{
    std::uint32_t frequency = 0;
    const std::uint32_t duration = Probe(path, &frequency);
    if (duration == 0)
        return false;
    SAlbumEntry entry;
    entry.path = path;
    entry.duration = duration;
    entry.frequency = frequency;
    entry.name = std::filesystem::path(path).filename().string();
    entry.id = static_cast<int>(m_entries.size());
    m_entries.push_back(std::move(entry));
    return true;
}

void CAudioAlbum::Remove(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return;
    m_entries.erase(m_entries.begin() + index);
    // Ids mirror positions, so they are renumbered after the gap closes: removing entry 1 of four
    // turns 2 and 3 into 1 and 2.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].id = static_cast<int>(i);
}

std::vector<std::string> CAudioAlbum::CheckedPaths() const
{
    std::vector<std::string> paths;
    for (const SAlbumEntry& entry : m_entries)
        if (entry.checked && IsFile(entry.path))
            paths.push_back(entry.path);
    return paths;
}

std::vector<SMusicRecord> CAudioAlbum::CheckedMusic() const
{
    std::vector<SMusicRecord> songs;
    for (const SAlbumEntry& entry : m_entries)
        if (entry.checked)
            songs.push_back(SMusicRecord{entry.path, entry.duration});
    return songs;
}

// Works on file identities in two passes: the first sets the ticks of existing entries, the second
// adds songs whose identity has not been seen. Additions go to the end, so existing positions stay
// as they are.
void CAudioAlbum::CheckOnly(const std::vector<SMusicRecord>& songs)
{
    // A project may name one file thousands of times: each path is asked for its file once, and
    // each file is probed once, so a file that takes long to refuse holds the window once only.
    std::unordered_map<std::string, std::string> keys;
    auto keyOf = [&keys](const std::string& path) -> const std::string& {
        // References into an unordered_map survive later insertions, so the returned key stays
        // valid while more paths are looked up.
        auto [it, fresh] = keys.try_emplace(path);
        if (fresh)
            it->second = FileIdentity(path);
        return it->second;
    };
    std::unordered_set<std::string> wanted;
    for (const SMusicRecord& song : songs)
        wanted.insert(keyOf(song.path));
    std::unordered_set<std::string> seen;
    for (SAlbumEntry& entry : m_entries) {
        const std::string& key = keyOf(entry.path);
        entry.checked = wanted.count(key) != 0;
        seen.insert(key);
    }
    for (const SMusicRecord& song : songs) {
        // The key is recorded before the file is tried, so a song that is refused is not tried
        // again when the list repeats it.
        if (!seen.insert(keyOf(song.path)).second)
            continue;
        if (IsFile(song.path) && AddNewFile(song.path))
            m_entries.back().checked = true;
    }
}

void CAudioAlbum::Save() const
{
    if (m_path.empty())
        return;
    // Held from reading the appended sections to replacing the file, so that an append from
    // another thread cannot fall in between and be lost.
    std::lock_guard<std::mutex> guard(g_albumFileLock);
    const char* file = m_path.c_str();
    // Music appended to the file since it was read (the import's) is kept after this album's own.
    int total = 0;
    // A copy, since saving leaves the album itself unchanged. Its own entries keep their
    // positions, and appended ones follow them.
    std::vector<SAlbumEntry> all = m_entries;
    for (SAlbumFileEntry& stored : ReadAlbumFile(file, m_loadedTotal, &total)) {
        // The search covers entries merged in this loop too, so two appended sections naming one
        // file yield a single entry.
        const bool known = std::any_of(all.begin(), all.end(), [&](const SAlbumEntry& e) { return SameFile(e.path, stored.path); });
        if (known || stored.duration <= 0)
            continue;
        SAlbumEntry entry;
        entry.path = std::move(stored.path);
        entry.duration = static_cast<std::uint32_t>(stored.duration);
        entry.frequency = stored.frequency > 0 ? static_cast<std::uint32_t>(stored.frequency) : 44100;
        all.push_back(std::move(entry));
    }
    // The file is written anew (sections of removed entries must not come back), into a temporary
    // beside it that replaces it only when whole: a kill or a full disk keeps the old album.
    std::string temp;
    if (!CreateTempFileBeside(file, &temp))
        return;
    const char* out = temp.c_str();
    bool ok = true;
    // Every entry is written, its file there or not, and the checks count among them, as the next
    // reading counts.
    std::vector<int> checked;
    int written = 0;
    for (const SAlbumEntry& entry : all) {
        const std::string section = "Audio" + std::to_string(written);
        ok = ok && WritePrivateProfileString(section.c_str(), "Path", entry.path.c_str(), out);
        ok = ok && WritePrivateProfileString(section.c_str(), "Duration", std::to_string(entry.duration).c_str(), out);
        ok = ok && WritePrivateProfileString(section.c_str(), "Frequency", std::to_string(entry.frequency).c_str(), out);
        // Ticks past the 99th are not stored, which matches the most that Read asks for. Entries 0
        // and 2 ticked out of three give "0,2," with a total of 3.
        if (entry.checked && checked.size() < 99)
            checked.push_back(written);
        ++written;
    }
    ok = ok && WritePrivateProfileString("Main", "Total", std::to_string(written).c_str(), out);
    ok = ok && WritePrivateProfileString("Main", "Nodes", FormatCommaIntList(checked).c_str(), out);
    // After a failed write the replacement is not even attempted; either way the temporary is
    // removed and the album file stays as it was.
    if (!ok || !ReplaceFileWith(file, out))
        DeleteFileAt(out);
}

bool IsAlbumFileMissing(const SAlbumEntry& entry) { return !entry.path.empty() && !IsFile(entry.path); }

namespace {

// The caller must hold the file lock. A missing file also answers true, so one test covers both
// reasons for refusing to append.
bool IsInAudioAlbumFileLocked(const std::string& path, const char* file)
{
    if (!IsFile(path))
        return true;
    int total = 0;
    for (const SAlbumFileEntry& stored : ReadAlbumFile(file, 0, &total))
        if (SameFile(stored.path, path))
            return true;
    return false;
}

} // namespace

bool IsInAudioAlbumFile(const std::string& path, const std::string& cfgPath)
{
    std::lock_guard<std::mutex> guard(g_albumFileLock);
    return IsInAudioAlbumFileLocked(path, cfgPath.c_str());
}

bool AddAudioAlbumEntry(const std::string& cfgPath, const std::string& path, std::uint32_t duration,
                        std::uint32_t frequency)
{
    if (cfgPath.empty())
        return false;
    {
        // An early look that spares the probe for files already listed. The lock is released at
        // the end of this block.
        std::lock_guard<std::mutex> guard(g_albumFileLock);
        if (IsInAudioAlbumFileLocked(path, cfgPath.c_str()))
            return false;
    }
    // Probing opens the file with a decoder: not under the lock.
    if (duration == 0 || frequency == 0) {
        std::uint32_t rate = 0;
        const std::uint32_t probed = Probe(path, &rate);
        // Only the value that was left at 0 is filled in: a given length of 180000 with frequency
        // 0 keeps its length and takes the probed rate.
        if (duration == 0)
            duration = probed;
        if (frequency == 0)
            frequency = rate;
    }
    if (duration == 0)
        return false;
    std::lock_guard<std::mutex> guard(g_albumFileLock);
    const char* file = cfgPath.c_str();
    // Asked again because the lock was free during the probe, and another thread may have appended
    // the same file by now.
    if (IsInAudioAlbumFileLocked(path, file))
        return false;
    std::error_code error;
    // Makes a read-only album file writable for its owner. The error is ignored, as the file may
    // not exist yet.
    std::filesystem::permissions(cfgPath, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, error);
    const int total = std::clamp(GetPrivateProfileInt("Main", "Total", 0, file), 0, kMostAudioEntries);
    // Readers clamp the total to this limit, so a section appended beyond it would never be read.
    if (total >= kMostAudioEntries)
        return false;
    const std::string section = "Audio" + std::to_string(total);
    WritePrivateProfileString(section.c_str(), "Path", path.c_str(), file);
    WritePrivateProfileString(section.c_str(), "Duration", std::to_string(duration).c_str(), file);
    WritePrivateProfileString(section.c_str(), "Frequency", std::to_string(frequency).c_str(), file);
    // The total is raised last, as a section counts only when its number lies below it. If this
    // write fails, the next append reuses the same section number.
    return WritePrivateProfileString("Main", "Total", std::to_string(total + 1).c_str(), file) != FALSE;
}
