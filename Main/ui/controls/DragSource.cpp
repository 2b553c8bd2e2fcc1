#include "Main/ui/controls/DragSource.h"

namespace {

// About 17 minutes: in practice only leaving the start rectangle begins a drag.
constexpr UINT kDragDelay = 1000000;

} // namespace

SCODE CDragSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    return COleDropSource::QueryContinueDrag(escapePressed, keyState);
}

SCODE CDragSource::GiveFeedback(DROPEFFECT effect) { return COleDropSource::GiveFeedback(effect); }

BOOL CDragSource::OnBeginDrag(CWnd* window)
{
    COleDropSource::nDragDelay = kDragDelay;
    return COleDropSource::OnBeginDrag(window);
}
