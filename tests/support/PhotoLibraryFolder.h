#pragma once

// A library on the disk with photo-like media, made with the library manager's own calls as the
// program would leave it: pictures (and a few videos) of a few years in dated event folders, each
// with its folder-path and event tags, saved in the four database files. For the start-up tests
// and the start-up benchmark; the seed fixes every name and number.

#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

// Adds `count` media to the library in `folder` (made from the tag-table template when it has no
// Tag.tab yet) and saves it: the media count of the saved library, or -1 when it could not be
// loaded or saved. The tree is built again over every media, as a load does for a new library.
inline int AddPhotosToLibrary(const std::string& folder, const std::string& templatePath, int count,
                              std::uint32_t seed)
{
    CMediaLibrary library(nullptr, folder.c_str(), folder.c_str());
    CopyFileIfMissing(library.GetTagTable(), templatePath.c_str());
    try {
        if (library.Load() != 1)
            return -1;
    } catch (...) {
        return -1;
    }
    CMediaTable* table = library.GetMediaTable();
    std::mt19937 random(seed);
    const char* events[] = {"Holiday", "Birthday", "Garden", "Trip to the coast", "Wedding", "School play"};
    for (int i = 0; i < count; ++i) {
        const int year = 2001 + static_cast<int>(random() % 20);
        const int month = 1 + static_cast<int>(random() % 12);
        const bool video = random() % 20 == 0;
        char path[260];
        std::snprintf(path, sizeof path, "/home/ann/Pictures/%d/%d-%02d-%02d %s/%s_%05d.%s", year, year, month,
                      1 + static_cast<int>(random() % 28), events[random() % std::size(events)],
                      video ? "CLIP" : "IMG", i, video ? "MPG" : "JPG");
        CMediaFileInfo info(path);
        info.size = 500000 + static_cast<std::int64_t>(random() % 6000000);
        const std::uint64_t ticks = 126000000000000000ull + static_cast<std::uint64_t>(random()) * 100000000ull;
        info.creationTime = FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        info.modificationTime = info.creationTime;
        info.dateTaken = info.creationTime;
        info.width = video ? 720 : 4000;
        info.height = video ? 576 : 3000;
        const int id = table->AddRecord(nullptr, video ? 1 : 0, info);
        if (id < 0)
            return -1;
        library.SetFolderFields(id, path, 1);
    }
    std::error_code ignored;
    std::filesystem::remove(library.GetMediaTree()->GetPath(), ignored);
    library.GetMediaTree()->LoadOrBuild();
    library.MarkDirty();
    return library.Save() == 1 ? table->GetRecordCount() : -1;
}
