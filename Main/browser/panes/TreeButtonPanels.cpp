#include "Main/browser/panes/TreeButtonPanels.h"

#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/ui/controls/GraphButton.h"

namespace {

const SkinControlDesc kCollectionControls[] = {
    {"CollectionPane", eLayoutGroup, 0, 0},
    {"Class", eLayoutButton, 2101, 17101},
    {"Filter", eLayoutButton, 2102, 17102},
    {"Delete", eLayoutButton, 2104, 17103},
    {"", 0, 0, 0},
};

const SkinControlDesc kTagControls[] = {
    {"TagContr", eLayoutGroup, 0, 0},
    {"AddField", eLayoutButton, 2101, 12002},
    {"AddTag", eLayoutButton, 2102, 12003},
    {"Delete", eLayoutButton, 2103, 12004},
    {"EditTag", eLayoutButton, 2104, 12005},
    {"Attach", eLayoutButton, 2105, 12006},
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
    case 2101: OpenMenu("Class", false); return TRUE;
    case 2102: OpenMenu("Filter", true); return TRUE;
    case 2103: return TRUE;
    case 2104:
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
    if (id < 2101 || id > 2106)
        return CGraphPanel::OnCommand(wParam, lParam);
    if (!target)
        return TRUE;
    switch (id) {
    case 2101: target->OnNewField(); break;
    case 2102: target->OnNewTag(); break;
    case 2103: target->OnDelete(); break;
    case 2104: target->OnEdit(); break;
    case 2105: target->AttachTag(-1, -1, -1); break;
    case 2106: target->DetachTag(-1, -1); break;
    default: break;
    }
    return TRUE;
}
