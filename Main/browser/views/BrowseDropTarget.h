#pragma once

// A browse view's drop target: its own media move between the view's groups, a tag from the tag
// panel goes to the media it is dropped on, file lists from other programs (or another view) are
// imported. Every media or file drop it takes is a copy, as the view offers.

#include "Main/browser/views/BrowseViewBase.h"
#include "Platform/ui/windows/DragDrop.h"

class CBrowseDropTarget : public COleDropTarget
{
public:
    explicit CBrowseDropTarget(CBrowseViewBase* owner) : view(owner) {}

    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override
    {
        if (g_mediaDragActive) {
            view->markPosition = view->markGroup = -1;
            view->clickPending = 0;
        }
        return OnDragOver(window, data, keyState, point);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, POINT point) override
    {
        if (g_tagDragging)
            return view->HitTest(point.x, point.y) >= 0 ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
        if (g_mediaDragActive) {
            view->DragScrollAt(point);
            if (!view->dragAllowed)
                return DROPEFFECT_NONE;
            view->DrawDropMark(point);
            return DROPEFFECT_COPY;
        }
        return data && data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    void OnDragLeave(CWnd*) override
    {
        view->StopDragScroll();
        if (g_mediaDragActive)
            view->Redraw();
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, POINT point) override
    {
        view->StopDragScroll();
        if (g_tagDragging)
            return view->DropTag(point);
        if (g_mediaDragActive) {
            view->DropIntoGroup(point);
            return TRUE;
        }
        if (!data || !data->IsDataAvailable(CF_HDROP))
            return FALSE;
        view->DropFiles(data);
        view->Redraw();
        return TRUE;
    }

private:
    CBrowseViewBase* view;
};

