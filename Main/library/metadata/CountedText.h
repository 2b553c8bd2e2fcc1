#pragma once

// Counted texts inside the library's records: u16 n = length + 1, then n bytes ending in NUL; n of
// 0 stands for no text, and 0xFFFF reads as none too. Texts are UTF-8 without NULs inside.

#include <optional>
#include <string>

class CByteStream;

using OptionalText = std::optional<std::string>;

// 1 with the text (or none), 0 when the file ended inside it. A text is cut at its first NUL.
int ReadCountedText(int handle, OptionalText& text);
int ReadCountedText(CByteStream* stream, OptionalText& text);

// Appends the counted form; a text longer than 65,533 bytes is cut there (at a character's start),
// as the count cannot say more.
void AppendCountedText(std::string& out, const OptionalText& text);

// The text (null when absent) into a buffer of `capacity` bytes: cut at a character's start and
// terminated. Nothing for a null buffer or a capacity below 1.
void CopyTextToBuffer(const OptionalText& text, char* buffer, int capacity);

// The length of the longest head of the text of at most `limit` bytes that ends between characters.
std::size_t Utf8PrefixLength(const std::string& text, std::size_t limit);
