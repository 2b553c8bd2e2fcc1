#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/TagTable.h"
#include "tests/library/database/TableBytes.h"
#include "tests/library/database/TagTemplate.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace table_bytes;

// Tag.tab stores the role table by role number: every name keeps its number, and reads back the
// field a stored table gave the role of that number.
TEST(FieldRoles, RolesKeepTheirStoredNumbers)
{
    struct SCase
    {
        int role;
        int stored;
        const char* what;
    };
    const SCase cases[] = {
        {kRoleMediaType, 0, "media type"},
        {kRoleAuthor, 1, "artist or author"},
        {kRoleYear, 2, "year"},
        {kRoleImportTag, 3, "first import tag"},
        {kRoleNumber, 4, "tags sorted as numbers"},
        {kRoleSubject, 5, "subject"},
        {kRoleImportTag2, 6, "second import tag"},
        {kRoleFolderPath, 7, "folder path"},
        {kRoleEvent, 8, "event"},
        {kRoleFileStatus, 9, "file status"},
        {kRoleCamera, 10, "camera"},
        {kRoleFocalLength, 11, "focal length"},
        {kRoleExposure, 12, "exposure time"},
        {kRoleFlash, 13, "flash"},
        {kRoleFNumber, 14, "f-number"},
        {kRoleIso, 15, "ISO"},
        {kRoleDiscLabel, 16, "disc label"},
        {kRoleImportTime, 17, "import time"},
        {kRoleAlbum, 18, "album"},
        {kRoleGenre, 19, "genre"},
        {kRolePictureCategory, 20, "picture category"},
        {kRoleFaceCount, 21, "face count"},
    };
    static_assert(std::size(cases) == kTemplateRoleFields, "the template has a field for every role");

    // One field per role, each role played by the field at the other end, so that a role read at a
    // wrong number finds another field.
    std::vector<SField> fields;
    for (int slot = 0; slot < kTemplateRoleFields; ++slot)
        fields.push_back({slot, "Field " + std::to_string(slot), 0x1, kNone, 0, {}});
    std::array<int, 256> roles{};
    for (int role = 0; role < 256; ++role)
        roles[static_cast<std::size_t>(role)] = role < kTemplateRoleFields ? kTemplateRoleFields - 1 - role : role;
    CTempFolder dir;
    const std::string path = dir.Path("Tag.tab");
    std::ofstream(path, std::ios::binary)
        << TagTableBytes(kVersion11, kTemplateRoleFields, kTemplateRoleFields, fields, roles);
    CTagTable tags(path.c_str(), nullptr);
    ASSERT_EQ(tags.Load(), 1);
    for (const SCase& c : cases) {
        EXPECT_EQ(c.role, c.stored) << c.what;
        EXPECT_EQ(tags.GetRole(c.role), kTemplateRoleFields - 1 - c.stored) << c.what;
    }
}
