#pragma once

// What the import pipeline needs of the window that owns it and of the program around it: the
// panes that show an import's progress, the menus, the library's save, the program's texts and
// message boxes, its options, the import log and the black list. The main frame implements it and
// outlives its pipeline. UI thread only.

#include "Main/core/text/StringSplit.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class CMediaDetectManager;
struct HWND__;

class IImportHost
{
public:
    // ---- The owner window and its panes

    // The window over which the progress popup and the file dialog open.
    virtual HWND__* ImportOwner() = 0;
    // An import (0) or picture indexing (1) starts: the tips panel in its progress form, and the
    // tag toggle disabled while the information panel shows.
    virtual void ShowProgressTips(int kind) = 0;
    // A folder scan reached the folder with that many files done (the tips panel, when it shows).
    virtual void ShowImportItem(const char* folder, int count) = 0;
    // The left pane's information panel as it was before the import.
    virtual void RestoreInfoPanel() = 0;
    // The left pane's lower panel shown again when it is in its information mode, after an import
    // of a file list.
    virtual void ShowLowerInfoPanel() = 0;
    // The browse views reload the library's current list.
    virtual void ReloadMediaViews() = 0;
    // At the end of every import: the views show the media that came in, from the first added on
    // (-1 when it added none: the list stays), and the selection the import set aside comes back
    // where the library keeps it (CMediaLibrary::TakeSelectionBack).
    virtual void ShowImportedMedia(int first)
    {
        if (first >= 0)
            ReloadMediaViews();
    }
    virtual void UpdateMenus() = 0;
    // Paints what is invalid now rather than after the import.
    virtual void Repaint() = 0;
    // The end of an import that searched faces on the first launch, shown as the end of indexing.
    virtual void ShowIndexingEnded() = 0;
    // False while the full-window workspaces cover the owner: the import then runs without its
    // progress popup.
    virtual bool ShowsProgressPopup() = 0;
    // The start-up splash, when it still shows, goes: a question must not stand hidden behind it.
    virtual void CloseSplash() = 0;
    // 1 after telling the user that picture indexing runs (an import is refused then), else 0.
    virtual int IsIndexingRunning() = 0;
    // Hands the files back to the owner window's message loop, which imports them
    // (ImportCommandLineFiles) once the current message has been handled.
    virtual void PostImportFiles(std::unique_ptr<CStringArray> files) = 0;

    // ---- The show while importing from a camera or flash disk, when the user asked for it

    // Arms the slideshow for the import, the owner taking no input while it shows: false when no
    // show can run (the progress popup stands in). The show calls pause(2) before asking whether
    // to stop and pause(0) when the answer was No; stopped when the user ended it before the
    // import ended.
    virtual bool BeginImportShow(std::function<void(int state)> pause, std::function<void()> stopped)
    {
        (void)pause;
        (void)stopped;
        return false;
    }
    // The medium the import added becomes a slide; the first one starts the show.
    virtual void AddToImportShow(const char* path, int mediaId)
    {
        (void)path;
        (void)mediaId;
    }
    // The import ended: the show goes on without asking and ends when the user ends it.
    virtual void EndImportShow() {}

    // ---- The program

    // The UI text of that number from the language module; empty when it has none.
    virtual std::string UiText(unsigned id) = 0;
    // A message box over the owner with the program's title; the answer (IDOK, IDYES, ...).
    virtual int ShowMessage(const char* text, unsigned type) = 0;
    // The path of a file in the program's data folder.
    virtual std::string DataPath(const char* fileName) = 0;
    // The import recovery log: "Importing" 0 or 1, and the file name when one is given.
    virtual void WriteImportLog(int importing, const char* fileName) = 0;
    // The file is never imported again.
    virtual void AddToBlackList(const char* path) = 0;
    // The file is on the import black list.
    virtual bool IsBlackListed(const char* path) = 0;
    // The question before an import from a disc, offering the label: 1 to go on with the reduced
    // copies' width (0 for none) and the disc label kept for them, 0 when the user cancelled.
    virtual int AskDiscCopies(const char* discLabel, int* width, std::string* label) = 0;
    // The options of the first launch ask for faces to be searched while importing.
    virtual bool SearchesFacesOnFirstLaunch() = 0;
    // The watched folders with their scan and watcher; null before the frame made them.
    virtual CMediaDetectManager* FolderMonitor() = 0;
    // Writes the library: 1 written, 0 nothing to write, -1 when a file could not be written.
    virtual int SaveMediaLibrary() = 0;
    virtual void ReportMediaLibraryNotSaved() = 0;
    // Appends every media file below the folder to the list (heap copies).
    virtual void AppendMediaFilesBelow(const char* folder, CStringArray* list) = 0;
    // The open-file dialog's filter of every media file type; false when it does not fit.
    virtual bool MediaFileFilter(char* filter, std::size_t size) = 0;
    // An import that could not take every file ended: the summary, unless the user turned it off
    // or this is the first launch.
    virtual void ShowImportSummary(int added, int failed) { (void)added; (void)failed; }
    // A music file came into the library: it joins the audio album.
    virtual void MusicImported(const char* path) { (void)path; }

protected:
    ~IImportHost() = default;
};
