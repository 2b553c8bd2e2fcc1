#pragma once

// The dates of the media tree as the calendar view pages through them: the newest and the oldest
// dated node of the tree (nodes grouped by a date field), the mode (year or month blocks) and the
// index of the block at the top of the view. Block 0 is the period of the newest date; block k
// lies k years (or months) before it. A node counts as dated only with a real date: the node of
// media without a date is never used. UI thread only.

#include "Main/library/items/MediaItem.h"

#include "Platform/base/WinTypes.h"

#include <vector>

class CMediaTree;
class CMediaTreeNode;

struct SCalendarEntry
{
    int year = 0;
    int month = 0;
    int day = 0; // 0 in year mode
    MediaId firstMedia = -1;
    int count = 0;
    int node = -1;
};

class CCalendarModel
{
public:
    // The tree must outlive the model.
    explicit CCalendarModel(const CMediaTree* tree);

    // 1 year mode, 0 month mode; answers whether the tree has a date range.
    int SetMode(int yearMode);
    // Finds the newest and oldest dated nodes: 1, or 0 (nothing changed) when the tree has none.
    int ComputeDateRange();
    int IndexOfDate(int year, int month) const;
    // The block of the node's date; -1 for a node without a date.
    int IndexOfNode(int node) const;
    void SetPositionForNode(int node);
    // The block of the media's node (0 when it has no date); -1: block 0 and the newest period's
    // last shown node is returned (to be shown), else -1.
    int SetInitialPosition(MediaId media, int showHidden);
    // The block of the newest date with that index: the year, and in month mode the month.
    void PeriodOfBlock(int index, int* year, int* month) const;
    // The entries of one block (12 months, or the days of the month), filled from the tree.
    // `holdsCurrent` is set when one of them is the tree's current node.
    std::vector<SCalendarEntry> BuildEntries(int year, int month, int showHidden, int* holdsCurrent) const;
    // The dated node before (Up) or after (Down) the tree's current node; -1 when none.
    int PrevDatedNode() const;
    int NextDatedNode() const;
    // The node's date when it is a dated node.
    bool DateOfNode(const CMediaTreeNode* node, SYSTEMTIME* date) const;
    // The last block index (that of the oldest date); 0 without a range.
    int LastIndex() const;

    int mode = 1;
    int rangeValid = 0;
    SYSTEMTIME newestDate{};
    SYSTEMTIME oldestDate{};
    int position = -1;

private:
    const CMediaTree* m_tree;
};

// The scroll position after a scroll request, kept within [minimum, max(minimum, maximum − page
// + 1)] so that a range shorter than a page never scrolls past its start.
int ClampCalendarScroll(int position, int minimum, int maximum, int page);
