#pragma once

// The library manager as the shell's services see it: the program options push their values into
// it through IOptionsLibrary, the shell's helper functions read media through IShellLibrary. The
// start-up makes both over the library it opened and registers them; they never outlive it. The
// library's long operations report to the shell's progress window through IProgressReport. UI
// thread only, like the library calls they make.

#include "Main/library/ProgressReport.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/shell/options/Options.h"

class CMediaLibrary;
class CProgressWindow;

class COptionsLibraryAdapter final : public IOptionsLibrary
{
public:
    explicit COptionsLibraryAdapter(CMediaLibrary& library) : m_library(library) {}

    int TagFieldSlotCount() const override;
    void SetMetaDataOptions(int mask) override;
    void SetImportLimits(int minWidth, int minHeight, int minAudioDuration, int minVideoWidth,
                         int minVideoHeight) override;
    void SetShowHiddenItems(int show) override;

private:
    CMediaLibrary& m_library;
};

// A video scene's id answers for its video's record (file status, kind, file information).
class CShellLibraryAdapter final : public IShellLibrary
{
public:
    explicit CShellLibraryAdapter(CMediaLibrary& library) : m_library(library) {}

    // The role-9 value: no value is 0 (present), tag t is t + 1 (tag 0 missing, tag 1 on a disc).
    int GetFileStatus(MediaId id) override;
    // Statuses other than 0, 1 and 2 are not stored. Marks the library dirty.
    void SetFileStatus(MediaId id, int status) override;
    int GetMediaKind(MediaId id) override;
    const CMediaFileInfo* GetFileInfo(MediaId id) override;
    std::unique_ptr<CMediaItem> CreateMediaItem(MediaId id) override;
    // Under "MutexToMediaTable" (a timeout answers 0): the record's thumbnail and information; a
    // media without a stored thumbnail gets one made from its file.
    int UpdateMedia(CMediaItem* item, int mode) override;
    std::unique_ptr<CImageBase> GetLargeThumbnail(MediaId id, int bitsPerPixel) override;
    std::unique_ptr<CImageBase> LoadPreview(CMediaItem* item, int bitsPerPixel) override;

private:
    CMediaLibrary& m_library;
};

// The progress window as the library's progress report, for as long as the window lives.
class CProgressWindowReport final : public IProgressReport
{
public:
    explicit CProgressWindowReport(CProgressWindow& window) : m_window(window) {}

    int SetPos(std::uint32_t position, std::uint32_t total) override;
    void SetTextId(int id, int redraw) override;

private:
    CProgressWindow& m_window;
};
