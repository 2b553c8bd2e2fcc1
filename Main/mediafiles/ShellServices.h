#pragma once

// What the shell's helper functions ask of the media library, of the application's windows and of
// the program options. The library manager and the frame implement these and register them at
// start-up, the application object the options; until then (and in tools) the helpers that need
// them answer as for an unknown media and take every file type. UI thread only.

#include "Main/core/codecs/MediaFormats.h"
#include "Main/library/items/MediaItem.h"

#include <memory>

class CImageBase;
class CMediaFileInfo;

class IShellLibrary
{
public:
    // 0 file present, 1 missing, 2 on a removable disc; -1 without a record.
    virtual int GetFileStatus(MediaId id) = 0;
    virtual void SetFileStatus(MediaId id, int status) = 0;
    // The record's kind (eMediaKind), 255 without one.
    virtual int GetMediaKind(MediaId id) = 0;
    // The record's file information, null without one.
    virtual const CMediaFileInfo* GetFileInfo(MediaId id) = 0;
    // A new item for the record's file, with the id set; null without a record or item.
    virtual std::unique_ptr<CMediaItem> CreateMediaItem(MediaId id) = 0;
    // Fills the item from the library: mode 0 thumbnail, 1 file information, 2 both; 1 when done.
    virtual int UpdateMedia(CMediaItem* item, int mode) = 0;
    // The large thumbnail at the depth, null when the media has none.
    virtual std::unique_ptr<CImageBase> GetLargeThumbnail(MediaId id, int bitsPerPixel) = 0;
    // The item's preview picture at the depth, null when there is none.
    virtual std::unique_ptr<CImageBase> LoadPreview(CMediaItem* item, int bitsPerPixel) = 0;

protected:
    ~IShellLibrary() = default;
};

class IShellFrame
{
public:
    // Stores the item's thumbnail and information in the library and redraws its cell.
    virtual void UpdateMediaItem(CMediaItem* item) = 0;
    // Redraws the active browse view.
    virtual void RefreshActiveView() = 0;
    // The folder watcher, stopped while a file is rewritten so the rewrite is not taken for a change.
    virtual bool IsWatching() = 0;
    virtual void StopWatching() = 0;
    virtual void StartWatching() = 0;

protected:
    ~IShellFrame() = default;
};

// Either may be null (the start, the exit).
void SetShellServices(IShellLibrary* library, IShellFrame* frame);
IShellLibrary* ShellLibrary();
IShellFrame* ShellFrame();

// The program options' file-type masks (their bits are those of the format table, MediaFormats.h):
// the picture types (SupportImageFileType) and the video and
// audio types (SupportAvFileType) the user enabled.
class IShellOptions
{
public:
    virtual int SupportedImageTypes() const = 0;
    virtual int SupportedAvTypes() const = 0;

protected:
    ~IShellOptions() = default;
};

// May be null: every type is enabled then.
void SetShellOptions(const IShellOptions* options);
const IShellOptions* ShellOptions();
