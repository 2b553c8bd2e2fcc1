/*
 * Reads and writes the list of collections as numbered INI sections and guards the changes made to
 * a single collection. Load builds the list from the file, Set changes only entries marked
 * userDefined, and Save writes back only those. The list owns its collections, so a pointer from
 * GetAt is good until the next Load or the end of the list.
 */
#include "Main/library/tree/Collection.h"

#include "Main/core/io/FileFunctions.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/library/metadata/CountedText.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kDefault[] = "Default";
// Every collection of a file we wrote has its own section, and a section header takes at least
// this many bytes ("[Collection0]").
constexpr std::int64_t kMinSectionBytes = 13;

std::string SectionName(int index)
{
    char section[32];
    std::snprintf(section, sizeof section, "Collection%d", index);
    return section;
}

// Levels count from 0 in memory but from 1 in the file: level 0 is kept under "Field1".
std::string FieldKey(int level)
{
    char key[32];
    std::snprintf(key, sizeof key, "Field%d", level + 1);
    return key;
}

std::int64_t FileSize(const char* path)
{
    int handle = FileOpen(path, eFileRead);
    // A file that cannot be opened counts as empty, which makes Load's limit on the collection
    // count 0.
    if (handle <= 0)
        return 0;
    std::int64_t size = FileLength(handle);
    FileClose(handle);
    return std::max<std::int64_t>(size, 0);
}

std::string FitName(const char* text)
{
    std::string name(text ? text : "");
    name.resize(Utf8PrefixLength(name, CCollection::kMaxName));
    return name;
}

} // namespace

CCollection::CCollection(CMediaTree* collectionTree, CTagTable* tagTable) : tree(collectionTree), tags(tagTable)
{
}

int CCollection::Set(const char* newName, int levels, const int* fields)
{
    if (!userDefined)
        return 0;
    // Name and levels are set independently: a null name keeps the old one, and a null field array
    // keeps the old levels. An answer of 0 can therefore still mean that the name was changed.
    if (newName)
        name = FitName(newName);
    if (!fields)
        return 0;
    // The array must hold as many fields as the clamped count: for 12 levels 8 are read, for -1
    // none.
    levelCount = std::clamp(levels, 0, kMaxLevels);
    std::copy_n(fields, levelCount, levelFields.begin());
    return levelCount;
}

int CCollection::HasField(int field) const
{
    // Only the levels in use are searched. The unused slots start as 0 and would otherwise make
    // field 0 look present.
    return std::find(levelFields.begin(), levelFields.begin() + levelCount, field) != levelFields.begin() + levelCount
               ? 1
               : 0;
}

int CCollection::GetLevelField(int level) const
{
    return level >= 0 && level < levelCount ? levelFields[static_cast<std::size_t>(level)] : -1;
}

CCollectionList::CCollectionList() = default;

CCollectionList::~CCollectionList() = default;

void CCollectionList::Load(const char* path, CMediaTree* tree, CTagTable* tags)
{
    m_path = path ? path : "";
    m_collections.clear();
    const char* file = m_path.c_str();
    std::int64_t count = ReadIniInt(file, kDefault, "CollectionNumber", 0);
    // A damaged count cannot make the loop run on: a file of 130 bytes allows at most 10
    // collections. A negative count stays negative and reads none.
    count = std::min(count, FileSize(file) / kMinSectionBytes);
    for (int i = 0; i < count; ++i) {
        std::string section = SectionName(i);
        int levels = ReadIniInt(file, section.c_str(), "Levels", 0);
        // Must come before the fields are read, since levelFields has room for only kMaxLevels
        // entries.
        if (levels < 0 || levels > CCollection::kMaxLevels)
            continue;
        auto collection = std::make_unique<CCollection>(tree, tags);
        std::string name;
        ReadIniString(file, section.c_str(), "Name", "Collection", name);
        collection->name = FitName(name.c_str());
        collection->userDefined = ReadIniBool(file, section.c_str(), "UserDefine", 0);
        collection->levelCount = levels;
        for (int level = 0; level < levels; ++level)
            collection->levelFields[static_cast<std::size_t>(level)] =
                ReadIniInt(file, section.c_str(), FieldKey(level).c_str(), 0);
        m_collections.push_back(std::move(collection));
    }
}

int CCollectionList::Save() const
{
    const char* file = m_path.c_str();
    ClearReadOnly(file);
    if (!WriteIniInt(file, kDefault, "CollectionNumber", GetCount()))
        return 0;
    // A failed write turns the answer to 0, but the remaining keys and sections are still tried.
    int written = 1;
    for (int i = 0; i < GetCount(); ++i) {
        const CCollection& collection = *m_collections[static_cast<std::size_t>(i)];
        if (!collection.userDefined)
            continue;
        std::string section = SectionName(i);
        written &= WriteIniString(file, section.c_str(), "Name", collection.name.c_str());
        written &= WriteIniInt(file, section.c_str(), "UserDefine", 1);
        written &= WriteIniInt(file, section.c_str(), "Levels", collection.levelCount);
        for (int level = 0; level < collection.levelCount; ++level)
            written &= WriteIniInt(file, section.c_str(), FieldKey(level).c_str(),
                                   collection.levelFields[static_cast<std::size_t>(level)]);
    }
    return written;
}

CCollection* CCollectionList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_collections[static_cast<std::size_t>(index)].get() : nullptr;
}

int CCollectionList::AddUserCollection(CMediaTree* tree, CTagTable* tags)
{
    auto collection = std::make_unique<CCollection>(tree, tags);
    // Without this mark Set would refuse to fill the new collection and Save would leave it out.
    collection->userDefined = 1;
    m_collections.push_back(std::move(collection));
    return GetCount() - 1;
}
