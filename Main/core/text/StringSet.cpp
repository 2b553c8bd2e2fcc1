/*
 * Members are ordered and matched by the case-blind comparison, so of "Cat" and "CAT" the one
 * added first is kept and handed out by the walk.
 */
#include "Main/core/text/StringSet.h"

#include "Main/core/text/CaseBlindCompare.h"

bool CStringSet::SCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return CaseBlindCompare(a.c_str(), b.c_str()) < 0;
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
    // At the end the cursor stays put, because incrementing end() is undefined.
    if (cursor != members.end())
        ++cursor;
    return cursor == members.end() ? nullptr : cursor->c_str();
}

void CStringSet::RemoveAll()
{
    members.clear();
    cursor = members.end();
}
