#include "Main/core/util/MyError.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/metadata/IptcInfo.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "tests/library/database/TableBytes.h"
#include "tests/support/BlobThumbnail.h"
#include "tests/support/PrivateTrace.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

using namespace table_bytes;

namespace {

SRecord Record(std::string path, std::vector<std::uint16_t> values, std::uint32_t kind = 0)
{
    SRecord r;
    r.kind = kind;
    r.values = std::move(values);
    r.info.path = std::move(path);
    return r;
}

// A table whose records are the slots' records, in both versions.
const std::vector<std::int16_t> kColumns = {0, 3, 7};

std::vector<std::optional<SRecord>> FiveSlots()
{
    SRecord a = Record("/photos/a.jpg", {1, 0xFFFF, 4}, 0);
    a.thumbnail = 0;
    a.info.title = "Sea";
    a.info.keywords = "sea sun";
    SRecord c = Record("/photos/c.mpg", {2, 5, 0xFFFF}, 1);
    c.face = -2;
    c.largeThumbnail = 3;
    c.info.ranges[1] = 61000;
    c.info.frameRate = 25;
    c.info.iptc = std::vector<std::optional<std::string>>(18);
    (*c.info.iptc)[5] = "Caption";
    SRecord d = Record("/music/d.mp3", {0xFFFF, 0xFFFF, 9}, 2);
    d.info.sampleRate = 44100;
    d.info.channels = 2;
    d.info.bits = 16;
    return {a, std::nullopt, c, d, std::nullopt};
}

// The same records as the writer must store them in 1.1: 1.0 records read as flags 0, and the
// fields 1.0 lacks read as zero (no frame rate).
std::vector<std::optional<SRecord>> AsReadFrom10(std::vector<std::optional<SRecord>> slots)
{
    for (auto& slot : slots)
        if (slot) {
            slot->flags = 0;
            slot->info.sampleRate = slot->info.channels = slot->info.bits = 0;
            slot->info.audioType = 0;
            slot->info.frameRate = 0xFFFF;
        }
    return slots;
}

struct STableFile
{
    CTempFolder dir;
    std::string path = dir.Path("Media.hmd");

    std::string Write(const std::string& bytes) { return dir.Put("Media.hmd", bytes); }
    std::string Read() const { return CTempFolder::Get(path); }
};

} // namespace

// Markers 1, 0, 1, 1, 0 give records at ids 0, 2 and 3 with their values and file information;
// the writer stores exactly the bytes the layout gives for version 1.1, from a 1.0 file as well.
TEST(MediaTable, ReadsBothVersionsAndWritesVersion11)
{
    for (int version : {kVersion10, kVersion11}) {
        SCOPED_TRACE(version);
        STableFile file;
        std::vector<std::optional<SRecord>> slots = FiveSlots();
        if (version == kVersion11)
            slots[3]->flags = CMediaRecord::kHiddenFlag;
        file.Write(MediaTableBytes(version, kColumns, slots));
        CMediaTable table(file.path.c_str(), nullptr);
        ASSERT_EQ(table.Load(), 1);
        EXPECT_EQ(table.GetRecordCount(), 3);
        EXPECT_EQ(table.GetRecordSlotCount(), 5);
        EXPECT_FALSE(table.GetRecord(1));
        EXPECT_FALSE(table.GetRecord(4));
        EXPECT_EQ(table.GetColumnCount(), 3);
        EXPECT_EQ(table.GetValue(0, 0), 1);
        EXPECT_EQ(table.GetValue(0, 3), 0xFFFF);
        EXPECT_EQ(table.GetValue(2, 3), 5);
        EXPECT_EQ(table.GetValue(3, 7), 9);
        EXPECT_EQ(table.GetValue(3, 5), -1) << "a field without a column has no value";
        EXPECT_EQ(table.GetValue(1, 0), -1);
        EXPECT_EQ(table.GetKind(2), 1);
        EXPECT_EQ(table.GetKind(1), 255);
        EXPECT_EQ(table.GetRecord(2)->faceIndex, -2);
        EXPECT_EQ(table.GetLargeThumbnailIndex(2), 3);
        EXPECT_EQ(table.IsHidden(3), version == kVersion11 ? 1 : 0);
        EXPECT_EQ(table.FindPath("/photos/c.mpg"), 2);
        EXPECT_EQ(table.FindPath("/Photos/c.mpg"), -1) << "paths are found case-sensitively";
        EXPECT_EQ(*table.GetFileInfo(0)->title, "Sea");
        EXPECT_EQ(table.GetFileInfo(2)->rangeLength, 61000);
        ASSERT_TRUE(table.GetFileInfo(2)->iptc);
        EXPECT_STREQ(table.GetFileInfo(2)->iptc->Text(5), "Caption");
        EXPECT_EQ(table.IsPortable(), 0);

        ASSERT_EQ(table.Save(nullptr, 0), 1);
        std::vector<std::optional<SRecord>> expected = version == kVersion10 ? AsReadFrom10(FiveSlots()) : slots;
        EXPECT_EQ(file.Read(), MediaTableBytes(kVersion11, kColumns, expected));
    }
}

// A table of several megabytes, written out in pieces, is still exactly the layout's bytes, and
// the save leaves no temporary file beside it.
TEST(MediaTable, LargeTablesAreWrittenWhole)
{
    STableFile file;
    std::vector<std::optional<SRecord>> slots;
    for (int i = 0; i < 12000; ++i) {
        if (i % 7 == 3) {
            slots.push_back(std::nullopt);
            continue;
        }
        SRecord r = Record("/photos/" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'x') + ".jpg",
                           {static_cast<std::uint16_t>(i), 0xFFFF, static_cast<std::uint16_t>(i % 13)}, i % 3);
        r.thumbnail = i;
        if (i % 5 == 0)
            r.info.title = "Title " + std::to_string(i);
        slots.push_back(r);
    }
    const std::string bytes = MediaTableBytes(kVersion11, kColumns, slots);
    ASSERT_GT(bytes.size(), std::size_t{3} << 20);
    file.Write(bytes);
    CMediaTable table(file.path.c_str(), nullptr);
    ASSERT_EQ(table.Load(), 1);
    ASSERT_EQ(table.Save(nullptr, 0), 1);
    EXPECT_TRUE(file.Read() == bytes);
    EXPECT_EQ(file.dir.Names(), std::vector<std::string>{"Media.hmd"});
}

// A save the disk refuses part way (a file size limit in a child: the temporary file cannot be
// begun, fails in a middle block or in the last one) reports failure and leaves the old file as
// it was with no temporary file beside it; without the limit the changed table is saved.
TEST(MediaTable, FailedSaveKeepsTheOldFile)
{
    std::vector<std::optional<SRecord>> slots;
    for (int i = 0; i < 6000; ++i)
        slots.push_back(Record("/photos/" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), 'y') + ".jpg",
                               {static_cast<std::uint16_t>(i), 0xFFFF, 1}));
    const std::string old = MediaTableBytes(kVersion11, kColumns, slots);
    ASSERT_GT(old.size(), std::size_t{3} << 19);
    const struct
    {
        rlim_t limit;
        int saved;
    } cases[] = {{0, 0}, {(1u << 20) + 100, 0}, {old.size() - 10, 0}, {RLIM_INFINITY, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        STableFile file;
        file.Write(old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CMediaTable table(file.path.c_str(), nullptr);
            if (table.Load() != 1)
                ::_exit(9);
            table.SetHidden(0, 1);
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(8);
            ::_exit(table.Save(nullptr, 0));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.saved);
        EXPECT_EQ(file.Read() == old, c.saved == 0) << "the old file is kept exactly when the save fails";
        EXPECT_EQ(file.Read().size(), old.size());
        EXPECT_EQ(file.dir.Names(), std::vector<std::string>{"Media.hmd"});
    }
}

// Records made through the table keep every field through a save and a load.
TEST(MediaTable, RecordsKeepTheirFieldsThroughSaveAndLoad)
{
    CTempFolder dir;
    std::string path = dir.Path("Media.hmd");
    CMediaTable table(path.c_str(), nullptr);
    for (int field : {4, 0, 9})
        table.AddColumn(field);
    CMediaFileInfo info("/home/ann/Pictures/2004/trip.jpg");
    info.size = 3'000'000'000LL;
    info.width = 4000;
    info.height = 3000;
    info.comment = std::string("caf\xC3\xA9");
    info.frameRate = 30;
    info.iptc = std::make_unique<CIptcInfo>();
    info.iptc->SetText(IptcTextOf(kPropertyIptcKeywords), "sea");
    EXPECT_EQ(table.AddRecord(nullptr, 0, info), 0);
    CMediaFileInfo song("/music/song.mp3");
    song.sampleRate = 48000;
    EXPECT_EQ(table.AddRecord(nullptr, 2, song), 1);
    int fields[] = {9, 0, 5};
    std::uint16_t values[] = {7, 8, 1};
    table.SetValues(0, 3, fields, values);
    table.SetHidden(1, 1);
    table.SetSelected(0, 1);
    table.GetRecord(0)->faceIndex = 12;
    ASSERT_EQ(table.Save(nullptr, 0), 1);

    CMediaTable back(path.c_str(), nullptr);
    ASSERT_EQ(back.Load(), 1);
    ASSERT_EQ(back.GetRecordCount(), 2);
    EXPECT_EQ(back.GetValue(0, 9), 7);
    EXPECT_EQ(back.GetValue(0, 0), 8);
    EXPECT_EQ(back.GetValue(0, 4), 0xFFFF);
    EXPECT_EQ(back.GetKind(1), 2);
    EXPECT_EQ(back.IsHidden(1), 1);
    EXPECT_EQ(back.IsHidden(0), 0);
    EXPECT_EQ(back.GetSelected(0), 0) << "the selection is never saved";
    EXPECT_EQ(back.GetRecord(0)->faceIndex, 12);
    const CMediaFileInfo* read = back.GetFileInfo(0);
    EXPECT_EQ(read->path, info.path);
    EXPECT_EQ(read->size, info.size);
    EXPECT_EQ(read->width, 4000);
    EXPECT_EQ(read->comment, info.comment);
    EXPECT_EQ(read->frameRate, 30);
    ASSERT_TRUE(read->iptc);
    EXPECT_STREQ(read->iptc->Text(16), "sea");
    EXPECT_EQ(back.GetFileInfo(1)->sampleRate, 48000u);
    EXPECT_EQ(back.FindPath("/music/song.mp3"), 1);

    // Saved again, the file is the same byte for byte, and the new file's temporary sibling is gone.
    std::string first = CTempFolder::Get(path);
    ASSERT_EQ(back.Save(nullptr, 0), 1);
    EXPECT_EQ(CTempFolder::Get(path), first);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Media.hmd"});
}

// A record with fewer values than columns gets "no value" for the rest; reads of any column stay
// inside its values.
TEST(MediaTable, ShortRecordsArePaddedWithNoValue)
{
    STableFile file;
    file.Write(MediaTableBytes(kVersion11, {0, 1, 2, 3}, {Record("/a.jpg", {5}), Record("/b.jpg", {})}));
    CMediaTable table(file.path.c_str(), nullptr);
    ASSERT_EQ(table.Load(), 1);
    EXPECT_EQ(table.GetValue(0, 0), 5);
    for (int field : {1, 2, 3})
        EXPECT_EQ(table.GetValue(0, field), 0xFFFF);
    EXPECT_EQ(table.GetRecord(1)->values.size(), 4u);
    EXPECT_EQ(table.GetValue(1, 3), 0xFFFF);
}

// Every damaged file is refused with EMyUserDataError, and the table keeps what it held.
TEST(MediaTable, DamagedFilesAreRefusedAndTheTableKept)
{
    std::string good = MediaTableBytes(kVersion11, kColumns, FiveSlots());
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const std::size_t firstRecord = 256 + 10 + 2 * kColumns.size() + 4 + 1;
    struct SCase
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"wrong magic", patched(0, "Avren 1.2")},
        {"magic followed by more text", patched(24, "x")},
        {"column count 0xFFFF", patched(256, CBytes().U16(0xFFFF).s)},
        {"column count beyond the list", patched(256, CBytes().U16(257).s)},
        {"slot count beyond the file", patched(262, CBytes().U32(0x7FFFFFFF).s)},
        {"kind 256", patched(firstRecord, CBytes().U32(256).s)},
        {"negative value count", patched(firstRecord + 16, CBytes().I32(-1).s)},
        {"more values than columns", patched(firstRecord + 16, CBytes().I32(4).s)},
        {"value count far beyond the file", patched(firstRecord + 16, CBytes().I32(0x40000000).s)},
        {"text count beyond the file", patched(firstRecord + 20 + 6 + 4 + 260 + 4 + 24 + 16 + 4, CBytes().U16(0xFFF0).s)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        STableFile file;
        file.Write(MediaTableBytes(kVersion11, {1}, {Record("/kept.jpg", {3})}));
        CMediaTable table(file.path.c_str(), nullptr);
        ASSERT_EQ(table.Load(), 1);
        file.Write(c.bytes);
        EXPECT_THROW(table.Load(), EMyUserDataError);
        EXPECT_EQ(table.GetRecordCount(), 1);
        EXPECT_EQ(table.FindPath("/kept.jpg"), 0);
        EXPECT_EQ(table.GetColumnCount(), 1);
    }
    // Cut anywhere, the file is damaged: no prefix passes for a whole table.
    STableFile file;
    CMediaTable table(file.path.c_str(), nullptr);
    ExpectEveryCutRefused<EMyUserDataError>(good, [&](const std::string& bytes) {
        file.Write(bytes);
        table.Load();
    });
    EXPECT_EQ(table.GetRecordCount(), 0);
    EXPECT_NE(g_privateTrace->Text().find("Media.hmd is damaged at byte"), std::string::npos);
    EXPECT_EQ(CMediaTable(file.dir.Path("missing.hmd").c_str(), nullptr).Load(), 0) << "a missing file is not damage";
}

// Removing empties the slot for the next media; renaming moves the path map entry; the map keeps
// its own copies of the paths.
TEST(MediaTable, SlotsAndThePathMap)
{
    CTempFolder dir;
    CMediaTable table(dir.Path("Media.hmd").c_str(), nullptr);
    table.AddColumn(0);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo(("/p/" + std::to_string(i) + ".jpg").c_str())), i);
    table.RemoveRecord(4);
    EXPECT_FALSE(table.GetRecord(4));
    EXPECT_EQ(table.FindPath("/p/4.jpg"), -1);
    EXPECT_EQ(table.GetRecordCount(), 5);
    EXPECT_EQ(table.GetRecord(5)->info.path, "/p/5.jpg") << "no record moves";
    EXPECT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo("/p/new.jpg")), 4);
    EXPECT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo("/p/next.jpg")), 6);

    std::string renamed = std::string("/q/") + std::string(40, 'r') + ".jpg";
    EXPECT_EQ(table.RenameRecord(2, renamed.c_str(), 0), 1);
    renamed.assign(renamed.size(), 'x');
    EXPECT_EQ(table.FindPath("/p/2.jpg"), -1);
    EXPECT_EQ(table.FindPath((std::string("/q/") + std::string(40, 'r') + ".jpg").c_str()), 2);
    EXPECT_EQ(table.RenameRecord(9, "/z.jpg", 0), 0);

    // Records that share a path: removing either leaves the other findable.
    EXPECT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo("/p/0.jpg")), 7);
    table.RemoveRecord(7);
    EXPECT_EQ(table.FindPath("/p/0.jpg"), 0);
    EXPECT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo("/p/0.jpg")), 7);
    table.RemoveRecord(0);
    EXPECT_EQ(table.FindPath("/p/0.jpg"), 7);
    EXPECT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo("/p/0.jpg")), 0);
    EXPECT_EQ(table.RenameRecord(7, "/p/seven.jpg", 0), 1);
    EXPECT_EQ(table.FindPath("/p/0.jpg"), 0);

    // Moving the file: a failed move changes nothing.
    std::string from = dir.Put("x.jpg", "x");
    ASSERT_EQ(table.RenameRecord(1, from.c_str(), 0), 1);
    EXPECT_EQ(table.RenameRecord(1, dir.Path("none/y.jpg").c_str(), 1), 0);
    EXPECT_EQ(table.FindPath(from.c_str()), 1);
    EXPECT_EQ(table.RenameRecord(1, dir.Path("y.jpg").c_str(), 1), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.Path("y.jpg")));
    EXPECT_EQ(table.FindPath(dir.Path("y.jpg").c_str()), 1);
}

// A path that the stored field cannot hold is refused when added or renamed, and a table holding
// one is never saved cut: the old file stays.
TEST(MediaTable, PathsTooLongToStoreAreRefused)
{
    CTempFolder dir;
    std::string path = dir.Path("Media.hmd");
    CMediaTable table(path.c_str(), nullptr);
    std::string longest = "/d/" + std::string(256, 'a');
    std::string tooLong = longest + "b";
    EXPECT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo(tooLong.c_str())), -1);
    EXPECT_EQ(table.GetRecordCount(), 0);
    ASSERT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo(longest.c_str())), 0);
    EXPECT_EQ(table.RenameRecord(0, tooLong.c_str(), 0), 0);
    ASSERT_EQ(table.Save(nullptr, 0), 1);
    std::string saved = CTempFolder::Get(path);

    // A portable table can join its relative paths into longer ones.
    table.GetRecord(0)->info.path = tooLong;
    EXPECT_EQ(table.Save(nullptr, 0), 0);
    EXPECT_EQ(CTempFolder::Get(path), saved);
    EXPECT_EQ(table.Save(nullptr, 1), 1) << "the relative form still fits";
}

// A portable file next to "Medias" joins its relative paths to that folder; saving portable
// leaves the folder-path values out of the file but not out of the records.
TEST(MediaTable, PortableForm)
{
    CTempFolder dir;
    std::filesystem::create_directories(dir.Path("Medias"));
    g_fieldRoles[kRoleFolderPath] = 3;
    std::vector<std::optional<SRecord>> slots = {Record("2004/a.jpg", {1, 2, 3}), Record("b.jpg", {4, 5, 6})};
    dir.Put("Media.hmd", MediaTableBytes(kVersion11, kColumns, slots, 1));
    CMediaTable table(dir.Path("Media.hmd").c_str(), nullptr);
    ASSERT_EQ(table.Load(), 1);
    EXPECT_EQ(table.IsPortable(), 1);
    EXPECT_EQ(table.GetMediaFolder(), dir.Path("Medias/"));
    EXPECT_EQ(std::string(table.GetPath(0)), dir.Path("Medias/2004/a.jpg"));
    EXPECT_EQ(table.FindPath(dir.Path("Medias/b.jpg").c_str()), 1);

    std::filesystem::create_directories(dir.Path("out"));
    ASSERT_EQ(table.Save(dir.Path("out").c_str(), 1), 1);
    slots[0]->values[1] = 0xFFFF;
    slots[0]->info.path = "2004/a.jpg";
    slots[1]->values[1] = 0xFFFF;
    slots[1]->info.path = "Medias/b.jpg";
    EXPECT_EQ(CTempFolder::Get(dir.Path("out/Media.hmd")), MediaTableBytes(kVersion11, kColumns, slots, 1));
    EXPECT_EQ(table.GetValue(0, 3), 2) << "the record keeps its folder-path value";

    // Given a media folder, the table joins to it.
    CMediaTable moved(dir.Path("Media.hmd").c_str(), nullptr, "/mnt/disc/");
    ASSERT_EQ(moved.Load(), 1);
    EXPECT_STREQ(moved.GetPath(0), "/mnt/disc/2004/a.jpg");
    moved.SetPath(dir.Path("Media.hmd").c_str());
    EXPECT_EQ(moved.IsPortable(), 0);
    ResetFieldRoles();
}

// Columns: at most 255; a new column gives every record "no value"; clearing a column, clearing
// listed tags and setting a value for a list change only what they name.
TEST(MediaTable, ValueColumns)
{
    CTempFolder dir;
    CMediaTable table(dir.Path("Media.hmd").c_str(), nullptr);
    table.AddColumn(2);
    ASSERT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo("/a")), 0);
    ASSERT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo("/b")), 1);
    int ids[] = {0, 1, 5};
    table.SetValueForList(ids, 3, 2, 40);
    table.AddColumn(2);
    EXPECT_EQ(table.GetColumnCount(), 1);
    table.AddColumn(6);
    EXPECT_EQ(table.GetValue(0, 6), 0xFFFF);
    EXPECT_EQ(table.GetValue(1, 2), 40);
    int field[] = {6};
    std::uint16_t value[] = {41};
    table.SetValues(1, 1, field, value);
    std::uint16_t listed[] = {41, 7};
    table.ClearValuesOf(6, listed, 2);
    EXPECT_EQ(table.GetValue(1, 6), 0xFFFF);
    EXPECT_EQ(table.GetValue(1, 2), 40);
    table.ClearColumn(2);
    EXPECT_EQ(table.GetValue(0, 2), 0xFFFF);
    EXPECT_EQ(table.GetColumnOf(2), 0) << "a cleared column stays";

    for (int f = 10; table.GetColumnCount() < CMediaTable::kMaxColumns; ++f)
        table.AddColumn(f);
    table.AddColumn(300);
    EXPECT_EQ(table.GetColumnCount(), 255);
    EXPECT_EQ(table.GetValue(0, 300), -1) << "a 256th column is never made";
    EXPECT_EQ(table.GetRecord(0)->values.size(), 255u);

    // Matching: every field must have a column and the value or an allowed one.
    const CMediaRecord* record = table.GetRecord(1);
    int fields[] = {2, 6};
    std::uint16_t wanted[] = {0xFFFF, 0xFFFF};
    EXPECT_EQ(record->MatchValues(table.GetColumns(), table.GetColumnCount(), 2, fields, wanted, nullptr), 1);
    wanted[0] = 3;
    EXPECT_EQ(record->MatchValues(table.GetColumns(), table.GetColumnCount(), 2, fields, wanted, nullptr), 0);
    std::vector<std::uint8_t> allow(2 * 65536, 0);
    allow[0xFFFF] = 1;
    EXPECT_EQ(record->MatchValues(table.GetColumns(), table.GetColumnCount(), 2, fields, wanted, allow.data()), 1);
    int missing[] = {2, 300};
    EXPECT_EQ(record->MatchValues(table.GetColumns(), table.GetColumnCount(), 2, missing, wanted, allow.data()), 0);
}

// Thumbnails go into the store with the record and come back through FillItem; stale store numbers
// are dropped.
TEST(MediaTable, ThumbnailsAndFillItem)
{
    CTempFolder dir;
    CThumbnailStore store(dir.Path("Thumbnail").c_str(), true, true, 9, false);
    CMediaTable table(dir.Path("Media.hmd").c_str(), &store);
    CBlobThumbnail first("first"), second("second");
    CMediaFileInfo info("/a.jpg");
    info.width = 17;
    ASSERT_EQ(table.AddRecord(&first, 0, info), 0);
    ASSERT_EQ(table.AddRecord(&second, 0, CMediaFileInfo("/b.jpg")), 1);
    ASSERT_EQ(table.AddRecord(nullptr, 1, CMediaFileInfo("/c.mpg")), 2);
    EXPECT_EQ(table.GetRecord(0)->thumbnailIndex, 0);
    EXPECT_EQ(table.GetRecord(1)->thumbnailIndex, 1);
    EXPECT_EQ(table.GetRecord(2)->thumbnailIndex, -1);

    CBlobThumbnail item;
    CMediaFileInfo filled;
    EXPECT_GT(table.FillItem(1, &item, &filled, 0), 0);
    EXPECT_EQ(item.data, "second");
    EXPECT_EQ(filled.path, "");
    EXPECT_GT(table.FillItem(0, &item, &filled, 2), 0);
    EXPECT_EQ(item.data, "first");
    EXPECT_EQ(filled.width, 17);
    EXPECT_EQ(table.FillItem(1, &item, &filled, 1), 1);
    EXPECT_EQ(filled.path, "/b.jpg");
    EXPECT_EQ(table.FillItem(7, &item, &filled, 1), 0);

    table.RemoveRecord(0);
    EXPECT_EQ(store.Get(0, &item), 0) << "the record's thumbnail left the store";
    table.SetLargeThumbnailIndex(2, 5);
    table.GetRecord(1)->largeThumbnailIndex = 0;
    table.DropStoreIndexesAbove(1, 0);
    EXPECT_EQ(table.GetLargeThumbnailIndex(2), -1);
    EXPECT_EQ(table.GetLargeThumbnailIndex(1), 0);
    table.DropStoreIndexesAbove(0, 0);
    EXPECT_EQ(table.GetRecord(1)->thumbnailIndex, -1);
}

// The record's setters take only the values an update means to change.
TEST(MediaTable, RecordSettersKeepWhatTheyAreNotGiven)
{
    CMediaRecord record(2);
    record.info.rangeStart = 5;
    record.info.fileLength = 9;
    record.SetTimes(-1, 100, 0, 7);
    EXPECT_EQ(record.info.rangeStart, 5);
    EXPECT_EQ(record.info.rangeLength, 100);
    EXPECT_EQ(record.info.fileLength, 9);
    EXPECT_EQ(record.info.pictureOffset, 7);
    record.SetDimensions(0, 480);
    EXPECT_EQ(record.info.width, 0);
    EXPECT_EQ(record.info.height, 480);
    record.SetModifiedTime(FILETIME{0, 0});
    record.SetModifiedTime(FILETIME{7, 1});
    record.SetModifiedTime(FILETIME{0, 0});
    EXPECT_EQ(record.info.modificationTime.dwLowDateTime, 7u);
    EXPECT_EQ(record.GetValue(2), -1);
    record.SetValue(2, 1);
    EXPECT_EQ(record.values.size(), 2u);
}

// The table on an empty tag table's fields; clearing keeps the columns.
TEST(MediaTable, ClearKeepsColumns)
{
    CTempFolder dir;
    CMediaTable table(dir.Path("Media.hmd").c_str(), nullptr);
    table.AddColumn(1);
    table.AddRecord(nullptr, 0, CMediaFileInfo("/a"));
    table.Clear();
    EXPECT_EQ(table.GetRecordCount(), 0);
    EXPECT_EQ(table.GetRecordSlotCount(), 0);
    EXPECT_EQ(table.FindPath("/a"), -1);
    EXPECT_EQ(table.GetColumnCount(), 1);
    EXPECT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo("/b")), 0);
    EXPECT_EQ(table.GetRecord(0)->values.size(), 1u);
}

// A table read and saved again keeps its bytes and its slot count; empty slots past the last
// record's step of 750 are not kept. A record added after the read takes the slot it took before.
TEST(MediaTable, ReadAndSavedAgainKeepsItsSlots)
{
    const struct
    {
        int records;
        int removedAtEnd;
        int slotsRead; // the slot count after the read
    } cases[] = {{3, 0, 1000},      {1001, 0, 1750},    {1760, 0, 2500},
                 {1760, 5, 2500},   {1760, 300, 1750},  {2600, 1700, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records, the last " + std::to_string(c.removedAtEnd) + " removed");
        CTempFolder dir;
        CMediaTable table(dir.Path("Media.hmd").c_str(), nullptr);
        table.AddColumn(0);
        for (int i = 0; i < c.records; ++i)
            ASSERT_EQ(table.AddRecord(nullptr, 0, CMediaFileInfo(("/p/" + std::to_string(i) + ".jpg").c_str())), i);
        for (int i = c.records - c.removedAtEnd; i < c.records; ++i)
            table.RemoveRecord(i);
        ASSERT_EQ(table.Save(nullptr, 0), 1);
        const std::string first = CTempFolder::Get(dir.Path("Media.hmd"));

        CMediaTable again(dir.Path("Media.hmd").c_str(), nullptr);
        ASSERT_EQ(again.Load(), 1);
        EXPECT_EQ(again.GetRecordSlotCount(), c.slotsRead);
        EXPECT_EQ(again.GetRecordCount(), c.records - c.removedAtEnd);
        std::filesystem::create_directories(dir.Path("copy"));
        ASSERT_EQ(again.Save(dir.Path("copy").c_str(), 0), 1);
        if (c.slotsRead == table.GetRecordSlotCount()) {
            EXPECT_EQ(CTempFolder::Get(dir.Path("copy/Media.hmd")), first);
        }
        EXPECT_EQ(again.AddRecord(nullptr, 0, CMediaFileInfo("/p/new.jpg")),
                  table.AddRecord(nullptr, 0, CMediaFileInfo("/p/new.jpg")));
    }
}
