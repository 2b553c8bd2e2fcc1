#pragma once

#include <memory>

// A best-N list of (score, value) pairs. In the largest-keeping mode (mode != 0) the scores are kept
// ascending, so entry N - 1 is the best; in the smallest-keeping mode (mode 0) they are kept descending,
// so again entry N - 1 is the best. Among equal scores the pair offered first stays closer to the end.
// Empty slots hold 0x80000001 (largest-keeping) or 0x7FFFFFFF (smallest-keeping). Nothing fails.
class CTopNList
{
public:
    CTopNList(int mode, int n);
    ~CTopNList();
    CTopNList(const CTopNList&) = delete;
    CTopNList& operator=(const CTopNList&) = delete;

    // Offers a pair: it enters only when strictly better than the worst kept score (entry 0),
    // which then drops out.
    void Insert(int score, int value);

    int Count() const { return m_count; }
    int Score(int index) const { return m_scores[index]; }
    int Value(int index) const { return m_values[index]; }

private:
    bool Better(int a, int b) const { return m_keepLargest ? a > b : a < b; }

    bool m_keepLargest;
    int m_count;
    std::unique_ptr<int[]> m_scores;
    std::unique_ptr<int[]> m_values;
};
