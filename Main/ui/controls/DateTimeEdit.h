#pragma once

// The edit of a date with hours and minutes in a fixed pattern: "YYYY-MM-DD hh:mm" where the
// system's language is Chinese, "MM/DD/YYYY hh:mm" elsewhere. Digits are typed over the pattern in
// place, the caret jumps over its separators, Up and Down step the field under the caret, and
// every change is kept only when the whole text still reads as a real date; the accepted text is
// written back in the pattern's form. UI thread only.
//
// Pattern letters: D day, M month, Y year, h hour, m minute, s second; a run of one letter is one
// field as many digits wide; any other character is a separator that must appear as it stands.

#include "Main/ui/controls/InPlaceEdit.h"
#include "Platform/base/OleDateTime.h"

#include <string>

class CDateTimeEdit : public CInPlaceEdit
{
public:
    CDateTimeEdit();
    const std::string& Pattern() const { return m_pattern; }

    // Shows the date in the pattern (fields beyond the pattern's ranges clamped: day at most 31,
    // year 1900-9990, ...); with invalid set, or a date that does not convert, day 0 of January
    // 1900 at 00:00. The caret keeps its place. The date becomes the edited value.
    void SetDateTime(DATE date, int invalid);
    // The text read by the pattern; 1 when it is a valid date, else 0 (date invalid).
    int GetDateTime(COleDateTime& date) const;
    // Reads a text by the pattern. Fields the pattern does not show (the seconds) are the clock's at
    // the moment of reading, not the edited value's. Out-of-range fields are clamped (month 93 reads as 12);
    // a missing separator, a field that is not a number, or a date that does not exist (February
    // 31, February 29 of a common year) gives the invalid date.
    COleDateTime ParseText(const std::string& text) const;

    // Cut, paste and clear are refused; copy works.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // An edit of another pattern (a date without its time, for instance).
    explicit CDateTimeEdit(std::string pattern);
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    int CaretIndex();
    void PutCaret(int index);
    // The index after `index`, skipping separators, at most the pattern's length.
    int NextFieldPosition(int index) const;

    std::string m_pattern;
    COleDateTime m_value{0.0};
};

// 1 with the value when the text (spaces removed) is a decimal number with an optional sign.
int ParseSignedInt(const std::string& text, int* value);
