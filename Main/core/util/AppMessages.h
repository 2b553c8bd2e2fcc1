#pragma once

// Every window message number of the program (WM_USER + n) in one table, below every room that posts
// or receives one. Numbers repeat between receivers (the right pane's 302 is not the frame's 302),
// so the table records who receives each message and the check below keeps each receiver's numbers
// apart. A message that is added anywhere is added here first.
//
// A heap block passed in a message belongs to the receiver, which frees it. Path payloads are
// NUL-terminated texts from malloc (std::free); a file list is a CStringArray from new (delete).

#include "Platform/base/WinMessages.h"

#include <string>

// Who gets a message: the main frame, the window that owns the control posting it, or another
// window named by the message.
enum class EMessageReceiver
{
    MainFrame,
    Parent,
    Self,
    RightPane,
    ActiveView,
    StoryboardView,
    SlideshowWindow,
    NotifyWindow,
    DialogGroup,
    LowerPanel,
};

// ---- The main frame ------------------------------------------------------------------------------
// One acquired file (heap record) with its source kind (1 camera, 2 scanner, 4 drive).
constexpr UINT UM_ACQUIRE_ITEM = WM_USER + 100;
// An acquisition ended, with the number of files.
constexpr UINT UM_ACQUIRE_DONE = WM_USER + 101;
// wParam path, lParam 4 (a removable drive's root from "-i") or 2 (a camera's device id).
constexpr UINT UM_IMPORT_FROM_PATH = WM_USER + 102;
// A full-window workspace (the storyboard editor, the output window) or a pane asks to be closed;
// the frame returns to browsing.
constexpr UINT UM_CLOSE_MODE = WM_USER + 300;
// wParam 1 with a heap SImportProgress (delete), or 0 at the end of a folder scan's batch.
constexpr UINT UM_IMPORT_PROGRESS = WM_USER + 301;
// wParam 0 an import starts, 1 picture indexing starts.
constexpr UINT UM_IMPORT_STARTED = WM_USER + 302;
// wParam the number of media added, lParam the number of files that failed.
constexpr UINT UM_IMPORT_FINISHED = WM_USER + 303;
// Posted by the frame's creation on the first launch: the welcome pages, then the folder watching.
constexpr UINT UM_FIRST_LAUNCH = WM_USER + 304;
// Start copying from the device chosen in the camera dialog.
constexpr UINT UM_START_CAMERA_IMPORT = WM_USER + 305;
// Check media files that no longer exist: wParam -1 for every media of the library; else a count n
// with an array of n media ids from malloc in lParam (std::free), or one media id with lParam 0.
constexpr UINT UM_FIND_MISSING_FILES = WM_USER + 306;
// Posted at the main window's first paint: the start's questions about an import the last run died
// in, asked over the whole window.
constexpr UINT UM_RESUME_IMPORT = WM_USER + 307;
// wParam the kind (0 a new file, 1 removed, 2 renamed, 3 vanished items), lParam the payload:
// a heap path (std::free) for 0 and 1, a heap SFolderRename (delete) for 2, a heap
// CPointerArray<int> of media ids (delete) for 3.
constexpr UINT UM_FOLDER_CHANGE = WM_USER + 401;
// From the web album thread: lParam 1 done, 2 cancelled, 3 failed.
constexpr UINT UM_WEB_ALBUM_DONE = WM_USER + 422;
// wParam a media id whose thumbnail the loader has; the frame forwards it to the active view.
constexpr UINT UM_THUMBNAIL_READY = WM_USER + 606;
// wParam path of a storyboard project (".hws").
constexpr UINT UM_OPEN_PROJECT_FILE = WM_USER + 607;
// wParam CStringArray* of the files to import.
constexpr UINT UM_IMPORT_FILES = WM_USER + 608;
// wParam 1, lParam 0: a later start handed its command line over.
constexpr UINT UM_SECOND_INSTANCE = WM_USER + 609;
// wParam path on a disc to import from.
constexpr UINT UM_IMPORT_DISC = WM_USER + 610;
// Posted by the indexing worker when it ended, wParam its run number.
constexpr UINT UM_INDEXING_DONE = WM_USER + 611;
// Posted when a worker left a progress report for the tips panel.
constexpr UINT UM_LIBRARY_PROGRESS = WM_USER + 615;
// From a folder scan before its UM_IMPORT_FINISHED: wParam a heap std::vector<SImportRefusal>
// (delete) of the files it could not add, each with its reason.
constexpr UINT UM_IMPORT_REFUSED = WM_USER + 616;
// A desktop helper asked on a thread of its own changed its answer (a mail program found or gone):
// the menus follow.
constexpr UINT UM_DESKTOP_ANSWER = WM_USER + 617;

// The kinds given with UM_IMPORT_FROM_PATH: a camera's id or port, a removable drive's root.
constexpr LPARAM kImportFromCamera = 2;
constexpr LPARAM kImportFromRemovableDrive = 4;

// ---- Other receivers -----------------------------------------------------------------------------
// From a move button of the options pages to its parent when the mouse moves over it; wParam the
// button object.
constexpr UINT UM_MOVE_BUTTON_HOVER = WM_USER + 10;
// Posted to the parent on every left-button release: wParam the button's window, lParam the window
// that had the focus before the button.
constexpr UINT UM_BUTTON_RELEASED = WM_USER + 51;
// Sent to the grid's parent after Ctrl+V, Ctrl+X and Delete (0, 0), and with the current row and
// column whenever the in-place editor's text changes.
constexpr UINT UM_GRID_CHANGED = WM_USER + 100;
// From the storyboard timeline to the storyboard view when playback enters another clip.
constexpr UINT UM_CLIP_SELECTED = WM_USER + 400;
// The player control bar reports the end of play to the right pane.
constexpr UINT UM_PLAY_ENDED = WM_USER + 409;
// From player threads, the position in ms while playing; from the movie output job at its end,
// 1 done, 0 stopped, 2 failed.
constexpr UINT UM_PLAYER_POSITION = WM_USER + 410;
// From player threads to their owner's window: the source played to its end (wParam the last
// position) or, with lParam 1, reading it failed.
constexpr UINT UM_PLAYER_FINISHED = WM_USER + 411;
// From the slideshow timeline to the slideshow window.
constexpr UINT UM_SLIDE_CHANGED = WM_USER + 450;
// Posted to the other buttons of a radio group when one becomes checked.
constexpr UINT UM_RADIO_UNCHECK = WM_USER + 500;
// The preview loader tells the right pane which item it opened.
constexpr UINT UM_PREVIEW_NEXT = WM_USER + 600;
// Posted by the left pane to itself at creation when a calendar starts the pane.
constexpr UINT UM_SHOW_CALENDAR = WM_USER + 620;
// Sent by the left pane to its lower panel: the client height the panel needs to show all it
// holds at its width (0: any).
constexpr UINT UM_WANTED_HEIGHT = WM_USER + 621;
// To the parent of a time-code edit: wParam the control's window handle, lParam 0.
constexpr UINT UM_TIMECODE_CHANGED = WM_USER + 1000;
// From the skinned report list to its parent: a click on a cell (row, column), a double click on a
// row (row).
constexpr UINT UM_LIST_CELL_CLICK = WM_USER + 1201;
constexpr UINT UM_LIST_DBLCLK = WM_USER + 1202;

// The table the check reads.
struct SProgramMessage
{
    UINT number;
    EMessageReceiver receiver;
};

inline constexpr SProgramMessage kProgramMessages[] = {
    {UM_ACQUIRE_ITEM, EMessageReceiver::MainFrame},        {UM_ACQUIRE_DONE, EMessageReceiver::MainFrame},
    {UM_IMPORT_FROM_PATH, EMessageReceiver::MainFrame},    {UM_CLOSE_MODE, EMessageReceiver::MainFrame},
    {UM_IMPORT_PROGRESS, EMessageReceiver::MainFrame},     {UM_IMPORT_STARTED, EMessageReceiver::MainFrame},
    {UM_IMPORT_FINISHED, EMessageReceiver::MainFrame},     {UM_FIRST_LAUNCH, EMessageReceiver::MainFrame},
    {UM_START_CAMERA_IMPORT, EMessageReceiver::MainFrame}, {UM_FIND_MISSING_FILES, EMessageReceiver::MainFrame},
    {UM_RESUME_IMPORT, EMessageReceiver::MainFrame},
    {UM_FOLDER_CHANGE, EMessageReceiver::MainFrame},       {UM_WEB_ALBUM_DONE, EMessageReceiver::MainFrame},
    {UM_THUMBNAIL_READY, EMessageReceiver::MainFrame},     {UM_OPEN_PROJECT_FILE, EMessageReceiver::MainFrame},
    {UM_IMPORT_FILES, EMessageReceiver::MainFrame},        {UM_SECOND_INSTANCE, EMessageReceiver::MainFrame},
    {UM_IMPORT_DISC, EMessageReceiver::MainFrame},         {UM_INDEXING_DONE, EMessageReceiver::MainFrame},
    {UM_LIBRARY_PROGRESS, EMessageReceiver::MainFrame},    {UM_IMPORT_REFUSED, EMessageReceiver::MainFrame},
    {UM_DESKTOP_ANSWER, EMessageReceiver::MainFrame},
    // The frame also sees the buttons' releases in its message filter.
    {UM_BUTTON_RELEASED, EMessageReceiver::MainFrame},
    {UM_THUMBNAIL_READY, EMessageReceiver::ActiveView},    {UM_MOVE_BUTTON_HOVER, EMessageReceiver::Parent},
    {UM_BUTTON_RELEASED, EMessageReceiver::Parent},        {UM_GRID_CHANGED, EMessageReceiver::Parent},
    {UM_TIMECODE_CHANGED, EMessageReceiver::Parent},       {UM_LIST_CELL_CLICK, EMessageReceiver::Parent},
    {UM_LIST_DBLCLK, EMessageReceiver::Parent},            {UM_CLIP_SELECTED, EMessageReceiver::StoryboardView},
    {UM_PLAY_ENDED, EMessageReceiver::RightPane},          {UM_PREVIEW_NEXT, EMessageReceiver::RightPane},
    {UM_PLAYER_POSITION, EMessageReceiver::NotifyWindow},  {UM_SLIDE_CHANGED, EMessageReceiver::SlideshowWindow},
    {UM_PLAYER_FINISHED, EMessageReceiver::NotifyWindow},
    {UM_RADIO_UNCHECK, EMessageReceiver::DialogGroup},     {UM_SHOW_CALENDAR, EMessageReceiver::Self},
    {UM_WANTED_HEIGHT, EMessageReceiver::LowerPanel},
};

// True when no receiver has two messages of one number.
constexpr bool ProgramMessagesAreDistinct()
{
    for (const SProgramMessage& a : kProgramMessages)
        for (const SProgramMessage& b : kProgramMessages)
            if (&a != &b && a.receiver == b.receiver && a.number == b.number)
                return false;
    return true;
}
static_assert(ProgramMessagesAreDistinct(), "two messages of one receiver share a number");

// ---- Payload records -----------------------------------------------------------------------------
// The record of UM_IMPORT_PROGRESS: the current file and the number of files done.
struct SImportProgress
{
    std::string path;
    int count = 0;
};

// The record of UM_FOLDER_CHANGE kind 2.
struct SFolderRename
{
    std::string oldPath;
    std::string newPath;
};
