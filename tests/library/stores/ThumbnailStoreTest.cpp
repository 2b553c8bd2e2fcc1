#include "Main/core/io/ByteStream.h"
#include "Main/core/util/MyError.h"
#include "Main/library/stores/ThumbnailFile.h"
#include "Main/library/stores/ThumbnailItem.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/NamedMutex.h"
#include "tests/support/BlobThumbnail.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDataStart = 260 + 512 * 12;

// An item whose reader throws, as a damaged picture record may.
class CThrowingItem : public IThumbnailItem
{
public:
    virtual ~CThrowingItem() = default;
    int ReadThumbnail(CByteStream*) override { throw EMyFileFormatError(); }
    int WriteThumbnail(CByteStream*) override { return 0; }
};

std::string Thumb(int i)
{
    return "thumbnail " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '*');
}

// The bytes read back for a number, or "<none>" with the store's answer.
std::string Read(CThumbnailStore& store, int number)
{
    CBlobThumbnail item;
    int result = store.Get(number, &item);
    return result > 0 ? item.data : "<none " + std::to_string(result) + ">";
}

std::int32_t I32At(const std::string& bytes, std::size_t at)
{
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void PutI32(std::string& bytes, std::size_t at, std::int32_t v)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4, '\0');
    std::memcpy(bytes.data() + at, &v, 4);
}

// A page file as a writer would make it: magic, count, a 512-entry table and the blocks.
std::string MakePage(const std::vector<std::string>& blocks, int entrySize = 12)
{
    std::string page(256, '\0');
    std::memcpy(page.data(), "Solvarin Thumbnail File .002", 28);
    PutI32(page, 256, static_cast<std::int32_t>(blocks.size()));
    page.resize(260 + 512 * static_cast<std::size_t>(entrySize), '\0');
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::string block(4, '\0');
        PutI32(block, 0, static_cast<std::int32_t>(blocks[i].size()));
        block += blocks[i];
        std::size_t entry = 260 + i * static_cast<std::size_t>(entrySize);
        PutI32(page, entry, static_cast<std::int32_t>(page.size()));
        if (entrySize == 12)
            PutI32(page, entry + 4, static_cast<std::int32_t>(block.size()));
        page += block;
    }
    return page;
}

std::string CountFile(std::uint32_t count, std::uint32_t pages)
{
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, &pages, 4);
    return bytes;
}

// Lowers the largest file size this process may write, as a full disk would stop it.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old;
    void (*m_oldHandler)(int);
};

} // namespace

// A folder-mode store creates page 0 on its first add, spills into page 1 at the 513th and keeps
// every thumbnail, the count and the page count across a flush and a reopen.
TEST(ThumbnailStore, AddsAcrossPagesAndReopens)
{
    CTempFolder dir;
    std::string folder = dir.Path("Thumbnail");
    {
        CThumbnailStore store(folder.c_str(), true, true, 9, false);
        CBlobThumbnail first(Thumb(0));
        bool wasEmpty = false;
        EXPECT_EQ(store.Add(&first, &wasEmpty), 0);
        EXPECT_TRUE(wasEmpty);
        EXPECT_TRUE(std::filesystem::exists(folder + "/thumb00000.tlb"));
        for (int i = 1; i < 513; ++i) {
            CBlobThumbnail item(Thumb(i));
            ASSERT_EQ(store.Add(&item, &wasEmpty), i);
            EXPECT_FALSE(wasEmpty);
        }
        EXPECT_TRUE(std::filesystem::exists(folder + "/thumb00001.tlb"));
        EXPECT_EQ(Read(store, 512), Thumb(512));
        EXPECT_EQ(Read(store, 3), Thumb(3));
        EXPECT_EQ(store.GetCount(), 513);
        EXPECT_EQ(store.GetPageCount(), 2);
        EXPECT_EQ(store.Flush(), 1);
        EXPECT_EQ(CTempFolder::Get(folder + "/thumb.cfg"), CountFile(513, 2));
    }
    // Page 0 as the format says: magic, count 512, entries in adding order behind the table.
    std::string page = CTempFolder::Get(folder + "/thumb00000.tlb");
    ASSERT_GE(page.size(), static_cast<std::size_t>(kDataStart));
    EXPECT_EQ(std::string(page.c_str()), "Solvarin Thumbnail File .002");
    EXPECT_EQ(page.substr(28, 228), std::string(228, '\0'));
    EXPECT_EQ(I32At(page, 256), 512);
    std::int32_t expectedOffset = kDataStart;
    for (int slot = 0; slot < 512; ++slot) {
        SCOPED_TRACE(slot);
        std::int32_t length = 4 + static_cast<std::int32_t>(Thumb(slot).size());
        EXPECT_EQ(I32At(page, 260 + slot * 12), expectedOffset);
        EXPECT_EQ(I32At(page, 264 + slot * 12), length);
        EXPECT_EQ(I32At(page, 268 + slot * 12), 0);
        expectedOffset += length;
    }
    EXPECT_EQ(page.size(), static_cast<std::size_t>(expectedOffset));

    CThumbnailStore reopened(folder.c_str(), true, true, 9, true);
    EXPECT_EQ(reopened.GetCount(), 513);
    EXPECT_EQ(reopened.GetPageCount(), 2);
    for (int i : {0, 1, 255, 511, 512})
        EXPECT_EQ(Read(reopened, i), Thumb(i));
    CBlobThumbnail refused("x");
    EXPECT_EQ(reopened.Add(&refused), -1);
    // Slots past the entries, negative numbers and pages that are not there.
    EXPECT_EQ(Read(reopened, 513), "<none 0>");
    EXPECT_EQ(Read(reopened, -1), "<none -1>");
    EXPECT_EQ(Read(reopened, 77 << 9), "<none 0>");
}

// More pages than the store keeps open: reads in an order that switches page at every step find
// every thumbnail, and a page closed to make room for others has written its table (a removal
// there is seen by another store reading the folder, before any flush).
TEST(ThumbnailStore, ManyPagesReadInAnyOrderAndWrittenWhenClosed)
{
    CTempFolder dir;
    std::string folder = dir.Path("Thumbnail");
    constexpr int kPages = 150;
    CThumbnailStore store(folder.c_str(), true, true, 1, false);
    for (int i = 0; i < 2 * kPages; ++i) {
        CBlobThumbnail item(Thumb(i));
        ASSERT_EQ(store.Add(&item), i);
    }
    ASSERT_EQ(store.GetPageCount(), kPages);
    for (int round = 0; round < 2; ++round)
        for (int step = 0; step < 2 * kPages; ++step) {
            // 7 is prime to the page count: every thumbnail once a round, a page apart at least.
            const int number = (step * 7 * 2 + step / kPages) % (2 * kPages);
            ASSERT_EQ(Read(store, number), Thumb(number)) << "round " << round << ", step " << step;
        }
    store.Remove(1);
    for (int page = 1; page < kPages; ++page)
        ASSERT_EQ(Read(store, 2 * page), Thumb(2 * page));
    CThumbnailStore other(folder.c_str(), true, true, 1, true);
    EXPECT_EQ(Read(other, 1), "<none 0>");
    EXPECT_EQ(Read(other, 0), Thumb(0));
    EXPECT_EQ(Read(store, 1), "<none 0>");
}

// Reading never creates page files, and an item that throws reads as 0.
TEST(ThumbnailStore, ReadingCreatesNothingAndSurvivesItemErrors)
{
    CTempFolder dir;
    std::string folder = dir.Path("Thumbnail");
    CThumbnailStore store(folder.c_str(), true, true, 9, false);
    CBlobThumbnail item("a");
    ASSERT_EQ(store.Add(&item), 0);
    EXPECT_EQ(Read(store, 5 << 9), "<none 0>");
    EXPECT_EQ(Read(store, 0x7FFFFFFF), "<none 0>");
    CThrowingItem throwing;
    EXPECT_EQ(store.Get(0, &throwing), 0);
    EXPECT_EQ(Read(store, 0), "a");
    store.Flush();
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Thumbnail"});
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"thumb.cfg", "thumb00000.tlb"}));
}

// Deleting marks entries; the 50th deletion rewrites the page through its copy, the survivors
// keep their numbers and bytes, freed slots are reused only below the entry count, and a full
// page stays full.
TEST(ThumbnailStore, DeletesCompactAndKeepNumbers)
{
    CTempFolder dir;
    std::string folder = dir.Path("Thumbnail");
    std::string pagePath = folder + "/thumb00000.tlb";
    CThumbnailStore store(folder.c_str(), false, true, 9, false);
    for (int i = 0; i < 100; ++i) {
        CBlobThumbnail item(Thumb(i));
        ASSERT_EQ(store.Add(&item), i);
    }
    store.Flush();
    const auto fullSize = std::filesystem::file_size(pagePath);
    for (int i = 0; i < 49; ++i)
        store.Remove(2 * i);
    store.Remove(0); // already deleted: nothing changes
    EXPECT_EQ(store.GetCount(), 51);
    store.Flush();
    EXPECT_EQ(std::filesystem::file_size(pagePath), fullSize);
    std::string before = CTempFolder::Get(pagePath);
    EXPECT_EQ(I32At(before, 260 + 2 * 12 + 8), 1);

    store.Remove(98); // the 50th
    EXPECT_EQ(store.GetCount(), 50);
    EXPECT_FALSE(std::filesystem::exists(pagePath + "_bck"));
    // The compacted copy carries the table: no flush needed to see it.
    std::string after = CTempFolder::Get(pagePath);
    std::size_t liveBytes = 0;
    for (int i = 1; i < 100; i += 2)
        liveBytes += 4 + Thumb(i).size();
    EXPECT_EQ(after.size(), kDataStart + liveBytes);
    EXPECT_EQ(I32At(after, 256), 100);
    // Deleted entries become free slots that keep their mark.
    EXPECT_EQ(I32At(after, 260 + 2 * 12), 0);
    EXPECT_EQ(I32At(after, 260 + 2 * 12 + 4), 0);
    EXPECT_EQ(I32At(after, 260 + 2 * 12 + 8), 1);
    EXPECT_EQ(I32At(after, 260 + 1 * 12), kDataStart);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Read(store, i), i % 2 ? Thumb(i) : "<none 0>");
    }

    // The freed slots below the entry count are taken first, lowest first, while the page stays
    // open (a reopened page starts without a free hint and appends).
    CBlobThumbnail reuse("reused");
    EXPECT_EQ(store.Add(&reuse), 0);
    EXPECT_EQ(store.Add(&reuse), 2);
    EXPECT_EQ(Read(store, 2), "reused");
    EXPECT_EQ(Read(store, 3), Thumb(3));

    // Fill the page up to its capacity: the remaining 48 freed slots, then slots 100-511.
    for (int i = 0; i < 48 + 412; ++i) {
        CBlobThumbnail item("fill");
        ASSERT_LT(store.Add(&item), 512);
    }
    for (int i = 0; i < 60; ++i)
        store.Remove(100 + i);
    EXPECT_EQ(Read(store, 101), "<none 0>");
    // Compacted, yet all 512 slots are in use: the next thumbnail opens page 1.
    CBlobThumbnail next("next");
    EXPECT_EQ(store.Add(&next), 512);
    EXPECT_EQ(store.GetPageCount(), 2);
}

// "The store was empty" comes from its count: after a compaction a non-empty store hands out
// number 0 again, and that must not read as empty.
TEST(ThumbnailStore, EmptinessComesFromTheCountNotTheNumber)
{
    CTempFolder dir;
    std::string folder = dir.Path("Thumbnail");
    CThumbnailStore store(folder.c_str(), false, true, 9, false);
    CBlobThumbnail a("a"), b("b"), c("c");
    bool wasEmpty = false;
    ASSERT_EQ(store.Add(&a, &wasEmpty), 0);
    EXPECT_TRUE(wasEmpty);
    ASSERT_EQ(store.Add(&b, &wasEmpty), 1);
    EXPECT_FALSE(wasEmpty);
    store.Remove(0);
    store.CompactAll();
    ASSERT_EQ(store.Add(&c, &wasEmpty), 0);
    EXPECT_FALSE(wasEmpty);
    EXPECT_EQ(Read(store, 1), "b");

    store.Remove(0);
    store.Remove(1);
    EXPECT_EQ(store.GetCount(), 0);
    ASSERT_EQ(store.Add(&a, &wasEmpty), 2);
    EXPECT_TRUE(wasEmpty);
}

// Compacting all pages deletes the pages whose entries are all deleted and compacts the others;
// when no page is left the store starts again at page 0.
TEST(ThumbnailStore, CompactAllDropsEmptyPages)
{
    CTempFolder dir;
    std::string folder = dir.Path("Thumbnail");
    CThumbnailStore store(folder.c_str(), false, true, 2, false); // 4 entries per page
    for (int i = 0; i < 10; ++i) {
        CBlobThumbnail item(Thumb(i));
        ASSERT_EQ(store.Add(&item), i);
    }
    EXPECT_EQ(store.GetPageCount(), 3);
    store.SuspendCompaction();
    for (int i : {0, 1, 2, 3, 5})
        store.Remove(i);
    store.CompactAll();
    EXPECT_FALSE(std::filesystem::exists(folder + "/thumb00000.tlb"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/thumb00001.tlb"));
    EXPECT_EQ(store.GetPageCount(), 3);
    for (int i : {4, 6, 7, 8, 9})
        EXPECT_EQ(Read(store, i), Thumb(i));
    EXPECT_EQ(Read(store, 5), "<none 0>");
    EXPECT_EQ(Read(store, 0), "<none 0>");
    EXPECT_EQ(std::filesystem::file_size(folder + "/thumb00001.tlb"),
              260 + 4 * 12 + 12 + Thumb(4).size() + Thumb(6).size() + Thumb(7).size());

    for (int i : {4, 6, 7, 8, 9})
        store.Remove(i);
    store.CompactAll();
    EXPECT_EQ(store.GetPageCount(), 0);
    CBlobThumbnail again("again");
    EXPECT_EQ(store.Add(&again), 0);
    store.Flush();
    EXPECT_EQ(CTempFolder::Get(folder + "/thumb.cfg"), CountFile(1, 1));

    store.DeleteAll();
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Outside folder mode the count lives in bytes 252-255 of page 0, pages are "<base>.tlb" and
// "<base>_<n>.tlb", and after a reopen adding searches forward for the first page with room.
TEST(ThumbnailStore, PagesOutsideFolderMode)
{
    CTempFolder dir;
    std::string base = dir.Path("scene0001");
    {
        CThumbnailStore store(base.c_str(), false, false, 2, false);
        for (int i = 0; i < 6; ++i) {
            CBlobThumbnail item(Thumb(i));
            ASSERT_EQ(store.Add(&item), i);
        }
        store.Flush();
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"scene0001.tlb", "scene0001_1.tlb"}));
    std::string page0 = CTempFolder::Get(base + ".tlb");
    EXPECT_EQ(I32At(page0, 252), 6);
    EXPECT_EQ(std::string(page0.c_str()), "Solvarin Thumbnail File .002");

    CThumbnailStore store(base.c_str(), false, false, 2, false);
    EXPECT_EQ(store.GetCount(), 6);
    EXPECT_EQ(store.GetPageCount(), 0);
    EXPECT_EQ(Read(store, 5), Thumb(5));
    CBlobThumbnail item("seventh");
    EXPECT_EQ(store.Add(&item), 6);
    store.Flush();
    EXPECT_EQ(I32At(CTempFolder::Get(base + ".tlb"), 252), 7);
}

// A shipped icon set: a read-only store outside folder mode with 4-byte entries (the offset
// alone), read slot by slot; it refuses changes and writes nothing.
TEST(ThumbnailStore, ReadOnlyIconSetWithOffsetEntries)
{
    CTempFolder dir;
    std::vector<std::string> icons = {"first", "", "third icon"};
    std::string page = MakePage(icons, 4);
    PutI32(page, 252, 3);
    dir.Put("icons.tlb", page);
    std::string base = dir.Path("icons");
    CThumbnailStore store(base.c_str(), false, false, 9, true);
    EXPECT_EQ(store.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Read(store, i), icons[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Read(store, 3), "<none 0>");
    CBlobThumbnail item("x");
    EXPECT_EQ(store.Add(&item), -1);
    store.Remove(0);
    store.CompactAll();
    store.Flush();
    EXPECT_EQ(CTempFolder::Get(base + ".tlb"), page);
    EXPECT_EQ(Read(store, 0), "first");
}

// Damaged pages: counts beyond the capacity are capped, blocks outside the file read as nothing,
// a table cut short reads as free slots, and adding never writes into the table.
TEST(ThumbnailStore, DamagedPages)
{
    struct SCase
    {
        const char* name;
        void (*damage)(std::string& page);
        std::vector<std::string> expected; // slots 0-2 after the damage
        int nextNumber;                    // what the next add answers
    };
    const std::vector<std::string> three = {"zero", "one", "two"};
    const SCase cases[] = {
        {"intact", [](std::string&) {}, three, 3},
        {"count beyond capacity", [](std::string& p) { PutI32(p, 256, 100000); }, {"zero", "one", "two"}, 512},
        {"negative count", [](std::string& p) { PutI32(p, 256, -5); }, {"<none 0>", "<none 0>", "<none 0>"}, 0},
        {"offset past the end", [](std::string& p) { PutI32(p, 260 + 12, 1 << 30); }, {"zero", "<none 0>", "two"}, 3},
        {"length past the end", [](std::string& p) { PutI32(p, 264 + 12, 1 << 30); }, {"zero", "<none 0>", "two"}, 3},
        {"offset inside the table", [](std::string& p) { PutI32(p, 260 + 24, 300); }, {"zero", "one", "<none 0>"}, 3},
        {"negative length", [](std::string& p) { PutI32(p, 264, -8); }, {"<none 0>", "one", "two"}, 3},
        {"offset and length that wrap",
         [](std::string& p) {
             PutI32(p, 260, 0x7FFFFFF0);
             PutI32(p, 264, 0x7FFFFFF0);
         },
         {"<none 0>", "one", "two"}, 3},
        {"cut inside the table", [](std::string& p) { p.resize(260 + 12 + 6); }, {"<none 0>", "<none 0>", "<none 0>"}, 3},
        {"cut after the header", [](std::string& p) { p.resize(256); }, {"<none 0>", "<none 0>", "<none 0>"}, 0},
        {"empty file", [](std::string& p) { p.clear(); }, {"<none 0>", "<none 0>", "<none 0>"}, 0},
        {"header without a dot", [](std::string& p) { std::memset(p.data(), 'x', 256); }, three, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder dir;
        std::string folder = dir.Path("Thumbnail");
        std::filesystem::create_directory(folder);
        std::string page = MakePage(three);
        c.damage(page);
        dir.Put("Thumbnail/thumb00000.tlb", page);
        dir.Put("Thumbnail/thumb.cfg", CountFile(3, 1));
        CThumbnailStore store(folder.c_str(), true, true, 9, false);
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(Read(store, slot), c.expected[static_cast<std::size_t>(slot)]) << "slot " << slot;
        CBlobThumbnail item("added");
        int number = store.Add(&item);
        EXPECT_EQ(number, c.nextNumber);
        store.Flush();
        EXPECT_EQ(Read(store, number), "added");
        // The page is whole afterwards: magic, count and table where they belong.
        std::string after = CTempFolder::Get(folder + "/thumb00000.tlb");
        EXPECT_EQ(std::string(after.c_str()), "Solvarin Thumbnail File .002");
        EXPECT_GE(after.size(), static_cast<std::size_t>(kDataStart));
        for (int slot = 0; slot < 3; ++slot) {
            if (c.expected[static_cast<std::size_t>(slot)] != "<none 0>") {
                EXPECT_EQ(Read(store, slot), c.expected[static_cast<std::size_t>(slot)]) << "slot " << slot;
            }
        }
    }
}

// An old page (version 1) in a folder-mode store is the library's cue to recover the database.
TEST(ThumbnailStore, OldPageVersionRaisesUserDataError)
{
    CTempFolder dir;
    std::string folder = dir.Path("Thumbnail");
    std::filesystem::create_directory(folder);
    std::string page = MakePage({"a"});
    std::memcpy(page.data(), "Solvarin Thumbnail File .001", 28);
    dir.Put("Thumbnail/thumb00000.tlb", page);
    dir.Put("Thumbnail/thumb.cfg", CountFile(1, 1));
    CThumbnailStore store(folder.c_str(), true, true, 9, false);
    CBlobThumbnail item;
    EXPECT_THROW(store.Get(0, &item), EMyUserDataError);
    // Outside folder mode the same page reads.
    std::string base = dir.Path("old");
    dir.Put("old.tlb", page);
    CThumbnailStore loose(base.c_str(), false, false, 9, true);
    EXPECT_EQ(Read(loose, 0), "a");
}

// A visit reads what Get reads: every live thumbnail of every page, in folder mode and outside it,
// the open page's newest blocks included, each from the start of its block; a page of an old
// version is passed over while the next one is visited.
TEST(ThumbnailStore, VisitsWhatGetFinds)
{
    CTempFolder dir;
    auto visit = [](CThumbnailStore& store) {
        std::vector<std::pair<int, std::string>> visited;
        bool then = false;
        EXPECT_TRUE(store.VisitThumbnails(
            [&](int number, CByteStream* stream) {
                CBlobThumbnail item;
                visited.emplace_back(number, item.ReadThumbnail(stream) ? item.data : "<unread>");
            },
            [&] { then = true; }));
        EXPECT_TRUE(then);
        return visited;
    };
    for (bool folderMode : {true, false}) {
        SCOPED_TRACE(folderMode ? "folder mode" : "page files");
        const std::string path = dir.Path(folderMode ? "Thumbnail" : "loose");
        CThumbnailStore store(path.c_str(), true, folderMode, 2, false);
        for (int i = 0; i < 14; ++i) {
            CBlobThumbnail item(Thumb(i));
            ASSERT_EQ(store.Add(&item), i);
        }
        for (int number : {1, 5, 6, 7, 13})
            store.Remove(number);
        std::vector<std::pair<int, std::string>> found;
        for (int number = 0; number < 20; ++number)
            if (const std::string text = Read(store, number); text.rfind("<none", 0) != 0)
                found.emplace_back(number, text);
        EXPECT_EQ(found.size(), 9u);
        EXPECT_EQ(visit(store), found);
    }
    std::filesystem::create_directory(dir.Path("Old"));
    std::string old = MakePage({"a"});
    std::memcpy(old.data(), "Solvarin Thumbnail File .001", 28);
    dir.Put("Old/thumb00000.tlb", old);
    dir.Put("Old/thumb00001.tlb", MakePage({"b", "c"}));
    dir.Put("Old/thumb.cfg", CountFile(3, 2));
    CThumbnailStore store(dir.Path("Old").c_str(), true, true, 9, false);
    EXPECT_EQ(visit(store), (std::vector<std::pair<int, std::string>>{{512, "b"}, {513, "c"}}));
}

// Damaged count files: the counts are bounded by the page files present, so no operation runs
// over pages that are not there.
TEST(ThumbnailStore, DamagedCountFiles)
{
    struct SCase
    {
        const char* name;
        std::string countFile;
        int count;
        int pages;
    };
    const SCase cases[] = {
        {"intact", CountFile(3, 2), 3, 2},
        {"missing pages", CountFile(3, 3000000), 3, 2},
        {"all pages of int32", CountFile(3, 0x7FFFFFFF), 3, 2},
        {"negative values", CountFile(0x80000000u, 0xFFFFFFFFu), 0, 0},
        {"pages lost for a count", CountFile(3, 0), 3, 2},
        {"count beyond the pages", CountFile(5000, 2), 1024, 2},
        {"only the count", std::string("\x03\x00\x00\x00", 4), 3, 2},
        {"short", std::string("\x03\x00", 2), 0, 0},
        {"empty", std::string(), 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder dir;
        std::string folder = dir.Path("Thumbnail");
        std::filesystem::create_directory(folder);
        dir.Put("Thumbnail/thumb00000.tlb", MakePage({"a", "b"}));
        dir.Put("Thumbnail/thumb00001.tlb", MakePage({"c"}));
        dir.Put("Thumbnail/thumb.cfg", c.countFile);
        dir.Put("Thumbnail/thumb1.tlb", "not a page name the store gives");
        CThumbnailStore store(folder.c_str(), true, true, 9, false);
        EXPECT_EQ(store.GetCount(), c.count);
        EXPECT_EQ(store.GetPageCount(), c.pages);
        EXPECT_EQ(Read(store, 512), "c");
        store.CompactAll();
        EXPECT_EQ(Read(store, 1), "b");
        CBlobThumbnail item("new");
        int number = store.Add(&item);
        EXPECT_GE(number, 0);
        EXPECT_LT(number, 1024);
        EXPECT_EQ(Read(store, number), "new");
    }
}

// A compaction whose copy cannot be written completely leaves the page and its file as they were,
// and an add whose write falls short is not recorded.
TEST(ThumbnailStore, FailedWritesKeepThePage)
{
    CTempFolder dir;
    std::string folder = dir.Path("Thumbnail");
    std::string pagePath = folder + "/thumb00000.tlb";
    CThumbnailStore store(folder.c_str(), false, true, 9, false);
    const std::string big(4000, 'b');
    for (int i = 0; i < 60; ++i) {
        CBlobThumbnail item(big + std::to_string(i));
        ASSERT_EQ(store.Add(&item), i);
    }
    store.Flush();
    std::string original = CTempFolder::Get(pagePath);
    {
        // The copy may grow to a few blocks only.
        CFileSizeLimit limit(kDataStart + 3 * 4000);
        for (int i = 0; i < 50; ++i)
            store.Remove(i);
        CBlobThumbnail refused(std::string(200000, 'x'));
        EXPECT_EQ(store.Add(&refused), -1);
    }
    EXPECT_FALSE(std::filesystem::exists(pagePath + "_bck"));
    EXPECT_EQ(store.GetCount(), 10);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(Read(store, i), i < 50 ? "<none 0>" : big + std::to_string(i)) << i;
    // Nothing but the table has changed on disk so far; the failed add's bytes lie past the end
    // the page records.
    std::string current = CTempFolder::Get(pagePath);
    EXPECT_EQ(current.substr(static_cast<std::size_t>(kDataStart), original.size() - kDataStart),
              original.substr(static_cast<std::size_t>(kDataStart)));
    // The slot the failed add would have taken goes to the next one; compaction works again.
    CBlobThumbnail next("next");
    EXPECT_EQ(store.Add(&next), 60);
    store.CompactAll();
    EXPECT_EQ(Read(store, 60), "next");
    EXPECT_EQ(Read(store, 55), big + "55");
    EXPECT_LT(std::filesystem::file_size(pagePath), original.size());
}

// The named lock is shared by every folder-mode store; a holder on another thread makes an
// operation give up after its wait instead of blocking.
TEST(ThumbnailStore, LockTimeoutSkipsTheOperation)
{
    CTempFolder dir;
    CThumbnailStore store(dir.Path("Thumbnail").c_str(), true, true, 9, false);
    CThumbnailStore other(dir.Path("Thumbnail2").c_str(), true, true, 9, false);
    CBlobThumbnail item("a");
    ASSERT_EQ(store.Add(&item), 0);
    std::thread holder([] {
        CNamedMutex* mutex = CreateMutexA(nullptr, false, "ThumbnailThread");
        WaitForSingleObject(mutex, INFINITE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5500));
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(other.Add(&item), -1);
    holder.join();
    EXPECT_EQ(other.GetCount(), 0);
    EXPECT_EQ(other.Add(&item), 0);
}

// The load's check against the numbers saved records name: thumbnails no record names are removed,
// a named one that was removed is lost quietly, and a damaged page is handed over to be set
// aside, all its named numbers lost; the numbers of a damaged page are not handed out again,
// whether its file could be moved away or not.
TEST(ThumbnailStore, CheckPagesAgainstTheNamedNumbers)
{
    for (bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "page moved away" : "page stays");
        CTempFolder dir;
        std::string folder = dir.Path("Thumbnail");
        std::vector<int> numbers;
        {
            CThumbnailStore store(folder.c_str(), true, true, 2, false);
            for (int i = 0; i < 6; ++i) {
                CBlobThumbnail item(Thumb(i));
                numbers.push_back(store.Add(&item));
            }
            store.Remove(numbers[1]);
            ASSERT_EQ(store.Flush(), 1);
        }
        ASSERT_EQ(numbers, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        // Page 1 (numbers 4 and 5) is zeroed.
        const std::string page1 = CThumbnailFile::PagePath(folder.c_str(), 1, true);
        dir.Put("Thumbnail/thumb00001.tlb", std::string(CTempFolder::Get(page1).size(), '\0'));

        CThumbnailStore store(folder.c_str(), true, true, 2, false);
        std::vector<std::string> handed;
        // 3 was never saved in a record; 1 was removed, but its removal was not saved; 4000 lies
        // beyond every page the store ever had.
        CThumbnailStore::SPageCheck check = store.CheckPages({5, 0, 4000, 1, 2, 4}, [&](const std::string& page) {
            handed.push_back(page);
            return moved && std::filesystem::remove(page);
        });
        std::sort(check.lost.begin(), check.lost.end());
        EXPECT_EQ(check.lost, (std::vector<int>{1, 4, 5, 4000}));
        EXPECT_FALSE(PathExists(CThumbnailFile::PagePath(folder.c_str(), 1000, true).c_str()));
        EXPECT_EQ(store.GetPageCount(), 2) << "no page made for a number out of range";
        EXPECT_EQ(check.damaged, std::vector<std::string>{page1});
        EXPECT_EQ(handed, std::vector<std::string>{page1});
        EXPECT_EQ(store.GetCount(), 2);
        EXPECT_EQ(Read(store, 0), Thumb(0));
        EXPECT_EQ(Read(store, 2), Thumb(2));
        EXPECT_EQ(Read(store, 3), "<none 0>") << "named by no record";
        CBlobThumbnail item("new");
        EXPECT_GE(store.Add(&item), 8) << "not a number of the damaged page";
        ASSERT_EQ(store.Flush(), 1);
        // Reopened, the damaged page's place still hands out nothing.
        CThumbnailStore reopened(folder.c_str(), true, true, 2, false);
        EXPECT_GE(reopened.Add(&item), 8);
    }
}
