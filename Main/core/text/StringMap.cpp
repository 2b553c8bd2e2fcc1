/*
 * Wraps a sorted std::map, whose iterators survive insertions and the erasure of other entries, so
 * one cursor can live through edits made during a walk. First and Seek place the cursor, Next
 * moves it, and Report turns its position into a value and key. Remove and Next cooperate through
 * cursorAhead: Remove sets it after pushing the cursor forward, and the following Next clears it
 * instead of stepping.
 */
#include "Main/core/text/StringMap.h"

#include <iterator>
#include <string_view>

CStringMap::CStringMap(bool ownsKeysFlag) : ownsKeys(ownsKeysFlag ? 1 : 0), cursor(entries.end()) {}

void CStringMap::Insert(const char* key, std::int32_t value)
{
    if (key)
        entries.emplace(key, value);
}

void CStringMap::Append(const char* key, std::int32_t value)
{
    if (!key)
        return;
    // A key equal to the last one also comes here: after "b", both "a" and "b" take the ordinary
    // insertion, while "c" goes on to the hinted one.
    if (!entries.empty() && !(std::prev(entries.end())->first < std::string_view(key))) {
        entries.emplace(key, value);
        return;
    }
    entries.emplace_hint(entries.end(), key, value);
}

std::int32_t CStringMap::Find(const char* key) const
{
    if (!key)
        return -1;
    auto it = entries.find(std::string_view(key));
    return it == entries.end() ? -1 : it->second;
}

std::int32_t CStringMap::Seek(const char* key)
{
    cursorAhead = false;
    cursor = key ? entries.find(std::string_view(key)) : entries.end();
    return cursor == entries.end() ? -1 : cursor->second;
}

std::int32_t CStringMap::Report(const char** key) const
{
    bool atEnd = cursor == entries.end();
    if (key)
        *key = atEnd ? nullptr : cursor->first.c_str();
    return atEnd ? -1 : cursor->second;
}

std::int32_t CStringMap::First(const char** key)
{
    cursorAhead = false;
    cursor = entries.begin();
    return Report(key);
}

std::int32_t CStringMap::Next(const char** key)
{
    if (cursorAhead)
        cursorAhead = false;
    else if (cursor != entries.end())
        ++cursor;
    return Report(key);
}

int CStringMap::Adjacent(const char* key, const char** before, const char** after) const
{
    *before = *after = nullptr;
    auto it = key ? entries.find(std::string_view(key)) : entries.end();
    if (it == entries.end())
        return 0;
    if (it != entries.begin())
        *before = std::prev(it)->first.c_str();
    if (auto next = std::next(it); next != entries.end())
        *after = next->first.c_str();
    return 1;
}

void CStringMap::Remove(const char* key)
{
    if (!key)
        return;
    auto it = entries.find(std::string_view(key));
    if (it == entries.end())
        return;
    // Erasing invalidates the cursor's iterator, so it takes the successor. In a, b, c with the
    // cursor on b, removing b leaves it on c, and Next answers c rather than skipping it.
    if (it == cursor) {
        cursor = entries.erase(it);
        cursorAhead = true;
    } else {
        entries.erase(it);
    }
}

void CStringMap::Clear()
{
    entries.clear();
    cursor = entries.end();
    cursorAhead = false;
}
