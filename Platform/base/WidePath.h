#pragma once

// The wide path that the Windows-shaped entry points (codecs, streams, picture files, MPEG readers)
// still accept, turned once into the UTF-8 path the program uses inside. Null stays null, which
// those entry points read as "no path: use the stream".
//
// They take this rather than `const wchar_t*` beside their `const char*` form: the conversion from
// a wide pointer is a user-defined one, so a bare nullptr still picks the UTF-8 form instead of
// making the call ambiguous.

#include "Platform/base/TextCodec.h"

#include <string>

class CWidePath
{
public:
    // Implicit on purpose: callers hand over a wide pointer as they would to a `const wchar_t*`.
    CWidePath(const wchar_t* path) : m_null(path == nullptr), m_utf8(WideToUtf8(path)) {}

    // The path in UTF-8, or null for a null wide path; valid while this object lives.
    const char* Utf8() const { return m_null ? nullptr : m_utf8.c_str(); }

private:
    bool m_null;
    std::string m_utf8;
};
