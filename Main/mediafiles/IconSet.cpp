/*
 * Reads picture entries from a thumbnail store into an owning array and, when the first two stored
 * indexes differ, moves them into a second array arranged by those indexes. Ownership passes from
 * a local unique_ptr to the first array and then to the arranged one. Entries that the arranging
 * leaves behind go with the first array.
 */
#include "Main/mediafiles/IconSet.h"

#include "Main/core/resources/AppResources.h"
#include "Main/library/stores/ThumbnailStore.h"

#include <string>

namespace {

// The store's page files of the icon sets hold 1024 entries each.
constexpr int kIconPageBits = 10;

} // namespace

std::unique_ptr<CPictureEntryArray> LoadIconSetFile(const char* storePath, bool bySlot)
{
    auto entries = std::make_unique<CPictureEntryArray>(10, true);
    try {
        CThumbnailStore store(storePath, false, false, kIconPageBits, true);
        const int count = store.GetCount();
        for (int number = 0; number < count; ++number) {
            auto entry = std::make_unique<CPictureEntry>();
            if (store.Get(number, entry.get()) <= 0 || !entry->picture)
                break;
            if (entries->Put(entry.get(), -1) < 0)
                break;
            // Released only once Put has taken the entry: after a refused Put the unique_ptr still
            // frees it.
            entry.release();
        }
        store.Close();
    } catch (...) {
        // A damaged set gives the entries read before the damage.
    }
    // The count is tested first so that there are two entries to compare.
    if (entries->liveCount < 2 || entries->At(0)->storedIndex == entries->At(1)->storedIndex)
        return entries;
    return bySlot ? ArrangeByStoredIndex(*entries) : ArrangeByStoredIndexCompact(*entries);
}

std::unique_ptr<CPictureEntryArray> LoadIconSet(const char* setName, bool bySlot)
{
    std::string path = AppResources().LocalizedPath("Icons", nullptr) + "/" + (setName ? setName : "");
    return LoadIconSetFile(path.c_str(), bySlot);
}

std::unique_ptr<CPictureEntryArray> ArrangeByStoredIndexCompact(CPictureEntryArray& entries)
{
    const int n = entries.liveCount;
    auto arranged = std::make_unique<CPictureEntryArray>(n, true);
    const int slots = entries.usedCount < n ? entries.usedCount : n;
    // One pass over the slots per index: stored indexes 2, 0, 1 come out as 0, 1, 2, while a 5
    // among three entries matches no pass and stays behind.
    for (int index = 0; index < n; ++index) {
        for (int slot = 0; slot < slots; ++slot) {
            CPictureEntry* entry = entries.slots[slot];
            if (!entry || entry->storedIndex != index)
                continue;
            if (arranged->Put(entry, -1) < 0)
                continue;
            // An emptied slot keeps the old owning array from deleting an entry the new one now
            // holds.
            entries.slots[slot] = nullptr;
            --entries.liveCount;
        }
    }
    return arranged;
}

std::unique_ptr<CPictureEntryArray> ArrangeByStoredIndex(CPictureEntryArray& entries)
{
    auto arranged = std::make_unique<CPictureEntryArray>(entries.liveCount, true);
    for (int slot = 0; slot < entries.usedCount; ++slot) {
        CPictureEntry* entry = entries.slots[slot];
        // Other indexes would make the set as large as a number in the file says.
        if (!entry || entry->storedIndex < 0 || entry->storedIndex > kMaxIconSlot)
            continue;
        // Stored indexes 3 and 0 land in slots 3 and 0, with 1 and 2 left empty.
        if (arranged->Put(entry, entry->storedIndex) < 0)
            continue;
        entries.slots[slot] = nullptr;
        --entries.liveCount;
    }
    return arranged;
}
