#pragma once

// The burning dialog (template 4301 of the language module): the recorder drive, the burning
// engine, the write speed and the disc's volume name. OK checks the drive and the disc (a disc that
// holds something is erased first, when it is rewritable and the user agrees) and confirms the
// burn; Back returns to the dialog before it. The volume name is kept in SBProjSetting.cfg. UI
// thread only.

#include "Main/ui/dialogs/BaseDialog.h"
#include "Platform/ui/controls/ComboBox.h"

#include <string>

class CDiscRecorder;

constexpr UINT IDD_BURNING = 4301;
// The result of Back (OK and Cancel end with IDOK and IDCANCEL).
constexpr int kDialogBack = 3;

class CBurningDlg : public CBaseDialog
{
public:
    CBurningDlg(CWnd* parent, CDiscRecorder& recorder);
    ~CBurningDlg() override;

    // After IDOK: the drive to burn with and the volume name typed.
    bool Confirmed() const { return m_confirmed; }
    int DriveIndex() const { return m_driveIndex; }
    const std::string& VolumeName() const { return m_volumeName; }

    // How long OK waits for a drive that is busy (tests shorten it).
    static void SetBusyWait(int milliseconds);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void FillSpeeds();
    // True when the drive holds a disc that is ready to be written; otherwise the reason was shown.
    bool DriveReady();
    bool DiscReady();
    void Say(unsigned textId, UINT icon);

    CDiscRecorder& m_recorder;
    std::string m_settingsPath;
    CComboBox m_driveCombo;
    CComboBox m_engineCombo;
    CComboBox m_speedCombo;
    std::string m_volumeName;
    int m_driveIndex = 0;
    bool m_confirmed = false;
};
