#pragma once

// The scenes of one video at a time: the scene index file "idx%04d.cfg" and the scene picture store
// "scene%04d" of the video (by its media index) in the VideoScene folder, detected scenes added,
// scenes split and merged, a selected mark per scene, and a video's scene files deleted. Each scene
// is addressed as a MediaId of its own: the video's media index in bits 0-18, the scene number in
// bits 19-30, the sign bit set. One thread at a time per manager (the library holds two, so two
// videos can be open at once).
//
// Index file (little-endian): i32 version (1), i32 G (top-level scenes), then G groups: the head
// scene record, i32 S, S sub-scene records. A scene record is 16 bytes: i32 start (ms), i32
// length (ms), i32 picture offset (ms), i32 thumbnail number in the scene store.

#include "Main/library/items/MediaItem.h"
#include "Main/library/scenes/VideoScene.h"
#include "Main/library/stores/ThumbnailItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CImageBase;
class IProgressReport;
class CThumbnailStore;

// A stored scene: the scene with its place in the scene store and its selected mark. Its picture
// is held only until it is stored, or while it is read back.
class CSceneRecord : public CVideoScene, public IThumbnailItem
{
public:
    CSceneRecord();
    // Start and length of the detected scene and a copy of its picture: planar YUV pictures as a
    // new 24-bit RGB picture, others cloned.
    explicit CSceneRecord(const CVideoScene& detected);
    // Leaves a picture it does not own to its owner.
    ~CSceneRecord() override;

    // Reads an image record into the picture: nonzero when one was read.
    int ReadThumbnail(CByteStream* stream) override;
    // Writes the picture as an image record: the bytes written.
    int WriteThumbnail(CByteStream* stream) override;

    std::int32_t thumbnailNumber = -1;
    std::int32_t ownsPicture = 1;
    std::int32_t selected = 0;
};

class CSceneManager
{
public:
    // A scene number has 12 bits.
    static constexpr int kMaxSceneNumbers = 4096;

    // Scenes live in the folder (the VideoScene folder, made by the library); nothing open.
    explicit CSceneManager(const char* folder);
    ~CSceneManager();
    CSceneManager(const CSceneManager&) = delete;
    CSceneManager& operator=(const CSceneManager&) = delete;

    // Loads the video's scenes unless it is the open one: the previous store is closed and its
    // scenes freed (every change was saved already). A video without an index has no scenes. 1.
    int OpenMedia(int mediaIndex);
    // Asked before every write into the folder (an index, a store, a removal), and given to each
    // store: while it answers false nothing is written there.
    void SetWriteGate(std::function<bool()> gate);
    int GetOpenMedia() const { return m_openMedia; }
    // 1 when the open video's index was read (its scenes replace those in memory); 0 when the file
    // cannot be opened or is damaged (then no scenes).
    int LoadIndex();
    // Writes the index in place of the old one: 1, or 0 when it cannot be written (the scenes in
    // memory stay).
    int SaveIndex();

    // Group -1: the top-level scene at the index; otherwise the sub-scene at the index within that
    // group. With loadPicture its picture is read from the store when not in memory. Null when out
    // of range; the manager keeps the scene.
    CSceneRecord* GetScene(int group, int index, bool loadPicture);
    // The number of top-level scenes for -1, else of the group's sub-scenes (0 for no group).
    int GetSceneCount(int group) const;
    // A scene made from the detected one. Group -1: a new top-level scene whose picture is stored
    // at once; otherwise a sub-scene of the group with its picture pending. The new scene's index,
    // or -1 when it could not be added: no such group, or no scene number left to address it.
    int AddScene(int group, const CVideoScene& detected);
    // The top-level scene's length becomes end - start.
    void SetSceneEnd(int group, int index, int endTime);
    // Stores every pending picture of the top-level scenes (-1) or of the group's sub-scenes, then
    // saves the index.
    void StorePending(int group);
    // Cuts the scene at the offset (0 < offset < its length) into two; the new scene's picture is
    // grabbed from the video at its start. The new scene's position, or -1 (nothing changed) for an
    // offset outside the scene or when no scene number is left.
    int SplitScene(const char* path, int group, int index, int offset);
    // The first of `count` top-level scenes from the index runs to the end of the last; the others
    // are removed with their pictures. Index saved.
    void MergeScenes(const char* path, int index, int count);
    // Removes the top-level scene and its pictures; the following scenes move down. Index saved.
    void RemoveScene(int index);
    // Stores the picture (which stays the caller's) in place of the scene's, with its offset.
    void ReplaceThumbnail(int index, CImageBase* picture, int pictureOffset);
    // The selected mark of a top-level scene (0 when out of range); not part of the index file.
    int IsSceneSelected(int sceneNumber) const;
    void SetSceneSelected(int sceneNumber, int mark);
    // A 96 x 96 picture of the video at the time, through the item of the file's type; null when
    // the file does not give one.
    std::unique_ptr<CImageBase> GrabFrame(const char* path, int time);
    // Flushes the scene store; with forget nothing counts as open any more.
    void Flush(bool forget);
    // Forgets the open video and deletes the media's scene store and index.
    void DeleteVideoScenes(int mediaIndex);
    // Forgets the open video and deletes every file of the folder.
    void DeleteAllScenes();
    // Flushes and closes the store and frees the scenes.
    void Close();

    std::int32_t indexVersion = 1;

private:
    struct SGroup
    {
        std::unique_ptr<CSceneRecord> head;
        std::vector<std::unique_ptr<CSceneRecord>> subScenes;
    };
    std::string IndexPath(int mediaIndex) const;
    std::string StorePath(int mediaIndex) const;
    void StorePicture(CSceneRecord* scene);
    void RemovePictures(const SGroup& group);
    // How many top-level scenes the open video can address.
    int SceneLimit() const;
    void Forget();

    int m_openMedia = -1;
    std::string m_folder;
    std::string m_indexPath;
    std::unique_ptr<CThumbnailStore> m_store;
    std::vector<SGroup> m_groups;
    std::function<bool()> m_writeGate;
};

// The id of a video's scene, or -1 when the pair cannot be addressed: a media index outside 0 ...
// 0x7FFFF, a scene number outside 0 ... 4095, or the one pair whose id would read as "none".
MediaId MakeVideoSceneId(int mediaIndex, int sceneNumber);
// The media index and scene number of a scene id; false for ids that name no scene.
bool SplitVideoSceneId(MediaId id, int* mediaIndex, int* sceneNumber);

// Detects the scenes of a video (of its range, with a split step of 0 for automatic splitting) into
// the manager and hands the id of each scene to onScene; scenes the video already has are handed
// out as they stand. The last scene ends at the range's end. Answers the number of scenes.
int DetectVideoScenes(CSceneManager& manager, int mediaIndex, const char* path, int rangeStart, int rangeLength,
                      int splitStep, IProgressReport* progress, const std::function<void(MediaId)>& onScene);
