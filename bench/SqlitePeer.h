#pragma once

// The SQLite peer of the library's table benchmarks: the records of a media table kept the way
// database-backed photo managers keep theirs, one table with one row per media and every field a
// column (the IPTC texts, present on few records, as one blob in our record format), read with one
// prepared statement into the same records and path map that the table's reader builds.

#include "bench/PhotoLibrary.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/text/StringMap.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/metadata/IptcInfo.h"

#include "Platform/base/FileSystem.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace sqlite_peer {

using photo_library::FileTime;
using photo_library::Ticks;

constexpr char kSchema[] =
    "CREATE TABLE media(id INTEGER PRIMARY KEY, kind INTEGER, thumb INTEGER, thumb2 INTEGER, face INTEGER,"
    " flags INTEGER, path TEXT, size INTEGER, created INTEGER, modified INTEGER, taken INTEGER,"
    " range_start INTEGER, range_length INTEGER, file_length INTEGER, picture_offset INTEGER, width INTEGER,"
    " height INTEGER, title TEXT, comment TEXT, keywords TEXT, sample_rate INTEGER, channels INTEGER,"
    " bits INTEGER, audio_type INTEGER, frame_rate INTEGER, iptc BLOB";
constexpr int kFixedColumns = 26;

inline void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        std::abort();
    }
}

inline void BindText(sqlite3_stmt* st, int column, const OptionalText& text)
{
    if (text)
        sqlite3_bind_text(st, column, text->c_str(), static_cast<int>(text->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(st, column);
}

inline void WriteSqlite(const CMediaTable& table, const std::string& path, int columns)
{
    DeleteFileAt(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string schema = kSchema;
    std::string insert = "INSERT INTO media VALUES(?";
    for (int c = 0; c < columns; ++c)
        schema += ", v" + std::to_string(c) + " INTEGER";
    for (int c = 1; c < kFixedColumns + columns; ++c)
        insert += ",?";
    Exec(db, schema + ")");
    Exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr);
    for (int id = 0; id < table.GetRecordSlotCount(); ++id) {
        const CMediaRecord* r = table.GetRecord(id);
        if (!r)
            continue;
        const CMediaFileInfo& f = r->info;
        std::int64_t numbers[] = {id,
                                  r->kind,
                                  r->thumbnailIndex,
                                  r->largeThumbnailIndex,
                                  r->faceIndex,
                                  r->flags};
        for (int i = 0; i < 6; ++i)
            sqlite3_bind_int64(st, i + 1, numbers[i]);
        sqlite3_bind_text(st, 7, f.path.c_str(), static_cast<int>(f.path.size()), SQLITE_STATIC);
        std::int64_t more[] = {f.size,
                               static_cast<std::int64_t>(Ticks(f.creationTime)),
                               static_cast<std::int64_t>(Ticks(f.modificationTime)),
                               static_cast<std::int64_t>(Ticks(f.dateTaken)),
                               f.rangeStart,
                               f.rangeLength,
                               f.fileLength,
                               f.pictureOffset,
                               f.width,
                               f.height};
        for (int i = 0; i < 10; ++i)
            sqlite3_bind_int64(st, 8 + i, more[i]);
        BindText(st, 18, f.title);
        BindText(st, 19, f.comment);
        BindText(st, 20, f.keywords);
        std::int64_t audio[] = {f.sampleRate, f.channels, f.bitsPerSample, f.audioType, f.frameRate};
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_int64(st, 21 + i, audio[i]);
        std::string iptc;
        if (f.iptc) {
            f.iptc->AppendTo(iptc);
            sqlite3_bind_blob(st, 26, iptc.data(), static_cast<int>(iptc.size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_null(st, 26);
        }
        for (int c = 0; c < columns; ++c)
            sqlite3_bind_int(st, kFixedColumns + 1 + c, r->values[static_cast<std::size_t>(c)]);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

inline OptionalText ColumnText(sqlite3_stmt* st, int column)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                       static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
}

// The rows into the same records and path map that the table's reader builds.
inline int ReadSqlite(const std::string& path, CPointerArray<CMediaRecord>& records, CStringMap& pathMap, int columns)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 0;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM media", -1, &st, nullptr);
    int count = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto r = std::make_unique<CMediaRecord>(columns);
        int id = sqlite3_column_int(st, 0);
        r->valid = 1;
        r->kind = static_cast<std::uint32_t>(sqlite3_column_int(st, 1));
        r->thumbnailIndex = sqlite3_column_int(st, 2);
        r->largeThumbnailIndex = sqlite3_column_int(st, 3);
        r->faceIndex = sqlite3_column_int(st, 4);
        r->flags = static_cast<std::uint32_t>(sqlite3_column_int64(st, 5));
        CMediaFileInfo& f = r->info;
        f.path.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 6)),
                      static_cast<std::size_t>(sqlite3_column_bytes(st, 6)));
        f.size = sqlite3_column_int64(st, 7);
        f.creationTime = FileTime(static_cast<std::uint64_t>(sqlite3_column_int64(st, 8)));
        f.modificationTime = FileTime(static_cast<std::uint64_t>(sqlite3_column_int64(st, 9)));
        f.dateTaken = FileTime(static_cast<std::uint64_t>(sqlite3_column_int64(st, 10)));
        f.rangeStart = sqlite3_column_int(st, 11);
        f.rangeLength = sqlite3_column_int(st, 12);
        f.fileLength = sqlite3_column_int(st, 13);
        f.pictureOffset = sqlite3_column_int(st, 14);
        f.width = static_cast<std::uint16_t>(sqlite3_column_int(st, 15));
        f.height = static_cast<std::uint16_t>(sqlite3_column_int(st, 16));
        f.title = ColumnText(st, 17);
        f.comment = ColumnText(st, 18);
        f.keywords = ColumnText(st, 19);
        f.sampleRate = static_cast<std::uint32_t>(sqlite3_column_int(st, 20));
        f.channels = static_cast<std::uint32_t>(sqlite3_column_int(st, 21));
        f.bitsPerSample = static_cast<std::uint32_t>(sqlite3_column_int(st, 22));
        f.audioType = static_cast<std::uint32_t>(sqlite3_column_int(st, 23));
        f.frameRate = sqlite3_column_int(st, 24);
        if (sqlite3_column_type(st, 25) != SQLITE_NULL) {
            CMemoryStream blob(const_cast<void*>(sqlite3_column_blob(st, 25)), sqlite3_column_bytes(st, 25));
            f.iptc = std::make_unique<CIptcInfo>();
            f.iptc->Read(&blob);
        }
        for (int c = 0; c < columns; ++c)
            r->values[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(sqlite3_column_int(st, kFixedColumns + c));
        CMediaRecord* stored = r.release();
        records.Put(stored, id);
        pathMap.Insert(stored->info.path.c_str(), id);
        ++count;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
}

} // namespace sqlite_peer
