#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeCallbacks.h"
#include "Main/library/tree/TreeLayoutSnapshot.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/MediaTreeCheck.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kNone = 0xFFFF;

std::uint64_t Day(int y, int m, int d, int hour = 12)
{
    return library_fixture::Ticks(library_fixture::Date(y, m, d, hour));
}

// One user field "People" (field 0, may be assigned: flag 0x2) with Family > {Dad, Mom > Grandma}
// and Trips, and a field "Place" (field 1, not assignable) with Home and Away; media with a date
// taken and a picture size.
class CTree
{
public:
    static constexpr int kPeople = 0, kPlace = 1;
    int family, dad, mom, grandma, trips, home, away;

    CTree() : table(folder.Path("Media.hmd").c_str(), nullptr), tags(folder.Path("Tag.tab").c_str(), nullptr), tree(&table)
    {
        ResetFieldRoles();
        tags.AddField("People", 0x2, kPeople);
        tags.AddField("Place", 0, kPlace);
        family = tags.AddTag(kPeople, kNone, -1, "Family");
        trips = tags.AddTag(kPeople, kNone, -1, "Trips");
        mom = tags.AddTag(kPeople, family, -1, "Mom");
        dad = tags.AddTag(kPeople, family, -1, "Dad");
        grandma = tags.AddTag(kPeople, mom, -1, "Grandma");
        home = tags.AddTag(kPlace, kNone, -1, "Home");
        away = tags.AddTag(kPlace, kNone, -1, "Away");
        table.AddColumn(kPeople);
        table.AddColumn(kPlace);
        tree.SetTagTable(&tags);
        tree.SetCollectionList(&collections);
        tree.SetPath(folder.Path("Mediatree.tre").c_str());
        tree.LoadOrBuild();
        tree.SetCurrentCollection(-1);
    }

    // A media record with a tag in each field (-1 none), a date and a size; not yet in the tree.
    int Record(int people, int place = -1, std::uint64_t taken = Day(2004, 5, 1), int width = 640, int height = 480)
    {
        CMediaFileInfo info(("/p/" + std::to_string(serial++) + ".jpg").c_str());
        NodeBound b = NodeBound::FromValue(taken);
        info.dateTaken = info.creationTime = info.modificationTime = FILETIME{b.low, b.high};
        info.width = static_cast<std::uint16_t>(width);
        info.height = static_cast<std::uint16_t>(height);
        int id = table.AddRecord(nullptr, 0, info);
        SetTag(id, kPeople, people);
        SetTag(id, kPlace, place);
        return id;
    }

    void SetTag(int id, int field, int tag)
    {
        std::uint16_t value = tag < 0 ? kNone : static_cast<std::uint16_t>(tag);
        table.SetValues(id, 1, &field, &value);
    }

    // A media placed by the tree.
    int Add(int people, int place = -1, std::uint64_t taken = Day(2004, 5, 1), int width = 640, int height = 480)
    {
        int id = Record(people, place, taken, width, height);
        tree.AddMediaRange(id, 1, 0);
        return id;
    }

    // Builds the tree flat from the records, as a load without a tree file does.
    void Flat()
    {
        std::remove(folder.Path("Mediatree.tre").c_str());
        tree.LoadOrBuild();
        tree.SetCurrentCollection(-1);
    }

    int UseCollection(std::vector<int> fields)
    {
        int index = collections.AddUserCollection(&tree, &tags);
        collections.GetAt(index)->Set("levels", static_cast<int>(fields.size()), fields.data());
        tree.SetCurrentCollection(index);
        return index;
    }

    std::vector<int> Run(const CMediaTreeNode* node) const
    {
        std::vector<int> ids;
        const MediaCell* c = node ? node->head : nullptr;
        for (int i = 0; node && i < node->count && c; ++i, c = c->next)
            ids.push_back(c->id);
        return ids;
    }

    std::vector<const CMediaTreeNode*> Children(const CMediaTreeNode* node) const
    {
        std::vector<const CMediaTreeNode*> out;
        for (int c = node->firstChild; c != kNone; c = tree.GetNode(c)->nextSibling)
            out.push_back(tree.GetNode(c));
        return out;
    }

    // The child of the node with the tag (for user fields) or the index-th child.
    const CMediaTreeNode* Child(const CMediaTreeNode* node, int tag) const
    {
        for (const CMediaTreeNode* c : Children(node))
            if (c->tag == tag)
                return c;
        return nullptr;
    }

    std::string Check() const { return CheckMediaTree(tree, true); }

    CTempFolder folder;
    CMediaTable table;
    CTagTable tags;
    CCollectionList collections;
    CMediaTree tree;
    int serial = 0;
};

// ---- an independent reference: where each media belongs, from its values alone ----

// A node's description from the root: (field, tag) for tag levels, (field, lower) for value
// levels.
using SPath = std::vector<std::pair<int, std::uint64_t>>;

// The own media of every node holding some, by the node's path; two nodes of one path both show.
std::map<SPath, std::vector<std::vector<int>>> OwnMediaByPath(const CMediaTree& tree)
{
    std::map<SPath, std::vector<std::vector<int>>> out;
    for (const CMediaTreeNode* node = tree.FirstNodePostOrder(); node; node = tree.NextNodePostOrder(node)) {
        SPath path;
        for (const CMediaTreeNode* n = node; n && !n->IsRoot(); n = tree.GetNode(n->parent))
            path.insert(path.begin(), {n->field, n->lower ? n->lower->Value() : n->tag});
        int children = 0;
        for (int c = node->firstChild; c != kNone; c = tree.GetNode(c)->nextSibling)
            children += tree.GetNode(c)->count;
        std::vector<int> own;
        const MediaCell* cell = AdvanceCell(node->head, children);
        for (int i = children; i < node->count && cell; ++i, cell = cell->next)
            own.push_back(cell->id);
        std::sort(own.begin(), own.end());
        if (!own.empty())
            out[path].push_back(own);
    }
    return out;
}

// ---- grouping ----------------------------------------------------------------------------------

// Grouping the root by a user field: with top tags only the sub-tags join their top-level tag;
// with the whole tag tree they get nodes of their own in text order, a media of the parent tag
// itself stays after its children's runs, and the media without a tag follow in their own node.
TEST(MediaTreeGrouping, UserFieldByTopTagsAndByTagTree)
{
    CTree t;
    int m0 = t.Record(t.mom), m1 = t.Record(-1), m2 = t.Record(t.dad), m3 = t.Record(t.mom), m4 = t.Record(t.family);
    t.Flat();

    t.tree.GroupNode(0, &t.tags, CTree::kPeople, 1);
    ASSERT_EQ(t.Check(), "");
    const CMediaTreeNode* root = t.tree.GetRoot();
    EXPECT_EQ(root->field, CTree::kPeople);
    auto top = t.Children(root);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->tag, t.family);
    EXPECT_EQ(top[0]->count, 4);
    EXPECT_EQ(top[0]->childCount, 0);
    EXPECT_EQ(top[1]->tag, kNone);
    EXPECT_EQ(t.Run(top[1]), std::vector<int>{m1});

    t.tree.GroupNode(0, &t.tags, CTree::kPeople, 0);
    ASSERT_EQ(t.Check(), "");
    top = t.Children(t.tree.GetRoot());
    ASSERT_EQ(top.size(), 2u);
    auto people = t.Children(top[0]);
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0]->tag, t.dad);
    EXPECT_EQ(people[1]->tag, t.mom);
    EXPECT_EQ(t.Run(people[1]), (std::vector<int>{m0, m3}));
    // Family's run: Dad, Mom, then its own media.
    EXPECT_EQ(t.Run(top[0]), (std::vector<int>{m2, m0, m3, m4}));
    EXPECT_EQ(t.tree.GetNodeOfMedia(m4), top[0]->index);
    EXPECT_EQ(t.Run(top[1]), std::vector<int>{m1});
}

// Size nodes by the standard sizes of the longer side, largest first; orientation nodes portrait
// first.
TEST(MediaTreeGrouping, SizeBucketsAndOrientation)
{
    CTree t;
    int small = t.Record(-1, -1, Day(2004, 1, 1), 100, 75);
    int wide = t.Record(-1, -1, Day(2004, 1, 1), 3000, 2000);
    int tall = t.Record(-1, -1, Day(2004, 1, 1), 2000, 3000);
    int vga = t.Record(-1, -1, Day(2004, 1, 1), 640, 480);
    t.Flat();
    t.tree.GroupNode(0, &t.tags, kPropertyDimensions, 0);
    ASSERT_EQ(t.Check(), "");
    struct SExpected
    {
        std::uint32_t w, h;
        std::vector<int> media;
    };
    const SExpected expected[] = {{3200, 2400, {wide, tall}}, {640, 480, {vga}}, {80, 60, {small}}};
    auto nodes = t.Children(t.tree.GetRoot());
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(nodes[i]->representativeSize);
        EXPECT_EQ(nodes[i]->representativeSize->high, expected[i].w);
        EXPECT_EQ(nodes[i]->representativeSize->low, expected[i].h);
        EXPECT_EQ(t.Run(nodes[i]), expected[i].media);
    }

    // Bucket edges: a midpoint belongs to the upper bucket; 8001-9999 to the last standard one;
    // longer sides from 10000 to a bucket without a standard size.
    const struct
    {
        int longer;
        std::uint32_t w, lower, upper;
    } edges[] = {{0, 80, 0, 119},          {119, 80, 0, 119},          {120, 160, 120, 239},
                 {2899, 2600, 2300, 2899}, {2900, 3200, 2900, 3599},   {5999, 4000, 3600, 5999},
                 {6000, 8000, 6000, 9999}, {9999, 8000, 6000, 9999},   {10000, 0, 10000, 0xFFFFFFFF},
                 {65535, 0, 10000, 0xFFFFFFFF}};
    for (const auto& e : edges) {
        SCOPED_TRACE(e.longer);
        CTree s;
        s.Record(-1, -1, Day(2004, 1, 1), e.longer, 1);
        s.Flat();
        s.tree.GroupNode(0, &s.tags, kPropertyDimensions, 0);
        auto size = s.Children(s.tree.GetRoot());
        ASSERT_EQ(size.size(), 1u);
        EXPECT_EQ(size[0]->representativeSize->high, e.w);
        EXPECT_EQ(size[0]->lower->high, e.lower);
        EXPECT_EQ(size[0]->upper->high, e.upper);
    }

    t.tree.GroupNode(0, &t.tags, kPropertyOrientation, 0);
    ASSERT_EQ(t.Check(), "");
    nodes = t.Children(t.tree.GetRoot());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->lower->Value(), 1u);
    EXPECT_EQ(t.Run(nodes[0]), std::vector<int>{tall});
    EXPECT_EQ(nodes[1]->lower->Value(), 0u);
}

// A collection of a user field then the date taken: the root's children are top-level tags only,
// and each of them is split into days, newest first.
TEST(MediaTreeGrouping, CollectionAppliesLevelByLevel)
{
    CTree t;
    int a = t.Record(t.grandma, -1, Day(2004, 5, 1));
    int b = t.Record(t.dad, -1, Day(2004, 5, 3));
    int c = t.Record(t.trips, -1, Day(2004, 5, 1));
    int d = t.Record(t.family, -1, Day(2004, 5, 3, 9));
    t.Flat();
    int index = t.UseCollection({CTree::kPeople, kPropertyTaken});
    t.collections.GetAt(index)->Apply();
    ASSERT_EQ(t.Check(), "");
    auto top = t.Children(t.tree.GetRoot());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->tag, t.family);
    EXPECT_EQ(top[1]->tag, t.trips);
    auto days = t.Children(top[0]);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0]->field, kPropertyTaken);
    EXPECT_EQ(t.Run(days[0]), (std::vector<int>{b, d}));
    EXPECT_EQ(t.Run(days[1]), std::vector<int>{a});
    EXPECT_EQ(t.Run(t.Children(top[1])[0]), std::vector<int>{c});
}

// Ordering children: by text the no-tag child goes last; by first date empty children come first;
// the run follows the new order with the node's own media last.
TEST(MediaTreeGrouping, ChildOrderAndRelinking)
{
    CTree t;
    int none = t.Record(-1, -1, Day(2004, 1, 1));
    int trip = t.Record(t.trips, -1, Day(2004, 3, 1));
    int mom = t.Record(t.mom, -1, Day(2004, 2, 1));
    int own = t.Record(t.family, -1, Day(2004, 4, 1));
    int dad = t.Record(t.dad, -1, Day(2004, 6, 1));
    t.Flat();
    t.tree.GroupNode(0, &t.tags, CTree::kPeople, 0);
    CMediaTreeNode* root = t.tree.GetRoot();
    CMediaTreeNode* family = t.tree.GetNode(t.Child(root, t.family)->index);

    // Reversed by hand, then ordered by text again.
    auto top = t.Children(root);
    ASSERT_EQ(top.size(), 3u);
    root->firstChild = top[2]->index;
    t.tree.GetNode(top[2]->index)->nextSibling = top[1]->index;
    t.tree.GetNode(top[1]->index)->nextSibling = top[0]->index;
    t.tree.GetNode(top[0]->index)->nextSibling = kNone;
    t.tree.RelinkChildren(root);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(t.Run(root), (std::vector<int>{none, trip, dad, mom, own}));
    t.tree.SortChildren(&t.tags, root);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(t.Run(root), (std::vector<int>{dad, mom, own, trip, none}));

    // Newest first: Dad (June) before Mom (February); Family's own media stay last.
    t.tree.SortByFirstDate(family);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(t.Run(family), (std::vector<int>{dad, mom, own}));
    // An empty child comes first by date.
    CMediaTreeNode* empty = t.tree.InsertNode(family, nullptr, CTree::kPeople, t.grandma);
    ASSERT_TRUE(empty);
    t.tree.SortByFirstDate(family);
    EXPECT_EQ(t.Children(family).front(), empty);
    t.tree.SortByText(family, &t.tags);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(t.Run(family), (std::vector<int>{dad, mom, own}));
    EXPECT_EQ(t.Children(family)[0]->tag, t.dad);
}

// A folder tag that moved under a new parent: regrouping the folder levels follows it, keeping
// every media.
TEST(MediaTreeGrouping, FolderLevelsFollowMovedTags)
{
    CTree t;
    const int folder = g_fieldRoles[kRoleFolderPath];
    ASSERT_EQ(t.tags.AddField("Folder", 0, folder), folder);
    t.table.AddColumn(folder);
    int moved = 0;
    int y2004 = t.tags.FindOrAddPath(folder, "/photos/2004", '/', &moved);
    int a = t.Record(-1), b = t.Record(-1);
    t.SetTag(a, folder, y2004);
    t.SetTag(b, folder, y2004);
    t.Flat();
    t.tree.GroupNode(0, &t.tags, folder, 0);
    ASSERT_EQ(t.Check(), "");
    // A sibling folder makes "/photos" a tag of its own, with "2004" moved below it.
    int photos = t.tags.AddPathTag(folder, kNone, "/photos", '/', &moved);
    ASSERT_TRUE(moved);
    int c = t.Add(-1);
    t.SetTag(c, folder, t.tags.FindOrAddTag("2005", folder, photos));
    t.tree.RegroupFolderNodes();
    ASSERT_EQ(t.Check(), "");
    auto top = t.Children(t.tree.GetRoot());
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(t.tags.GetTagName(folder, top[0]->tag), std::string("/photos"));
    auto years = t.Children(top[0]);
    ASSERT_EQ(years.size(), 2u);
    EXPECT_EQ(t.Run(years[0]), (std::vector<int>{a, b}));
    EXPECT_EQ(t.Run(years[1]), std::vector<int>{c});
}

// The layout recorded before a tag edit comes back: the root by one field, every node of it by a
// second one.
TEST(MediaTreeGrouping, LayoutSnapshotRestoresTheLevels)
{
    CTree t;
    t.Record(t.mom, t.home);
    t.Record(t.trips, t.away);
    t.Record(t.trips, t.home);
    t.Flat();
    t.tree.GroupNode(0, &t.tags, CTree::kPeople, 1);
    for (const CMediaTreeNode* child : t.Children(t.tree.GetRoot()))
        t.tree.GroupNode(child->index, &t.tags, CTree::kPlace, 0);
    const auto before = OwnMediaByPath(t.tree);
    CTreeLayoutSnapshot snapshot;
    snapshot.Capture(t.tree);
    ASSERT_FALSE(snapshot.GetEntries().empty());
    EXPECT_EQ(snapshot.GetEntries().front().depth, 0);
    for (std::size_t i = 1; i < snapshot.GetEntries().size(); ++i)
        EXPECT_LE(snapshot.GetEntries()[i - 1].depth, snapshot.GetEntries()[i].depth);
    t.tree.GroupNode(0, &t.tags, CTree::kPlace, 0);
    snapshot.Restore(t.tree, &t.tags);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(OwnMediaByPath(t.tree), before);
}

// ---- placing -----------------------------------------------------------------------------------

// A media appended to an empty node between two non-empty siblings lands between their runs; the
// parent's head stays when an earlier sibling holds media and becomes the new cell when none does.
TEST(MediaTreePlacing, AppendingToAnEmptyNode)
{
    CTree t;
    int dad = t.Record(t.dad), mom = t.Record(t.mom), own = t.Record(t.family);
    t.Flat();
    t.tree.GroupNode(0, &t.tags, CTree::kPeople, 0);
    CMediaTreeNode* family = t.tree.GetNode(t.Child(t.tree.GetRoot(), t.family)->index);
    CMediaTreeNode* dadNode = t.tree.GetNode(t.Child(family, t.dad)->index);
    CMediaTreeNode* middle = t.tree.InsertNode(family, dadNode, CTree::kPeople, t.grandma);
    MediaCell* familyHead = family->head;
    int m = t.Record(t.grandma);
    ASSERT_EQ(t.tree.AppendMediaToNode(middle, m), 1);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(t.Run(family), (std::vector<int>{dad, m, mom, own}));
    EXPECT_EQ(family->head, familyHead);

    // An empty first child: Trips, Dad, Grandma, Mom.
    CMediaTreeNode* momNode = t.tree.GetNode(t.Child(family, t.mom)->index);
    CMediaTreeNode* first = t.tree.InsertNode(family, momNode, CTree::kPeople, t.trips);
    momNode->nextSibling = kNone;
    first->nextSibling = family->firstChild;
    family->firstChild = first->index;
    ASSERT_EQ(t.Check(), "");
    int n = t.Record(t.trips);
    ASSERT_EQ(t.tree.AppendMediaToNode(first, n), 1);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(family->head, first->head);
    EXPECT_EQ(t.Run(family), (std::vector<int>{n, dad, m, mom, own}));
    EXPECT_EQ(t.tree.GetChainHead(), t.tree.GetRoot()->head);
}

// Removing: the only media of the root's first child moves the root's head on and leaves the child
// without a head; the first of several keeps its cell object, now carrying the second media.
TEST(MediaTreePlacing, RemovingKeepsHeads)
{
    CTree t;
    int dad = t.Record(t.dad), m1 = t.Record(t.trips), m2 = t.Record(t.trips), m3 = t.Record(t.trips);
    t.Flat();
    t.tree.GroupNode(0, &t.tags, CTree::kPeople, 1);
    auto top = t.Children(t.tree.GetRoot());
    ASSERT_EQ(top.size(), 2u);
    const CMediaTreeNode* family = top[0];
    const CMediaTreeNode* trips = top[1];
    ASSERT_EQ(t.tree.RemoveMedia(dad), 1);
    t.table.RemoveRecord(dad);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(family->head, nullptr);
    EXPECT_EQ(t.tree.GetRoot()->head, trips->head);

    MediaCell* head = trips->head;
    ASSERT_EQ(t.tree.RemoveMediaFromNode(t.tree.GetNode(trips->index), m1), 1);
    t.table.RemoveRecord(m1);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(trips->head, head);
    EXPECT_EQ(head->id, m2);
    EXPECT_EQ(t.Run(trips), (std::vector<int>{m2, m3}));
    // A node that does not hold the media is refused.
    EXPECT_EQ(t.tree.RemoveMediaFromNode(t.tree.GetRoot(), m2), 0);
}

// Moving a after b: the node's first media after its third gives second, third, first, rest, with
// the first cell object in place.
TEST(MediaTreePlacing, MoveMediaAfter)
{
    CTree t;
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(t.Record(t.trips));
    t.Flat();
    MediaCell* head = t.tree.GetRoot()->head;
    ASSERT_TRUE(t.tree.MoveMediaAfter(ids[0], ids[2]));
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(t.Run(t.tree.GetRoot()), (std::vector<int>{ids[1], ids[2], ids[0], ids[3], ids[4]}));
    EXPECT_EQ(t.tree.GetRoot()->head, head);
    // The head's media after the one that follows it.
    ASSERT_TRUE(t.tree.MoveMediaAfter(ids[1], ids[2]));
    EXPECT_EQ(t.Run(t.tree.GetRoot()), (std::vector<int>{ids[2], ids[1], ids[0], ids[3], ids[4]}));
    ASSERT_TRUE(t.tree.MoveMediaAfter(ids[3], ids[4]));
    EXPECT_EQ(t.Run(t.tree.GetRoot()), (std::vector<int>{ids[2], ids[1], ids[0], ids[4], ids[3]}));
    ASSERT_EQ(t.Check(), "");
    // Media of two nodes are not moved.
    t.tree.GroupNode(0, &t.tags, CTree::kPeople, 0);
    int other = t.Add(t.family);
    EXPECT_EQ(t.tree.MoveMediaAfter(other, ids[0]), nullptr);
}

// Placing follows the levels there are: a new sub-tag of Mom gets a node below Mom, Mom itself ends
// in Mom; a new day gets a date node and a second media of that day joins it; below a date level
// nothing nests.
TEST(MediaTreePlacing, PlaceMediaMakesMissingLevels)
{
    CTree t;
    t.Record(t.mom);
    t.Record(t.dad);
    t.Flat();
    t.tree.GroupNode(0, &t.tags, CTree::kPeople, 0);
    const CMediaTreeNode* family = t.Child(t.tree.GetRoot(), t.family);
    const CMediaTreeNode* momNode = t.Child(family, t.mom);
    ASSERT_TRUE(momNode);
    int g = t.Add(t.grandma);
    ASSERT_EQ(t.Check(), "");
    const CMediaTreeNode* grandma = t.Child(momNode, t.grandma);
    ASSERT_TRUE(grandma);
    EXPECT_EQ(t.tree.GetNodeOfMedia(g), grandma->index);
    int m = t.Add(t.mom);
    EXPECT_EQ(t.tree.GetNodeOfMedia(m), momNode->index);
    int n = t.Add(-1);
    const CMediaTreeNode* noTag = t.Child(t.tree.GetRoot(), kNone);
    ASSERT_TRUE(noTag);
    EXPECT_EQ(t.tree.GetNodeOfMedia(n), noTag->index);
    ASSERT_EQ(t.Check(), "");

    CTree d;
    d.Record(-1, -1, Day(2004, 5, 1));
    d.Flat();
    d.tree.SetDateGrouping(CMediaTree::eByDay);
    d.UseCollection({kPropertyTaken});
    d.tree.GroupNode(0, &d.tags, kPropertyTaken, 0);
    int first = d.Add(-1, -1, Day(2004, 6, 2, 8));
    const CMediaTreeNode* june = d.tree.GetNode(d.tree.GetNodeOfMedia(first));
    ASSERT_EQ(june->field, kPropertyTaken);
    EXPECT_EQ(june->lower->Value(), Day(2004, 6, 2, 0));
    EXPECT_EQ(june->upper->Value(), Day(2004, 6, 3, 0) - 10000);
    int second = d.Add(-1, -1, Day(2004, 6, 2, 20));
    EXPECT_EQ(d.tree.GetNodeOfMedia(second), june->index);
    EXPECT_EQ(june->childCount, 0);
    EXPECT_EQ(d.tree.GetRoot()->childCount, 2);
    ASSERT_EQ(d.Check(), "");
}

// Moving the selection onto a node: a media whose tag in an assignable field differs is moved and
// retagged; one whose date differs from the target's date level stays.
TEST(MediaTreePlacing, MoveNodeMediaToRetagsWhatMayBeAssigned)
{
    CTree t;
    int a = t.Record(t.trips, -1, Day(2004, 5, 1));
    int b = t.Record(t.trips, -1, Day(2004, 7, 1));
    t.Record(t.dad, -1, Day(2004, 5, 1));
    t.Flat();
    int index = t.UseCollection({CTree::kPeople, kPropertyTaken});
    t.collections.GetAt(index)->Apply();
    const CMediaTreeNode* family = t.Child(t.tree.GetRoot(), t.family);
    const CMediaTreeNode* mayFirst = t.Children(family)[0];
    t.tree.SetCurrentNode(t.Child(t.tree.GetRoot(), t.trips)->index);
    t.table.SetSelected(a, 1);
    t.table.SetSelected(b, 1);
    EXPECT_EQ(t.tree.MoveNodeMediaTo(-1, mayFirst->index), 1);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(t.tree.GetNodeOfMedia(a), mayFirst->index);
    EXPECT_EQ(t.table.GetValue(a, CTree::kPeople), t.family);
    EXPECT_EQ(t.table.GetValue(b, CTree::kPeople), t.trips);
    // A field that may not be assigned keeps its media out.
    t.tree.SetCurrentCollection(-1);
    t.tree.GroupNode(0, &t.tags, CTree::kPlace, 0);
    t.tree.SetCurrentNode(0);
    t.SetTag(b, CTree::kPlace, t.away);
    int h = t.Add(-1, t.home);
    t.tree.RelocateSelected();
    const CMediaTreeNode* homeNode = t.tree.GetNode(t.tree.GetNodeOfMedia(h));
    t.tree.SetCurrentNode(t.tree.GetNodeOfMedia(b));
    EXPECT_EQ(t.tree.MoveNodeMediaTo(-1, homeNode->index), 0);
    EXPECT_EQ(t.table.GetValue(b, CTree::kPlace), t.away);
    ASSERT_EQ(t.Check(), "");
}

// Gathering the selection on a node works on the node's own media only: onto an ancestor of the
// current node, the selected media of its children stay in their runs.
TEST(MediaTreePlacing, GatheringKeepsChildrensRuns)
{
    CTree t;
    int dad = t.Record(t.dad), own1 = t.Record(t.family), mom = t.Record(t.mom), own2 = t.Record(t.family),
        own3 = t.Record(t.family);
    t.Flat();
    t.tree.GroupNode(0, &t.tags, CTree::kPeople, 0);
    const CMediaTreeNode* family = t.Child(t.tree.GetRoot(), t.family);
    for (int id : {dad, mom, own3})
        t.table.SetSelected(id, 1);
    t.tree.SetCurrentNode(family->index);
    EXPECT_EQ(t.tree.MoveNodeMediaTo(own1, family->index), 1);
    ASSERT_EQ(t.Check(), "");
    EXPECT_EQ(t.Run(family), (std::vector<int>{dad, mom, own1, own3, own2}));
    EXPECT_EQ(t.tree.GetNodeOfMedia(dad), t.Child(family, t.dad)->index);
    // Without a given media the selection follows every unselected media.
    t.tree.GatherSelected(t.tree.GetNode(family->index), -1);
    EXPECT_EQ(t.Run(family), (std::vector<int>{dad, mom, own1, own2, own3}));
}

// ---- random sequences against the reference ----------------------------------------------------

// Random adds, removals, retagging, moves, gathering and re-sorting keep the chain invariants after
// every step, and the media end where a fresh grouping of the same records puts them.
TEST(MediaTreeProperty, PlacingAgreesWithFreshGrouping)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TAVELOR_TEST_SEED)");
    for (int layout = 0; layout < 3; ++layout) {
        SCOPED_TRACE("layout " + std::to_string(layout));
        std::mt19937 random(seed + static_cast<std::uint32_t>(layout));
        CTree t;
        const int people[] = {-1, t.family, t.dad, t.mom, t.grandma, t.trips};
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        auto days = [&] { return Day(2004, 1 + pick(3), 1 + pick(3), pick(24)); };
        for (int i = 0; i < 6; ++i)
            t.Record(people[pick(6)], pick(2) ? t.home : -1, days());
        t.Flat();
        int collection = -1;
        auto regroup = [&](CTree& tree) {
            if (layout == 0) {
                tree.tree.GroupNode(0, &tree.tags, CTree::kPeople, 0);
            } else if (layout == 1) {
                tree.collections.GetAt(collection)->Apply();
            } else {
                tree.tree.GroupNode(0, &tree.tags, kPropertyTaken, 0);
            }
        };
        if (layout == 1)
            collection = t.UseCollection({CTree::kPeople, kPropertyTaken});
        if (layout == 2)
            collection = t.UseCollection({kPropertyTaken});
        regroup(t);
        ASSERT_EQ(t.Check(), "");

        std::vector<int> live;
        for (int id = 0; id < t.table.GetRecordSlotCount(); ++id)
            if (t.table.GetRecord(id))
                live.push_back(id);
        for (int step = 0; step < 300; ++step) {
            const int op = pick(7);
            SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
            if (op == 0 || live.size() < 3) {
                live.push_back(t.Add(people[pick(6)], -1, days()));
            } else if (op == 1) {
                std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(live.size())));
                ASSERT_EQ(t.tree.RemoveMedia(live[i]), 1);
                t.table.RemoveRecord(live[i]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (op == 2) {
                // Retag a few media of the whole library and let them follow.
                t.tree.SetCurrentNode(0);
                t.tree.ClearSelection();
                for (int k = 0; k < 3; ++k) {
                    int id = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
                    t.table.SetSelected(id, 1);
                    t.SetTag(id, CTree::kPeople, people[pick(6)]);
                }
                t.tree.RelocateSelected();
            } else if (op == 3) {
                int a = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
                int b = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
                t.tree.MoveMediaAfter(a, b);
            } else if (op == 4) {
                t.tree.SortChildren(&t.tags, nullptr);
            } else {
                // Select some media of a random node and move or gather them onto another.
                int from = pick(t.tree.GetNodeSlotCount());
                int to = pick(t.tree.GetNodeSlotCount());
                // Onto a node above a collection's last level the media would stay above it.
                if (!t.tree.GetNode(from) || !t.tree.GetNode(to) ||
                    (layout == 1 && to != 0 && t.tree.GetNode(to)->firstChild != kNone))
                    continue;
                t.tree.SetCurrentNode(0);
                t.tree.ClearSelection();
                t.tree.SetCurrentNode(from);
                for (int id : t.Run(t.tree.GetNode(from)))
                    if (pick(2))
                        t.table.SetSelected(id, 1);
                if (op == 5)
                    t.tree.MoveNodeMediaTo(-1, to);
                else
                    t.tree.GatherSelected(t.tree.GetNode(to), live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))]);
            }
            ASSERT_EQ(t.Check(), "");
        }

        // The same records grouped afresh: each media in a node of the same path.
        CTree fresh;
        for (int id = 0; id < t.table.GetRecordSlotCount(); ++id) {
            const CMediaRecord* r = t.table.GetRecord(id);
            int made = r ? fresh.Record(t.table.GetValue(id, CTree::kPeople) == kNone ? -1 : t.table.GetValue(id, CTree::kPeople),
                                        -1, NodeBound::FromFileTime(r->info.dateTaken).Value())
                         : fresh.Record(-1);
            ASSERT_EQ(made, id);
        }
        for (int id = 0; id < t.table.GetRecordSlotCount(); ++id)
            if (!t.table.GetRecord(id))
                fresh.table.RemoveRecord(id);
        fresh.Flat();
        if (layout == 1)
            collection = fresh.UseCollection({CTree::kPeople, kPropertyTaken});
        if (layout == 2)
            collection = fresh.UseCollection({kPropertyTaken});
        regroup(fresh);
        ASSERT_EQ(fresh.Check(), "");
        EXPECT_EQ(OwnMediaByPath(t.tree), OwnMediaByPath(fresh.tree));
    }
}

} // namespace
