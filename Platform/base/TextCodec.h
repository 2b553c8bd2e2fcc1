#pragma once

// Text is UTF-8 in char strings; wide strings (wchar_t, UTF-32 here) appear only where the system's
// interfaces take wide paths. These convert between the two, replacing what cannot be encoded.

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 to wide; malformed bytes become U+FFFD. A null text gives an empty string.
std::wstring Utf8ToWide(const char* text);
std::wstring Utf8ToWide(std::string_view text);

// Wide to UTF-8; values that are not Unicode scalar values become U+FFFD. Null gives empty.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(std::wstring_view text);

// Whether the bytes are well-formed UTF-8 throughout (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
// The text cut to at most `limit` bytes, never inside a UTF-8 character.
std::string CutUtf8(std::string text, std::size_t limit);

// Windows-1252 (Latin-1 with printable 0x80-0x9F) to UTF-8: the legacy 8-bit text of pictures and
// tags. The five bytes that code page leaves unassigned become U+FFFD.
std::string Windows1252ToUtf8(std::string_view text);
