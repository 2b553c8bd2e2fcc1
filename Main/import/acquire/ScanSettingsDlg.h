#pragma once

// The scan settings asked before a scanner scans (SANE devices bring no window of their own): the
// resolution, the colours the device offers and the area in millimetres (a width or height of 0
// takes the whole bed). Kept in Main.cfg's section "Scanner". UI thread.

#include "Main/import/devices/TwainBackend.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <string>
#include <vector>

constexpr UINT IDD_SCAN_SETTINGS = 17650;

class CScanSettingsDlg : public CBaseDialog
{
public:
    // The modes the device offers (its own words); empty offers "Color" and "Gray".
    CScanSettingsDlg(std::vector<std::string> modes, CWnd* parent);

    // The settings last used, and those chosen at OK (written back then).
    const SScanSettings& Settings() const { return m_settings; }
    static SScanSettings LoadSettings();
    static void SaveSettings(const SScanSettings& settings);
    // The settings of the dialog's fields; false (with the field's id) when one is out of range.
    bool ReadFields(SScanSettings* settings, UINT* badField) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::vector<std::string> m_modes;
    SScanSettings m_settings;
};
