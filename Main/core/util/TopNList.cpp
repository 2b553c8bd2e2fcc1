#include "Main/core/util/TopNList.h"

#include <algorithm>
#include <cstdint>

CTopNList::CTopNList(int mode, int n)
    : m_keepLargest(mode != 0), m_count(std::max(n, 0)),
      m_scores(new int[static_cast<size_t>(m_count)]), m_values(new int[static_cast<size_t>(m_count)]())
{
    const int empty = m_keepLargest ? static_cast<int>(INT32_C(-0x7FFFFFFF)) : INT32_C(0x7FFFFFFF);
    std::fill_n(m_scores.get(), m_count, empty);
}

CTopNList::~CTopNList() = default;

void CTopNList::Insert(int score, int value)
{
    if (m_count == 0 || !Better(score, m_scores[0]))
        return;
    // The new pair goes just below the first kept score that is at least as good as it, so an equal
    // score offered earlier keeps the better place.
    int place = 1;
    while (place < m_count && Better(score, m_scores[place]))
        ++place;
    --place;
    for (int i = 0; i < place; ++i) {
        m_scores[i] = m_scores[i + 1];
        m_values[i] = m_values[i + 1];
    }
    m_scores[place] = score;
    m_values[place] = value;
}
