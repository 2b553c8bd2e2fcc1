#include "Platform/base/NamedMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// Tries the mutex from another thread with a short wait, releasing it again when acquired.
std::uint32_t TryFromOtherThread(CNamedMutex* mutex)
{
    return std::async(std::launch::async, [mutex] {
               std::uint32_t result = WaitForSingleObject(mutex, 20);
               if (result == WAIT_OBJECT_0)
                   ReleaseMutex(mutex);
               return result;
           }).get();
}

} // namespace

// Handles of one name reach one mutex; other names are independent.
TEST(NamedMutex, OneMutexPerName)
{
    CNamedMutex* a = CreateMutexA(nullptr, false, "TestMutexOne");
    CNamedMutex* b = CreateMutexA(nullptr, false, "TestMutexOne");
    CNamedMutex* other = CreateMutexA(nullptr, false, "TestMutexTwo");
    ASSERT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(TryFromOtherThread(b), WAIT_TIMEOUT);
    EXPECT_EQ(TryFromOtherThread(other), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_EQ(TryFromOtherThread(b), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
    EXPECT_TRUE(CloseHandle(other));
}

// Ownership is per thread and recursive; only the owner releases, as often as it acquired.
TEST(NamedMutex, RecursiveOwnership)
{
    CNamedMutex* m = CreateMutexA(nullptr, false, "TestMutexRecursive");
    EXPECT_FALSE(ReleaseMutex(m));
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(std::async(std::launch::async, [m] { return ReleaseMutex(m); }).get());
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(TryFromOtherThread(m), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(TryFromOtherThread(m), WAIT_OBJECT_0);
    CloseHandle(m);
}

// The initial owner holds a new mutex; a mutex that exists already ignores the request, and a
// name whose last handle was closed starts afresh.
TEST(NamedMutex, InitialOwnerAndLifetime)
{
    CNamedMutex* first = CreateMutexA(nullptr, true, "TestMutexOwned");
    CNamedMutex* second = std::async(std::launch::async, [] {
                              return CreateMutexA(nullptr, true, "TestMutexOwned");
                          }).get();
    EXPECT_EQ(TryFromOtherThread(second), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_FALSE(ReleaseMutex(first));
    CloseHandle(first);
    CloseHandle(second);

    CNamedMutex* again = std::async(std::launch::async, [] {
                             return CreateMutexA(nullptr, true, "TestMutexOwned");
                         }).get();
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
    CloseHandle(again);
}

// A waiter without a limit gets the mutex when its owner lets go; null handles fail.
TEST(NamedMutex, InfiniteWaitAndNullHandles)
{
    CNamedMutex* m = CreateMutexA(nullptr, false, nullptr);
    ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    auto waiter = std::async(std::launch::async, [m] {
        std::uint32_t result = WaitForSingleObject(m, INFINITE);
        ReleaseMutex(m);
        return result;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
    CloseHandle(m);

    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_FALSE(ReleaseMutex(nullptr));
    EXPECT_FALSE(CloseHandle(nullptr));
    CNamedMutexWait none(nullptr, 0);
    EXPECT_FALSE(none.Acquired());
}
