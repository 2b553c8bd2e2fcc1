#include "Main/ui/controls/InPlaceEdit.h"

namespace {

constexpr UINT kCtrlC = 3;

} // namespace

void CInPlaceEdit::OnChar(UINT character, UINT repeat, UINT flags)
{
    const DWORD style = GetStyle();
    const bool singleWritable = !(style & ES_MULTILINE) && !(style & ES_READONLY);
    if (character == VK_RETURN && singleWritable) {
        if (owner && changed) {
            committing = 1;
            owner->CommitField(fieldId);
            committing = 0;
        }
        changed = 0;
        return;
    }
    if (character == VK_ESCAPE) {
        // Escape cancels what was typed: the stored value comes back and leaving the box writes
        // nothing. Writing it would put the first selected media's value over every other one.
        const int was = changed;
        ++writing;
        std::string stored;
        const bool restored = (fieldId & 0xFFFF) != 0xFFFF && owner && owner->StoredFieldText(fieldId, stored);
        if (restored)
            SetText(stored.c_str());
        --writing;
        changed = restored ? 0 : was;
        return;
    }
    if (character != kCtrlC)
        changed = 1;
    CGraphEdit::OnChar(character, repeat, flags);
}

void CInPlaceEdit::ShowText(const char* text)
{
    const int was = changed;
    ++writing;
    SetText(text);
    --writing;
    changed = was;
}

void CInPlaceEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_BACK || key == VK_DELETE)
        changed = 1;
    if (key == VK_DOWN && !(GetStyle() & ES_MULTILINE) && owner && owner->OwnerWindow())
        owner->OwnerWindow()->PostMessage(WM_COMMAND, static_cast<WPARAM>(fieldId), 0);
    CGraphEdit::OnKeyDown(key, repeat, flags);
}

void CInPlaceEdit::OnSetFocus(CWnd* old)
{
    CGraphEdit::OnSetFocus(old);
    SendMessage(EM_SETSEL, 0, -1);
    SendMessage(EM_SCROLLCARET, 0, 0);
}

void CInPlaceEdit::OnKillFocus(CWnd* next)
{
    CGraphEdit::OnKillFocus(next);
    if (owner && !(GetStyle() & ES_READONLY) && !committing && !owner->IsPopupOpen() && changed) {
        owner->CommitField(fieldId);
        changed = 0;
    }
}
