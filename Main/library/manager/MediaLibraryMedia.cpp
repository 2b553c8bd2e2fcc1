// Adding media in import batches, storing what changed about their files, filling items from the
// library, thumbnails, and removing media, lists of media and folders. The folder scan calls some of
// these besides the user-interface thread: they take the table lock "MutexToMediaTable" for at most
// 5000 ms and skip their work on a timeout. Decoding and face search run before the lock, so that
// it is held only while records change.

#include "Main/library/manager/MediaLibrary.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/io/Trace.h"
#include "Main/core/text/StringMap.h"
#include "Main/core/util/MyError.h"
#include "Main/library/ProgressReport.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/manager/ImportReports.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/stores/FaceStore.h"
#include "Main/library/stores/JpegImageRecord.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/library/tree/ActiveAlbumList.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTree.h"

#include "Platform/base/NamedMutex.h"
#include "Platform/shell/Trash.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>

namespace {

constexpr std::uint32_t kLockWait = 5000;
constexpr int kThumbnailSide = 96;
// A new batch waits this many times this long for the previous one to close.
constexpr int kBatchWaitTries = 10;
constexpr auto kBatchWaitStep = std::chrono::milliseconds(400);
constexpr std::size_t kPendingCapacity = 500;
constexpr int kRefreshSide = 512;
constexpr int kPreviewWidth = 400;
constexpr int kPreviewHeight = 300;
// Removing more media than this suspends page compaction of the thumbnail stores until the end.
constexpr int kManyMedia = 50;
constexpr int kTextRemoving = 12182;
constexpr int kTextSaving = 12189;

bool IsScene(MediaId id, int* video = nullptr, int* scene = nullptr)
{
    int v = -1;
    int s = -1;
    bool split = SplitVideoSceneId(id, &v, &s);
    if (video)
        *video = v;
    if (scene)
        *scene = s;
    return split;
}

// The limits an import asks of the item's kind: minimum width, height and seconds.
struct SLimits
{
    int width = 0;
    int height = 0;
    int seconds = 0;
};

// A file the item read, but whose picture or sound falls below the import limits: not damaged.
bool BelowLimits(const CMediaItem& item, const SLimits& limits)
{
    const CMediaFileInfo& info = item.fileInfo;
    if (item.kind == eMediaMusic)
        return info.rangeLength > 0 && info.rangeLength < static_cast<std::int64_t>(limits.seconds) * 1000;
    return info.width > 0 && info.height > 0 && (info.width < limits.width || info.height < limits.height);
}

// What the paths of a folder's media start with: the folder and one "/".
std::string FolderPrefix(const char* folder)
{
    std::string prefix = folder;
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return prefix + '/';
}

// The media whose paths start with the prefix (whole path components only: "/a/" never takes
// "/ab/x.jpg"), in path order, and, when asked, the rest of each path after the prefix.
void CollectBelow(CStringMap& paths, const std::string& prefix, std::vector<MediaId>& ids,
                  std::vector<std::string>* rest)
{
    const char* key = nullptr;
    for (int id = paths.First(&key); key; id = paths.Next(&key))
        if (std::string_view(key).substr(0, prefix.size()) == prefix) {
            ids.push_back(id);
            if (rest)
                rest->emplace_back(key + prefix.size());
        }
}

} // namespace

// ---- import batches ----------------------------------------------------------------------------

int CMediaLibrary::IsImportSessionOpen() const
{
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    return lock.Acquired() && m_pending ? 1 : 0;
}

void CMediaLibrary::BeginImportSession(const char* eventText, const char* role3Text, const char* role6Text,
                                       int selectNew)
{
    for (int i = 0; i < kBatchWaitTries && IsImportSessionOpen(); ++i)
        std::this_thread::sleep_for(kBatchWaitStep);
    // A batch still open after the wait is closed: replacing its list would leave its media out
    // of the tree until the next rebuild.
    EndImportSession();
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    if (!lock.Acquired())
        return;
    if (m_pending)
        PlacePending();
    m_batchEventTag = m_batchRole3Tag = m_batchRole6Tag = -1;
    m_treeRebuild = 0;
    if (eventText && *eventText) {
        int field = g_fieldRoles[kRoleEvent];
        m_batchEventTag = m_tags->GetField(field) ? m_tags->AddTag(field, CTagTable::kNone, -1, eventText) : -1;
        MarkDirty();
    }
    if (role3Text && *role3Text)
        m_batchRole3Tag = FindOrAddTopTag(g_fieldRoles[kRoleImportTag], role3Text);
    if (role6Text && *role6Text)
        m_batchRole6Tag = FindOrAddTopTag(g_fieldRoles[kRoleImportTag2], role6Text);
    if (m_importTimeTag == -1)
        m_importTimeTag = GetImportTimeTag();
    m_pending = std::make_unique<std::vector<MediaId>>();
    m_pending->reserve(kPendingCapacity);
    m_batchSelect = selectNew & 0xFF;
}

std::uint32_t CMediaLibrary::EndImportSession()
{
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    if (!lock.Acquired())
        return WAIT_TIMEOUT;
    if (!m_pending)
        return 0;
    m_batchEventTag = m_batchRole3Tag = m_batchRole6Tag = -1;
    PlacePending();
    m_batchSelect = 0;
    return WAIT_OBJECT_0;
}

void CMediaLibrary::PlacePending()
{
    std::unique_ptr<std::vector<MediaId>> pending = std::move(m_pending);
    if (!pending || pending->empty())
        return;
    // Pending media have records and no cell yet: RemoveMedia takes them off the list, and a
    // rebuilt tree drops the list.
    for (MediaId id : *pending)
        if (m_mediaTable->GetRecord(id))
            if (CMediaTreeNode* node = m_tree->PlaceMedia(id))
                m_tree->AppendMediaToNode(node, id);
    if (m_treeRebuild) {
        m_tree->RegroupFolderNodes();
        m_treeRebuild = 0;
    } else {
        m_tree->SortChildren(m_tags.get(), nullptr);
    }
}

// ---- adding ------------------------------------------------------------------------------------

MediaId CMediaLibrary::AddMedia(const char* path, CMediaItem* given, int force, int placeNow, int useLimits,
                                int faceFlags, int previewSize, const char* discLabel)
{
    const std::string filePath = path ? path : given ? given->fileInfo.path : std::string();
    if (filePath.empty())
        return -1;
    if (!force) {
        CNamedMutexWait lock(m_tableMutex, kLockWait);
        if (!lock.Acquired())
            return -1;
        MediaId found = m_mediaTable->FindPath(filePath.c_str());
        if (found >= 0) {
            if (m_batchSelect)
                m_mediaTable->SetSelected(found, 1);
            return found;
        }
    }

    std::unique_ptr<CMediaItem> owned;
    CMediaItem* item = given;
    int faceResult = -1;
    int category = -1;
    int faces = -1;
    if (!item) {
        // A crash while decoding leaves the path in the log for the black list of the next start;
        // once the decoders are done with the file it is cleared, so a kill elsewhere (a save, the
        // next file's wait) accuses no file.
        struct SDecodingNote
        {
            std::string log;
            ~SDecodingNote()
            {
                if (!log.empty())
                    WriteIniString(log.c_str(), "AddMedia", "FileName", "");
            }
        } note{m_importLogPath};
        if (!note.log.empty())
            WriteIniString(note.log.c_str(), "AddMedia", "FileName", filePath.c_str());
        try {
            owned = ::CreateMediaItem(filePath.c_str(), 0, 0);
        } catch (const EMyError&) {
            owned.reset();
        } catch (const std::exception&) {
            owned.reset();
        }
        if (!owned) {
            if (m_importReports)
                m_importReports->ImportFailed(filePath.c_str());
            return -2;
        }
        item = owned.get();
        int size = previewSize < 1 ? kThumbnailSide : previewSize;
        if (faceFlags) {
            int width = 0;
            int height = 0;
            std::unique_ptr<CRasterImage> analysed = DetectFacesInPicture(faceFlags, filePath.c_str(), size, &faceResult,
                                                                          &category, &faces, &width, &height);
            if (analysed) {
                // The face pass decoded the picture already: it becomes the thumbnail.
                item->thumbnail = std::move(analysed);
                item->fileInfo.width = static_cast<std::uint16_t>(std::clamp(width, 0, 0xFFFF));
                item->fileInfo.height = static_cast<std::uint16_t>(std::clamp(height, 0, 0xFFFF));
                size = 0;
            }
        }
        SLimits limits;
        if (useLimits) {
            if (item->kind == eMediaPicture) {
                limits = {m_minPictureWidth, m_minPictureHeight, 0};
            } else {
                limits = {m_minVideoWidth, m_minVideoHeight, 0};
                if (item->kind == eMediaMusic)
                    limits.seconds = m_minAudioSeconds;
            }
        }
        int made = 0;
        try {
            made = item->MakeThumbnail(size, size, (m_metaData & eMetaKeepIptc) ? 1 : 0, limits.width, limits.height,
                                       limits.seconds);
        } catch (const EMyError&) {
            made = 0;
        } catch (const std::exception&) {
            made = 0;
        }
        // A picture the face pass made skipped the size test of MakeThumbnail.
        if (made && size == 0 && useLimits && BelowLimits(*item, limits))
            made = 0;
        if (!made) {
            item->thumbnail.reset();
            // A file the import options leave out is no failure of the file: it is not reported
            // for the black list, and its own answer lets the import name the reason.
            if (useLimits && BelowLimits(*item, limits))
                return item->kind == eMediaMusic ? kAddShorterThanLimits : kAddSmallerThanLimits;
            if (m_importReports)
                m_importReports->ImportFailed(filePath.c_str());
            return -1;
        }
    }

    std::unique_ptr<CImageBase> large;
    if (previewSize > 0 && item->thumbnail) {
        large = std::move(item->thumbnail);
        item->thumbnail = ScaleImageToFit(large.get(), kThumbnailSide, kThumbnailSide, false);
    }
    MediaId id = -1;
    {
        CNamedMutexWait lock(m_tableMutex, kLockWait);
        if (!lock.Acquired())
            return -1;
        // Another thread may have added the file while this one decoded it.
        MediaId found = force ? -1 : m_mediaTable->FindPath(filePath.c_str());
        if (found >= 0) {
            if (m_batchSelect)
                m_mediaTable->SetSelected(found, 1);
            return found;
        }
        id = AddRecordLocked(item, filePath.c_str(), std::move(large), placeNow, previewSize, discLabel, faceResult,
                             category, faces);
        if (id >= 0 && item->damaged)
            m_damagedAdded.push_back(filePath);
    }
    if (id >= 0 && m_importReports)
        m_importReports->ReportLibraryProgress(id, m_mediaTable->GetRecordCount(), 0, item->thumbnail.get(),
                                               filePath.c_str(), faces);
    return id;
}

MediaId CMediaLibrary::AddRecordLocked(CMediaItem* item, const char* path, std::unique_ptr<CImageBase> large,
                                       int placeNow, int previewSize, const char* discLabel, int faceResult,
                                       int category, int faces)
{
    MediaId id = -1;
    try {
        if (item)
            id = m_mediaTable->AddRecord(item->thumbnail ? item : nullptr, item->kind, item->fileInfo);
    } catch (const EMyError&) {
        id = -1;
    }
    if (id < 0)
        return -1;
    MarkDirty();
    {
        std::lock_guard<std::mutex> guard(m_unsavedMutex);
        m_unsaved.push_back(id);
    }
    item->mediaId = id;
    if (item->thumbnail && m_mediaTable->GetRecord(id)->thumbnailIndex < 0)
        NoteThumbnailNotStored(*m_thumbnails, "Thumbnail");
    if (large) {
        StoreLargeThumbnail(item, large.get());
        SetRole(id, kRoleFileStatus, 1); // on a removable disc, as SetFileStatus (id, 2)
    }
    try {
        SetDateAndExifFields(id, item);
        TakeIptc(id, item);
        if (faceResult != -1)
            m_mediaTable->GetRecord(id)->faceIndex = faceResult;
        SetTypeTag(id, item);
        SetTitleFromFileName(id);
        SetYearTag(id, item);
        SetMusicFields(id, item);
        SetImportTimeTag(id, m_pending ? 1 : 0);
        if (previewSize > 0 && discLabel)
            SetDiscLabelTag(id, discLabel);
        if (m_metaData & eMetaEventFromFolder) {
            SetFolderFields(id, path, m_batchEventTag < 0 ? 1 : 0);
            if (m_batchEventTag >= 0)
                SetRole(id, kRoleEvent, m_batchEventTag);
        } else {
            SetFolderFields(id, path, 0);
        }
        if (m_batchRole6Tag >= 0)
            SetRole(id, kRoleImportTag2, m_batchRole6Tag);
        if (m_batchRole3Tag >= 0)
            SetRole(id, kRoleImportTag, m_batchRole3Tag);
        if (category != -1)
            SetRole(id, kRolePictureCategory, category);
        if (faces != -1)
            SetRole(id, kRoleFaceCount, faces);
    } catch (const EMyError&) {
        // The record stays with the values set so far.
    }
    if (!m_pending || placeNow) {
        if (CMediaTreeNode* node = m_tree->PlaceMedia(id))
            m_tree->AppendMediaToNode(node, id);
    } else {
        m_pending->push_back(id);
    }
    m_mediaTable->SetSelected(id, m_batchSelect);
    return id;
}

void CMediaLibrary::NoteThumbnailNotStored(const CThumbnailStore& store, const char* name)
{
    if (m_thumbnailsNotStored++ == 0)
        m_thumbnailError = std::string(name) + ": " + std::strerror(store.GetLastError());
    TraceMessage(0, "Library: a thumbnail could not be stored in %s: %s\n", name, std::strerror(store.GetLastError()));
}

std::vector<std::string> CMediaLibrary::TakeDamagedAdded()
{
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    std::vector<std::string> paths;
    if (lock.Acquired())
        paths.swap(m_damagedAdded);
    return paths;
}

int CMediaLibrary::TakeThumbnailsNotStored(std::string* reason)
{
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    const int count = m_thumbnailsNotStored;
    if (reason)
        *reason = m_thumbnailError;
    m_thumbnailsNotStored = 0;
    m_thumbnailError.clear();
    return count;
}

// ---- storing and filling items -----------------------------------------------------------------

int CMediaLibrary::StoreItemInfo(CMediaItem* given, MediaId id)
{
    return StoreItemInfo(given, id, true);
}

int CMediaLibrary::StoreItemInfo(CMediaItem* given, MediaId id, bool byUser)
{
    std::unique_ptr<CMediaItem> owned;
    CMediaItem* item = given;
    if (id == -1 && item)
        id = item->mediaId;
    if (!item) {
        owned = CreateMediaItem(id);
        if (!owned)
            return 0;
        try {
            owned->MakeThumbnail(kThumbnailSide, kThumbnailSide, (m_metaData & eMetaKeepIptc) ? 1 : 0, 0, 0, 0);
        } catch (const EMyError&) {
            owned->thumbnail.reset();
        }
        item = owned.get();
    }
    int video = -1;
    int scene = -1;
    if (IsScene(id, &video, &scene)) {
        CSceneManager* manager = OpenSceneVideo(video);
        if (!manager || !item->thumbnail)
            return 0;
        manager->ReplaceThumbnail(scene, item->thumbnail.get(), item->fileInfo.pictureOffset);
        return 1;
    }
    CMediaRecord* record = m_mediaTable->GetRecord(id);
    if (!record || GetFileStatus(id) == 2)
        return 0;
    if (byUser)
        MarkEdited();
    else
        MarkDirty();
    const CMediaFileInfo& info = item->fileInfo;
    record->SetTimes(info.rangeStart, info.rangeLength, info.fileLength, info.pictureOffset);
    record->SetModifiedTime(info.modificationTime);
    record->SetDimensions(info.width, info.height);
    record->SetFileSize(info.size);
    record->SetFrameRate(info.frameRate);
    SetTypeTagForFormat(item->format, id);
    if (item->thumbnail) {
        m_thumbnails->Remove(record->thumbnailIndex);
        bool wasEmpty = false;
        int index = m_thumbnails->Add(item, &wasEmpty);
        // Numbers handed out before the store was emptied name nothing now.
        if (wasEmpty)
            m_mediaTable->DropStoreIndexesAbove(0, -1);
        record->thumbnailIndex = index;
        record->flags |= CMediaRecord::kUprightFlag;
    }
    if (record->largeThumbnailIndex >= 0) {
        m_thumbnails2->Remove(record->largeThumbnailIndex);
        record->largeThumbnailIndex = -1;
    }
    return 1;
}

int CMediaLibrary::UpdateMedia(CMediaItem* item, int mode)
{
    if (!item)
        return 0;
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    if (!lock.Acquired())
        return 0;
    int video = -1;
    int scene = -1;
    if (IsScene(item->mediaId, &video, &scene)) {
        if (mode == 1 || mode == 2)
            m_mediaTable->FillItem(video, nullptr, &item->fileInfo, 1);
        CSceneManager* manager = OpenSceneVideo(video);
        CSceneRecord* record = manager ? manager->GetScene(-1, scene, mode != 1) : nullptr;
        if (!record)
            return 0;
        if (mode == 1 || mode == 2) {
            item->fileInfo.rangeStart = record->start;
            item->fileInfo.rangeLength = record->length;
        }
        if (record->picture)
            item->thumbnail = CloneImage(record->picture.get());
        return 1;
    }
    if (!m_mediaTable->GetRecord(item->mediaId))
        return 0;
    m_mediaTable->FillItem(item->mediaId, item, &item->fileInfo, mode);
    int answer = 1;
    if (item->kind != eMediaMusic && !item->thumbnail && (mode == 0 || mode == 2)) {
        int made = 0;
        try {
            made = item->MakeThumbnail(kThumbnailSide, kThumbnailSide, (m_metaData & eMetaKeepIptc) ? 1 : 0, 0, 0, 0);
        } catch (const EMyError&) {
            made = 0;
        }
        if (made)
            StoreItemInfo(item, item->mediaId, false);
        else
            answer = 0;
    }
    return answer;
}

std::unique_ptr<CImageBase> CMediaLibrary::LoadThumbnail(MediaId id)
{
    const char* path = GetMediaPath(id);
    if (!path)
        return nullptr;
    std::unique_ptr<CMediaItem> item;
    try {
        item = ::CreateMediaItem(path, 0, 0);
    } catch (const EMyError&) {
        return nullptr;
    }
    if (!item)
        return nullptr;
    item->mediaId = id;
    UpdateMedia(item.get(), 0);
    return std::move(item->thumbnail);
}

void CMediaLibrary::RefreshThumbnail(MediaId id)
{
    RefreshThumbnail(id, true);
}

void CMediaLibrary::RefreshThumbnail(MediaId id, bool byUser)
{
    std::unique_ptr<CMediaItem> item = CreateMediaItem(id);
    if (!item)
        return;
    int made = 0;
    try {
        made = item->MakeThumbnail(kRefreshSide, kRefreshSide, (m_metaData & eMetaKeepIptc) ? 1 : 0, 0, 0, 0);
    } catch (const EMyError&) {
        made = 0;
    }
    if (made && item->thumbnail) {
        std::unique_ptr<CImageBase> large = std::move(item->thumbnail);
        item->thumbnail = ScaleImageToFit(large.get(), kThumbnailSide, kThumbnailSide, false);
        StoreItemInfo(item.get(), id, byUser);
        StoreLargeThumbnail(item.get(), large.get());
    }
    if (CMediaRecord* record = m_mediaTable->GetRecord(id); record && record->faceIndex >= 0) {
        m_faces->Remove(record->faceIndex);
        // The number may be handed to another picture's faces later: the media is analysed anew.
        record->faceIndex = -1;
        MarkDirty();
    }
}

void CMediaLibrary::UprightStoredThumbnails()
{
    // A library made while pictures were read as stored holds the thumbnails and the size of a
    // turned JPEG lying on their side. Each such record is checked once: its file's orientation
    // is read from the header, and only turned pictures get their thumbnails made again.
    int remade = 0;
    for (MediaId id = 0; id < m_mediaTable->GetRecordSlotCount(); ++id) {
        CMediaRecord* record = m_mediaTable->GetRecord(id);
        if (!record || (record->flags & CMediaRecord::kUprightFlag) || record->kind != eMediaPicture)
            continue;
        const std::string path = record->info.path;
        int orientation = 1;
        if (GetImageFileType(path.c_str()) == eImageFileJpeg) {
            orientation = ReadJpegOrientation(path.c_str());
            // A file out of reach now (a drive not attached) is checked at a later load.
            if (orientation == 0)
                continue;
        }
        if (orientation != 1) {
            RefreshThumbnail(id, false);
            ++remade;
        }
        if (CMediaRecord* checked = m_mediaTable->GetRecord(id); checked && checked->info.path == path)
            checked->flags |= CMediaRecord::kUprightFlag;
        MarkDirty();
    }
    if (remade)
        TraceMessage(0, "Library: made the thumbnails of %d turned pictures again\n", remade);
}

void CMediaLibrary::StoreLargeThumbnail(CMediaItem* item, CImageBase* picture)
{
    if (!item || !picture)
        return;
    CMediaRecord* record = IsScene(item->mediaId) ? nullptr : m_mediaTable->GetRecord(item->mediaId);
    CJpegImageRecord stored(picture);
    if (record && record->largeThumbnailIndex >= 0)
        m_thumbnails2->Remove(record->largeThumbnailIndex);
    bool wasEmpty = false;
    int index = m_thumbnails2->Add(&stored, &wasEmpty);
    if (wasEmpty)
        m_mediaTable->DropStoreIndexesAbove(1, -1);
    if (index < 0)
        NoteThumbnailNotStored(*m_thumbnails2, "Thumbnail2");
    if (record)
        record->largeThumbnailIndex = index;
    MarkDirty();
}

std::unique_ptr<CImageBase> CMediaLibrary::GetLargeThumbnail(MediaId id, int bitsPerPixel)
{
    const CMediaRecord* record = id >= 0 ? m_mediaTable->GetRecord(id) : nullptr;
    if (!record || record->largeThumbnailIndex < 0)
        return nullptr;
    CJpegImageRecord stored(nullptr, bitsPerPixel);
    if (m_thumbnails2->Get(record->largeThumbnailIndex, &stored) <= 0)
        return nullptr;
    std::unique_ptr<CImageBase> picture = stored.TakePicture();
    if (picture && (bitsPerPixel == 24 || bitsPerPixel == 32) && picture->bpp != bitsPerPixel) {
        auto converted = std::make_unique<CRasterImage>(picture->width, picture->height, bitsPerPixel);
        if (converted->pixels && ConvertImage(converted.get(), nullptr, picture.get(), nullptr))
            picture = std::move(converted);
    }
    return picture;
}

std::unique_ptr<CImageBase> CMediaLibrary::LoadPreview(CMediaItem* item, int bitsPerPixel)
{
    if (!item || item->kind == eMediaVideoScene || IsScene(item->mediaId))
        return nullptr;
    std::unique_ptr<CImageBase> picture;
    try {
        picture = item->LoadPicture(kPreviewWidth, kPreviewHeight, bitsPerPixel, nullptr);
    } catch (const EMyError&) {
        return nullptr;
    }
    if (picture)
        StoreLargeThumbnail(item, picture.get());
    return picture;
}

// ---- removing ----------------------------------------------------------------------------------

void CMediaLibrary::RemoveMedia(MediaId id, int lock, int deleteFile)
{
    std::optional<CNamedMutexWait> guard;
    if (lock) {
        guard.emplace(m_tableMutex, kLockWait);
        if (!guard->Acquired())
            return;
    }
    int video = -1;
    int scene = -1;
    if (IsScene(id, &video, &scene)) {
        // A scene is a part of its video: removing it never deletes the video's file.
        CSceneManager* manager = m_sceneManagers[0].get();
        manager->OpenMedia(video);
        manager->RemoveScene(scene);
        BuildSceneList(video, -1);
        return;
    }
    CMediaRecord* record = m_mediaTable->GetRecord(id);
    if (!record)
        return;
    MarkEdited();
    const std::uint32_t kind = record->kind;
    m_tree->RemoveMedia(id);
    if (m_pending)
        m_pending->erase(std::remove(m_pending->begin(), m_pending->end(), id), m_pending->end());
    if (record->largeThumbnailIndex >= 0)
        m_thumbnails2->Remove(record->largeThumbnailIndex);
    if (record->faceIndex >= 0)
        m_faces->Remove(record->faceIndex);
    if (deleteFile) {
        std::string error;
        if (!MoveToTrash(record->info.path.c_str(), &error))
            TraceMessage(0, "Library: %s was not moved to the trash (%s)\n", record->info.path.c_str(), error.c_str());
    }
    m_mediaTable->RemoveRecord(id);
    if (kind == eMediaVideo)
        m_sceneManagers[0]->DeleteVideoScenes(id);
    RemoveFromSearchResults(id);
}

int CMediaLibrary::DropUnsavedMedia()
{
    WaitForBackgroundSave();
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    if (!lock.Acquired())
        return 0;
    std::vector<MediaId> unsaved;
    {
        std::lock_guard<std::mutex> guard(m_unsavedMutex);
        unsaved.swap(m_unsaved);
    }
    int dropped = 0;
    // Thumbnails removed in numbers must not start compactions: a copy of a page needs the space
    // the disk has not got. The cut behind the last live thumbnail needs none.
    CThumbnailStore* const stores[] = {m_thumbnails.get(), m_thumbnails2.get(), m_faces.get()};
    for (CThumbnailStore* store : stores)
        if (store)
            store->SuspendCompaction();
    for (auto id = unsaved.rbegin(); id != unsaved.rend(); ++id) {
        if (!m_mediaTable->GetRecord(*id))
            continue;
        RemoveMedia(*id, 0, 0);
        ++dropped;
    }
    for (CThumbnailStore* store : stores)
        if (store)
            store->TrimRemoved();
    if (dropped)
        TraceMessage(0, "Library: %d media that could not be saved were taken out again\n", dropped);
    return dropped;
}

void CMediaLibrary::RemoveMediaList(const MediaId* ids, int count, int deleteFiles, IProgressReport* progress)
{
    if (!ids || count <= 0)
        return;
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    if (!lock.Acquired())
        return;
    // Its progress window lets the window's thread run between the media.
    CSaveHold hold(*this);

    // The whole library at once only when the list names exactly every media: a list that merely
    // has as many entries (scenes, repeats, stale ids) must not empty the library.
    bool everyMedia = count == m_mediaTable->GetRecordCount();
    std::vector<char> named(static_cast<std::size_t>(m_mediaTable->GetRecordSlotCount()), 0);
    for (int i = 0; i < count && everyMedia; ++i) {
        const MediaId id = ids[i];
        everyMedia = id >= 0 && m_mediaTable->GetRecord(id) && !named[static_cast<std::size_t>(id)];
        if (everyMedia)
            named[static_cast<std::size_t>(id)] = 1;
    }
    if (everyMedia) {
        if (deleteFiles)
            for (int i = 0; i < count; ++i) {
                std::string error;
                const char* path = m_mediaTable->GetPath(ids[i]);
                if (!MoveToTrash(path, &error))
                    TraceMessage(0, "Library: %s was not moved to the trash (%s)\n", path, error.c_str());
            }
        EmptyLibrary();
        MarkDirty();
        Save();
        return;
    }

    const bool many = count > kManyMedia;
    if (many) {
        m_thumbnails2->SuspendCompaction();
        m_thumbnails->SuspendCompaction();
    }
    if (progress) {
        progress->SetTextId(kTextRemoving, 0);
        progress->SetPos(0, 100);
    }
    const bool scenes = IsScene(ids[0]);
    for (int i = count - 1; i >= 0; --i) {
        RemoveMedia(ids[i], 0, deleteFiles);
        if (progress && !progress->SetPos(static_cast<std::uint32_t>(count - i - 1), static_cast<std::uint32_t>(count)))
            break;
    }
    if (progress)
        progress->SetTextId(kTextSaving, 1);
    if (scenes) {
        m_sceneManagers[0]->SaveIndex();
        m_sceneManagers[0]->Flush(true);
    }
    if (many) {
        m_thumbnails->CompactAll();
        m_thumbnails2->CompactAll();
    }
    if (!scenes && IsDirty())
        Save();
    if (progress)
        progress->SetPos(100, 100);
}

void CMediaLibrary::EmptyLibrary()
{
    m_mediaTable->Clear();
    m_tree->Reset(1);
    m_tree->SetFilter(m_filters->GetCurrent());
    m_tree->SetShowHidden(m_showHidden);
    m_activeList->Clear();
    m_tags->ClearFieldTags(g_fieldRoles[kRoleFolderPath]);
    m_thumbnails->DeleteAll();
    m_thumbnails2->DeleteAll();
    m_faces->DeleteAll();
    m_sceneManagers[0]->DeleteAllScenes();
    m_sceneManagers[1]->Flush(true);
    FreeLists();
    ClearLists();
    if (m_pending)
        m_pending->clear();
    // The cached folder and event tags name tags of the emptied folder field.
    m_hasLastFolder = false;
    m_lastFolder.clear();
    m_cachedFolderTag = m_cachedEventTag = -1;
}

std::vector<MediaId> CMediaLibrary::FolderMedia(const char* folder)
{
    std::vector<MediaId> ids;
    if (!folder)
        return ids;
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    if (lock.Acquired())
        CollectBelow(m_mediaTable->GetPathMap(), FolderPrefix(folder), ids, nullptr);
    return ids;
}

std::vector<MediaId> CMediaLibrary::RemoveFolderMedia(const char* folder, const char* newFolder)
{
    std::vector<MediaId> left;
    if (!folder)
        return left;
    std::vector<MediaId> ids;
    std::vector<std::string> rest;
    {
        CNamedMutexWait lock(m_tableMutex, kLockWait);
        if (!lock.Acquired())
            return left;
        CollectBelow(m_mediaTable->GetPathMap(), FolderPrefix(folder), ids, &rest);
        if (newFolder) {
            std::string target = newFolder;
            while (!target.empty() && target.back() == '/')
                target.pop_back();
            // The sub-folders below the renamed folder stay part of each path. A path the table
            // cannot hold leaves its media as they were, record and tags, for the caller to tell.
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (m_mediaTable->RenameRecord(ids[i], (target + "/" + rest[i]).c_str(), 0))
                    MarkEdited();
                else
                    left.push_back(ids[i]);
            }
        }
    }
    if (newFolder) {
        // The folder values name the new folders, so the tree and the group headers show them.
        for (MediaId id : ids)
            SetFolderFields(id, m_mediaTable->GetPath(id), 0);
        if (!ids.empty())
            m_tree->RegroupFolderNodes();
        return left;
    }
    if (!ids.empty())
        RemoveMediaList(ids.data(), static_cast<int>(ids.size()), 0, nullptr);
    return left;
}

int CMediaLibrary::RenameMedia(MediaId id, const char* newPath, int move)
{
    int video = -1;
    if (IsScene(id, &video))
        id = video;
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    const CMediaRecord* record = lock.Acquired() ? m_mediaTable->GetRecord(id) : nullptr;
    if (!record || !newPath)
        return 0;
    if (!move) {
        if (!m_mediaTable->RenameRecord(id, newPath, 0))
            return 0;
        MarkEdited();
        return 1;
    }
    // The move is written down before the file moves: killed before the table is saved, the
    // record follows the file at the next start. No file moves in a folder this library no longer
    // holds, nor when the move cannot be written down; a path the table cannot hold is refused
    // before anything is written.
    if (!CMediaRecord::PathLengthFits(std::strlen(newPath)) || !FolderLockHolds() ||
        !m_fileMoves.Append(record->info.path, newPath))
        return 0;
    if (!m_mediaTable->RenameRecord(id, newPath, 1)) {
        m_fileMoves.DropLast();
        return 0;
    }
    MarkEdited();
    return 1;
}

int CMediaLibrary::MoveNodeMediaTo(MediaId media, int targetIndex)
{
    MarkEdited();
    return m_tree->MoveNodeMediaTo(media, targetIndex);
}

void CMediaLibrary::UpdateFolderFields(CMediaItem* item, int regroup)
{
    if (!item || !m_mediaTable->GetRecord(item->mediaId))
        return;
    SetFolderFields(item->mediaId, m_mediaTable->GetPath(item->mediaId), 0);
    if (regroup)
        m_tree->RegroupFolderNodes();
}
