/*
 * Cuts template lines into fields, words, numbers and texts. Trim, SplitFields and ForEachWord
 * hand out views into the caller's characters, which must outlive them, while Text makes a copy.
 * SplitFields leaves quotes and escapes in a field, so Text has to undo them afterwards.
 */
#include "Platform/ui/resources/TemplateLine.h"

#include <charconv>

namespace TemplateLine {

std::string_view Trim(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Comma-separated fields; commas inside a quoted text do not separate. Empty on an open quote.
std::optional<std::vector<std::string_view>> SplitFields(std::string_view value)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Skips the escaped character so that \" does not close the text. A backslash at the very
        // end moves i past the end with quoted still set, which gives the empty answer.
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.push_back(Trim(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (quoted)
        return std::nullopt;
    fields.push_back(Trim(value.substr(start)));
    return fields;
}

std::optional<int> Number(std::string_view s, int low, int high)
{
    int v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // from_chars stops at the first character that is no digit, so p != end refuses "12px"; a
    // number too large for int is reported in ec.
    if (s.empty() || ec != std::errc() || p != end || v < low || v > high)
        return std::nullopt;
    return v;
}

// A quoted text with its escapes undone.
std::optional<std::string> Text(std::string_view s)
{
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != '\\') {
            out.push_back(s[i]);
            continue;
        }
        // The character after a backslash must lie before the closing quote. For the three
        // characters "\" i becomes 2, and 2 + 1 reaches the size, so the text is refused.
        if (++i + 1 >= s.size())
            return std::nullopt;
        switch (s[i]) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        default: return std::nullopt;
        }
    }
    return out;
}

bool ForEachWord(std::string_view s, const std::function<bool(std::string_view)>& f)
{
    while (!(s = Trim(s)).empty()) {
        const size_t end = s.find_first_of(" \t");
        if (!f(s.substr(0, end)))
            return false;
        if (end == std::string_view::npos)
            break;
        s = s.substr(end);
    }
    return true;
}

} // namespace TemplateLine
