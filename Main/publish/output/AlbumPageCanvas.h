#pragma once

// The editing surface of album pages in the output workspace: one page of the page list at a time,
// one view pixel per page unit, on white paper when the list carries a paper size. Pictures are
// selected (click, Ctrl, Shift, band, Ctrl+A, Ctrl+D), moved by dragging within the page (the
// selection as a group, kept on the page), resized with the tracker's handles, nudged with the
// arrow keys, aligned, cut and pasted to another page, and deleted with their page when asked.
// Everything changes the page list's pages directly. UI thread only.

#include "Main/pages/AlbumPageList.h"
#include "Main/publish/album/AlbumThumbView.h"

#include <memory>

class CSizingTracker;

// What a canvas tells the pane that owns it.
class IPageCanvasOwner
{
public:
    virtual ~IPageCanvasOwner() = default;
    // Media left the pages (null: the pages were laid out afresh).
    virtual void ItemsRemoved(const CPageMediaIds* ids) = 0;
    virtual int IsPrintKind() = 0;
};

class CAlbumPageCanvas : public CAlbumThumbView
{
public:
    CAlbumPageCanvas(std::uint32_t backgroundColour, IPageCanvasOwner* owner);
    ~CAlbumPageCanvas() override;

    CAlbumPageList* Pages() const { return static_cast<CAlbumPageList*>(model); }

    // ---- the album view slots
    int CreatePresenter(int page) override;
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
    void UpdateAndScrollTo(int redraw, int mode) override;
    void ScrollToSelection(int redraw, int mode) override;
    int ResetCells() override;

    // The colour (0xRRGGBB) around the page.
    void SetBackgroundColour(std::uint32_t rgb) { backgroundColour = rgb; }
    // The shown page's rectangle in the view (empty without a page).
    RECT PageRect();
    const RECT& PaperRect() const { return m_paperRect; }
    // The current picture's rectangle when it is selected on the shown page, else empty.
    RECT TrackerRect();
    // Cut, paste, align (0 left, 1 right, 2 top, 3 bottom): the context menu's commands.
    void Cut();
    void Paste();
    void Align(int kind);
    // Whether the menu's entries are enabled: cut, paste, align.
    void MenuState(int* cut, int* paste, int* align);
    int DragMovesSelection() const { return m_dragMovesSelection; }

protected:
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Asks and deletes the selected pictures, or the shown page.
    virtual void DeleteWithQuestion();
    virtual void ShowMenu(POINT point);
    // The hit-test fix-up of a right press: 1 when something was hit (or a modifier held).
    int RightPressSelection(UINT flags, POINT point);
    void CopySelectionMarks();
    // After pictures or pages left the list (ids: the media that left, null when the pages were
    // laid out afresh): the view starts again from the first page and the owner hears of it.
    void AfterDeletion(std::unique_ptr<CPageMediaIds> ids, int pageDeleted);
    // The picture's selection flips, and it becomes the current one.
    void TogglePicture(int page, int item);
    void SelectOnly(int item);

    IPageCanvasOwner* m_owner;
    int m_editing = 1; // pictures are moved, resized and aligned here
    RECT m_paperRect{};
    std::unique_ptr<CSizingTracker> m_tracker;
    int m_dragging = 0;       // a press on a picture that may become a drag
    int m_dragMovesSelection = 0;
    int m_dragEntered = 0;    // the pointer left the start rectangle
    POINT m_grab{};
    RECT m_feedback{};
};
