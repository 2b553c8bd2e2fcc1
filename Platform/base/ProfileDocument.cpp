#include "Platform/base/ProfileDocument.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string Folded(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One line of the file, with what it means.
struct Line
{
    std::string text;
    std::string end; // the line's own line end; empty only for a last line without one
    std::string key; // folded name of an entry; empty for every other line
    size_t valueStart = 0;
    bool isEntry = false;
};

struct Section
{
    Line header; // absent (empty text) for the lines before the first section
    std::string name; // folded
    std::vector<Line> lines;
    std::unordered_map<std::string, size_t> firstEntry; // folded key -> index into lines

    void Index()
    {
        firstEntry.clear();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].isEntry)
                firstEntry.emplace(lines[i].key, i);
    }
};

Line MakeLine(std::string_view text)
{
    Line line;
    line.text = std::string(text);
    std::string_view body = Trim(text);
    if (body.empty() || body.front() == ';' || body.front() == '[')
        return line;
    size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return line;
    std::string_view key = Trim(text.substr(0, eq));
    line.key = Folded(key);
    line.valueStart = eq + 1;
    line.isEntry = true;
    return line;
}

std::string_view ValueOf(const Line& line)
{
    std::string_view value = Trim(std::string_view(line.text).substr(line.valueStart));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != std::string_view::npos;
}

} // namespace

struct CProfileDocument::Content
{
    bool bom = false;
    std::string lineEnd = "\n"; // for new lines: the file's first line end
    std::vector<Section> sections; // sections[0] holds the lines before the first header
    std::unordered_map<std::string, size_t> firstSection;

    Section* FindSection(std::string_view name)
    {
        auto it = firstSection.find(Folded(Trim(name)));
        return it == firstSection.end() ? nullptr : &sections[it->second];
    }

    // The document's last line, the only one that may lack a line end.
    Line* LastLine()
    {
        for (size_t i = sections.size(); i-- > 0;) {
            if (!sections[i].lines.empty())
                return &sections[i].lines.back();
            if (i > 0)
                return &sections[i].header;
        }
        return nullptr;
    }

    // Called before a line is added behind the last one.
    void EndLastLine()
    {
        if (Line* last = LastLine(); last && last->end.empty())
            last->end = lineEnd;
    }

    void IndexSections()
    {
        firstSection.clear();
        for (size_t i = 1; i < sections.size(); ++i)
            firstSection.emplace(sections[i].name, i);
    }
};

CProfileDocument::CProfileDocument() : m_content(std::make_unique<Content>())
{
    m_content->sections.emplace_back();
}

CProfileDocument::~CProfileDocument() = default;

CProfileDocument::CProfileDocument(const CProfileDocument& other)
    : m_content(std::make_unique<Content>(*other.m_content))
{
}

CProfileDocument& CProfileDocument::operator=(const CProfileDocument& other)
{
    if (this != &other)
        m_content = std::make_unique<Content>(*other.m_content);
    return *this;
}

void CProfileDocument::Parse(std::string_view text)
{
    Content c;
    if (text.substr(0, kBom.size()) == kBom) {
        c.bom = true;
        text.remove_prefix(kBom.size());
    }
    c.sections.emplace_back();
    bool lineEndSeen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string_view lineText = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        std::string_view lineEnd;
        if (end == std::string_view::npos) {
            pos = text.size();
        } else {
            size_t next = end + 1;
            if (text[end] == '\r' && next < text.size() && text[next] == '\n')
                ++next;
            lineEnd = text.substr(end, next - end);
            if (!lineEndSeen) {
                c.lineEnd = std::string(lineEnd);
                lineEndSeen = true;
            }
            pos = next;
        }
        std::string_view body = Trim(lineText);
        if (!body.empty() && body.front() == '[') {
            Section section;
            section.header.text = std::string(lineText);
            section.header.end = std::string(lineEnd);
            std::string_view name = body.substr(1);
            size_t close = name.find(']');
            if (close != std::string_view::npos)
                name = name.substr(0, close);
            section.name = Folded(Trim(name));
            c.sections.push_back(std::move(section));
        } else {
            Line line = MakeLine(lineText);
            line.end = std::string(lineEnd);
            c.sections.back().lines.push_back(std::move(line));
        }
    }
    for (Section& s : c.sections)
        s.Index();
    c.IndexSections();
    *m_content = std::move(c);
}

std::optional<std::string_view> CProfileDocument::Find(std::string_view section, std::string_view key) const
{
    const Section* s = m_content->FindSection(section);
    if (!s)
        return std::nullopt;
    auto it = s->firstEntry.find(Folded(Trim(key)));
    if (it == s->firstEntry.end())
        return std::nullopt;
    return ValueOf(s->lines[it->second]);
}

bool CProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        key.front() == '[' || key.front() == ';')
        return false;

    Content& c = *m_content;
    Section* s = c.FindSection(section);
    if (!s) {
        c.EndLastLine();
        Section added;
        added.header.text.reserve(section.size() + 2);
        added.header.text.append(1, '[').append(section).append(1, ']');
        added.header.end = c.lineEnd;
        added.name = Folded(section);
        c.sections.push_back(std::move(added));
        // Only the new name joins the index: indexing them all again for each section added made
        // writing a file of many sections quadratic.
        c.firstSection.emplace(c.sections.back().name, c.sections.size() - 1);
        s = &c.sections.back();
    }
    std::string text = std::string(key) + "=" + std::string(value);
    auto it = s->firstEntry.find(Folded(key));
    if (it != s->firstEntry.end()) {
        Line& line = s->lines[it->second];
        // Keep the file's spelling of the key and the blanks before the "=".
        line.text = line.text.substr(0, line.valueStart) + std::string(value);
        return true;
    }
    // Add behind the last non-blank line of the section, so a blank line before the next
    // section stays where it is.
    size_t at = s->lines.size();
    while (at > 0 && Trim(s->lines[at - 1].text).empty())
        --at;
    if (at == s->lines.size() && s == &c.sections.back())
        c.EndLastLine();
    Line line = MakeLine(text);
    line.end = c.lineEnd;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    s->Index();
    return true;
}

bool CProfileDocument::DeleteKey(std::string_view section, std::string_view key)
{
    Section* s = m_content->FindSection(section);
    if (!s)
        return false;
    std::string folded = Folded(Trim(key));
    size_t before = s->lines.size();
    std::erase_if(s->lines, [&](const Line& l) { return l.isEntry && l.key == folded; });
    if (s->lines.size() == before)
        return false;
    s->Index();
    return true;
}

bool CProfileDocument::DeleteSection(std::string_view section)
{
    Content& c = *m_content;
    std::string folded = Folded(Trim(section));
    size_t before = c.sections.size();
    auto first = c.sections.begin() + 1;
    c.sections.erase(std::remove_if(first, c.sections.end(), [&](const Section& s) { return s.name == folded; }),
                     c.sections.end());
    if (c.sections.size() == before)
        return false;
    c.IndexSections();
    return true;
}

std::string CProfileDocument::Text() const
{
    const Content& c = *m_content;
    std::string out;
    if (c.bom)
        out += kBom;
    for (size_t i = 0; i < c.sections.size(); ++i) {
        if (i > 0)
            out += c.sections[i].header.text + c.sections[i].header.end;
        for (const Line& line : c.sections[i].lines)
            out += line.text + line.end;
    }
    return out;
}
