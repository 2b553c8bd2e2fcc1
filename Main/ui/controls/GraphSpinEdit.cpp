/*
 * Builds a number entry from a digits edit and two step buttons, keeping the number in m_value and
 * its text form in the edit. Leaving the field and stepping both read the text with ReadNumber and
 * hand the result to SetValue, which clamps it, rewrites the text and reports a change; typing
 * does so only once the number leaves the range. ReadNumber also stores the text's length in
 * m_digits, the padding SetValue uses, so the order read, then set, keeps the typed width.
 */
#include "Main/ui/controls/GraphSpinEdit.h"

#include "Platform/ui/drawing/Dc.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kButtonWidth = 14;
constexpr int kButtonHeight = 7;

} // namespace

// ---- The digits field

int CSpinNumberEdit::ReadNumber()
{
    const std::string text = GetText();
    // Reading changes the padding: after "007" m_digits is 3, so a step up shows "008".
    m_spin->m_digits = std::min(static_cast<int>(text.size()), GetLimitText());
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll leaves end at the start when it finds no number, as in an empty field.
    if (end == text.c_str())
        return 0;
    // Clamped before the cast, so 99999999999 becomes INT_MAX instead of wrapping round.
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void CSpinNumberEdit::CorrectIfOutside()
{
    const int value = ReadNumber();
    // A number within the range stays in the text only, and GetValue keeps answering the old one
    // until the field is left or stepped. With 0 to 100, typing 150 is replaced by 100 at once.
    if (value < m_spin->m_minimum || value > m_spin->m_maximum)
        m_spin->SetValue(value);
}

void CSpinNumberEdit::OnChar(UINT character, UINT repeat, UINT flags)
{
    // Copied before the base handler runs, so that the check after it needs no member of an object
    // that may be gone by then.
    const HWND handle = GetSafeHwnd();
    CGraphEdit::OnChar(character, repeat, flags);
    if (IsWindow(handle))
        CorrectIfOutside();
}

void CSpinNumberEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    const HWND handle = GetSafeHwnd();
    CGraphEdit::OnKeyDown(key, repeat, flags);
    // Delete sends no character message, so OnChar would miss that edit.
    if (IsWindow(handle) && (key == VK_BACK || key == VK_SPACE || key == VK_DELETE))
        CorrectIfOutside();
}

void CSpinNumberEdit::OnKillFocus(CWnd* next)
{
    CGraphEdit::OnKillFocus(next);
    // Commits what was typed: here an in-range number reaches m_value and OnValueChanged.
    m_spin->SetValue(ReadNumber());
}

// ---- The spin edit

CGraphSpinEdit::CGraphSpinEdit(COLORREF textColor, COLORREF backColor, const LOGFONT& font)
    : m_textColor(textColor), m_backColor(backColor), m_font(font)
{
}

CGraphSpinEdit::~CGraphSpinEdit()
{
    // The windows go while all three objects still exist, because a field that loses the focus as
    // it is destroyed calls back into SetValue.
    for (CWnd* child : {static_cast<CWnd*>(m_edit.get()), static_cast<CWnd*>(m_up.get()), static_cast<CWnd*>(m_down.get())})
        if (child && child->GetSafeHwnd())
            child->DestroyWindow();
    m_edit.reset();
    m_up.reset();
    m_down.reset();
    if (GetSafeHwnd())
        DestroyWindow();
}

int CGraphSpinEdit::Create(CWnd* parent, const RECT& rect, DWORD style, UINT id, const char* pictureFolder)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The smallest size let through, 14 by 14, just holds two buttons of height 7 and leaves the
    // field no width; the limit depends on the button constants.
    if (w <= 13 || h <= 13)
        return 0;
    if (!CWnd::Create("", style | WS_CLIPCHILDREN, rect, parent, id))
        return 0;
    m_edit = std::make_unique<CSpinNumberEdit>(this);
    m_edit->SetBkColor(m_backColor);
    m_edit->SetTextColor(m_textColor);
    m_edit->SetFont(m_font);
    if (!m_edit->Create(WS_CHILD | WS_VISIBLE | ES_NUMBER | ES_AUTOHSCROLL, RECT{0, 0, w - kButtonWidth, h}, this, id))
        return 0;
    const struct
    {
        // A reference to the member itself, so filling step.button in the loop sets m_up or
        // m_down. For 60 by 20 the buttons cover rows 0 to 7 and 13 to 20.
        std::unique_ptr<CGraphTextButton>& button;
        UINT id;
        const char* picture;
        RECT place;
    } steps[2] = {
        {m_up, kSpinUpId, "btnAdd", RECT{w - kButtonWidth, 0, w, kButtonHeight}},
        {m_down, kSpinDownId, "btnReduce", RECT{w - kButtonWidth, h - kButtonHeight, w, h}},
    };
    for (const auto& step : steps) {
        step.button = std::make_unique<CGraphTextButton>(static_cast<int>(step.id));
        step.button->SetFaceColor(m_backColor);
        step.button->LoadImages(pictureFolder, step.picture, 0);
        step.button->drawCaption = 0;
        step.button->SetAutoRepeat(1);
        if (!step.button->Create("", WS_CHILD | WS_VISIBLE, step.place, this, step.id))
            return 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", m_digits, m_value);
    m_edit->SetText(text);
    return 1;
}

int CGraphSpinEdit::SetValue(int value)
{
    const int previous = m_value;
    m_value = std::clamp(value, m_minimum, m_maximum);
    // Before Create there is no field; the value is still kept and Create shows it.
    if (m_edit && m_edit->GetSafeHwnd()) {
        char format[16];
        // Builds the format first: 3 digits give "%03d", which shows 7 as "007". The cap of 99
        // keeps the result within text.
        std::snprintf(format, sizeof format, "%%0%dd", std::clamp(m_digits, 0, 99));
        char text[128];
        std::snprintf(text, sizeof text, format, m_value);
        m_edit->SetText(text);
    }
    // Compared after clamping, so asking for 150 while at a maximum of 100 rewrites the text but
    // reports nothing.
    if (m_value != previous)
        OnValueChanged();
    return previous;
}

void CGraphSpinEdit::SetRange(int a, int b)
{
    m_minimum = std::min(a, b);
    m_maximum = std::max(a, b);
    SetValue(m_minimum);
}

void CGraphSpinEdit::GetRange(int* minimum, int* maximum) const
{
    if (minimum)
        *minimum = m_minimum;
    if (maximum)
        *maximum = m_maximum;
}

void CGraphSpinEdit::LimitText(int n)
{
    if (m_edit)
        m_edit->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(n), 0);
}

void CGraphSpinEdit::SetTextColor(COLORREF colour)
{
    m_textColor = colour;
    if (m_edit)
        m_edit->SetTextColor(colour);
}

void CGraphSpinEdit::OnStep(UINT buttonId)
{
    if (!m_edit)
        return;
    // Steps from the text, not m_value, so a typed 42 not yet committed goes to 43. The wider type
    // lets INT_MAX plus one be formed before it is clamped.
    const long long value = m_edit->ReadNumber();
    const long long stepped = buttonId == kSpinUpId ? value + 1 : value - 1;
    SetValue(static_cast<int>(std::clamp<long long>(stepped, INT_MIN, INT_MAX)));
}

BOOL CGraphSpinEdit::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (id != kSpinUpId && id != kSpinDownId)
        return FALSE;
    OnStep(id);
    return TRUE;
}

// The strip between the two step buttons shows the field's colour.
BOOL CGraphSpinEdit::OnEraseBkgnd(CDC* dc)
{
    RECT r;
    GetClientRect(&r);
    dc->FillSolidRect(r, m_backColor);
    return TRUE;
}
