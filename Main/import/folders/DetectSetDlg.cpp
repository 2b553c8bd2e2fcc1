/*
 * Edits the folder monitor's records through a tree and three option buttons. Opening the page
 * stops the scans, fills the tree, copies the records into m_snapshot and selects the remembered
 * folder. From then on a click on a mark or an option button goes through the manager's
 * SetTreeItemStatus, which changes item data and records together, and ShowDetails brings path,
 * preview and buttons into line with the selection. Cancel hands the snapshot back, OK of the
 * separate dialog starts a scan, and OnDestroy saves the configuration either way. SetEmbedded has
 * to be called before the window is made, as m_embedded decides on frame and buttons.
 */
#include "Main/import/folders/DetectSetDlg.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/resources/LanguageModule.h"

#include <algorithm>
#include <string>

namespace {

constexpr UINT kTreeControl = 1304;
constexpr UINT kPathText = 1305;
constexpr UINT kPreviewPlace = 1242;
constexpr UINT kScanOnceRadio = 1201;
constexpr UINT kRemoveRadio = 1202;
constexpr UINT kWatchRadio = 1203;
constexpr UINT kOptionsButton = 1117;
// The mark, 16 pixels, and the margin before it.
constexpr int kMarkHitWidth = 20;

// The path's first `count` characters followed by "..." when it has more; whole UTF-8 sequences,
// so that a cut never splits a letter.
std::string ShortenedPath(const std::string& path, int count)
{
    // `at` counts bytes and `n` characters. "/home" with count 3 gives "/ho..."; with count 5 the
    // loop ends at the end of the path first, and it comes back whole.
    std::size_t at = 0;
    for (int n = 0; at < path.size(); ++n) {
        if (n == count)
            return path.substr(0, at) + "...";
        ++at;
        while (at < path.size() && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80)
            ++at;
    }
    return path;
}

} // namespace

CDetectSetDlg::CDetectSetDlg(CMediaDetectManager* manager, IDetectSetHost* host)
    : CPropertyPage(IDD_DETECT_SET), m_manager(manager), m_host(host), m_tree(manager)
{
    BindControl(kTreeControl, &m_tree);
    BindControl(kPreviewPlace, [this](const SDialogItem& item, const RECT& rect) {
        return m_preview.Create("", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect, this, item.id);
    });
}

CDetectSetDlg::~CDetectSetDlg()
{
    // Destroyed here, while m_tree and this class's OnDestroy still exist; from the base
    // destructor the virtual call would no longer reach it. The manager must therefore outlive the
    // page.
    if (GetSafeHwnd())
        DestroyWindow();
}

int CDetectSetDlg::DoModal()
{
    if (m_embedded)
        return CPropertyPage::DoModal();
    // On its own the page is a dialog with a frame of its own.
    const SDialogTemplate* own = FindDialogTemplate(AfxGetResourceHandle(), TemplateId());
    if (!own)
        return -1;
    // The registered template is const and also serves the embedded page, so the frame styles go
    // into a copy.
    SDialogTemplate dialog = *own;
    dialog.style = (dialog.style & ~WS_CHILD) | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
    UseTemplate(dialog);
    return CPropertyPage::DoModal();
}

BOOL CDetectSetDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Comes before the tree reads the records: StopScan returns once both jobs have ended, and
    // handles messages while it waits.
    if (m_manager)
        m_manager->StopScan();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // COLORREF keeps red in the lowest byte, the picture control gets it in the highest: RGB(240,
    // 241, 242) becomes 0xF0F1F2.
    m_preview.SetBackColor(static_cast<std::uint32_t>(GetRValue(face)) << 16 | GetGValue(face) << 8 | GetBValue(face));
    // The result is kept until the end, because ShowDetails writes the same path text and would
    // replace the error.
    const bool rooted = m_tree.Init(std::string()) != 0;
    // The page's own OK and Cancel serve only the dialog of its own.
    for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)})
        if (CWnd* button = GetDlgItem(id))
            button->ShowWindow(m_embedded ? SW_HIDE : SW_SHOW);
    // Without those buttons beside it the path text takes 20 pixels more.
    RECT path{};
    if (CWnd* text = GetDlgItem(kPathText); m_embedded && text && GetItemRect(kPathText, &path))
        text->MoveWindow(path.left, path.top, path.right - path.left + 20, path.bottom - path.top);
    // 3 is the mask OnOK scans with. With no record matching it OK stays grey until a status is
    // changed.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(m_manager && m_manager->CountFolders(3) >= 1);
    if (m_manager) {
        m_manager->CopyFolderRecords(m_snapshot);
        m_tree.SelectPath(m_manager->TreeSelPath());
    }
    ShowDetails(m_tree.GetSelectedItem());
    if (!rooted)
        SetDlgItemText(kPathText, m_tree.ErrorText().c_str());
    return TRUE;
}

void CDetectSetDlg::OnMarkClicked()
{
    // NM_CLICK brings no position, so the cursor is read in screen coordinates and converted for
    // the tree.
    POINT point{};
    if (!m_manager || !GetCursorPos(&point))
        return;
    m_tree.ScreenToClient(&point);
    HTREEITEM item = m_tree.HitTest(point);
    RECT row{};
    if (!item || m_tree.IsDummyItem(item) || !m_tree.GetItemRect(item, &row))
        return;
    // The mark stands at the start of the item, before its name.
    if (point.x < row.left || point.x >= row.left + kMarkHitWidth)
        return;
    // The toggle looks at the plain status behind a part node: a partly watched folder becomes
    // excluded, a partly excluded one is imported once.
    const int status = EffectiveStatus(static_cast<int>(m_tree.GetItemData(item)));
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(TRUE);
    m_manager->SetTreeItemStatus(item, status == eFolderRemove ? eFolderScanOnce : eFolderRemove, &m_tree);
    ShowDetails(m_tree.GetSelectedItem());
}

void CDetectSetDlg::ShowDetails(HTREEITEM item)
{
    const std::string path = m_tree.GetItemPath(item);
    const std::string first = m_host && !path.empty() ? m_host->FirstMediaFileIn(path) : std::string();
    m_preview.SetPictureFile(first.c_str(), 1);
    m_preview.Invalidate();
    // As many characters as the text's width holds at the dialog's average letter width.
    RECT text{}, unit{0, 0, 4, 0};
    CWnd* control = GetDlgItem(kPathText);
    if (control)
        control->GetClientRect(&text);
    MapDialogRect(&unit);
    // A text 310 pixels wide with letters of 6 holds (310 - 10) / 6 = 50 characters. Below 10
    // pixels the count is held at 0, which leaves just the dots.
    const int count = unit.right > 0 ? std::max(0, static_cast<int>(text.right - text.left - 10) / static_cast<int>(unit.right)) : 0;
    SetDlgItemText(kPathText, control && unit.right > 0 ? ShortenedPath(path, count).c_str() : path.c_str());
    const int status = item ? EffectiveStatus(static_cast<int>(m_tree.GetItemData(item))) : eFolderRemove;
    CheckDlgButton(kScanOnceRadio, status == eFolderScanOnce ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kWatchRadio, status == eFolderWatch ? BST_CHECKED : BST_UNCHECKED);
    // Takes whatever the other two do not, so exactly one button is checked, also when nothing is
    // selected.
    CheckDlgButton(kRemoveRadio, status != eFolderScanOnce && status != eFolderWatch ? BST_CHECKED : BST_UNCHECKED);
}

void CDetectSetDlg::SetSelectedStatus(int status)
{
    HTREEITEM item = m_tree.GetSelectedItem();
    // Compares the raw item data, not the effective status: choosing "watch" on a partly watched
    // folder still goes through and brings its differing sub-folders into line.
    if (!item || !m_manager || static_cast<int>(m_tree.GetItemData(item)) == status)
        return;
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(TRUE);
    m_manager->SetTreeItemStatus(item, status, &m_tree);
    ShowDetails(item);
}

BOOL CDetectSetDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kScanOnceRadio: SetSelectedStatus(eFolderScanOnce); return TRUE;
        case kRemoveRadio: SetSelectedStatus(eFolderRemove); return TRUE;
        case kWatchRadio: SetSelectedStatus(eFolderWatch); return TRUE;
        case kOptionsButton:
            if (m_host)
                m_host->RunImportOptions(this);
            return TRUE;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CDetectSetDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The tree takes only expansion and image requests; selection changes and clicks come through
    // to the tests below.
    if (m_tree.OnReflectedNotify(header, result))
        return TRUE;
    if (header && header->hwndFrom == m_tree.GetSafeHwnd() && header->code == TVN_SELCHANGED) {
        ShowDetails(reinterpret_cast<const NMTREEVIEW*>(header)->itemNew.hItem);
        return TRUE;
    }
    if (header && header->hwndFrom == m_tree.GetSafeHwnd() && header->code == NM_CLICK) {
        OnMarkClicked();
        return TRUE;
    }
    return CPropertyPage::OnNotify(wParam, lParam, result);
}

void CDetectSetDlg::OnOK()
{
    if (m_embedded)
        return;
    EndDialog(IDOK);
    // StartScan builds its folder list from the records during the call, so it sees the statuses
    // just chosen.
    if (m_manager)
        m_manager->StartScan(3);
}

// The records go back before the dialog ends, so that SaveConfig in OnDestroy writes the restored
// list.
void CDetectSetDlg::OnCancel()
{
    // Also as a page: a wizard cancelled leaves the watched folders as they were.
    if (m_manager)
        m_manager->ReplaceFolderRecords(m_snapshot);
    if (!m_embedded)
        EndDialog(IDCANCEL);
}

void CDetectSetDlg::OnDestroy()
{
    // Has to precede SaveConfig, which writes this path as TreeSelPath. Without a selection the
    // earlier path is kept.
    if (m_manager && m_tree.GetSafeHwnd() && m_tree.GetSelectedItem())
        m_manager->SetTreeSelPath(m_tree.GetSelectedPath());
    CPropertyPage::OnDestroy();
    if (m_manager)
        m_manager->SaveConfig();
}
