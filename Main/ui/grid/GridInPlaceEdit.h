#pragma once

// The grid's in-place editor: an edit control laid over a cell (or a merged block) while its text is
// typed. It ends on Enter, Tab or Escape, on the paging and arrow keys when the edit was started
// from the keyboard, and on any loss of the focus; it then tells the grid the text and the key that
// ended it (NMGRIDEDIT) and closes. It owns itself: the object is deleted when its window goes.

#include "Platform/ui/controls/EditControl.h"

#include <string>

class CGridInPlaceEdit : public CEdit
{
public:
    // Makes the window over `rect` (the grid's client coordinates) with the grid's font and text
    // limit and puts the text in. IsValid() tells whether the window could be made; if not, the
    // caller deletes the object.
    CGridInPlaceEdit(CWnd* grid, const RECT& rect, DWORD style, UINT id, int row, int col, const std::string& text,
                     UINT firstKey, int textLimit);
    ~CGridInPlaceEdit() override;

    bool IsValid() const { return m_hWnd != nullptr; }
    // Takes the focus and acts on the first key: a mouse start or Enter puts the caret at the end,
    // Backspace deletes the last character, Tab and the key codes 32-40 select the whole text, any
    // other character replaces it. Separate from the constructor so that the grid knows its editor
    // before the first change is reported.
    void Begin();
    int Row() const { return m_row; }
    int Col() const { return m_col; }
    void FinishEdit();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* next) override;
    void PostNcDestroy() override;

private:
    CWnd* m_grid;
    int m_row;
    int m_col;
    std::string m_initialText;
    UINT m_firstKey;
    UINT m_lastKey = 0;
    bool m_leaveOnArrows;
    bool m_finishing = false;
};
