#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/mediafiles/IconSet.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One stored entry as the icon-set tools write it; nameLength overrides the name's own length
// (with its NUL) to make damaged entries, and cutAfter ends the record early.
struct SStoredEntry
{
    int storedIndex;
    std::string name;
    int nameLength = -1;
    int cutAfter = -1;
    bool picture = true;
};

// The bytes of one entry as the icon-set tools write it.
std::string EntryBytes(const SStoredEntry& entry)
{
    CMemoryStream bytes(nullptr, 0);
    CRasterImage picture(2, 2, 24);
    std::memset(picture.pixels, entry.storedIndex & 0xFF, static_cast<size_t>(picture.size));
    WriteImageRecordToStream(entry.picture ? &picture : nullptr, &bytes);
    if (entry.picture) {
        const int length = entry.nameLength >= 0 ? entry.nameLength : static_cast<int>(entry.name.size()) + 1;
        bytes.WriteU16(static_cast<std::uint16_t>(length));
        std::string name = entry.name;
        name.resize(static_cast<size_t>(length), '\0');
        bytes.Write(name.data(), length);
        bytes.WriteI32(entry.storedIndex);
        bytes.WriteI32(static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.storedIndex) * 10u));
        bytes.WriteI32(-entry.storedIndex);
    }
    void* block = nullptr;
    const int size = bytes.GetBuffer(&block);
    const int kept = entry.cutAfter >= 0 && entry.cutAfter < size ? entry.cutAfter : size;
    return std::string(static_cast<const char*>(block), static_cast<size_t>(kept));
}

// A shipped icon set: one read-only page file "<name>.tlb" of a 256-byte header (the count in its
// last four bytes), the entry count, 1024 four-byte block offsets, then the blocks.
std::string MakeSet(const CTempFolder& folder, const char* name, const std::vector<SStoredEntry>& entries)
{
    constexpr std::size_t kTable = 260;
    constexpr std::size_t kSlots = 1024;
    std::string file(kTable + 4 * kSlots, '\0');
    std::memcpy(file.data(), "Solvarin Thumbnail File .002", 28);
    auto put32 = [&file](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>(value >> (8 * i));
    };
    put32(252, static_cast<std::uint32_t>(entries.size()));
    put32(256, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        put32(kTable + 4 * i, static_cast<std::uint32_t>(file.size()));
        file += EntryBytes(entries[i]);
    }
    folder.Put(std::string(name) + ".tlb", file);
    return folder.Path(name);
}

// "index:name" per slot, "-" for an empty one.
std::string Describe(const CPictureEntryArray& set)
{
    std::string text;
    for (int i = 0; i < set.usedCount; ++i) {
        const CPictureEntry* entry = set.At(i);
        text += (i ? " " : "") + (entry ? std::to_string(entry->storedIndex) + ":" + entry->name : std::string("-"));
    }
    return text;
}

} // namespace

// Entries are placed by their stored indexes: at their index in a by-slot set (gaps stay empty),
// in ascending order without gaps otherwise; the values come along.
TEST(IconSet, ArrangedByStoredIndex)
{
    CTempFolder folder;
    std::string path = MakeSet(folder, "Field", {{5, "five"}, {0, "zero"}, {2, "two"}});
    auto bySlot = LoadIconSetFile(path.c_str(), true);
    EXPECT_EQ(Describe(*bySlot), "0:zero - 2:two - - 5:five");
    EXPECT_EQ(bySlot->liveCount, 3);
    EXPECT_EQ(bySlot->At(5)->value1, 50);
    EXPECT_EQ(bySlot->At(5)->value2, -5);
    ASSERT_NE(bySlot->At(2)->picture, nullptr);
    EXPECT_EQ(bySlot->At(2)->picture->width, 2);
    // The compact form keeps the indexes that fit its size: 5 does not among three entries.
    auto compact = LoadIconSetFile(path.c_str(), false);
    EXPECT_EQ(Describe(*compact), "0:zero 2:two");
}

// A set whose first two entries share an index keeps file order, whatever the others say; a set
// of one entry, and a missing set, are as read.
TEST(IconSet, FileOrderCases)
{
    CTempFolder folder;
    std::string same = MakeSet(folder, "Same", {{3, "a"}, {3, "b"}, {0, "c"}});
    EXPECT_EQ(Describe(*LoadIconSetFile(same.c_str(), true)), "3:a 3:b 0:c");
    std::string one = MakeSet(folder, "One", {{9, "only"}});
    EXPECT_EQ(Describe(*LoadIconSetFile(one.c_str(), true)), "9:only");
    auto missing = LoadIconSetFile(folder.Path("Missing").c_str(), true);
    EXPECT_EQ(missing->liveCount, 0);
}

// Damaged entries: a name longer than the field is cut and the entry after it still reads; a
// length of 0 is an empty name; an entry without a picture or cut short by the end of its record
// ends the set.
TEST(IconSet, DamagedEntries)
{
    CTempFolder folder;
    std::string longName(100, 'n');
    std::string path = MakeSet(folder, "Damaged",
                               {{0, longName}, {1, "ignored", 0}, {2, "two"}, {3, "x", -1, -1, false}, {4, "after"}});
    auto set = LoadIconSetFile(path.c_str(), false);
    ASSERT_EQ(set->liveCount, 3);
    EXPECT_EQ(std::string(set->At(0)->name), std::string(39, 'n'));
    EXPECT_EQ(std::string(set->At(1)->name), "");
    EXPECT_EQ(std::string(set->At(2)->name), "two");

    std::string cut = MakeSet(folder, "Cut", {{0, "whole"}, {1, "cut", -1, 26 + 2 + 2}});
    auto shortSet = LoadIconSetFile(cut.c_str(), false);
    EXPECT_EQ(Describe(*shortSet), "0:whole");
}

// Stored indexes out of bounds never size the set: a negative one and a huge one are dropped in a
// by-slot set, and two entries of one index leave the later one.
TEST(IconSet, StoredIndexBounded)
{
    CTempFolder folder;
    std::string path = MakeSet(folder, "Wild", {{1, "one"}, {-4, "negative"}, {0x7FFFFFFF, "huge"}, {1, "again"},
                                                {kMaxIconSlot, "last"}});
    auto set = LoadIconSetFile(path.c_str(), true);
    EXPECT_EQ(set->liveCount, 2);
    EXPECT_EQ(set->usedCount, kMaxIconSlot + 1);
    EXPECT_EQ(std::string(set->At(1)->name), "again");
    EXPECT_EQ(std::string(set->At(kMaxIconSlot)->name), "last");
}

// Entries delete their pictures, also through derived classes (the audio-album entries).
TEST(IconSet, EntriesOwnTheirPictures)
{
    struct SAlbumEntry : CPictureEntry
    {
        using CPictureEntry::CPictureEntry;
        std::string title = std::string(40, 'x');
    };
    CPictureEntryArray entries(2, true);
    entries.Put(new SAlbumEntry(std::make_unique<CRasterImage>(4, 4, 24)));
    entries.Put(new CPictureEntry(std::make_unique<CRasterImage>(2, 2, 8)));
    entries.Put(new CPictureEntry());
    CMemoryStream out(nullptr, 0);
    EXPECT_EQ(entries.At(0)->Save(&out), 0);
    void* written = nullptr;
    EXPECT_EQ(out.GetBuffer(&written), 0);
    entries.DeletePictures();
    EXPECT_EQ(entries.liveCount, 0);
}
