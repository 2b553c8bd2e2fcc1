/*
 * Maps the dated nodes of a media tree to numbered blocks, counted back from the newest date, and
 * fills a block's entries from the tree. ComputeDateRange has to find a range first, since
 * IndexOfDate and PeriodOfBlock, which undo each other, count from newestDate in the unit that
 * mode sets. SetInitialPosition and BuildEntries walk the tree expecting newer dates first and
 * stop at the first older period. The range is a stored copy, so a changed tree needs
 * ComputeDateRange again.
 */
#include "Main/browser/calendar/CalendarModel.h"

#include "Main/browser/calendar/CalendarDates.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"

#include "Platform/base/SystemTime.h"

#include <algorithm>

CCalendarModel::CCalendarModel(const CMediaTree* tree) : m_tree(tree) {}

// Only date-field nodes with a nonzero lower bound pass; date is written on success alone and may
// be null for a mere test.
bool CCalendarModel::DateOfNode(const CMediaTreeNode* node, SYSTEMTIME* date) const
{
    if (!node || node->IsRoot() || !IsDateField(node->field) || !node->lower || node->lower->Value() == 0)
        return false;
    const FILETIME time{node->lower->low, node->lower->high};
    SYSTEMTIME out{};
    if (!FileTimeToSystemTime(&time, &out) || out.wYear < 1601)
        return false;
    if (date)
        *date = out;
    return true;
}

// The position is not converted, though its unit changes between months and years, and an earlier
// range stays valid when the tree has no dated node.
int CCalendarModel::SetMode(int yearMode)
{
    mode = yearMode ? 1 : 0;
    ComputeDateRange();
    return rangeValid;
}

// Only the first dated node of each walk is read, so the result relies on the tree keeping its
// dates in order.
int CCalendarModel::ComputeDateRange()
{
    const CMediaTreeNode* first = m_tree ? m_tree->FirstNodePostOrder() : nullptr;
    if (!first || first->IsRoot())
        return 0;
    SYSTEMTIME newest{}, oldest{};
    bool haveNewest = false;
    for (const CMediaTreeNode* n = first; n && !n->IsRoot() && !haveNewest; n = m_tree->NextNodePostOrder(n))
        haveNewest = DateOfNode(n, &newest);
    if (!haveNewest)
        return 0;
    // The oldest: from the root along the neighbour walk, last child first.
    bool haveOldest = false;
    for (const CMediaTreeNode* n = m_tree->GetRoot(); n; n = m_tree->GetNeighbourNode(n))
        if (DateOfNode(n, &oldest)) {
            haveOldest = true;
            break;
        }
    if (!haveOldest)
        oldest = newest;
    // Whatever order the walks meet them in, the newest is the later one.
    auto key = [](const SYSTEMTIME& t) { return t.wYear * 10000 + t.wMonth * 100 + t.wDay; };
    // The key ranks by day and ignores the time: 9 May 2023 becomes 20230509.
    if (key(oldest) > key(newest))
        std::swap(oldest, newest);
    newestDate = newest;
    oldestDate = oldest;
    rangeValid = 1;
    return 1;
}

int CCalendarModel::IndexOfDate(int year, int month) const
{
    if (mode)
        return newestDate.wYear - year;
    // With March 2024 newest, December 2023 gives 3 + 12 - 12 = 3; months after the newest give a
    // negative index.
    return newestDate.wMonth + (newestDate.wYear - year) * 12 - month;
}

int CCalendarModel::LastIndex() const
{
    return rangeValid ? std::max(0, IndexOfDate(oldestDate.wYear, oldestDate.wMonth)) : 0;
}

int CCalendarModel::IndexOfNode(int node) const
{
    SYSTEMTIME date{};
    if (!m_tree || !DateOfNode(m_tree->GetNode(node), &date))
        return -1;
    return IndexOfDate(date.wYear, date.wMonth);
}

void CCalendarModel::SetPositionForNode(int node)
{
    const int index = IndexOfNode(node);
    if (index != -1)
        position = index;
}

int CCalendarModel::SetInitialPosition(MediaId media, int showHidden)
{
    if (media >= 0) {
        const int index = m_tree ? IndexOfNode(m_tree->GetNodeOfMedia(media)) : -1;
        position = index >= 0 ? index : 0;
        return -1;
    }
    position = 0;
    int shown = -1;
    if (!m_tree || !rangeValid)
        return -1;
    // Each later node with shown media replaces the earlier one, so the last in the newest period
    // wins.
    for (const CMediaTreeNode* n = m_tree->FirstNodePostOrder(); n && !n->IsRoot(); n = m_tree->NextNodePostOrder(n)) {
        SYSTEMTIME date{};
        if (!DateOfNode(n, &date))
            continue;
        const int newer = mode ? date.wYear > newestDate.wYear
                               : (date.wYear * 12 + date.wMonth > newestDate.wYear * 12 + newestDate.wMonth);
        const int older = mode ? date.wYear < newestDate.wYear
                               : (date.wYear * 12 + date.wMonth < newestDate.wYear * 12 + newestDate.wMonth);
        if (newer)
            continue;
        if (older)
            break;
        if (m_tree->FindFirstShown(n, showHidden) != -1)
            shown = n->index;
    }
    return shown;
}

void CCalendarModel::PeriodOfBlock(int k, int* year, int* month) const
{
    if (mode) {
        *year = newestDate.wYear - k;
        *month = 0;
        return;
    }
    // With March as the newest month, k = 3 gives (3 - 3 + 12) / 12 = 1 year back and a remainder
    // of 0, which stands for December.
    const int m = newestDate.wMonth;
    *year = newestDate.wYear - (k - m + 12) / 12;
    const int r = ((m - k % 12) % 12 + 12) % 12;
    *month = r == 0 ? 12 : r;
}

std::vector<SCalendarEntry> CCalendarModel::BuildEntries(int year, int month, int showHidden, int* holdsCurrent) const
{
    std::vector<SCalendarEntry> entries;
    if (mode)
        for (int m = 1; m <= 12; ++m)
            entries.push_back(SCalendarEntry{year, m, 0});
    else
        for (int d = 1; d <= DaysInMonth(year, month); ++d)
            entries.push_back(SCalendarEntry{year, month, d});
    if (holdsCurrent)
        *holdsCurrent = 0;
    if (!m_tree)
        return entries;
    const int current = m_tree->GetCurrentNode();
    for (const CMediaTreeNode* n = m_tree->FirstNodePostOrder(); n && !n->IsRoot(); n = m_tree->NextNodePostOrder(n)) {
        SYSTEMTIME date{};
        if (!DateOfNode(n, &date))
            continue;
        const int have = mode ? date.wYear : date.wYear * 12 + date.wMonth;
        const int want = mode ? year : year * 12 + month;
        if (have > want)
            continue;
        if (have < want)
            break;
        // The entries were laid out in order, so the month or day less one is the index.
        const int slot = (mode ? date.wMonth : date.wDay) - 1;
        if (slot < 0 || slot >= static_cast<int>(entries.size()))
            continue;
        const int first = m_tree->FindFirstShown(n, showHidden);
        if (first == -1)
            continue;
        SCalendarEntry& e = entries[static_cast<std::size_t>(slot)];
        // The first node with shown media keeps the slot; later nodes of the same month or day add
        // nothing to its count.
        if (e.firstMedia != -1)
            continue;
        e.firstMedia = first;
        e.node = n->index;
        e.count = m_tree->CountNodeMedia(n, 1);
        if (n->index == current && holdsCurrent)
            *holdsCurrent = 1;
    }
    return entries;
}

// The neighbour walk runs against the post-order walk, so this goes towards newer dates and
// NextDatedNode towards older ones.
int CCalendarModel::PrevDatedNode() const
{
    const CMediaTreeNode* node = m_tree ? m_tree->GetNode(m_tree->GetCurrentNode()) : nullptr;
    if (!node || !DateOfNode(node, nullptr))
        return -1;
    for (const CMediaTreeNode* n = m_tree->GetNeighbourNode(node); n && !n->IsRoot(); n = m_tree->GetNeighbourNode(n))
        if (DateOfNode(n, nullptr))
            return n->index;
    return -1;
}

int CCalendarModel::NextDatedNode() const
{
    const CMediaTreeNode* node = m_tree ? m_tree->GetNode(m_tree->GetCurrentNode()) : nullptr;
    if (!node || !DateOfNode(node, nullptr))
        return -1;
    for (const CMediaTreeNode* n = m_tree->NextNodePostOrder(node); n && !n->IsRoot(); n = m_tree->NextNodePostOrder(n))
        if (DateOfNode(n, nullptr))
            return n->index;
    return -1;
}

int ClampCalendarScroll(int position, int minimum, int maximum, int page)
{
    // With maximum 10 and page 3 the last start is 8; with maximum 1 it would be -1, so it is
    // raised to the minimum, as std::clamp needs its low bound not above the high one.
    const int last = std::max(minimum, maximum - page + 1);
    return std::clamp(position, minimum, last);
}
