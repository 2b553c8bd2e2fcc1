// The icon-set reader on any bytes, twice: as entries back to back in memory (the entry reader and
// both arrangements), and as a shipped set file. Names stay inside their field and terminated,
// the reader always moves on or stops, and no set grows past the slot bound.

#include "Main/core/io/ByteStream.h"
#include "Main/mediafiles/IconSet.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

void CheckSet(const CPictureEntryArray& set, int entriesRead)
{
    Check(set.liveCount >= 0 && set.liveCount <= entriesRead);
    Check(set.usedCount <= (entriesRead > kMaxIconSlot + 1 ? entriesRead : kMaxIconSlot + 1));
    for (int i = 0; i < set.usedCount; ++i) {
        const CPictureEntry* entry = set.At(i);
        if (!entry)
            continue;
        Check(entry->picture != nullptr);
        Check(std::memchr(entry->name, '\0', sizeof entry->name) != nullptr);
    }
}

} // namespace

int FuzzIconSet(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return 0;
    if (size)
        std::memcpy(block, data, size);
    for (bool bySlot : {false, true}) {
        CMemoryStream in(block, static_cast<int>(size));
        CPictureEntryArray entries(10, true);
        int read = 0;
        std::set<int> slotsClaimed; // distinct in-range stored indexes: a later duplicate replaces
        for (; read < 64; ++read) {
            const std::int64_t before = in.Tell();
            auto entry = std::make_unique<CPictureEntry>();
            const int loaded = entry->Load(&in);
            const std::int64_t after = in.Tell();
            Check(after >= before && after <= static_cast<std::int64_t>(size));
            Check(std::memchr(entry->name, '\0', sizeof entry->name) != nullptr);
            Check((loaded != 0) == (entry->picture != nullptr));
            if (!loaded)
                break;
            if (entry->storedIndex >= 0 && entry->storedIndex <= kMaxIconSlot)
                slotsClaimed.insert(entry->storedIndex);
            entries.Put(entry.release(), -1);
        }
        std::unique_ptr<CPictureEntryArray> arranged =
            bySlot ? ArrangeByStoredIndex(entries) : ArrangeByStoredIndexCompact(entries);
        CheckSet(*arranged, read);
        if (bySlot) {
            // Out-of-range indexes stay behind; of two entries claiming one slot the later wins.
            Check(arranged->liveCount == static_cast<int>(slotsClaimed.size()));
            Check(arranged->liveCount + entries.liveCount <= read);
        } else {
            Check(arranged->liveCount + entries.liveCount == read);
        }
    }
    std::free(block);

    std::string folder = FreshFolder("icon_set");
    WriteFile(folder + "/Set.tlb", data, size);
    std::string store = folder + "/Set";
    for (bool bySlot : {false, true}) {
        std::unique_ptr<CPictureEntryArray> set = LoadIconSetFile(store.c_str(), bySlot);
        CheckSet(*set, 1024);
    }
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzIconSet(data, size);
}
#endif
