#pragma once

// Drag and drop in the shape of the system's OLE drag and drop, on the desktop's own protocol: the
// data of a data source (Clipboard.h) is dragged with a drop source that decides when the drag
// begins, goes on, drops or is cancelled; windows registered with a drop target are told of data
// dragged over and dropped on them, from this program or any other.
//
// On the desktop the formats travel as MIME types: CF_HDROP (a file list) as "text/uri-list" of
// file URLs, which file managers give and take; CF_TEXT as plain text; a registered format (such as
// "TavelorAlbum") as "application/x-<name>" with its bytes unchanged. UI thread only.

#include "Platform/ui/windows/Clipboard.h"
#include "Platform/ui/windows/Wnd.h"

#include <memory>
#include <string>
#include <vector>

using DROPEFFECT = DWORD;
using SCODE = HRESULT;

constexpr UINT CF_HDROP = 15;
constexpr UINT WM_DROPFILES = 0x0233;

constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;
constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000u;

constexpr SCODE DRAGDROP_S_DROP = 0x00040100;
constexpr SCODE DRAGDROP_S_CANCEL = 0x00040101;
constexpr SCODE DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

// The number of a format name, the same for every call with that name during the run (0xC000
// and up); 0 for a null or empty name.
UINT RegisterClipboardFormat(const char* name);
// The name a registered format was made from; empty for other numbers.
std::string GetClipboardFormatName(UINT format);

// ---- File lists (CF_HDROP)
// The block: this header, then from `pFiles` on each path as UTF-8 with its NUL, then one more NUL.
struct DROPFILES
{
    DWORD pFiles; // offset of the first path from the start of the block
    POINT pt;     // where the files were dropped, in the target window's client coordinates
    BOOL fNC;
    BOOL fWide; // 0: one byte per character
};
static_assert(sizeof(DROPFILES) == 20, "the block's header is 20 bytes");

std::string MakeDropFilesBlock(const std::vector<std::string>& paths, POINT point = POINT{0, 0});
// The paths of a block; false (paths cleared) for a block shorter than its header, an offset
// outside it, wide names, or names that do not end in the final NUL within the block.
bool ReadDropFilesBlock(const std::string& block, std::vector<std::string>* paths, POINT* point = nullptr);

// A dropped file list as WM_DROPFILES hands it over; the receiver frees it with DragFinish.
struct HDROP__;
using HDROP = HDROP__*;
// A handle holding the block (for a CF_HDROP block read from a data object); null for a bad block.
HDROP DragHandleFromBlock(const std::string& block);
// With index 0xFFFFFFFF the number of files; otherwise the length of that path (without its NUL),
// copied into the buffer when one is given (cut to size - 1 and terminated); 0 for a bad index.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);
// From now on (or no longer) files dropped on the window arrive as WM_DROPFILES with an HDROP.
void DragAcceptFiles(CWnd* window, BOOL accept);

// ---- Dragging out
// The framework's drop source. The drag begins when the mouse leaves the start rectangle, or after
// nDragDelay ms (on the layer's timer clock) without leaving it; Escape or a mouse button changing
// cancels before that. During the drag, QueryContinueDrag decides at every key and button change.
class COleDropSource
{
public:
    COleDropSource();
    virtual ~COleDropSource();
    COleDropSource(const COleDropSource&) = delete;
    COleDropSource& operator=(const COleDropSource&) = delete;

    // DRAGDROP_S_CANCEL for Escape or the cancel button (the drag-started flag is then cleared);
    // when the drop button is up, DRAGDROP_S_DROP once started, else DRAGDROP_S_CANCEL; else S_OK.
    virtual SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState);
    // DRAGDROP_S_USEDEFAULTCURSORS once the drag has started, else S_OK.
    virtual SCODE GiveFeedback(DROPEFFECT effect);
    // Waits, with the mouse captured for the window, until the drag begins (TRUE) or is cancelled.
    virtual BOOL OnBeginDrag(CWnd* window);

    // The wait before a drag begins by itself; process-wide. 200 ms at start.
    static UINT nDragDelay;

    BOOL m_bDragStarted = FALSE;
    DWORD m_dwButtonCancel = 0; // MK_ flags
    DWORD m_dwButtonDrop = 0;
    RECT m_rectStartDrag{}; // screen coordinates
};

// Drags the source's data from the window under the start rectangle (or with the mouse capture).
// A null start rectangle is the desktop's drag distance around the cursor; a null drop source is
// the framework's. Answers the effect the target carried out: DROPEFFECT_NONE when the drag never
// began, was cancelled or was refused. The data is copied first: the source may go away at once.
DROPEFFECT DoDragDrop(const COleDataSource& source, DROPEFFECT effects, const RECT* startRect = nullptr,
                      COleDropSource* dropSource = nullptr);

// ---- Dropping in
// Registered on a window, it hears of data dragged over it. The data object reads the dragged
// data during the call. Points are in the window's client coordinates; key states are MK_ flags.
class COleDropTarget
{
public:
    COleDropTarget();
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // FALSE when the window does not exist or already has a target.
    BOOL Register(CWnd* window);
    void Revoke();
    CWnd* Window() const;

    // The effect the drop would have; DROPEFFECT_NONE refuses it. The defaults refuse.
    virtual DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point);
    virtual DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, POINT point);
    virtual void OnDragLeave(CWnd* window);
    // TRUE when the data was taken.
    virtual BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, POINT point);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
