#pragma once

// The text of one settings (INI) file, parsed with the rules of the system's private-profile
// functions and kept line by line, so that a rewrite changes only the lines that were edited and
// keeps comments, blank lines and the spelling of everything else.
//
// Rules: "[name]" starts a section (a missing "]" ends the name at the line end); "key=value" is
// an entry; blanks around names and values are ignored; a value in matching single or double
// quotes is read without them; lines starting with ";" and lines without "=" are kept but are
// never found. Sections and keys compare without regard to ASCII case; the first section and the
// first key of a name win. Lines end in LF, CR LF or CR; each line keeps its own, so the text of an
// unedited document is the parsed text byte for byte, and new lines take the file's first line end.
//
// Not thread-safe: one owner at a time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CProfileDocument
{
public:
    CProfileDocument();
    ~CProfileDocument();
    CProfileDocument(const CProfileDocument&);
    CProfileDocument& operator=(const CProfileDocument&);

    // Replaces the content with the parsed text. Never fails: every byte sequence parses.
    void Parse(std::string_view text);

    // The value of the key (quotes removed), or nothing when the section or the key is missing.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // Sets the key's value, adding the section and the key at their ends when missing. Refuses
    // (false) names and values that would not read back as written: line breaks anywhere, "]" in
    // a section name, "=" in a key, a key starting with "[" or ";", and empty names.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    // Removes every entry of the key in its section; false when there was none.
    bool DeleteKey(std::string_view section, std::string_view key);

    // Removes the section's header and all its lines; false when there was none.
    bool DeleteSection(std::string_view section);

    std::string Text() const;

private:
    struct Content;
    std::unique_ptr<Content> m_content;
};
