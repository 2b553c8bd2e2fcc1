/*
 * An edit box for a date and time whose text follows a fixed pattern character by character, so a
 * caret index tells which field it is in. Typed digits replace the one at the caret; the whole
 * text is then parsed, and a valid result is written back through SetDateTime. The Up and Down
 * keys step a single field the same way. Both routes set changed, which SetDateTime itself leaves
 * alone so that a value set by the program does not count as an edit.
 */
#include "Main/ui/controls/DateTimeEdit.h"

#include "Platform/base/SystemTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr BYTE kLangChinese = 4;
constexpr char kChinesePattern[] = "YYYY-MM-DD hh:mm";
constexpr char kWesternPattern[] = "MM/DD/YYYY hh:mm";

// Case matters: M is the month and m the minute. Each letter accepted here needs a case in
// SDateParts::Part, because callers dereference that result without a null check.
bool IsFieldLetter(char c)
{
    return c == 'D' || c == 'M' || c == 'Y' || c == 'h' || c == 'm' || c == 's';
}

// The six parts of a date in the order the letters name them.
struct SDateParts
{
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;

    int* Part(char letter)
    {
        switch (letter) {
        case 'Y': return &year;
        case 'M': return &month;
        case 'D': return &day;
        case 'h': return &hour;
        case 'm': return &minute;
        case 's': return &second;
        default: return nullptr;
        }
    }
};

SDateParts PartsOf(const SYSTEMTIME& t)
{
    SDateParts parts;
    parts.year = t.wYear;
    parts.month = t.wMonth;
    parts.day = t.wDay;
    parts.hour = t.wHour;
    parts.minute = t.wMinute;
    parts.second = t.wSecond;
    return parts;
}

SDateParts PartsOf(const COleDateTime& date)
{
    SYSTEMTIME t;
    // A date that cannot be converted yields the defaults, 1900-01-01 00:00:00.
    return date.GetAsSystemTime(t) ? PartsOf(t) : SDateParts{};
}

// The local date and time of the moment: what a parsed text takes for the parts its pattern lacks.
SDateParts PartsOfClock()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return PartsOf(now);
}

// What a field shows of a value: each clamped into what the pattern can show.
int ShownValue(char letter, const SYSTEMTIME* t)
{
    // Without a valid value the western pattern shows "01/00/1900 00:00".
    if (!t) {
        switch (letter) {
        case 'M': return 1;
        case 'Y': return 1900;
        default: return 0;
        }
    }
    switch (letter) {
    case 'D': return std::min<int>(t->wDay, 31);
    case 'M': return std::clamp<int>(t->wMonth, 1, 12);
    case 'Y': return std::clamp<int>(t->wYear, 1900, 9990);
    case 'h': return std::min<int>(t->wHour, 23);
    case 'm': return std::min<int>(t->wMinute, 59);
    case 's': return std::min<int>(t->wSecond, 59);
    default: return 0;
    }
}

// Limits a field on its own, without regard to the others: day 39 becomes 31, but 31 stays even in
// April, and the date built from the parts is then found invalid.
int ClampedField(char letter, int value)
{
    switch (letter) {
    case 'D': return std::clamp(value, 1, 31);
    case 'M': return std::clamp(value, 1, 12);
    case 'Y': return std::clamp(value, 1900, 9990);
    case 'h': return std::clamp(value, 0, 23);
    case 'm':
    case 's': return std::clamp(value, 0, 59);
    default: return value;
    }
}

COleDateTime Invalid()
{
    COleDateTime date;
    date.SetStatus(COleDateTime::invalid);
    return date;
}

} // namespace

// Drops spaces wherever they stand, so "1 2" reads as 12, and accepts a sign only in front. Empty
// text, a lone sign or any other character returns 0 and leaves *value as it was; value may be
// null.
int ParseSignedInt(const std::string& text, int* value)
{
    std::string s;
    for (char c : text)
        if (c != ' ')
            s.push_back(c);
    if (s.empty())
        return 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool sign = i == 0 && (s[i] == '+' || s[i] == '-');
        if (!sign && (s[i] < '0' || s[i] > '9'))
            return 0;
    }
    if (s.size() == 1 && (s[0] == '+' || s[0] == '-'))
        return 0;
    if (value)
        *value = std::atoi(s.c_str());
    return 1;
}

// The low byte of the system's language id names the primary language: 0x0804 gives 4 and so the
// year-first pattern.
CDateTimeEdit::CDateTimeEdit()
    : m_pattern((GetSystemDefaultLangID() & 0xFF) == kLangChinese ? kChinesePattern : kWesternPattern)
{
    m_value.SetStatus(COleDateTime::invalid);
}

CDateTimeEdit::CDateTimeEdit(std::string pattern) : m_pattern(std::move(pattern))
{
    m_value.SetStatus(COleDateTime::invalid);
}

void CDateTimeEdit::SetDateTime(DATE date, int invalid)
{
    SYSTEMTIME t;
    // A DATE that Windows cannot convert is treated like one passed as invalid.
    const bool shown = !invalid && VariantTimeToSystemTime(date, &t);
    m_value = COleDateTime(date);
    if (!shown)
        m_value.SetStatus(COleDateTime::invalid);
    std::string text;
    for (std::size_t i = 0; i < m_pattern.size();) {
        const char c = m_pattern[i];
        if (!IsFieldLetter(c)) {
            text.push_back(c);
            ++i;
            continue;
        }
        // The length of a run of one letter is the field's width, so "YYYY" prints four digits and
        // "MM" pads 7 to "07". This keeps text and pattern aligned.
        std::size_t run = 0;
        while (i + run < m_pattern.size() && m_pattern[i + run] == c)
            ++run;
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*d", static_cast<int>(run), ShownValue(c, shown ? &t : nullptr));
        text += digits;
        i += run;
    }
    // Replacing the text of an edit control moves its caret to the start, so the position is saved
    // and put back. Before the window exists there is none to keep.
    const int caret = GetSafeHwnd() ? CaretIndex() : 0;
    SetText(text.c_str());
    if (GetSafeHwnd()) {
        PutCaret(caret);
    }
}

// Walks pattern and text side by side. Separators must match exactly and fields are cut out by
// width: "07/04/2019 10:30" gives month 7, day 4, year 2019 and so on. Text beyond the pattern's
// end is ignored.
COleDateTime CDateTimeEdit::ParseText(const std::string& text) const
{
    // The patterns show no seconds: a date read from the box takes the clock's, not those of the
    // value the box was given.
    SDateParts parts = PartsOfClock();
    std::size_t at = 0; // what is left of the text starts here
    for (std::size_t i = 0; i < m_pattern.size();) {
        const char c = m_pattern[i];
        if (!IsFieldLetter(c)) {
            if (at >= text.size() || text[at] != c)
                return Invalid();
            ++at;
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i + run < m_pattern.size() && m_pattern[i + run] == c)
            ++run;
        // at cannot pass the end of the text, so the subtraction does not wrap. A text that ends
        // early leaves an empty field, which ParseSignedInt refuses.
        const std::size_t take = std::min(run, text.size() - at);
        int value = 0;
        if (!ParseSignedInt(text.substr(at, take), &value))
            return Invalid();
        at += take;
        *parts.Part(c) = ClampedField(c, value);
        i += run;
    }
    return COleDateTime(parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second);
}

// Writes date even when the text does not parse; the return value tells whether it is valid.
int CDateTimeEdit::GetDateTime(COleDateTime& date) const
{
    date = ParseText(GetText());
    return date.GetStatus() == COleDateTime::valid ? 1 : 0;
}

LRESULT CDateTimeEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // These messages would alter the text without going through SetDateTime and could push it out
    // of line with the pattern.
    if (message == WM_CUT || message == WM_PASTE || message == WM_CLEAR)
        return 0;
    return CInPlaceEdit::WindowProc(message, wParam, lParam);
}

int CDateTimeEdit::CaretIndex()
{
    DWORD start = 0, end = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end);
}

void CDateTimeEdit::PutCaret(int index)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(index)), index);
    SendMessage(EM_SCROLLCARET, 0, 0);
}

// In "MM/DD/YYYY hh:mm" index 1 leads to 3, past the slash. From the last digit the result is the
// pattern's length, the position after the text.
int CDateTimeEdit::NextFieldPosition(int index) const
{
    const int length = static_cast<int>(m_pattern.size());
    int next = index + 1;
    while (next < length && !IsFieldLetter(m_pattern[static_cast<std::size_t>(next)]))
        ++next;
    return next;
}

void CDateTimeEdit::OnChar(UINT character, UINT repeat, UINT flags)
{
    const std::string text = GetText();
    DWORD selStart = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), 0);
    const int s = static_cast<int>(selStart);
    int caret;
    if (character == VK_BACK || character == '&') {
        // Only the caret moves back; the digit stays. At position 0 this gives -1, which EM_SETSEL
        // takes as a request to drop the selection.
        caret = s - 1;
    } else if (character == VK_RETURN || character == VK_ESCAPE) {
        CInPlaceEdit::OnChar(character, repeat, flags);
        caret = s;
    } else if (s > 0 && s <= static_cast<int>(m_pattern.size()) && !IsFieldLetter(static_cast<char>(character)) &&
               m_pattern[static_cast<std::size_t>(s - 1)] == static_cast<char>(character)) {
        // The separator the caret jumped over after the field's last digit, typed as a date is
        // written ("2019-07-04"): taken as typed, the next field's first digit is not passed.
        caret = s;
    } else {
        // Only a digit that differs from the one at the caret and stands in a field is tried.
        // Anything else, like a digit whose result is refused, just moves the caret on.
        if (character >= '0' && character <= '9' && s < static_cast<int>(text.size()) &&
            s < static_cast<int>(m_pattern.size()) && text[static_cast<std::size_t>(s)] != static_cast<char>(character) &&
            IsFieldLetter(m_pattern[static_cast<std::size_t>(s)])) {
            std::string typed = text;
            typed[static_cast<std::size_t>(s)] = static_cast<char>(character);
            // Parsing clamps the field, so typing 1 over the 0 of month 07 makes 17 and is shown
            // as 12.
            const COleDateTime date = ParseText(typed);
            if (date.GetStatus() == COleDateTime::valid) {
                SetDateTime(date.m_dt, 0);
                changed = 1;
            }
        }
        caret = NextFieldPosition(s);
    }
    // The character itself never reaches the edit: the text changes only through SetDateTime.
    PutCaret(caret);
}

void CDateTimeEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_INSERT || key == VK_DELETE || key == VK_BACK)
        return; // no character is ever deleted (Backspace moves the caret as a character)
    if (key != VK_UP && key != VK_DOWN) {
        CInPlaceEdit::OnKeyDown(key, repeat, flags);
        return;
    }
    const int p = CaretIndex();
    if (p >= static_cast<int>(m_pattern.size())) {
        CInPlaceEdit::OnKeyDown(key, repeat, flags);
        return;
    }
    // Right after a field's last digit the caret stands on a separator, so the character before it
    // decides: index 2 in "MM/DD" still steps the month.
    char letter = m_pattern[static_cast<std::size_t>(p)];
    if (!IsFieldLetter(letter) && p >= 1)
        letter = m_pattern[static_cast<std::size_t>(p - 1)];
    if (!IsFieldLetter(letter)) {
        CInPlaceEdit::OnKeyDown(key, repeat, flags);
        return;
    }
    COleDateTime current;
    if (!GetDateTime(current))
        return;
    SDateParts parts = PartsOf(current);
    *parts.Part(letter) += key == VK_UP ? 1 : -1;
    // No carry into the next field and no wrap-around: a day 32 or an hour -1 is simply refused.
    const COleDateTime stepped(parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second);
    // The same holds across fields: stepping the month up from 31 January would give 31 February,
    // so the text stays as it is.
    if (stepped.GetStatus() != COleDateTime::valid)
        return;
    SetDateTime(stepped.m_dt, 0);
    changed = 1;
}
