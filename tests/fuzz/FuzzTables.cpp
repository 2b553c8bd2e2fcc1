// The library's two tables on any bytes: Media.hmd and Tag.tab. A reader either refuses the file
// with EMyUserDataError or holds a sound table: every record has one value per column and is found
// by its path; every field's tags form a forest. What was accepted writes back, reads again and
// writes the same bytes, and the operations on it keep it sound.

#include "Main/core/util/MyError.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <string>
#include <vector>

namespace {

void CheckMediaTable(const CMediaTable& table)
{
    int live = 0;
    for (int id = 0; id < table.GetRecordSlotCount() + 8; ++id) {
        const CMediaRecord* record = table.GetRecord(id);
        if (!record)
            continue;
        ++live;
        Check(record->values.size() == static_cast<std::size_t>(table.GetColumnCount()));
        Check(record->kind <= 255);
        int found = table.FindPath(record->info.path.c_str());
        Check(found >= 0 && table.GetRecord(found) && table.GetRecord(found)->info.path == record->info.path);
        for (int c = 0; c < table.GetColumnCount(); ++c)
            Check(table.GetValue(id, table.GetColumns()[c]) >= 0);
    }
    Check(live == table.GetRecordCount());
}

// An independent walk: every tag once, parents agreeing, no more steps than tags.
void CheckForest(const CTagField& field)
{
    std::vector<char> seen(static_cast<std::size_t>(field.tags.usedCount), 0);
    std::vector<std::pair<int, int>> chains{{CTagField::kNone, field.firstTopLevel}};
    int reached = 0;
    while (!chains.empty()) {
        auto [owner, head] = chains.back();
        chains.pop_back();
        for (int t = head; t != CTagField::kNone; t = field.GetTag(t)->nextSibling) {
            Check(field.GetTag(t) && !seen[static_cast<std::size_t>(t)]);
            seen[static_cast<std::size_t>(t)] = 1;
            ++reached;
            Check(field.GetTag(t)->parent == owner && field.GetTag(t)->index == t);
            if (field.GetTag(t)->firstChild != CTagField::kNone)
                chains.emplace_back(t, field.GetTag(t)->firstChild);
        }
    }
    Check(reached == field.GetTagCount());
}

void CheckTagTable(const CTagTable& table)
{
    int live = 0, tags = 0;
    for (int f = 0; f < CTagTable::kMaxFields; ++f)
        if (const CTagField* field = table.GetField(f)) {
            ++live;
            tags += field->GetTagCount();
            Check(field->name.size() <= CTagField::kMaxName);
            CheckForest(*field);
        }
    Check(live == table.GetFieldCount() && tags == table.GetTagCount());
}

} // namespace

int FuzzMediaTable(const std::uint8_t* data, std::size_t size)
{
    std::string folder = FreshFolder("media");
    std::string path = folder + "/Media.hmd";
    WriteFile(path, data, size);
    CMediaTable table(path.c_str(), nullptr);
    try {
        Check(table.Load() == 1);
    } catch (const EMyUserDataError&) {
        Check(table.GetRecordCount() == 0 && table.GetColumnCount() == 0);
        return 0;
    }
    CheckMediaTable(table);

    // Written in the form it was read and read again, it writes the same bytes.
    int portable = table.IsPortable();
    std::string copy = folder + "/copy";
    std::filesystem::create_directories(copy);
    if (table.Save(copy.c_str(), portable) == 1) {
        CMediaTable back((copy + "/Media.hmd").c_str(), nullptr, table.GetMediaFolder().c_str());
        Check(back.Load() == 1);
        CheckMediaTable(back);
        Check(back.GetRecordCount() == table.GetRecordCount() && back.GetColumnCount() == table.GetColumnCount());
        std::string first = ReadFile(copy + "/Media.hmd");
        Check(back.Save(nullptr, portable) == 1);
        Check(ReadFile(copy + "/Media.hmd") == first);
    }

    // The operations keep the table sound.
    table.AddColumn(static_cast<int>(size % 300));
    int added = table.AddRecord(nullptr, static_cast<int>(size % 260), CMediaFileInfo("/fuzz/new.jpg"));
    // The input may hold the same path already: the map then finds one of the two records.
    int found = table.FindPath("/fuzz/new.jpg");
    Check(added >= 0 && std::string(table.GetPath(added)) == "/fuzz/new.jpg" && found >= 0 &&
          std::string(table.GetPath(found)) == "/fuzz/new.jpg");
    table.RemoveRecord(0);
    table.RenameRecord(1, "/fuzz/renamed.jpg", 0);
    std::uint16_t tags[] = {0, 1, 0xFFFF};
    table.ClearValuesOf(table.GetColumnCount() ? table.GetColumns()[0] : 0, tags, 3);
    table.DropStoreIndexesAbove(0, 0);
    CheckMediaTable(table);
    return 0;
}

int FuzzTagTable(const std::uint8_t* data, std::size_t size)
{
    std::string folder = FreshFolder("tags");
    std::string path = folder + "/Tag.tab";
    WriteFile(path, data, size);
    CTagTable table(path.c_str(), nullptr);
    try {
        Check(table.Load() == 1);
    } catch (const EMyUserDataError&) {
        Check(table.GetFieldCount() == 0);
        return 0;
    }
    CheckTagTable(table);

    // Written and read again, it writes the same bytes.
    Check(table.Save(nullptr, 0) == 1);
    std::string first = ReadFile(path);
    CTagTable back(path.c_str(), nullptr);
    Check(back.Load() == 1);
    CheckTagTable(back);
    Check(back.GetTagCount() == table.GetTagCount());
    Check(back.Save(nullptr, 0) == 1);
    Check(ReadFile(path) == first);

    // Moves, additions, paths and deletions driven by the input keep every forest a forest.
    for (int f = 0; f < CTagTable::kMaxFields; ++f) {
        CTagField* field = table.GetField(f);
        if (!field)
            continue;
        int slots = field->tags.usedCount;
        for (std::size_t i = 0; i + 1 < size && i < 64; i += 2) {
            int tag = slots ? data[i] % slots : 0;
            int parent = data[i + 1] % 4 == 0 || !slots ? CTagField::kNone : data[i + 1] % slots;
            table.MoveTag(f, tag, parent);
        }
        int added = table.AddTag(f, field->firstTopLevel, -1, "fuzz");
        table.FindOrAddPath(f, "/fuzz/a/b", '/', nullptr);
        table.AddPathTag(f, CTagField::kNone, "/fuzz", '/', nullptr);
        CheckForest(*field);
        std::vector<std::uint16_t> freed;
        if (added >= 0)
            table.DeleteTag(f, field->GetParent(added) == CTagField::kNone ? added : field->GetParent(added), &freed);
        if (slots)
            table.DeleteTag(f, data[0] % slots, &freed);
        CheckForest(*field);
    }
    CheckTagTable(table);
    return 0;
}

#ifdef TAVELOR_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return TAVELOR_FUZZ_ENTRY(data, size);
}
#endif
