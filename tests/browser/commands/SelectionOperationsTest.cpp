#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Platform/devices/RemovableMounts.h"
#include "Platform/shell/ShellOpen.h"
#include "tests/browser/commands/SelectionCommandsFixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> g_opened;

} // namespace

TEST_F(SelectionCommandsTest, BatchRenameNumbersTheSelectionAfterCheckingEveryName)
{
    const MediaId a = AddFile("a.jpg"), b = AddFile("b.png"), c = AddFile("sub/c.JPG"), d = AddFile("d.jpg");
    auto list = List({a, b, c, d}, "***.");
    EXPECT_EQ(list->BatchRename("Trip?", '?', 7, 2, 0), 1);
    EXPECT_EQ(PathOf(a), media + "/Trip07.jpg");
    EXPECT_EQ(PathOf(b), media + "/Trip08.png");
    EXPECT_EQ(PathOf(c), media + "/sub/Trip09.JPG");
    EXPECT_EQ(PathOf(d), media + "/d.jpg") << "an unselected media keeps its name";
    for (MediaId id : {a, b, c})
        EXPECT_TRUE(PathExists(PathOf(id).c_str()));
    EXPECT_FALSE(PathExists((media + "/a.jpg").c_str()));

    // Without a placeholder several files cannot be named: nothing happens, no message.
    EXPECT_EQ(list->BatchRename("Same", '?', 1, 1, 1), 0);
    EXPECT_EQ(PathOf(a), media + "/Trip07.jpg");
    std::string title;
    library->GetFieldText(a, kPropertyTitle, 0, title);
    EXPECT_EQ(title, "") << "no title without a renaming";
    EXPECT_TRUE(s_messages.empty());

    // One file takes the pattern and its own extension; its title with the set-title flag.
    auto one = List({a, b, c, d}, "...*");
    EXPECT_EQ(one->BatchRename("Holiday", '?', 0, 1, 1), 1);
    EXPECT_EQ(PathOf(d), media + "/Holiday.jpg");
    library->GetFieldText(d, kPropertyTitle, 0, title);
    EXPECT_EQ(title, "Holiday");
}

TEST_F(SelectionCommandsTest, BatchRenameMovesNothingWhenOneNameIsTaken)
{
    const MediaId a = AddFile("a.jpg"), b = AddFile("b.jpg"), taken = AddFile("x2.jpg");
    auto list = List({a, b, taken}, "**.");
    // The second new name, x2.jpg, is a media of the library.
    EXPECT_EQ(list->BatchRename("x?", '?', 1, 1, 1), 0);
    EXPECT_EQ(PathOf(a), media + "/a.jpg");
    EXPECT_EQ(PathOf(b), media + "/b.jpg");
    ASSERT_EQ(s_messages.size(), 1u);
    std::string title;
    library->GetFieldText(a, kPropertyTitle, 0, title);
    EXPECT_EQ(title, "") << "titles wait for a check that passed";

    // A file outside the library is never written over either.
    std::ofstream(media + "/y1.jpg") << "someone else's";
    EXPECT_EQ(list->BatchRename("y?", '?', 1, 1, 0), 0);
    EXPECT_EQ(PathOf(a), media + "/a.jpg");
    EXPECT_EQ(ReadAll(media + "/y1.jpg"), "someone else's");
}

TEST_F(SelectionCommandsTest, RestoreOriginalsSwitchesOnlyFixedPicturesWithAFreeOriginal)
{
    const MediaId fixed = AddFile("IMG_fixed.jpg"), twice = AddFile("IMG2_fixed_fixed.jpg");
    const MediaId held = AddFile("KEPT_fixed.jpg"), keptOriginal = AddFile("KEPT.jpg");
    const MediaId noOriginal = AddFile("LONE_fixed.jpg"), video = AddFile("CLIP_fixed.mpg", 1);
    std::ofstream(media + "/IMG.jpg") << "original";
    std::ofstream(media + "/IMG2_fixed.jpg") << "original";
    std::ofstream(media + "/CLIP.mpg") << "original";
    auto list = List({fixed, twice, held, keptOriginal, noOriginal, video}, "***.**");
    int changed = 0;
    EXPECT_EQ(list->RestoreOriginals(&changed), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(PathOf(fixed), media + "/IMG.jpg");
    EXPECT_TRUE(PathExists((media + "/IMG_fixed.jpg").c_str())) << "the fixed file stays on the disk";
    EXPECT_EQ(PathOf(twice), media + "/IMG2_fixed_fixed.jpg");
    EXPECT_EQ(PathOf(held), media + "/KEPT_fixed.jpg") << "its original is a media of its own";
    EXPECT_EQ(PathOf(noOriginal), media + "/LONE_fixed.jpg");
    EXPECT_EQ(PathOf(video), media + "/CLIP_fixed.mpg") << "only pictures";
}

TEST_F(SelectionCommandsTest, SendToARemovableDiskCopiesUnderFreeNames)
{
    const std::string stick = folders.root.Path("stick");
    CreateFolder(stick.c_str());
    const std::vector<SRemovableMount> mounts = {{stick, "Cam"}};
    SetRemovableMountsForTesting(&mounts);
    g_opened.clear();
    const ShellOpenHook previous = SetShellOpenHook([](const char* path) {
        g_opened.push_back(path);
        return 1;
    });
    const MediaId a = AddFile("one/a.jpg", 0, "first"), b = AddFile("two/a.jpg", 0, "second");
    const MediaId c = AddFile("odd name*?.jpg", 0, "third");
    auto list = List({a, b, c}, "***");
    // The menu lists the disk; its command carries the entry's index.
    list->BuildContextMenu(0, 0, 0);
    ASSERT_EQ(list->SendToDestinations().size(), 1u);
    EXPECT_EQ(list->SendToDestination(1, nullptr), 0) << "an index out of range does nothing";
    EXPECT_EQ(list->SendToDestination(0, nullptr), 3);
    EXPECT_EQ(ReadAll(stick + "/a.jpg"), "first");
    EXPECT_EQ(ReadAll(stick + "/a(1).jpg"), "second");
    EXPECT_EQ(ReadAll(stick + "/odd name*?.jpg"), "third");
    for (const auto& [source, copy] : {std::pair{PathOf(a), stick + "/a.jpg"}, {PathOf(b), stick + "/a(1).jpg"}}) {
        int status = -1;
        RunCommand("cmp -s " + ShellQuote(source) + " " + ShellQuote(copy), &status);
        EXPECT_EQ(status, 0) << copy;
    }
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], stick + "/") << "the folder copied into is opened";

    // With an event name the copies go into a folder of that name.
    const int event = g_fieldRoles[kRoleEvent];
    ASSERT_GE(event, 0);
    const int tag = library->AddTag(event, CTagTable::kNone, CTagTable::kNone, "Lake/Trip");
    ASSERT_GE(tag, 0);
    library->SetFieldValue(b, event, tag, nullptr);
    std::string eventText;
    library->GetFieldText(b, event, 0, eventText);
    ASSERT_EQ(eventText, "Lake/Trip");
    auto second = List({a, b}, "**");
    second->BuildContextMenu(0, 0, 0);
    EXPECT_EQ(second->SendToDestination(0, nullptr), 2);
    EXPECT_EQ(ReadAll(stick + "/Lake-Trip/a.jpg"), "first");
    EXPECT_EQ(ReadAll(stick + "/Lake-Trip/a(1).jpg"), "second");

    SetShellOpenHook(previous);
    SetRemovableMountsForTesting(nullptr);
}

// Hiding, unhiding and the other operations take the selected media; hidden media that the list
// does not show leave the selection.
TEST_F(SelectionCommandsTest, HideRemoveAndResetFieldsWorkOnTheSelection)
{
    const MediaId a = AddFile("a.jpg"), b = AddFile("b.jpg"), c = AddFile("c.jpg");
    auto list = List({a, b, c}, "*.*");
    EXPECT_EQ(list->HideSelected(1, nullptr), 1);
    EXPECT_TRUE(library->IsHidden(a));
    EXPECT_FALSE(library->IsHidden(b));
    EXPECT_TRUE(library->IsHidden(c));
    // Hidden media not shown are not selected: no later command acts on them unseen.
    for (MediaId id : {a, b, c})
        EXPECT_EQ(library->IsSelected(id), 0) << id;
    auto shown = List({a, b, c}, "*.*");
    EXPECT_EQ(shown->HideSelected(0, nullptr), 1);
    EXPECT_FALSE(library->IsHidden(a));
    auto none = List({a, b, c}, "...");
    EXPECT_EQ(none->HideSelected(1, nullptr), 0);
    EXPECT_EQ(none->RotateSelected(0), 0);
}
