#pragma once

// The notice shown before media are hidden (template 5107 of the language module), with a box
// that stops it from appearing again. The caller keeps the option: after OK, ShowAgain() says
// whether the notice is to be shown next time; Cancel changes nothing. The answer does not change
// whether the media are hidden.

#include "Main/ui/dialogs/BaseDialog.h"

constexpr UINT IDD_DONT_SHOW_AGAIN = 5107;
constexpr UINT kDontShowAgainCheckId = 5223;

class CDontShowAgainDlg : public CBaseDialog
{
public:
    explicit CDontShowAgainDlg(CWnd* parent);
    // After OK: 0 when the box was ticked, else 1. -1 until OK was pressed.
    int ShowAgain() const { return m_showAgain; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int m_showAgain = -1;
};
