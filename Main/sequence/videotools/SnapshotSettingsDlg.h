#pragma once

// The snapshot settings dialog (template 104 of the language module): the snapshot folder, the
// frame's own size or a size of the user's, and a box that stops the dialog from coming before
// every snapshot. It reads the settings from option.cfg when made and writes them on OK.

#include "Main/sequence/videotools/SnapshotSettings.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <string>

constexpr UINT IDD_SNAPSHOT_SETTINGS = 104;
constexpr UINT kSnapshotFolderEdit = 1267;
constexpr UINT kSnapshotWidthEdit = 1269;
constexpr UINT kSnapshotHeightEdit = 1282;
constexpr UINT kSnapshotKeepSizeRadio = 1270;
constexpr UINT kSnapshotOwnSizeRadio = 1280;
constexpr UINT kSnapshotNoDialogBox = 3200;
constexpr UINT kSnapshotBrowseButton = 1223;

class CSnapshotSettingsDlg : public CBaseDialog
{
public:
    // optionPath: option.cfg (the per-user one when empty).
    explicit CSnapshotSettingsDlg(CWnd* parent, std::string optionPath = std::string());

    const SSnapshotSettings& Settings() const { return m_settings; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void EnableSizeEdits(bool enable);

    std::string m_optionPath;
    SSnapshotSettings m_settings;
};
