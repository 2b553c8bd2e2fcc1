/*
 * Folds, compares and looks up the names of fields and tags. Comparisons go through FoldCase,
 * which decodes the UTF-8, folds one wide character at a time by code point range and encodes the
 * result again. The two searches fold the wanted name once and each stored name as they meet it,
 * and IsNameFree picks one of them by mode. None of them trims, so a caller that wants blanks
 * ignored runs TrimName first.
 */
#include "Main/browser/tags/TagNames.h"

#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"
#include "Platform/base/TextCodec.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace {

// The simple case folding of a code point for the blocks the program's users name things in.
std::uint32_t FoldCodePoint(std::uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    // The excluded letters have no partner one place away; without this 0x130 would fold to 0x131,
    // which is a different letter.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A pairs capital and small letters; the run 0x139-0x148 and 0x179-0x17E
        // pair odd capitals with even small letters.
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddCapitals)
            return (c & 1) ? c + 1 : c;
        // The small partner of 0x178 lies outside this block; the rule below would give 0x179.
        if (c == 0x178)
            return 0xFF;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;
    if (c == 0x3C2)
        return 0x3C3; // final sigma
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

} // namespace

std::string TrimName(const std::string& text)
{
    // UTF-8 bytes above 0x7F can be negative as char, and isspace is undefined for those, hence
    // the cast.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string FoldCase(const std::string& text)
{
    // Bytes that are not UTF-8 fold to U+FFFD, so they never make two names differ.
    std::wstring wide = Utf8ToWide(text);
    for (wchar_t& c : wide)
        c = static_cast<wchar_t>(FoldCodePoint(static_cast<std::uint32_t>(c)));
    return WideToUtf8(wide);
}

bool SameName(const std::string& a, const std::string& b) { return FoldCase(a) == FoldCase(b); }

int FindFieldByName(const CTagTable& tags, const std::string& name)
{
    const std::string folded = FoldCase(name);
    for (int field = 0; field < CTagTable::kMaxFields; ++field) {
        // Field numbers can have gaps, so an empty slot is passed over and does not end the
        // search.
        const char* own = tags.GetField(field) ? tags.GetFieldName(field) : nullptr;
        if (own && FoldCase(own) == folded)
            return field;
    }
    return -1;
}

int FindTagByName(const CTagTable& tags, int field, const std::string& name)
{
    const CTagField* record = tags.GetField(field);
    if (!record)
        return -1;
    const std::string folded = FoldCase(name);
    // Every tag of the field, whatever its parent.
    std::vector<int> pending{record->GetFirstChild(0xFFFF)};
    while (!pending.empty()) {
        const int tag = pending.back();
        pending.pop_back();
        // End marks are pushed like tags and dropped here, so the two pushes below need no check.
        if (tag < 0 || tag == 0xFFFF)
            continue;
        const char* own = tags.GetTagName(field, tag);
        if (own && FoldCase(own) == folded)
            return tag;
        pending.push_back(record->GetNextSibling(tag));
        pending.push_back(record->GetFirstChild(tag));
    }
    return -1;
}

bool IsNameFree(const CTagTable& tags, int tagMode, int field, int self, const std::string& name)
{
    if (tagMode) {
        if (field < 0)
            return false;
        const int found = FindTagByName(tags, field, name);
        // Finding the edited tag itself counts as free, so a change of letter case alone is
        // accepted.
        return found < 0 || found == self;
    }
    const int found = FindFieldByName(tags, name);
    return found < 0 || found == self;
}
