#pragma once

// The browse view of the art album mode: the current tree node's media shown as album pages of the
// node's template, one page at a time. The selection is the library's (shared with every view);
// media are selected by click, Ctrl and Shift, band and arrow keys, reordered by dragging onto
// another picture, dragged out as files, and the node's template and edge are chosen from the
// empty space's menu. The model is the right pane's media item list. UI thread only.

#include "Main/browser/host/CellPreview.h"
#include "Main/publish/album/AlbumThumbView.h"

#include <functional>
#include <memory>
#include <string>

class CAlbumDropTarget;
class CAlbumTemplatePanel;
class CBrowseViewBase;
class CMediaItemList;
class CPageLayout;

class CAlbumModeMediaView : public CAlbumThumbView
{
public:
    // `reload` shows the node again after its template or edge changed (the pane's reload).
    explicit CAlbumModeMediaView(std::uint32_t backgroundColour, std::function<void()> reload = {});
    ~CAlbumModeMediaView() override;

    // ---- the album view slots
    int CreatePresenter(int page) override;
    void ReleasePresenter() override;
    int GetPageCount() override;
    int GetPageSize(int* width, int* height) override;
    int GetScrollMax(int bar) override;
    int ShowPage(int position, int code) override;
    void DrawPage(CImageBase* target) override;
    void StartItemDrag(int x, int y) override;
    int HitTest(int x, int y, int* page, int* item, int* kind) override;
    void ClearSelection() override;
    void ToggleItem(int page, int item, int kind, int x, int y) override;
    void SelectRange(int page, int item, int kind, int x, int y) override;
    void ClickItem(int page, int item, int kind, int x, int y) override;
    void SelectInBand(int x, int y) override;

    // ---- the browse view slots the right pane drives
    void UpdateAndScrollTo(int redraw, int mode) override;
    void ScrollToSelection(int redraw, int mode) override;
    void Relayout(int paint) override;
    int ResetCells() override;
    std::int32_t GetFirstSelected() override;
    void EnsureVisible(std::int32_t id, int notify) override;
    int SelectAndShow(std::int32_t id, int notify) override;
    int NotifySelection(int flag) override;
    void SelectFirst() override;
    void FocusFirstSelected() override;
    void RefreshCellOfId(std::int32_t key) override;
    // The in-place preview of a clicked video or music: stopped and let go.
    void StopClickTimer() override;
    // A frame of the preview, drawn into the selected video's picture with its edge.
    void DrawFocusCell(CImageBase* picture) override;
    bool IsPreviewing() const { return m_preview != nullptr; }
    // Starts the preview a moment after the click that made it.
    static constexpr UINT_PTR kPreviewTimer = 124;

    // The page rectangle in the view.
    RECT PageRect();
    // The list position of a picture of the shown page, -1 when none.
    int ListPosition(int item) const;
    // Where an own drag dropped at the point moves the selection: the list position, -1 for none.
    int DropPosition(POINT point);
    // Moves the selected media to the position of the picture under the point.
    int DropOwnMedia(POINT point);
    void DrawInsertionBar(POINT point);
    CMediaItemList* List() const { return static_cast<CMediaItemList*>(model); }

    // Commands of the menus: the node's edge (6000 + e) and template (9600 + t).
    void ApplyEdge(int edge);
    void ApplyTemplate(int index) override;

protected:
    int OnCreate() override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CAlbumDropTarget;
    void SelectOnly(int item);
    void CopySelectionMarks();
    void ShowAlbumMenu(POINT point);
    void ShowMediaMenu(POINT point);
    // The right pane's thumbnail view, which carries the media commands out.
    CBrowseViewBase* ThumbnailView() const;
    // Removes the selected media from the library, as the user confirms.
    void DeleteSelection();
    // After the node's edge or template changed: the pages are made again and the shown one drawn.
    void ReloadPages();

    std::function<void()> m_reload;
    std::unique_ptr<CPageLayout> m_page;
    // The last page's background at its page size: every page of a template shares it, so paging
    // does not read and scale the file again. Dropped with the view state.
    std::unique_ptr<CImageBase> m_keptBackground;
    std::string m_keptBackgroundFile;
    int m_keptBackgroundW = 0, m_keptBackgroundH = 0;
    std::unique_ptr<CAlbumDropTarget> m_dropTarget;
    std::unique_ptr<CAlbumTemplatePanel> m_panel;
    int m_topBand = 0; // the chooser's height above the page
    int m_dragAllowed = 0;
    int m_pendingClick = 0;
    int m_pressedItem = -1;
    int m_ownDrag = 0;
    int m_insertTarget = -1;
    std::unique_ptr<ICellPreview> m_preview;
};

// The right pane's maker of the album-mode view.
std::unique_ptr<CScrollBaseView> MakeAlbumModeView(std::uint32_t backgroundColour, std::function<void()> reload);
