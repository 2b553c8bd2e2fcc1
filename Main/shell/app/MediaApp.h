#pragma once

// The application object: the application's resources (the language module, the UI and settings
// folders, which it registers for the rooms below the shell as it is made), the command line, the
// options, and the operations of the shell. Its members are plain values and pointers; the
// operations are defined with the shell's code (the command line and the single-instance hand-over,
// the start-up, the pane operations).

#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResourceFiles.h"
#include "Main/mediafiles/ShellServices.h"

#include <memory>
#include <string>
#include <vector>

class CAboutDialog;
class CAcquireManager;
class CCaptionEntry;
class CMediaItem;
class CProgressWindow;
class CAppOptions;
class CDeviceManager;
class CEnjoyWnd;
class CImportBlackList;
class CMediaDetectManager;
class COptions;
class CRasterImage;

class CMediaApp : public CAppResourceFiles, public IShellOptions
{
public:
    // Registers the application's resources and the options' file-type masks for the rooms below.
    CMediaApp();
    ~CMediaApp();
    CMediaApp(const CMediaApp&) = delete;
    CMediaApp& operator=(const CMediaApp&) = delete;

    // The program's own command line as one text, the way the hand-over and the parsing read it
    // (see JoinCommandLine).
    std::string commandLine;
    // Main.cfg [UIConfig] and option.cfg; owned by the start-up code, null before it made them.
    CAppOptions* appOptions = nullptr;
    COptions* options = nullptr;
    // The options' file-type masks as the media-file helpers ask for them (defined with the
    // options): every type (-1) while there are no options.
    int SupportedImageTypes() const override;
    int SupportedAvTypes() const override;

    // The data folder's "Main.cfg", made writable when it is read-only, so that options can be saved.
    std::string MainCfgPath() const;

    // Single instance and command line (defined with the shell's command-line code).
    // 0 when this is the first instance; 1 when another instance runs and took the command line
    // (this start must end).
    int EnsureSingleInstance();
    // Runs the own command line once the frame exists: 1 when an import argument, a database or a
    // project was found.
    int ProcessCommandLine();
    // The "-i", ".hmd" and ".hws" forms: 1 when one of them was acted on.
    int ProcessImportArgument(const char* line);
    // Hands the files named on the line to the import.
    void ProcessFileList(const char* line);

    // Start-up and exit (defined with the shell's start-up code). UI thread only.
    // The first phase: data folder, single instance, language module, options, seeding, the main
    // frame (whose creation runs InitAfterFrame), the command line and the first showing. FALSE
    // ends the program (exitCode says whether that was a failure).
    int InitInstance();
    // The second phase, from the frame's creation: services, colour depth, seeding, the program
    // options and the library. 0 makes the frame's creation fail.
    int InitAfterFrame();
    int CreateServices();
    int OpenLibrary();
    // Seeds the data folder from the language's "Config" folder when Main.cfg is missing or
    // unversioned; a user's other settings files are never replaced.
    void SeedConfigFiles();
    // Tells the user which settings files were damaged and left for defaults (once the window is up).
    void ReportDamagedSettings(void* owner);
    int LoadLanguageModule();
    int HandleUninstall();
    int CopyDefaultTagTable();
    // Opens the database whose Media.hmd is at the path (a file dialog asks for one when null) in
    // place of the open one, after fix mode's question about fixes not saved yet and closing the
    // storyboard (its save question first; Cancel of either keeps the open library and answers 0):
    // 1 when it is open.
    int SwitchLibrary(const char* mediaFilePath);
    // The About box shown modeless over the frame while it is being built; the caller owns it.
    CAboutDialog* ShowSplash();
    void OnAppAbout();
    void OnHelp();
    void ShowHelp(int contextId);
    void SetHelpFile();
    // Releases every service in the order the application object's destructor does on the system:
    // theApp lives on past the window system, so the release runs when the message loop ends.
    void ExitInstance();

    // Operations the panes, dialogs and menu commands call when they change the library or the
    // selection (defined with the shell's pane operations). Each changes the library first, then
    // the left pane, then the right pane; a window that does not exist is skipped, and an operation
    // that needs the library does nothing without one. UI thread only.
    // Recounts and reloads the views (code: 0 keep the position, 1 top, 2 end, 3 and 4 to the
    // selection); nothing while the slideshow runs.
    void RefreshViews(int code);
    // After the library's content changed under the current node: the views query it again.
    void RefreshAfterLibraryChange();
    void ReloadScrolledToEnd();
    // The selection changed: the panes and the menu follow the first selected media.
    void ShowTreeSelection(const int* ids, int editorFlag);
    // The search list becomes the ids (grouped by the groups' counts): 1, 0 without ids.
    int ShowSearchResult(int count, const int* ids, std::vector<CCaptionEntry> groups, int reversed);
    // Stores the item's changed information and thumbnail; 1 when stored.
    int UpdateMediaItem(CMediaItem* item);
    // 1 pause, 0 resume the folder scan; 0 without the media detect manager.
    int SetScanPaused(int pause);
    // The node (negative: the root) becomes the library's view, and the views reload to it.
    void SelectTreeNode(int nodeIndex);
    // Makes a node's media visible after a change: the views reload when the node lies at or below
    // the current node, else the root is selected.
    void RevealNode(int nodeIndex);
    // Puts the media right after the anchor when both stand in one node; else reveals its node.
    void PlaceAfter(int anchor, int media);
    // The running library backup's report: 1 go on, 0 cancelled; 1 when no backup runs.
    int ExportProgressCallback(int done, int total);
    // The picture a browse view shows for the item, in its thumbnail slot. Always 1.
    int PrepareItemPicture(CMediaItem* item, int large, int bitsPerPixel);
    // The slideshow (defined with the slideshow's start): a show of the current list from the list
    // position, slideshow 1 playing with the bar, 0 the paused plain viewer. Nothing without a
    // visible right pane, with an empty list or while a show runs.
    void StartEnjoy(int startIndex, int slideshow);
    // A show from the media (-1 with fromStart: from the first); pictures open as fromStart asks,
    // videos always play. The media's list position, or a negative value when no show started for
    // it (not listed, its file missing, or music).
    int EnjoyFromMedia(int mediaId, int fromStart);
    bool IsEnjoyShowing() const;
    void CreateEnjoyWnd();
    void ReleaseEnjoyWnd();
    // Filter 0 all media, 1 pictures, 2 videos, 3 music.
    void SetMediaFilter(int index);
    // 1 when the left pane shows its calendar in place of the media tree.
    int IsCalendarShown() const;
    // After a media's value of a field changed: the tree regroups the media when it groups by the
    // field, and the node that now holds the media is revealed.
    void SelectTagNode(int field, int tag, int media);
    // The media (-1: every selected media of the visible list) gets the tag of the field.
    void AssignTag(int media, int field, int tag);
    void AssignTagEx(int media, int field, int tag);
    // The selected media lose their value of the field.
    void ClearFieldOfSelection(int field);
    // Cuts the video (a media id) into scenes on this thread under a progress window, showing each
    // scene as it comes; a video that has scenes shows them without detecting again.
    void DetectVideoScenes(int mediaId);
    // Leave 0: shows the scenes of the first selected video; leave 1: back from the scenes to the
    // video's node.
    void ToggleSceneView(int leave);
    // The progress window of a running library backup (owned by the backup); null when none runs.
    CProgressWindow* exportProgress = nullptr;

    // The help pages' first file, set by SetHelpFile.
    std::string helpFile;
    // The program's exit code when the start ends early: 0 for a hand-over or "Uninstall", 1 for a
    // failure.
    int exitCode = 0;
    // Program-wide services, made by CreateServices (the media detect manager by the frame).
    CDeviceManager* deviceManager = nullptr;
    CAcquireManager* acquireManager = nullptr;
    CMediaDetectManager* mediaDetectManager = nullptr;
    // The slideshow window object, made at start-up; its window exists while a show runs.
    CEnjoyWnd* enjoyWnd = nullptr;
    // BlackList.cfg of the data folder, made by CreateServices.
    CImportBlackList* importBlackList = nullptr;
};

// The one application object. Its fields are set before any window or worker exists and do not
// change during the run, so any thread may read them.
extern CMediaApp theApp;
