#include "Main/core/text/StringSet.h"

#include <algorithm>

namespace {

// Lower-cases ASCII letters only, as the C locale does; other bytes (UTF-8 included) compare as they are.
unsigned char Fold(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

} // namespace

bool CStringSet::SCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Fold(x) < Fold(y); });
}

void CStringSet::Add(const char* text)
{
    if (text)
        members.insert(text);
}

const char* CStringSet::First()
{
    cursor = members.begin();
    return cursor == members.end() ? nullptr : cursor->c_str();
}

const char* CStringSet::Next()
{
    if (cursor != members.end())
        ++cursor;
    return cursor == members.end() ? nullptr : cursor->c_str();
}

void CStringSet::RemoveAll()
{
    members.clear();
    cursor = members.end();
}
