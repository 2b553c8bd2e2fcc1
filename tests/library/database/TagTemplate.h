#pragma once

// A template Tag.tab like the one a new database is seeded from: one user field per role (field r
// plays role r, each a default field) and the type tags (categories 0 picture, 1 video, 2 music
// with BMP/JPEG, MPEG/AVI, WAV/MP3 below them). Shared by the library's tests and the benchmarks.

#include "Main/library/database/TagTable.h"

#include <string>

inline constexpr int kTemplateRoleFields = 22;

// Writes the template at the path: true when it was written.
inline bool WriteRoleTemplate(const std::string& path)
{
    CTagTable tags(path.c_str(), nullptr);
    for (int field = 0; field < kTemplateRoleFields; ++field)
        if (tags.AddField(("Role " + std::to_string(field)).c_str(), CTagTable::kDefaultFlag, field) != field)
            return false;
    const char* categories[] = {"Picture", "Video", "Music"};
    for (const char* name : categories)
        tags.AddTag(0, CTagTable::kNone, -1, name);
    const char* types[3][2] = {{"BMP", "JPEG"}, {"MPEG", "AVI"}, {"WAV", "MP3"}};
    for (int category = 0; category < 3; ++category)
        for (const char* name : types[category])
            tags.AddTag(0, category, -1, name);
    return tags.Save(nullptr, 0) == 1;
}
