#pragma once

// An ordered set of strings that ignores ASCII case (the order of stricmp), with a cursor: a string
// equal to a member without regard to case is not added again. No lock: users serialise access.

#include <set>
#include <string>

class CStringSet
{
public:
    // Adds a copy of the string; null does nothing.
    void Add(const char* text);
    // Cursor walk in order: the string, or null at the end (or when empty). Strings handed out stay
    // valid until RemoveAll.
    const char* First();
    const char* Next();
    // Removes every string.
    void RemoveAll();

private:
    struct SCaseLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Set = std::set<std::string, SCaseLess>;

    Set members;
    Set::iterator cursor = members.end();
};
