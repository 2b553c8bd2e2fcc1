#include "Main/browser/commands/SelectionMenu.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Platform/devices/RemovableMounts.h"
#include "tests/browser/commands/SelectionCommandsFixture.h"

namespace {

// The enabled state of each command, "1" or "0", "-" when the menu lacks it.
std::string States(const SSelectionMenu& menu, std::initializer_list<int> commands)
{
    std::string s;
    for (int command : commands) {
        const CGraphMenuItem* item = menu.Find(command);
        s += item ? (item->enabled ? '1' : '0') : '-';
    }
    return s;
}

} // namespace

TEST_F(SelectionCommandsTest, MenuRowsFollowWhatIsSelected)
{
    const MediaId jpeg = AddFile("a.jpg"), png = AddFile("b.png"), png2 = AddFile("c.png");
    const MediaId song = AddFile("d.mp3", 2), clip = AddFile("e.mpg", 1);
    const std::vector<MediaId> all = {jpeg, png, png2, song, clip};
    const std::vector<SRemovableMount> none;
    SetRemovableMountsForTesting(&none);
    struct SCase
    {
        const char* marks;
        int otherMedia;
        // rotate right, rotate left, slideshow, storyboard, print, wallpaper, video scenes, open in editor
        const char* states;
    } cases[] = {
        {"*....", 0, "11111-1-"}, {".*...", 0, "00111-1-"}, {".**..", 0, "11111-1-"},
        {"...*.", 1, "00000000"}, {"....*", 1, "00011101"}, {"...**", 1, "00011000"},
    };
    // Commands: 2032 2033 2028 2024 2035 2040 2037 2030; the picture variant has no 2040 and 2030.
    for (const SCase& c : cases) {
        auto list = List(all, c.marks);
        auto menu = list->BuildContextMenu(c.otherMedia, 0, 0);
        ASSERT_TRUE(menu) << c.marks;
        EXPECT_EQ(States(*menu, {2032, 2033, 2028, 2024, 2035, 2040, 2037, 2030}), c.states) << c.marks;
        EXPECT_EQ(States(*menu, {2036}), "0") << "no removable disk: the send-to row is grey";
        EXPECT_EQ(States(*menu, {2029, 2025, 2046, 2039}), "1111") << c.marks;
    }
    SetRemovableMountsForTesting(nullptr);
    EXPECT_FALSE(List(all, ".....")->BuildContextMenu(0, 0, 0)) << "no menu without a selection";
}

// Fix Picture works on the first selected picture however many are selected, as edit mode does;
// only in fix mode is it grey.
TEST_F(SelectionCommandsTest, FixPictureIsGreyOnlyInFixMode)
{
    const MediaId a = AddFile("a.jpg"), b = AddFile("b.jpg"), c = AddFile("c.png");
    const std::vector<MediaId> all = {a, b, c};
    for (const char* marks : {"*..", "**.", "***"}) {
        EXPECT_EQ(States(*List(all, marks)->BuildContextMenu(0, 0, 0), {2031}), "1") << marks;
        EXPECT_EQ(States(*List(all, marks)->BuildContextMenu(0, 1, 0), {2031}), "0") << marks;
    }
}

// The information panel's rows: tags, details, camera and music can all be chosen, the left
// pane's current panel marked (the tips' row while the tips show); fix mode has no such rows.
TEST_F(SelectionCommandsTest, InformationPanelRowsMarkTheCurrentPanel)
{
    const MediaId a = AddFile("a.jpg");
    auto list = List({a}, "*");
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        auto menu = list->BuildContextMenu(0, 0, mode);
        ASSERT_TRUE(menu);
        EXPECT_EQ(States(*menu, {2073, 2074, 2075, 2076, 2077}), "11111");
        for (int command = 2073; command <= 2077; ++command)
            EXPECT_EQ(menu->Find(command)->checked != 0, command == 2073 + mode) << command;
    }
    EXPECT_EQ(States(*list->BuildContextMenu(0, 1, 2), {2073, 2075}), "--");
}

TEST_F(SelectionCommandsTest, HiddenFirstItemOffersShowAgainAndDisksAreListed)
{
    const MediaId a = AddFile("a.jpg"), b = AddFile("b.jpg");
    library->SetHidden(&a, 1, 1);
    const std::vector<SRemovableMount> mounts = {{"/media/u/CAM", "Cam"}, {"/media/u/disk", ""}};
    SetRemovableMountsForTesting(&mounts);
    auto list = List({a, b}, "**");
    auto menu = list->BuildContextMenu(0, 0, 0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(States(*menu, {2046, 2047}), "-1");
    ASSERT_TRUE(menu->Find(2124) && menu->Find(2125));
    EXPECT_EQ(menu->Find(2124)->text, "Cam (/media/u/CAM)");
    EXPECT_EQ(menu->Find(2125)->text, "(/media/u/disk)");
    EXPECT_EQ(list->SendToDestinations(), (std::vector<std::string>{"/media/u/CAM", "/media/u/disk"}));
    EXPECT_EQ(list->DiscEntryIndex(), -1);
    SetRemovableMountsForTesting(nullptr);
}

TEST_F(SelectionCommandsTest, TagSubmenusAreCappedAndTheirCommandsAssignAndClear)
{
    // 25 fields that take tags from menus, the first with 60 tags, the others with two.
    std::vector<int> fields;
    for (int f = 0; f < 25; ++f) {
        const int field = library->AddField(("Field" + std::to_string(f)).c_str(), 0x20, -1);
        ASSERT_GE(field, 0);
        fields.push_back(field);
        for (int t = 0; t < (f == 0 ? 60 : 2); ++t)
            ASSERT_GE(library->AddTag(field, CTagTable::kNone, CTagTable::kNone, ("T" + std::to_string(t)).c_str()), 0);
    }
    const MediaId a = AddFile("a.jpg"), b = AddFile("b.jpg"), c = AddFile("c.jpg"), d = AddFile("d.jpg");
    auto list = List({a, b, c, d}, "***.");
    auto menu = list->BuildContextMenu(0, 0, 0);
    ASSERT_TRUE(menu);
    const std::vector<int>& menuFields = list->TagMenuFields();
    EXPECT_EQ(menuFields.size(), 20u) << "at most 20 field submenus";
    const auto at = std::find(menuFields.begin(), menuFields.end(), fields[0]);
    ASSERT_NE(at, menuFields.end());
    const int k = static_cast<int>(at - menuFields.begin());
    EXPECT_TRUE(menu->Find(3024 + 50 * k + 49)) << "tag 49 is listed";
    const CGraphMenuItem* fieldRow = menu->Find(2995 + k);
    ASSERT_TRUE(fieldRow && fieldRow->submenu);
    EXPECT_EQ(fieldRow->submenu->ItemList().size(), 50u) << "a field of 60 tags lists its first 50";

    // The add-tag command gives tag 3 of that field to every selected media.
    EXPECT_EQ(list->OnTagMenuCommand(static_cast<unsigned>(3024 + 50 * k + 3)), 1);
    const CMediaTable* table = library->GetMediaTable();
    for (MediaId id : {a, b, c})
        EXPECT_EQ(table->GetValue(id, fields[0]) & 0xFFFF, 3);
    EXPECT_EQ(table->GetValue(d, fields[0]) & 0xFFFF, 0xFFFF);
    EXPECT_EQ(host.changedFields.back(), fields[0]);

    // c gets another tag of the field; the three share tag 3 and it is listed once.
    library->SetFieldValue(c, fields[0], 7, nullptr);
    menu = list->BuildContextMenu(0, 0, 0);
    const std::vector<int>& keys = list->RemoveTagKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), fields[0] << 16 | 3), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), fields[0] << 16 | 7), 1);
    const int entry = static_cast<int>(std::find(keys.begin(), keys.end(), fields[0] << 16 | 3) - keys.begin());
    // Removing tag 3 clears it where it is, and leaves c's tag 7.
    EXPECT_EQ(list->OnTagMenuCommand(static_cast<unsigned>(4024 + entry)), 1);
    EXPECT_EQ(table->GetValue(a, fields[0]) & 0xFFFF, 0xFFFF);
    EXPECT_EQ(table->GetValue(b, fields[0]) & 0xFFFF, 0xFFFF);
    EXPECT_EQ(table->GetValue(c, fields[0]) & 0xFFFF, 7);
    // An entry the menu did not make changes nothing but still shows the selection.
    const int shown = host.panesShown;
    EXPECT_EQ(list->OnTagMenuCommand(5000), 1);
    EXPECT_EQ(host.panesShown, shown + 1);
    EXPECT_EQ(list->OnTagMenuCommand(5024), 0);
}
