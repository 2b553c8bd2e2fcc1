#include "Main/browser/items/CurrentListSelection.h"

#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaCell.h"

#include <algorithm>
#include <cstdint>

std::vector<MediaId> SelectedInCurrentList(CMediaLibrary* library)
{
    std::vector<MediaId> ids;
    MediaCell* head = nullptr;
    int count = 0;
    if (!library || !library->GetCurrentList(&head, &count, 0))
        return ids;
    // The marks are read in the table's order first: the list's order (a grouped tree's) would
    // visit the records at random, a cache miss each.
    const CMediaTable* table = library->GetMediaTable();
    const int slots = table ? table->GetRecordSlotCount() : 0;
    std::vector<std::uint8_t> marked(static_cast<std::size_t>(std::max(slots, 0)), 0);
    for (int id = 0; id < slots; ++id)
        if (const CMediaRecord* record = table->GetRecord(id))
            marked[static_cast<std::size_t>(id)] = record->selected ? 1 : 0;
    for (MediaCell* cell = head; cell && count-- > 0; cell = cell->next) {
        const MediaId id = cell->id;
        if (id >= 0 && id < slots ? marked[static_cast<std::size_t>(id)] != 0 : library->IsSelected(id) != 0)
            ids.push_back(id);
    }
    return ids;
}
