// Sorting the current list of the browse views into the library's sorted list.

#include "Main/library/manager/MediaLibrary.h"

#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaComparator.h"
#include "Main/library/tree/MediaCell.h"

int CMediaLibrary::SortCurrentList(int key, std::vector<MediaId>* result, int ascending, int field, int includeHidden)
{
    if (!m_tree)
        return 0;
    Free(m_sorted);
    MediaCell* head = nullptr;
    int count = 0;
    GetCurrentList(&head, &count, 0);

    CMediaComparatorSet set;
    const MediaCell* cell = head;
    for (int i = 0; cell && i < count; ++i, cell = cell->next)
        set.Insert(MakeMediaComparator(key, m_mediaTable.get(), cell->id, this, field));
    const auto& ordered = set.Ordered();
    // Descending is the exact reverse, so media of equal keys come in reverse list order.
    for (std::size_t i = 0; i < ordered.size(); ++i)
        Append(m_sorted, ordered[ascending ? i : ordered.size() - 1 - i]->GetMediaId());
    m_currentOrder = key + 1;

    if (result) {
        result->clear();
        result->reserve(static_cast<std::size_t>(m_sorted.count));
        for (const MediaCell* c = m_sorted.head; c; c = c->next)
            if (Visible(c->id, includeHidden))
                result->push_back(c->id);
    }
    return 1;
}

MediaCell* CMediaLibrary::GetSortedList(int* count) const
{
    if (count)
        *count = m_sorted.count;
    return m_sorted.head;
}
