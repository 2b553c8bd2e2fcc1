#pragma once

// A media library in a private folder for the manager's tests: a template Tag.tab with one user
// field per role (field r plays role r) and the template's type tags (categories 0 picture,
// 1 video, 2 music with BMP/JPEG, MPEG/AVI, WAV/MP3 below them), and helpers that put media
// records into the library without the import road.

#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/SystemTime.h"
#include "tests/library/database/TagTemplate.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace library_fixture {

constexpr int kRoleFields = kTemplateRoleFields;

inline std::uint64_t Ticks(const FILETIME& t)
{
    return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime;
}

inline FILETIME FileTime(std::uint64_t ticks)
{
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

inline FILETIME Date(int year, int month, int day, int hour = 12)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    FILETIME f{};
    SystemTimeToFileTime(&t, &f);
    return f;
}

// Writes the template Tag.tab at the path.
inline void WriteTemplate(const std::string& path)
{
    ASSERT_TRUE(WriteRoleTemplate(path));
}

// A database folder and a configuration folder in one private folder, with the template beside.
class CLibraryFolders
{
public:
    CLibraryFolders()
    {
        CreateFolder(Database().c_str());
        CreateFolder(Config().c_str());
        WriteTemplate(TemplatePath());
    }
    std::string Database() const { return root.Path("db"); }
    std::string Config() const { return root.Path("config"); }
    std::string TemplatePath() const { return root.Path("DefaultTag0.tab"); }
    std::string File(const std::string& name) const { return Database() + "/" + name; }

    // A library on the folders as the application makes it: the template given to the tag table.
    std::unique_ptr<CMediaLibrary> Make(const std::string& database = "") const
    {
        auto library =
            std::make_unique<CMediaLibrary>(nullptr, (database.empty() ? Database() : database).c_str(), Config().c_str());
        CopyFileIfMissing(library->GetTagTable(), TemplatePath().c_str());
        return library;
    }

    // The same, loaded.
    std::unique_ptr<CMediaLibrary> MakeLoaded() const
    {
        auto library = Make();
        EXPECT_EQ(library->Load(), 1);
        return library;
    }

    CTempFolder root;
};

// A media record straight into the table (the library marked dirty), its file information filled.
inline MediaId AddRecord(CMediaLibrary& library, const std::string& path, int kind = 0, std::int64_t size = 1000,
                         FILETIME taken = Date(2004, 5, 12))
{
    CMediaFileInfo info(path.c_str());
    info.size = size;
    info.dateTaken = taken;
    info.creationTime = taken;
    info.modificationTime = taken;
    MediaId id = library.GetMediaTable()->AddRecord(nullptr, kind, info);
    library.MarkDirty();
    return id;
}

// The tree holds every record flat under its root, as after a load without a tree file.
inline void RebuildTreeFlat(CMediaLibrary& library)
{
    CMediaTree& tree = *library.GetMediaTree();
    DeleteFileAt(tree.GetPath().c_str());
    tree.LoadOrBuild();
}

inline void SetValue(CMediaLibrary& library, MediaId id, int field, int tag)
{
    std::uint16_t value = static_cast<std::uint16_t>(tag);
    library.GetMediaTable()->SetValues(id, 1, &field, &value);
}

} // namespace library_fixture
