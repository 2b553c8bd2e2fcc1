#pragma once

// The page canvas of contact sheets and single-picture pages: the pages shown as on the album
// canvas, with its selection, but pictures stay where the grid put them. Delete removes the
// selected pictures or the shown page and lays the rest out afresh, only while each media is
// placed once (one copy). UI thread only.

#include "Main/publish/output/AlbumPageCanvas.h"

class CLayoutPageCanvas : public CAlbumPageCanvas
{
public:
    CLayoutPageCanvas(std::uint32_t backgroundColour, IPageCanvasOwner* owner);

    int GetScrollMax(int bar) override;
    void StartItemDrag(int, int) override {}
    void ToggleItem(int page, int item, int kind, int x, int y) override;
    // Deletion and its menu only with one copy of each media.
    int CanDelete();
    void DeleteSelected(int ask);
    void DeletePage(int ask);

protected:
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT, UINT, UINT) override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DeleteWithQuestion() override;
    void ShowMenu(POINT point) override;

private:
    void Refill();
};
