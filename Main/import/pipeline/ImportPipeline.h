#pragma once

// The import pipeline of the main window: imports of file lists (the command line, drops, the
// File > Import command, discs) on the user-interface thread in batches, the batch ends and the
// end of a folder scan, changes in watched folders, and the import log with the black-list offer
// after a crash. Each batch end places the batch's media in the tree and saves the library once
// 512 media were added since the last save; the import log names the file being decoded, so that
// the next start offers it for the black list. The window that owns the pipeline decodes its
// messages and calls it; what the pipeline needs of that window reaches it through its host.
// UI thread only.

#include "Main/core/text/StringSplit.h"
#include "Main/import/model/FolderScanJob.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFont;
struct SImportRefusal;
class IImportHost;
struct HDROP__;

// What the user can do about a save that failed with the system's error number: make room (a full
// disk or quota), make the library's folder writable (a read-only disk or home), or mend what the
// reason names.
const char* SaveFailureAdvice(int error);

class CImportPipeline
{
public:
    // The host outlives the pipeline.
    explicit CImportPipeline(IImportHost& host);
    ~CImportPipeline();
    CImportPipeline(const CImportPipeline&) = delete;
    CImportPipeline& operator=(const CImportPipeline&) = delete;

    // Start-up recovery: when the log says the last run died while importing, the splash goes and
    // the user is asked whether the file it named is black-listed; the log is then idle. Then the
    // files of that import it never read are counted and offered for importing (Yes hands them
    // to the window's message loop).
    void ResumeInterruptedImport();

    // An import batch (0) or picture indexing (1) starts: an import takes the save baseline and
    // marks the log busy; both show the progress tips.
    void OnImportStarted(int kind);
    // A folder scan reached the folder with that many files done.
    void OnScanProgress(const char* folder, int count);
    // A batch of the folder scan ended: the scan pauses while the batch is closed (and saved); a
    // save that fails stops the scan and is reported (once per import, with the system's reason).
    void OnScanBatchEnd();
    // A folder scan names the files it could not add, before its end.
    void OnImportRefused(std::unique_ptr<std::vector<SImportRefusal>> refused);
    // An import ended: the session is closed and saved, the log idle, the panes restored. A save
    // that fails takes out again the media it could not write and says so: the media added and
    // kept. The files a folder scan named are listed with their reasons in place of the summary
    // that counts them.
    int OnImportFinished(int added, int failed);

    // Changes in watched folders, each followed by a reload of the views: a new file; a removed
    // media file, or any other path taken as a folder (whose media are asked about as
    // OnWatchedFolderEmptied asks); a renamed file or folder (media whose new paths are longer than
    // the media table keeps stay under their former paths, marked missing, and a box names them).
    void OnWatchedFileAdded(const char* path);
    void OnWatchedPathRemoved(const char* path);
    void OnWatchedPathRenamed(const char* oldPath, const char* newPath);
    // A watched folder holds none of its media files now (gone, an empty mount point, a folder
    // moved away): its media whose files are gone stay, marked missing, and the user is asked
    // whether they and their tags leave the library; only once for the same loss (nothing is
    // asked when every one of them was marked missing already). 1 when they were removed.
    int OnWatchedFolderEmptied(const char* folder);
    // A watched folder is there again (renamed back, its disk mounted): its media whose files are
    // there lose their missing marks, and the views show it. The number of media marked present.
    int OnWatchedFolderBack(const char* folder);
    // A sync scan found media's files moved past the media table's path limit: each stays under
    // its former path, marked missing, and one box names those not told before.
    void OnMediaMovedPastLimit(const std::vector<SMediaPastLimit>& moved);
    // The media whose files are gone leave the library behind a progress window that can cancel
    // (when more than one goes and the popup can show). 1 when one was removed.
    int RemoveVanishedMedia(const std::vector<int>& ids);
    // The changes the folder monitor queued from its watcher, a share at a time (at most 100, or
    // what a quarter of a second takes), so that the window's other messages, a close among them,
    // come between the shares: the share's new media are placed as one import batch, the views
    // reload once, and the library is saved once 512 changes were applied since its last save (as
    // an import saves) or no change waits any more. The next share waits for the next message.
    void IngestWatchedChanges();
    // While held (the window closes), no share is taken; a release asks for the next share again.
    void HoldWatchedChanges(bool hold);
    // The time a share may take (tests give a long one, so that shares are counted, not timed).
    void SetWatchedShareTime(std::chrono::milliseconds time) { m_watchedShareTime = time; }

    // Imports the files (refused while indexing runs, or without a library): the number of media
    // added. Width and label are the reduced copies' width (0 none) and the disc's label.
    int ImportFiles(const CStringArray& list, int width, const char* label);
    // The disc check of the first path, then ImportFiles: the number of media added; 0 for an
    // absent or empty list.
    int ImportFileList(const CStringArray* list);
    // A path on a disc asks whether its media get reduced copies (the host's question, offering the
    // disc's volume label): 1 to go on with the label and copy width (both empty without copies),
    // 0 when cancelled. Any other path: 1 with neither.
    int PrepareDiscImport(const char* path, std::string* label, int* width);
    // The drive type of a path (GetDriveTypeA unless a test sets another).
    void SetDriveTypeQuery(std::function<unsigned(const char*)> query) { m_driveType = std::move(query); }
    // The files of the command line, each folder standing for the media files below it. They wait
    // for the window's first paint, so that the user sees the window and its progress rather than
    // an empty frame; a later list (a later start's, handed over) joins the one that waits.
    void ImportCommandLineFiles(std::unique_ptr<CStringArray> list);
    // The window was painted for the first time: the files that waited go back to its message loop.
    void OnFirstPaint();
    // Menu command 1552: the files and folders chosen in the import dialog are imported.
    void OpenImportDialog();
    // The font of the import dialog's own controls (the menu font), made anew for each dialog.
    void SetDialogFont(std::function<CFont*()> font) { m_dialogFont = std::move(font); }
    // The dropped files and folders that exist are imported, each folder standing for the media
    // files below it. Ends the drop.
    void ImportDroppedFiles(HDROP__* drop);
    // The import that runs stops after its current file, as if cancelled (its media are saved);
    // the next import starts afresh.
    void RequestStop() { m_stopRequested = true; }
    // The media files below the path of a disc.
    void ImportFromDisc(const char* path);
    // The files of the list, each folder replaced by the media files below it that are not on the
    // black list.
    std::unique_ptr<CStringArray> ExpandFolders(const CStringArray& list);

private:
    // false when the library could not be saved.
    bool EndImportBatch();
    // A save of the import failed (a full disk): the box says the import stopped, with the
    // system's reason, how many media were added and kept, how many were read but taken out
    // again as they could not be saved, and how many files were not looked at (each count left
    // out when negative). Told once per import.
    void ReportImportStopped(int kept, int dropped, int notLookedAt);
    // Tells how many media of the import got no stored thumbnail, and why.
    void ReportThumbnailsNotStored();
    // One change of a watched folder, without reloading the views.
    void AddWatchedFile(const char* path);
    // False when the path is a folder whose media wait for the question of OnWatchedFolderEmptied.
    bool RemoveWatchedPath(const char* path);
    void OfferUnreadFiles();
    void RenameWatchedPath(const char* oldPath, const char* newPath);
    // A rename took the media's file to a path longer than the media table keeps: the media stays
    // with its record and tags under its former path, marked missing, and is told unless it was.
    void KeepMediaNotFollowed(int id, const std::string& newPath, bool told = false);
    // The media of the path (a file, or the folder's below it) whose files are there again lose
    // their missing marks: how many did.
    int MarkPresentAgain(const char* path);
    // The box that names the media kept under their former paths since the last time, once.
    void TellMediaNotFollowed();
    // The message at an import's end that names the files refused with their reasons and the
    // damaged files added (taken); empty when there are none.
    std::string ImportEndText(const std::vector<SImportRefusal>& refused);

    IImportHost& m_host;
    int m_saveBaseline = -1; // the media count at the last save of an import; -1 outside imports
    std::unique_ptr<CStringArray> m_filesAfterPaint;
    bool m_painted = false;
    bool m_stopRequested = false;
    // The user already heard that a save of this import failed.
    bool m_saveFailureReported = false;
    // The import that ends reports its failed files one by one.
    bool m_listsFailures = false;
    // The files the folder scan that runs could not add.
    std::vector<SImportRefusal> m_scanRefusals;
    // The damaged files the import that ends added.
    std::vector<std::string> m_damagedAdded;
    std::function<unsigned(const char*)> m_driveType;
    std::function<CFont*()> m_dialogFont;
    std::chrono::milliseconds m_watchedShareTime{250};
    int m_watchedUnsaved = 0; // watched changes applied since the last save
    bool m_watchedSaveFailureReported = false;
    bool m_watchedHeld = false;
    bool m_askingAboutFolder = false; // the emptied-folder question is open
    std::vector<std::string> m_notFollowed; // new paths of media kept under their former paths
};
