#pragma once

// The confirmation before media are removed: a message, a caption and one check box whose state
// goes back to the caller (template 2112 of the language module).

#include "Main/ui/dialogs/BaseDialog.h"

#include <string>

constexpr UINT IDD_DELETE_CONFIRM = 2112;
constexpr UINT kDeleteConfirmMessageId = 2247;
constexpr UINT kDeleteConfirmCheckId = 2276;

class CDeleteConfirmDlg : public CBaseDialog
{
public:
    explicit CDeleteConfirmDlg(CWnd* parent);
    // A null message changes nothing at all; a null caption leaves the caption. Before the window
    // exists the texts are kept until it opens; an empty one leaves the template's text.
    void SetText(const char* message, const char* caption);
    // 1 when the box was ticked when OK was pressed, else 0 (also after Cancel).
    int BoxState() const { return m_boxState; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int m_boxState = 0;
    std::string m_message;
    std::string m_caption;
};
