#pragma once

// The edit control: a window holding a one-line or multi-line text field of the toolkit, with its
// own text and background colours and font. Text changes reach the parent as WM_COMMAND
// (id, EN_CHANGE); WS_BORDER gives it a thin frame. Keys typed into the field reach the window
// first as WM_KEYDOWN and WM_CHAR, and the field's focus as WM_SETFOCUS and WM_KILLFOCUS; the
// edit's own handlers (OnKeyDown, OnChar) are the default processing that changes the text, so a
// derived edit can act before or after it, or keep a key from the field. Tab and Shift+Tab move
// the focus unless the edit answers WM_GETDLGCODE with DLGC_WANTTAB; then they come as VK_TAB
// and '\t' too.

#include "Platform/ui/resources/WindowStyles.h"
#include "Platform/ui/windows/Wnd.h"

#include <string>

class CFont;
class QEvent;
class QObject;
class QWidget;

constexpr WORD EN_CHANGE = 0x0300;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;

// The selection, the caret and the clipboard commands of edits. EM_GETSEL writes the start and
// end of the selection (the caret's index twice without one) through the DWORD pointers in wParam
// and lParam (either may be 0) and answers both in one word, start low. EM_SETSEL with equal ends
// puts the caret there; EM_SETSEL (-1, x) removes the selection and keeps the caret. EM_CHARFROMPOS
// answers the index of the character nearest to the client point in lParam (low word).
// WM_CUT, WM_COPY, WM_PASTE and WM_CLEAR do what they say with the selection; the edit's keyboard
// shortcuts (Ctrl+X, C, V, Shift+Delete, Shift+Insert, Ctrl+Insert) and its context menu send
// them to the edit, so a derived edit can refuse them in its WindowProc.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_CHARFROMPOS = 0x00D7;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;

class CEdit : public CWnd
{
public:
    CEdit();
    ~CEdit() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetText(const char* text);
    std::string GetText() const;
    void SetSel(int start, int end);
    // A hint shown greyed while the edit is empty (not its text); single-line edits only.
    void SetCueBanner(const char* text);
    // At most `limit` characters; 0 restores the default of 32767.
    void SetLimitText(int limit);
    int GetLimitText() const;
    // Where the caret stands, in the edit's client coordinates (the top of the caret).
    POINT GetCaretPos() const;
    // Colours of the text and of the field; the window asks for them (its colour request) whenever
    // it is created or repainted.
    void ApplyColors(COLORREF text, COLORREF background);
    // WM_SETFONT: wParam is a CFont*.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    QWidget* Field() const { return m_field; }

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* old) override;
    // WS_BORDER: a one-pixel frame around the field.
    void OnPaint() override;
    // The default processing of keys: editing keys and shortcuts, and typing a character.
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT character, UINT repeat, UINT flags) override;

private:
    friend class CEditKeyFilter;
    void PassToField(QEvent* event);
    // The clipboard command of a shortcut key, 0 for other keys.
    UINT ClipboardCommandOfKey(UINT key) const;
    void ShowContextMenu(int x, int y);
    QWidget* m_field = nullptr;
    QObject* m_filter = nullptr;
    bool m_passing = false;          // a key event on its way to the field as default processing
    const void* m_keyEvent = nullptr; // the Qt key event being delivered as messages, if any
    char16_t m_highSurrogate = 0;
};
