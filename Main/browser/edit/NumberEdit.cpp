/*
 * Keeps a number field within its limits: typing changes only the text, and leaving the field
 * clamps it into m_value.
 */
#include "Main/browser/edit/NumberEdit.h"

#include "Platform/base/WinMessages.h"

#include <algorithm>
#include <cstdlib>
#include <string>

void CNumberEdit::SetValue(int value)
{
    // std::clamp requires m_minimum not to exceed m_maximum.
    m_value = std::clamp(value, m_minimum, m_maximum);
    if (GetSafeHwnd())
        SetWindowText(std::to_string(m_value).c_str());
}

// Not clamped: may lie outside the limits until focus leaves. Empty text gives 0.
int CNumberEdit::TypedValue() const { return GetSafeHwnd() ? std::atoi(GetWindowText().c_str()) : m_value; }

LRESULT CNumberEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR) {
        // 8 is backspace; a minus sign is swallowed.
        if (!((wParam >= '0' && wParam <= '9') || wParam == 8))
            return 0;
        return CGraphEdit::WindowProc(message, wParam, lParam);
    }
    // With limits 1 to 100, a typed 250 becomes 100 here.
    if (message == WM_KILLFOCUS)
        SetValue(TypedValue());
    // Escape is the fix tools' (their Back), as on the picture: up to the pane.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        CWnd::OnKeyDown(VK_ESCAPE, LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    return CGraphEdit::WindowProc(message, wParam, lParam);
}
