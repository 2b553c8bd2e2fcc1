#include "Main/browser/tree/ExpandFieldList.h"
#include "Main/browser/tree/MediaTreeMenus.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Main/core/io/IniFunctions.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/browser/tree/FakeTexts.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern CMediaLibrary* g_mediaLibrary;

namespace {

using namespace library_fixture;

constexpr int kEvent = 8;
constexpr int kPeople = 22;

// A menu's rows as "id:text" with "-" for grey rows, "*" for checked ones and "|" for separators;
// a submenu row is followed by its entries in brackets.
std::string Rows(const CGraphMenuItemList& items)
{
    std::string out;
    for (const auto& item : items) {
        if (item->separator) {
            out += "| ";
            continue;
        }
        out += std::to_string(item->commandId) + (item->enabled ? "" : "-") + (item->checked ? "*" : "");
        if (item->submenu)
            out += "[" + Rows(item->submenu->ItemList()) + "]";
        out += " ";
    }
    return out;
}

const CGraphMenuItem* Find(const SSelectionMenu& menu, int id) { return menu.Find(id); }

class MediaTreeMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        tags = library->GetTagTable();
        // Only the event, people and size fields group the tree here; the event is assignable.
        for (int f = 0; f < tags->GetFieldSlotCount(); ++f)
            if (CTagField* field = tags->GetField(f))
                field->flags &= ~std::uint32_t{0x1E6};
        people = tags->AddField("People", 0x2 | 0x4 | 0x40 | 0x80 | 0x100, kPeople);
        tags->GetField(kEvent)->flags |= 0x2 | 0x4 | 0x20;
        beach = library->AddTag(kEvent, 0xFFFF, -1, "Beach");
        hills = library->AddTag(kEvent, 0xFFFF, -1, "Hills");
        for (int i = 0; i < 4; ++i) {
            const MediaId id = AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg"));
            SetValue(*library, id, kEvent, i < 3 ? beach : hills);
            ids.push_back(id);
        }
        RebuildTreeFlat(*library);
        library->GroupNodeBy(0, kEvent);
        state.tree = library->GetMediaTree();
        state.tags = tags;
    }
    void TearDown() override { g_mediaLibrary = nullptr; }
    int NodeOf(int tag) const
    {
        const CMediaTreeNode* node = library->GetMediaTree()->FindNode(kEvent, tag);
        return node ? node->index : -1;
    }
    std::string NodeMenu(int node)
    {
        SSelectionMenu menu;
        BuildNodeMenu(menu, state, remembered, node);
        return Rows(menu.items);
    }

    CFakeTexts texts{{{12014, "Group by %s"}}};
    CFakeBrowserHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    CTagTable* tags = nullptr;
    int people = -1, beach = -1, hills = -1;
    std::vector<MediaId> ids;
    STreeMenuState state;
    CExpandFieldList remembered{""};
};

TEST_F(MediaTreeMenusTest, NodeMenuFollowsTheNodeTheScanAndTheFilter)
{
    ASSERT_EQ(people, kPeople);
    remembered.fields = {kEvent, kPeople, 7};
    remembered.order = {0, 1, 2};
    const int beachNode = NodeOf(beach);
    ASSERT_GT(beachNode, 0);
    // The table: node, scanning, filter, the menu's rows.
    const struct
    {
        int node, scanning, filter;
        const char* rows;
    } cases[] = {
        // The root: nothing greyed; the event's node menu entries; no rename on the root.
        {0, 0, 0, "208 222 0[222 464 467 | 208 | ] | 8005 8002 8006 0[500* 501 ] | 8010 "},
        // A node grouped by the event: the event is its path field and is greyed; it can be renamed.
        {beachNode, 0, 0, "208- 222 0[222 464 467 | 208- | ] | 8005 8008 8006 0[500* 501 ] | 8010 "},
        // While a folder scan runs deleting and renaming wait.
        {beachNode, 1, 0, "208- 222 0[222 464 467 | 208- | ] | 8005- 8008- 8006 0[500* 501 ] | 8010 "},
        // Music shown: no picture sizes; filters other than 0 and 3 leave out the last group.
        {0, 0, 3, "208 222 0[222 467 | 208 | ] | 8005 8002 8006 0[500* 501 ] | 8010 "},
        {0, 0, 1, "208 222 0[222 464 467 | 208 ] | 8005 8002 8006 0[500* 501 ] | 8010 "},
    };
    for (const auto& c : cases) {
        state.scanning = c.scanning;
        state.filter = c.filter;
        EXPECT_EQ(NodeMenu(c.node), c.rows) << "node " << c.node << " scanning " << c.scanning << " filter " << c.filter;
    }
    // A node with hidden media offers to show them; suffix mode 1 checks the second entry.
    state.scanning = 0;
    state.filter = 0;
    library->SetHidden(&ids[0], 1, 1);
    library->GetMediaTree()->GetNode(beachNode)->labelVariant = 1;
    EXPECT_EQ(NodeMenu(beachNode), "208- 222 0[222 464 467 | 208- | ] | 8005 8008 8006 8007 0[500 501* ] | 8010 ");
    EXPECT_EQ(NodeMenu(999), "");
}

TEST_F(MediaTreeMenusTest, RememberedFieldsKeepTheirMenuPlaces)
{
    CExpandFieldList list("");
    list.fields = {7, 8, 6};
    list.order = {0, 1, 2};
    // A new field pushes out the oldest and takes its place in the menu.
    list.Use(22);
    EXPECT_EQ((std::array<int, 3>{list.FieldAt(0), list.FieldAt(1), list.FieldAt(2)}), (std::array<int, 3>{7, 8, 22}));
    EXPECT_EQ(list.fields[0], 22);
    // A remembered field moves to the front; every place keeps showing its field.
    list.Use(8);
    EXPECT_EQ((std::array<int, 3>{list.FieldAt(0), list.FieldAt(1), list.FieldAt(2)}), (std::array<int, 3>{7, 8, 22}));
    EXPECT_EQ(list.fields, (std::array<int, 3>{8, 22, 7}));
    list.Use(5);
    EXPECT_EQ((std::array<int, 3>{list.FieldAt(0), list.FieldAt(1), list.FieldAt(2)}), (std::array<int, 3>{5, 8, 22}));

    // Kept in option.cfg; a damaged order falls back to the defaults.
    const std::string file = folders.root.Path("option.cfg");
    {
        CExpandFieldList saved(file);
        saved.Use(22);
    }
    CExpandFieldList read(file);
    EXPECT_EQ(read.fields[0], 22);
    WriteIniInt(file.c_str(), "ExpandFields", "Order1", 7);
    CExpandFieldList damaged(file);
    EXPECT_EQ(damaged.fields, (std::array<int, 3>{g_fieldRoles[kRoleFolderPath], g_fieldRoles[kRoleEvent], g_fieldRoles[kRoleImportTag2]}));
}

TEST_F(MediaTreeMenusTest, ViewMenuGivesCollectionsPastTheFifthIdsOfTheirOwn)
{
    EXPECT_EQ(CollectionCommand(0), 8200);
    EXPECT_EQ(CollectionCommand(4), 8204);
    EXPECT_EQ(CollectionCommand(5), kTreeCollectionMore);
    for (int j = 0; j < 60; ++j) {
        const int id = CollectionCommand(j);
        EXPECT_TRUE(id < kTreeYearCalendar || id > kTreeFieldList) << j;
        EXPECT_EQ(CollectionOfCommand(id), j);
    }
    EXPECT_EQ(CollectionOfCommand(kTreeYearCalendar), -1);
    EXPECT_EQ(CollectionOfCommand(kTreeByFolder), -1);

    CCollectionList* collections = library->GetCollectionList();
    const int before = collections->GetCount();
    for (int k = 0; k < 7; ++k) {
        const int j = collections->AddUserCollection(library->GetMediaTree(), tags);
        const int field = kEvent;
        collections->GetAt(j)->Set(("C" + std::to_string(j)).c_str(), 1, &field);
    }
    SSelectionMenu menu;
    BuildViewMenu(menu, state, collections);
    const CGraphMenuItem* sixth = Find(menu, CollectionCommand(5));
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(sixth->text, collections->GetAt(5)->name);
    ASSERT_NE(Find(menu, kTreeYearCalendar), nullptr);
    EXPECT_NE(Find(menu, kTreeYearCalendar)->text, collections->GetAt(5)->name);
    EXPECT_NE(Find(menu, CollectionCommand(before + 6)), nullptr);
    // The grouping fields: people (0x40 and 0x80) first, the event (0x20) after a separator.
    EXPECT_NE(Find(menu, kTreeShowByFirst + kPeople), nullptr);
    EXPECT_NE(Find(menu, kTreeShowByFirst + kEvent), nullptr);
    EXPECT_EQ(Find(menu, kTreeShowByFirst + kPropertyTaken), nullptr);
}

TEST_F(MediaTreeMenusTest, FilterMenuChecksTheCurrentFilter)
{
    CMediaFilterList* filters = library->GetFilterList();
    for (int i = filters->GetCount(); i < 3; ++i)
        filters->Add(("F" + std::to_string(i)).c_str(), -1, -1, i);
    ASSERT_GE(filters->GetCount(), 2);
    library->SetFilter(1);
    SSelectionMenu menu;
    int checked = -1;
    BuildFilterMenu(menu, *filters, &checked);
    EXPECT_EQ(static_cast<int>(menu.items.size()), filters->GetCount());
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(menu.items[1]->commandId, kTreeFilterFirst + 1);
}

// The view's command handlers, as the menus and the main menu's grouping items reach them.
class MediaTreeCommandsTest : public MediaTreeMenusTest
{
protected:
    void SetUp() override
    {
        MediaTreeMenusTest::SetUp();
        ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 300, 400}, nullptr));
        view = std::make_unique<CMediaTreeView>(library->GetMediaTree(), RGB(246, 249, 252));
        ASSERT_TRUE(view->Create(&owner, RECT{0, 0, 300, 400}, 7));
    }
    void TearDown() override
    {
        view->DestroyWindow();
        view.reset();
        owner.DestroyWindow();
        MediaTreeMenusTest::TearDown();
    }
    CWnd owner;
    std::unique_ptr<CMediaTreeView> view;
};

TEST_F(MediaTreeCommandsTest, GroupingSuffixEmptyNodesFiltersAndDates)
{
    CMediaTree* tree = library->GetMediaTree();
    const int beachNode = NodeOf(beach);
    // Group the Beach node by people: its child nodes come, the field is remembered first.
    view->SelectNodeIndex(beachNode);
    ASSERT_EQ(view->SelectedNode(), beachNode);
    EXPECT_TRUE(view->ExecuteCommand(kTreeGroupFirst + kPeople));
    EXPECT_NE(tree->GetNode(beachNode)->firstChild, CMediaTreeNode::kNone);
    EXPECT_EQ(view->ExpandFields()->fields[0], kPeople);
    // Its own field again on a tag without sub-tags removes the grouping below it.
    view->SelectNodeIndex(beachNode);
    EXPECT_EQ(view->SelectedNode(), beachNode);
    EXPECT_EQ(tree->GetNode(beachNode)->field, kEvent);
    EXPECT_TRUE(view->ExecuteCommand(kTreeGroupFirst + kEvent));
    EXPECT_EQ(tree->GetNode(beachNode)->firstChild, CMediaTreeNode::kNone);

    // Suffixes on the node and below.
    view->SelectNodeIndex(0);
    EXPECT_TRUE(view->ExecuteCommand(kTreeSuffixOn));
    EXPECT_EQ(tree->GetNode(0)->labelVariant, 1);
    EXPECT_EQ(tree->GetNode(beachNode)->labelVariant, 1);
    EXPECT_TRUE(view->ExecuteCommand(kTreeSuffixOff));
    EXPECT_EQ(tree->GetNode(beachNode)->labelVariant, 0);

    // Sorting by tag waits for a running scan; sorting by date does not look.
    host.scanning = 1;
    EXPECT_TRUE(view->ExecuteCommand(kTreeCollapse));
    EXPECT_NE(tree->GetNode(0)->firstChild, CMediaTreeNode::kNone);
    host.scanning = 0;

    // Filters go to the application; dates group by day; a person's age groups the dates.
    EXPECT_TRUE(view->ExecuteCommand(kTreeFilterFirst + 2));
    EXPECT_EQ(host.filter, 2);
    tree->SetDateGrouping(CMediaTree::eByMonth);
    EXPECT_TRUE(view->ExecuteCommand(kTreeByDay));
    EXPECT_EQ(tree->GetDateGrouping(), CMediaTree::eByDay);
    EXPECT_EQ(tree->GetRoot()->field, kPropertyTaken);
    EXPECT_TRUE(view->ExecuteCommand(kTreeNormalView));
    // A person the age list does not have changes nothing.
    EXPECT_TRUE(view->ExecuteCommand(kTreeAgeFirst + 40));
    EXPECT_EQ(host.ageLayouts, 0);

    // Removing the grouping below the root, then the view shows every node again.
    view->SelectNodeIndex(0);
    EXPECT_TRUE(view->ExecuteCommand(kTreeCollapse));
    EXPECT_EQ(tree->GetNode(0)->firstChild, CMediaTreeNode::kNone);
    EXPECT_FALSE(view->ExecuteCommand(12345));
}

} // namespace
