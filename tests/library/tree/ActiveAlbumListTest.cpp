#include "Main/library/tree/ActiveAlbumList.h"
#include "tests/library/database/TableBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using table_bytes::CBytes;

namespace {

struct SRecord
{
    std::vector<std::pair<int, int>> pairs;
    int layout, albumTemplate, albumEdge;
};

// Active.abm from its documented layout; `pairCount` overrides the stored count of each record.
std::string File(const std::vector<SRecord>& records, std::int32_t count = -1)
{
    CBytes b;
    b.I32(count >= 0 ? count : static_cast<std::int32_t>(records.size()));
    for (const SRecord& r : records) {
        b.I32(static_cast<std::int32_t>(r.pairs.size()));
        for (auto [field, tag] : r.pairs)
            b.I32(field).I32(tag);
        b.I32(r.layout).I32(r.albumTemplate).I32(r.albumEdge);
    }
    return b.s;
}

std::vector<SRecord> Records(const CActiveAlbumList& list)
{
    std::vector<SRecord> records;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CActiveAlbumRecord& r = list.GetAt(i);
        SRecord s{{}, r.layout, r.albumTemplate, r.albumEdge};
        for (const auto& p : r.path)
            s.pairs.emplace_back(p.field, p.tag);
        records.push_back(s);
    }
    return records;
}

bool operator==(const SRecord& a, const SRecord& b)
{
    return a.pairs == b.pairs && a.layout == b.layout && a.albumTemplate == b.albumTemplate &&
           a.albumEdge == b.albumEdge;
}

// Storing a path twice keeps one record with the second values; the order of the pairs makes
// another path; an unknown path leaves the outputs alone.
TEST(ActiveAlbumList, StoreAndFindByPath)
{
    CActiveAlbumList list("");
    int fields[] = {3, 7}, tags[] = {1, 0xFFFF};
    int reversedFields[] = {7, 3}, reversedTags[] = {0xFFFF, 1};
    list.Store(2, fields, tags, 1, 2, 3);
    list.Store(2, fields, tags, 4, 5, 6);
    list.Store(2, reversedFields, reversedTags, 7, 8, 9);
    ASSERT_EQ(list.GetCount(), 2);
    int layout = -5, albumTemplate = -5, edge = -5;
    ASSERT_EQ(list.Find(2, fields, tags, &layout, &albumTemplate, &edge), 1);
    EXPECT_EQ(layout * 100 + albumTemplate * 10 + edge, 456);
    ASSERT_EQ(list.Find(2, reversedFields, reversedTags, &layout, nullptr, nullptr), 1);
    EXPECT_EQ(layout, 7);
    layout = -5;
    EXPECT_EQ(list.Find(1, fields, tags, &layout, &albumTemplate, &edge), 0);
    EXPECT_EQ(layout, -5);
    // A path without pairs is a path like any other.
    list.Store(0, nullptr, nullptr, 11, 12, 13);
    ASSERT_EQ(list.Find(0, nullptr, nullptr, &layout, nullptr, nullptr), 1);
    EXPECT_EQ(layout, 11);
}

// The writer lays records out as documented, and what it wrote reads back the same, including a
// record without pairs followed by others and the tag 0xFFFF.
TEST(ActiveAlbumList, SavesAsDocumentedAndReadsBack)
{
    CTempFolder folder;
    std::string path = folder.Path("Active.abm");
    CActiveAlbumList list(path.c_str());
    std::vector<SRecord> records = {{{{3, 0xFFFF}, {0, 2}}, 1, 0, -1}, {{}, 5, 6, 7}, {{{255, 65534}}, 2, 3, 4}};
    for (const SRecord& r : records) {
        std::vector<int> fields, tags;
        for (auto [f, t] : r.pairs) {
            fields.push_back(f);
            tags.push_back(t);
        }
        list.Store(static_cast<int>(fields.size()), fields.data(), tags.data(), r.layout, r.albumTemplate,
                   r.albumEdge);
    }
    ASSERT_EQ(list.Save(nullptr), 1);
    EXPECT_EQ(CTempFolder::Get(path), File(records));

    CActiveAlbumList back(path.c_str());
    ASSERT_EQ(back.Load(), 1);
    EXPECT_TRUE(Records(back) == records);

    ASSERT_EQ(list.Save(folder.Path("copy").c_str()), 0);
    std::filesystem::create_directories(folder.Path("copy"));
    ASSERT_EQ(list.Save(folder.Path("copy").c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(folder.Path("copy/Active.abm")), File(records));
}

// Damaged and odd files: what was read stays, nothing is read past the damage, and a count the file
// cannot back ends the load at once.
TEST(ActiveAlbumList, DamagedFiles)
{
    SRecord a{{{1, 2}}, 3, 4, 5}, b{{{6, 7}, {8, 9}}, 1, 1, 1};
    std::string twoRecords = File({a, b});
    struct SCase
    {
        const char* name;
        std::string bytes;
        int result;
        std::vector<SRecord> kept;
    };
    CBytes negativePairs;
    negativePairs.Raw(File({a}, 2)).I32(-1).I32(0).I32(0).I32(0);
    CBytes highBits;
    highBits.I32(1).I32(1).I32(0x12340001).I32(0x7FFF0002).I32(3).I32(4).I32(5);
    CBytes hugePairs;
    hugePairs.I32(1).I32(0x7FFFFFFF).I32(0);
    std::vector<SCase> cases = {
        {"no records", File({}), 1, {}},
        {"negative record count: the list stays", CBytes().I32(-1).s, 0, {{{{9, 9}}, 9, 9, 9}}},
        {"negative pair count ends the load", negativePairs.s, 0, {a}},
        {"cut inside the second record", twoRecords.substr(0, twoRecords.size() - 5), 0, {a}},
        {"cut inside the count", twoRecords.substr(0, 2), 0, {{{{9, 9}}, 9, 9, 9}}},
        {"more records claimed than present", File({a}, 0x7FFFFFFF), 0, {a}},
        {"a pair count beyond the file", hugePairs.s, 0, {}},
        {"the high 16 bits are ignored", highBits.s, 1, {{{{1, 2}}, 3, 4, 5}}},
        {"a missing file: the list stays", "", 0, {{{{9, 9}}, 9, 9, 9}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder folder;
        std::string path = folder.Path("Active.abm");
        if (std::string(c.name).find("missing") == std::string::npos)
            folder.Put("Active.abm", c.bytes);
        CActiveAlbumList list(path.c_str());
        int fields[] = {9}, tags[] = {9};
        list.Store(1, fields, tags, 9, 9, 9);
        EXPECT_EQ(list.Load(), c.result);
        EXPECT_TRUE(Records(list) == c.kept);
    }
}

} // namespace
