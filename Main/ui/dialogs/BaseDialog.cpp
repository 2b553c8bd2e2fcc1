#include "Main/ui/dialogs/BaseDialog.h"

#include "Platform/ui/controls/Controls.h"

CBaseDialog::CBaseDialog(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_backColor(GetSysColor(COLOR_BTNFACE))
{
}
