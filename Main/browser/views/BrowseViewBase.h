#pragma once

// The thumbnail browser of the right pane: the media of a CMediaItemList as a grid of cells sized
// by the list's thumbnail layout, plain or grouped with a band above each group. Only the page's
// rows (plus two) have cells; they live in a queue that grows and shrinks at both ends while the
// view scrolls, so a cell that stays on screen keeps its picture. The selection is the library's
// mark of each media, changed only through the list; `anchor` is the current item.
//
// Mouse, keys, the rubber band, dragging out and dropping in are in BrowseViewInteraction.cpp.
// UI thread only.

#include "Main/browser/host/CellPreview.h"
#include "Main/browser/views/BrowseGeometry.h"
#include "Main/browser/views/ScrollBaseView.h"
#include "Main/ui/controls/DragEdgeScroll.h"

#include <deque>
#include <memory>

class CGroupHeader;
class CMediaItemList;
class CThumbCell;
class CThumbLayout;
class COleDataObject;
class CBrowseDropTarget;
class CGraphButton;
struct SCROLLINFO;

// 1 while a browse view drags its own media (other panes then accept media drops).
extern int g_mediaDragActive;
// 1 while a tag of the tag panel is dragged: dropped on a media, it is attached there.
extern int g_tagDragging;

// The view asks for the thumbnail of a media id through this message to its parent's frame; the
// frame forwards the loader's UM_THUMBNAIL_READY to the right pane's active view.
class CBrowseViewBase : public CScrollBaseView
{
public:
    static constexpr int kHeaderHeight = 37;
    static constexpr int kDragThreshold = 5;
    static constexpr UINT_PTR kResumeTimer = 100;
    // Scrolls the view a line while the media dragged in it rest near its top or bottom edge.
    static constexpr UINT_PTR kDragScrollTimer = 101;
    static constexpr UINT_PTR kBandScrollTimer = 123;
    // Starts the in-cell preview a moment after the click that made it.
    static constexpr UINT_PTR kPreviewTimer = 124;

    CBrowseViewBase(std::uint32_t backgroundColour, bool videoMemory);
    ~CBrowseViewBase() override;

    // ---- the operations of the scroll base
    void SetModel(void* newModel) override;
    void ReadCellSize() override;
    int LoadFocusState() override;
    void StoreFocusState() override;
    void UpdateScrollRanges() override;
    void UpdateAndScrollTo(int redraw, int mode) override;
    void Relayout(int paint) override;
    int ResetCells() override;
    int ResetView() override;
    int SelectAndShow(std::int32_t id, int notify) override;
    std::int32_t GetFirstSelected() override;
    std::unique_ptr<MediaIdList> GetSelectedIds() override;
    void RefreshCellOfId(std::int32_t id) override;
    void EnsureVisible(std::int32_t id, int notify) override;
    int NotifySelection(int flag) override;
    void Redraw() override;
    void FocusFirstSelected() override;
    int HasChangedCells() override;
    void SelectFirst() override;
    int IsAtTop() override { return vPos == 0; }
    CImageBase* RenderSnapshot() override;

    // ---- the browse view's own operations
    virtual int HitTest(int x, int y);
    virtual int IsCellFullyVisible(int position) { (void)position; return 1; }
    virtual int IsLargeCells() { return cellWidth > 100; }
    virtual int GetCellGap();
    virtual int GetCellSpacing() { return gap; }
    virtual int DrawAll(CImageBase* target);
    virtual void TrackSelectionRect(POINT point) { (void)point; }
    virtual int FillCells(int first, int end);
    virtual int SyncCells(int first, int end);
    virtual int GetColumns();
    virtual int GetDocHeight(int bar);
    virtual int GetPageSize(int bar);
    virtual int ScrollTo(int position, int code);
    virtual int ApplyScrollCode(int code, int position, int* offset);
    // The horizontal position changed (the details view moves its column header with it).
    virtual void ScrollHeader(int x) { (void)x; }
    virtual void BeginDrag(int x, int y);

    // ---- commands (BrowseViewCommands.cpp)
    // Carries out a command of the selection menus, the view's menu or the keys: 1 when it is one.
    int ExecuteCommand(unsigned id);
    // Renames the selection: one file in the rename dialog, several in the numbered-name dialog.
    void RenameSelection();
    // The selected media join the storyboard, whose pane opens.
    void AddSelectionToStoryboard();
    // The selected media join the storyboard for printing, a web album or a movie, its pane opened
    // shown (mode 1) or not (0): 1 when it took any. Otherwise a pane that is not shown closes again.
    int AddSelectionToStoryboardChecked(int mode);
    // The EXIF text of the first selected picture in its dialog.
    void ShowExifInfo();

    // A loaded picture for the media id (UM_THUMBNAIL_READY): offered to the placed cells. The id
    // kDrawTakenPictures draws the pictures taken since the last drawing.
    void OnThumbnailReady(std::int32_t id);
    static constexpr std::int32_t kDrawTakenPictures = -1;
    // The list position of the current item, -1 for none.
    int GetAnchor() const { return anchor; }
    // The in-cell preview of a clicked video or music item: off while the right pane edits.
    void SetPreviewAllowed(bool allowed);
    void StopPreview() override;
    // The current cell shows the picture at once (the preview's frames), when it is selected.
    void DrawFocusCell(CImageBase* picture) override;
    bool IsPreviewing() const { return previewPlayer != nullptr; }
    CMediaItemList* List() const { return static_cast<CMediaItemList*>(model); }
    CBrowseGeometry Geometry() const;
    // For tests and the right pane: the cell window and what is placed.
    int WindowFirst() const { return windowEnd - windowCount; }
    int WindowEnd() const { return windowEnd; }
    int PlacedCount() const { return visibleCount; }
    CThumbCell* PlacedCell(int i) const;
    int PlacedPosition(int i) const { return WindowFirst() + firstVisible + i; }
    int TopGroupKey() const { return topGroupKey; }
    int TopOffset() const { return topOffset; }
    int VerticalPosition() const { return vPos; }
    // How many cells were made since the view was built (cells re-used are not made again).
    int CellsMade() const { return cellsMade; }
    int PlacedBandCount() const;

    // The scene list's button back to the videos, while it is shown.
    CGraphButton* MovieButton() const { return movieButton.get(); }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The top of a list position in the document (see CBrowseGeometry::PositionTop).
    int PositionTop(int position, int* header = nullptr);
    int AnchorTop(int headerWanted);
    int ScrollInfo(SCROLLINFO* info);
    int LastStart();
    void SetVertical(int position);
    void OnVScroll(UINT code);
    void OnHScroll(UINT code);
    void PauseScan();
    void ResumeScanLater();
    void Present();
    void ComposeBackground(CImageBase* target);
    void DrawCellSafely(CThumbCell* cell, CImageBase* target);
    void DrawTakenPictures();
    std::unique_ptr<CThumbCell> CreateCell(int position);
    void DeleteCells();

    // The menu of a right click on empty space: select all, field icons (or back to the video in a
    // scene list), help.
    void ShowViewMenu(int x, int y);

    // ---- interaction (BrowseViewInteraction.cpp)
    // After a plain click on a video or music cell: a player for it, started by kPreviewTimer.
    void PreparePreview();
    void MoveBand(POINT point);
    void MoveSelection(UINT key);
    // F2 and Ctrl+I, M, P over the list: the selection menu's command the key stands for.
    void RunSelectionShortcut(UINT key);
    void DeleteSelection();
    void PasteFiles();
    void DropFiles(const COleDataObject* data);
    // The list position and group key a drop at the page point goes to; (-1, -1) outside groups.
    int DropTarget(POINT point, int* groupKey);
    void DrawDropMark(POINT point);
    // The view's own drag at the client point: within the edge band the view starts scrolling
    // toward that edge, a line at a time (the first after 400 ms, then every 220 ms); elsewhere, or
    // with -1 for the end of the drag, it stops.
    void DragScrollAt(POINT point);
    void StopDragScroll();
    // Shows, moves or removes the scene list's button in its first header band after a placement.
    void PlaceMovieButton();
    void DropIntoGroup(POINT point);
    // A dragged tag dropped at the point: the media there is selected (alone, unless it already
    // was) and the tag goes to it or to the whole selection. 1 when a media was there.
    int DropTag(POINT point);
    std::unique_ptr<CBrowseDropTarget> MakeDropTarget();
    friend class CBrowseDropTarget;

    std::unique_ptr<CImageBase> bandPicture;
    std::unique_ptr<CImageBase> bandBackground;
    std::deque<std::unique_ptr<CThumbCell>> cells;
    int windowEnd = 0;
    int windowCount = 0;
    int firstVisible = 0;
    int visibleCount = 0;
    int savedTopId = 0;
    int topGroupKey = -1;
    int topOffset = 0;
    std::deque<std::unique_ptr<CGroupHeader>> headers;
    std::vector<int> headerGroups; // which group each header shows while placed
    int cellWidth = 0;
    int cellHeight = 0;
    int gap = 5;
    int headerWidth = 0;
    int headerHeight = kHeaderHeight;
    int vPos = -1;
    int anchor = -1;
    POINT clickPoint{0, 0};
    std::unique_ptr<CBrowseDropTarget> dropTarget;
    // The button in the first header band of a scene list that goes back to the videos.
    std::unique_ptr<CGraphButton> movieButton;
    int dragAllowed = 1;
    int markPosition = -1;
    CDragEdgeScroll dragScroll{kDragScrollTimer};
    int markGroup = -1;
    int clickPending = 0;
    int tracking = 0;
    int dragArmed = 0;
    int requestLarge = 0;
    // A drawing of the pictures taken is posted and not yet done.
    int redrawPosted = 0;
    int clickScroll = 1;
    UINT_PTR resumeTimer = 0;
    int cellsMade = 0;
    bool previewAllowed = true;
    std::unique_ptr<ICellPreview> previewPlayer;
};
