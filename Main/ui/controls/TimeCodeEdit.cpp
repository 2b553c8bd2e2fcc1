/*
 * Edits a time through four text fields, which hold the real value; the member numbers are a copy,
 * reread from the fields before use. A typed digit is tested against its field's limit at once,
 * but against the allowed range only when the field loses the focus. An arrow step goes through
 * Step, which validates the whole new time before showing it. Compose and SplitMs convert between
 * the fields and milliseconds, and both rest on FrameStart, so a frame survives the round trip.
 * ShowNumber sends EN_CHANGE, which OnCommand passes on to the parent.
 */
#include "Main/ui/controls/TimeCodeEdit.h"

#include "Main/core/display/TextDrawing.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/WindowDc.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kEsNoHideSel = 0x0100;
constexpr int kMsPerHour = 3600000;

// One validation at a time in the whole program: a callback that shows a message box moves the
// focus, which would validate again.
int g_validating = 0;

// Rounds to the nearest whole number: 29.97 gives 30, and as a typed number must stay below the
// limit, 29 is the highest frame that can be typed.
int LimitOfRate(double rate) { return static_cast<int>(rate + 0.5); }

} // namespace

// ---- CTimeCodeDigitEdit ------------------------------------------------------------------------

CTimeCodeDigitEdit::CTimeCodeDigitEdit(CTimeCodeEdit* owner) : owner(owner) {}

int CTimeCodeDigitEdit::Number() const { return std::atoi(GetText().substr(0, 3).c_str()); }

void CTimeCodeDigitEdit::ShowNumber(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    SetText(text);
    // A text set by the program is a change too, as the system's edits report it.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

int CTimeCodeDigitEdit::CaretCharIndex()
{
    const POINT caret = GetCaretPos();
    return LOWORD(static_cast<std::uintptr_t>(SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(caret.x, caret.y))));
}

// Works out the text the key would give and tests it before the base class inserts anything, so a
// typed number at or over the limit is not shown. In the minutes field, 7 typed before a lone 5
// composes "75" and beeps, while 7 typed after it composes "57" and goes in.
void CTimeCodeDigitEdit::OnChar(UINT character, UINT repeat, UINT flags)
{
    if (!(character >= '0' && character <= '9') && character != '.' && character != VK_BACK)
        return;
    typed = 1;
    const std::string text = GetText();
    DWORD start = 0, end = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const char c = static_cast<char>(character);
    std::string composed;
    if (start != end) {
        // One selected character is replaced in place, so 7 over the 5 of "45" gives "47"; a wider
        // selection is taken as the whole field and leaves just the new character.
        if (end - start == 1) {
            if (start > 1)
                return;
            composed = text;
            composed[start] = c;
        } else {
            composed = std::string(1, c);
        }
    } else if (text.size() >= 2) {
        return; // the field is full
    } else if (text.size() == 1) {
        composed = CaretCharIndex() == 0 ? std::string(1, c) + text : text + c;
    } else {
        composed = std::string(1, c);
    }
    if (std::atoi(composed.c_str()) >= limit) {
        MessageBeep(0);
        return;
    }
    CGraphEdit::OnChar(character, repeat, flags);
    if (owner && owner->GetSafeHwnd())
        owner->RereadFields();
}

void CTimeCodeDigitEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    switch (key) {
    case VK_LEFT:
        if (CaretCharIndex() == 0 && owner)
            owner->MoveFocus(1);
        break;
    case VK_RIGHT:
        if (CaretCharIndex() == 2 && owner)
            owner->MoveFocus(0);
        break;
    case VK_UP:
        // Marking the field as typed makes OnKillFocus validate again if the stepped number
        // differs from the one at focus.
        typed = 1;
        if (owner)
            owner->StepUp(-1);
        break;
    case VK_DOWN:
        typed = 1;
        if (owner)
            owner->StepDown(-1);
        break;
    case VK_BACK: {
        // Backspace edits on its key here: a full field with only a caret keeps its digits, as a
        // full field refuses every character.
        DWORD start = 0, end = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start == end && GetText().size() >= 2)
            return;
        typed = 1;
        break;
    }
    default: break;
    }
    CGraphEdit::OnKeyDown(key, repeat, flags);
}

void CTimeCodeDigitEdit::OnSetFocus(CWnd* old)
{
    CGraphEdit::OnSetFocus(old);
    valueAtFocus = Number();
    typed = 0;
    PostMessage(EM_SETSEL, 0, -1);
    if (owner)
        owner->m_lastFocused = this;
}

void CTimeCodeDigitEdit::OnKillFocus(CWnd* next)
{
    CGraphEdit::OnKillFocus(next);
    int n = Number();
    // The field still shows the new digits here, so Validate reads the time from the fields and
    // does not use n. A refusal puts back this field alone.
    if (n != valueAtFocus && typed && owner && !owner->Validate(this, n))
        n = valueAtFocus;
    // This runs for an unchanged number too, and so pads a lone "5" to "05".
    ShowNumber(n);
    PostMessage(EM_SETSEL, static_cast<WPARAM>(-1), -1);
}

// ---- CTimeCodeEdit -----------------------------------------------------------------------------

CTimeCodeEdit::CTimeCodeEdit()
{
    InitLogFont(&m_logFont, -12, 0, 0, 0, 0, 6, 0, "Tahoma");
}

CTimeCodeEdit::~CTimeCodeEdit()
{
    // The windows go first, so that no field hears of another one's end.
    if (GetSafeHwnd())
        DestroyWindow();
    for (CTimeCodeDigitEdit*& field : m_fields) {
        delete field;
        field = nullptr;
    }
}

int CTimeCodeEdit::Create(CWnd* parent, const RECT& rect, DWORD style)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 54 || h <= 4)
        return 0;
    // The width is cut into eleven columns, two for a field and one for a separator, and the last
    // field takes the remainder. A width of 120 gives e = 10 and fields at 0-20, 30-50, 60-80 and
    // 90-120.
    const int e = w / 11;
    m_layout = {RECT{0, 0, 2 * e, h},     RECT{3 * e, 0, 5 * e, h}, RECT{6 * e, 0, 8 * e, h},
                RECT{9 * e, 0, w, h},     RECT{2 * e, 0, 3 * e, h}, RECT{5 * e, 0, 6 * e, h},
                RECT{8 * e, 0, 9 * e, h}};
    if (!CWnd::Create("", style | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0))
        return 0;
    const int limits[4] = {99, 60, 60, LimitOfRate(m_rate)};
    const int values[4] = {m_hours, m_minutes, m_seconds, m_frames};
    for (int i = 0; i < 4; ++i) {
        auto* field = new CTimeCodeDigitEdit(this);
        field->limit = limits[i];
        m_fields[i] = field;
        field->Create(WS_CHILD | WS_VISIBLE | ES_NUMBER | kEsNoHideSel | ES_CENTER, m_layout[i], this,
                      static_cast<UINT>(i));
        field->SendMessage(EM_LIMITTEXT, 2, 0);
        field->SetBkColor(m_backColor);
        field->SetTextColor(m_textColor);
        field->SetFont(m_logFont);
        field->ShowNumber(values[i]);
    }
    return 1;
}

// Create works out the same limit from m_rate, so a rate set earlier holds too. The shown frame
// and the bounds, already stored in milliseconds, are not recomputed.
void CTimeCodeEdit::SetFrameRate(double rate)
{
    m_rate = rate;
    if (m_fields[3])
        m_fields[3]->limit = LimitOfRate(rate);
}

int CTimeCodeEdit::FrameStart(int frame) const
{
    return m_rate > 0 ? static_cast<int>(frame * 1000.0 / m_rate) : 0;
}

// The product is a first guess that truncation can leave one frame low; the loops settle it
// against FrameStart. At 29.97, 33 ms gives 0.99 and so frame 0, but frame 1 starts at
// trunc(33.37) = 33, so the answer is 1. Without the guard, a rate of 0 would make every start 0
// and the first loop endless.
int CTimeCodeEdit::FrameAt(int msInSecond) const
{
    if (m_rate <= 0)
        return 0;
    int frame = static_cast<int>(msInSecond * m_rate / 1000.0);
    while (FrameStart(frame + 1) <= msInSecond)
        ++frame;
    while (frame > 0 && FrameStart(frame) > msInSecond)
        --frame;
    return frame;
}

// At 29.97, 1:02:03.15 is 3723 seconds and trunc(500.5) ms, so 3723500, which SplitMs turns back
// into the same four numbers.
int CTimeCodeEdit::Compose(int hours, int minutes, int seconds, int frames) const
{
    return (hours * 3600 + minutes * 60 + seconds) * 1000 + FrameStart(frames);
}

void CTimeCodeEdit::SetMaxTime(int hours, int minutes, int seconds, int frames)
{
    m_maxTime = Compose(hours, minutes, seconds, frames);
}

void CTimeCodeEdit::SetMinTime(int hours, int minutes, int seconds, int frames)
{
    m_minTime = Compose(hours, minutes, seconds, frames);
}

void CTimeCodeEdit::SplitMs(int ms, int* hours, int* minutes, int* seconds, int* frames) const
{
    if (ms < 0)
        ms = 0;
    const int t = (ms / 1000) % 3600;
    if (hours)
        *hours = ms / kMsPerHour;
    if (minutes)
        *minutes = t / 60;
    if (seconds)
        *seconds = t % 60;
    if (frames)
        *frames = FrameAt(ms % 1000);
}

void CTimeCodeEdit::RereadFields()
{
    if (!GetSafeHwnd())
        return;
    m_hours = m_fields[0]->Number();
    m_minutes = m_fields[1]->Number();
    m_seconds = m_fields[2]->Number();
    m_frames = m_fields[3]->Number();
}

int CTimeCodeEdit::GetTimeMs()
{
    if (!GetSafeHwnd())
        return 0;
    RereadFields();
    return Compose(m_hours, m_minutes, m_seconds, m_frames);
}

void CTimeCodeEdit::GetTime(int* hours, int* minutes, int* seconds, int* frames)
{
    if (!GetSafeHwnd())
        return;
    RereadFields();
    if (hours)
        *hours = m_hours;
    if (minutes)
        *minutes = m_minutes;
    if (seconds)
        *seconds = m_seconds;
    if (frames)
        *frames = m_frames;
}

// Takes the numbers unchecked. Without a window they are only stored, for Create to show. With
// one, each field notifies the parent in turn, so a parent that reads the time then can see old
// and new fields mixed until the fourth.
void CTimeCodeEdit::SetFields(int hours, int minutes, int seconds, int frames)
{
    m_hours = hours;
    m_minutes = minutes;
    m_seconds = seconds;
    m_frames = frames;
    if (!GetSafeHwnd())
        return;
    const int values[4] = {hours, minutes, seconds, frames};
    for (int i = 0; i < 4; ++i)
        m_fields[i]->ShowNumber(values[i]);
}

// With validate at 0 even a time outside the range is taken. The time drops to a frame start: 999
// ms at 29.97 shows frame 29 and reads back as 967.
int CTimeCodeEdit::SetTimeMs(int ms, int validate)
{
    if (validate && !Validate(nullptr, ms))
        return 0;
    int h, m, s, f;
    SplitMs(ms, &h, &m, &s, &f);
    SetFields(h, m, s, f);
    return 1;
}

int CTimeCodeEdit::Validate(CTimeCodeDigitEdit* field, int candidate)
{
    // A nested call accepts at once, as the outer one is still deciding. Each return below must
    // clear the flag first, or later checks would all pass untested.
    if (g_validating)
        return 1;
    g_validating = 1;
    const int current = GetTimeMs();
    // The fields have already changed, so the callback gets the same time as candidate and as
    // current.
    if (field)
        candidate = current;
    if (candidate < m_minTime || candidate > m_maxTime) {
        MessageBeep(0);
        g_validating = 0;
        return 0;
    }
    if (!validator) {
        g_validating = 0;
        return 1;
    }
    const int answer = validator(GetParent(), candidate, current);
    if (!answer)
        MessageBeep(0);
    g_validating = 0;
    return answer;
}

void CTimeCodeEdit::Step(int index, int direction)
{
    // The field that last had the focus counts even after the focus has gone elsewhere; if no
    // field is found, the frames field is stepped and remembered.
    if (index == -1) {
        CWnd* on = m_lastFocused ? static_cast<CWnd*>(m_lastFocused) : CWnd::GetFocus();
        if (on == m_fields[0])
            index = 0;
        else if (on == m_fields[1])
            index = 1;
        else if (on == m_fields[2])
            index = 2;
        else {
            index = 3;
            if (on != m_fields[3])
                m_lastFocused = m_fields[3];
        }
    }
    RereadFields();
    if (index < 0 || index > 3)
        return;
    const int current = Compose(m_hours, m_minutes, m_seconds, m_frames);
    int candidate;
    if (index < 3) {
        static const int kSteps[3] = {kMsPerHour, 60000, 1000};
        // Stepping the whole time carries into the other fields: one minute added to 0:59:10.00
        // gives 1:00:10.00.
        candidate = current + direction * kSteps[index];
    } else {
        // One frame on: to the start of the neighbouring frame, across the second's edge.
        const int second = current - FrameStart(m_frames);
        // At 29.97, frame 30 would start at 1001 ms, so a step up from frame 29 goes to the next
        // second. A step down from 1:00:00.00 gives 3600000 - 1000 + 967 = 3599967, shown as
        // 0:59:59.29; from zero it gives -33, which the default minimum refuses.
        if (direction > 0)
            candidate = FrameStart(m_frames + 1) < 1000 ? second + FrameStart(m_frames + 1) : second + 1000;
        else
            candidate = m_frames > 0 ? second + FrameStart(m_frames - 1) : second - 1000 + FrameStart(FrameAt(999));
    }
    if (!Validate(nullptr, candidate))
        return;
    int h, m, s, f;
    SplitMs(candidate, &h, &m, &s, &f);
    SetFields(h, m, s, f);
}

void CTimeCodeEdit::StepUp(int index) { Step(index, 1); }
void CTimeCodeEdit::StepDown(int index) { Step(index, -1); }

// Stops at the first and last field without wrapping round.
void CTimeCodeEdit::MoveFocus(int backwards)
{
    CWnd* focus = CWnd::GetFocus();
    for (int i = 0; i < 4; ++i) {
        if (focus != m_fields[i])
            continue;
        const int target = backwards ? i - 1 : i + 1;
        if (target >= 0 && target < 4)
            m_fields[target]->SetFocus();
        return;
    }
}

// The colour is stored before the window test, so one set early is applied by Create.
void CTimeCodeEdit::SetBkColor(COLORREF colour)
{
    m_backColor = colour;
    if (!GetSafeHwnd())
        return;
    for (CTimeCodeDigitEdit* field : m_fields)
        field->SetBkColor(colour);
    Invalidate(TRUE);
    UpdateWindow();
}

void CTimeCodeEdit::SetTextColor(COLORREF colour)
{
    m_textColor = colour;
    if (!GetSafeHwnd())
        return;
    for (CTimeCodeDigitEdit* field : m_fields)
        field->SetTextColor(colour);
    Invalidate(FALSE);
    UpdateWindow();
}

void CTimeCodeEdit::SetFont(LOGFONT logFont)
{
    m_logFont = logFont;
    if (!GetSafeHwnd())
        return;
    for (CTimeCodeDigitEdit* field : m_fields)
        field->SetFont(logFont);
    Invalidate(FALSE);
    UpdateWindow();
}

void CTimeCodeEdit::NotifyParent()
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(UM_TIMECODE_CHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CTimeCodeEdit::OnEraseBkgnd(CDC*) { return TRUE; }

void CTimeCodeEdit::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // This fill replaces the erasing that OnEraseBkgnd skips; WS_CLIPCHILDREN, set in Create,
    // keeps it off the four fields.
    dc.FillSolidRect(client, m_backColor);
    CFont font;
    font.CreateFontIndirect(&m_logFont);
    CFont* old = dc.SelectObject(&font);
    dc.SetTextColor(m_textColor);
    dc.SetBkMode(TRANSPARENT);
    static const char* const kSeparators[3] = {":", ":", "."};
    for (int i = 0; i < 3; ++i) {
        RECT r = m_layout[4 + i];
        dc.DrawText(kSeparators[i], 1, &r, DT_CENTER);
    }
    // The font must leave the device context before it is destroyed at the end of this method.
    dc.SelectObject(old);
}

BOOL CTimeCodeEdit::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == EN_CHANGE)
        NotifyParent();
    return CWnd::OnCommand(wParam, lParam);
}
