#include "Main/ui/controls/NameEdits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool IsRefusedFileNameChar(UINT character)
{
    return character != 0 && character < 0x80 && std::strchr(kRefusedFileNameChars, static_cast<int>(character));
}

int SetWindowNumber(CWnd* window, int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    if (auto* edit = dynamic_cast<CEdit*>(window))
        edit->SetText(text);
    else if (window)
        window->SetWindowText(text);
    return n;
}

void CFileNameEdit::OnChar(UINT character, UINT repeat, UINT flags)
{
    if (IsRefusedFileNameChar(character))
        return;
    CGraphEdit::OnChar(character, repeat, flags);
}

void CNameTemplateEdit::OnChar(UINT character, UINT repeat, UINT flags)
{
    if (IsRefusedFileNameChar(character))
        return;
    if (character == '#' && GetText().substr(0, 260).find('#') != std::string::npos)
        return;
    CGraphEdit::OnChar(character, repeat, flags);
}

int CNumberRangeEdit::GetWindowNumber()
{
    const std::string text = GetText().substr(0, 260);
    textLength = static_cast<int>(text.size());
    return std::atoi(text.c_str());
}

void CNumberRangeEdit::KeepInRange()
{
    if (!owner)
        return;
    const int n = GetWindowNumber();
    if (n > owner->Maximum())
        SetWindowNumber(this, owner->Maximum());
    else if (n < owner->Minimum())
        SetWindowNumber(this, owner->Minimum());
}

void CNumberRangeEdit::OnChar(UINT character, UINT repeat, UINT flags)
{
    CEdit::OnChar(character, repeat, flags);
    KeepInRange();
}

void CNumberRangeEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    CEdit::OnKeyDown(key, repeat, flags);
    if (key == VK_BACK || key == VK_SPACE || key == VK_DELETE)
        KeepInRange();
}

void CNumberRangeEdit::OnKillFocus(CWnd* next)
{
    CEdit::OnKillFocus(next);
    KeepInRange();
}
