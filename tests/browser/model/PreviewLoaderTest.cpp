#include "Main/browser/model/PreviewLoader.h"
#include "Main/core/image/RasterImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Loads "pictures" whose width follows the id; the first load can be held at a gate; records the order
// of loads and of notices.
class CLoaderProbe
{
public:
    explicit CLoaderProbe(bool holdFirst = false, bool receiver = true) : m_held(holdFirst), m_receiver(receiver) {}

    CPreviewLoader::LoadFunction Load()
    {
        return [this](MediaId id, bool* exists) -> std::unique_ptr<CImageBase> {
            std::unique_lock<std::mutex> lock(m_lock);
            m_gate.wait(lock, [this] { return !m_held || m_gateEntered; });
            m_gateEntered = true;
            loaded.push_back(id);
            *exists = id != kGone;
            return id == kNoPicture ? nullptr : std::make_unique<CRasterImage>(1 + id % 97, 1, 32);
        };
    }
    CPreviewLoader::NotifyFunction Notify()
    {
        return [this](MediaId id) {
            std::lock_guard<std::mutex> lock(m_lock);
            notified.push_back(id);
            m_changed.notify_all();
            return m_receiver;
        };
    }
    // Holds the next load at the gate, as the first one is held.
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = true;
        m_gateEntered = false;
    }
    // Lets the held load go.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = false;
        m_gate.notify_all();
    }
    bool WaitNotified(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return notified.size() >= n; });
    }
    std::vector<MediaId> Loaded()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return loaded;
    }
    std::vector<MediaId> Notified()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return notified;
    }

    static constexpr MediaId kGone = 9999;
    static constexpr MediaId kNoPicture = 8888;

private:
    std::mutex m_lock;
    std::condition_variable m_gate, m_changed;
    bool m_held;
    bool m_gateEntered = false;
    bool m_receiver;
    std::vector<MediaId> loaded, notified;
};

bool WaitIdle(const CPreviewLoader& loader)
{
    for (int i = 0; i < 200000 && loader.IsWorkerRunning(); ++i)
        std::this_thread::yield();
    return !loader.IsWorkerRunning();
}

TEST(PreviewLoaderTest, ThirtyRequestsLoadTheLastTwentyFiveInOrder)
{
    CLoaderProbe probe(true);
    CPreviewLoader loader(probe.Load(), probe.Notify());
    loader.Request(0); // taken by the worker, which waits at the gate
    for (int i = 0; i < 200000 && loader.QueuedCount() != 0; ++i)
        std::this_thread::yield();
    for (MediaId id = 1; id <= 30; ++id)
        loader.Request(id);
    EXPECT_EQ(loader.QueuedCount(), 25);
    probe.Release();
    ASSERT_TRUE(probe.WaitNotified(26));
    std::vector<MediaId> want{0};
    for (MediaId id = 6; id <= 30; ++id)
        want.push_back(id);
    EXPECT_EQ(probe.Loaded(), want);
    EXPECT_EQ(loader.WorkersStarted(), 1);
    std::unique_ptr<CImageBase> picture = loader.Lookup(30);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 31);
    EXPECT_EQ(loader.Lookup(30), nullptr) << "taken once";
}

TEST(PreviewLoaderTest, ARequestAfterTheWorkerEndedStartsOne)
{
    CLoaderProbe probe;
    CPreviewLoader loader(probe.Load(), probe.Notify());
    loader.Request(1);
    ASSERT_TRUE(probe.WaitNotified(1));
    ASSERT_TRUE(WaitIdle(loader));
    // The new worker is held in its first load, so the second request finds it running.
    probe.Hold();
    loader.Request(2);
    loader.Request(2); // the same id twice is loaded twice
    probe.Release();
    ASSERT_TRUE(probe.WaitNotified(3));
    EXPECT_EQ(loader.WorkersStarted(), 2);
    EXPECT_EQ(probe.Notified(), (std::vector<MediaId>{1, 2, 2}));
    EXPECT_NE(loader.Lookup(2), nullptr);
    EXPECT_NE(loader.Lookup(2), nullptr);
    EXPECT_EQ(loader.Lookup(2), nullptr);
}

TEST(PreviewLoaderTest, GoneMediaAreSkippedAndFailedPreviewsStillReported)
{
    CLoaderProbe probe;
    CPreviewLoader loader(probe.Load(), probe.Notify());
    loader.Request(CLoaderProbe::kGone);
    loader.Request(CLoaderProbe::kNoPicture);
    loader.Request(3);
    ASSERT_TRUE(probe.WaitNotified(2));
    ASSERT_TRUE(WaitIdle(loader));
    EXPECT_EQ(probe.Notified(), (std::vector<MediaId>{CLoaderProbe::kNoPicture, 3}));
    EXPECT_EQ(loader.Lookup(CLoaderProbe::kNoPicture), nullptr);
    EXPECT_EQ(loader.CachedCount(), 1);
}

TEST(PreviewLoaderTest, TheCacheKeepsTheNewestPicturesOnly)
{
    CLoaderProbe probe;
    CPreviewLoader loader(probe.Load(), probe.Notify());
    const int n = CPreviewLoader::kCacheCapacity + 10;
    for (MediaId id = 0; id < n; ++id) {
        loader.Request(id);
        ASSERT_TRUE(probe.WaitNotified(static_cast<std::size_t>(id) + 1));
    }
    ASSERT_TRUE(WaitIdle(loader));
    EXPECT_EQ(loader.CachedCount(), CPreviewLoader::kCacheCapacity);
    EXPECT_EQ(loader.Lookup(0), nullptr);
    EXPECT_NE(loader.Lookup(n - 1), nullptr);
}

TEST(PreviewLoaderTest, PicturesNobodyIsToldOfAreDropped)
{
    CLoaderProbe probe(false, false);
    CPreviewLoader loader(probe.Load(), probe.Notify());
    loader.Request(4);
    ASSERT_TRUE(probe.WaitNotified(1));
    ASSERT_TRUE(WaitIdle(loader));
    EXPECT_EQ(loader.CachedCount(), 0);
}

TEST(PreviewLoaderTest, StopWhileIdleFreesEverythingAndRefusesLaterRequests)
{
    CLoaderProbe probe;
    CPreviewLoader loader(probe.Load(), probe.Notify());
    loader.Request(5);
    ASSERT_TRUE(probe.WaitNotified(1));
    ASSERT_TRUE(WaitIdle(loader));
    loader.Stop();
    EXPECT_EQ(loader.CachedCount(), 0);
    loader.Request(6);
    EXPECT_EQ(loader.QueuedCount(), 0);
    EXPECT_FALSE(loader.IsWorkerRunning());
}

TEST(PreviewLoaderTest, StopWhileLoadingWaitsForTheWorker)
{
    CLoaderProbe probe(true);
    CPreviewLoader loader(probe.Load(), probe.Notify());
    loader.Request(1);
    loader.Request(2);
    std::thread releaser([&] { probe.Release(); });
    loader.Stop();
    releaser.join();
    EXPECT_FALSE(loader.IsWorkerRunning());
    EXPECT_EQ(loader.CachedCount(), 0);
    EXPECT_LE(probe.Loaded().size(), 2u);
}

// Requests arrive in bursts while the worker drains and ends: none is lost, none doubled.
TEST(PreviewLoaderTest, RequestsRacingTheWorkersEndAreAllServed)
{
    CLoaderProbe probe;
    CPreviewLoader loader(probe.Load(), probe.Notify());
    const int n = 3000;
    for (MediaId id = 0; id < n; ++id) {
        loader.Request(id);
        // Never more waiting than the queue holds, so nothing is dropped by design.
        if (id % 20 == 19) {
            ASSERT_TRUE(probe.WaitNotified(static_cast<std::size_t>(id) + 1 - 5));
        }
        if (id % 7 == 0)
            loader.Lookup(id - 3);
    }
    ASSERT_TRUE(probe.WaitNotified(n));
    std::vector<MediaId> got = probe.Notified();
    EXPECT_EQ(got.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(std::set<MediaId>(got.begin(), got.end()).size(), static_cast<std::size_t>(n));
    EXPECT_GE(loader.WorkersStarted(), 1);
}

} // namespace

// The close waits a bounded time: a worker held in its load (a decode that hangs) makes Stop give up
// and leave it to end alone, while a worker that can end is joined and its pictures freed.
TEST(PreviewLoaderTest, StopWithALimitGivesUpOnAHeldLoadOnly)
{
    CLoaderProbe held(true);
    auto loader = std::make_unique<CPreviewLoader>(held.Load(), held.Notify());
    loader->Request(1); // taken by the worker, which waits at the gate
    for (int i = 0; i < 200000 && loader->QueuedCount() != 0; ++i)
        std::this_thread::yield();
    ASSERT_EQ(loader->QueuedCount(), 0);
    EXPECT_FALSE(loader->Stop(std::chrono::milliseconds(20)));
    EXPECT_TRUE(loader->IsWorkerRunning());
    loader->Request(2); // refused after Stop
    held.Release();
    ASSERT_TRUE(WaitIdle(*loader));
    EXPECT_EQ(held.Loaded(), (std::vector<MediaId>{1}));
    EXPECT_TRUE(held.Notified().empty()) << "the load that outlived the Stop told its receiver";
    EXPECT_EQ(loader->CachedCount(), 0);
    loader.reset();

    CLoaderProbe free;
    CPreviewLoader idle(free.Load(), free.Notify());
    idle.Request(3);
    ASSERT_TRUE(free.WaitNotified(1));
    EXPECT_TRUE(idle.Stop(std::chrono::milliseconds(20000)));
    EXPECT_FALSE(idle.IsWorkerRunning());
    EXPECT_EQ(idle.CachedCount(), 0);
}
