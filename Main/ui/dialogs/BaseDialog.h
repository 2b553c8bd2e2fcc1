#pragma once

// The base of the program's dialogs: a dialog from a template of the language module whose face
// colour is fixed when the object is made, so that skinned labels drawn on it match it exactly.

#include "Platform/ui/dialogs/Dialog.h"

class CBaseDialog : public CDialog
{
public:
    CBaseDialog(UINT templateId, CWnd* parent);
    // The system's button face colour when the dialog object was made; derived dialogs read it.
    COLORREF BackColor() const { return m_backColor; }

private:
    COLORREF m_backColor;
};
