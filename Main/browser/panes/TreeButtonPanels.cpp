#include "Main/browser/panes/TreeButtonPanels.h"

#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/TreeButtonCommands.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/ui/controls/GraphButton.h"

namespace {

const SkinControlDesc kCollectionControls[] = {
    {"CollectionPane", eLayoutGroup, 0, 0},
    {"Class", eLayoutButton, kCollectionGroupMenu, 17101},
    {"Filter", eLayoutButton, kCollectionFilterMenu, 17102},
    {"Delete", eLayoutButton, kCollectionDelete, 17103},
    {"", 0, 0, 0},
};

const SkinControlDesc kTagControls[] = {
    {"TagContr", eLayoutGroup, 0, 0},
    {"AddField", eLayoutButton, kTagBarNewField, 12002},
    {"AddTag", eLayoutButton, kTagBarNewTag, 12003},
    {"Delete", eLayoutButton, kTagBarDelete, 12004},
    {"EditTag", eLayoutButton, kTagBarEdit, 12005},
    {"Attach", eLayoutButton, kTagBarAttach, 12006},
    {"", 0, 0, 0},
};

} // namespace

CCollectionContainer::CCollectionContainer(CLeftPane* pane) : CGraphPanel("CollectionContr", kCollectionControls), m_pane(pane) {}

void CCollectionContainer::OpenMenu(const char* name, bool filter)
{
    if (!target && m_pane)
        target = m_pane->MediaTree();
    CGraphButton* button = layout.FindControl(name);
    if (!target || !button || !button->GetSafeHwnd())
        return;
    RECT r;
    button->GetWindowRect(&r);
    const POINT at{r.left, r.bottom};
    if (filter)
        target->ShowFilterMenu(at);
    else
        target->ShowViewMenu(at);
}

BOOL CCollectionContainer::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kCollectionGroupMenu: OpenMenu("Class", false); return TRUE;
    case kCollectionFilterMenu: OpenMenu("Filter", true); return TRUE;
    case kCollectionNoCommand: return TRUE;
    case kCollectionDelete:
        if (m_pane)
            m_pane->DeleteCurrentMedia();
        return TRUE;
    default: return CGraphPanel::OnCommand(wParam, lParam);
    }
}

CTagContainer::CTagContainer() : CGraphPanel("TagContr", kTagControls) {}

void CTagContainer::EnableAttach(int enable)
{
    if (CGraphButton* attach = layout.FindControl("Attach"))
        attach->Enable(enable, 1);
}

BOOL CTagContainer::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id < kTagBarNewField || id > kTagBarDetach)
        return CGraphPanel::OnCommand(wParam, lParam);
    if (!target)
        return TRUE;
    switch (id) {
    case kTagBarNewField: target->OnNewField(); break;
    case kTagBarNewTag: target->OnNewTag(); break;
    case kTagBarDelete: target->OnDelete(); break;
    case kTagBarEdit: target->OnEdit(); break;
    case kTagBarAttach: target->AttachTag(-1, -1, -1); break;
    case kTagBarDetach: target->DetachTag(-1, -1); break;
    default: break;
    }
    return TRUE;
}
