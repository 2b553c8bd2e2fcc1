// The transition and effect albums over a thumbnail store written as the album tool writes it, their
// drag blocks and the entry writer.

#include "Main/core/image/RasterImage.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/sequence/albums/ResourceAlbum.h"
#include "Platform/base/Profile.h"
#include "tests/sequence/albums/AlbumTestStore.h"
#include "tests/support/BytesStream.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
