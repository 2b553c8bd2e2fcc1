// The transition and effect albums over a thumbnail store written as the album tool writes it, and
// the album view's grid, selection and drag block.

#include "Main/core/image/RasterImage.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/sequence/albums/ResourceAlbumView.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/controls/Menu.h"
#include "tests/support/BytesStream.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// A store of `count` entries "Entry <i>", each with id 100 + i and a picture of grey level i.
void WriteStore(const std::string& path, int count)
{
    CThumbnailStore store(path.c_str(), false, true, kAlbumStorePageBits, false);
    for (int i = 0; i < count; ++i) {
        CResourceAlbumItem item;
        item.picture = CRasterImage::CreateFilled(66, 50, 24, nullptr);
        std::memset(static_cast<CRasterImage*>(item.picture.get())->pixels, i, static_cast<std::size_t>(item.picture->pitch) * 50);
        std::snprintf(item.name, sizeof item.name, "Entry %d", i);
        item.storedIndex = 100 + i;
        ASSERT_EQ(store.Add(&item), i);
    }
    ASSERT_EQ(store.Flush(), 1);
}

std::vector<int> Selected(const CResourceAlbum& album)
{
    std::vector<int> out;
    for (int i = 0; i < album.GetCount(); ++i)
        if (album.IsSelected(i) == 1)
            out.push_back(i);
    return out;
}

} // namespace

// Each slot becomes an entry with the stored name, id and picture; an album without a store, or
// over an empty one, stays empty.
TEST(ResourceAlbum, LoadsEveryStoredEntry)
{
    CTempFolder folder;
    WriteStore(folder.Path("TransRes"), 12);
    CThumbnailStore store(folder.Path("TransRes").c_str(), true, true, kAlbumStorePageBits, true);
    CResourceAlbum album(&store, kAlbumTransitions);
    ASSERT_EQ(album.Load(true), 12);
    for (int i : {0, 5, 11}) {
        const CResourceAlbumItem* item = album.GetItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->storedIndex, 100 + i);
        EXPECT_STREQ(item->name, ("Entry " + std::to_string(i)).c_str());
        ASSERT_NE(item->picture, nullptr);
        EXPECT_EQ(item->picture->width, 66);
        EXPECT_EQ(item->albumKind, kAlbumTransitions);
    }
    EXPECT_EQ(album.GetItem(12), nullptr);
    EXPECT_EQ(album.IsSelected(12), 2);
    album.ReleasePictures();
    EXPECT_EQ(album.GetItem(3)->picture, nullptr);
    album.LoadPictures();
    EXPECT_NE(album.GetItem(3)->picture, nullptr);

    CResourceAlbum none(nullptr, kAlbumEffects);
    EXPECT_EQ(none.Load(true), 0);
    CThumbnailStore empty(folder.Path("Nothing").c_str(), true, true, kAlbumStorePageBits, true);
    CResourceAlbum emptyAlbum(&empty, kAlbumEffects);
    EXPECT_EQ(emptyAlbum.Load(true), 0);
}

// The selected range grows to hold what is selected and is emptied by a clear; checks go to an
// INI key as positions and come back, positions beyond the album ignored.
TEST(ResourceAlbum, SelectionRangeAndCheckedSets)
{
    CTempFolder folder;
    WriteStore(folder.Path("EffectRes"), 8);
    CThumbnailStore store(folder.Path("EffectRes").c_str(), true, true, kAlbumStorePageBits, true);
    CResourceAlbum album(&store, kAlbumEffects);
    album.Load(true);
    int start = -1;
    album.SetSelected(5, true);
    album.SetSelected(2, true);
    EXPECT_EQ(album.GetSelection(&start), 4);
    EXPECT_EQ(start, 2);
    album.SetSelected(5, false);
    EXPECT_EQ(Selected(album), std::vector<int>{2});
    album.SetSelected(-1, false);
    EXPECT_EQ(album.GetSelection(&start), 0);
    EXPECT_TRUE(Selected(album).empty());
    album.SelectAll();
    EXPECT_EQ(album.GetSelectedItems().size(), 8u);

    const std::string cfg = folder.Path("main.cfg");
    WritePrivateProfileString("Enjoy", "EffectNodes", "1,6,9,-3,x", cfg.c_str());
    album.ReadChecked(cfg.c_str(), "Enjoy", "EffectNodes");
    ASSERT_EQ(album.GetCheckedItems().size(), 2u);
    EXPECT_EQ(album.GetCheckedItems()[1]->storedIndex, 106);
    album.RemoveAt(0);
    album.WriteChecked(cfg.c_str(), "Enjoy", "EffectNodes");
    std::string written;
    GetPrivateProfileString("Enjoy", "EffectNodes", "", written, cfg.c_str());
    EXPECT_EQ(written, "0,5,");
    album.UncheckAll();
    album.ReadChecked(cfg.c_str(), "Enjoy", "EffectNodes");
    EXPECT_EQ(album.GetCheckedItems()[1]->storedIndex, 106) << "reading gives back what was written";
}

// A drag block read back is the one written; whatever else arrives under the format is refused
// whole.
TEST(ResourceAlbum, DragBlocks)
{
    SAlbumDragBlock music;
    music.kind = kAlbumMusic;
    music.entries = {{0, 183000, "/home/u/Music/a, b.mp3"}, {1, 5, "/x\nnot carried"}, {2, 40, "/m/c.ogg"}};
    const std::string written = WriteAlbumDragBlock(music);
    EXPECT_EQ(written, "4:183000,/home/u/Music/a, b.mp3\n40,/m/c.ogg\n");
    SAlbumDragBlock read;
    ASSERT_TRUE(ReadAlbumDragBlock(written, &read));
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].path, "/home/u/Music/a, b.mp3");
    EXPECT_EQ(read.entries[1].length, 40u);
    ASSERT_TRUE(ReadAlbumDragBlock("2:0,22,", &read));
    EXPECT_EQ(read.kind, kAlbumEffects);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[1].id, 22);
    EXPECT_EQ(WriteAlbumDragBlock(SAlbumDragBlock{kAlbumTransitions, {}}), "");

    const std::string refused[] = {
        "", "1:", "0:1,", "5:1,", "1", "1;2,", "1:2", "1:2,,", "1:-2,", "1: 2,", "1:2,x", "1:65536,",
        "1:99999999999999999999,", "4:100,\n", "4:100/a\n", "4:100,/a", "4:,/a\n", "4:100,/a\r\n",
        std::string("1:2,\0", 5), std::string("4:100,/a\0b\n", 11), "4:2147483648,/a\n",
        "4:100,/" + std::string(4096, 'a') + "\n", // a path longer than the system opens
    };
    for (const std::string& bytes : refused) {
        read.kind = 9;
        EXPECT_FALSE(ReadAlbumDragBlock(bytes, &read)) << bytes;
        EXPECT_EQ(read.kind, 0) << bytes;
        EXPECT_TRUE(read.entries.empty()) << bytes;
    }
    std::string many = "1:";
    for (std::size_t k = 0; k <= kMaxAlbumDragEntries; ++k)
        many += "1,";
    EXPECT_FALSE(ReadAlbumDragBlock(many, &read));
    EXPECT_TRUE(ReadAlbumDragBlock("4:100,/" + std::string(4095, 'a') + "\n", &read));
}

// The entry writer makes an entry of a picture file: its name up to the first "_" (or the name
// given instead), the number after it as the id, the picture at the asked size in 32 bits; a file
// that is not a picture writes nothing. What it writes reads back as the store reads entries.
TEST(ResourceAlbum, EntryWriterMakesEntriesOfPictureFiles)
{
    CTempFolder folder;
    for (const char* name : {"Fade_12.png", "Plain.png", "Two_parts_7.png", "Dots.in.name_3.png"})
        ASSERT_EQ(std::system(("convert -size 80x60 xc:'#3060a0' " + ShellQuote(folder.Path(name))).c_str()), 0);
    folder.Put("notes.txt", "not a picture");
    struct
    {
        const char* file;
        const char* nameOverride;
        int width, height;
        const char* name;
        int id;
    } cases[] = {
        {"Fade_12.png", "", 66, 50, "Fade", 12},
        {"Plain.png", "", -1, -1, "Plain", 0},
        {"Two_parts_7.png", "", 66, 50, "Two", 0},
        {"Dots.in.name_3.png", "", 66, 50, "Dots.in.name", 3},
        {"Fade_12.png", "Cross fade", 33, 25, "Cross fade", 12},
        {"Fade_12.png", "A name much longer than the thirty-nine bytes of the field", 66, 50,
         "A name much longer than the thirty-nine", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.nameOverride);
        CResourceAlbumItem writer;
        std::snprintf(writer.label, sizeof writer.label, "%s", folder.Path(c.file).c_str());
        std::snprintf(writer.nameOverride, sizeof writer.nameOverride, "%s", c.nameOverride);
        writer.loadWidth = c.width;
        writer.loadHeight = c.height;
        CBytesStream out("");
        const int written = writer.WriteEntry(out.get());
        ASSERT_GT(written, 0);
        const std::string bytes = out.Written();
        EXPECT_EQ(static_cast<std::size_t>(written), bytes.size());
        CBytesStream in(bytes);
        CPictureEntry entry;
        ASSERT_NE(entry.Load(in.get()), 0);
        EXPECT_STREQ(entry.name, c.name);
        EXPECT_EQ(entry.storedIndex, c.id);
        ASSERT_TRUE(entry.picture);
        EXPECT_EQ(entry.picture->width, c.width < 0 ? 80 : c.width);
        EXPECT_EQ(entry.picture->height, c.height < 0 ? 60 : c.height);
        EXPECT_EQ(entry.picture->bpp, 32);
    }
    for (const std::string& path : {folder.Path("notes.txt"), folder.Path("missing.png")}) {
        CResourceAlbumItem writer;
        std::snprintf(writer.label, sizeof writer.label, "%s", path.c_str());
        CBytesStream out("");
        EXPECT_EQ(writer.WriteEntry(out.get()), 0) << path;
        EXPECT_TRUE(out.Written().empty()) << path;
    }
}

namespace {

struct AlbumViewFixture : ::testing::Test
{
    CTempFolder folder;
    std::unique_ptr<CThumbnailStore> store;
    std::unique_ptr<CResourceAlbumView> view;
    CWnd parent;
    std::vector<bool> notices;

    void SetUp() override
    {
        TestResources();
        WriteStore(folder.Path("TransRes"), 30);
        store = std::make_unique<CThumbnailStore>(folder.Path("TransRes").c_str(), true, true, kAlbumStorePageBits, true);
        view = std::make_unique<CResourceAlbumView>(store.get(), kAlbumTransitions);
        view->Album().Load(true);
        view->onSelection = [this](bool any) { notices.push_back(any); };
        parent.Create("", WS_POPUP, RECT{0, 0, 420, 260}, nullptr);
        ASSERT_TRUE(view->Create(&parent, RECT{0, 0, 400, 240}));
        view->MoveWindow(0, 0, 400, 240);
    }
    void TearDown() override
    {
        view.reset();
        parent.DestroyWindow();
    }
    POINT PictureCentre(int i) const
    {
        const CResourceAlbumItem* item = view->Album().GetItem(i);
        return POINT{(item->cellRect.left + item->cellRect.right) / 2, item->cellRect.top + 4 + 25};
    }
    void Click(POINT p, WPARAM keys = 0)
    {
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
        view->SendMessage(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
    }
};

} // namespace

// The grid fills the width with whole cells and spreads the rest into the gaps; every visible
// entry's picture hits itself and the label and gaps hit nothing.
TEST_F(AlbumViewFixture, GridAndHitTest)
{
    const CResourceAlbum& a = view->Album();
    ASSERT_GE(a.columns, 1);
    EXPECT_EQ(a.columns, (400 - 5) / (a.cellWidth + 5));
    EXPECT_LE(a.columns * (a.cellWidth + a.gapX) + a.gapX - 1, 400) << "the grid fits the width";
    for (int k = 0; k < a.visibleCount; ++k) {
        const int i = a.firstVisible + k;
        const CResourceAlbumItem* item = a.GetItem(i);
        if (item->cellRect.top + 4 + a.pictureHeight > 240)
            continue;
        EXPECT_EQ(view->HitTest(PictureCentre(i)), i);
        EXPECT_EQ(view->HitTest(POINT{PictureCentre(i).x, item->cellRect.top + 4 + a.pictureHeight + 2}), -1) << "label";
    }
    EXPECT_EQ(view->HitTest(POINT{1, 1}), -1);
}

// A click selects one entry; Ctrl adds; a press on a selected entry keeps the others (for a drag of
// all of them); Shift selects from the focus; empty space clears. Each change is told.
TEST_F(AlbumViewFixture, ClicksSelect)
{
    Click(PictureCentre(1));
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{1});
    Click(PictureCentre(3), MK_CONTROL);
    EXPECT_EQ(Selected(view->Album()), (std::vector<int>{1, 3}));
    EXPECT_EQ(view->GetSelectedBlock(), "1:101,103,");
    Click(PictureCentre(1));
    EXPECT_EQ(Selected(view->Album()), (std::vector<int>{1, 3})) << "pressing a selected entry keeps the others";
    Click(PictureCentre(3), MK_CONTROL);
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{1});
    Click(PictureCentre(4), MK_SHIFT);
    EXPECT_EQ(Selected(view->Album()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(view->Focus(), 4);
    Click(POINT{2, 2});
    EXPECT_TRUE(Selected(view->Album()).empty());
    EXPECT_EQ(view->Focus(), -1);
    EXPECT_EQ(view->GetSelectedBlock(), "");
    EXPECT_EQ(notices, (std::vector<bool>{true, true, true, true, true, false, false})) << "the press and the end of its band";
}

// A band from empty space selects what it meets; Ctrl+A everything; End and Home scroll to the
// ends; SelectOnly brings an entry into view.
TEST_F(AlbumViewFixture, BandKeysAndScrolling)
{
    const CResourceAlbum& a = view->Album();
    const POINT from{1, 1};
    const POINT to = PictureCentre(1);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    EXPECT_EQ(Selected(a), (std::vector<int>{0, 1}));
    EXPECT_EQ(view->Focus(), 0);

    view->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_GT(view->ScrollPosition(), 0);
    EXPECT_EQ(a.firstVisible + a.visibleCount, a.GetCount()) << "the last entry shows";
    view->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(view->ScrollPosition(), 0);
    view->SelectOnly(29);
    EXPECT_EQ(Selected(a), std::vector<int>{29});
    EXPECT_GE(29, a.firstVisible);
    EXPECT_LT(29, a.firstVisible + a.visibleCount);
}

// The right button on an entry makes it the selection alone and opens the album's menu, whose row
// activates it; without an activation the row is greyed and choosing it does nothing. Empty space
// opens no menu.
TEST_F(AlbumViewFixture, ContextMenuActivatesTheEntry)
{
    std::string error;
    HLANGMODULE module = LoadLanguageModule(TAVELOR_DATA "/Resource0.lang", &error);
    ASSERT_NE(module, nullptr) << error;
    TestResources().languageModule = module;
    std::vector<int> activated;
    int menus = 0;
    bool greyed = false; // Return left the menu open
    const auto rightClick = [this, &menus, &greyed](POINT p, bool choose) {
        menus = -1;
        greyed = false;
        QTimer::singleShot(0, [&menus, &greyed, choose] {
            menus = static_cast<int>(CMenu::TrackedPopupWindows().size());
            if (menus > 0 && choose) {
                CMenu::TrackedPopupWindows().at(0)->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
                CMenu::TrackedPopupWindows().at(0)->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
            }
            // A greyed row leaves the menu open: the next turn of its loop closes it.
            if (menus > 0)
                QTimer::singleShot(0, [&greyed, choose] {
                    if (!CMenu::TrackedPopupWindows().empty()) {
                        greyed = choose;
                        CMenu::TrackedPopupWindows().at(0)->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
                    }
                });
        });
        view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
        // Without a menu the timer has not run yet.
        QCoreApplication::processEvents();
        return menus;
    };
    Click(PictureCentre(1));
    Click(PictureCentre(3), MK_CONTROL);

    view->onActivate = [&activated](CResourceAlbumItem* entry) { activated.push_back(entry->storedIndex); };
    EXPECT_EQ(rightClick(PictureCentre(5), true), 1);
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{5});
    EXPECT_EQ(view->Focus(), 5);
    EXPECT_EQ(activated, std::vector<int>{105});
    EXPECT_FALSE(greyed);
    EXPECT_EQ(notices.back(), true);

    view->onActivate = nullptr;
    EXPECT_EQ(rightClick(PictureCentre(2), true), 1);
    EXPECT_TRUE(greyed);
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{2});
    EXPECT_EQ(rightClick(POINT{2, 2}, false), 0) << "no entry, no menu";
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{2}) << "and the selection stays";

    TestResources().languageModule = nullptr;
    FreeLanguageModule(module);
    EXPECT_EQ(activated, std::vector<int>{105});
}
