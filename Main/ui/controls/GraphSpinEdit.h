#pragma once

// A number entry: a skinned edit for the digits with two small step buttons that repeat while held,
// a range, a zero-padded display whose width follows what the user typed, and a change hook for
// derived spin edits (OnValueChanged).

#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphEdit.h"

#include <memory>

constexpr UINT kSpinUpId = 401;
constexpr UINT kSpinDownId = 402;

class CGraphSpinEdit;

// The spin edit's digits field: checks the number as it is typed and when it is left.
class CSpinNumberEdit : public CGraphEdit
{
public:
    explicit CSpinNumberEdit(CGraphSpinEdit* spin) : m_spin(spin) {}
    // The text as a decimal number (0 when it is none); the spin edit's padding becomes the text's
    // length, at most the edit's limit.
    int ReadNumber();

protected:
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* next) override;

private:
    void CorrectIfOutside();
    CGraphSpinEdit* m_spin;
};

class CGraphSpinEdit : public CWnd
{
public:
    CGraphSpinEdit(COLORREF textColor, COLORREF backColor, const LOGFONT& font);
    ~CGraphSpinEdit() override;

    // The spin edit with its digits field and its step buttons ("btnAdd" and "btnReduce" of the
    // folder). 0 for a rectangle 13 pixels or less wide or high, or when a window cannot be made.
    int Create(CWnd* parent, const RECT& rect, DWORD style, UINT id, const char* pictureFolder);
    using CWnd::Create;

    int GetValue() const { return m_value; }
    // Clamped into the range and shown zero-padded to the digits; OnValueChanged when it changed.
    // Answers the previous value.
    int SetValue(int value);
    // Either order; the value becomes the minimum.
    void SetRange(int a, int b);
    void GetRange(int* minimum, int* maximum) const;
    void LimitText(int n);
    void SetTextColor(COLORREF colour);
    int Digits() const { return m_digits; }
    void SetDigits(int digits) { m_digits = digits; }

    CSpinNumberEdit* Edit() const { return m_edit.get(); }
    CGraphTextButton* UpButton() const { return m_up.get(); }
    CGraphTextButton* DownButton() const { return m_down.get(); }

protected:
    // A step button was pressed (or repeats): up adds one, down takes one away.
    virtual void OnStep(UINT buttonId);
    // The value changed; the base does nothing.
    virtual void OnValueChanged() {}

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    friend class CSpinNumberEdit;
    int m_digits = 1;
    std::unique_ptr<CSpinNumberEdit> m_edit;
    std::unique_ptr<CGraphTextButton> m_up;
    std::unique_ptr<CGraphTextButton> m_down;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 1;
    COLORREF m_textColor;
    COLORREF m_backColor;
    LOGFONT m_font;
};
