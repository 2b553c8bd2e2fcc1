#include "Main/core/image/ImageBase.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/scenes/VideoScene.h"
#include "Main/library/tree/MediaCell.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"
#include "tests/support/MediaTreeCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

using namespace library_fixture;

// A library of n pictures flat under the root, saved (so that it is not dirty).
std::unique_ptr<CMediaLibrary> LibraryOf(const CLibraryFolders& folders, int n)
{
    auto library = folders.MakeLoaded();
    for (int i = 0; i < n; ++i)
        AddRecord(*library, "/p/" + std::to_string(i) + ".jpg", 0, 1000, Date(2004, 1 + i, 1));
    RebuildTreeFlat(*library);
    EXPECT_EQ(library->Save(), 1);
    return library;
}

// A video with three scenes (0-1 s, 1-3 s, 3-6 s).
MediaId VideoWithScenes(CMediaLibrary& library, const CLibraryFolders& folders)
{
    MediaId video = AddRecord(library, folders.root.Path("clip.mpg"), eMediaVideo);
    CSceneManager& scenes = *library.GetSceneManager(0);
    scenes.OpenMedia(video);
    for (auto [start, length] : {std::pair{0, 1000}, std::pair{1000, 2000}, std::pair{3000, 3000}})
        EXPECT_GE(scenes.AddScene(-1, CVideoScene(start, length, MakeGradient(16, 12))), 0);
    return video;
}

} // namespace

// The file status is stored as status - 1 in the status field (none for "present") and read back;
// a scene has its video's; a media without a record has none.
TEST(MediaLibraryOperations, FileStatus)
{
    CLibraryFolders folders;
    auto library = LibraryOf(folders, 1);
    MediaId video = VideoWithScenes(*library, folders);
    const struct
    {
        int status;
        int stored;
    } cases[] = {{2, 1}, {1, 0}, {0, 0xFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        library->SetFileStatus(0, c.status);
        EXPECT_EQ(library->GetMediaTable()->GetValue(0, g_fieldRoles[kRoleFileStatus]), c.stored);
        EXPECT_EQ(library->GetFileStatus(0), c.status);
    }
    library->SetFileStatus(MakeVideoSceneId(video, 1), 1);
    EXPECT_EQ(library->GetFileStatus(video), 1);
    EXPECT_EQ(library->GetFileStatus(MakeVideoSceneId(video, 2)), 1);
    EXPECT_EQ(library->GetFileStatus(42), -1);
}

// Deleting a tag clears the value of every media that had it or a tag below it; the others keep
// theirs. Values of built-in fields are texts; reset fields lose their values.
TEST(MediaLibraryOperations, TagsAndValues)
{
    CLibraryFolders folders;
    auto library = LibraryOf(folders, 4);
    const int field = 5;
    int family = library->AddTag(field, CTagTable::kNone, -1, "Family");
    int mom = library->AddTag(field, family, -1, "Mom");
    int grandma = library->AddTag(field, mom, -1, "Grandma");
    int dad = library->AddTag(field, family, -1, "Dad");
    library->SetFieldValue(0, field, mom, nullptr);
    library->SetFieldValue(1, field, grandma, nullptr);
    library->SetFieldValue(2, field, dad, nullptr);
    library->SetFieldValue(3, field, family, nullptr);
    EXPECT_EQ(library->DeleteTag(field, mom), 2);
    const CMediaTable& table = *library->GetMediaTable();
    EXPECT_EQ(table.GetValue(0, field), 0xFFFF);
    EXPECT_EQ(table.GetValue(1, field), 0xFFFF);
    EXPECT_EQ(table.GetValue(2, field), dad);
    EXPECT_EQ(table.GetValue(3, field), family);

    library->SetFieldValue(2, kPropertyTitle, -1, "At the beach");
    EXPECT_EQ(*table.GetRecord(2)->info.title, "At the beach");
    int reset = library->AddField("Stars", 0x20, -1);
    ASSERT_GE(reset, 0);
    library->SetFieldValue(1, reset, 3, nullptr);
    library->SetFieldValue(2, reset, 4, nullptr);
    library->SetFieldValue(1, field, dad, nullptr);
    const MediaId listed[] = {1};
    library->ClearResetFields(listed, 1);
    EXPECT_EQ(table.GetValue(1, reset), 0xFFFF);
    EXPECT_EQ(table.GetValue(2, reset), 4);
    EXPECT_EQ(table.GetValue(1, field), dad);
    EXPECT_EQ(library->DeleteField(reset), 1);
    EXPECT_EQ(library->DeleteField(0), 0) << "a default field stays";
}

// Hidden media leave the visible list unless hidden media are shown; the list keeps its order and
// the tree's non-empty flags follow.
TEST(MediaLibraryOperations, HiddenMediaAndTheVisibleList)
{
    CLibraryFolders folders;
    auto library = LibraryOf(folders, 4);
    const MediaId hide[] = {1, 3};
    library->SetHidden(hide, 2, 1);
    EXPECT_TRUE(library->IsDirty());
    EXPECT_EQ(library->IsHidden(1), 1);
    std::vector<MediaId> visible;
    ASSERT_EQ(library->GetVisibleList(&visible, 1, 0), 1);
    EXPECT_EQ(visible, (std::vector<MediaId>{0, 2}));
    ASSERT_EQ(library->GetVisibleList(&visible, 1, 1), 1);
    EXPECT_EQ(visible, (std::vector<MediaId>{0, 1, 2, 3}));
    library->GetVisibleList(nullptr, 1, 0);
    EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");
    library->SetHidden(hide, 2, 0);
    ASSERT_EQ(library->GetVisibleList(&visible, 1, 0), 1);
    EXPECT_EQ(visible.size(), 4u);
}

// The walk over the selected media of the current list: on a scene list it skips unselected scenes
// and ends with null; in the tree it walks the current node.
TEST(MediaLibraryOperations, SelectedMediaOfTheCurrentList)
{
    CLibraryFolders folders;
    auto library = LibraryOf(folders, 3);
    MediaId video = VideoWithScenes(*library, folders);
    library->BuildSceneList(video, -1);
    library->SetViewMode(-2);
    library->SetSelected(MakeVideoSceneId(video, 0), 1);
    library->SetSelected(MakeVideoSceneId(video, 2), 1);
    EXPECT_EQ(library->IsSelected(MakeVideoSceneId(video, 1)), 0);
    MediaCell* cell = library->GetFirstSelected();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->id, MakeVideoSceneId(video, 0));
    cell = library->GetNextSelected(cell);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->id, MakeVideoSceneId(video, 2));
    EXPECT_FALSE(library->GetNextSelected(cell));

    library->SetViewMode(0);
    library->SetSelected(2, 1);
    library->SetSelected(-1, 1);
    cell = library->GetFirstSelected();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->id, 2);
    EXPECT_FALSE(library->GetNextSelected(cell));
    EXPECT_EQ(library->GetMediaKind(MakeVideoSceneId(video, 0)), eMediaVideoScene);
    EXPECT_EQ(library->GetMediaKind(video), eMediaVideo);
    EXPECT_EQ(library->GetMediaKind(99), 255);
    EXPECT_STREQ(library->GetMediaPath(MakeVideoSceneId(video, 1)), folders.root.Path("clip.mpg").c_str());
}

// The walk over the selected media follows a sort only while its order holds: after the order is
// reset (the views list the current list afresh) it goes in the list's order again, and after a
// change of the view it walks the new list, whose media the old sorted list does not hold.
TEST(MediaLibraryOperations, TheWalkFollowsASortOnlyWhileItsOrderHolds)
{
    CLibraryFolders folders;
    auto library = LibraryOf(folders, 3);
    MediaId video = VideoWithScenes(*library, folders);
    library->SetViewMode(0);
    library->SetSelected(0, 1);
    library->SetSelected(2, 1);
    const auto walk = [&] {
        std::vector<MediaId> ids;
        for (MediaCell* cell = library->GetFirstSelected(); cell; cell = library->GetNextSelected(cell))
            ids.push_back(cell->id);
        return ids;
    };
    ASSERT_EQ(library->SortCurrentList(CMediaLibrary::eSortByName, nullptr, 0, -1, 1), 1);
    EXPECT_EQ(walk(), (std::vector<MediaId>{2, 0})) << "by name, descending";
    library->ResetCurrentOrder();
    EXPECT_EQ(library->GetCurrentOrder(), 0);
    EXPECT_EQ(walk(), (std::vector<MediaId>{0, 2}));

    ASSERT_EQ(library->SortCurrentList(CMediaLibrary::eSortByName, nullptr, 0, -1, 1), 1);
    library->BuildSceneList(video, -1);
    library->SetViewMode(-2);
    EXPECT_EQ(library->GetCurrentOrder(), 0) << "another list is shown";
    library->SetSelected(MakeVideoSceneId(video, 1), 1);
    EXPECT_EQ(walk(), (std::vector<MediaId>{MakeVideoSceneId(video, 1)}));
}

// Splitting a scene makes a new, selected scene after it; merging joins scenes again.
TEST(MediaLibraryOperations, SplitAndMergeScenes)
{
    CLibraryFolders folders;
    auto library = LibraryOf(folders, 0);
    MediaId video = VideoWithScenes(*library, folders);
    MediaId made = library->SplitScene(MakeVideoSceneId(video, 1), 500);
    ASSERT_EQ(made, MakeVideoSceneId(video, 2));
    EXPECT_EQ(library->IsSelected(made), 1);
    auto item = library->CreateMediaItem(made);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->fileInfo.rangeStart, 1500);
    EXPECT_EQ(item->fileInfo.rangeLength, 1500);
    EXPECT_EQ(library->SplitScene(MakeVideoSceneId(video, 1), 5000), -1);
    EXPECT_EQ(library->MergeScenes(MakeVideoSceneId(video, 1), 2), 1);
    CSceneManager& scenes = *library->GetSceneManager(0);
    scenes.OpenMedia(video);
    EXPECT_EQ(scenes.GetSceneCount(-1), 3);
    EXPECT_EQ(scenes.GetScene(-1, 1, false)->length, 2000);
}

// Node settings mark the library dirty only when they change; grouping the root by a field leaves
// the collection; the current node's field reads as the age under age grouping.
TEST(MediaLibraryOperations, NodeSettingsAndGrouping)
{
    CLibraryFolders folders;
    auto library = LibraryOf(folders, 3);
    library->SetNodeLayout(library->GetMediaTree()->GetNodeLayout());
    EXPECT_FALSE(library->IsDirty());
    library->SetNodeLayout(3);
    EXPECT_TRUE(library->IsDirty());
    EXPECT_EQ(library->GetMediaTree()->GetNodeLayout(), 3);

    library->GroupNodeBy(0, kPropertyTaken);
    CMediaTree& tree = *library->GetMediaTree();
    EXPECT_EQ(tree.GetCurrentCollection(), -1);
    EXPECT_EQ(tree.GetRoot()->childCount, 3);
    EXPECT_EQ(CheckMediaTree(tree, true), "");
    library->SetViewMode(tree.GetRoot()->firstChild);
    EXPECT_EQ(library->GetCurrentNodeField(), kPropertyTaken);
    SYSTEMTIME birth{};
    birth.wYear = 2000;
    birth.wMonth = 5;
    birth.wDay = 20;
    auto person = std::make_unique<CAgeEntry>();
    std::snprintf(person->name, sizeof person->name, "Ann");
    person->birthDate = birth;
    ASSERT_EQ(library->GetAgeList()->entries.Put(person.release()), 0);
    library->SetAgePerson(0);
    EXPECT_EQ(library->GetCurrentNodeField(), kPropertyAge);
    library->SetViewMode(-1);
    EXPECT_EQ(library->GetCurrentNodeField(), -1);
}
