#pragma once

// The edit of a time as hh:mm:ss.ff (hours, minutes, seconds, frames): a container that paints the
// separators and holds four two-digit fields. The value is a number of milliseconds; frames convert
// at a frame rate (29.97 unless set). The time stays between a minimum and a maximum and may need
// the owner's approval (the validation callback); a refused change beeps and restores the previous
// value. The arrow keys step the focused field or move between fields at their edges; every change
// of a field's text is reported to the parent with UM_TIMECODE_CHANGED. UI thread only.
//
// Frames: frame f of a second starts at trunc(f x 1000 / rate) ms, and a time shows the last frame
// that started at or before it. So a shown frame is always below the rate (29 at most at 29.97 fps,
// for 967-999 ms), reading a time back never gives more than was set, and each frame reads back as
// itself.

#include "Main/core/util/AppMessages.h"
#include "Main/ui/controls/GraphEdit.h"
#include "Platform/ui/drawing/Dc.h"

#include <array>

class CTimeCodeEdit;

// One two-digit field of the time-code edit.
class CTimeCodeDigitEdit : public CGraphEdit
{
public:
    explicit CTimeCodeDigitEdit(CTimeCodeEdit* owner);

    int valueAtFocus = 0;
    int typed = 0;
    CTimeCodeEdit* owner;
    int limit = 99; // a typed number must be below it

    // atoi of the text (at most 3 characters).
    int Number() const;
    // Shows the number with two digits; the change is reported as a typed one is.
    void ShowNumber(int number);

protected:
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;

private:
    int CaretCharIndex();
};

// Answers non-zero to accept the candidate time (ms); it may show a message box.
using TimeCodeValidator = int (*)(CWnd* parent, int candidate, int current);

class CTimeCodeEdit : public CWnd
{
public:
    CTimeCodeEdit();
    ~CTimeCodeEdit() override;

    // 1 when the control and its four fields exist; 0, with nothing made, for a rectangle 54 pixels
    // wide or less or 4 high or less.
    int Create(CWnd* parent, const RECT& rect, DWORD style);
    // Also the frames field's limit: (int)(rate + 0.5). After Create.
    void SetFrameRate(double rate);
    void SetMaxTime(int hours, int minutes, int seconds, int frames);
    void SetMinTime(int hours, int minutes, int seconds, int frames);
    // 0 when validation was asked for and refused (after a beep); else shows the time.
    int SetTimeMs(int ms, int validate);
    // The time the fields show; 0 while the window does not exist.
    int GetTimeMs();
    // Each pointer may be null; nothing is written while the window does not exist.
    void GetTime(int* hours, int* minutes, int* seconds, int* frames);
    void SetFields(int hours, int minutes, int seconds, int frames);
    // A negative time splits as 0.
    void SplitMs(int ms, int* hours, int* minutes, int* seconds, int* frames) const;
    // Index 0 hours, 1 minutes, 2 seconds, 3 frames, -1 the field the user is on. A frame step goes
    // to the start of the next or previous frame.
    void StepUp(int index);
    void StepDown(int index);
    // 1 when the time may be taken: inside the range and approved by the callback. With a field,
    // the time is what the fields show now. A refusal beeps.
    int Validate(CTimeCodeDigitEdit* field, int candidate);
    void MoveFocus(int backwards);
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetFont(LOGFONT logFont);
    virtual void NotifyParent();

    TimeCodeValidator validator = nullptr;

    double FrameRate() const { return m_rate; }
    CTimeCodeDigitEdit* Field(int index) const { return index >= 0 && index < 4 ? m_fields[index] : nullptr; }
    // The four fields, then the three separators, in client coordinates.
    const RECT& LayoutRect(int index) const { return m_layout[index]; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    friend class CTimeCodeDigitEdit;
    void RereadFields();
    int Compose(int hours, int minutes, int seconds, int frames) const;
    int FrameStart(int frame) const;
    int FrameAt(int msInSecond) const;
    void Step(int index, int direction);

    std::array<CTimeCodeDigitEdit*, 4> m_fields{};
    CTimeCodeDigitEdit* m_lastFocused = nullptr;
    int m_hours = 0, m_minutes = 0, m_seconds = 0, m_frames = 0;
    double m_rate = 29.97;
    int m_maxTime = 18000000;
    int m_minTime = 0;
    COLORREF m_backColor = 0xFFFFFF;
    COLORREF m_textColor = 0;
    LOGFONT m_logFont{};
    std::array<RECT, 7> m_layout{};
};
