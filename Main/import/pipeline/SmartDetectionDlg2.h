#pragma once

// The question before picture indexing (template 1116 of the language module): whether faces and
// scenes are to be looked for now, with a check box that stops the question from being asked
// again. The box's state goes to the owner as soon as it is clicked. UI thread only.

#include "Platform/ui/dialogs/Dialog.h"

#include <functional>

constexpr UINT IDD_SMART_DETECTION = 1116;
constexpr UINT kSmartDetectionNoAskId = 1409;

class CSmartDetectionDlg2 : public CDialog
{
public:
    // askAgain is told 0 when the box is ticked, 1 when it is cleared.
    CSmartDetectionDlg2(CWnd* parent, std::function<void(int askAgain)> askAgain);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::function<void(int)> m_askAgain;
};
