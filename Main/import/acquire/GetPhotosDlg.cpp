/*
 * Prepares a camera import and keeps the user's answers for the acquire manager. The constructor
 * reads the stored settings and the destructor writes them back. OnInitDialog fills the controls
 * and posts a message to the dialog itself, and handling that message applies the first device
 * through OnDeviceChange. An edit of the label or a browsed folder runs MakeTargetFolder, which
 * renews both the unique label and the dated folder path. OnOK checks the device, the picture
 * count and the label, creates the folder, copies the controls into members and posts
 * UM_START_CAMERA_IMPORT to the frame.
 */
#include "Main/import/acquire/GetPhotosDlg.h"

#include "Main/core/io/IniFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Main/import/acquire/AcquireManager.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/devices/DeviceManager.h"
#include "Main/import/devices/VerifiedCopy.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/import/model/TargetFolders.h"
#include "Main/import/pipeline/ImportHost.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/dialogs/FolderChooser.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/WindowDc.h"

#include <ctime>

namespace {

constexpr UINT kDeviceCombo = 1204;
constexpr UINT kRole3Combo = 1222;
constexpr UINT kRole6Combo = 1221;
constexpr UINT kLabelEdit = 1228;
constexpr UINT kPreviewPlace = 1283;
constexpr UINT kCountLabel = 1300;
constexpr UINT kCountText = 1301;
constexpr UINT kTargetText = 1210;
constexpr UINT kBrowseButton = 1327;
constexpr UINT kDeleteCheck = 1209;
constexpr UINT kEnjoyCheck = 1220;
constexpr UINT kHelpButton = 9;
// The dialog asks itself to preview the chosen device once the wait cursor shows.
constexpr UINT UM_PREVIEW_DEVICE = WM_USER + 1;

constexpr unsigned kBrowseTitleText = 14109;
constexpr unsigned kNoLabelText = 14110;
constexpr unsigned kNoPictureText = 14200;
constexpr unsigned kCannotOpenText = 17601;

constexpr int kLabelLimit = 30;
constexpr const char* kSection = "Import";

bool Exists(const std::string& path) { return PathExists(path.c_str()); }

// Cuts the last part of a path: "/home/a/Pictures/May" gives "/home/a/Pictures", "/May" gives "/",
// and a path without a slash comes back unchanged.
std::string ParentFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The tag table's field of a role slot; -1 without a library.
int RoleField(int role)
{
    const CTagTable* tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    return tags ? tags->GetRole(role) : -1;
}

// What the device's family can do, as its session says.
SDeviceCapabilities DeviceCapabilities(const CAcquireManager* manager, const DeviceRecord& device)
{
    // Without a manager or its devices the answer is a default-made SDeviceCapabilities, so
    // callers need no null check.
    const CDeviceManager* devices = manager ? manager->Devices() : nullptr;
    return devices ? devices->CapabilitiesOf(device.kind) : SDeviceCapabilities{};
}

} // namespace

CGetPhotosDlg::CGetPhotosDlg(CAcquireManager* manager, int offerAll, CWnd* parent)
    : CBaseDialog(IDD_GET_PHOTOS, parent), m_manager(manager), m_offerAll(offerAll)
{
    // The lambda makes m_preview an owner-drawn static with the rectangle and id it is handed for
    // the preview item.
    BindControl(kPreviewPlace, [this](const SDialogItem& item, const RECT& rect) {
        return m_preview.Create("", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect, this, item.id);
    });
    // LoadSettings reads from this path, so it must be set first.
    m_settingsPath = GetDataFolder() + "/Main.cfg";
    LoadSettings();
}

CGetPhotosDlg::~CGetPhotosDlg()
{
    // Runs after OK and Cancel alike. The tick boxes reach m_enjoy and m_deleteItems only in OnOK,
    // so a cancel stores their old values, while a browsed folder or another chosen device is
    // stored either way.
    SaveSettings();
    // The window goes while m_preview and the other members still exist; the base destructor would
    // run only after they are gone.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CGetPhotosDlg::LoadSettings()
{
    std::string folder;
    ReadIniString(m_settingsPath.c_str(), kSection, "ImportPath", "", folder);
    // A stored path that is empty, a lone "/" or no longer a folder gives way to the default
    // folder.
    if (folder.size() < 2 || !IsFolder(folder.c_str()))
        folder = DefaultImportFolder();
    // Holds the import folder itself for now; OnInitDialog passes it to MakeTargetFolder, which
    // puts the dated folder in its place.
    m_targetFolder = folder;
    ReadIniString(m_settingsPath.c_str(), kSection, "Camera", "", m_camera);
    m_enjoy = ReadIniInt(m_settingsPath.c_str(), kSection, "Enjoy", 1);
    m_deleteItems = ReadIniInt(m_settingsPath.c_str(), kSection, "DeleteItem", 0);
}

void CGetPhotosDlg::SaveSettings()
{
    WriteIniString(m_settingsPath.c_str(), kSection, "ImportPath", ImportFolder().c_str());
    WriteIniString(m_settingsPath.c_str(), kSection, "Camera", m_camera.c_str());
    WriteIniInt(m_settingsPath.c_str(), kSection, "Enjoy", m_enjoy);
    WriteIniInt(m_settingsPath.c_str(), kSection, "DeleteItem", m_deleteItems);
}

// The import folder has no member of its own once the dialog is set up: it is the parent of the
// dated folder in m_targetFolder.
std::string CGetPhotosDlg::ImportFolder() const { return ParentFolder(m_targetFolder); }

BOOL CGetPhotosDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const COLORREF face = BackColor();
    // COLORREF keeps red in the lowest byte, the picture control takes it in the highest: red 236,
    // green 233, blue 216 is 0xD8E9EC as COLORREF and becomes 0xECE9D8.
    m_preview.SetBackColor(static_cast<std::uint32_t>(GetRValue(face)) << 16 | GetGValue(face) << 8 | GetBValue(face));
    // A dialog bound to a source closes as cancelled when the manager can't find that device; the
    // rest of the set-up is skipped.
    if (!FillDeviceList()) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(kLabelEdit)))
        edit->SetLimitText(kLabelLimit);
    FillTagCombo(kRole3Combo, kRoleImportTag);
    FillTagCombo(kRole6Combo, kRoleImportTag2);
    // The argument is a reference to the very member that MakeTargetFolder replaces. That works
    // because the member is assigned only after the new name has been built from it.
    MakeTargetFolder(m_targetFolder);
    ShowTargetPath();
    CheckDlgButton(kEnjoyCheck, m_enjoy ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kDeleteCheck, m_deleteItems ? BST_CHECKED : BST_UNCHECKED);
    if (CWnd* help = GetDlgItem(kHelpButton))
        help->EnableWindow(FALSE);
    // OK stays disabled until the label has text; the EN_CHANGE branch of OnCommand switches it on
    // and off.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    m_applyOnPaint = 1;
    // Posted, not called, so that OnInitDialog returns before a device is opened, which may take
    // time or show a message box.
    PostMessage(UM_PREVIEW_DEVICE + 1);
    if (m_manager && m_manager->Host())
        if (CMediaDetectManager* monitor = m_manager->Host()->FolderMonitor())
            monitor->StopScan();
    // The label is what the user must give: the typing starts there.
    if (CWnd* edit = GetDlgItem(kLabelEdit))
        edit->SetFocus();
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
    // focus to its default control.
    return FALSE;
}

bool CGetPhotosDlg::FillDeviceList()
{
    // From the menu the user may pick from the whole list, with the stored camera name
    // preselected. Otherwise the source's device is selected and the combo locked.
    if (m_offerAll) {
        FillDeviceCombo();
        return true;
    }
    std::string name;
    if (!m_manager || !m_manager->SelectSourceDevice(&name))
        return false;
    // Set before the combo is filled, because FillDeviceCombo finds the selection by this name.
    m_camera = name;
    FillDeviceCombo();
    if (CWnd* combo = GetDlgItem(kDeviceCombo))
        combo->EnableWindow(FALSE);
    return true;
}

void CGetPhotosDlg::FillDeviceCombo()
{
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kDeviceCombo));
    if (!combo || !m_manager)
        return;
    combo->ResetContent();
    // Index 0 is chosen when no name matches m_camera. Of equal names the last one wins: with "A",
    // "B", "B" and m_camera "B" the choice is 2.
    int chosen = 0;
    const auto& list = m_manager->DeviceList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        combo->AddString(list[i].name);
        if (m_camera == list[i].name)
            chosen = static_cast<int>(i);
    }
    combo->SetCurSel(chosen);
    // Forgets the applied device, so that the next OnDeviceChange does its work even if the index
    // is the same as before.
    m_selectedDevice = -1;
}

void CGetPhotosDlg::FillTagCombo(UINT id, int role)
{
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id));
    const CTagTable* tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    const int field = RoleField(role);
    const CTagField* record = tags && field >= 0 ? tags->GetField(field) : nullptr;
    if (!combo || !record)
        return;
    // The index runs over the used slots of the field; a slot without a tag or a name adds no
    // line.
    for (int i = 0; i < static_cast<int>(record->tags.usedCount); ++i)
        if (record->GetTag(i))
            if (const char* name = tags->GetTagName(field, i))
                combo->AddString(name);
}

void CGetPhotosDlg::SelectSource()
{
    std::string name;
    // When the source's device isn't found, m_camera keeps its value and the refilled list selects
    // by that name.
    if (m_manager && m_manager->SelectSourceDevice(&name))
        m_camera = name;
    FillDeviceCombo();
    // In Win32 SetCurSel sends no CBN_SELCHANGE, so the change must be applied by hand.
    OnDeviceChange();
}

void CGetPhotosDlg::ChooseDevice(int index)
{
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kDeviceCombo)))
        combo->SetCurSel(index);
    // Cancels the first selection still waiting in the message queue; this choice takes its place.
    m_applyOnPaint = 0;
    OnDeviceChange();
}

void CGetPhotosDlg::SetLabel(const char* label)
{
    SetDlgItemText(kLabelEdit, label);
    // As typing does.
    SendMessage(WM_COMMAND, MAKEWPARAM(kLabelEdit, EN_CHANGE));
}

void CGetPhotosDlg::OnDeviceChange()
{
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kDeviceCombo));
    if (!combo || !m_manager)
        return;
    const int index = combo->GetCurSel();
    const auto& list = m_manager->DeviceList();
    // Choosing the applied device again ends here, so it isn't opened a second time. An index
    // outside the list is refused before it is used below.
    if (index == m_selectedDevice || index < 0 || index >= static_cast<int>(list.size()))
        return;
    // Must be set before PreviewDevice, which opens the device of this index.
    m_selectedDevice = index;
    m_camera = list[static_cast<std::size_t>(index)].name;
    const SDeviceCapabilities can = DeviceCapabilities(m_manager, list[static_cast<std::size_t>(index)]);
    for (UINT id : {kDeleteCheck})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(can.deletesFromDevice);
    for (UINT id : {kCountLabel, kCountText})
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(can.previewsAndCounts ? SW_SHOW : SW_HIDE);
    // A device kind without a preview isn't opened here; the picture of the device shown before is
    // cleared.
    if (!can.previewsAndCounts) {
        m_preview.SetPictureFile(nullptr, 0);
        m_preview.Invalidate();
        return;
    }
    PreviewDevice();
}

void CGetPhotosDlg::PreviewDevice()
{
    CWaitCursor wait;
    CDeviceManager* devices = m_manager ? m_manager->Devices() : nullptr;
    // Opening comes first, since the preview path, the count and the error text are read from the
    // device manager after it. If it fails, the null path leaves the preview without a picture.
    const bool ready = m_manager && m_manager->OpenDevice(m_selectedDevice);
    m_preview.SetPictureFile(ready && devices && !devices->previewPath.empty() ? devices->previewPath.c_str() : nullptr,
                             0);
    m_preview.Invalidate();
    SetDlgItemText(kCountText, std::to_string(devices ? devices->itemCount.load() : 0).c_str());
    if (!ready && devices && !devices->lastError.empty()) {
        std::string text = UiText(kCannotOpenText);
        const std::size_t at = text.find("%s");
        // Only the first "%s" is replaced, and by plain text replacement, so a percent sign inside
        // the error text does no harm. A text without "%s" is shown as it is.
        if (at != std::string::npos)
            text.replace(at, 2, devices->lastError);
        MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
    }
}

void CGetPhotosDlg::MakeUniqueLabel()
{
    // Before the window exists there is no edit to read, so the label counts as empty.
    const std::string label = GetSafeHwnd() ? GetDlgItemText(kLabelEdit) : std::string();
    const CTagTable* tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    const int field = RoleField(kRoleEvent);
    // The callback says whether an event tag of that name already exists. Without a library or an
    // event field it reports no name as taken.
    m_uniqueLabel = MakeUniqueLabelText(label, [&](const std::string& name) {
        return tags && field >= 0 && tags->FindTag(field, name.c_str(), -1) >= 0;
    });
}

void CGetPhotosDlg::MakeTargetFolder(const std::string& importFolder)
{
    std::string error;
    // This runs on label edits too, so the import folder may be created long before OK. The dated
    // folder inside it is created only in OnOK.
    CreateFolderPath(importFolder, &error);
    MakeUniqueLabel();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // struct tm counts years from 1900 and months from 0: tm_year 124, tm_mon 2 and tm_mday 5 are
    // passed as 2024, 3 and 5. Exists lets the name builder ask what is already on the disk.
    m_targetFolder = MakeTargetFolderName(importFolder, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                          m_uniqueLabel, Exists);
}

void CGetPhotosDlg::ShowTargetPath()
{
    CWnd* label = GetDlgItem(kTargetText);
    if (!label)
        return;
    RECT place{};
    label->GetClientRect(&place);
    CClientDC dc(label);
    CFont* font = label->GetFont();
    // The label's own font must be in the dc, or the measured widths would not match the drawn
    // text. The old font goes back before the dc is released.
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const LONG width = place.right - place.left;
    // Only the shown text is shortened to the label's width; m_targetFolder keeps the full path.
    const std::string shown = ShortenPath(m_targetFolder, [&](const std::string& text) {
        return dc.GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx <= width;
    });
    if (old)
        dc.SelectObject(old);
    SetDlgItemText(kTargetText, shown.c_str());
}

BOOL CGetPhotosDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kDeviceCombo && code == CBN_SELCHANGE) {
        OnDeviceChange();
        return TRUE;
    }
    if (id == kLabelEdit && code == EN_CHANGE) {
        // Starts again from the parent of the current target, so that edits replace the dated
        // folder and don't nest one in another.
        MakeTargetFolder(ImportFolder());
        ShowTargetPath();
        if (CWnd* ok = GetDlgItem(IDOK))
            ok->EnableWindow(!GetDlgItemText(kLabelEdit).empty());
        return TRUE;
    }
    if (id == kBrowseButton) {
        BrowseFolderRequest request;
        request.owner = GetSafeHwnd();
        // The request holds bare pointers, so title and start must be locals that outlive the
        // BrowseForFolder call.
        const std::string title = UiText(kBrowseTitleText);
        request.title = title.c_str();
        request.flags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
        const std::string start = ImportFolder();
        request.initialFolder = start.c_str();
        std::string chosen;
        // A cancelled choice, or a path that doesn't exist, leaves the target folder as it was.
        if (BrowseForFolder(request, chosen) && Exists(chosen)) {
            MakeTargetFolder(chosen);
            ShowTargetPath();
        }
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

LRESULT CGetPhotosDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_PREVIEW_DEVICE + 1) {
        // The first selection is applied once the dialog shows.
        if (m_applyOnPaint) {
            // Cleared before the call, because OnDeviceChange may show a message box, which
            // handles messages meanwhile.
            m_applyOnPaint = 0;
            OnDeviceChange();
        }
        return 0;
    }
    return CBaseDialog::WindowProc(message, wParam, lParam);
}

void CGetPhotosDlg::OnOK()
{
    // The two branches differ in type, so this is a copy of the list, kept alive by the reference
    // until the method ends; device below points into it. Without a manager the list is empty and
    // the next check returns, so m_manager is not null after it.
    const auto& list = m_manager ? m_manager->DeviceList() : std::vector<DeviceRecord>();
    if (m_selectedDevice < 0 || m_selectedDevice >= static_cast<int>(list.size())) {
        MessageBoxA(GetSafeHwnd(), UiText(kNoPictureText).c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const DeviceRecord& device = list[static_cast<std::size_t>(m_selectedDevice)];
    CDeviceManager* devices = m_manager->Devices();
    const int count = devices ? devices->itemCount.load() : 0;
    // The count matters only for a device kind that can count; the others pass with a count of 0.
    if (DeviceCapabilities(m_manager, device).previewsAndCounts && count <= 0) {
        MessageBoxA(GetSafeHwnd(), UiText(kNoPictureText).c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
        if (CWnd* combo = GetDlgItem(kDeviceCombo))
            combo->SetFocus();
        return;
    }
    if (GetDlgItemText(kLabelEdit).empty()) {
        MessageBoxA(GetSafeHwnd(), UiText(kNoLabelText).c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
        if (CWnd* edit = GetDlgItem(kLabelEdit))
            edit->SetFocus();
        return;
    }
    std::string error;
    // On failure the dialog stays open, so the user can browse to another folder.
    if (!CreateFolderPath(m_targetFolder, &error)) {
        MessageBoxA(GetSafeHwnd(), error.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        return;
    }
    // The controls are read before the base class closes the dialog; the manager later asks the
    // members, not the window.
    m_enjoy = IsDlgButtonChecked(kEnjoyCheck) == BST_CHECKED;
    m_deleteItems = IsDlgButtonChecked(kDeleteCheck) == BST_CHECKED;
    MakeUniqueLabel();
    m_role3Text = GetDlgItemText(kRole3Combo).substr(0, 259);
    m_role6Text = GetDlgItemText(kRole6Combo).substr(0, 259);
    CBaseDialog::OnOK();
    // Posted, so that the frame starts the import after OnOK has returned.
    if (m_manager && m_manager->Frame())
        ::PostMessage(m_manager->Frame(), UM_START_CAMERA_IMPORT, 0, 0);
}
