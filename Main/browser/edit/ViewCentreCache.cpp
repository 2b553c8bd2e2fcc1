/*
 * Keeps the centres in the order they were last stored, newest last; a lookup does not move its
 * record.
 */
#include "Main/browser/edit/ViewCentreCache.h"

void CViewCentreCache::Put(MediaId id, double x, double y)
{
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if (it->id == id) {
            // base() of the match itself points one element further on, hence the step before
            // converting.
            m_records.erase(std::next(it).base());
            break;
        }
    // Tested after the removal above, so storing a known picture again pushes out no other.
    if (static_cast<int>(m_records.size()) >= kCapacity)
        m_records.erase(m_records.begin());
    m_records.push_back(SRecord{id, x, y});
}

int CViewCentreCache::Get(MediaId id, double* x, double* y) const
{
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if (it->id == id) {
            *x = it->x;
            *y = it->y;
            return 1;
        }
    return 0;
}
