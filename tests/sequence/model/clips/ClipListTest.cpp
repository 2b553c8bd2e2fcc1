#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/TextClip.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// Clips of the given (start, length) pairs on a list of the track.
std::unique_ptr<CClipList> ListOf(int track, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans)
{
    auto list = std::make_unique<CClipList>(track);
    for (auto [start, length] : spans) {
        auto clip = std::make_unique<CTextClip>();
        clip->start = start;
        clip->length = length;
        list->InsertAt(std::move(clip), list->GetCount());
    }
    return list;
}
} // namespace

TEST(ClipList, InsertAtTakesOnlyIndexesUpToTheCount)
{
    auto list = ListOf(0, {{0, 1000}, {1000, 1000}, {2000, 1000}});
    EXPECT_EQ(list->InsertAt(std::make_unique<CTextClip>(), 4), -1);
    EXPECT_EQ(list->InsertAt(std::make_unique<CTextClip>(), -1), -1);
    EXPECT_EQ(list->InsertAt(nullptr, 0), -1);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->InsertAt(std::make_unique<CTextClip>(), 3), 3);
    EXPECT_EQ(list->InsertAt(std::make_unique<CTextClip>(), 1), 1);
    EXPECT_EQ(list->GetCount(), 5);
    EXPECT_EQ(list->GetAt(5), nullptr);
    EXPECT_EQ(list->RemoveAt(5), 0);
    EXPECT_EQ(list->RemoveAt(4), 1);
    EXPECT_EQ(list->IndexOf(nullptr), -1);
}

// Clips at 0-1000, 1000-2000 and, after a gap, 3000-4000.
TEST(ClipList, ClipAtAndNextClipAfter)
{
    auto list = ListOf(1, {{0, 1000}, {1000, 1000}, {3000, 1000}});
    struct Case
    {
        std::uint32_t t;
        int at;   // index of ClipAt, -1 null
        int next; // index of NextClipAfter, -1 null
    } cases[] = {
        {0, 0, 1},       {999, 0, 1},  {1000, 1, 2}, // the end of one clip is the next one's start
        {2000, -1, 2},   {2999, -1, 2}, {3000, 2, -1}, {4000, -1, -1}, {0xFFFFFFFFu, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(list->IndexOf(list->ClipAt(c.t)), c.at);
        EXPECT_EQ(list->IndexOf(list->NextClipAfter(c.t)), c.next);
    }
    EXPECT_EQ(list->EndTime(), 4000u);
    EXPECT_TRUE(list->ShiftFrom(list->GetAt(2), 1000, false));
    EXPECT_EQ(list->GetAt(2)->start, 2000u);
    EXPECT_FALSE(list->ShiftFrom(nullptr, 10, true));
    EXPECT_TRUE(list->ShiftFrom(nullptr, 0, true));
}

// Clip 1 has an incoming transition (index 0), clip 3 one too (index 1), the last clip a fade out.
TEST(ClipList, TransitionSlotCountsIncomingTransitions)
{
    auto list = ListOf(0, {{0, 1000}, {1000, 1000}, {2000, 1000}, {3000, 1000}});
    list->GetAt(1)->GetAttachments()->inTransition = 0;
    list->GetAt(3)->GetAttachments()->inTransition = 1;
    list->GetAt(3)->GetAttachments()->outTransition = 2;
    struct Case
    {
        int i;
        int count;
        int hasIn;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}, {3, 2, 1}, {4, 3, 1}, {5, -1, -1}, {-1, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        int hasIn = -1;
        EXPECT_EQ(list->TransitionSlot(c.i, &hasIn), c.count);
        if (c.count >= 0) {
            EXPECT_EQ(hasIn, c.hasIn);
        }
    }
    EXPECT_EQ(ListOf(1, {{0, 10}})->TransitionSlot(0, nullptr), -1);
    EXPECT_EQ(ListOf(0, {})->TransitionSlot(0, nullptr), -1);
}
