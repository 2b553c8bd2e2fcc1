/*
 * Runs an edit box over one grid cell, from the key that opened it to handing back the text. The
 * constructor creates the window and loads the text; Begin then takes the focus and replays the
 * opening key. A key that ends the edit is noted in m_lastKey and the focus goes to the grid;
 * losing the focus runs FinishEdit, which notifies the parent and posts WM_CLOSE. The object must
 * be on the heap, since PostNcDestroy deletes it.
 */
#include "Main/ui/grid/GridInPlaceEdit.h"

#include "Main/ui/grid/GridTypes.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Input.h"

CGridInPlaceEdit::CGridInPlaceEdit(CWnd* grid, const RECT& rect, DWORD style, UINT id, int row, int col,
                                   const std::string& text, UINT firstKey, int textLimit)
    : m_grid(grid), m_row(row), m_col(col), m_initialText(text), m_firstKey(firstKey),
      m_leaveOnArrows(firstKey != VK_LBUTTON)
{
    if (!Create(style | WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, grid, id))
        return;
    SendMessage(WM_SETFONT, static_cast<WPARAM>(grid->SendMessage(WM_GETFONT)), TRUE);
    SetLimitText(textLimit);
    SetText(text.c_str());
}

void CGridInPlaceEdit::Begin()
{
    const std::string& text = m_initialText;
    const UINT firstKey = m_firstKey;
    SetFocus();
    switch (firstKey) {
    case VK_LBUTTON:
    // Puts the caret after the last character with nothing selected; Backspace below does the same
    // and then deletes that character.
    case VK_RETURN: SetSel(static_cast<int>(text.size()), -1); break;
    case VK_BACK:
        SetSel(static_cast<int>(text.size()), -1);
        SendMessage(WM_KEYDOWN, VK_BACK, 0);
        break;
    default:
        SetSel(0, -1);
        // A typed character replaces the text; Space and the keys that move the cell only select it.
        if (firstKey != VK_SPACE && !IsCellMoveKey(firstKey))
            SendMessage(WM_CHAR, firstKey, 0);
        break;
    }
}

CGridInPlaceEdit::~CGridInPlaceEdit()
{
    if (m_hWnd)
        DestroyWindow();
}

LRESULT CGridInPlaceEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTTAB; // Tab ends the edit
    case WM_SYSCHAR: return 0;
    default: return CEdit::WindowProc(message, wParam, lParam);
    }
}

void CGridInPlaceEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    const bool leaving = key == VK_PRIOR || key == VK_NEXT || key == VK_LEFT || key == VK_UP || key == VK_RIGHT ||
                         key == VK_DOWN;
    // An edit opened by a mouse click keeps these keys for moving in the text, and leaves on them
    // only with Ctrl held.
    if (leaving && (m_leaveOnArrows || GetKeyState(VK_CONTROL) < 0)) {
        m_lastKey = key;
        m_grid->SetFocus();
        return;
    }
    CEdit::OnKeyDown(key, repeat, flags);
}

void CGridInPlaceEdit::OnChar(UINT character, UINT repeat, UINT flags)
{
    if (character == VK_TAB || character == VK_RETURN) {
        m_lastKey = character;
        m_grid->SetFocus();
        return;
    }
    if (character == VK_ESCAPE) {
        // FinishEdit sends whatever the box holds, so cancelling means putting the first text back
        // before the focus goes.
        SetText(m_initialText.c_str());
        m_lastKey = VK_ESCAPE;
        m_grid->SetFocus();
        return;
    }
    CEdit::OnChar(character, repeat, flags);
}

void CGridInPlaceEdit::OnKillFocus(CWnd* next)
{
    CEdit::OnKillFocus(next);
    FinishEdit();
}

void CGridInPlaceEdit::FinishEdit()
{
    // The focus can go more than once while the window waits for its WM_CLOSE.
    if (m_finishing || !m_hWnd)
        return;
    m_finishing = true;
    NMGRIDEDIT notice;
    notice.hdr.hwndFrom = m_hWnd;
    notice.hdr.idFrom = GetDlgCtrlID();
    notice.hdr.code = GVN_ENDLABELEDIT;
    notice.item.row = m_row;
    notice.item.col = m_col;
    notice.item.mask = GVIF_TEXT | GVIF_PARAM;
    notice.item.text = GetText();
    notice.item.param = static_cast<LPARAM>(m_lastKey);
    // SendMessage returns after the parent has handled the notice, so it can live on the stack.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&notice));
    ShowWindow(SW_HIDE);
    // Posted, not destroyed here: the focus handlers are still running on this object, and
    // destroying the window would delete it under them.
    PostMessage(WM_CLOSE);
}

void CGridInPlaceEdit::PostNcDestroy()
{
    CEdit::PostNcDestroy();
    delete this;
}
