#pragma once

// The standard controls dialogs make from their templates: labels, group boxes, push buttons,
// check boxes and radio buttons, each a window holding the desktop's own widget (a group box is
// drawn by the window itself). Buttons tell
// their parent WM_COMMAND (id, BN_CLICKED); check boxes and radio buttons answer BM_GETCHECK and
// BM_SETCHECK; an auto radio button unchecks the others of its group (WS_GROUP starts a group)
// when it is clicked. WM_SETTEXT changes what the control shows.

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/resources/DialogTemplate.h"

class QWidget;

class CDialogControl : public CWnd
{
public:
    // `face` is the colour around the control's widget, the dialog's face.
    BOOL Create(eDialogItemKind kind, const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                COLORREF face);
    eDialogItemKind Kind() const { return m_kind; }
    QWidget* Control() const { return m_control; }
    // Pushes the button as a click would: checks an auto button and tells the parent.
    void Click();
    // The mouse moving over the control's widget, buttons up or down, reaches the control as
    // WM_MOUSEMOVE (a button that shows a description while the mouse rests on it). Off at first.
    void TrackMouseMoves();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void Clicked();

    eDialogItemKind m_kind = eDialogItemKind::Text;
    QWidget* m_control = nullptr;
    COLORREF m_face = 0;
};
