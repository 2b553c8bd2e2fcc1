/*
 * Tests the media tree: how it is read from and written to Mediatree.tre, navigated, filtered and
 * grouped by date. CLibrary gives a test its own temporary folder with a media table, a tag table
 * and a tree over them. STreeFile turns a literal description of nodes into file bytes, and
 * LoadTree puts these into that folder before calling LoadOrBuild, which answers 1 for a file it
 * accepted and 0 when it built the flat tree. Tests then compare the chain, the nodes and the
 * counts with written-out values, and many also expect CheckMediaTree to return an empty string.
 * The last test applies random operations and checks after each step.
 */
#include "Main/library/database/AgeList.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/tree/ActiveAlbumList.h"
#include "Main/library/tree/CaptionEntry.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeCallbacks.h"
#include "Platform/base/SystemTime.h"
#include "tests/library/database/TableBytes.h"
#include "tests/support/MediaTreeCheck.h"
#include "tests/support/PrivateTrace.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using table_bytes::CBytes;

namespace {

// The end mark of the 16-bit links: no parent, no next sibling, no child. Tags use it too, for a
// node without a tag, such as the root.
constexpr std::uint16_t kNone = 0xFFFF;

// Turns a calendar time into the 64-bit count of 100-nanosecond ticks that FILETIME uses, so one
// second is 10000000. The weekday stays 0 because SystemTimeToFileTime ignores it; an impossible
// date such as 30 February makes the conversion fail, which the EXPECT reports.
std::uint64_t Ticks(int y, int m, int d, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(m);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    t.wMilliseconds = static_cast<WORD>(ms);
    FILETIME f{};
    EXPECT_TRUE(SystemTimeToFileTime(&t, &f));
    return NodeBound::FromFileTime(f).Value();
}

// The way back from Ticks: NodeBound splits the 64-bit value into the low and high halves a
// FILETIME holds.
FILETIME Time(std::uint64_t ticks)
{
    NodeBound b = NodeBound::FromValue(ticks);
    return FILETIME{b.low, b.high};
}

// A library of a few media with dates, one user field "Album" (a value column) with the tags
// Family (0), Mom (1, below Family) and Trips (2).
class CLibrary
{
public:
    static constexpr int kAlbum = 0;
    // These numbers are the ids the tag table must hand out, so they depend on the order of the
    // AddTag calls in the constructor.
    static constexpr int kFamily = 0, kMom = 1, kTrips = 2;

    explicit CLibrary(int media)
        : table(folder.Path("Media.hmd").c_str(), nullptr), tags(folder.Path("Tag.tab").c_str(), nullptr),
          tree(&table)
    {
        // The field comes before its tags, and Family before Mom, since Mom names Family as its
        // parent. Reordering these calls would shift the ids away from kFamily, kMom and kTrips.
        tags.AddField("Album", 0, kAlbum);
        tags.AddTag(kAlbum, kNone, -1, "Family");
        tags.AddTag(kAlbum, kFamily, -1, "Mom");
        tags.AddTag(kAlbum, kNone, -1, "Trips");
        table.AddColumn(kAlbum);
        // Spreads the media over 2004 at noon: media 0 gets 1 January, media 3 gets 4 April, media
        // 12 gets 13 January. The day stays at 28 or below, so it exists in every month.
        for (int i = 0; i < media; ++i)
            Add(Ticks(2004, 1 + i % 12, 1 + i % 28, 12));
        tree.SetTagTable(&tags);
        tree.SetPath(TreePath().c_str());
    }

    // Adds one media and returns its id. The file name takes the slot count before the insertion,
    // which keeps names distinct. Creation is set one hour after the taken date and modification
    // two hours after it (36000000000 ticks are an hour), so a test that reads the wrong date
    // field gets a different value.
    int Add(std::uint64_t taken)
    {
        CMediaFileInfo info(("/photos/p" + std::to_string(table.GetRecordSlotCount()) + ".jpg").c_str());
        info.dateTaken = Time(taken);
        info.creationTime = Time(taken + 36000000000ull);
        info.modificationTime = Time(taken + 72000000000ull);
        return table.AddRecord(nullptr, 0, info);
    }

    std::string TreePath() const { return folder.Path("Mediatree.tre"); }

    // The media ids along the chain.
    std::vector<int> Chain() const
    {
        std::vector<int> ids;
        // The limit of 100000 ends the walk if a broken tree links the chain into a ring, so the
        // test fails on the comparison instead of hanging.
        for (const MediaCell* c = tree.GetChainHead(); c && ids.size() < 100000; c = c->next)
            ids.push_back(c->id);
        return ids;
    }

    // The media of a node's run, in order.
    std::vector<int> Run(const CMediaTreeNode* node) const
    {
        std::vector<int> ids;
        const MediaCell* c = node->head;
        // A run is count cells starting at the node's head, and it includes the media of the nodes
        // below. The null test ends the walk early when the count claims more cells than the chain
        // has, which then shows up as a shorter list.
        for (int i = 0; i < node->count && c; ++i, c = c->next)
            ids.push_back(c->id);
        return ids;
    }

    // The children of a node in order.
    std::vector<const CMediaTreeNode*> Children(const CMediaTreeNode* node) const
    {
        std::vector<const CMediaTreeNode*> children;
        // Follows the links by slot number until kNone. Each link has to name a live node, because
        // the result of GetNode is used without a check.
        for (int c = node->firstChild; c != kNone; c = tree.GetNode(c)->nextSibling)
            children.push_back(tree.GetNode(c));
        return children;
    }

    // The order of these members matters: the folder must exist before table and tags ask it for
    // paths, and the table before the tree takes its address. Destruction runs the other way, so
    // the tree goes first and the folder last.
    CTempFolder folder;
    CMediaTable table;
    CTagTable tags;
    CMediaTree tree;
};

std::vector<int> Iota(int n)
{
    std::vector<int> ids(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ids[static_cast<std::size_t>(i)] = i;
    return ids;
}

// ---- Mediatree.tre built from its documented layout ----

struct SNode
{
    // The members stand in the order Bytes writes them, so a braced row reads like the record:
    // links and tag first, then first media id, count of the whole run and the non-empty flag.
    std::uint16_t index, parent, next, child, childCount, tag, field;
    std::int32_t firstId, count, nonEmpty;
    // Without a value, Bytes adds nothing to the record. Nothing in the fixed part tells the two
    // forms apart, as the bound pointers are written as 0 in both, so a row must give bounds
    // exactly where the loader expects them.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> bounds = std::nullopt;
    std::optional<std::uint64_t> size = std::nullopt;
};

struct STreeFile
{
    std::int32_t current = 0, collection = -1, grouping = 0, age = -1;
    std::vector<std::int32_t> ids;
    std::vector<SNode> nodes;
    // Overrides the node count in the file while the records stay as they are, which lets a test
    // announce more nodes than follow.
    std::optional<std::int32_t> nodeCount = std::nullopt;

    // Writes the file: five 32-bit values, the media ids in chain order, the node count, then the
    // nodes. A node takes 84 bytes, plus 16 with bounds and 8 more with a size. Nested has 20 + 5
    // * 4 + 4 bytes before its nodes and 4 * 84 in them, 380 in all.
    std::string Bytes() const
    {
        CBytes b;
        b.I32(current).I32(collection).I32(grouping).I32(age).I32(static_cast<std::int32_t>(ids.size()));
        for (std::int32_t id : ids)
            b.I32(id);
        b.I32(nodeCount.value_or(static_cast<std::int32_t>(nodes.size())));
        for (const SNode& n : nodes) {
            b.U16(n.index).U16(n.parent).U16(n.next).U16(n.child).U16(n.childCount).U16(n.tag).U16(n.field).U16(0);
            // View item, picture pointer, picture media (-1), picture time, head pointer.
            b.I32(0).I32(0).I32(-1).U32(0).U32(0).I32(0);
            b.I32(n.firstId).I32(n.count).I32(n.nonEmpty).I32(-1);
            // Layout, album template, album edge, label variant, three bound pointers.
            b.I32(0).I32(0).I32(-1).I32(0).I32(0).I32(0).I32(0);
            // Each 64-bit value goes out as two 32-bit halves, low half first, and the lower bound
            // comes before the upper.
            if (n.bounds)
                b.U32(n.bounds->first & 0xFFFFFFFF).U32(n.bounds->first >> 32).U32(n.bounds->second & 0xFFFFFFFF).U32(
                    n.bounds->second >> 32);
            if (n.size)
                b.U32(*n.size & 0xFFFFFFFF).U32(*n.size >> 32);
        }
        return b.s;
    }
};

// Five media under root: Family (Mom with media 3; own media 1), Trips (media 4), root's own 0 and 2.
STreeFile Nested()
{
    STreeFile f;
    f.current = 3;
    // Chain order puts the media of child nodes before their parent's own. Family's run is 3, 1,
    // of which 3 is Mom's; Trips starts right after it at 4; the root's own 0 and 2 close the
    // chain.
    f.ids = {3, 1, 4, 0, 2};
    // The position in this list is not the slot: Mom is nodes[2] but has index 3, and Trips is
    // nodes[3] with index 2. Tests that alter nodes[...] rely on these positions, while links and
    // GetNode use the index.
    f.nodes = {
        {0, kNone, kNone, 1, 2, kNone, 0, 3, 5, 1},
        {1, 0, 2, 3, 1, CLibrary::kFamily, 0, 3, 2, 1},
        {3, 1, kNone, kNone, 0, CLibrary::kMom, 0, 3, 1, 1},
        {2, 0, kNone, kNone, 0, CLibrary::kTrips, 0, 4, 1, 1},
    };
    return f;
}

std::string PathText(const CLibrary& lib, int index)
{
    std::string text;
    lib.tree.GetNodePathText(index, &lib.tags, text);
    return text;
}

// The file in the library's folder, loaded.
int LoadTree(CLibrary& lib, const STreeFile& file)
{
    // The file has to be in place before LoadOrBuild runs, as the tree reads it at that moment
    // from the path set by the constructor.
    lib.folder.Put("Mediatree.tre", file.Bytes());
    return lib.tree.LoadOrBuild();
}

// ---- hand-built trees that load ----

struct SGoodCase
{
    // One row of the table below: the number of media to create, the file to load and what the
    // loaded tree must report.
    const char* name;
    int media;
    STreeFile file;
    // Node of each media in id order.
    std::vector<int> nodeOf;
    std::vector<int> chain;
};

// Sound tree files load as written: the chain, the node of every media and the bytes written back.
TEST(MediaTreeFile, HandBuiltTreesLoadAsWritten)
{
    std::uint64_t may = Ticks(2004, 5, 1), mayEnd = Ticks(2004, 5, 31, 23, 59, 59, 999);
    // Bounds of the size node, given as whole 64-bit values. The size stored in that node, 4000 <<
    // 32 | 3000, lies between them.
    std::uint64_t big = std::uint64_t{3999} << 32, bigEnd = std::uint64_t{0x8FFFFFFF} << 32 | 0;
    // A file row starts with current node, collection, grouping and age, then ids and nodes. In
    // the row with the empty child, slot 3 is left out on purpose: slots may have gaps, and a node
    // without media carries first id -1 and count 0.
    std::vector<SGoodCase> cases = {
        {"root alone, chain in file order", 3, {0, -1, 0, -1, {2, 0, 1}, {{0, kNone, kNone, kNone, 0, kNone, kNone, 2, 3, 1}}},
         {0, 0, 0}, {2, 0, 1}},
        {"nested user-field nodes", 5, Nested(), {0, 1, 0, 3, 2}, {3, 1, 4, 0, 2}},
        {"an empty child between two",
         3,
         {1, 2, 1, -1, {0, 2, 1},
          {{0, kNone, kNone, 1, 3, kNone, 0, 0, 3, 1},
           {1, 0, 2, kNone, 0, CLibrary::kFamily, 0, 0, 1, 1},
           {2, 0, 4, kNone, 0, CLibrary::kMom, 0, -1, 0, 0},
           {4, 0, kNone, kNone, 0, CLibrary::kTrips, 0, 2, 1, 1}}},
         {1, 0, 4},
         {0, 2, 1}},
        {"date and size nodes with their bounds",
         3,
         {0, -1, 1, -1, {1, 2, 0},
          {{0, kNone, kNone, 1, 1, kNone, kPropertyTaken, 1, 3, 1},
           {1, 0, kNone, 2, 1, 0, kPropertyTaken, 1, 2, 1, std::pair{may, mayEnd}},
           {2, 1, kNone, kNone, 0, 0, kPropertyDimensions, 1, 1, 1, std::pair{big, bigEnd},
            std::uint64_t{4000} << 32 | 3000}}},
         {0, 2, 1},
         {1, 2, 0}},
        {"no media", 0, {0, -1, 0, -1, {}, {{0, kNone, kNone, kNone, 0, kNone, kNone, -1, 0, 0}}}, {}, {}},
    };
    for (const SGoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLibrary lib(c.media);
        std::string bytes = c.file.Bytes();
        lib.folder.Put("Mediatree.tre", bytes);
        // A 1 proves the file itself was accepted. The flat tree built after a refusal would
        // answer 0, and later checks would then compare the wrong tree.
        ASSERT_EQ(lib.tree.LoadOrBuild(), 1);
        EXPECT_EQ(CheckMediaTree(lib.tree, true), "");
        EXPECT_EQ(lib.Chain(), c.chain);
        for (int id = 0; id < c.media; ++id)
            EXPECT_EQ(lib.tree.GetNodeOfMedia(id), c.nodeOf[static_cast<std::size_t>(id)]) << "media " << id;
        EXPECT_EQ(lib.tree.GetCurrentNode(), c.file.current);
        // Saving goes to a second folder so that the comparison reads what Save wrote and not the
        // input that is still in the first one. The bytes must match in full, with the view fields
        // kept as they were read.
        std::filesystem::create_directories(lib.folder.Path("copy"));
        ASSERT_EQ(lib.tree.Save(lib.folder.Path("copy").c_str()), 1);
        EXPECT_EQ(CTempFolder::Get(lib.folder.Path("copy/Mediatree.tre")), bytes);
    }
}

// The bounds come back as they were stored.
TEST(MediaTreeFile, BoundsAreRead)
{
    CLibrary lib(3);
    std::uint64_t lower = Ticks(2004, 5, 1), upper = Ticks(2004, 5, 31, 23, 59, 59, 999);
    STreeFile f{0, -1, 1, -1, {1, 2, 0},
                {{0, kNone, kNone, 1, 1, kNone, kPropertyTaken, 1, 3, 1},
                 {1, 0, kNone, kNone, 0, 0, kPropertyTaken, 1, 2, 1, std::pair{lower, upper}}}};
    ASSERT_EQ(LoadTree(lib, f), 1);
    const CMediaTreeNode* date = lib.tree.GetNode(1);
    // The bounds are optional, so this must stop the test before the next lines look inside them.
    ASSERT_TRUE(date->lower && date->upper);
    EXPECT_EQ(date->lower->Value(), lower);
    EXPECT_EQ(date->upper->Value(), upper);
    // The root has the same date field but no tag, and its record carries no bounds. If the loader
    // expected some here, it would read into the next record and the date node would come out
    // wrong.
    EXPECT_FALSE(lib.tree.GetRoot()->lower);
    EXPECT_EQ(lib.tree.GetDateGrouping(), CMediaTree::eByMonth);
}

// ---- damaged tree files ----

// Every damaged tree file is refused as a whole: the tree becomes the flat tree of every media in
// id order, and no media is lost.
TEST(MediaTreeFile, DamagedFilesFallBackToTheFlatTree)
{
    // A damage function gets a sound Nested file and changes it in place; the name appears in the
    // trace of a failure.
    struct SCase
    {
        const char* name;
        std::function<void(STreeFile&)> damage;
    };
    // Several rows adjust a second value so that the named fault is not hidden behind a simpler
    // one. Dropping a media id also lowers the root's count to 4, so the ids and the root still
    // agree and only the table's five records contradict them. The sibling cycle likewise raises
    // the root's child count to 3.
    std::vector<SCase> cases = {
        {"negative current node", [](STreeFile& f) { f.current = -1; }},
        {"media count below the table's", [](STreeFile& f) { f.ids.pop_back(); f.nodes[0].count = 4; }},
        {"media count above the table's", [](STreeFile& f) { f.ids.push_back(5); f.nodes[0].count = 6; }},
        {"a negative media id", [](STreeFile& f) { f.ids[4] = -3; }},
        {"a media id without a record", [](STreeFile& f) { f.ids[4] = 7; }},
        {"a media id twice", [](STreeFile& f) { f.ids[4] = 0; }},
        {"no nodes", [](STreeFile& f) { f.nodes.clear(); }},
        {"node index 0xFFFF", [](STreeFile& f) { f.nodes[2].index = kNone; }},
        {"a slot given twice", [](STreeFile& f) { f.nodes[3].index = 1; }},
        {"first id below -1", [](STreeFile& f) { f.nodes[3].firstId = -2; }},
        {"root not in slot 0", [](STreeFile& f) { f.nodes[0].index = 5; f.nodes[1].parent = f.nodes[3].parent = 5; }},
        {"the root with a parent", [](STreeFile& f) { f.nodes[0].parent = 2; }},
        {"the root with a sibling", [](STreeFile& f) { f.nodes[0].next = 3; }},
        {"a child link to no node", [](STreeFile& f) { f.nodes[1].child = 9; }},
        {"a sibling link to no node", [](STreeFile& f) { f.nodes[3].next = 9; }},
        {"a sibling cycle", [](STreeFile& f) { f.nodes[3].next = 1; f.nodes[0].childCount = 3; }},
        {"a child that is its own ancestor", [](STreeFile& f) { f.nodes[2].child = 1; f.nodes[2].childCount = 1; }},
        {"a child naming another parent", [](STreeFile& f) { f.nodes[3].parent = 1; }},
        {"a node no link reaches", [](STreeFile& f) { f.nodes.push_back({7, 0, kNone, kNone, 0, 2, 0, -1, 0, 0}); }},
        {"a child count too high", [](STreeFile& f) { f.nodes[0].childCount = 3; }},
        {"a child count too low", [](STreeFile& f) { f.nodes[1].childCount = 0; }},
        {"the root's count is not the chain", [](STreeFile& f) { f.nodes[0].count = 4; }},
        {"children holding more than their parent", [](STreeFile& f) { f.nodes[2].count = 3; }},
        {"a negative count", [](STreeFile& f) { f.nodes[3].count = -1; }},
        {"a first id not at the run's start", [](STreeFile& f) { f.nodes[3].firstId = 0; }},
        {"an empty node with a first id", [](STreeFile& f) { f.nodes[3].count = 0; f.nodes[3].firstId = 4; }},
        {"a node with media and first id -1", [](STreeFile& f) { f.nodes[3].firstId = -1; }},
        {"a node count beyond the records", [](STreeFile& f) { f.nodeCount = 5; }},
        {"a node count of 70000", [](STreeFile& f) { f.nodeCount = 70000; }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLibrary lib(5);
        STreeFile f = Nested();
        c.damage(f);
        ASSERT_EQ(LoadTree(lib, f), 0);
        EXPECT_EQ(CheckMediaTree(lib.tree, true), "");
        // Together these show that nothing of the refused file stays behind: the file's chain
        // began with 3, it held four nodes and its current node was 3, whereas the flat tree has
        // ids in order, the root alone and current node 0.
        EXPECT_EQ(lib.Chain(), Iota(5));
        EXPECT_EQ(lib.tree.GetNodeCount(), 1);
        EXPECT_EQ(lib.tree.GetCurrentNode(), 0);
    }
}

// A file cut short anywhere is refused; only the whole file loads.
TEST(MediaTreeFile, EveryTruncationFallsBack)
{
    std::string whole = Nested().Bytes();
    // Runs from the empty file to the full 380 bytes, one byte at a time, so cuts fall inside the
    // header, the ids, the node count and each node record. The upper limit is included to prove
    // that the complete file does load.
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        CLibrary lib(5);
        lib.folder.Put("Mediatree.tre", whole.substr(0, size));
        ASSERT_EQ(lib.tree.LoadOrBuild(), size == whole.size() ? 1 : 0);
        EXPECT_EQ(CheckMediaTree(lib.tree, true), "");
    }
}

// A tree of 0 media saves its root, and loads as a root without a head; a missing file builds flat.
TEST(MediaTreeFile, EmptyLibraryAndMissingFile)
{
    CLibrary empty(0);
    // With no file on disk the answer is 0 even though the library is empty; only after the Save
    // below can a second tree answer 1.
    EXPECT_EQ(empty.tree.LoadOrBuild(), 0);
    ASSERT_EQ(empty.tree.Save(nullptr), 1);
    // 24 bytes are the five header values and the node count, with no ids between them; 84 are the
    // root's record without bounds.
    EXPECT_EQ(CTempFolder::Get(empty.TreePath()).size(), 24u + 84u);
    CMediaTree again(&empty.table);
    again.SetPath(empty.TreePath().c_str());
    ASSERT_EQ(again.LoadOrBuild(), 1);
    EXPECT_EQ(again.GetRoot()->head, nullptr);
    EXPECT_EQ(again.GetRoot()->count, 0);

    CLibrary three(3);
    EXPECT_EQ(three.tree.LoadOrBuild(), 0);
    EXPECT_EQ(three.Chain(), Iota(3));
    EXPECT_EQ(three.tree.CountNodeMedia(three.tree.GetRoot(), 1), 3);
}

// Changing the current node writes only the first four bytes of the file; without a file that makes
// a 4-byte file, which the next load refuses and rebuilds.
TEST(MediaTreeFile, CurrentNodeIsRewrittenInPlace)
{
    CLibrary lib(5);
    ASSERT_EQ(LoadTree(lib, Nested()), 1);
    lib.tree.SetCurrentNode(2);
    std::string expected = Nested().Bytes();
    // The current node is a 32-bit value stored low byte first. It goes from 3 to 2, so only byte
    // 0 differs from the original file.
    expected[0] = 2;
    EXPECT_EQ(CTempFolder::Get(lib.TreePath()), expected);
    // Slot 40 holds no node, so the request must change neither the current node nor the file.
    lib.tree.SetCurrentNode(40);
    EXPECT_EQ(lib.tree.GetCurrentNode(), 2);
    EXPECT_EQ(CTempFolder::Get(lib.TreePath()), expected);

    CLibrary fresh(3);
    // Building the flat tree does not write it to disk. The file checked below therefore comes
    // from SetCurrentNode alone and holds just the number 0.
    fresh.tree.LoadOrBuild();
    fresh.tree.SetCurrentNode(0);
    EXPECT_EQ(CTempFolder::Get(fresh.TreePath()), std::string(4, '\0'));
    EXPECT_EQ(fresh.tree.LoadOrBuild(), 0);
}

// Saving replaces the old file only when the new one is complete, and leaves nothing beside it.
TEST(MediaTreeFile, SaveReplacesTheFileWhole)
{
    CLibrary lib(5);
    ASSERT_EQ(LoadTree(lib, Nested()), 1);
    // Collapsing the root makes the tree differ from the file on disk. The node count of 1 read
    // back below can then only come from the new file, as the old one has four nodes.
    lib.tree.CollapseNode(0);
    ASSERT_EQ(lib.tree.Save(nullptr), 1);
    // The listing must show the tree file alone, so a working file used during the save may not
    // remain in the folder.
    EXPECT_EQ(lib.folder.Names(), (std::vector<std::string>{"Mediatree.tre"}));
    CMediaTree back(&lib.table);
    back.SetPath(lib.TreePath().c_str());
    ASSERT_EQ(back.Load(), 1);
    EXPECT_EQ(back.GetNodeCount(), 1);

    // A folder that cannot take the file: the save fails and answers so.
    EXPECT_EQ(lib.tree.Save(lib.folder.Path("missing/folder").c_str()), 0);
}

// ---- the model on hand-built trees ----

// Path texts, level pairs, path fields, post-order and neighbours on the nested tree.
TEST(MediaTreeModel, NavigationOnTheNestedTree)
{
    CLibrary lib(5);
    ASSERT_EQ(LoadTree(lib, Nested()), 1);
    // The text runs from the top level down and leaves out the root, with " / " between levels.
    EXPECT_EQ(PathText(lib, 3), "Family / Mom");
    EXPECT_EQ(PathText(lib, 2), "Trips");
    // Levels of the folder field read as one folder path.
    const int folderField = g_fieldRoles[kRoleFolderPath];
    // g_fieldRoles is shared by the whole program, so the old value is put back below. The check
    // in between is an EXPECT because a failing ASSERT would leave the test before that happens
    // and disturb later tests.
    g_fieldRoles[kRoleFolderPath] = CLibrary::kAlbum;
    EXPECT_EQ(PathText(lib, 3), "Family/Mom");
    g_fieldRoles[kRoleFolderPath] = folderField;

    std::vector<int> order;
    // Children come before their parent: Mom, Family, Trips, root. The chain lists the nodes' own
    // media in this same order.
    for (const CMediaTreeNode* n = lib.tree.FirstNodePostOrder(); n; n = lib.tree.NextNodePostOrder(n))
        order.push_back(n->index);
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 0}));
    // Pre-order with the children last to first.
    order.clear();
    for (const CMediaTreeNode* n = lib.tree.GetRoot(); n; n = lib.tree.GetNeighbourNode(n))
        order.push_back(n->index);
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 3}));

    EXPECT_EQ(lib.tree.GetDepth(lib.tree.GetNode(3)), 2);
    // The node comes first and the supposed ancestor second; the next line swaps the roles and
    // must be false.
    EXPECT_TRUE(lib.tree.IsAncestor(lib.tree.GetNode(3), lib.tree.GetRoot()));
    EXPECT_FALSE(lib.tree.IsAncestor(lib.tree.GetNode(1), lib.tree.GetNode(3)));

    // Mom and Family are one run of the Album field: one pair, Mom's tag.
    std::vector<int> fields, tags;
    // The return value is the number of pairs. Levels with the same field in a row merge into one,
    // and the deepest tag stands for them, since Mom already implies Family.
    ASSERT_EQ(lib.tree.GetLevelFields(lib.tree.GetNode(3), fields, tags), 1);
    EXPECT_EQ(tags[0], CLibrary::kMom);
    ASSERT_EQ(lib.tree.GetLevelFields(lib.tree.GetRoot(), fields, tags), 1);
    EXPECT_EQ(fields[0], CLibrary::kAlbum);
    EXPECT_EQ(tags[0], -1);
    int path[4];
    // Mom's path has two levels below the root but only one distinct field, so one entry of the
    // four is filled.
    EXPECT_EQ(lib.tree.GetPathFields(3, 4, path), 1);

    EXPECT_TRUE(lib.tree.UsesField(&lib.tags, CLibrary::kAlbum, -1));
    // Given a tag, the question narrows to that tag; -1 asks about the field with whatever tag.
    EXPECT_TRUE(lib.tree.UsesField(&lib.tags, CLibrary::kAlbum, CLibrary::kMom));
    EXPECT_FALSE(lib.tree.UsesField(&lib.tags, kPropertyTaken, -1));
    EXPECT_FALSE(lib.tree.UsesField(&lib.tags, 5, -1));

    MediaCell* previous = nullptr;
    // Besides the cell, the call hands back the one before it, which a singly linked chain needs
    // for unlinking. In the chain 3, 1, 4, 0, 2 the cell before 4 is 1.
    MediaCell* cell = lib.tree.FindCell(4, &previous);
    ASSERT_TRUE(cell && previous);
    EXPECT_EQ(previous->id, 1);
    // No cell has id -1, so the search runs to the end and leaves previous at the last cell, media
    // 2.
    lib.tree.FindCell(-1, &previous);
    EXPECT_EQ(previous->id, 2);

    // Captions: one per node with own media, in post-order.
    auto list = lib.tree.BuildNodeList(0, &lib.tags);
    ASSERT_EQ(list->liveCount, 4);
    std::vector<std::string> captions;
    for (int i = 0; i < list->liveCount; ++i)
        captions.push_back(list->At(i)->text + ":" + std::to_string(list->At(i)->count));
    // The numbers count a node's own media, not its run: Family shows 1 although its run holds 2.
    // The root's text is empty and its own media are 0 and 2, hence ":2".
    EXPECT_EQ(captions, (std::vector<std::string>{"Family / Mom:1", "Family:1", "Trips:1", ":2"}));
}

// The browser's texts name the nodes in path texts when it gives them.
TEST(MediaTreeModel, CallbacksNameNodesAndHearOfRefreshes)
{
    struct SView : IMediaTreeCallbacks
    {
        bool GetNodeText(const CMediaTreeNode& node, std::string& text) override
        {
            // Returning true makes the tree take this text in place of the tag name, so the path
            // shows the slot numbers.
            text = "n" + std::to_string(node.index);
            return true;
        }
        void OnTreeRefresh(int reset) override { refreshes.push_back(reset); }
        void OnChildrenSorted(int) override {}
        void OnNodeShown(int) override {}
        std::vector<int> refreshes;
    } view;
    CLibrary lib(5);
    lib.tree.SetCallbacks(&view);
    ASSERT_EQ(LoadTree(lib, Nested()), 1);
    EXPECT_EQ(PathText(lib, 3), "n1 / n3");
    EXPECT_EQ(PathText(lib, 0), "n0");
    lib.tree.SetShowHidden(1);
    lib.tree.Reset(1);
    // SetShowHidden reports a refresh with 0, and Reset passes on its argument 1. Loading the tree
    // before them reported none, or the list would be longer.
    EXPECT_EQ(view.refreshes, (std::vector<int>{0, 1}));
    lib.tree.SetCallbacks(nullptr);
}

// A filter that excludes every media of a subtree empties it, and the current node there hands
// over to the root; hiding and showing media follow the flags.
TEST(MediaTreeModel, FilterAndVisibility)
{
    CLibrary lib(5);
    // Media 0 to 3 get the tag Mom, not Family, so the Family filter below has to accept tags
    // beneath its own. The values are set before the tree loads and do not move media between
    // nodes; the file decides that.
    for (int id : {0, 1, 2, 3})
        lib.table.SetValueForList(&id, 1, CLibrary::kAlbum, CLibrary::kMom);
    int trips = 4;
    lib.table.SetValueForList(&trips, 1, CLibrary::kAlbum, CLibrary::kTrips);
    ASSERT_EQ(LoadTree(lib, Nested()), 1);
    // Trips must be current before the filter empties it, as the hand-over to the root is part of
    // the check.
    lib.tree.SetCurrentNode(2);

    CMediaFilter family("Family", CLibrary::kAlbum, CLibrary::kFamily);
    lib.tree.SetFilter(&family);
    EXPECT_EQ(CheckMediaTree(lib.tree, true), "");
    EXPECT_FALSE(lib.tree.GetNode(2)->nonEmpty);
    EXPECT_TRUE(lib.tree.GetNode(3)->nonEmpty);
    EXPECT_EQ(lib.tree.GetCurrentNode(), 0);
    // With 1 the count covers the whole run, here the four media that pass the filter. With 0, on
    // the next line, it covers only the node's own media: 1 for Family, leaving out Mom's.
    EXPECT_EQ(lib.tree.CountNodeMedia(lib.tree.GetRoot(), 1), 4);
    EXPECT_EQ(lib.tree.CountNodeMedia(lib.tree.GetNode(1), 0), 1);

    // Media 3 alone makes Mom non-empty: hiding it empties Mom but not Family.
    lib.table.SetHidden(3, 1);
    int hidden[] = {3};
    // The table holds the hidden flag, and this call makes the tree work out the affected nodes
    // again. The flag must therefore be set first, or the tree would recompute from the old state.
    lib.tree.UpdateVisibility(hidden, 1);
    EXPECT_EQ(CheckMediaTree(lib.tree, true), "");
    EXPECT_FALSE(lib.tree.GetNode(3)->nonEmpty);
    EXPECT_TRUE(lib.tree.GetNode(1)->nonEmpty);
    EXPECT_EQ(lib.tree.CountHidden(lib.tree.GetNode(1)), 1);
    EXPECT_EQ(lib.tree.CountShown(lib.tree.GetNode(1)), 1);
    // The last argument decides whether hidden media count: with 1 the run's first media 3 is
    // found although hidden, with 0 the search moves on to media 1.
    EXPECT_EQ(lib.tree.FindFirstShown(lib.tree.GetNode(1), 1), 3);
    EXPECT_EQ(lib.tree.FindFirstShown(lib.tree.GetNode(1), 0), 1);

    lib.table.SetHidden(3, 0);
    lib.tree.UpdateVisibility(hidden, 0);
    EXPECT_TRUE(lib.tree.GetNode(3)->nonEmpty);
    // Shown again but still filtered out: Trips stays empty.
    int four[] = {4};
    lib.tree.UpdateVisibility(four, 0);
    EXPECT_EQ(CheckMediaTree(lib.tree, true), "");
    EXPECT_FALSE(lib.tree.GetNode(2)->nonEmpty);
}

// The selection walk of the current node; asking beyond the selected media answers -1.
TEST(MediaTreeModel, SelectionOfTheCurrentNode)
{
    CLibrary lib(5);
    ASSERT_EQ(LoadTree(lib, Nested()), 1);
    // The media are selected out of chain order on purpose. The walk must follow the chain, giving
    // 3 before 1, and not the order of selection.
    for (int id : {4, 1, 0, 3})
        lib.table.SetSelected(id, 1);
    lib.tree.SetCurrentNode(1);
    EXPECT_EQ(lib.tree.GetSelectedAt(0), 3);
    EXPECT_EQ(lib.tree.GetSelectedAt(1), 1);
    // Media 0 and 4 are selected too, but lie outside Family's run, so its third selected media
    // does not exist.
    EXPECT_EQ(lib.tree.GetSelectedAt(2), -1);
    lib.tree.SetCurrentNode(0);
    std::vector<int> walked;
    for (MediaCell* c = lib.tree.FirstSelected(); c; c = lib.tree.NextSelected(c))
        walked.push_back(c->id);
    EXPECT_EQ(walked, (std::vector<int>{3, 1, 4, 0}));
    lib.tree.SetCurrentNode(1);
    // Only the selection inside the current node's run is dropped: media 1 belongs to Family and
    // loses its mark, media 4 in Trips keeps it.
    lib.tree.ClearSelection();
    EXPECT_EQ(lib.table.GetSelected(1), 0);
    EXPECT_EQ(lib.table.GetSelected(4), 1);
}

// View settings follow the node by its level pairs, across a rebuild of the tree.
TEST(MediaTreeModel, ViewSettingsFollowTheNode)
{
    CLibrary lib(5);
    CActiveAlbumList settings(lib.folder.Path("Active.abm").c_str());
    lib.tree.SetActiveList(&settings);
    ASSERT_EQ(LoadTree(lib, Nested()), 1);
    lib.tree.SetCurrentNode(3);
    // These setters act on the current node, which is why Mom is made current first.
    lib.tree.SetNodeLayout(7);
    lib.tree.SetNodeAlbumTemplate(2);
    lib.tree.SetNodeAlbumEdge(5);
    lib.tree.SetCurrentNode(2);
    // Trips was given no settings and answers the defaults, 0 for the layout and -1 for the edge,
    // so Mom's values have not leaked to another node.
    EXPECT_EQ(lib.tree.GetNodeLayout(), 0);
    EXPECT_EQ(lib.tree.GetNodeAlbumEdge(), -1);
    ASSERT_EQ(settings.Save(nullptr), 1);

    // Another run: the same node in another slot finds its settings by its path.
    CLibrary other(5);
    STreeFile f = Nested();
    f.current = 0;
    // Moves Mom from slot 3 to slot 6. Family's child link must move along, or the file would be
    // refused and the flat tree would have no node 6. The current node is set to 0 because slot 3
    // no longer exists.
    f.nodes[2].index = 6;
    f.nodes[1].child = 6;
    CActiveAlbumList again(lib.folder.Path("Active.abm").c_str());
    ASSERT_EQ(again.Load(), 1);
    other.tree.SetActiveList(&again);
    ASSERT_EQ(LoadTree(other, f), 1);
    other.tree.SetCurrentNode(6);
    EXPECT_EQ(other.tree.GetNodeLayout(), 7);
    EXPECT_EQ(other.tree.GetNodeAlbumTemplate(), 2);
    EXPECT_EQ(other.tree.GetNodeAlbumEdge(), 5);
}

// ---- date grouping ----

// The date ranges of the documented examples, by day, by month and by age.
TEST(MediaTreeDates, DateRanges)
{
    // One tick is 100 nanoseconds. Age ranges that run up to a later date end one tick before it,
    // while day and month ranges end at 23:59:59.999.
    constexpr std::uint64_t kTick = 1;
    struct SCase
    {
        const char* name;
        int grouping;
        std::uint64_t date, lower, upper;
    };
    std::uint64_t earliest = 0;
    // The age rows assume a birth on 20 May 2000. 1 June 2001 is in month 12; its range starts on
    // 21 May because the birthday has a node of its own, and it ends where month 18 begins on 20
    // November. 1 August 2004 is month 50, past the fourth birthday, and its range lasts until the
    // next one. Within a month of the birth each day gets its own range.
    SCase cases[] = {
        {"day", 0, Ticks(2004, 2, 10, 15, 30), Ticks(2004, 2, 10), Ticks(2004, 2, 10, 23, 59, 59, 999)},
        {"month, leap February", 1, Ticks(2004, 2, 10), Ticks(2004, 2, 1), Ticks(2004, 2, 29, 23, 59, 59, 999)},
        {"month, February", 1, Ticks(2005, 2, 10), Ticks(2005, 2, 1), Ticks(2005, 2, 28, 23, 59, 59, 999)},
        {"month, April", 1, Ticks(2005, 4, 30, 23), Ticks(2005, 4, 1), Ticks(2005, 4, 30, 23, 59, 59, 999)},
        {"month, December", 1, Ticks(2005, 12, 1), Ticks(2005, 12, 1), Ticks(2005, 12, 31, 23, 59, 59, 999)},
        {"age, month 1", 2, Ticks(2000, 7, 3), Ticks(2000, 6, 20), Ticks(2000, 7, 20) - kTick},
        {"age, first birthday", 2, Ticks(2001, 5, 20, 9), Ticks(2001, 5, 20), Ticks(2001, 5, 20, 23, 59, 59, 999)},
        {"age, month 12", 2, Ticks(2001, 6, 1), Ticks(2001, 5, 21), Ticks(2001, 11, 20) - kTick},
        {"age, month 18", 2, Ticks(2001, 12, 1), Ticks(2001, 11, 20), Ticks(2002, 5, 20) - kTick},
        {"age, month 50", 2, Ticks(2004, 8, 1), Ticks(2004, 5, 21), Ticks(2005, 5, 20) - kTick},
        {"age, fourth birthday", 2, Ticks(2004, 5, 20), Ticks(2004, 5, 20), Ticks(2004, 5, 20, 23, 59, 59, 999)},
        {"age, before birth", 2, Ticks(2000, 4, 15), earliest, Ticks(2000, 4, 20, 23, 59, 59, 999)},
        {"age, month 0 before birth", 2, Ticks(2000, 4, 25), Ticks(2000, 4, 25), Ticks(2000, 4, 25, 23, 59, 59, 999)},
        {"age, month 0", 2, Ticks(2000, 6, 2), Ticks(2000, 6, 2), Ticks(2000, 6, 2, 23, 59, 59, 999)},
    };
    CAgeEntry person;
    // The third value of SYSTEMTIME is the weekday, not the day, so the 0 stands between month 5
    // and day 20.
    person.birthDate = SYSTEMTIME{2000, 5, 0, 20, 0, 0, 0, 0};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLibrary lib(1);
        lib.tree.LoadOrBuild();
        // The grouping and the person must be set before MakeDateRange, which works out the range
        // from both.
        lib.tree.SetDateGrouping(c.grouping);
        lib.tree.SetAgePerson(&person, 0);
        CMediaTreeNode* node = lib.tree.InsertNode(lib.tree.GetRoot(), nullptr, kPropertyTaken, 0);
        lib.tree.MakeDateRange(node, Time(c.date));
        EXPECT_EQ(node->lower->Value(), c.lower);
        EXPECT_EQ(node->upper->Value(), c.upper);
        // The expected answer comes from the case name: a name containing "birthday" expects 1.
        // Renaming a row can therefore change what is tested; "before birth" does not contain the
        // word and expects 0.
        EXPECT_EQ(lib.tree.IsBirthdayNode(node), std::string(c.name).find("birthday") != std::string::npos ? 1 : 0);
    }
}

// Regrouping five media, two on one day, gives four date nodes, newest first; inside the shared day
// the later media comes first and equal dates keep their order.
TEST(MediaTreeDates, GroupByDateOrdersNewestFirst)
{
    CLibrary lib(0);
    std::uint64_t dates[] = {Ticks(2003, 1, 5, 10), Ticks(2004, 6, 1, 8), Ticks(2004, 6, 1, 18),
                             Ticks(2002, 3, 3), Ticks(2005, 1, 1)};
    for (std::uint64_t d : dates)
        lib.Add(d);
    // Media 5 repeats the date of media 0, which puts a pair of equal dates into the test; the run
    // 0, 5 shows that neither overtakes the other.
    lib.Add(Ticks(2003, 1, 5, 10));
    lib.tree.LoadOrBuild();
    lib.tree.GroupByDate(0, kPropertyTaken);
    EXPECT_EQ(CheckMediaTree(lib.tree, true), "");
    std::vector<std::vector<int>> runs;
    for (const CMediaTreeNode* child : lib.Children(lib.tree.GetRoot())) {
        EXPECT_EQ(child->field, kPropertyTaken);
        runs.push_back(lib.Run(child));
    }
    // Top to bottom: 2005, 1 June 2004 with 18:00 before 8:00, 5 January 2003 and 2002.
    EXPECT_EQ(runs, (std::vector<std::vector<int>>{{4}, {2, 1}, {0, 5}, {3}}));
    EXPECT_EQ(lib.tree.GetRoot()->childCount, 4);

    // By month the two 2003 and the two June media still share; a day node is regrouped away.
    lib.tree.SetDateGrouping(1);
    lib.tree.GroupByDate(0, kPropertyTaken);
    // Still four, so the second grouping replaced the day nodes and did not add month nodes beside
    // them.
    EXPECT_EQ(lib.tree.GetRoot()->childCount, 4);
    // Fields that are not dates leave the node as it was.
    lib.tree.GroupByDate(0, kPropertyDimensions);
    EXPECT_EQ(lib.tree.GetRoot()->childCount, 4);
    EXPECT_EQ(CheckMediaTree(lib.tree, true), "");
}

// ---- the chain invariants under random operations ----

unsigned TestSeed()
{
    // The variable lets a failing run be repeated with the seed its trace printed. Text that does
    // not start with a number reads as 0, which is a valid seed.
    const char* text = std::getenv("TAVELOR_TEST_SEED");
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20240725u;
}

// Every operation on random trees keeps the invariants; grouping keeps each media once, puts each
// into the date node of its range and orders the run newest first; saving and loading gives back
// the same tree.
TEST(MediaTreeProperty, RandomOperationsKeepTheInvariants)
{
    unsigned seed = TestSeed();
    SCOPED_TRACE("TAVELOR_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    // Gives a number from 0 to n - 1. Raising n to at least 1 avoids a division by zero, so
    // pick(0) answers 0.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(std::max(n, 1))); };

    CLibrary lib(0);
    std::vector<std::uint64_t> days;
    // Twelve fixed days over the years 2000 to 2003, each in a different month because 5 and 12
    // share no factor. For d = 3 this gives 22 April 2003.
    for (int d = 0; d < 12; ++d)
        days.push_back(Ticks(2000 + d % 4, 1 + (d * 5) % 12, 1 + (d * 7) % 28));
    for (int i = 0; i < 48; ++i) {
        // Media 0, 11, 22, 33 and 44 get date 0. The other 43 share 12 days with three hours each,
        // 36 possible times, so some dates must be equal and the order of equals gets exercised.
        std::uint64_t date = i % 11 == 0 ? 0 : days[static_cast<std::size_t>(pick(12))] + 36000000000ull * pick(3);
        int id = lib.Add(date);
        // One media in four on average gets 0xFFFF, which is none of the three tags; the rest get
        // Family, Mom or Trips.
        int tag = pick(4) == 3 ? 0xFFFF : pick(3);
        lib.table.SetValueForList(&id, 1, CLibrary::kAlbum, static_cast<std::uint16_t>(tag));
    }
    CMediaFilter everything("All", -1, -1), family("Family", CLibrary::kAlbum, CLibrary::kFamily),
        trips("Trips", CLibrary::kAlbum, CLibrary::kTrips);
    // The null entry switches filtering off, so steps also move from a filtered tree back to an
    // unfiltered one.
    const CMediaFilter* filters[] = {nullptr, &everything, &family, &trips};
    CAgeEntry person;
    person.birthDate = SYSTEMTIME{2000, 5, 0, 20, 0, 0, 0, 0};
    CActiveAlbumList settings(lib.folder.Path("Active.abm").c_str());
    lib.tree.SetActiveList(&settings);
    ASSERT_EQ(lib.tree.LoadOrBuild(), 0);

    // Collects the nodes that exist and picks one. Slots can be empty after a collapse, so
    // choosing a slot number directly could give null; the root remains in every state, which
    // keeps the list from being empty.
    auto randomNode = [&]() -> CMediaTreeNode* {
        std::vector<CMediaTreeNode*> nodes;
        for (int i = 0; i < lib.tree.GetNodeSlotCount(); ++i)
            if (CMediaTreeNode* n = lib.tree.GetNode(i))
                nodes.push_back(n);
        return nodes[static_cast<std::size_t>(pick(static_cast<int>(nodes.size())))];
    };

    for (int step = 0; step < 1500; ++step) {
        int op = pick(11);
        SCOPED_TRACE("step " + std::to_string(step) + ", operation " + std::to_string(op));
        switch (op) {
        case 0: { // group a node by a date field
            CMediaTreeNode* node = randomNode();
            int field =
                std::array{kPropertyCreated, kPropertyModified, kPropertyTaken}[static_cast<std::size_t>(pick(3))];
            lib.tree.SetDateGrouping(pick(3));
            lib.tree.SetAgePerson(pick(2) ? &person : nullptr, 0);
            std::vector<int> before = lib.Run(node);
            lib.tree.GroupByDate(node->index, field);
            std::vector<int> after = lib.Run(node);
            std::vector<int> sortedBefore = before, sortedAfter = after;
            std::sort(sortedBefore.begin(), sortedBefore.end());
            std::sort(sortedAfter.begin(), sortedAfter.end());
            // Compared sorted, since grouping may reorder the run but must neither lose nor repeat
            // a media.
            ASSERT_EQ(sortedAfter, sortedBefore);
            // Checks neighbours over the node's whole run, across the borders of its children too,
            // so the date nodes themselves must also stand newest first.
            for (std::size_t i = 1; i < after.size(); ++i)
                ASSERT_GE(lib.tree.GetMediaDate(after[i - 1], field), lib.tree.GetMediaDate(after[i], field));
            for (const CMediaTreeNode* child : lib.Children(node))
                for (int id : lib.Run(child)) {
                    std::uint64_t date = lib.tree.GetMediaDate(id, field);
                    ASSERT_TRUE(child->lower->Value() <= date && date <= child->upper->Value());
                }
            break;
        }
        case 1: { // an empty node somewhere
            CMediaTreeNode* parent = randomNode();
            std::vector<const CMediaTreeNode*> children = lib.Children(parent);
            // Half the time, and whenever there are no children, no previous sibling is given.
            // Otherwise the child is looked up again by its index, because Children hands out
            // const pointers and InsertNode needs one it may change.
            CMediaTreeNode* previous =
                children.empty() || pick(2) ? nullptr : lib.tree.GetNode(children[static_cast<std::size_t>(pick(static_cast<int>(children.size())))]->index);
            lib.tree.InsertNode(parent, previous, CLibrary::kAlbum, pick(3));
            break;
        }
        case 2:
            lib.tree.CollapseNode(randomNode()->index);
            break;
        case 3: { // hide or show a few media
            std::vector<int> ids;
            int hide = pick(2);
            // Takes one to four ids, and the same id may come up twice, so UpdateVisibility has to
            // cope with repeats in its list.
            for (int k = pick(4) + 1; k > 0; --k) {
                int id = pick(lib.table.GetRecordSlotCount());
                lib.table.SetHidden(id, hide);
                ids.push_back(id);
            }
            lib.tree.UpdateVisibility(ids, hide);
            break;
        }
        case 4:
            lib.tree.SetFilter(filters[pick(4)]);
            break;
        case 5:
            lib.tree.SetShowHidden(pick(2));
            break;
        case 6: {
            int before = lib.tree.GetCurrentNode();
            // Ranges from -1 to the slot count, one beyond each end. With 3 slots that is -1 to 3,
            // so invalid numbers are tried along with good ones and with empty slots.
            int index = pick(lib.tree.GetNodeSlotCount() + 2) - 1;
            lib.tree.SetNodeLayout(index);
            lib.tree.SetCurrentNode(index);
            // The request takes effect only if the slot holds a node; otherwise the earlier
            // current node must stay.
            ASSERT_EQ(lib.tree.GetCurrentNode(), lib.tree.GetNode(index) ? index : before);
            break;
        }
        case 7: { // the selection walk against the run of the current node
            for (int k = 0; k < 6; ++k)
                lib.table.SetSelected(pick(lib.table.GetRecordSlotCount()), pick(2));
            std::vector<int> expected;
            for (int id : lib.Run(lib.tree.GetNode(lib.tree.GetCurrentNode())))
                if (lib.table.GetSelected(id))
                    expected.push_back(id);
            // Goes one past the last selected media, where the answer must be -1. With nothing
            // selected that is the only question asked.
            for (std::size_t n = 0; n <= expected.size(); ++n)
                ASSERT_EQ(lib.tree.GetSelectedAt(static_cast<int>(n)), n < expected.size() ? expected[n] : -1);
            break;
        }
        case 8: { // saved and loaded into another tree: the same tree
            ASSERT_EQ(lib.tree.Save(nullptr), 1);
            CMediaTree back(&lib.table);
            back.SetPath(lib.TreePath().c_str());
            back.SetTagTable(&lib.tags);
            // The file does not supply the filter or the show-hidden setting, so both are copied
            // before Load. Without them the non-empty flags of the two trees would rest on
            // different rules and could differ.
            back.SetShowHidden(lib.tree.GetShowHidden());
            back.SetFilter(lib.tree.GetFilter());
            ASSERT_EQ(back.Load(), 1);
            ASSERT_EQ(CheckMediaTree(back, true), "");
            ASSERT_EQ(back.GetNodeCount(), lib.tree.GetNodeCount());
            for (int i = 0; i < lib.tree.GetNodeSlotCount(); ++i) {
                const CMediaTreeNode* a = lib.tree.GetNode(i);
                const CMediaTreeNode* b = back.GetNode(i);
                // The negations compare only whether both slots are used; the pointers themselves
                // belong to different trees and are never equal.
                ASSERT_EQ(!a, !b);
                if (!a)
                    continue;
                ASSERT_EQ(std::tie(a->parent, a->nextSibling, a->firstChild, a->childCount, a->field, a->tag, a->count),
                          std::tie(b->parent, b->nextSibling, b->firstChild, b->childCount, b->field, b->tag, b->count));
                ASSERT_EQ(a->nonEmpty, b->nonEmpty);
                ASSERT_EQ(a->lower.has_value(), b->lower.has_value());
                if (a->lower) {
                    ASSERT_TRUE(*a->lower == *b->lower && *a->upper == *b->upper);
                }
            }
            std::vector<int> chain;
            for (const MediaCell* c = back.GetChainHead(); c; c = c->next)
                chain.push_back(c->id);
            ASSERT_EQ(chain, lib.Chain());
            break;
        }
        case 9:
            lib.tree.InvalidateCounts();
            if (pick(2)) {
                // Refiltering recomputes every flag below the root, though the counts stay marked stale.
                lib.tree.Refilter(0);
                // Starts at slot 1 to leave out the root, which this comparison does not cover.
                for (int i = 1; i < lib.tree.GetNodeSlotCount(); ++i)
                    if (const CMediaTreeNode* n = lib.tree.GetNode(i)) {
                        ASSERT_EQ(n->nonEmpty, lib.tree.CountNodeMedia(n, 1) > 0 ? 1 : 0);
                    }
            }
            // Brings the counts up to date again before the check after the switch looks at them,
            // whether or not the refilter ran.
            lib.tree.UpdateNodeCounts();
            break;
        case 10:
            // Only one in eight of these draws does anything, as it throws away the node structure
            // and starts again from the flat tree. Removing the file first forces the rebuild;
            // remove does not mind if no file was there.
            if (pick(8) == 0) {
                std::filesystem::remove(lib.TreePath());
                ASSERT_EQ(lib.tree.LoadOrBuild(), 0);
                lib.tree.SetTagTable(&lib.tags);
            }
            break;
        }
        // Checking after each step makes the trace name the first operation that broke the tree,
        // not a later one that stumbled over it.
        ASSERT_EQ(CheckMediaTree(lib.tree, true), "");
        // Counting agrees with the run of every node.
        const CMediaTreeNode* node = randomNode();
        int visible = 0;
        for (int id : lib.Run(node))
            visible += lib.tree.IsVisible(id);
        // The tree's own count must equal a plain walk that asks IsVisible for each media, so the
        // two ways of applying filter and hidden flag cannot drift apart.
        ASSERT_EQ(lib.tree.CountNodeMedia(node, 1), visible);
    }
}

} // namespace
