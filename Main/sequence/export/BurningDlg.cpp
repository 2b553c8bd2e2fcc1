/*
 * Collects the choices for a disc burn and lets the dialog end with IDOK only once the drive and
 * disc have passed their checks. The recorder is shared with the caller, and the drive and speed
 * picked here are set on it directly, so they outlive the dialog. OnOK runs DriveReady, then
 * DiscReady, and only then takes the speed and the volume name. A failed check shows a message and
 * leaves the dialog open for another try.
 */
#include "Main/sequence/export/BurningDlg.h"

#include "Main/core/resources/AppResources.h"
#include "Main/ui/dialogs/DiscBurnProgress.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/Profile.h"
#include "Platform/burn/DiscRecorder.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/UiApplication.h"

#include <chrono>

namespace {

constexpr UINT kBack = 4327;
constexpr UINT kDriveCombo = 4328;
constexpr UINT kEngineCombo = 4329;
constexpr UINT kSpeedCombo = 4330;
constexpr UINT kVolumeEdit = 4331;

constexpr unsigned kVolumeDefaultText = 18014;
constexpr unsigned kEngineText = 18015;
constexpr unsigned kInsertDiscText = 18010;
constexpr unsigned kNotReadyText = 18016;
constexpr unsigned kDriveFailedText = 18017;
constexpr unsigned kNoDiscInfoText = 18011;
constexpr unsigned kEraseQuestionText = 18012;
constexpr unsigned kEraseFailedText = 18013;
constexpr unsigned kNoDriveText = 18018;
constexpr int kEraseProgressText = 18019;
constexpr int kEraseStopText = 18020;

// In milliseconds, and shared by every instance of the dialog.
int g_busyWaitMs = 60000;

} // namespace

void CBurningDlg::SetBusyWait(int milliseconds) { g_busyWaitMs = milliseconds; }

CBurningDlg::CBurningDlg(CWnd* parent, CDiscRecorder& recorder)
    : CBaseDialog(IDD_BURNING, parent)
    , m_recorder(recorder)
    , m_settingsPath(AppResources().GetDataFolder() + "/SBProjSetting.cfg")
{
    BindControl(kDriveCombo, &m_driveCombo);
    BindControl(kEngineCombo, &m_engineCombo);
    BindControl(kSpeedCombo, &m_speedCombo);
    GetPrivateProfileString("BurningSetting", "VolumeName", UiText(kVolumeDefaultText).c_str(), m_volumeName,
                            m_settingsPath.c_str());
    // The pump captures nothing, so it does not depend on this dialog's lifetime.
    SetRecorderPump([] { PumpMessagesUntil([] { return true; }, 0); });
}

CBurningDlg::~CBurningDlg()
{
    // Runs however the dialog ended, but only a successful OnOK copies the edit field into
    // m_volumeName. After Back or Cancel the name loaded at the start is written back.
    WritePrivateProfileString("BurningSetting", "VolumeName", m_volumeName.c_str(), m_settingsPath.c_str());
}

BOOL CBurningDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    CWaitCursor wait;
    for (const SRecorderDrive& drive : m_recorder.GetDriveList())
        m_driveCombo.AddString(drive.name.c_str());
    m_driveCombo.SetCurSel(0);
    // Stays 0 even when no drive was found. FillSpeeds checks the range and DriveReady refuses an
    // empty list, so the index is not used then.
    m_driveIndex = 0;
    m_engineCombo.AddString(UiText(kEngineText).c_str());
    m_engineCombo.SetCurSel(0);
    SetDlgItemText(kVolumeEdit, m_volumeName.c_str());
    if (m_recorder.SelectDrive(m_driveIndex) == 1)
        m_recorder.EjectLoad(0);
    FillSpeeds();
    return result;
}

void CBurningDlg::FillSpeeds()
{
    // Emptied before the range check, so an invalid drive index leaves no speeds of the previous
    // drive behind.
    m_speedCombo.ResetContent();
    const std::vector<SRecorderDrive>& drives = m_recorder.GetDriveList();
    if (m_driveIndex < 0 || m_driveIndex >= static_cast<int>(drives.size()))
        return;
    // Fastest first.
    const std::vector<int>& speeds = drives[static_cast<std::size_t>(m_driveIndex)].speeds;
    for (auto it = speeds.rbegin(); it != speeds.rend(); ++it)
        m_speedCombo.AddString((std::to_string(*it) + "X").c_str());
    m_speedCombo.SetCurSel(0);
}

BOOL CBurningDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kDriveCombo && code == CBN_SELCHANGE) {
        const int chosen = m_driveCombo.GetCurSel();
        // Picking the current drive again does nothing, which spares a slow reselection and keeps
        // the chosen speed.
        if (chosen >= 0 && chosen != m_driveIndex) {
            CWaitCursor wait;
            m_driveIndex = chosen;
            if (m_recorder.SelectDrive(m_driveIndex) == 1)
                m_recorder.EjectLoad(0);
            FillSpeeds();
        }
        return TRUE;
    }
    if (id == kBack && code == BN_CLICKED) {
        EndDialog(kDialogBack);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CBurningDlg::Say(unsigned textId, UINT icon)
{
    MessageBoxA(GetSafeHwnd(), UiText(textId).c_str(), "Tavelor", MB_OK | icon);
}

bool CBurningDlg::DriveReady()
{
    if (m_recorder.GetDriveList().empty()) {
        Say(kNoDriveText, MB_ICONWARNING);
        return false;
    }
    // The state is read again after each step that may change it, and the switch below judges only
    // the last reading.
    int state = m_recorder.GetDeviceState();
    if (state == kDeviceNone) {
        // The tray was opened: closing it opens the drive again.
        m_recorder.EjectLoad(0);
        state = m_recorder.GetDeviceState();
    }
    if (state == kDeviceBusy) {
        const auto start = std::chrono::steady_clock::now();
        PumpMessagesUntil(
            [&] {
                // This deadline comes a second before the pump's own limit, at 60000 against 61000
                // ms by default. On expiry the state is still kDeviceBusy, which leads to the "not
                // ready" message below.
                if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(g_busyWaitMs))
                    return true;
                state = m_recorder.GetDeviceState();
                return state != kDeviceBusy;
            },
            g_busyWaitMs + 1000);
    }
    switch (state) {
    case kDeviceReady:
        return true;
    case kDeviceNoDisc:
    case kDeviceUnsuitable:
        // The tray is opened before the message, so the user can change the disc while reading it.
        // The next OK finds the tray open and loads it again.
        m_recorder.EjectLoad(1);
        Say(kInsertDiscText, MB_ICONINFORMATION);
        return false;
    case kDeviceBusy:
        Say(kNotReadyText, MB_ICONWARNING);
        return false;
    default:
        Say(kDriveFailedText, MB_ICONWARNING);
        return false;
    }
}

bool CBurningDlg::DiscReady()
{
    const SDiscInfo* disc = m_recorder.GetDiscInfo();
    if (!disc) {
        Say(kNoDiscInfoText, MB_ICONWARNING);
        return false;
    }
    // All three must hold. A disc with no tracks but no free blocks either goes on to the erase
    // question if it is erasable, and is ejected otherwise.
    if (disc->writable && disc->trackCount == 0 && disc->freeBlocks > 0)
        return true;
    // Something is on the disc: only a rewritable one can be made blank.
    if (!disc->erasable) {
        m_recorder.EjectLoad(1);
        Say(kInsertDiscText, MB_ICONINFORMATION);
        return false;
    }
    if (MessageBoxA(GetSafeHwnd(), UiText(kEraseQuestionText).c_str(), "Tavelor", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    int erased = 0;
    {
        // The dialog is hidden while the progress window stands in for it. The inner block
        // destroys that window before the dialog is shown again, and the callback is cleared first
        // so that the recorder keeps no pointer to it.
        ShowWindow(SW_HIDE);
        CDiscBurnProgress progress(GetSafeHwnd(), kEraseProgressText, kEraseStopText);
        m_recorder.SetCallback(&progress);
        erased = m_recorder.EraseCDRW(1);
        m_recorder.SetCallback(nullptr);
    }
    ShowWindow(SW_SHOW);
    if (!erased) {
        Say(kEraseFailedText, MB_ICONWARNING);
        return false;
    }
    return true;
}

void CBurningDlg::OnOK()
{
    CWaitCursor wait;
    // The order matters: the disc is queried only after the drive has reported ready.
    if (!DriveReady() || !DiscReady())
        return;
    // The speed chosen (the list is fastest first) and the name typed are the ones used.
    const std::vector<int>& speeds = m_recorder.GetDriveList()[static_cast<std::size_t>(m_driveIndex)].speeds;
    const int row = m_speedCombo.GetCurSel();
    // Turns the list row back into an index into speeds, which runs the other way. With speeds 4,
    // 8 and 16 the list shows 16X, 8X, 4X, so row 0 gives 3 - 1 - 0 = 2, the 16. No selection is
    // passed on as -1.
    m_recorder.SelectSpeed(row < 0 ? -1 : static_cast<int>(speeds.size()) - 1 - row);
    m_volumeName = GetDlgItemText(kVolumeEdit);
    if (m_volumeName.size() > 259)
        m_volumeName.resize(259);
    // Set before the dialog ends, because callers treat IDOK without it as a cancel.
    m_confirmed = true;
    EndDialog(IDOK);
}
