/*
 * Keeps the scenes of one open video in memory, backed by an index file and a picture store that
 * share the video's media index. OpenMedia sets up the paths, the store and the list together and
 * Forget drops them together, so the other methods act on whichever video is open. A scene's
 * picture moves from memory into the store, and the index keeps only the number the store gave it.
 * DetectVideoScenes drives the rest: it opens the video, adds scenes as the detector finds them,
 * corrects the last end and saves.
 */
#include "Main/library/scenes/SceneManager.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/scenes/SceneDetector.h"
#include "Main/library/stores/ThumbnailRecord.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Platform/base/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kStorePageBits = 12;
// The four 32-bit fields AppendScene writes. LoadIndex bounds its counts with this, so it must
// change together with the record layout.
constexpr int kRecordBytes = 16;
// Nineteen one bits: the largest media index, and also the mask that takes it back out of an id.
constexpr int kMaxMediaIndex = 0x7FFFF;
constexpr int kSceneNumberShift = 19;
constexpr std::uint32_t kSceneIdFlag = 0x80000000u;
// Index files hold a handful of scenes per minute of video; anything near this is damage.
constexpr std::int64_t kMaxIndexBytes = 64 << 20;

// Lowest byte first whatever the machine's byte order: 258 becomes 02 01 00 00. The shifts work on
// the unsigned value, so negative numbers keep their bit pattern.
void AppendI32(std::string& out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    out.append(bytes, 4);
}

// The field order has to match CIndexCursor::ReadScene.
void AppendScene(std::string& out, const CSceneRecord& scene)
{
    AppendI32(out, scene.start);
    AppendI32(out, scene.length);
    AppendI32(out, scene.pictureOffset);
    AppendI32(out, scene.thumbnailNumber);
}

// A bounds-checked reader over the index file's bytes.
class CIndexCursor
{
public:
    // Only a reference is kept, so the string must outlive the cursor.
    explicit CIndexCursor(const std::string& bytes) : m_bytes(bytes) {}
    std::size_t Remaining() const { return m_bytes.size() - m_pos; }
    bool ReadI32(std::int32_t* value)
    {
        // A short tail leaves both the position and the caller's value untouched.
        if (Remaining() < 4)
            return false;
        // Read as unsigned, since a plain char above 127 could be sign-extended and spill ones
        // into the higher bytes.
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_pos);
        *value = static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        m_pos += 4;
        return true;
    }
    // Null when the bytes run out inside the record.
    std::unique_ptr<CSceneRecord> ReadScene()
    {
        auto scene = std::make_unique<CSceneRecord>();
        if (!ReadI32(&scene->start) || !ReadI32(&scene->length) || !ReadI32(&scene->pictureOffset) ||
            !ReadI32(&scene->thumbnailNumber))
            return nullptr;
        return scene;
    }

private:
    const std::string& m_bytes;
    std::size_t m_pos = 0;
};

// A picture the scene record writes without taking it over.
void StoreBorrowed(CThumbnailStore* store, CSceneRecord* scene, CImageBase* picture)
{
    // The scene's own picture steps aside while the store writes the borrowed one through the
    // record, and comes back afterwards.
    std::unique_ptr<CImageBase> own = std::move(scene->picture);
    scene->picture.reset(picture);
    scene->ownsPicture = 0;
    scene->thumbnailNumber = store->Add(scene);
    // Let go before the own picture is put back; the assignment would otherwise delete the
    // caller's picture.
    scene->picture.release();
    scene->ownsPicture = 1;
    scene->picture = std::move(own);
}

} // namespace

// ---- Scene ids ---------------------------------------------------------------------------------------

MediaId MakeVideoSceneId(int mediaIndex, int sceneNumber)
{
    if (mediaIndex < 0 || mediaIndex > kMaxMediaIndex || sceneNumber < 0 || sceneNumber >= CSceneManager::kMaxSceneNumbers)
        return -1;
    // Media 5, scene 3: 3 << 19 is 0x180000, and with the flag and the index the id is 0x80180005.
    const std::uint32_t bits =
        kSceneIdFlag | static_cast<std::uint32_t>(sceneNumber) << kSceneNumberShift | static_cast<std::uint32_t>(mediaIndex);
    // Every bit set is the id of no media at all; that one scene cannot be named.
    if (bits == 0xFFFFFFFFu)
        return -1;
    return static_cast<MediaId>(bits);
}

bool SplitVideoSceneId(MediaId id, int* mediaIndex, int* sceneNumber)
{
    // The flag is the sign bit, so a scene id is negative; -1 is negative too but stands for no
    // media.
    if (id >= 0 || id == -1)
        return false;
    const auto bits = static_cast<std::uint32_t>(id);
    if (mediaIndex)
        *mediaIndex = static_cast<int>(bits & kMaxMediaIndex);
    // After the shift the flag sits just above the twelve number bits, and the mask drops it:
    // 0x80180005 gives 0x1003, then 3.
    if (sceneNumber)
        *sceneNumber = static_cast<int>((bits >> kSceneNumberShift) & 0xFFF);
    return true;
}

// ---- Scene record ------------------------------------------------------------------------------------

CSceneRecord::CSceneRecord() = default;

// The thumbnail number stays -1 until the picture is stored. If the colour conversion fails, the
// scene is still made, only without a picture.
CSceneRecord::CSceneRecord(const CVideoScene& detected)
{
    start = detected.start;
    length = detected.length;
    CImageBase* source = detected.picture.get();
    if (!source)
        return;
    if (source->kind == eImageYuv) {
        auto rgb = std::make_unique<CRasterImage>(source->width, source->height, 24);
        if (rgb->pixels && ConvertYuvToRgb(CCpuInfo().level, rgb.get(), static_cast<CYUV*>(source)))
            picture = std::move(rgb);
    } else {
        picture = CloneImage(source);
    }
}

CSceneRecord::~CSceneRecord()
{
    // The unique_ptr would delete whatever it still holds, so a borrowed picture is released
    // first.
    if (!ownsPicture)
        picture.release();
}

int CSceneRecord::ReadThumbnail(CByteStream* stream)
{
    std::unique_ptr<CRasterImage> read = ReadImageRecordFromStream(stream);
    // A failed read leaves the picture the scene had.
    if (!read)
        return 0;
    picture = std::move(read);
    return 1;
}

int CSceneRecord::WriteThumbnail(CByteStream* stream)
{
    return WriteRgbImageRecord(picture.get(), stream);
}

// ---- Opening, loading and saving ---------------------------------------------------------------------

CSceneManager::CSceneManager(const char* folder) : m_folder(folder ? folder : "") {}

CSceneManager::~CSceneManager()
{
    Close();
}

std::string CSceneManager::IndexPath(int mediaIndex) const
{
    char name[32];
    // Four digits are a minimum: 7 gives idx0007.cfg, 123456 gives idx123456.cfg.
    std::snprintf(name, sizeof name, "/idx%04d.cfg", mediaIndex);
    return m_folder + name;
}

// A base name without extension; DeleteVideoScenes builds the names of the store's files from it.
std::string CSceneManager::StorePath(int mediaIndex) const
{
    char name[32];
    std::snprintf(name, sizeof name, "/scene%04d", mediaIndex);
    return m_folder + name;
}

int CSceneManager::OpenMedia(int mediaIndex)
{
    // The store is checked as well as the number. After Flush(true) the number is -1 while the
    // store still exists, so the next call reloads the video.
    if (mediaIndex == m_openMedia && m_store)
        return 1;
    // Has to come before the new values are set, because closing resets the media index and clears
    // the index path.
    Close();
    m_openMedia = mediaIndex;
    m_indexPath = IndexPath(mediaIndex);
    m_store = std::make_unique<CThumbnailStore>(StorePath(mediaIndex).c_str(), false, false, kStorePageBits, false);
    m_store->SetWriteGate(m_writeGate);
    // The result is not needed: without a readable index the list is simply empty.
    LoadIndex();
    return 1;
}

void CSceneManager::SetWriteGate(std::function<bool()> gate)
{
    m_writeGate = std::move(gate);
    if (m_store)
        m_store->SetWriteGate(m_writeGate);
}

int CSceneManager::LoadIndex()
{
    // Emptied before anything can fail, so no scenes of the previous video survive a failed load.
    m_groups.clear();
    std::string bytes;
    if (m_indexPath.empty() || !ReadWholeFile(m_indexPath.c_str(), bytes, kMaxIndexBytes))
        return 0;
    CIndexCursor cursor(bytes);
    // The count is checked against the bytes left before memory is reserved for it. A file of 48
    // bytes has 40 after these two numbers, room for 2 groups of 20, so a count of 3 is refused.
    std::int32_t version = 0, count = 0;
    // Every group takes at least a scene record and its sub-scene count.
    if (!cursor.ReadI32(&version) || !cursor.ReadI32(&count) || count < 0 ||
        static_cast<std::size_t>(count) > cursor.Remaining() / (kRecordBytes + 4))
        return 0;
    // Built aside and moved in only once the whole file has parsed; damage halfway leaves an empty
    // list, not part of one.
    std::vector<SGroup> groups;
    groups.reserve(static_cast<std::size_t>(count));
    for (int g = 0; g < count; ++g) {
        SGroup group;
        std::int32_t subCount = 0;
        group.head = cursor.ReadScene();
        if (!group.head || !cursor.ReadI32(&subCount) || subCount < 0 ||
            static_cast<std::size_t>(subCount) > cursor.Remaining() / kRecordBytes)
            return 0;
        // The check above made sure that the bytes for all sub-scenes are there, so no null record
        // gets into the list.
        for (int s = 0; s < subCount; ++s)
            group.subScenes.push_back(cursor.ReadScene());
        groups.push_back(std::move(group));
    }
    // Kept as read and written back by SaveIndex.
    indexVersion = version;
    m_groups = std::move(groups);
    return 1;
}

int CSceneManager::SaveIndex()
{
    if (m_indexPath.empty() || (m_writeGate && !m_writeGate()))
        return 0;
    std::string bytes;
    AppendI32(bytes, indexVersion);
    AppendI32(bytes, static_cast<std::int32_t>(m_groups.size()));
    for (const SGroup& group : m_groups) {
        AppendScene(bytes, *group.head);
        AppendI32(bytes, static_cast<std::int32_t>(group.subScenes.size()));
        for (const auto& scene : group.subScenes)
            AppendScene(bytes, *scene);
    }
    // The pictures the index names go to their files first, so the two never disagree on disk.
    if (m_store)
        m_store->Flush();
    ClearReadOnly(m_indexPath.c_str());
    return WriteFileAtomically(m_indexPath.c_str(), bytes) ? 1 : 0;
}

// ---- Scenes ----------------------------------------------------------------------------------------

CSceneRecord* CSceneManager::GetScene(int group, int index, bool loadPicture)
{
    CSceneRecord* scene = nullptr;
    if (group == -1) {
        if (index >= 0 && index < static_cast<int>(m_groups.size()))
            scene = m_groups[static_cast<std::size_t>(index)].head.get();
    } else if (group >= 0 && group < static_cast<int>(m_groups.size())) {
        const auto& subs = m_groups[static_cast<std::size_t>(group)].subScenes;
        if (index >= 0 && index < static_cast<int>(subs.size()))
            scene = subs[static_cast<std::size_t>(index)].get();
    }
    // A negative number means that nothing was stored yet, so there is nothing to read; a picture
    // already in memory is used as it is.
    if (scene && loadPicture && !scene->picture && m_store && scene->thumbnailNumber >= 0)
        m_store->Get(scene->thumbnailNumber, scene);
    return scene;
}

int CSceneManager::GetSceneCount(int group) const
{
    if (group == -1)
        return static_cast<int>(m_groups.size());
    if (group >= 0 && group < static_cast<int>(m_groups.size()))
        return static_cast<int>(m_groups[static_cast<std::size_t>(group)].subScenes.size());
    return 0;
}

int CSceneManager::SceneLimit() const
{
    // Every top-level scene needs an id of its own; past the last addressable number none is added.
    int limit = 0;
    // Usually ends at 4096. Media index 0x7FFFF stops at 4095, as its last id would be -1, and
    // with no video open the limit is 0, so no top-level scene can be added.
    while (limit < kMaxSceneNumbers && MakeVideoSceneId(m_openMedia, limit) != -1)
        ++limit;
    return limit;
}

void CSceneManager::StorePicture(CSceneRecord* scene)
{
    // A picture in memory is a pending one. Scenes without one keep their number, and without a
    // store the picture stays pending.
    if (!scene->picture || !m_store)
        return;
    scene->thumbnailNumber = m_store->Add(scene);
    scene->picture.reset();
}

// Call this before the group is erased: the store numbers live only in its records.
void CSceneManager::RemovePictures(const SGroup& group)
{
    if (!m_store)
        return;
    m_store->Remove(group.head->thumbnailNumber);
    for (const auto& scene : group.subScenes)
        m_store->Remove(scene->thumbnailNumber);
}

int CSceneManager::AddScene(int group, const CVideoScene& detected)
{
    if (group == -1) {
        // A scene's position in the list is its scene number, so the list may not outgrow the ids.
        if (static_cast<int>(m_groups.size()) >= SceneLimit())
            return -1;
        SGroup added;
        added.head = std::make_unique<CSceneRecord>(detected);
        StorePicture(added.head.get());
        m_groups.push_back(std::move(added));
        return static_cast<int>(m_groups.size()) - 1;
    }
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return -1;
    // Sub-scenes get no id of their own, so the limit does not apply to them.
    auto& subs = m_groups[static_cast<std::size_t>(group)].subScenes;
    subs.push_back(std::make_unique<CSceneRecord>(detected));
    return static_cast<int>(subs.size()) - 1;
}

void CSceneManager::SetSceneEnd(int group, int index, int endTime)
{
    // Calls for a sub-scene change nothing.
    if (CSceneRecord* scene = group == -1 ? GetScene(-1, index, false) : nullptr)
        scene->length = endTime - scene->start;
}

void CSceneManager::StorePending(int group)
{
    if (group == -1) {
        for (SGroup& g : m_groups)
            StorePicture(g.head.get());
    } else if (group >= 0 && group < static_cast<int>(m_groups.size())) {
        for (auto& scene : m_groups[static_cast<std::size_t>(group)].subScenes)
            StorePicture(scene.get());
    }
    SaveIndex();
}

int CSceneManager::SplitScene(const char* path, int group, int index, int offset)
{
    CSceneRecord* scene = group == -1 ? GetScene(-1, index, false) : GetScene(group, index, false);
    // Both parts must keep a positive length, so a cut at either end of the scene is refused.
    if (!scene || offset <= 0 || offset >= scene->length)
        return -1;
    if (group == -1 && static_cast<int>(m_groups.size()) >= SceneLimit())
        return -1;
    // A scene from 10000 lasting 6000, cut at 2000, becomes 10000 for 2000 and 12000 for 4000. The
    // new length is taken before the old one is overwritten.
    auto added = std::make_unique<CSceneRecord>();
    added->start = scene->start + offset;
    added->length = scene->length - offset;
    scene->length = offset;
    // May be null; the new scene then stays without a picture and its number remains -1.
    added->picture = GrabFrame(path, added->start);
    StorePicture(added.get());
    // Top-level scenes after this position move up by one, so ids made for them earlier now name
    // their neighbours.
    const auto at = static_cast<std::size_t>(index) + 1;
    if (group == -1) {
        SGroup inserted;
        inserted.head = std::move(added);
        m_groups.insert(m_groups.begin() + static_cast<std::ptrdiff_t>(at), std::move(inserted));
    } else {
        auto& subs = m_groups[static_cast<std::size_t>(group)].subScenes;
        subs.insert(subs.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
    }
    SaveIndex();
    return static_cast<int>(at);
}

void CSceneManager::MergeScenes(const char*, int index, int count)
{
    if (index < 0 || count < 2 || index + count > static_cast<int>(m_groups.size()))
        return;
    CSceneRecord* first = m_groups[static_cast<std::size_t>(index)].head.get();
    const CSceneRecord* last = m_groups[static_cast<std::size_t>(index + count - 1)].head.get();
    // Measured from start to end, so gaps between the scenes are included: starts 0 and 9000, the
    // last one lasting 3000, give 12000.
    first->length = last->start + last->length - first->start;
    const auto from = m_groups.begin() + index + 1;
    const auto to = m_groups.begin() + index + count;
    for (auto it = from; it != to; ++it)
        RemovePictures(*it);
    m_groups.erase(from, to);
    SaveIndex();
}

void CSceneManager::RemoveScene(int index)
{
    if (index < 0 || index >= static_cast<int>(m_groups.size()))
        return;
    RemovePictures(m_groups[static_cast<std::size_t>(index)]);
    m_groups.erase(m_groups.begin() + index);
    SaveIndex();
}

void CSceneManager::ReplaceThumbnail(int index, CImageBase* picture, int pictureOffset)
{
    CSceneRecord* scene = GetScene(-1, index, false);
    if (!scene || !picture || !m_store)
        return;
    // Must come first, since storing the new picture overwrites the old number.
    m_store->Remove(scene->thumbnailNumber);
    StoreBorrowed(m_store.get(), scene, picture);
    scene->pictureOffset = pictureOffset;
    SaveIndex();
}

int CSceneManager::IsSceneSelected(int sceneNumber) const
{
    if (sceneNumber < 0 || sceneNumber >= static_cast<int>(m_groups.size()))
        return 0;
    return m_groups[static_cast<std::size_t>(sceneNumber)].head->selected;
}

// The mark belongs to the record, so it follows the scene when others are inserted or removed, and
// is lost when the video is loaded again.
void CSceneManager::SetSceneSelected(int sceneNumber, int mark)
{
    if (sceneNumber >= 0 && sceneNumber < static_cast<int>(m_groups.size()))
        m_groups[static_cast<std::size_t>(sceneNumber)].head->selected = mark;
}

std::unique_ptr<CImageBase> CSceneManager::GrabFrame(const char* path, int time)
{
    // The item of the file's own type, so that every kind of video gets its scene pictures.
    std::unique_ptr<CMediaItem> item = CreateMediaItem(path, time, -1);
    auto* video = dynamic_cast<CMpegVideoItem*>(item.get());
    if (!video || !video->MakeStartThumbnail())
        return nullptr;
    // Moved out because the item is destroyed on return.
    return std::move(video->thumbnail);
}

// ---- Store and files -------------------------------------------------------------------------------

void CSceneManager::Flush(bool forget)
{
    if (m_store)
        m_store->Flush();
    // Only the number is reset; the store and the scenes stay until the next OpenMedia or Close.
    if (forget)
        m_openMedia = -1;
}

void CSceneManager::Forget()
{
    if (m_store)
        m_store->Close();
    m_store.reset();
    m_groups.clear();
    m_openMedia = -1;
    // With the path empty, SaveIndex and LoadIndex do nothing but answer 0.
    m_indexPath.clear();
}

void CSceneManager::DeleteVideoScenes(int mediaIndex)
{
    if (m_writeGate && !m_writeGate())
        return;
    // Whichever video is open is let go, so that its store no longer holds files when the deleting
    // starts.
    Flush(true);
    Forget();
    const std::string store = StorePath(mediaIndex);
    CFileFinder pages;
    // Names are collected before any file goes, so the deletions cannot disturb the running
    // search.
    std::vector<std::string> doomed{IndexPath(mediaIndex), store + ".tlb"};
    for (bool found = pages.First((store + "_*.tlb").c_str()); found; found = pages.Next())
        doomed.push_back(pages.Path());
    for (const std::string& file : doomed)
        if (PathExists(file.c_str()))
            DeleteFileAt(file.c_str());
}

void CSceneManager::DeleteAllScenes()
{
    if (m_writeGate && !m_writeGate())
        return;
    Flush(true);
    Forget();
    std::vector<std::string> doomed;
    CFileFinder finder;
    for (bool found = finder.First((m_folder + "/*").c_str()); found; found = finder.Next())
        if (!finder.IsFolder())
            doomed.push_back(finder.Path());
    for (const std::string& file : doomed)
        DeleteFileAt(file.c_str());
}

void CSceneManager::Close()
{
    Forget();
}

// ---- Detection -------------------------------------------------------------------------------------

int DetectVideoScenes(CSceneManager& manager, int mediaIndex, const char* path, int rangeStart, int rangeLength,
                      int splitStep, IProgressReport* progress, const std::function<void(MediaId)>& onScene)
{
    manager.OpenMedia(mediaIndex);
    // Scenes already stored win: no detector is made, and the range and split step have no effect.
    if (int existing = manager.GetSceneCount(-1); existing > 0) {
        for (int i = 0; i < existing; ++i)
            if (onScene)
                onScene(MakeVideoSceneId(mediaIndex, i));
        return existing;
    }
    // A failed load leaves the version of the video opened before, so it is set anew.
    manager.indexVersion = 1;
    std::unique_ptr<CSceneDetector> detector = CreateSceneDetector(path, progress, rangeStart, rangeLength, splitStep);
    int count = 0;
    while (detector) {
        std::unique_ptr<CVideoScene> scene = detector->NextScene();
        if (!scene)
            break;
        const int index = manager.AddScene(-1, *scene);
        // Past the last scene number a video can address, detection ends.
        if (index < 0)
            break;
        // The list was empty at the start, so count - 1 is the position of the last scene added.
        ++count;
        // Called before the index is saved and before the last scene gets its final length.
        if (onScene)
            onScene(MakeVideoSceneId(mediaIndex, index));
    }
    // When nothing was found no index is written, and a later call detects again.
    if (count > 0) {
        manager.SetSceneEnd(-1, count - 1, rangeStart + rangeLength);
        manager.StorePending(-1);
    }
    manager.Flush(false);
    return count;
}
