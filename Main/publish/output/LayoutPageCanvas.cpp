#include "Main/publish/output/LayoutPageCanvas.h"

#include "Main/core/resources/AppResources.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Input.h"

namespace {

constexpr int kDeletePicturesCommand = 4000;
constexpr int kDeletePageCommand = 4001;
constexpr unsigned kDeletePicturesQuestion = 17700;
constexpr unsigned kDeletePageQuestion = 15023;
constexpr unsigned kDeletePicturesText = 15024;
constexpr unsigned kDeletePageText = 15025;

} // namespace

CLayoutPageCanvas::CLayoutPageCanvas(std::uint32_t background, IPageCanvasOwner* owner) : CAlbumPageCanvas(background, owner)
{
    m_editing = 0;
}

int CLayoutPageCanvas::GetScrollMax(int bar)
{
    const int max = CAlbumPageCanvas::GetScrollMax(bar);
    return bar == 1 ? max : 0;
}

void CLayoutPageCanvas::OnLButtonDown(UINT flags, POINT point)
{
    SetFocus();
    PressDispatch(flags, point);
}

void CLayoutPageCanvas::ToggleItem(int page, int item, int kind, int, int)
{
    if (kind != 1 || !Pages())
        return;
    TogglePicture(page, item);
}

void CLayoutPageCanvas::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_DELETE || key == VK_ESCAPE)
        CAlbumPageCanvas::OnKeyDown(key, repeat, flags);
}

int CLayoutPageCanvas::CanDelete() { return Pages() && Pages()->GetCopies() <= 1 && Pages()->GetSize() > 0 ? 1 : 0; }

void CLayoutPageCanvas::DeleteWithQuestion()
{
    if (!CanDelete() || m_shownPage < 0)
        return;
    if (Pages()->CountSelected(m_shownPage, 1) > 0)
        DeleteSelected(1);
    else
        DeletePage(1);
}

void CLayoutPageCanvas::DeleteSelected(int ask)
{
    if (!CanDelete() || m_shownPage < 0 || Pages()->CountSelected(m_shownPage, 1) <= 0)
        return;
    if (ask && MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kDeletePicturesQuestion), "Tavelor", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ReleasePresenter();
    Pages()->DeleteSelectedItems(m_shownPage);
    Refill();
}

void CLayoutPageCanvas::DeletePage(int ask)
{
    if (!CanDelete() || m_shownPage < 0)
        return;
    if (ask && MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kDeletePageQuestion), "Tavelor", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ReleasePresenter();
    Pages()->DeletePage(m_shownPage);
    Refill();
}

void CLayoutPageCanvas::Refill()
{
    Pages()->Refill();
    AfterDeletion(nullptr, 1);
}

void CLayoutPageCanvas::ShowMenu(POINT point)
{
    if (!CanDelete())
        return;
    CGraphMenuItemList items;
    items.push_back(std::make_unique<CGraphMenuItem>(kDeletePicturesCommand, AppResources().LoadUIString(kDeletePicturesText), nullptr));
    items.back()->SetEnabled(m_shownPage >= 0 && Pages()->CountSelected(m_shownPage, 1) > 0);
    items.push_back(std::make_unique<CGraphMenuItem>(kDeletePageCommand, AppResources().LoadUIString(kDeletePageText), nullptr));
    ClientToScreen(&point);
    TrackSkinPopupMenu(this, point.x, point.y, &items, AppResources().GetUIFolder().c_str(), -1, 1, nullptr);
}

BOOL CLayoutPageCanvas::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    if (id == kDeletePicturesCommand)
        DeleteSelected(1);
    else if (id == kDeletePageCommand)
        DeletePage(1);
    else
        return FALSE;
    return TRUE;
}
