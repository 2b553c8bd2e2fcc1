// maketagtemplate: writes the tag-table template a new library starts from ("DefaultTag<n>.tab"
// of the program folder): one default field for each role the program gives a meaning, in the
// slot of its role, with the fixed tags the program relies on (media types, file states).
//   maketagtemplate <output.tab>

#include "Main/library/database/TagTable.h"

#include <cstdio>
#include <filesystem>

namespace {

// Field flag bits (Tag.tab): default field, values assignable, offered for grouping, listed.
constexpr std::uint32_t kDefault = 0x1;
constexpr std::uint32_t kAssignable = 0x2;
constexpr std::uint32_t kGrouping = 0x4;
constexpr std::uint32_t kListed = 0x8;
// Fields of the tag panel, where the user ticks tags to find media and makes tags of his own.
constexpr std::uint32_t kTagPanel = 0x20;

struct SRoleField
{
    int role;
    const char* name;
    std::uint32_t flags;
};

// Roles 0-21, each field in the slot of its role so that the role table stays the identity.
constexpr SRoleField kFields[] = {
    {0, "Media Type", kDefault | kGrouping | kListed},
    {1, "Artist", kDefault | kAssignable | kGrouping | kListed},
    {2, "Year", kDefault | kGrouping | kListed},
    {3, "Import", kDefault | kGrouping | kListed},
    {4, "Rating", kDefault | kAssignable | kListed},
    {5, "Subject", kDefault | kAssignable | kListed},
    {6, "Import Source", kDefault | kListed},
    {7, "Folder", kDefault | kGrouping | kListed},
    {8, "Event", kDefault | kAssignable | kGrouping | kListed | kTagPanel},
    {9, "File Status", kDefault},
    {10, "Camera", kDefault | kGrouping | kListed},
    {11, "Focal Length", kDefault | kListed},
    {12, "Exposure Time", kDefault | kListed},
    {13, "Flash", kDefault | kListed},
    {14, "F-Number", kDefault | kListed},
    {15, "ISO", kDefault | kListed},
    {16, "Disc", kDefault | kListed},
    {17, "Import Time", kDefault},
    {18, "Album", kDefault | kAssignable | kGrouping | kListed},
    {19, "Genre", kDefault | kAssignable | kGrouping | kListed},
    {20, "Category", kDefault | kGrouping | kListed | kTagPanel},
    {21, "Faces", kDefault | kListed},
    // Two fields for a new user to tag with; his own, so they can be renamed or deleted.
    {22, "People", kAssignable | kGrouping | kListed | kTagPanel},
    {23, "Places", kAssignable | kGrouping | kListed | kTagPanel},
};

struct SFixedTag
{
    int role;
    const char* names[7];
};

// Tags whose numbers the program uses: the media types the filters name (0 pictures, 1 videos,
// 2 music), and the file states the library stores as the status less one (a present file has no
// tag, 0 missing, 1 on a removable disc), and the picture categories the face and scene search
// stores as numbers (the names a library's load gives them where they are missing).
constexpr SFixedTag kTags[] = {
    {0, {"Picture", "Video", "Music"}},
    {9, {"Missing", "On a Disc", nullptr}},
    {20, {"One Face", "Two or More Faces", "Room", "Sky", "Beach", "Lawn", "Flowers"}},
    {22, {"Family", "Friends", nullptr}},
    {23, {"Home", "Travel", nullptr}},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: maketagtemplate <output.tab>\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    CTagTable table(output.string().c_str(), nullptr);
    for (const SRoleField& field : kFields)
        if (table.AddField(field.name, field.flags, field.role) != field.role) {
            std::fprintf(stderr, "maketagtemplate: field %s not in slot %d\n", field.name, field.role);
            return 1;
        }
    for (const SFixedTag& fixed : kTags)
        for (int i = 0; i < 7 && fixed.names[i]; ++i)
            if (table.AddTag(fixed.role, 0xFFFF, -1, fixed.names[i]) != i) {
                std::fprintf(stderr, "maketagtemplate: tag %s is not number %d\n", fixed.names[i], i);
                return 1;
            }
    // The type of a new media is the first or second child of its category (BMP and JPEG, MPEG and
    // AVI, WAV and MP3); without them no media gets a type and the media filters show nothing.
    const char* kFormats[3][2] = {{"BMP", "JPEG"}, {"MPEG", "AVI"}, {"WAV", "MP3"}};
    for (int category = 0; category < 3; ++category)
        for (const char* name : kFormats[category])
            if (table.AddTag(0, category, -1, name) < 0) {
                std::fprintf(stderr, "maketagtemplate: cannot add the type %s\n", name);
                return 1;
            }
    if (!table.Save(nullptr, 0)) {
        std::fprintf(stderr, "maketagtemplate: cannot write %s\n", output.string().c_str());
        return 1;
    }
    return 0;
}
