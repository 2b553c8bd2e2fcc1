#include "Main/core/util/TopNList.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<int, int>>; // (score, value), entry 0 first

Pairs Contents(const CTopNList& list)
{
    Pairs pairs;
    for (int i = 0; i < list.Count(); ++i)
        pairs.emplace_back(list.Score(i), list.Value(i));
    return pairs;
}

} // namespace

// The list keeps the N best pairs in order, the best last, and an earlier equal score stays nearer the end.
TEST(TopNList, KeepsTheBestInOrder)
{
    constexpr int kEmptyLargest = -0x7FFFFFFF;
    constexpr int kEmptySmallest = 0x7FFFFFFF;
    struct SCase {
        const char* name;
        int mode;
        int n;
        Pairs offered;
        Pairs expected;
    } cases[] = {
        {"empty largest", 1, 3, {}, {{kEmptyLargest, 0}, {kEmptyLargest, 0}, {kEmptyLargest, 0}}},
        {"empty smallest", 0, 2, {}, {{kEmptySmallest, 0}, {kEmptySmallest, 0}}},
        {"ascending", 1, 3, {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, {{2, 20}, {3, 30}, {4, 40}}},
        {"descending", 1, 3, {{4, 40}, {3, 30}, {2, 20}, {1, 10}}, {{2, 20}, {3, 30}, {4, 40}}},
        {"equal scores: first offered ranks higher", 1, 3, {{5, 1}, {5, 2}, {5, 3}, {5, 4}}, {{5, 3}, {5, 2}, {5, 1}}},
        {"equal to the worst does not enter", 1, 2, {{5, 1}, {7, 2}, {5, 3}}, {{5, 1}, {7, 2}}},
        {"mixed", 1, 3, {{3, 1}, {9, 2}, {3, 3}, {6, 4}, {1, 5}}, {{3, 1}, {6, 4}, {9, 2}}},
        {"smallest keeps the smallest, best last", 0, 3, {{3, 1}, {9, 2}, {1, 3}, {6, 4}, {2, 5}},
         {{3, 1}, {2, 5}, {1, 3}}},
        {"smallest, equal scores", 0, 2, {{4, 1}, {4, 2}, {4, 3}}, {{4, 2}, {4, 1}}},
        {"negative scores", 1, 2, {{-5, 1}, {-9, 2}, {-1, 3}}, {{-5, 1}, {-1, 3}}},
        {"one entry", 1, 1, {{2, 1}, {8, 2}, {8, 3}, {4, 4}}, {{8, 2}}},
        {"no entries", 1, 0, {{2, 1}}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTopNList list(c.mode, c.n);
        for (auto [score, value] : c.offered)
            list.Insert(score, value);
        EXPECT_EQ(Contents(list), c.expected);
    }
}
