/*
 * Checks which media a filter lets through and how a list of collections survives loading, editing
 * and saving. The filter test builds a small tag tree and five media in real tables, then asks
 * single filters and a filter list about them. The collection tests start from hand-written
 * Collection.cfg files, and Levels turns a collection's fields into a vector that can be compared
 * whole. Each test works in its own temporary folder.
 */
#include "Main/core/io/IniFunctions.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaFilter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A media passes a filter when its value is the filter's tag or lies below it; filters on nothing
// pass everything; a filter needs both tables.
TEST(MediaFilter, PassesByTagAndBelow)
{
    CTempFolder folder;
    CTagTable tags(folder.Path("Tag.tab").c_str(), nullptr);
    CMediaTable table(folder.Path("Media.hmd").c_str(), nullptr);
    constexpr int kType = 0;
    tags.AddField("Type", 0, kType);
    table.AddColumn(kType);
    // A parent of 0xFFFF makes a top-level tag, so the tree is Picture and Video > Clip > Scene.
    int picture = tags.AddTag(kType, 0xFFFF, -1, "Picture");
    int video = tags.AddTag(kType, 0xFFFF, -1, "Video");
    int clip = tags.AddTag(kType, video, -1, "Clip");
    int scene = tags.AddTag(kType, clip, -1, "Scene");
    // The expected lists below name media by their place here, which relies on a new table giving
    // out the ids 0 to 4 in order: 0 is the picture, 1 to 3 go down the video branch and 4 has no
    // value.
    std::vector<int> values = {picture, video, clip, scene, 0xFFFF};
    for (std::size_t i = 0; i < values.size(); ++i) {
        int id = table.AddRecord(nullptr, 0, CMediaFileInfo(("/m/" + std::to_string(i)).c_str()));
        table.SetValueForList(&id, 1, kType, static_cast<std::uint16_t>(values[i]));
    }
    struct SCase
    {
        const char* name;
        int field, tag;
        std::vector<int> passing;
    };
    // Tag -1 and tag 0xFFFF differ: the first filters on nothing and passes all five, the second
    // asks for media without a value and passes only media 4.
    SCase cases[] = {
        {"videos and everything below them", kType, video, {1, 2, 3}},
        {"a nested tag", kType, clip, {2, 3}},
        {"pictures", kType, picture, {0}},
        {"no tag", kType, -1, {0, 1, 2, 3, 4}},
        {"no field", -1, video, {0, 1, 2, 3, 4}},
        {"a field the tag table lacks", 9, 0, {0, 1, 2, 3, 4}},
        {"the no-value tag", kType, 0xFFFF, {4}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaFilter filter(c.name, c.field, c.tag);
        std::vector<int> passing;
        for (int id = 0; id < 5; ++id)
            if (filter.Passes(&tags, &table, id))
                passing.push_back(id);
        EXPECT_EQ(passing, c.passing);
        // Asked for every case, so even a filter on nothing must refuse when a table is missing.
        EXPECT_EQ(filter.Passes(nullptr, &table, 0), 0);
        EXPECT_EQ(filter.Passes(&tags, nullptr, 0), 0);
    }

    // A media without a record passes only filters on nothing.
    EXPECT_EQ(CMediaFilter("Videos", kType, video).Passes(&tags, &table, 5), 0);
    EXPECT_EQ(CMediaFilter("All", -1, -1).Passes(&tags, &table, 5), 1);

    CMediaFilterList list;
    EXPECT_EQ(list.Passes(&tags, &table, 0), 1);
    // A filter on nothing is not stored, which is why the count below is 2 and Pictures has index
    // 1.
    EXPECT_EQ(list.Add("All", -1, -1, -1), 0);
    EXPECT_EQ(list.Add("Videos", kType, video, -1), 1);
    EXPECT_EQ(list.Add("Pictures", kType, picture, 1), 1);
    EXPECT_EQ(list.GetCount(), 2);
    list.SetCurrent(1);
    EXPECT_EQ(list.GetCurrent()->name, "Pictures");
    EXPECT_EQ(list.Passes(&tags, &table, 0), 1);
    EXPECT_EQ(list.Passes(&tags, &table, 1), 0);
    // Without a current filter the list passes everything again, including the video that Pictures
    // has just refused.
    list.SetCurrent(-1);
    EXPECT_EQ(list.GetCurrent(), nullptr);
    EXPECT_EQ(list.Passes(&tags, &table, 1), 1);
}

// The fields of all levels in order, read through GetLevelField.
std::vector<int> Levels(const CCollection& c)
{
    std::vector<int> levels;
    for (int i = 0; i < c.levelCount; ++i)
        levels.push_back(c.GetLevelField(i));
    return levels;
}

// A user collection of eight levels is saved and read again; sections written by hand keep their
// places unless their level count is out of range, which skips them.
TEST(Collections, SaveAndLoad)
{
    CTempFolder folder;
    // Sections 1 and 2 have level counts outside the range and are dropped, and the list closes
    // up: Collection3 becomes index 1. Field2=267 must come back as kPropertyTaken, so that
    // constant is part of the file format.
    std::string path = folder.Put("Collection.cfg", "[Default]\nCollectionNumber=4\n"
                                                    "[Collection0]\nName=By event\nUserDefine=0\nLevels=2\nField1=8\nField2=267\n"
                                                    "[Collection1]\nName=Too deep\nLevels=9\n"
                                                    "[Collection2]\nName=Negative\nLevels=-2\n"
                                                    "[Collection3]\nName=Mine\nUserDefine=1\nLevels=1\nField1=5\n");
    CCollectionList list;
    list.Load(path.c_str(), nullptr, nullptr);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0)->name, "By event");
    EXPECT_EQ(Levels(*list.GetAt(0)), (std::vector<int>{8, kPropertyTaken}));
    EXPECT_EQ(list.GetAt(1)->name, "Mine");
    EXPECT_TRUE(list.GetAt(1)->userDefined);
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_TRUE(list.GetAt(0)->HasField(kPropertyTaken));
    EXPECT_FALSE(list.GetAt(0)->HasField(5));
    // Levels count from 0, so index 2 is past the end of a collection of two.
    EXPECT_EQ(list.GetAt(0)->GetLevelField(2), -1);

    // A seeded collection cannot change.
    int fields[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(list.GetAt(0)->Set("Renamed", 1, fields), 0);
    EXPECT_EQ(list.GetAt(0)->name, "By event");

    int added = list.AddUserCollection(nullptr, nullptr);
    EXPECT_EQ(added, 2);
    // Nine fields are offered and eight are kept; the result is the number kept.
    EXPECT_EQ(list.GetAt(added)->Set("Eight", 9, fields), 8);
    // A result of 0 is no refusal here, unlike for the seeded collection: the name changes, cut to
    // 63 characters, while a count of 0 leaves the level on field 5 as it was.
    EXPECT_EQ(list.GetAt(1)->Set(std::string(100, 'x').c_str(), 0, nullptr), 0);
    EXPECT_EQ(list.GetAt(1)->name, std::string(63, 'x'));
    EXPECT_EQ(Levels(*list.GetAt(1)), (std::vector<int>{5}));
    // Save takes no path and writes to the file the list was loaded from, which is read back next.
    ASSERT_EQ(list.Save(), 1);

    CCollectionList back;
    back.Load(path.c_str(), nullptr, nullptr);
    // By event, the renamed Mine and Eight; the two dropped sections do not return.
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetAt(0)->name, "By event");
    EXPECT_EQ(back.GetAt(1)->name, std::string(63, 'x'));
    EXPECT_EQ(back.GetAt(2)->name, "Eight");
    EXPECT_EQ(Levels(*back.GetAt(2)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The seeded section was left as the file had it.
    std::string text;
    // Read straight from the file, because a list would not show whether Save had rewritten the
    // section.
    ReadIniString(path.c_str(), "Collection0", "UserDefine", "", text);
    EXPECT_EQ(text, "0");
}

// No file gives no collections; a collection count the file cannot back does not make millions of
// collections.
TEST(Collections, MissingAndBoastfulFiles)
{
    CTempFolder folder;
    CCollectionList list;
    list.Load(folder.Path("Collection.cfg").c_str(), nullptr, nullptr);
    EXPECT_EQ(list.GetCount(), 0);

    std::string path = folder.Put("Collection.cfg", "[Default]\nCollectionNumber=2000000000\n"
                                                    "[Collection0]\nName=Only\nLevels=1\nField1=3\n");
    list.Load(path.c_str(), nullptr, nullptr);
    // The bound is loose on purpose of the check: any count below ten will do, but entry 1 must
    // exist for the lines after it.
    EXPECT_LT(list.GetCount(), 10);
    EXPECT_EQ(list.GetAt(0)->name, "Only");
    // A missing section within the count is a collection of defaults.
    EXPECT_EQ(list.GetAt(1)->name, "Collection");
    EXPECT_EQ(list.GetAt(1)->levelCount, 0);
}

} // namespace
