#pragma once

// The three grouping fields the media tree's node menu offers first: the fields most recently
// chosen, most recent first, and for each of the menu's three places the field it shows. Read from
// and written back to option.cfg [ExpandFields]; without a file (or with any key missing) the
// folder-path, event and import-session fields. UI thread only.

#include <array>
#include <string>

class CExpandFieldList
{
public:
    // An empty path keeps the list in memory only.
    explicit CExpandFieldList(std::string path);
    ~CExpandFieldList();
    CExpandFieldList(const CExpandFieldList&) = delete;
    CExpandFieldList& operator=(const CExpandFieldList&) = delete;

    // A grouping by the field was chosen: it becomes the most recent one; a new field takes the
    // menu place of the field it pushes out, the other places keep theirs.
    void Use(int field);
    // The field shown at menu place k (0-2).
    int FieldAt(int place) const { return fields[static_cast<unsigned>(order[static_cast<unsigned>(place)])]; }
    void Save() const;

    std::array<int, 3> fields{};
    std::array<int, 3> order{};

private:
    void SetDefaults();
    std::string m_path;
};
