#include "Main/core/image/RasterImage.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/TextCodec.h"
#include "tests/library/database/TableBytes.h"
#include "tests/support/PrivateTrace.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf8CutCases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

using namespace table_bytes;

namespace {

constexpr std::uint16_t N = kNone;

// Field 0: top-level 2004 (child Trip, whose child is Beach) and 2005; slot 1 empty; field 2 a
// folder field whose only tag is stored in slot 2 with own index 7.
std::vector<SField> Fields(bool storedAsRead)
{
    SField events{0, "Event", 0x1F, 0, 4, {}};
    events.tags = {{0, "2004", 0, N, 2, 1}, {1, "Trip", 1, 0, N, 3}, {2, "2005", 2, N, N, N}, {3, "Beach", 3, 1, N, N}};
    SField folders{2, "Folders", 0x6, 7, 8, {}};
    folders.tags = {{storedAsRead ? 7 : 2, "C:/Photos", 7, N, N, N}};
    return {events, folders};
}

std::array<int, 256> Roles()
{
    std::array<int, 256> roles{};
    for (int r = 0; r < 256; ++r)
        roles[static_cast<std::size_t>(r)] = 255 - r;
    return roles;
}

struct STagFile
{
    CTempFolder dir;
    std::string path = dir.Path("Tag.tab");

    void Write(const std::string& bytes) { dir.Put("Tag.tab", bytes); }
    std::string Read() const { return CTempFolder::Get(path); }
};

// A forest's shape as text: each chain in order, children in brackets.
std::string Shape(const CTagField& field, int tag = N)
{
    std::string out;
    for (int t = field.GetFirstChild(tag); t != N; t = field.GetNextSibling(t)) {
        out += (out.empty() ? "" : " ") + field.GetTag(t)->name;
        if (field.GetFirstChild(t) != N)
            out += "[" + Shape(field, t) + "]";
    }
    return out;
}

} // namespace

// Both versions read into the same fields and trees (a tag lands in the slot its own index names);
// a 1.0 file has no role table and says so; the writer stores the layout's version 1.1 bytes.
TEST(TagTable, ReadsBothVersionsAndWritesVersion11)
{
    for (int version : {kVersion10, kVersion11}) {
        SCOPED_TRACE(version);
        STagFile file;
        file.Write(TagTableBytes(version, 5, 3, Fields(false), Roles()));
        CTagTable table(file.path.c_str(), nullptr);
        int was10 = -1;
        ASSERT_EQ(table.Load(&was10), 1);
        EXPECT_EQ(was10, version == kVersion10 ? 1 : 0);
        EXPECT_EQ(table.GetFieldCount(), 2) << "the live fields, whatever count the file gave";
        EXPECT_EQ(table.GetTagCount(), 5);
        ASSERT_TRUE(table.GetField(0));
        EXPECT_FALSE(table.GetField(1));
        EXPECT_STREQ(table.GetFieldName(0), "Event");
        EXPECT_EQ(Shape(*table.GetField(0)), "2004[Trip[Beach]] 2005");
        EXPECT_STREQ(table.GetTagName(2, 7), "C:/Photos");
        EXPECT_FALSE(table.GetField(2)->GetTag(2));
        EXPECT_EQ(table.GetRole(0), version == kVersion10 ? 0 : 255);
        EXPECT_EQ(table.GetFieldFlag08(0), 1);
        EXPECT_EQ(table.GetFieldFlag08(2), 0);

        ASSERT_EQ(table.Save(nullptr, 0), 1);
        std::optional<std::array<int, 256>> roles;
        if (version == kVersion11)
            roles = Roles();
        EXPECT_EQ(file.Read(), TagTableBytes(kVersion11, 2, 3, Fields(true), roles));
    }
}

// Every damaged file is refused with EMyUserDataError, and the table keeps what it held.
TEST(TagTable, DamagedFilesAreRefusedAndTheTableKept)
{
    auto withEvents = [](const std::function<void(std::vector<STag>&)>& change, std::uint16_t first = 0) {
        std::vector<SField> fields = Fields(true);
        change(fields[0].tags);
        fields[0].first = first;
        return TagTableBytes(kVersion11, 2, 3, fields);
    };
    std::string good = TagTableBytes(kVersion11, 2, 3, Fields(true));
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct SCase
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"wrong magic", patched(0, "Avren 1.1 tag table fil_")},
        {"magic followed by more text", patched(24, "!")},
        {"field count 0", TagTableBytes(kVersion11, 0, 3, Fields(true))},
        {"257 field slots", TagTableBytes(kVersion11, 2, 257, Fields(true))},
        {"field marker 2", patched(260, "\x02")},
        {"no role table", TagTableBytes(kVersion10, 2, 3, Fields(true)).replace(0, 24, "Avren 1.1 tag table file")},
        {"tag slot count beyond the file", patched(260 + 1 + 256 + 2, CBytes().U16(0xFFFF).s)},
        {"own index none", withEvents([](auto& t) { t[2].index = N; })},
        {"own index outside the slots", withEvents([](auto& t) {
             t[0].next = 4;
             t[2].index = 4;
         })},
        {"two tags in one slot", withEvents([](auto& t) { t[2].index = 1; })},
        {"first tag names no tag", withEvents([](auto&) {}, 9)},
        {"link to an empty slot", withEvents([](auto& t) { t.pop_back(); })},
        {"sibling cycle", withEvents([](auto& t) { t[2].next = 0; })},
        {"own child", withEvents([](auto& t) { t[2].child = 2; })},
        {"a child in two chains", withEvents([](auto& t) { t[2].child = 3; })},
        {"parent that does not hold the tag", withEvents([](auto& t) { t[3].parent = 0; })},
        {"tag outside the tree", withEvents([](auto& t) { t[1].child = N; })},
        {"parent cycle outside the tree", withEvents([](auto& t) {
             t[1].child = N;
             t[3].parent = 3;
         })},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        STagFile file;
        file.Write(good);
        CTagTable table(file.path.c_str(), nullptr);
        ASSERT_EQ(table.Load(), 1);
        file.Write(c.bytes);
        EXPECT_THROW(table.Load(), EMyUserDataError);
        EXPECT_EQ(table.GetFieldCount(), 2);
        EXPECT_EQ(Shape(*table.GetField(0)), "2004[Trip[Beach]] 2005");
    }
    // Cut anywhere, the file is damaged.
    STagFile file;
    CTagTable table(file.path.c_str(), nullptr);
    ExpectEveryCutRefused<EMyUserDataError>(good, [&](const std::string& bytes) {
        file.Write(bytes);
        table.Load();
    }, 7);
    EXPECT_THROW(CTagTable(file.dir.Path("none.tab").c_str(), nullptr).Load(), EMyUserDataError);
}

// Adding, moving and deleting tags keep the forest in display order.
TEST(TagTable, TagTrees)
{
    CTempFolder dir;
    CTagTable table(dir.Path("Tag.tab").c_str(), nullptr);
    int f = table.AddField("Places", 0x6);
    ASSERT_EQ(f, 0);
    int europe = table.AddTag(f, N, -1, "Europe");
    EXPECT_EQ(table.GetField(f)->firstTopLevel, europe) << "the first tag of an empty field starts the top level";
    int asia = table.AddTag(f, N, -1, "Asia");
    int france = table.AddTag(f, europe, -1, "France");
    int italy = table.AddTag(f, europe, -1, "Italy");
    int spain = table.AddTag(f, europe, france, "Spain");
    int paris = table.AddTag(f, france, -1, "Paris");
    EXPECT_EQ(Shape(*table.GetField(f)), "Europe[France[Paris] Spain Italy] Asia");
    EXPECT_EQ(table.AddTag(f, 99, -1, "nowhere"), -1);
    EXPECT_EQ(table.AddTag(5, N, -1, "no field"), -1);
    EXPECT_EQ(table.GetTagCount(), 6);

    const CTagField& field = *table.GetField(f);
    EXPECT_EQ(field.GetNthChild(europe, 2), italy);
    EXPECT_EQ(field.GetNthChild(france, 1), N) << "one child: the second is none";
    EXPECT_EQ(field.GetNthChild(N, 1), asia);
    EXPECT_EQ(field.GetDepth(paris), 2);
    EXPECT_EQ(field.GetAncestor(paris, 1), france);
    EXPECT_EQ(field.GetAncestor(paris, 9), europe);
    EXPECT_EQ(field.IsTagUnder(paris, europe), 1);
    EXPECT_EQ(field.IsTagUnder(europe, paris), 0);
    EXPECT_EQ(field.IsTagUnder(paris, paris), 0);
    EXPECT_EQ(field.GetParent(77), -1);
    EXPECT_EQ(table.FindTag(f, "PARIS", -1), paris);
    EXPECT_EQ(table.FindTag(f, "paris", europe), -1);
    EXPECT_EQ(table.FindOrAddTag("asia", f, N), asia);

    // Moving the first top-level tag: its next sibling leads the top level.
    table.MoveTag(f, europe, asia);
    EXPECT_EQ(Shape(field), "Asia[Europe[France[Paris] Spain Italy]]");
    // Below itself is refused; a cycle would never end.
    table.MoveTag(f, europe, paris);
    table.MoveTag(f, europe, europe);
    EXPECT_EQ(Shape(field), "Asia[Europe[France[Paris] Spain Italy]]");
    table.MoveTag(f, spain, N);
    EXPECT_EQ(Shape(field), "Asia[Europe[France[Paris] Italy]] Spain");

    std::vector<std::uint16_t> freed;
    EXPECT_EQ(table.DeleteTag(f, france, &freed), 2);
    EXPECT_EQ(freed, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(paris), static_cast<std::uint16_t>(france)}));
    EXPECT_EQ(Shape(field), "Asia[Europe[Italy]] Spain");
    EXPECT_EQ(table.DeleteTag(f, europe, &freed), 2);
    EXPECT_EQ(freed.back(), europe) << "children before their parent";
    EXPECT_EQ(table.AddTag(f, N, -1, "Africa"), europe) << "the lowest freed slot is taken again";
    EXPECT_EQ(table.GetTagCount(), 3);

    // A tag with two children: three ids, the children first; -1 frees the field.
    int root = table.AddTag(f, N, -1, "root");
    int a = table.AddTag(f, root, -1, "a");
    int b = table.AddTag(f, root, -1, "b");
    EXPECT_EQ(table.DeleteTag(f, root, &freed), 3);
    EXPECT_EQ(freed, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                                 static_cast<std::uint16_t>(root)}));
    // A sibling that names the new tag's own slot cannot link it to itself.
    int next = table.GetField(f)->FreeSlot();
    EXPECT_EQ(table.AddTag(f, N, next, "last"), next);
    EXPECT_EQ(Shape(*table.GetField(f)), "Asia Spain Africa last");
    table.ClearFieldTags(f);
    EXPECT_EQ(table.AddTag(f, N, -1, "first again"), 0);
    EXPECT_EQ(table.GetTagCount(), 1);

    EXPECT_EQ(table.DeleteTag(f, -1, &freed), 1);
    EXPECT_FALSE(table.GetField(f));
    EXPECT_EQ(table.GetFieldCount(), 0);
    EXPECT_EQ(table.GetTagCount(), 0);
}

// The tags made and moved by the operations keep their shape through a save and a load.
TEST(TagTable, EditedTreesSurviveSaveAndLoad)
{
    CTempFolder dir;
    std::string path = dir.Path("Tag.tab");
    CTagTable table(path.c_str(), nullptr);
    int f = table.AddField("Places", 0x6);
    int g = table.AddField("Empty", 0x1);
    int europe = table.AddTag(f, N, -1, "Europe");
    int asia = table.AddTag(f, N, -1, "Asia");
    table.AddTag(f, europe, -1, "France");
    table.AddTag(f, asia, -1, "Japan");
    table.DeleteTag(f, table.AddTag(f, N, -1, "gone"), nullptr);
    table.MoveTag(f, asia, europe);
    auto icon = std::make_unique<CRasterImage>(3, 2, 24);
    std::memset(icon->pixels, 7, static_cast<std::size_t>(icon->size));
    icon->pixels[0] = 200;
    table.GetField(f)->GetTag(europe)->icon = std::move(icon);
    table.Roles()[20] = g;
    ASSERT_EQ(table.Save(nullptr, 0), 1);

    CTagTable back(path.c_str(), nullptr);
    ASSERT_EQ(back.Load(), 1);
    EXPECT_EQ(Shape(*back.GetField(f)), "Europe[France Asia[Japan]]");
    EXPECT_EQ(back.GetField(g)->flags, 0x1u);
    EXPECT_EQ(back.GetRole(20), g);
    const CImageBase* read = back.GetField(f)->GetTag(europe)->icon.get();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 3);
    EXPECT_EQ(static_cast<const CRasterImage*>(read)->pixels[0], 200);
    EXPECT_EQ(back.AddTag(f, N, -1, "new"), 4) << "the freed slot is taken again";
}

// The export form writes the folder-path field (role 7) without tags, keeping its name and flags;
// a table without fields still reads back.
TEST(TagTable, ExportAndEmptyTables)
{
    CTempFolder dir;
    CTagTable table(dir.Path("Tag.tab").c_str(), nullptr);
    int folders = table.AddField("Folders", 0x6);
    table.AddField("Event", 0x1);
    table.Roles()[7] = folders;
    table.AddTag(folders, N, -1, "/home/ann");
    std::filesystem::create_directories(dir.Path("export"));
    ASSERT_EQ(table.Save(dir.Path("export").c_str(), 1), 1);
    CTagTable exported(dir.Path("export/Tag.tab").c_str(), nullptr);
    ASSERT_EQ(exported.Load(), 1);
    EXPECT_EQ(exported.GetField(folders)->GetTagCount(), 0);
    EXPECT_EQ(exported.GetField(folders)->firstTopLevel, N);
    EXPECT_STREQ(exported.GetFieldName(folders), "Folders");
    EXPECT_EQ(table.GetField(folders)->GetTagCount(), 1) << "the table itself keeps its tags";

    CTagTable empty(dir.Path("Empty.tab").c_str(), nullptr);
    ASSERT_EQ(empty.Save(nullptr, 0), 1);
    CTagTable emptyBack(dir.Path("Empty.tab").c_str(), nullptr);
    EXPECT_EQ(emptyBack.Load(), 1);
    EXPECT_EQ(emptyBack.GetFieldCount(), 0);
}

// Nested path tags: a path joins onto its deepest prefix tag; a new folder above existing ones
// takes them in.
TEST(TagTable, NestedPathTags)
{
    CTempFolder dir;
    CTagTable table(dir.Path("Tag.tab").c_str(), nullptr);
    int f = table.AddField("Folders", 0x6);
    int moved = 0;
    int y2004 = table.FindOrAddPath(f, "C:/Photos/2004", '/', &moved);
    EXPECT_STREQ(table.GetTagName(f, y2004), "C:/Photos/2004");
    int trip = table.FindOrAddPath(f, "C:/Photos/Trip", '/', &moved);
    EXPECT_STREQ(table.GetTagName(f, trip), "C:/Photos/Trip");
    EXPECT_EQ(table.GetTagParent(f, trip), N);
    EXPECT_EQ(table.FindOrAddPath(f, "c:/photos/2004", '/', &moved), y2004);
    int deep = table.FindOrAddPath(f, "C:/Photos/2004/x/y", '/', &moved);
    EXPECT_STREQ(table.GetTagName(f, deep), "x/y");
    EXPECT_EQ(table.GetTagParent(f, deep), y2004);
    EXPECT_EQ(moved, 0);

    int photos = table.AddPathTag(f, N, "C:/Photos", '/', &moved);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(Shape(*table.GetField(f)), "C:/Photos[2004[x/y] Trip]");
    std::string joined;
    EXPECT_EQ(table.GetField(f)->FindPathPrefix("C:/Photos/2004/x/y/z.jpg", '/', N, &joined), deep);
    EXPECT_EQ(joined, "C:/Photos/2004/x/y");
    EXPECT_EQ(table.GetField(f)->FindPathPrefix("C:/Photos/20045", '/', N, &joined), photos);
    EXPECT_EQ(table.FindOrAddPath(f, "", '/', &moved), -1);
}

// A name over 255 bytes is stored cut at its last whole character, and the same long name finds
// that tag (or field) again, before and after a save, instead of adding another one.
TEST(TagTable, LongNamesFindTheTagTheirCutMade)
{
    CTempFolder dir;
    const std::string path = dir.Path("Tag.tab");
    CTagTable table(path.c_str(), nullptr);
    const int f = table.AddField("Subject", 0x6);
    std::map<std::string, int> tagOf;
    for (const SUtf8CutCase& c : Utf8CutCases()) {
        SCOPED_TRACE(c.name);
        const int tag = table.FindOrAddTag(c.text.c_str(), f, N);
        ASSERT_GE(tag, 0);
        EXPECT_EQ(table.GetTagName(f, tag), c.kept);
        EXPECT_TRUE(IsValidUtf8(table.GetTagName(f, tag)));
        const auto [known, added] = tagOf.emplace(c.kept, tag);
        EXPECT_EQ(tag, known->second) << "a second tag for one stored name";
        EXPECT_EQ(table.FindOrAddTag(c.text.c_str(), f, N), tag);
        EXPECT_EQ(table.FindTag(f, c.text.c_str(), -1), tag);
        EXPECT_EQ(table.FindTag(f, c.kept.c_str(), N), tag);

        int field = table.FindField(c.text.c_str());
        if (field < 0)
            field = table.AddField(c.text.c_str(), 0x6);
        EXPECT_STREQ(table.GetFieldName(field), c.kept.c_str());
        EXPECT_EQ(table.FindField(c.text.c_str()), field);
        EXPECT_EQ(table.FindField(c.kept.c_str()), field);
    }
    EXPECT_EQ(table.GetField(f)->GetTagCount(), static_cast<int>(tagOf.size()));
    const std::string upper(256, 'A');
    EXPECT_EQ(table.FindTag(f, upper.c_str(), -1), tagOf.at(std::string(255, 'a'))) << "case is still ignored";
    // A folder path beyond the limit finds its own cut tag too.
    const std::string folder = "/" + RepeatText("\xE2\x82\xAC", 100);
    int moved = 0;
    const int folderTag = table.FindOrAddPath(f, folder.c_str(), '/', &moved);
    EXPECT_EQ(table.FindOrAddPath(f, folder.c_str(), '/', &moved), folderTag);

    ASSERT_EQ(table.Save(nullptr, 0), 1);
    CTagTable back(path.c_str(), nullptr);
    ASSERT_EQ(back.Load(), 1);
    for (const SUtf8CutCase& c : Utf8CutCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(back.FindTag(f, c.text.c_str(), -1), tagOf.at(c.kept));
        EXPECT_GE(back.FindField(c.text.c_str()), 0);
    }
    EXPECT_EQ(back.FindOrAddPath(f, folder.c_str(), '/', &moved), folderTag);
    EXPECT_EQ(moved, 0);
}

// Fields: at most 256, default fields are never deleted, and the media table follows: a new field
// gets a value column, a deleted one has its values cleared.
TEST(TagTable, FieldsAndTheMediaTable)
{
    CTempFolder dir;
    CMediaTable media(dir.Path("Media.hmd").c_str(), nullptr);
    CTagTable table(dir.Path("Tag.tab").c_str(), nullptr);
    table.SetMediaTable(&media);
    int fixed = table.AddField("Type", 0x9);
    int mine = table.AddField("Mine", 0x26);
    ASSERT_EQ(media.AddRecord(nullptr, 0, CMediaFileInfo("/a.jpg")), 0);
    int fields[] = {fixed, mine};
    std::uint16_t values[] = {1, 2};
    media.SetValues(0, 2, fields, values);
    EXPECT_EQ(table.DeleteField(fixed), 0);
    EXPECT_EQ(table.DeleteField(mine), 1);
    EXPECT_EQ(media.GetValue(0, mine), 0xFFFF);
    EXPECT_EQ(media.GetValue(0, fixed), 1);
    EXPECT_EQ(media.GetColumnOf(mine), 1) << "the column stays";
    EXPECT_EQ(table.AddField("Again", 0, -1), mine);
    EXPECT_EQ(table.AddField("Taken", 0, fixed), -1);
    EXPECT_EQ(table.AddField("Outside", 0, 256), -1);
    EXPECT_EQ(table.FindField("TYPE"), fixed);
    while (table.GetFieldCount() < CTagTable::kMaxFields)
        ASSERT_GE(table.AddField("more", 0), 0);
    EXPECT_EQ(table.AddField("one too many", 0), -1);
    EXPECT_EQ(media.GetColumnCount(), CMediaTable::kMaxColumns);

    media.BuildEmpty(&table);
    EXPECT_EQ(media.GetRecordCount(), 0);
    EXPECT_EQ(media.GetColumnCount(), CMediaTable::kMaxColumns);
    EXPECT_EQ(media.GetColumnOf(7), 7);
}

// The built-in fields carry their flags; flag questions on ids without a field answer 0,
// except IsDefaultField.
TEST(TagTable, BuiltInFieldsAndFlags)
{
    CTempFolder dir;
    CTagTable table(dir.Path("Tag.tab").c_str(), nullptr);
    const std::uint32_t flags[] = {0x1D9, 0x1D1, 0x1D1, 0x1D1, 0x1D1, 0x1C1, 0x091, 0x191,
                                   0x0CD, 0x1C1, 0x1DB, 0x1DF, 0x1DB, 0x1C3, 0x1D9};
    for (int id = kFirstBuiltInField; id <= kLastBuiltInField; ++id) {
        ASSERT_TRUE(table.GetBuiltInField(id));
        EXPECT_EQ(table.GetBuiltInField(id)->flags, flags[id - kFirstBuiltInField]);
        EXPECT_EQ(table.GetFieldFlag08(id), (flags[id - kFirstBuiltInField] & 0x8) ? 1 : 0);
        EXPECT_EQ(table.GetFieldFlag100(id), (flags[id - kFirstBuiltInField] & 0x100) ? 1 : 0);
        EXPECT_EQ(table.GetFieldFlag20(id), 0);
    }
    EXPECT_EQ(table.IsDefaultField(kPropertyDimensions), 1);
    EXPECT_EQ(table.IsDefaultField(kPropertyStartTime), 1);
    EXPECT_EQ(table.GetFieldFlag02(300), 0);
    EXPECT_EQ(table.IsDefaultField(3), 1);
    EXPECT_EQ(table.GetFieldFlag02(3), 0);
    int f = table.AddField("x", 0x22);
    EXPECT_EQ(table.IsDefaultField(f), 0);
    EXPECT_EQ(table.GetFieldFlag20(f), 1);
    EXPECT_STREQ(table.GetFieldName(kPropertyFileName), "");
    EXPECT_FALSE(table.GetFieldName(kPropertyOrientation));
}

// A missing Tag.tab is copied from the template by the load, not before; an existing one is kept.
TEST(TagTable, TemplateSeedsAMissingTable)
{
    CTempFolder dir;
    std::string templatePath = dir.Put("DefaultTag0.tab", TagTableBytes(kVersion11, 2, 3, Fields(true)));
    CTagTable table(dir.Path("Tag.tab").c_str(), nullptr);
    EXPECT_EQ(CopyFileIfMissing(&table, dir.Path("none.tab").c_str()), 0);
    EXPECT_EQ(CopyFileIfMissing(&table, templatePath.c_str()), 1);
    EXPECT_EQ(table.GetTemplatePath(), templatePath);
    EXPECT_FALSE(PathExists(dir.Path("Tag.tab").c_str()));
    EXPECT_EQ(table.Load(), 1);
    EXPECT_EQ(CTempFolder::Get(dir.Path("Tag.tab")), CTempFolder::Get(templatePath));
    dir.Put("Tag.tab", "mine");
    EXPECT_EQ(CopyFileIfMissing(&table, templatePath.c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(dir.Path("Tag.tab")), "mine");

    CTagTable fresh(dir.Path("New.tab").c_str(), nullptr);
    fresh.SetTemplatePath(templatePath.c_str());
    ASSERT_EQ(fresh.Load(), 1);
    EXPECT_EQ(fresh.GetFieldCount(), 2);
    EXPECT_TRUE(std::filesystem::exists(dir.Path("New.tab")));
}

// Upgrading a 1.0 table to the template: a default field playing the role takes the template's
// name and flags; a non-default one gives the role to a copy of the template field (tree and
// order kept, whatever slots the template used); a role naming an empty slot gets its field there.
TEST(TagTable, UpgradeFromTemplate)
{
    CTempFolder dir;
    // The template's roles are the identity: 0 Type, 1 Extra (not default), 2 Camera, 3 Event with a
    // tree whose children lie in lower slots than their parent.
    SField type{0, "Type", 0x9, N, 0, {}};
    SField extra{1, "Extra", 0x2, N, 0, {}};
    SField camera{2, "Camera", 0x3, N, 0, {}};
    SField event{3, "Event", 0x1F, 4, 6, {}};
    event.tags = {{0, "Trip", 0, 4, 5, N}, {4, "2004", 4, N, 1, 0}, {1, "2005", 1, N, N, N}, {5, "Beach", 5, 4, N, N}};
    std::string templatePath = dir.Put("DefaultTag0.tab", TagTableBytes(kVersion11, 4, 4, {type, extra, camera, event}));

    // The old table: field 0 default (another name), slots 1 and 2 empty, field 3 not default.
    SField oldType{0, "Kind", 0x1, N, 0, {}};
    SField oldEvent{3, "Happening", 0x6, N, 0, {}};
    dir.Put("Tag.tab", TagTableBytes(kVersion10, 2, 4, {oldType, oldEvent}));
    CMediaTable media(dir.Path("Media.hmd").c_str(), nullptr);
    CTagTable table(dir.Path("Tag.tab").c_str(), nullptr);
    table.SetMediaTable(&media);
    int was10 = 0;
    ASSERT_EQ(table.Load(&was10), 1);
    ASSERT_EQ(was10, 1);
    media.BuildEmpty(&table);
    table.SetTemplatePath(templatePath.c_str());
    EXPECT_EQ(table.UpgradeFromTemplate(), 1);

    EXPECT_STREQ(table.GetFieldName(0), "Type");
    EXPECT_EQ(table.GetField(0)->flags, 0x9u);
    EXPECT_STREQ(table.GetFieldName(2), "Camera") << "role 2 named the empty slot 2";
    EXPECT_EQ(table.GetRole(2), 2);
    EXPECT_FALSE(table.FindField("Extra") >= 0) << "the template's non-default field is not added";
    int added = table.GetRole(3);
    ASSERT_EQ(added, 1);
    EXPECT_STREQ(table.GetFieldName(added), "Event");
    EXPECT_EQ(Shape(*table.GetField(added)), "2004[Trip Beach] 2005");
    EXPECT_EQ(table.GetRole(1), 3) << "roles 3 and 1 were swapped";
    EXPECT_EQ(table.GetField(3)->flags, 0x3FEu);
    EXPECT_EQ(media.GetColumnOf(2), 2);
    EXPECT_EQ(media.GetColumnOf(1), 3);

    // Without a readable template nothing changes.
    table.SetTemplatePath(dir.Path("missing.tab").c_str());
    EXPECT_EQ(table.UpgradeFromTemplate(), 0);
}
