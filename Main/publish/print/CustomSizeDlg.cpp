#include "Main/publish/print/CustomSizeDlg.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace {

constexpr UINT kDialogId = 3101;
constexpr UINT kWidthEdit = 3212;
constexpr UINT kHeightEdit = 3221;
constexpr UINT kWidthRange = 3219;
constexpr UINT kHeightRange = 3220;
constexpr double kMinimum = 0.3;

} // namespace

double ClampCustomSize(const std::string& text, double minimum, double maximum)
{
    double v = std::strtod(text.c_str(), nullptr);
    v = std::min(v, maximum);
    return v <= minimum ? minimum : v;
}

std::string FormatCustomSize(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

CCustomSizeDlg::CCustomSizeDlg(CWnd* parent, double maxWidth, double maxHeight, double width, double height)
    : CBaseDialog(kDialogId, parent), m_maxWidth(maxWidth), m_maxHeight(maxHeight), m_width(width), m_height(height)
{
}

BOOL CCustomSizeDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetDlgItemText(kWidthEdit, FormatCustomSize(m_width).c_str());
    SetDlgItemText(kHeightEdit, FormatCustomSize(m_height).c_str());
    const std::string w = "(" + FormatCustomSize(kMinimum) + "..." + FormatCustomSize(m_maxWidth) + ")";
    const std::string h = "(" + FormatCustomSize(kMinimum) + "..." + FormatCustomSize(m_maxHeight) + ")";
    SetDlgItemText(kWidthRange, w.c_str());
    SetDlgItemText(kHeightRange, h.c_str());
    return TRUE;
}

void CCustomSizeDlg::ReadEdits()
{
    m_width = ClampCustomSize(GetDlgItemText(kWidthEdit), kMinimum, m_maxWidth);
    m_height = ClampCustomSize(GetDlgItemText(kHeightEdit), kMinimum, m_maxHeight);
    SetDlgItemText(kWidthEdit, FormatCustomSize(m_width).c_str());
    SetDlgItemText(kHeightEdit, FormatCustomSize(m_height).c_str());
}

void CCustomSizeDlg::OnOK()
{
    ReadEdits();
    CBaseDialog::OnOK();
}
