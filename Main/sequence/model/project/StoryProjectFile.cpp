/*
 * Turns a storyboard into the bytes of a project file and back. Composing reserves a header and a
 * track index, appends fixed-size clip records with their caption lines, fills in the index as
 * each track ends, and may add a song list at the tail. Parsing walks the same layout from front
 * to back through a bounds-checked cursor and rebuilds the clips, then the transitions that refer
 * to them by index. Saving composes fully in memory before it writes; loading parses into a
 * separate timeline and swaps it in on success, so a damaged file leaves the open storyboard as it
 * was.
 */
#include "Main/sequence/model/project/StoryProjectFile.h"

#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ClipMedia.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/model/timeline/CaptionCopy.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/core/io/PathFunctions.h"
#include "Platform/base/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

namespace {

constexpr char kMagic[5] = {'S', 'O', 'L', 'P', 'J'};
constexpr char kMusicMagic[5] = {'S', 'O', 'L', 'M', 'U'};
constexpr int kMusicHeaderSize = 11; // magic, version, song count
// Six 32-bit fields: kind, media id, start, length, reserved and volume. Each stored clip begins
// with them, whatever its kind.
constexpr int kCommonSize = 24;
// No storyboard comes near this; a larger file is not a project.
constexpr std::uint64_t kMaxProjectBytes = 64u << 20;
// Far beyond any storyboard one edits by hand; a damaged or hostile count stops here.
constexpr int kMostProjectClips = 20000;
constexpr int kMostProjectSongs = 10000; // as many as the audio album holds
// A day: no clip a storyboard plays comes near it, while a damaged length would have the music laid
// under it song after song for weeks.
constexpr std::uint32_t kLongestClipMs = 24u * 60 * 60 * 1000;

// ---- writing

void PutInt(std::string& out, std::size_t at, std::int32_t v)
{
    // Written byte by byte, lowest first, so the file does not depend on the machine's byte order:
    // 300 becomes 2C 01 00 00. The string must already be long enough, as nothing here extends it.
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        out[at + k] = static_cast<char>((u >> (8 * k)) & 0xFF);
}

void PutInt64(std::string& out, std::size_t at, std::int64_t v)
{
    const auto u = static_cast<std::uint64_t>(v);
    for (int k = 0; k < 8; ++k)
        out[at + k] = static_cast<char>((u >> (8 * k)) & 0xFF);
}

// The longest prefix below size bytes that does not cut a UTF-8 sequence.
std::size_t FittingBytes(const char* text, std::size_t size)
{
    std::size_t n = std::strlen(text);
    if (n < size)
        return n;
    // One byte is kept for the terminator, then the cut moves back over continuation bytes. For
    // "abé" (4 bytes) in a field of 4, n starts at 3, finds the second byte of é there, steps to 2
    // and keeps "ab".
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// Text into a zeroed field; false when it does not fit (paths must be whole).
bool PutText(std::string& out, std::size_t at, std::size_t size, const std::string& text, bool whole)
{
    // A text as long as the field is refused too, because the zero byte after it is what
    // CReader::Text looks for when the file is read. With whole unset the text is shortened
    // instead.
    if (whole && text.size() >= size)
        return false;
    const std::size_t n = FittingBytes(text.c_str(), size);
    std::memcpy(out.data() + at, text.data(), n);
    return true;
}

// The record must already be sized and zeroed. ParseStoryProject reads these six fields at the
// same offsets, so a change here has to be made there as well.
void PutCommon(std::string& record, const CClip& c, std::int32_t mediaId)
{
    PutInt(record, 0, c.kind);
    PutInt(record, 4, mediaId);
    PutInt(record, 8, static_cast<std::int32_t>(c.start));
    PutInt(record, 12, static_cast<std::int32_t>(c.length));
    PutInt(record, 16, c.reserved);
    PutInt(record, 20, c.volume);
}

// Fills the 284-byte caption header at `at`; the number of lines to write.
int FillCaptionHeader(const CEffectHandle& caption, std::string& record, std::size_t at)
{
    const int category = CEffectHandle::GetEffectCategory(caption.GetEffect());
    // The file holds whole sizes: 12.7 is stored as 12 and comes back as 12.
    PutInt(record, at + 0, static_cast<std::int32_t>(std::trunc(caption.GetFontSize())));
    PutInt(record, at + 4, caption.GetAlignment());
    PutInt(record, at + 8, caption.GetFontStyle());
    PutInt(record, at + 12, static_cast<std::int32_t>(caption.GetBackColor()));
    PutInt(record, at + 16, static_cast<std::int32_t>(caption.GetTextColor()));
    if (std::unique_ptr<CFontFamily> family = caption.GetFontFamily())
        PutText(record, at + 20, kProjectPathSize, family->name, false);
    // The count is capped at the limit ReadCaptionHeader checks, so a caption with more slots
    // loses the surplus lines here rather than making the project unreadable.
    const int lines = category == 0 ? 1 : std::min(CaptionSlotCount(caption), CaptionLineLimit(category));
    PutInt(record, at + 280, lines);
    return lines;
}

// The lines follow their record as zero-padded fields of one size per caption category. A null
// text still takes up a field, which keeps the number of fields equal to the count in the header.
void AppendCaptionLines(std::string& out, const CEffectHandle& caption, int lines)
{
    const std::size_t size = static_cast<std::size_t>(CaptionLineSize(CEffectHandle::GetEffectCategory(caption.GetEffect())));
    for (int k = 0; k < lines; ++k) {
        std::string line(size, '\0');
        const char* text = caption.GetText(k);
        PutText(line, 0, size, text ? text : "", false);
        out += line;
    }
}

// ---- reading

class CReader
{
public:
    // The reader keeps a reference, so the bytes must outlive it.
    explicit CReader(const std::string& bytes) : m_bytes(bytes) {}
    // Comparing against the bytes left avoids forming m_pos + n, which could overflow; the first
    // test keeps the subtraction from wrapping once the position has been skipped past the end.
    bool Has(std::size_t n) const { return m_pos <= m_bytes.size() && m_bytes.size() - m_pos >= n; }
    std::size_t Pos() const { return m_pos; }
    void Skip(std::size_t n) { m_pos += n; }
    // There is no bounds check here: callers ask Has for the whole record first. Going through
    // unsigned char stops a byte of 0x80 or more from spreading its sign over the higher bytes.
    std::int32_t IntAt(std::size_t at) const
    {
        std::uint32_t u = 0;
        for (int k = 0; k < 4; ++k)
            u |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_bytes[at + k])) << (8 * k);
        return static_cast<std::int32_t>(u);
    }
    std::int32_t Int(std::size_t offset) const { return IntAt(m_pos + offset); }
    // A NUL-terminated text inside the field; false when the field holds no terminator.
    bool Text(std::size_t offset, std::size_t size, std::string& text) const
    {
        const char* begin = m_bytes.data() + m_pos + offset;
        const void* end = std::memchr(begin, 0, size);
        if (!end)
            return false;
        text.assign(begin, static_cast<const char*>(end));
        return true;
    }

private:
    const std::string& m_bytes;
    std::size_t m_pos = 0;
};

// Holds a caption's settings between two steps: they sit inside the clip's record, but can be
// applied only once the clip has been created and placed, by which time the reader has moved on to
// the lines.
struct SCaptionHeader
{
    std::int32_t size = 0, alignment = 0, style = 0, back = 0, text = 0, lines = 0;
    std::string family;
};

bool ReadCaptionHeader(const CReader& in, std::size_t offset, int effect, SCaptionHeader& h, std::string& error)
{
    h.size = in.Int(offset);
    h.alignment = in.Int(offset + 4);
    h.style = in.Int(offset + 8);
    h.back = in.Int(offset + 12);
    h.text = in.Int(offset + 16);
    h.lines = in.Int(offset + 280);
    if (!in.Text(offset + 20, kProjectPathSize, h.family)) {
        error = "a caption's font name runs past its field";
        return false;
    }
    const int category = CEffectHandle::GetEffectCategory(effect);
    // The count comes from the file and is multiplied by the line size later, so it is bounded
    // here. For category 2 at most 101 lines of 260 bytes can follow, 26260 bytes together.
    if (h.lines < 0 || h.lines > CaptionLineLimit(category)) {
        error = "a caption has more lines than its kind allows";
        return false;
    }
    return true;
}

// Reads the header's lines (into the caption when given); false when they run past the end or a
// line holds no terminator.
bool ReadCaptionLines(CReader& in, int effect, const SCaptionHeader& h, CEffectHandle* caption, std::string& error)
{
    const std::size_t size = static_cast<std::size_t>(CaptionLineSize(CEffectHandle::GetEffectCategory(effect)));
    // One test covers the whole block of lines, so the reads in the loop below stay inside the
    // bytes.
    if (!in.Has(size * static_cast<std::size_t>(h.lines))) {
        error = "the file ends inside a caption";
        return false;
    }
    if (caption) {
        caption->SetBackColor(static_cast<COLORREF>(h.back));
        CFontFamily family(h.family);
        // Where the font is not available the caption keeps the family it already has, and the
        // rest of its settings still apply.
        if (family.IsAvailable())
            caption->SetFontFamily(&family);
        caption->SetFontSize(static_cast<float>(h.size));
        caption->SetFontStyle(h.style);
        caption->SetAlignment(&h.alignment);
        caption->SetTextColor(static_cast<COLORREF>(h.text));
    }
    // Without a caption the loop still checks and skips the lines. The next record starts right
    // behind them, so a clip that was dropped must have its lines passed over too.
    for (int k = 0; k < h.lines; ++k) {
        std::string text;
        if (!in.Text(0, size, text)) {
            error = "a caption line runs past its field";
            return false;
        }
        if (caption)
            caption->SetText(text.c_str(), -1);
        in.Skip(size);
    }
    return true;
}

bool FileExists(const std::string& path)
{
    // The overload taking an error code reports an unreadable path as false instead of throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Why a clip's file cannot be used: a device, a fifo or a folder would be read for ever or not at
// all, and must be named as what it is.
std::string ClipFileProblem(const std::string& path, bool video)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (path.empty() || error || !std::filesystem::exists(status))
        return "the file is missing";
    if (std::filesystem::is_directory(status))
        return "is a folder, not a file";
    if (!std::filesystem::is_regular_file(status))
        return "is not a regular file (a device or a fifo)";
    return video ? "the video's length is unknown" : "the picture cannot be used";
}

// Clips named with their reason after a load; the count covers the rest.
constexpr std::size_t kNamedSkippedClips = 20;

// Why a project file was not read: the user chose it and must hear what is wrong with it.
std::string UnreadableReason(const char* path)
{
    // Taken before anything else, because the file system calls below may overwrite errno.
    const int error = errno;
    std::error_code code;
    if (!path || !std::filesystem::exists(path, code))
        return "the file is missing";
    if (!std::filesystem::is_regular_file(path, code))
        return "it is not a regular file";
    if (std::filesystem::file_size(path, code) > kMaxProjectBytes && !code)
        return "the file is larger than " + std::to_string(kMaxProjectBytes >> 20) + " MB";
    // If errno was not set, EIO stands in, so the message does not report success as the cause.
    return std::string("the file could not be read: ") + std::strerror(error ? error : EIO);
}

// The song list after the last record, when the file has one (bytes of another kind there are
// left alone); false with the reason when it is damaged.
bool ParseProjectMusic(const std::string& bytes, CReader& in, SProjectLoadResult& r)
{
    if (!in.Has(sizeof kMusicMagic) || std::memcmp(bytes.data() + in.Pos(), kMusicMagic, sizeof kMusicMagic) != 0)
        return true;
    if (!in.Has(kMusicHeaderSize)) {
        r.error = "the file ends inside its music list";
        return false;
    }
    // Two bytes hold the version, 1 then 0, and the song count follows at offset 7.
    // ComposeStoryProject writes the same values.
    if (static_cast<unsigned char>(bytes[in.Pos() + 5]) != 1 || bytes[in.Pos() + 6] != 0) {
        r.error = "the music list was written in an unknown version";
        return false;
    }
    const std::int32_t count = in.Int(7);
    if (count < 0 || count > kMostProjectSongs) {
        r.error = "the music list counts " + std::to_string(count) + " songs";
        return false;
    }
    in.Skip(kMusicHeaderSize);
    // The count is already bounded at this point, so the product cannot overflow, and the loop can
    // read each song without a further length test.
    if (!in.Has(static_cast<std::size_t>(count) * kProjectSongSize)) {
        r.error = "the file ends inside its music list";
        return false;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        SMusicRecord song;
        if (!in.Text(0, kProjectPathSize, song.path)) {
            r.error = "a song's path runs past its field";
            return false;
        }
        song.length = static_cast<std::uint32_t>(in.Int(kProjectPathSize));
        r.music.push_back(std::move(song));
        in.Skip(kProjectSongSize);
    }
    // Set for a list of zero songs as well. That tells LoadStoryProject that the project was saved
    // without music, which differs from a file that has no list.
    r.hasMusic = true;
    return true;
}

// The stored id, or -1 when the library no longer holds it.
std::int32_t CheckedMediaId(std::int32_t id)
{
    if (id < 0)
        return -1;
    // When there is no media service to ask, the stored id is kept unchecked.
    if (IClipMedia* media = ClipMedia(); media && media->GetFileStatus(id) == -1)
        return -1;
    return id;
}

} // namespace

// Writing and reading both take the field size from here. A different value would shift whatever
// follows a caption in files already saved.
int CaptionLineSize(int category) { return category == 2 ? 260 : 1024; }

// The largest number of lines per category, used as a cap when saving and as a test when loading.
// Category 1 allows 2 lines of 1024 bytes, 2048 in total.
int CaptionLineLimit(int category) { return category == 0 ? 1 : category == 1 ? 2 : 101; }

std::vector<SMusicRecord> ProjectMusicOf(const CStoryTimeline& timeline)
{
    return timeline.HasMusic() ? timeline.musicList : std::vector<SMusicRecord>{};
}

// Reserves header and index as zeros, appends the records behind them, and goes back to fill in
// the index once counts and offsets are known. On false the output holds a partial file and must
// not be used; SaveStoryProject drops it.
bool ComposeStoryProject(CStoryTimeline& timeline, std::string& out, std::string* error,
                         const std::vector<SMusicRecord>* music)
{
    out.assign(kProjectHeaderSize + kProjectIndexSize, '\0');
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    out[5] = 1;
    out[6] = 0;
    CClipList* main = timeline.GetTrack(kMainTrack);
    // A transition names its clips by their index; looked up, not counted along the track each time.
    std::unordered_map<const CClip*, std::int32_t> indexOf;
    if (main) {
        indexOf.reserve(static_cast<std::size_t>(main->GetCount()));
        std::int32_t n = 0;
        for (const auto& c : *main)
            indexOf.emplace(c.get(), n++);
    }
    // A clip that is not on the main track gives -1, the same value that stands for no neighbour.
    const auto mainIndex = [&](const CClip* c) {
        const auto it = indexOf.find(c);
        return it == indexOf.end() ? -1 : it->second;
    };
    int entries = 0;
    for (int track = 0; track < kMaxTracks; ++track) {
        CClipList* list = timeline.GetTrack(track);
        if (!list)
            continue;
        // Entries are numbered by the tracks found, not by track number, so a missing track leaves
        // no gap in the index.
        const std::size_t entry = kProjectHeaderSize + static_cast<std::size_t>(entries) * kProjectTrackEntrySize;
        // Taken before the track's first record is appended, so it points at that record, or at
        // the following track's data when this one stores nothing.
        const std::int64_t offset = static_cast<std::int64_t>(out.size());
        int count = 0;
        for (const auto& clip : *list) {
            CClip& c = *clip;
            std::string record;
            CEffectHandle* caption = nullptr;
            int lines = 0;
            // Writes the effect and caption types, -1 for none, and the caption header behind
            // them. The record must have its full size before this is called; caption and line
            // count are kept outside, since the lines are appended after the record.
            auto attachments = [&](std::size_t at) {
                CTransitionHolder* effect = c.GetPictureEffect();
                caption = c.GetCaption();
                PutInt(record, at, effect ? effect->GetType() : -1);
                PutInt(record, at + 4, caption ? caption->GetEffect() : -1);
                if (caption)
                    lines = FillCaptionHeader(*caption, record, at + 8);
            };
            std::string path;
            switch (c.kind) {
            case eClipVideo: {
                auto& video = static_cast<CItemClip&>(c);
                record.assign(kVideoRecordSize, '\0');
                int in = 0, played = 0;
                std::int32_t id = -1;
                if (CMpegVideoItem* item = video.GetItem()) {
                    item->GetRange(&in, &played);
                    id = item->mediaId;
                }
                PutCommon(record, c, id);
                path = video.GetPath();
                if (!PutText(record, 24, kProjectPathSize, path, true)) {
                    if (error)
                        *error = "the path of " + path + " is too long for a project file";
                    return false;
                }
                PutInt(record, 284, in);
                // A played range of 0 or below means the item runs to the end of its file, so the
                // clip's own length is stored as a definite number.
                PutInt(record, 288, played > 0 ? played : static_cast<std::int32_t>(c.length));
                attachments(292);
                break;
            }
            case eClipPicture: {
                auto& picture = static_cast<CImageClip&>(c);
                record.assign(kPictureRecordSize, '\0');
                PutCommon(record, c, picture.mediaId);
                path = picture.fileInfo.path;
                if (!PutText(record, 24, kProjectPathSize, path, true)) {
                    if (error)
                        *error = "the path of " + path + " is too long for a project file";
                    return false;
                }
                PutInt(record, 284, static_cast<std::int32_t>(picture.GetFrameInterval()));
                attachments(288);
                break;
            }
            case eClipText:
                record.assign(kTextRecordSize, '\0');
                PutCommon(record, c, 0);
                PutInt(record, 24, static_cast<std::int32_t>(c.GetFrameInterval()));
                attachments(28);
                break;
            case eClipTransition: {
                auto& t = static_cast<CTransitionClip&>(c);
                record.assign(kTransitionRecordSize, '\0');
                PutCommon(record, c, 0);
                PutInt(record, 24, t.GetType());
                // A transition between main clips 2 and 3 stores 2 and 3; a fade in before the
                // first clip stores -1 and 0.
                PutInt(record, 28, t.prev ? mainIndex(t.prev) : -1);
                PutInt(record, 32, t.next ? mainIndex(t.next) : -1);
                break;
            }
            default: continue; // music and empty clips are not stored
            }
            out += record;
            if (caption && lines > 0)
                AppendCaptionLines(out, *caption, lines);
            // Reached by stored clips alone, as the default case continues the loop. The reader
            // relies on this count to know where the track's records end.
            ++count;
        }
        // The entry takes 20 bytes: slot, the list's own track number, record count and a 64-bit
        // offset. ParseStoryProject uses the count at +8 and finds the records by walking them in
        // order.
        PutInt(out, entry, track);
        PutInt(out, entry + 4, list->GetTrack());
        PutInt(out, entry + 8, count);
        PutInt64(out, entry + 12, offset);
        ++entries;
    }
    PutInt(out, 7, entries);

    // The songs after every counted record, where a reader of the records alone never looks. A
    // storyboard without clips makes no movie and keeps the bare format; so does one saved with
    // no music named and none laid.
    if (!main || main->GetCount() == 0 || (!music && !timeline.HasMusic()))
        return true;
    // A list given by the caller wins over the timeline's music even when it is empty, so a
    // project can be saved with an explicit list of no songs.
    const std::vector<SMusicRecord> songs = music ? *music : ProjectMusicOf(timeline);
    if (songs.size() > static_cast<std::size_t>(kMostProjectSongs)) {
        if (error)
            *error = "the project has more than " + std::to_string(kMostProjectSongs) + " songs";
        return false;
    }
    // The block starts zeroed, which supplies the second version byte and the terminators of the
    // song paths.
    std::string block(kMusicHeaderSize + songs.size() * kProjectSongSize, '\0');
    std::memcpy(block.data(), kMusicMagic, sizeof kMusicMagic);
    block[5] = 1;
    PutInt(block, 7, static_cast<std::int32_t>(songs.size()));
    for (std::size_t k = 0; k < songs.size(); ++k) {
        const std::size_t at = kMusicHeaderSize + k * kProjectSongSize;
        if (!PutText(block, at, kProjectPathSize, songs[k].path, true)) {
            if (error)
                *error = "the path of " + songs[k].path + " is too long for a project file";
            return false;
        }
        PutInt(block, at + kProjectPathSize, static_cast<std::int32_t>(songs[k].length));
    }
    out += block;
    return true;
}

int SaveStoryProject(CStoryTimeline& timeline, const char* path, std::string* error,
                     const std::vector<SMusicRecord>* music)
{
    if (!path || !*path) {
        if (error)
            *error = "no file was named";
        return 0;
    }
    std::string bytes;
    // Composed completely before the disk is touched: a path that is too long ends the save here
    // and an existing project file stays as it is.
    if (!ComposeStoryProject(timeline, bytes, error, music))
        return 0;
    // Temporaries of saves killed before their rename have no other owner.
    RemoveStaleTempFiles(FolderOf(path).c_str());
    if (!WriteFileAtomically(path, bytes)) {
        if (error)
            *error = std::string("the file could not be written: ") + std::strerror(errno);
        return 0;
    }
    // Cleared after the write has succeeded, so a failed save still leaves the storyboard marked
    // as changed.
    timeline.modified = 0;
    return 1;
}

// Fills the given timeline as it reads and does not undo anything on failure, so the caller should
// pass one it can throw away, as LoadStoryProject does. Clips whose files cannot be used are
// counted and skipped; damage to the structure ends the parse with 0 and a reason.
int ParseStoryProject(const std::string& bytes, CStoryTimeline& into, SProjectLoadResult* result)
{
    SProjectLoadResult local;
    SProjectLoadResult& r = result ? *result : local;
    r = {};
    CReader in(bytes);
    if (!in.Has(kProjectHeaderSize + kProjectIndexSize)) {
        r.error = "the file is too short to be a project";
        return 0;
    }
    if (static_cast<unsigned char>(bytes[5]) != 1 || bytes[6] != 0) {
        r.error = "the project was written in an unknown version";
        return 0;
    }
    // The entry count is cut to the number of tracks, and negative record counts below become 0,
    // so damaged numbers cannot drive the loops.
    const int entries = std::clamp(in.Int(7), 0, kMaxTracks);
    std::vector<std::int32_t> counts;
    for (int e = 0; e < entries; ++e)
        counts.push_back(std::max(0, in.IntAt(kProjectHeaderSize + static_cast<std::size_t>(e) * kProjectTrackEntrySize + 8)));
    in.Skip(kProjectHeaderSize + kProjectIndexSize);
    // Counts the clips placed so far across the index entries. It is both the position for the
    // next one and the measure for the clip limit; skipped clips and transitions do not raise it.
    int running = 0;
    // Clips come before the transitions that join them, and neither reads a start.
    std::optional<CMediaSequence::CLayoutHold> hold(std::in_place, into);
    for (std::int32_t count : counts) {
        // A record is at least its common part: a count beyond the bytes left is cut to them.
        for (std::int32_t k = 0; k < count && in.Has(kCommonSize); ++k) {
            if (running >= kMostProjectClips) {
                r.error = "the project holds more than " + std::to_string(kMostProjectClips) + " clips";
                return 0;
            }
            const std::int32_t kind = in.Int(0);
            const std::int32_t storedId = in.Int(4);
            const std::uint32_t start = static_cast<std::uint32_t>(in.Int(8));
            const std::uint32_t length = static_cast<std::uint32_t>(in.Int(12));
            const std::int32_t reserved = in.Int(16);
            const std::int32_t volume = in.Int(20);
            std::size_t recordSize = 0, attachAt = 0;
            switch (kind) {
            case eClipVideo: recordSize = kVideoRecordSize, attachAt = 292; break;
            case eClipPicture: recordSize = kPictureRecordSize, attachAt = 288; break;
            case eClipText: recordSize = kTextRecordSize, attachAt = 28; break;
            case eClipTransition: recordSize = kTransitionRecordSize; break;
            default: in.Skip(kCommonSize); continue;
            }
            // The complete record must be there before its fixed offsets are read; the loop
            // condition has vouched for the common part alone.
            if (!in.Has(recordSize)) {
                r.error = "the file ends inside a clip";
                return 0;
            }
            if (length > kLongestClipMs) {
                r.error = "a clip lasts " + std::to_string(length) + " ms";
                return 0;
            }
            if (kind == eClipTransition) {
                const std::int32_t type = in.Int(24), before = in.Int(28), after = in.Int(32);
                in.Skip(recordSize);
                if (before < 0 && after < 0) {
                    r.error = "a transition joins no clips";
                    return 0;
                }
                if (type < 0)
                    continue;
                // A damaged file may name any clip: the slot after the last is the furthest there is.
                const long long at = before >= 0 ? static_cast<long long>(before) + 1 : after;
                // With a clip before it, index 2 gives slot 3; without one, the index of the clip
                // after it is the slot. The wider type lets 2147483647 + 1 be compared instead of
                // overflowing. A slot beyond the clips is dropped without an error.
                if (at <= into.GetClipCount())
                    into.InsertTransitionClip(type, static_cast<int>(at), length);
                continue;
            }
            const std::int32_t effectId = in.Int(attachAt);
            const std::int32_t captionId = in.Int(attachAt + 4);
            SCaptionHeader header;
            // Read while the cursor still stands at the record, and before the clip is made,
            // because the line count is needed even if the clip is then skipped.
            if (captionId >= 0 && !ReadCaptionHeader(in, attachAt + 8, captionId, header, r.error))
                return 0;
            std::string path;
            if (kind != eClipText && !in.Text(24, kProjectPathSize, path)) {
                r.error = "a clip's path runs past its field";
                return 0;
            }
            std::unique_ptr<CClip> clip;
            if (kind == eClipVideo) {
                const std::uint32_t inPoint = static_cast<std::uint32_t>(in.Int(284));
                // Unsigned on purpose: a stored -1 becomes 4294967295 and is cut to the clip's
                // length, as is a range longer than the clip.
                const std::uint32_t played = std::min(static_cast<std::uint32_t>(in.Int(288)), length);
                // An in-point above 0x7FFFFFFF was negative in the file and would turn negative
                // again in the cast below; such a clip is skipped.
                if (FileExists(path) && inPoint <= 0x7FFFFFFFu) {
                    auto video = std::make_unique<CItemClip>(path.c_str(), static_cast<int>(inPoint),
                                                             static_cast<int>(played));
                    if (video->IsValid()) {
                        video->GetItem()->mediaId = CheckedMediaId(storedId);
                        video->GetAttachments()->cutPiece = inPoint > 0 ? 1 : 0;
                        clip = std::move(video);
                    }
                }
            } else if (kind == eClipPicture) {
                if (FileExists(path)) {
                    auto picture = std::make_unique<CImageClip>(path.c_str());
                    picture->mediaId = CheckedMediaId(storedId);
                    clip = std::move(picture);
                }
            } else {
                // The card's picture is read where it is drawn: a copy in every clip of a project
                // made of title cards came to gigabytes.
                auto text = std::make_unique<CTextClip>();
                text->backgroundPath = into.textClipBackground;
                clip = std::move(text);
            }
            // Moves to the caption lines, if there are any. Both branches below must consume them
            // before the next record can be read.
            in.Skip(recordSize);
            if (!clip) {
                ++r.skipped;
                if (kind != eClipVideo)
                    r.onlyVideosSkipped = false;
                if (r.notUsed.size() < kNamedSkippedClips)
                    r.notUsed.push_back(path + ": " + ClipFileProblem(path, kind == eClipVideo));
                if (captionId >= 0 && !ReadCaptionLines(in, captionId, header, nullptr, r.error))
                    return 0;
                continue;
            }
            clip->start = kind == eClipText ? 0 : start;
            clip->length = length;
            clip->reserved = reserved;
            clip->volume = volume;
            const int at = into.InsertClip(std::move(clip), running);
            if (at < 0) {
                r.error = "a clip could not be placed";
                return 0;
            }
            ++running;
            if (effectId >= 0)
                into.AttachTransition(at, effectId);
            if (captionId >= 0) {
                auto caption = std::make_unique<CEffectHandle>(captionId);
                CClip* placed = into.GetClip(kMainTrack, at);
                // Timing comes from the clip as it stands on the track, after insertion, since
                // both its length and its frame interval are needed.
                caption->SetTiming(placed->length, placed->GetFrameInterval());
                if (!ReadCaptionLines(in, captionId, header, caption.get(), r.error))
                    return 0;
                into.AttachText(at, std::move(caption));
            }
        }
    }
    // Ends the layout hold before the length is updated. On the early returns above, the
    // optional's destructor ends it.
    hold.reset();
    // The reader now stands behind the last record it consumed, which is where ComposeStoryProject
    // puts the song list.
    if (!ParseProjectMusic(bytes, in, r))
        return 0;
    into.UpdateLength();
    into.modified = 0;
    into.musicRefill = 1;
    return 1;
}

int LoadStoryProject(CStoryTimeline& timeline, const char* path, SProjectLoadResult* result)
{
    SProjectLoadResult local;
    SProjectLoadResult& r = result ? *result : local;
    r = {};
    if (path)
        RemoveStaleTempFiles(FolderOf(path).c_str());
    std::string bytes;
    if (!path || !ReadWholeFile(path, bytes, kMaxProjectBytes)) {
        r.error = UnreadableReason(path);
        return 0;
    }
    // Parsed into a timeline of its own, so a failure halfway leaves the open one unchanged. The
    // title card background is copied first because the parser hands it to each text clip it
    // creates.
    CStoryTimeline loaded(kMaxTracks);
    loaded.textClipBackground = timeline.textClipBackground;
    if (!ParseStoryProject(bytes, loaded, &r))
        return 0;
    timeline.SwapContent(loaded);
    if (r.hasMusic) {
        // The project's own music, not the editor's list: the songs still there, laid as saved.
        // Each path is looked for once and named once, however often the list names it.
        std::vector<SMusicRecord> songs;
        std::map<std::string, bool> there;
        for (const SMusicRecord& song : r.music) {
            // For a list x, y, x with y missing, the disk is asked twice, y is reported once, and
            // x is laid twice in its saved order.
            auto [it, fresh] = there.try_emplace(song.path, false);
            if (fresh) {
                it->second = FileExists(song.path);
                if (!it->second)
                    r.missingSongs.push_back(song.path);
            }
            if (it->second)
                songs.push_back(song);
        }
        timeline.LayMusic(songs);
    }
    // Set after the music has been laid, so a freshly loaded project counts as unchanged. The
    // refill flag stays up only when the file brought no song list of its own.
    timeline.modified = 0;
    timeline.musicRefill = r.hasMusic ? 0 : 1;
    timeline.Seek(0);
    return 1;
}
