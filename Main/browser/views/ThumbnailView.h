#pragma once

// The thumbnail view of the right pane: the browse view whose line and page scrolls snap to whole
// rows, which comes back to a list at its saved place or at the selection, and whose band selects
// the cells whose thumbnails it touches. UI thread only.

#include "Main/browser/views/BrowseViewBase.h"

class CThumbnailView : public CBrowseViewBase
{
public:
    explicit CThumbnailView(std::uint32_t backgroundColour) : CBrowseViewBase(backgroundColour, false) {}

    int IsCellFullyVisible(int position) override;
    void ScrollToSelection(int redraw, int mode) override;
    void ScrollToTop(int paint) override;
    int ApplyScrollCode(int code, int position, int* offset) override;
    void TrackSelectionRect(POINT point) override;
    // The drag image's rectangle: one cell for large cells, else room for a stack of three.
    RECT GetDragImageRect(const POINT* centre);

protected:
    // 1 when the cell at the list position lies wholly between the client y `top` and the bottom
    // (or the position is negative), 0 when it lies elsewhere or is not placed.
    int IsCellShownBelow(int position, int top);
    // The anchor moves to the first selected cell: true when it is out of sight.
    bool AnchorOutOfSight();
};
