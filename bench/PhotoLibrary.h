#pragma once

// A photo library for the benchmarks of the library's tables and tree: pictures from a few cameras
// in dated event folders, some videos and songs; a tenth carry a title, a fifth keywords, one in
// twenty an IPTC record; the value columns hold tags of events, places, people and camera data, a
// third of them empty. The seed comes from TAVELOR_BENCH_SEED when set.

#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/metadata/IptcInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace photo_library {

inline std::uint32_t Seed()
{
    const char* text = std::getenv("TAVELOR_BENCH_SEED");
    return text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20240613u;
}

inline std::uint64_t Ticks(const FILETIME& t)
{
    return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime;
}

inline FILETIME FileTime(std::uint64_t ticks)
{
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Adds `records` media with `columns` value columns (fields 0 .. columns - 1) to the table.
inline void FillTable(CMediaTable& table, std::uint32_t seed, int records, int columns)
{
    std::mt19937 random(seed);
    for (int field = 0; field < columns; ++field)
        table.AddColumn(field);
    const char* events[] = {"Holiday", "Birthday", "Garden", "Trip to the coast", "Wedding", "School play"};
    for (int i = 0; i < records; ++i) {
        int year = 1998 + static_cast<int>(random() % 10);
        int kind = random() % 20 == 0 ? 1 : random() % 25 == 0 ? 2 : 0;
        char path[200];
        std::snprintf(path, sizeof path, "/home/ann/Pictures/%d/%s %d/%s_%05d.%s", year,
                      events[random() % std::size(events)], static_cast<int>(random() % 40), kind ? "CLIP" : "IMG", i,
                      kind == 1 ? "MPG" : kind == 2 ? "mp3" : "JPG");
        CMediaFileInfo info(path);
        info.size = 200000 + static_cast<std::int64_t>(random() % 6000000);
        std::uint64_t when = 126000000000000000ull + static_cast<std::uint64_t>(random()) * 100000000ull;
        info.creationTime = FileTime(when);
        info.modificationTime = FileTime(when + 10000000);
        info.dateTaken = FileTime(when - 50000000);
        info.width = kind == 2 ? 0 : random() % 2 ? 3072 : 2304;
        info.height = kind == 2 ? 0 : 2304;
        if (kind) {
            info.rangeLength = static_cast<std::int32_t>(random() % 600000);
            info.sampleRate = 44100;
            info.channels = 2;
            info.bitsPerSample = 16;
            info.frameRate = kind == 1 ? 25 : -1;
        }
        if (random() % 10 == 0)
            info.title = std::string("A day at the ") + events[random() % std::size(events)];
        if (random() % 5 == 0)
            info.keywords = "family summer";
        if (random() % 20 == 0) {
            info.iptc = std::make_unique<CIptcInfo>();
            info.iptc->SetText(IptcTextOf(kPropertyIptcByLine), "Ann");
            info.iptc->SetText(IptcTextOf(kPropertyIptcCaption), "Waves on the rocks at noon");
        }
        int id = table.AddRecord(nullptr, kind, info);
        CMediaRecord* record = table.GetRecord(id);
        record->thumbnailIndex = i;
        record->faceIndex = random() % 3 == 0 ? -1 : -2;
        for (int c = 0; c < columns; ++c)
            record->values[static_cast<std::size_t>(c)] =
                random() % 3 == 0 ? 0xFFFF : static_cast<std::uint16_t>(random() % (c < 4 ? 400 : 40));
    }
}

} // namespace photo_library
