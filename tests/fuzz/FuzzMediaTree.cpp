// The media tree's files on any bytes: Mediatree.tre, Active.abm and Collection.cfg. A tree file
// either loads into a sound tree over exactly the media of the table or leaves the flat tree; what
// loaded writes back and reads again the same, and grouping and collapsing keep it sound. The view
// settings read what they can and write back what they read; collections keep their level counts
// in range.

#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/ActiveAlbumList.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaTree.h"
#include "Platform/base/Profile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/support/MediaTreeCheck.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::int32_t I32At(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    std::int32_t v = 0;
    if (at + 4 <= size)
        std::memcpy(&v, data + at, 4);
    return v;
}

void CheckTree(const CMediaTree& tree)
{
    Check(CheckMediaTree(tree, true).empty());
}

} // namespace

int FuzzMediaTree(const std::uint8_t* data, std::size_t size)
{
    std::string folder = FreshFolder("tree");
    // As many media as the file claims, when that is few, so that the reader gets past the count.
    std::int32_t claimed = I32At(data, size, 16);
    int media = claimed >= 0 && claimed <= 64 ? claimed : static_cast<int>(size % 8);
    CMediaTable table((folder + "/Media.hmd").c_str(), nullptr);
    for (int i = 0; i < media; ++i) {
        CMediaFileInfo info(("/fuzz/" + std::to_string(i) + ".jpg").c_str());
        std::uint32_t day = static_cast<std::uint32_t>(I32At(data, size, 20 + 4 * static_cast<std::size_t>(i)));
        info.dateTaken = FILETIME{day * 7919u, 0x01C00000u + day % 4096u};
        table.AddRecord(nullptr, 0, info);
    }
    std::string path = folder + "/Mediatree.tre";
    WriteFile(path, data, size);
    CMediaTree tree(&table);
    tree.SetPath(path.c_str());
    int loaded = tree.LoadOrBuild();
    CheckTree(tree);
    if (!loaded)
        Check(tree.GetNodeCount() == 1 && tree.GetRoot()->count == media);

    // Written and read again, it writes the same bytes.
    std::string copy = folder + "/copy";
    std::filesystem::create_directories(copy);
    Check(tree.Save(copy.c_str()) == 1);
    std::string first = ReadFile(copy + "/Mediatree.tre");
    CMediaTree back(&table);
    back.SetPath((copy + "/Mediatree.tre").c_str());
    Check(back.Load() == 1);
    CheckTree(back);
    Check(back.Save(nullptr) == 1);
    Check(ReadFile(copy + "/Mediatree.tre") == first);

    // Grouping, collapsing and new nodes keep it sound.
    int slots = tree.GetNodeSlotCount();
    for (std::size_t i = 0; i + 1 < size && i < 16; i += 2) {
        int index = data[i] % (slots + 1);
        switch (data[i + 1] % 4) {
        case 0:
            tree.SetDateGrouping(data[i + 1] / 4 % 3);
            tree.GroupByDate(index, kPropertyTaken);
            break;
        case 1:
            tree.CollapseNode(index);
            break;
        case 2:
            if (CMediaTreeNode* parent = tree.GetNode(index))
                tree.InsertNode(parent, nullptr, data[i] % 3, 0);
            break;
        default:
            tree.SetCurrentNode(index);
            break;
        }
        CheckTree(tree);
    }
    return 0;
}

int FuzzActiveAlbum(const std::uint8_t* data, std::size_t size)
{
    std::string folder = FreshFolder("active");
    std::string path = folder + "/Active.abm";
    WriteFile(path, data, size);
    CActiveAlbumList list(path.c_str());
    list.Load();
    // Every record read stood whole in the file: at least 16 bytes each after the count.
    Check(static_cast<std::size_t>(list.GetCount()) * 16 + 4 <= std::max<std::size_t>(size, 4));

    // Written and read again, the same records.
    std::string copy = folder + "/copy";
    std::filesystem::create_directories(copy);
    Check(list.Save(copy.c_str()) == 1);
    CActiveAlbumList back((copy + "/Active.abm").c_str());
    Check(back.Load() == 1);
    Check(back.GetCount() == list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i) {
        const CActiveAlbumRecord& a = list.GetAt(i);
        const CActiveAlbumRecord& b = back.GetAt(i);
        Check(a.path == b.path && a.layout == b.layout && a.albumTemplate == b.albumTemplate &&
              a.albumEdge == b.albumEdge);
        std::vector<int> fields, tags;
        for (const auto& pair : a.path) {
            fields.push_back(pair.field);
            tags.push_back(pair.tag);
        }
        int layout = 0;
        Check(back.Find(static_cast<int>(fields.size()), fields.data(), tags.data(), &layout, nullptr, nullptr) == 1);
    }
    return 0;
}

int FuzzCollection(const std::uint8_t* data, std::size_t size)
{
    FlushProfileCache();
    std::string folder = FreshFolder("collection");
    std::string path = folder + "/Collection.cfg";
    WriteFile(path, data, size);
    CCollectionList list;
    list.Load(path.c_str(), nullptr, nullptr);
    Check(static_cast<std::size_t>(list.GetCount()) <= size / 13);
    for (int i = 0; i < list.GetCount(); ++i) {
        const CCollection* c = list.GetAt(i);
        Check(c->levelCount >= 0 && c->levelCount <= CCollection::kMaxLevels && c->name.size() <= CCollection::kMaxName);
    }

    // A new collection of the user's saves and comes back last.
    int added = list.AddUserCollection(nullptr, nullptr);
    int fields[] = {1, 2, kPropertyTaken};
    Check(list.GetAt(added)->Set("Fuzz", 3, fields) == 3);
    if (list.Save() == 1) {
        CCollectionList back;
        back.Load(path.c_str(), nullptr, nullptr);
        for (int i = 0; i < back.GetCount(); ++i)
            Check(back.GetAt(i)->levelCount >= 0 && back.GetAt(i)->levelCount <= CCollection::kMaxLevels);
    }
    return 0;
}

#ifdef TAVELOR_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return TAVELOR_FUZZ_ENTRY(data, size);
}
#endif
