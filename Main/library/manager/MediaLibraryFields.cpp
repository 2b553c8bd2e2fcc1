// The field values a media takes from its file (type, dates, EXIF, IPTC, music tags, folder and
// event, import time, disc label) and the text of any field of any media.

#include "Main/library/manager/MediaLibrary.h"

#include "Main/core/codecs/MediaFormats.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/core/text/StringMap.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/items/MusicItem.h"
#include "Main/library/metadata/ExifInfo.h"
#include "Main/library/metadata/IptcInfo.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/tree/MediaTree.h"

#include "Platform/base/LanguageTexts.h"
#include "Platform/base/SystemTime.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Joins the two halves into one 64-bit count, so that times can be compared and tested for zero as
// plain numbers. The high half is widened before the shift; as a 32-bit value it would lose its
// bits.
std::uint64_t Ticks(const FILETIME& t)
{
    return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime;
}

// Zero is what readers leave for an unknown time; any other time the calendar can show is set
// (midnight on the first of a month included).
bool IsTimeSet(const FILETIME& time)
{
    SYSTEMTIME fields;
    // Zero needs its own test, because the conversion alone would take it for the first day of the
    // calendar.
    return Ticks(time) != 0 && FileTimeToSystemTime(&time, &fields);
}

// Gives the folder without a trailing slash, so that folder texts can be compared directly and
// LastName finds a name at the end. A null path gives an empty folder.
std::string ParentFolderOf(const char* path)
{
    std::string folder = path ? path : "";
    RemoveFileSpec(folder);
    // The size test keeps a lone "/" from being stripped to nothing.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string LastName(const std::string& folder)
{
    std::size_t slash = folder.find_last_of('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string UiText(LanguageModule* resource, unsigned id)
{
    // Starts as an empty string, so the function still returns valid text if the load writes
    // nothing.
    char buffer[256] = "";
    LoadString(resource, id, buffer, sizeof buffer);
    return buffer;
}

// The video and sound types whose type tag is found or added by name under its category; the
// pictures' names are those of the format table.
struct SFormatName
{
    // The high byte is the category and the low byte the subtype: 0x0120 is category 1, subtype
    // 0x20.
    int code;
    const char* name;
};
// Subtypes 0 and 1 are absent because SetTypeTag finds those tags by position, not by name.
constexpr SFormatName kFormatNames[] = {
    {0x0102, "WMV"}, {0x0103, "ASF"}, {0x0120, "MOV"}, {0x0121, "QT"}, {0x0202, "WMA"},
};

// The name of a type's tag under its category; null for none.
const char* TypeTagName(int code)
{
    if (code >> 8 == 0) {
        const SMediaFormat* format = PictureFormatOfType(code);
        return format ? format->typeTag : nullptr;
    }
    for (const SFormatName& format : kFormatNames)
        if (format.code == code)
            return format.name;
    return nullptr;
}

} // namespace

// Where two folders part: the length of the common folder (the parent for equal folders), 0 when
// they share none.
int CommonFolderPrefix(const char* a, const char* b)
{
    // "/a/bc" and "/a/bd" match up to the "b", but the last common slash is at 2, so the result is
    // 2 ("/a"), not a cut in the middle of a name.
    int i = 0;
    int lastSlash = 0;
    while (a[i] && b[i] && a[i] == b[i]) {
        if (a[i] == '/')
            lastSlash = i;
        ++i;
    }
    // One folder holds the other: for "/a" and "/a/b" the whole shorter text is common, giving 2.
    // Without these two tests the result would fall back to the slash before it.
    if (!a[i] && b[i] == '/')
        return i;
    if (!b[i] && a[i] == '/')
        return i;
    return lastSlash;
}

// Stores a tag in the field that plays the role. A tag outside 0 to 0xFFFE, such as the -1 of a
// failed search, clears the field, so callers that want to keep the old value must not call this
// with -1. The id is not checked here.
void CMediaLibrary::SetRole(MediaId id, int role, int tag)
{
    int field = g_fieldRoles[static_cast<std::size_t>(role)];
    std::uint16_t value = tag >= 0 && tag < 0xFFFF ? static_cast<std::uint16_t>(tag) : CMediaRecord::kNoValue;
    m_mediaTable->SetValues(id, 1, &field, &value);
    MarkDirty();
}

// Returns -1 for a null name or a missing field, which SetRole turns into "no value". Searching
// before adding lets the library be marked dirty here just when a tag is new.
int CMediaLibrary::FindOrAddTopTag(int field, const char* name)
{
    if (!name || !m_tags->GetField(field))
        return -1;
    int tag = m_tags->FindTag(field, name, -1);
    if (tag < 0) {
        tag = m_tags->FindOrAddTag(name, field, CTagTable::kNone);
        MarkDirty();
    }
    return tag;
}

// ---- dates and EXIF ----------------------------------------------------------------------------

void CMediaLibrary::SetDateAndExifFields(MediaId id, CMediaItem* item)
{
    CMediaRecord* record = m_mediaTable->GetRecord(id);
    if (!record || !item)
        return;
    const FILETIME& modified = record->info.modificationTime;
    const FILETIME& created = record->info.creationTime;
    // The file date is the earlier of creation and modification time when both are set, otherwise
    // the one that is set. A copy created on 10 May of a file modified on 3 May gets 3 May.
    FILETIME taken = created;
    if (IsTimeSet(modified))
        taken = IsTimeSet(created) && Ticks(created) <= Ticks(modified) ? created : modified;
    // The item gets the date as well as the record, because SetYearTag reads it from the item.
    // This method therefore has to run before SetYearTag.
    record->info.dateTaken = item->fileInfo.dateTaken = taken;
    MarkDirty();

    auto* picture = item->kind == eMediaPicture ? dynamic_cast<CImageItem*>(item) : nullptr;
    if (!picture || !picture->exif || !picture->exif->HasData())
        return;
    const CExifInfo& exif = *picture->exif;
    // Zeroed so that, if no date is filled in, the year 0 fails the range test below.
    SYSTEMTIME exifDate{};
    exif.GetDate(&exifDate);
    // The camera's date replaces the file date if its year is 1900 to 2099 and it is not later
    // than the file date. With a file date in 2020, a camera date in 2018 wins and one in 2022 is
    // ignored.
    FILETIME exifTime{};
    // An unset file date takes the camera's date whenever there is one.
    if (exifDate.wYear >= 1900 && exifDate.wYear <= 2099 && SystemTimeToFileTime(&exifDate, &exifTime) &&
        Ticks(exifTime) != 0 && (!IsTimeSet(taken) || Ticks(exifTime) <= Ticks(taken)))
        record->info.dateTaken = item->fileInfo.dateTaken = exifTime;

    std::string text;
    // The camera field gets a tag for every picture with EXIF data, using a fixed name when the
    // camera is not given.
    SetRole(id, kRoleCamera,
            FindOrAddTopTag(g_fieldRoles[kRoleCamera], exif.GetInfo(eExifCamera, text) ? text.c_str() : "Unknown camera"));
    const std::pair<int, int> values[] = {{eExifFocalLength, kRoleFocalLength}, {eExifExposureTime, kRoleExposure},
                                          {eExifFNumber, kRoleFNumber},         {eExifFlash, kRoleFlash},
                                          {eExifIsoSpeed, kRoleIso}};
    // A value the EXIF data lacks is skipped, which leaves the field as it was; passing -1 to
    // SetRole would clear it.
    for (auto [query, role] : values)
        if (exif.GetInfo(query, text))
            SetRole(id, role, FindOrAddTopTag(g_fieldRoles[static_cast<std::size_t>(role)], text.c_str()));
    // Camera and exposure values are taken regardless of this option; it governs just the
    // descriptive texts below.
    if (!(m_metaData & eMetaExifTexts))
        return;
    if (exif.GetInfo(eExifTitle, text))
        record->info.SetPropertyText(kPropertyTitle, text.c_str());
    // Subject and author become shared tags, while title, keywords and comment are stored as text
    // in the record itself.
    if (exif.GetInfo(eExifSubject, text))
        SetRole(id, kRoleSubject, FindOrAddTopTag(g_fieldRoles[kRoleSubject], text.c_str()));
    if (exif.GetInfo(eExifAuthor, text))
        SetRole(id, kRoleAuthor, FindOrAddTopTag(g_fieldRoles[kRoleAuthor], text.c_str()));
    if (exif.GetInfo(eExifKeywords, text))
        record->info.SetPropertyText(kPropertyKeywords, text.c_str());
    if (exif.GetInfo(eExifComment, text))
        record->info.SetPropertyText(kPropertyComment, text.c_str());
}

void CMediaLibrary::TakeIptc(MediaId id, CMediaItem* item)
{
    CMediaRecord* record = m_mediaTable->GetRecord(id);
    auto* picture = item && item->kind == eMediaPicture ? dynamic_cast<CImageItem*>(item) : nullptr;
    if (!record || !picture || !(m_metaData & eMetaKeepIptc) || !picture->iptc)
        return;
    // The data is moved, not copied, so whatever needs the item's IPTC must read it before this
    // call.
    record->info.SetIptc(std::move(picture->iptc));
    MarkDirty();
}

// ---- type, title, year, music ------------------------------------------------------------------

void CMediaLibrary::SetTypeTag(MediaId id, CMediaItem* item)
{
    if (!item || !m_mediaTable->GetRecord(id))
        return;
    // The code splits into category and subtype: 0x0101 takes the second child of category 1,
    // while 0x0120 is looked up by the name "MOV" below tag 1. Taking the first two by position
    // works even if those tags have been renamed.
    int code = item->format;
    int field = g_fieldRoles[kRoleMediaType];
    int tag = -1;
    int category = code >> 8;
    int subtype = code & 0xFF;
    if (code >= 0 && category <= 2 && subtype <= 1) {
        // The template's first two children of each category: BMP, JPEG, MPEG, AVI, WAV, MP3.
        tag = m_tags->GetNthChild(field, category, subtype);
    } else if (code >= 0 && category <= 2) {
        const char* name = TypeTagName(code);
        // The category number is also the index of the parent tag, which must exist before a child
        // can be added below it.
        if (name && m_tags->GetField(field) && m_tags->GetField(field)->GetTag(category)) {
            // FindOrAddTag does not tell a found tag from a new one here; a changed tag count
            // does.
            int before = m_tags->GetTagCount();
            tag = m_tags->FindOrAddTag(name, field, category);
            if (m_tags->GetTagCount() != before)
                MarkDirty();
        }
    }
    // Runs even when no tag was found: -1 then clears a type left from before.
    SetRole(id, kRoleMediaType, tag);
}

void CMediaLibrary::SetTypeTagForFormat(int format, MediaId id)
{
    // Other formats leave the type untouched, unlike SetTypeTag, which clears the field when it
    // finds no tag.
    if (format != 0x0000 && format != 0x0001 && format != 0x0100 && format != 0x0101)
        return;
    if (!m_mediaTable->GetRecord(id))
        return;
    SetRole(id, kRoleMediaType, m_tags->GetNthChild(g_fieldRoles[kRoleMediaType], format >> 8, format & 0xFF));
}

void CMediaLibrary::SetTitleFromFileName(MediaId id)
{
    CMediaRecord* record = m_mediaTable->GetRecord(id);
    if (!record || !(m_metaData & eMetaTitleFromName))
        return;
    // A title already present is kept, so sources that should win over the file name must set
    // theirs first.
    if (record->info.title && !record->info.title->empty())
        return;
    std::string name = FindFileName(record->info.path.c_str());
    RemoveExtension(name);
    record->info.title = name;
    MarkDirty();
}

// Works from the date taken held by the item, not the record, so SetDateAndExifFields has to fill
// it beforehand.
void CMediaLibrary::SetYearTag(MediaId id, CMediaItem* item)
{
    SYSTEMTIME date;
    // A media without a date gets no year (rather than the year the calendar starts).
    if (!item || !m_mediaTable->GetRecord(id) || !IsTimeSet(item->fileInfo.dateTaken) ||
        !FileTimeToSystemTime(&item->fileInfo.dateTaken, &date))
        return;
    char year[16];
    std::snprintf(year, sizeof year, "%d", date.wYear);
    SetRole(id, kRoleYear, FindOrAddTopTag(g_fieldRoles[kRoleYear], year));
}

void CMediaLibrary::SetMusicFields(MediaId id, CMediaItem* item)
{
    auto* music = item && item->kind == eMediaMusic ? dynamic_cast<CMusicItem*>(item) : nullptr;
    if (!music || !m_mediaTable->GetRecord(id))
        return;
    // An empty text leaves the field as it is, so a file without an album tag does not wipe an
    // album set earlier.
    auto topLevel = [&](int role, const std::string& text) {
        int field = g_fieldRoles[static_cast<std::size_t>(role)];
        if (text.empty() || !m_tags->GetField(field))
            return;
        int before = m_tags->GetTagCount();
        SetRole(id, role, m_tags->FindOrAddTag(text.c_str(), field, CTagTable::kNone));
        if (m_tags->GetTagCount() != before)
            MarkDirty();
    };
    topLevel(kRoleAuthor, music->artist);
    topLevel(kRoleAlbum, music->album);
    topLevel(kRoleGenre, music->genre);
    // atoi gives 0 for an empty or non-numeric text, which then fails the range test. The year
    // role is shared with SetYearTag, so whichever runs later decides the value.
    int year = std::atoi(music->year.c_str());
    if (year >= 1700 && year <= 2099)
        topLevel(kRoleYear, music->year);
}

// ---- import time, disc label, folder and event -------------------------------------------------

int CMediaLibrary::GetImportTimeTag()
{
    // The text stops at minutes, so imports within the same minute share a tag. Zero padding, as
    // in "2024-03-07 09:05", makes text order match time order.
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute);
    return FindOrAddTopTag(g_fieldRoles[kRoleImportTime], text);
}

void CMediaLibrary::SetImportTimeTag(MediaId id, int batchOpen)
{
    if (!m_mediaTable->GetRecord(id))
        return;
    // With a batch open the stored tag is reused, so its media share one import time even if the
    // minute changes. The tag must have been set before the first such call.
    if (!batchOpen)
        m_importTimeTag = GetImportTimeTag();
    SetRole(id, kRoleImportTime, m_importTimeTag);
}

void CMediaLibrary::SetDiscLabelTag(MediaId id, const char* label)
{
    if (!label || !m_mediaTable->GetRecord(id))
        return;
    // The last label and its tag are remembered, so a run of media from one disc searches the tags
    // once. Labels differing just in case count as the same disc.
    if (CaseBlindCompare(label, m_lastDiscLabel.c_str()) != 0) {
        m_lastDiscLabel = label;
        m_discLabelTag = FindOrAddTopTag(g_fieldRoles[kRoleDiscLabel], label);
    }
    SetRole(id, kRoleDiscLabel, m_discLabelTag);
}

void CMediaLibrary::SetFolderFields(MediaId id, const char* path, int makeEvent)
{
    if (!path || !m_mediaTable->GetRecord(id))
        return;
    // File names are case-sensitive here: two folders that differ in case are two folders.
    std::string folder = ParentFolderOf(path);
    // Media of one folder usually arrive in a row, so the tags of the last folder are kept. The
    // separate flag tells "no folder yet" from a folder whose text is empty.
    if (!m_hasLastFolder || folder != m_lastFolder) {
        m_lastFolder = folder;
        m_hasLastFolder = true;
        m_cachedFolderTag = GetFolderPathTag(path, folder.c_str());
        // The event is looked up on demand below; the reset keeps the previous folder's event from
        // being given to this one.
        m_cachedEventTag = -1;
    }
    if (makeEvent && m_cachedEventTag < 0)
        m_cachedEventTag = GetEventTag(folder.c_str());
    // A failed search leaves the field alone here, instead of letting SetRole clear it.
    if (m_cachedFolderTag >= 0)
        SetRole(id, kRoleFolderPath, m_cachedFolderTag);
    if (makeEvent && m_cachedEventTag >= 0)
        SetRole(id, kRoleEvent, m_cachedEventTag);
}

int CMediaLibrary::GetFolderPathTag(const char* path, const char* folder)
{
    const char* before = nullptr;
    const char* after = nullptr;
    // The path's neighbours in the path map supply the folders to compare with; without them there
    // is no tag.
    if (!path || !folder || !m_mediaTable->GetPathMap().Adjacent(path, &before, &after))
        return -1;
    std::string root;
    for (const char* neighbour : {before, after}) {
        if (!neighbour)
            continue;
        std::string other = ParentFolderOf(neighbour);
        std::string common(folder, static_cast<std::size_t>(CommonFolderPrefix(other.c_str(), folder)));
        while (!common.empty() && common.back() == '/')
            common.pop_back();
        // The longer common folder wins. For "/p/2020/rome" between media in "/p/cats" and
        // "/p/2020/oslo", the candidates are "/p" and "/p/2020", so the root is "/p/2020".
        if (common.size() > root.size())
            root = common;
    }
    int field = g_fieldRoles[kRoleFolderPath];
    int tag = -1;
    int moved = 0;
    // The shared folder is entered first, so that it exists as a tag of its own before the full
    // folder is added.
    if (!root.empty())
        tag = m_tags->FindOrAddPath(field, root.c_str(), '/', &moved);
    // Skipped when the folder is itself the root, whose tag is then the result. With an empty root
    // it also skips a bare "/".
    if (std::strlen(folder) > root.size() + 1)
        tag = m_tags->FindOrAddPath(field, folder, '/', &moved);
    if (moved)
        m_treeRebuild = 1;
    MarkDirty();
    return tag;
}

int CMediaLibrary::GetEventTag(const char* folder)
{
    std::string name = LastName(folder ? folder : "");
    std::string event = name;
    // The leading digit test keeps atoi from accepting a sign or a space as the start of a year.
    bool dated = name.size() >= 4 && std::isdigit(static_cast<unsigned char>(name[0]));
    int year = dated ? std::atoi(name.substr(0, 4).c_str()) : 0;
    if (year >= 1900 && year <= 2099) {
        std::size_t i = 4;
        int consumed = 0;
        // Skips the rest of a date after the year, at most 20 characters. The casts matter because
        // isdigit is undefined for negative char values, which non-ASCII names can produce.
        while (consumed < 20 && i < name.size() &&
               (std::isdigit(static_cast<unsigned char>(name[i])) || name[i] == ' ' || name[i] == '-' || name[i] == '_')) {
            ++i;
            ++consumed;
        }
        // "2019-07-14 Rome" skips 7 characters and gives "Rome". "2019 Rome" skips just 1, too few
        // for a month and day, and stays whole; so does "2019-07-14", which has nothing left after
        // the date.
        if (consumed >= 4 && i < name.size())
            event = name.substr(i);
    }
    int field = g_fieldRoles[kRoleEvent];
    if (event.empty() || !m_tags->GetField(field))
        return -1;
    int before = m_tags->GetTagCount();
    int tag = m_tags->FindOrAddTag(event.c_str(), field, CTagTable::kNone);
    if (m_tags->GetTagCount() != before)
        MarkDirty();
    return tag;
}

void CMediaLibrary::RebuildFolderTags()
{
    int field = g_fieldRoles[kRoleFolderPath];
    const CTagField* tags = m_tags->GetField(field);
    // Does its work only while the folder field has no top-level tag, so existing folder tags are
    // not duplicated.
    if (!tags || tags->firstTopLevel != CTagField::kNone)
        return;
    CStringMap& paths = m_mediaTable->GetPathMap();
    std::string previous;
    int tag = -1;
    const char* path = nullptr;
    // The end of the map is signalled by a null path, not by the id.
    for (int id = paths.First(&path); path; id = paths.Next(&path)) {
        std::string name = LastName(ParentFolderOf(path));
        // Consecutive paths with the same last folder name share one tag. These tags are flat and
        // carry just that name, unlike the nested ones of GetFolderPathTag.
        if (tag < 0 || CaseBlindCompare(name.c_str(), previous.c_str()) != 0) {
            tag = m_tags->AddTag(field, CTagTable::kNone, -1, name.c_str());
            previous = name;
        }
        SetRole(id, kRoleFolderPath, tag);
    }
}

// ---- field texts -------------------------------------------------------------------------------

int CMediaLibrary::GetFieldText(MediaId id, int field, int flag, std::string& out, int* tag)
{
    // Cleared first, so the text is empty on each early return. The result is 0 when the record,
    // value or field is missing.
    out.clear();
    int video = -1;
    int sceneNumber = -1;
    bool scene = SplitVideoSceneId(id, &video, &sceneNumber);
    if (!scene || (field != kPropertyTaken && field != kPropertyLength)) {
        // A scene has its own text for just the start and the length; other fields come from its
        // video.
        MediaId media = scene ? video : id;
        const CMediaRecord* record = m_mediaTable->GetRecord(media);
        if (!record)
            return 0;
        if (field >= 0 && field < CTagTable::kMaxFields) {
            int value = m_mediaTable->GetValue(media, field);
            if (value < 0 || value == CMediaRecord::kNoValue)
                return 0;
            if (tag)
                *tag = value;
            const char* name = m_tags->GetTagName(field, value);
            out = name ? name : "";
            return 1;
        }
        if (field >= kFirstPropertyField && field <= kLastPropertyField) {
            int argument = flag;
            if (field == kPropertyAge) {
                // For the age, the caller's flag is replaced by the packed birth date: day in the
                // low 5 bits, month in the next 4, then years since 1700. 15 March 1980 gives 280
                // * 512 + 3 * 32 + 15 = 143471. Without a chosen person it stays 0.
                argument = 0;
                if (const CAgeEntry* person = m_tree->GetAgePerson())
                    argument = (person->birthDate.wYear - 1700) << 9 | person->birthDate.wMonth << 5 |
                               person->birthDate.wDay;
            }
            record->info.GetPropertyText(field, out, argument, m_resource);
            return 1;
        }
        return 0;
    }

    CSceneManager* manager = OpenSceneVideo(video);
    const CSceneRecord* record = manager ? manager->GetScene(-1, sceneNumber, false) : nullptr;
    // A scene that cannot be found still returns 1, with an empty text.
    if (!record)
        return 1;
    if (field == kPropertyTaken) {
        int hours = 0, minutes = 0, seconds = 0;
        // For a scene, "taken" is its start within the video, not a calendar date. A negative
        // start is raised to 0 first, since the cast to unsigned would make it huge.
        SplitDuration(static_cast<unsigned>(std::max(0, record->start)), &hours, &minutes, &seconds);
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
        out = text;
        return 1;
    }
    // Rounds up to whole seconds, so a length of 1 shows as 1 second, not 0. The 64-bit type keeps
    // the addition from overflowing.
    std::int64_t totalSeconds = (std::max<std::int64_t>(0, record->length) + 999) / 1000;
    std::int64_t hours = totalSeconds / 3600;
    std::int64_t minutes = totalSeconds / 60 % 60;
    std::int64_t seconds = totalSeconds % 60;
    if (flag > 0)
        out = UiText(m_resource, 12183) + ":  ";
    char text[128];
    // From an hour on, hours are folded into minutes: 3725 seconds give 62 and 5. Shorter lengths
    // are shown in seconds alone, so 754 stays 754.
    if (hours)
        std::snprintf(text, sizeof text, "%lld %s %lld %s", static_cast<long long>(hours * 60 + minutes),
                      UiText(m_resource, 12187).c_str(), static_cast<long long>(seconds), UiText(m_resource, 12188).c_str());
    else
        std::snprintf(text, sizeof text, "%lld %s", static_cast<long long>(minutes * 60 + seconds),
                      UiText(m_resource, 12188).c_str());
    out += text;
    return 1;
}

CSceneManager* CMediaLibrary::OpenSceneVideo(int mediaIndex)
{
    if (mediaIndex < 0)
        return nullptr;
    // The first manager is used if it already has this video; otherwise the second one is switched
    // to it, which leaves the first one's video in place. A pointer kept from an earlier call may
    // thus show another video afterwards. The library owns both managers, so callers must not
    // delete the result.
    CSceneManager* manager = m_sceneManagers[0]->GetOpenMedia() == mediaIndex ? m_sceneManagers[0].get()
                                                                               : m_sceneManagers[1].get();
    manager->OpenMedia(mediaIndex);
    return manager;
}
