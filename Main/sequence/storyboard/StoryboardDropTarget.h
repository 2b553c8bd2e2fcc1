#pragma once

// The storyboard view's drop target: its own clips ("TavelorStory") move to where they are dropped,
// media dragged from the browser are inserted there, and files dragged from other programs go to
// the library's import. An empty storyboard takes only media and files.

#include "Main/sequence/storyboard/StoryboardView.h"
#include "Platform/ui/windows/DragDrop.h"

#include <string>
#include <vector>

class CStoryboardDropTarget : public COleDropTarget
{
public:
    explicit CStoryboardDropTarget(CStoryboardView* owner) : view(owner) {}

    static UINT StoryFormat()
    {
        static const UINT format = RegisterClipboardFormat("TavelorStory");
        return format;
    }

    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override
    {
        return OnDragOver(window, data, keyState, point);
    }

    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, POINT point) override
    {
        const int clips = view->GetClipCount();
        const bool story = data && data->IsDataAvailable(StoryFormat());
        const bool files = data && data->IsDataAvailable(CF_HDROP);
        if ((!story && !files) || (story && clips == 0)) {
            Mark(-1);
            return DROPEFFECT_NONE;
        }
        if (files && !OwnMedia()) {
            Mark(-1);
            return DROPEFFECT_COPY;
        }
        const int index = view->m_geometry.InsertIndex(point, view->m_scroll, clips);
        Mark(index < 0 ? clips : index);
        return story ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    }

    void OnDragLeave(CWnd*) override { Mark(-1); }

    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, POINT point) override
    {
        view->SetFocus();
        Mark(-1);
        const int clips = view->GetClipCount();
        int index = view->m_geometry.InsertIndex(point, view->m_scroll, clips);
        if (index < 0)
            index = clips;
        if (data && data->IsDataAvailable(StoryFormat())) {
            if (clips == 0)
                return FALSE;
            view->MoveSelectedClips(index);
            view->m_dropIndex = -2; // the press that started the drag ends here
            return TRUE;
        }
        if (!data || !data->IsDataAvailable(CF_HDROP))
            return FALSE;
        if (OwnMedia()) {
            const std::vector<int> ids = view->host.browserSelection();
            view->InsertMediaIds(ids, index);
            view->EnsureVisible(view->m_focus);
            return TRUE;
        }
        std::string block;
        std::vector<std::string> paths;
        if (!view->host.importFiles || !data->GetData(CF_HDROP, &block) || !ReadDropFilesBlock(block, &paths))
            return FALSE;
        view->host.importFiles(paths);
        return TRUE;
    }

private:
    bool OwnMedia() const
    {
        return view->host.mediaDragActive && view->host.mediaDragActive() && view->host.browserSelection;
    }

    void Mark(int index)
    {
        if (view->m_dropIndex == index)
            return;
        view->m_dropIndex = index;
        view->Invalidate();
    }

    CStoryboardView* view;
};
