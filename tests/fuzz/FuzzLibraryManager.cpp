// The library manager's load on any set of database files and backup copies. Whatever they hold,
// the load ends with a usable library: loaded, rolled back to the backup (code 1) or reset from
// the template (code 2); no file the user had is lost (a replaced one is kept aside byte for
// byte); the tree is sound over every media; search and every sort key work; and what it holds
// saves and loads again as it stands.
//
// Input: up to eight chunks, each a u32 length (0xFFFFFFFF: no such file) and that many bytes (cut
// to what remains): Tag.tab, Media.hmd, Mediatree.tre, Active.abm of the database, then the same
// four in its backup folder.

#include "Main/core/util/MyError.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTree.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/support/MediaTreeCheck.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kNames[] = {"Tag.tab", "Media.hmd", "Mediatree.tre", "Active.abm"};

// A template of three fields with the type tags, made once.
const std::string& TemplateBytes()
{
    static const std::string bytes = [] {
        std::string folder = FreshFolder("template");
        std::string path = folder + "/DefaultTag0.tab";
        CTagTable tags(path.c_str(), nullptr);
        for (int field = 0; field < 3; ++field)
            tags.AddField(("Field " + std::to_string(field)).c_str(), CTagTable::kDefaultFlag, field);
        int picture = tags.AddTag(0, CTagTable::kNone, -1, "Picture");
        tags.AddTag(0, picture, -1, "JPEG");
        tags.Save(nullptr, 0);
        return ReadFile(path);
    }();
    return bytes;
}

// The bytes are still somewhere in the database folder: in place or moved aside by recovery.
bool Kept(const std::string& database, const std::string& name, const std::string& bytes)
{
    if (ReadFile(database + "/" + name) == bytes)
        return true;
    for (const auto& entry : std::filesystem::directory_iterator(database)) {
        if (entry.path().filename().string().rfind("Damaged-", 0) != 0)
            continue;
        for (const auto& kept : std::filesystem::directory_iterator(entry.path()))
            if (kept.path().filename().string().rfind(name, 0) == 0 && ReadFile(kept.path().string()) == bytes)
                return true;
    }
    return false;
}

std::unique_ptr<CMediaLibrary> MakeLibrary(const std::string& root)
{
    auto library =
        std::make_unique<CMediaLibrary>(nullptr, (root + "/db").c_str(), (root + "/config").c_str());
    CopyFileIfMissing(library->GetTagTable(), (root + "/DefaultTag0.tab").c_str());
    return library;
}

} // namespace

int FuzzLibraryLoad(const std::uint8_t* data, std::size_t size)
{
    std::string root = FreshFolder("library");
    std::string database = root + "/db";
    std::filesystem::create_directories(database + "/Backup");
    std::filesystem::create_directories(root + "/config");
    WriteFile(root + "/DefaultTag0.tab", TemplateBytes());
    std::vector<std::pair<std::string, std::string>> given;
    std::size_t at = 0;
    for (int chunk = 0; chunk < 8 && size - at >= 4; ++chunk) {
        std::uint32_t length;
        std::memcpy(&length, data + at, 4);
        at += 4;
        if (length == 0xFFFFFFFFu)
            continue;
        std::size_t n = std::min<std::size_t>(length, size - at);
        std::string bytes(reinterpret_cast<const char*>(data + at), n);
        at += n;
        std::string name = kNames[chunk % 4];
        WriteFile((chunk < 4 ? database : database + "/Backup") + "/" + name, bytes);
        if (chunk < 4)
            given.emplace_back(name, bytes);
    }

    int records = 0;
    {
        auto library = MakeLibrary(root);
        try {
            Check(library->Load() == 1);
        } catch (const EMyUserDataError& error) {
            // The template is sound, so a reset always succeeds.
            Check(error.code == 1 || error.code == 2);
        }
        for (const auto& [name, bytes] : given)
            Check(Kept(database, name, bytes));
        Check(CheckMediaTree(*library->GetMediaTree(), true).empty());

        library->SearchText("a");
        library->SetViewMode(0);
        MediaCell* head = nullptr;
        int count = 0;
        Check(library->GetCurrentList(&head, &count, 0) == 1);
        Check(count == library->GetMediaTable()->GetRecordCount());
        for (int key = 0; key <= 6; ++key) {
            std::vector<MediaId> sorted;
            Check(library->SortCurrentList(key, &sorted, key % 2, 0, 1) == 1);
            Check(static_cast<int>(sorted.size()) == count);
            std::sort(sorted.begin(), sorted.end());
            Check(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
        }
        records = library->GetMediaTable()->GetRecordCount();
        library->MarkDirty();
        Check(library->Save() == 1);
    }
    auto again = MakeLibrary(root);
    Check(again->Load() == 1);
    Check(again->GetMediaTable()->GetRecordCount() == records);
    return 0;
}

#ifdef TAVELOR_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return TAVELOR_FUZZ_ENTRY(data, size);
}
#endif
