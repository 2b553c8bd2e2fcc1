#include "Main/browser/panes/TreeButtonCommands.h"
#include "Main/browser/panes/TreeButtonPanels.h"
#include "Main/browser/tags/FieldTagDialogs.h"
#include "Main/browser/tags/TagCommands.h"
#include "Main/browser/tags/TagNames.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Main/library/tree/TreeLayoutSnapshot.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/browser/tree/FakeTexts.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern CMediaLibrary* g_mediaLibrary;

namespace {

using namespace library_fixture;

TEST(TagNames, TrimAndUnicodeCaseFolding)
{
    EXPECT_EQ(TrimName("  Places \t"), "Places");
    EXPECT_EQ(TrimName("   "), "");
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Places", "PLACES", true},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},           // Été / éTÉ
        {"\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\x98\xD0\xA0", true}, // Мир / мИР
        {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", true}, // Σοφία
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x82\xC3\xB3" "d\xC5\xB9", true}, // Łódź / łódŹ
        {"Anna", "Anne", false},
        {"\xC3\xA9", "e", false},
        {"bad\xC3", "BAD\xC3", true}, // a cut sequence stays as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(SameName(c.a, c.b), c.same);
    }
}

class TagPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        tags = library->GetTagTable();
        people = library->AddField("People", kNewFieldFlags, -1);
        ASSERT_GE(people, 0);
        anna = library->AddTag(people, 0xFFFF, -1, "Anna");
        ben = library->AddTag(people, 0xFFFF, -1, "Ben");
        benJr = library->AddTag(people, ben, -1, "Ben Jr");
        for (int i = 0; i < 4; ++i)
            ids.push_back(AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg")));
        SetValue(*library, ids[0], people, anna);
        SetValue(*library, ids[1], people, ben);
        SetValue(*library, ids[2], people, benJr);
        RebuildTreeFlat(*library);
        library->SetViewMode(0);
        ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 300, 400}, nullptr));
    }
    void TearDown() override
    {
        if (view && view->GetSafeHwnd())
            view->DestroyWindow();
        view.reset();
        owner.DestroyWindow();
        g_mediaLibrary = nullptr;
    }
    void MakeView()
    {
        view = std::make_unique<CTagTreeView>(library.get(), RGB(246, 249, 252));
        view->askUser = [](CWnd*, const char*) { return 1; };
        ASSERT_TRUE(view->Create(&owner, RECT{0, 0, 300, 400}, 8));
    }
    std::vector<MediaId> Shown()
    {
        std::vector<MediaId> out;
        library->GetVisibleList(&out, 0, 0);
        std::sort(out.begin(), out.end());
        return out;
    }

    CFakeTexts texts{{}};
    CFakeBrowserHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    CTagTable* tags = nullptr;
    int people = -1, anna = -1, ben = -1, benJr = -1;
    std::vector<MediaId> ids;
    CWnd owner;
    std::unique_ptr<CTagTreeView> view;
};

TEST_F(TagPanelTest, ChecksSearchTheirMediaAndUncheckingAllEndsTheSearch)
{
    MakeView();
    // Only the panel's fields are listed; the template's fields lack the panel flag.
    ASSERT_NE(view->GetRootItem(), nullptr);
    EXPECT_EQ(view->GetNextSiblingItem(view->GetRootItem()), nullptr);
    HTREEITEM field = view->FindItem(people, 0xFFFF);
    ASSERT_EQ(field, view->GetRootItem());
    EXPECT_TRUE(view->IsExpanded(field));

    const struct
    {
        const char* what;
        std::vector<std::pair<int, bool>> toggles; // tag (0xFFFF the field), expected check after
        std::vector<int> found;                    // indexes into ids; -1 no search
    } cases[] = {
        {"one tag", {{anna, true}}, {0}},
        {"a parent checks its subtree", {{ben, true}}, {1, 2}},
        {"the field checks every tag", {{0xFFFF, true}}, {0, 1, 2}},
        {"unchecking a tag unchecks the field", {{0xFFFF, true}, {anna, false}}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->UncheckAll();
        view->RunTagSearch();
        for (const auto& [tag, after] : c.toggles) {
            view->ToggleCheck(view->FindItem(people, tag));
            EXPECT_EQ(view->GetCheck(view->FindItem(people, tag)) != FALSE, after);
        }
        if (c.what == std::string("unchecking a tag unchecks the field")) {
            EXPECT_FALSE(view->GetCheck(field));
        }
        std::vector<MediaId> expected;
        for (int i : c.found)
            expected.push_back(ids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(library->GetViewMode(), CMediaLibrary::eViewSearchResult);
        EXPECT_EQ(Shown(), expected);
    }
    // Unchecking everything ends the search: the node's media again.
    view->UncheckAll();
    view->RunTagSearch();
    EXPECT_EQ(library->GetViewMode(), CMediaLibrary::eViewTreeNode);
    EXPECT_EQ(Shown().size(), ids.size());
    // A double click on a label checks it with its subtree.
    view->CheckSubtree(view->FindItem(people, ben));
    EXPECT_TRUE(view->GetCheck(view->FindItem(people, benJr)));
    EXPECT_EQ(Shown(), (std::vector<MediaId>{ids[1], ids[2]}));
}

TEST_F(TagPanelTest, AttachDetachAndDeleteKeepTheTreeAndValuesRight)
{
    MakeView();
    view->SelectItem(view->FindItem(people, anna));
    EXPECT_EQ(view->SelectedTag(), anna);
    library->SetSelected(ids[3], 1);
    view->AttachTag(-1, -1, -1);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], people), anna);
    // Detaching removes the field's value, whatever the tag.
    library->SetSelected(ids[1], 1);
    view->DetachTag(-1, -1);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[1], people), 0xFFFF);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], people), 0xFFFF);
    // A field item attaches nothing.
    view->SelectItem(view->FindItem(people, 0xFFFF));
    library->SetSelected(ids[3], 1);
    view->AttachTag(-1, -1, -1);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], people), 0xFFFF);

    // Deleting a tag the media tree groups by: the tree keeps its level without the tag's node.
    library->GroupNodeBy(0, people);
    ASSERT_NE(library->GetMediaTree()->FindNode(people, ben), nullptr);
    view->SelectItem(view->FindItem(people, ben));
    view->OnDelete();
    EXPECT_EQ(view->FindItem(people, ben), nullptr);
    EXPECT_EQ(view->FindItem(people, benJr), nullptr);
    EXPECT_EQ(library->GetMediaTree()->FindNode(people, ben), nullptr);
    EXPECT_EQ(library->GetMediaTree()->GetRoot()->field, people);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[2], people), 0xFFFF);

    // A new tag's item goes under its parent's.
    const int carla = library->AddTag(people, anna, -1, "Carla");
    HTREEITEM item = view->InsertTagNode(people, carla);
    EXPECT_EQ(view->GetParentItem(item), view->FindItem(people, anna));
}

// The tag bar's buttons and the panel's menu carry out the tree's commands: attach and detach
// change the selected media's value and delete takes the tag away; without a tree the bar's
// buttons do nothing.
TEST_F(TagPanelTest, TagBarAndMenuReachTheTreesCommands)
{
    MakeView();
    static const std::string ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(ui.c_str());
    CTagContainer bar;
    ASSERT_TRUE(bar.Create(&owner, WS_CHILD));
    view->SelectItem(view->FindItem(people, anna));
    library->SetSelected(ids[3], 1);
    bar.SendMessage(WM_COMMAND, kTagBarAttach, 0);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], people), 0xFFFF) << "no tree yet";
    bar.target = view.get();
    bar.SendMessage(WM_COMMAND, kTagBarAttach, 0);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], people), anna);
    view->SendMessage(WM_COMMAND, kTagMenuDetach, 0);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], people), 0xFFFF);
    view->SendMessage(WM_COMMAND, kTagMenuAttach, 0);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], people), anna);
    bar.SendMessage(WM_COMMAND, kTagBarDetach, 0);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], people), 0xFFFF);

    view->SelectItem(view->FindItem(people, benJr));
    bar.SendMessage(WM_COMMAND, kTagBarDelete, 0);
    EXPECT_EQ(view->FindItem(people, benJr), nullptr);
    EXPECT_NE(view->FindItem(people, ben), nullptr);
    view->SelectItem(view->FindItem(people, ben));
    view->SendMessage(WM_COMMAND, kTagMenuDelete, 0);
    EXPECT_EQ(view->FindItem(people, ben), nullptr);
    EXPECT_NE(view->FindItem(people, anna), nullptr);
    bar.DestroyWindow();
    SetSkinLayoutFolder(nullptr);
}

// Every item of the panel's menu is carried out by exactly one row of its command table, and every
// row stands for an item.
TEST_F(TagPanelTest, EveryMenuItemIsOneRowOfTheCommandTable)
{
    MakeView();
    view->SelectItem(view->FindItem(people, anna));
    std::vector<UINT> items;
    for (const auto& item : view->ContextMenuItems(true))
        if (!item->separator)
            items.push_back(static_cast<UINT>(item->commandId));
    ASSERT_EQ(items.size(), 7u);
    const std::vector<UINT> rows = CTagTreeView::CommandIds();
    for (UINT item : items)
        EXPECT_EQ(std::count(rows.begin(), rows.end(), item), 1) << item;
    for (UINT row : rows)
        EXPECT_EQ(std::count(items.begin(), items.end(), row), 1) << row;
}

// The levels the pane recorded when it switched to the tags come back after a value of a grouping
// field changes, and the media tree's view hears which media to keep; a field the tree does not
// group by leaves the tree alone.
TEST_F(TagPanelTest, ChangedGroupingValuesBringBackTheLevelsHandedOver)
{
    const int places = library->AddField("Places", kNewFieldFlags, -1);
    const int home = library->AddTag(places, 0xFFFF, -1, "Home");
    SetValue(*library, ids[0], places, home);
    CMediaTree* tree = library->GetMediaTree();
    library->GroupNodeBy(0, people);
    library->GroupNodeBy(tree->FindNode(people, anna)->index, places);
    CTreeLayoutSnapshot handed;
    handed.Capture(*tree);
    // Since then the tree lost its lower level.
    library->GroupNodeBy(0, people);
    ASSERT_EQ(tree->GetNode(tree->FindNode(people, anna)->firstChild), nullptr);

    MakeView();
    view->SetTreeSnapshot(&handed);
    std::vector<MediaId> rebuilt;
    view->mediaTreeRegrouped = [&rebuilt](MediaId keep) { rebuilt.push_back(keep); };
    view->SelectItem(view->FindItem(people, anna));
    library->SetSelected(ids[3], 1);
    view->AttachTag(-1, -1, -1);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], people), anna);
    const CMediaTreeNode* annaNode = tree->FindNode(people, anna);
    ASSERT_NE(annaNode, nullptr);
    const CMediaTreeNode* below = tree->GetNode(annaNode->firstChild);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->field, places);
    EXPECT_EQ(annaNode->count, 2);
    EXPECT_EQ(rebuilt, std::vector<MediaId>{ids[3]});

    // Places is not a level of the root's children: attaching it leaves the tree and its view be.
    rebuilt.clear();
    library->GroupNodeBy(0, people);
    view->SelectItem(view->FindItem(places, home));
    view->AttachTag(-1, -1, -1);
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[3], places), home);
    EXPECT_TRUE(rebuilt.empty());
    EXPECT_EQ(tree->GetNode(tree->FindNode(people, anna)->firstChild), nullptr);
}

// The panel's menu's Help opens the tag panel's page of the help.
TEST_F(TagPanelTest, HelpOpensTheTagPanelsPage)
{
    MakeView();
    view->SendMessage(WM_COMMAND, 110, 0);
    EXPECT_EQ(host.helpTopics, std::vector<int>{1900});
}

TEST_F(TagPanelTest, DialogChecksNamesAndNeverOffersATagBelowItself)
{
    std::string field = "  New Field ";
    std::string tag = "Tag 1";
    EXPECT_EQ(CNewFieldDlg::CheckNames(tags, field, tag), 0u);
    EXPECT_EQ(field, "New Field");
    field = "PEOPLE";
    EXPECT_EQ(CNewFieldDlg::CheckNames(tags, field, tag), 12147u);
    field = "   ";
    EXPECT_EQ(CNewFieldDlg::CheckNames(tags, field, tag), 12145u);
    field = "Pets";
    tag = " ";
    EXPECT_EQ(CNewFieldDlg::CheckNames(tags, field, tag), 12146u);

    CTagEditorDlg edit(nullptr, tags);
    edit.Setup(people, ben, 1);
    int selected = -1;
    std::vector<std::string> names;
    for (const auto& entry : edit.ParentList(&selected))
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"People", "Anna"}));
    EXPECT_EQ(selected, 0); // Ben stands at the top level: the field's entry
    std::string name = "anna";
    EXPECT_EQ(edit.CheckName(name), 12149u);
    name = "ben";
    EXPECT_EQ(edit.CheckName(name), 0u); // its own name, in another case
    edit.Setup(people, benJr, 1);
    edit.ParentList(&selected);
    EXPECT_EQ(edit.ParentList(&selected)[static_cast<std::size_t>(selected)].data, ben);

    const int places = library->AddField("Places", kNewFieldFlags, -1);
    CTagEditorDlg fresh(nullptr, tags);
    fresh.Setup(places, 0xFFFF, 1);
    EXPECT_EQ(fresh.ProposedName(), "Places 1");
    CTagEditorDlg rename(nullptr, tags);
    rename.Setup(places, 0xFFFF, 0);
    name = "people";
    EXPECT_EQ(rename.CheckName(name), 12147u);
    name = "PLACES";
    EXPECT_EQ(rename.CheckName(name), 0u);
}

} // namespace

// Tag edits reach the library's files as they are made, by the library's save of its changes on
// the writer's thread (the edit itself writes nothing on the window's thread): the files read by
// another library after a rename, a new tag, an attached tag and a deletion (with no close, as
// after a kill) hold each edit.
TEST_F(TagPanelTest, TagEditsAreSavedAsTheyAreMade)
{
    ASSERT_EQ(library->Save(), 1);
    MakeView();
    // The frame's timer gives the library its turn; the edits have waited long enough by then.
    const auto stored = [&] {
        EXPECT_EQ(library->SaveChangesIfDue(std::chrono::steady_clock::now() + CMediaLibrary::kSaveDelay), 1);
        library->WaitForBackgroundSave();
        EXPECT_EQ(library->TakeBackgroundSaveResult(), 1);
        return folders.MakeLoaded();
    };

    view->ApplyEdit(people, anna, "Annabel", -1);
    EXPECT_STREQ(folders.MakeLoaded()->GetTagTable()->GetTagName(people, anna), "Anna") << "saved on the window's thread";
    EXPECT_STREQ(stored()->GetTagTable()->GetTagName(people, anna), "Annabel");

    view->ApplyEdit(people, 0xFFFF, "Family", -1);
    EXPECT_STREQ(stored()->GetTagTable()->GetFieldName(people), "Family");

    view->SelectItem(view->FindItem(people, ben));
    library->SetSelected(ids[3], 1);
    view->AttachTag(-1, -1, -1);
    EXPECT_EQ(stored()->GetMediaTable()->GetValue(ids[3], people), ben);

    view->SelectItem(view->FindItem(people, benJr));
    view->OnDelete();
    EXPECT_EQ(stored()->GetMediaTable()->GetValue(ids[2], people), 0xFFFF);
}
