#pragma once

// A size edit of the fix pane: digits and backspace only (the edit reports each change to its
// parent with EN_CHANGE); on losing the focus the value is kept within
// its minimum and maximum and written back. Escape goes up to the pane.

#include "Main/ui/controls/GraphEdit.h"

class CNumberEdit : public CGraphEdit
{
public:
    CNumberEdit(int minimum, int maximum) : m_minimum(minimum), m_maximum(maximum) {}
    void SetValue(int value);
    int Value() const { return m_value; }
    // The text typed so far, as a number (0 when empty).
    int TypedValue() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int m_value = 0;
    int m_minimum;
    int m_maximum;
};
