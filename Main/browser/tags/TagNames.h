#pragma once

// Names of user fields and tags as the tag panel's dialogs check them: trimmed of white space, and
// compared without regard to letter case by Unicode simple case folding, as names are UTF-8.

#include <string>

class CTagTable;

// The text without leading and trailing white space.
std::string TrimName(const std::string& text);
// The text with every letter of the common scripts (Latin, Greek, Cyrillic) in its folded form;
// other characters and invalid bytes unchanged.
std::string FoldCase(const std::string& text);
bool SameName(const std::string& a, const std::string& b);

// The user field of that name, -1 when none.
int FindFieldByName(const CTagTable& tags, const std::string& name);
// The tag of that name anywhere in the field, -1 when none.
int FindTagByName(const CTagTable& tags, int field, const std::string& name);
// True when no other field (tagMode 0) or no other tag of the field (tagMode 1) has the name;
// `self` is the edited field or tag (-1 for a new one).
bool IsNameFree(const CTagTable& tags, int tagMode, int field, int self, const std::string& name);
