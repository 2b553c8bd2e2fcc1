#pragma once

// The drop source of every drag out of the program's trees, views, album canvases and storyboard.
// A drag begins only when the mouse leaves the start rectangle the caller passes to DoDragDrop (or
// is cancelled by a button change or Escape), never because the button was held still: beginning a
// drag sets the process-wide drag delay to 1000000 ms for the rest of the run. UI thread only.

#include "Platform/ui/windows/DragDrop.h"

class CDragSource : public COleDropSource
{
public:
    CDragSource() = default;
    ~CDragSource() override = default;

    SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    SCODE GiveFeedback(DROPEFFECT effect) override;
    BOOL OnBeginDrag(CWnd* window) override;
};
