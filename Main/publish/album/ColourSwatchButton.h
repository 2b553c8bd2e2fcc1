#pragma once

// A push button whose face is a swatch of one colour inside the program's plain button bevel; it
// shows the colour a click lets the user change. Disabled, the swatch is drawn faded to the face.

#include "Main/ui/controls/GraphButton.h"

class CColourSwatchButton : public CGraphTextButton
{
public:
    explicit CColourSwatchButton(int id = 0) : CGraphTextButton(id) { drawCaption = 0; }
    // The dialog layer makes a bound control with this call.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CGraphTextButton::Create("", style, rect, parent, id); }

    // The swatch's colour (COLORREF); the button is redrawn.
    void SetColour(COLORREF colour);
    COLORREF Colour() const { return m_colour; }

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override;

private:
    COLORREF m_colour = 0;
};
