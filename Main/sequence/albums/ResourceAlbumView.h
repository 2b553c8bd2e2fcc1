#pragma once

// The album view: a scrolling grid of a transition or effect album, each entry its picture with
// its name below. Click, Ctrl+click, Shift+click, a rubber band from empty space and Ctrl+A select;
// the wheel, the scroll bar and the paging keys scroll; a double click, or the context menu's row,
// activates the focused entry;
// dragging selected entries carries them in the clipboard format "TavelorAlbum" as the album kind
// and the entries' ids ("1:20,21,"). UI thread only.

#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/sequence/albums/ResourceAlbum.h"
#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <memory>
#include <string>

class CFont;
class CRasterImage;

class CResourceAlbumView : public CWnd
{
public:
    // The store (not owned) outlives the view.
    CResourceAlbumView(CThumbnailStore* store, int albumKind);
    ~CResourceAlbumView() override;

    BOOL Create(CWnd* parent, const RECT& rect, UINT id = 0);
    CResourceAlbum& Album() { return *m_album; }

    // A double click, or the context menu's row, on the focused entry.
    std::function<void(CResourceAlbumItem* entry)> onActivate;
    // After each selection change by the mouse or Ctrl+A: whether anything is selected.
    std::function<void(bool anySelected)> onSelection;

    // The entry at a point of the window (its picture box in a labelled album), or -1.
    int HitTest(POINT point) const;
    int Focus() const { return m_focus; }
    int ScrollPosition() const { return m_scroll; }
    // Clears the selection, selects entry i, makes it the focus and scrolls it into view.
    void SelectOnly(int i);
    // Scrolls so that entry i's row is at the top unless it is wholly visible.
    void EnsureVisible(int i);
    // What a drag of the selection carries: "<kind>:<id>,<id>,"; empty when nothing is selected.
    std::string GetSelectedBlock() const;
    SAlbumDragBlock SelectedEntries() const;

    static constexpr UINT_PTR kBandTimer = 100;
    static constexpr int kContextMenu = 4107;
    static constexpr UINT kActivateCommand = 14026;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int RowHeight() const { return m_album->cellHeight + m_album->gapY; }
    int ScrollMax() const; // the last position of the content (rows x row height - 1)
    void UpdateScrollRange();
    void ScrollTo(int position);
    // Places the visible entries for the scroll position.
    void LayoutAt(int position);
    void SelectInBand(POINT point);
    void Notify();
    void StartDrag(POINT point);

    std::unique_ptr<CResourceAlbum> m_album;
    std::unique_ptr<CRasterImage> m_buffer;
    std::unique_ptr<CFont> m_labelFont;
    int m_width = 0;  // the grid's width (the window's without the scroll bar)
    int m_height = 0;
    int m_gridLeft = 5;
    int m_scroll = 0;
    int m_focus = -1;
    bool m_band = false;
    POINT m_anchor{};  // the band's anchor in content coordinates
    POINT m_bandPoint{};
    bool m_dragArmed = false;
    POINT m_pressPoint{};
    bool m_timerOn = false;
};
