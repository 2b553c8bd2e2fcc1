#pragma once

// Asks for a custom picture size in inches (template 3101 of the language module): a width and a
// height between 0.3 inch and the printable page, shown with three significant digits. UI thread
// only.

#include "Main/ui/dialogs/BaseDialog.h"

#include <string>

// The typed value clamped: above the maximum the maximum, not above the minimum the minimum.
double ClampCustomSize(const std::string& text, double minimum, double maximum);
// Three significant digits.
std::string FormatCustomSize(double value);

class CCustomSizeDlg : public CBaseDialog
{
public:
    CCustomSizeDlg(CWnd* parent, double maxWidth, double maxHeight, double width, double height);
    void GetSize(double* width, double* height) const { *width = m_width, *height = m_height; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void ReadEdits();

    double m_maxWidth, m_maxHeight;
    double m_width, m_height;
};
