/*
 * Asks for the scan settings and remembers them between scans. The constructor loads the stored
 * values, falling back to defaults where they are out of range, and OnInitDialog shows them. On
 * OK, ReadFields parses the controls into a copy, and only a fully valid copy replaces m_settings
 * and is saved before the dialog closes. A bad field keeps the dialog open with the focus on that
 * field.
 */
#include "Main/import/acquire/ScanSettingsDlg.h"

#include "Main/core/io/IniFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Platform/base/Folders.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/controls/ComboBox.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT kResolutionEdit = 17651;
constexpr UINT kModeCombo = 17652;
constexpr UINT kLeftEdit = 17653;
constexpr UINT kTopEdit = 17654;
constexpr UINT kWidthEdit = 17655;
constexpr UINT kHeightEdit = 17656;
constexpr unsigned kBadValueText = 17602;
constexpr const char* kSection = "Scanner";
// An A4 page at 1200 dpi is the most a scan here is asked to take.
constexpr int kMostDpi = 1200;
constexpr double kMostMillimetres = 1000;

std::string SettingsFile() { return GetDataFolder() + "/Main.cfg"; }

std::string Millimetres(double value)
{
    // "%g" drops trailing zeros and keeps six significant digits: 210.0 becomes "210", 12.5 stays
    // "12.5" and 210.1234 becomes "210.123".
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool ParseNumber(const std::string& text, double low, double high, double* value)
{
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "300dpi" is refused because end stops at the "d". The range
    // test is written with a negation so that "nan", which strtod accepts and which fails both
    // comparisons, is refused too. On refusal the value is left untouched.
    if (text.empty() || !end || *end || !(number >= low && number <= high))
        return false;
    *value = number;
    return true;
}

} // namespace

CScanSettingsDlg::CScanSettingsDlg(std::vector<std::string> modes, CWnd* parent)
    : CBaseDialog(IDD_SCAN_SETTINGS, parent), m_modes(std::move(modes)), m_settings(LoadSettings())
{
    // Asks m_modes and not the parameter, whose content has been moved away.
    if (m_modes.empty())
        m_modes = {"Color", "Gray"};
}

SScanSettings CScanSettingsDlg::LoadSettings()
{
    SScanSettings settings;
    const std::string file = SettingsFile();
    settings.resolution = ReadIniInt(file.c_str(), kSection, "Resolution", settings.resolution);
    // A resolution outside 1 to 1200 is replaced by the default and not cut to the nearest limit:
    // 2400 gives the default, not 1200.
    if (settings.resolution < 1 || settings.resolution > kMostDpi)
        settings.resolution = SScanSettings().resolution;
    ReadIniString(file.c_str(), kSection, "Mode", settings.mode.c_str(), settings.mode);
    std::string area;
    ReadIniString(file.c_str(), kSection, "Area", "", area);
    double left = 0, top = 0, width = 0, height = 0;
    // The area is taken whole or not at all: four numbers, none negative, with the far edges
    // within 1000 mm. A left of 600 with a width of 500 reaches 1100, so all four defaults stay.
    if (std::sscanf(area.c_str(), "%lf,%lf,%lf,%lf", &left, &top, &width, &height) == 4 && left >= 0 && top >= 0 &&
        width >= 0 && height >= 0 && left + width <= kMostMillimetres && top + height <= kMostMillimetres) {
        settings.left = left;
        settings.top = top;
        settings.width = width;
        settings.height = height;
    }
    return settings;
}

void CScanSettingsDlg::SaveSettings(const SScanSettings& settings)
{
    const std::string file = SettingsFile();
    WriteIniInt(file.c_str(), kSection, "Resolution", settings.resolution);
    WriteIniString(file.c_str(), kSection, "Mode", settings.mode.c_str());
    // Written in the order and form in which LoadSettings scans it, for example "0,0,210,297".
    const std::string area = Millimetres(settings.left) + "," + Millimetres(settings.top) + "," +
                             Millimetres(settings.width) + "," + Millimetres(settings.height);
    WriteIniString(file.c_str(), kSection, "Area", area.c_str());
}

BOOL CScanSettingsDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetDlgItemText(kResolutionEdit, std::to_string(m_settings.resolution).c_str());
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kModeCombo))) {
        // A stored mode that this device doesn't offer falls back to its first mode.
        int chosen = 0;
        for (std::size_t i = 0; i < m_modes.size(); ++i) {
            combo->AddString(m_modes[i].c_str());
            if (m_modes[i] == m_settings.mode)
                chosen = static_cast<int>(i);
        }
        combo->SetCurSel(chosen);
    }
    SetDlgItemText(kLeftEdit, Millimetres(m_settings.left).c_str());
    SetDlgItemText(kTopEdit, Millimetres(m_settings.top).c_str());
    SetDlgItemText(kWidthEdit, Millimetres(m_settings.width).c_str());
    SetDlgItemText(kHeightEdit, Millimetres(m_settings.height).c_str());
    return TRUE;
}

bool CScanSettingsDlg::ReadFields(SScanSettings* settings, UINT* badField) const
{
    double resolution = 0;
    if (!ParseNumber(GetDlgItemText(kResolutionEdit), 1, kMostDpi, &resolution)) {
        *badField = kResolutionEdit;
        return false;
    }
    // Adding 0.5 before the cut rounds to the nearest whole number: 299.6 becomes 300.
    settings->resolution = static_cast<int>(resolution + 0.5);
    settings->mode = GetDlgItemText(kModeCombo);
    // The two arrays run in step, so entry i of ids names the control whose number goes into entry
    // i of fields. The first bad one ends the loop, with the earlier fields already written to the
    // caller's settings.
    double* fields[] = {&settings->left, &settings->top, &settings->width, &settings->height};
    const UINT ids[] = {kLeftEdit, kTopEdit, kWidthEdit, kHeightEdit};
    for (int i = 0; i < 4; ++i)
        if (!ParseNumber(GetDlgItemText(ids[i]), 0, kMostMillimetres, fields[i])) {
            *badField = ids[i];
            return false;
        }
    return true;
}

void CScanSettingsDlg::OnOK()
{
    // Works on a copy, because ReadFields may fail after filling part of it; m_settings then still
    // holds the old values.
    SScanSettings chosen = m_settings;
    UINT bad = 0;
    if (!ReadFields(&chosen, &bad)) {
        char text[260];
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kBadValueText, text), "Tavelor", MB_OK | MB_ICONINFORMATION);
        if (CWnd* field = GetDlgItem(bad))
            field->SetFocus();
        return;
    }
    m_settings = chosen;
    SaveSettings(m_settings);
    CBaseDialog::OnOK();
}
