#include "Main/core/image/RasterImage.h"
#include "Main/core/threads/LockedRequestQueue.h"
#include "Main/core/threads/LockedResultList.h"
#include "Platform/base/NamedMutex.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

// A full queue drops its oldest value; Pop answers oldest first, then -1.
TEST(LockedRequestQueue, DropsOldestWhenFull)
{
    CLockedRequestQueue queue(3);
    for (int v : {1, 2, 3, 4})
        queue.Push(v);
    std::vector<int> popped;
    for (int i = 0; i < 4; ++i)
        popped.push_back(queue.Pop());
    EXPECT_EQ(popped, (std::vector<int>{2, 3, 4, -1}));
    queue.Push(8);
    EXPECT_EQ(queue.Pop(), 8);

    CLockedRequestQueue none(0);
    none.Push(1);
    EXPECT_EQ(none.Pop(), -1);
}

// Taken pictures are the caller's; the first entry of a key goes first; pictures left behind go
// with the list (the sanitizer reports a leak otherwise).
TEST(LockedResultList, PutAndTake)
{
    auto* first = new CRasterImage(2, 2, 24);
    auto* second = new CRasterImage(2, 2, 24);
    auto* other = new CRasterImage(2, 2, 24);
    {
        CLockedResultList list(1);
        EXPECT_TRUE(list.Put(5, first));
        EXPECT_TRUE(list.Put(5, second));
        EXPECT_TRUE(list.Put(6, other));
        EXPECT_EQ(list.Take(7), nullptr);
        CImageBase* taken = list.Take(5);
        EXPECT_EQ(taken, first);
        delete taken;
        EXPECT_TRUE(list.Put(9, new CRasterImage(1, 1, 8)));
        EXPECT_EQ(list.Take(5), second);
    }
    delete second;
}

// While another thread holds the shared mutexes, every operation waits 5 s and is then skipped:
// nothing is stored, nothing is taken, and an offered picture stays the caller's.
TEST(LockedLists, SkipWhenTheMutexIsHeld)
{
    CLockedRequestQueue queue(4);
    CLockedResultList list(4);
    queue.Push(1);
    auto* stored = new CRasterImage(2, 2, 24);
    ASSERT_TRUE(list.Put(1, stored));

    std::promise<void> held;
    std::promise<void> done;
    std::thread holder([&] {
        CNamedMutex* scroll = CreateMutexA(nullptr, false, "ScrollThread");
        CNamedMutex* array = CreateMutexA(nullptr, false, "ArrayThread");
        ASSERT_EQ(WaitForSingleObject(scroll, 0), WAIT_OBJECT_0);
        ASSERT_EQ(WaitForSingleObject(array, 0), WAIT_OBJECT_0);
        held.set_value();
        done.get_future().wait();
        ReleaseMutex(scroll);
        ReleaseMutex(array);
        CloseHandle(scroll);
        CloseHandle(array);
    });
    held.get_future().wait();

    CRasterImage offered(2, 2, 24);
    auto push = std::async(std::launch::async, [&] { queue.Push(2); });
    auto pop = std::async(std::launch::async, [&] { return queue.Pop(); });
    auto put = std::async(std::launch::async, [&] { return list.Put(2, &offered); });
    auto take = std::async(std::launch::async, [&] { return list.Take(1); });
    push.get();
    EXPECT_EQ(pop.get(), -1);
    EXPECT_FALSE(put.get());
    EXPECT_EQ(take.get(), nullptr);
    done.set_value();
    holder.join();

    EXPECT_EQ(queue.Pop(), 1);
    EXPECT_EQ(queue.Pop(), -1);
    EXPECT_EQ(list.Take(2), nullptr);
    CImageBase* back = list.Take(1);
    EXPECT_EQ(back, stored);
    delete back;
}
