#include "Main/media/sound/SoundOutput.h"

#include "Platform/media/AutoResetEvent.h"
#include "tests/media/readers/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A device that records what the output asks of it, with a buffer that can be lost.
struct SFakeState
{
    DSBUFFERDESC description;
    WAVEFORMATEX format;
    std::vector<DSBPOSITIONNOTIFY> positions;
    std::vector<uint8_t> ring;
    std::vector<uint32_t> setPositions;
    int32_t volume = 1;
    bool lost = false;
    int restoreCalls = 0;
    int restoreSucceedsAt = -1; // Restore call that succeeds; -1 never
    HRESULT restoreFailure = DSERR_BUFFERLOST;
    HRESULT createResult = S_OK;
    uint32_t cursor = 0;
    bool playing = false;
};
SFakeState* g_fake = nullptr;

class CFakeBuffer final : public IDirectSoundBuffer, public IDirectSoundNotify
{
public:
    HRESULT GetStatus(uint32_t* status) override
    {
        *status = (g_fake->playing ? DSBSTATUS_PLAYING : 0) | (g_fake->lost ? DSBSTATUS_BUFFERLOST : 0);
        return S_OK;
    }
    HRESULT Restore() override
    {
        ++g_fake->restoreCalls;
        if (g_fake->restoreCalls == g_fake->restoreSucceedsAt)
        {
            g_fake->lost = false;
            return S_OK;
        }
        return g_fake->restoreFailure;
    }
    HRESULT Lock(uint32_t offset, uint32_t bytes, void** r1, uint32_t* b1, void**, uint32_t*, uint32_t) override
    {
        if (g_fake->lost)
            return DSERR_BUFFERLOST;
        *r1 = g_fake->ring.data() + offset;
        *b1 = bytes;
        return S_OK;
    }
    HRESULT Unlock(void*, uint32_t, void*, uint32_t) override { return S_OK; }
    HRESULT Play(uint32_t, uint32_t, uint32_t) override
    {
        g_fake->playing = true;
        return S_OK;
    }
    HRESULT Stop() override
    {
        g_fake->playing = false;
        return S_OK;
    }
    HRESULT SetCurrentPosition(uint32_t p) override
    {
        g_fake->setPositions.push_back(p);
        g_fake->cursor = p;
        return S_OK;
    }
    HRESULT GetCurrentPosition(uint32_t* play, uint32_t*) override
    {
        *play = g_fake->cursor;
        return S_OK;
    }
    HRESULT SetVolume(int32_t v) override
    {
        g_fake->volume = v;
        return S_OK;
    }
    IDirectSoundNotify* GetNotify() override { return this; }
    HRESULT SetNotificationPositions(uint32_t count, const DSBPOSITIONNOTIFY* p) override
    {
        g_fake->positions.assign(p, p + count);
        return S_OK;
    }
};

class CFakeDirectSound final : public IDirectSound
{
public:
    HRESULT SetCooperativeLevel(const void*, uint32_t) override { return S_OK; }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* d, std::unique_ptr<IDirectSoundBuffer>* out) override
    {
        g_fake->description = *d;
        g_fake->format = *d->lpwfxFormat;
        g_fake->ring.assign(d->dwBufferBytes, 0xEE);
        *out = std::make_unique<CFakeBuffer>();
        return g_fake->createResult;
    }
};

HRESULT CreateFake(std::unique_ptr<IDirectSound>* out)
{
    *out = std::make_unique<CFakeDirectSound>();
    return S_OK;
}

class SoundOutputFake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_fake = &m_state;
        CSoundDevice::SetFactoryForTesting(&CreateFake);
    }
    void TearDown() override
    {
        CSoundDevice::SetFactoryForTesting(nullptr);
        g_fake = nullptr;
    }
    SFakeState m_state;
};

} // namespace

// Segment size is a whole number of sample frames, rounded to nearest with ties to even.
TEST(SoundDevice, SegmentBytes)
{
    struct Case { const char* name; int channels, rate, bits; double sps; uint32_t bytes; };
    const Case cases[] = {
        {"44.1k stereo 16 at 25", 2, 44100, 16, 25.0, 7056},
        {"29.97 rounds 1471.47 down", 2, 44100, 16, 29.97, 1471 * 4},
        {"tie to even: 2.5 frames", 1, 5, 8, 2.0, 2},
        {"tie to even: 3.5 frames", 1, 7, 8, 2.0, 4},
        {"mono 8-bit", 1, 22050, 8, 10.0, 2205},
        {"zero segments per second", 2, 44100, 16, 0.0, 0},
        {"three channels", 3, 44100, 16, 25.0, 0},
        {"24 bits", 2, 44100, 24, 25.0, 0},
        {"zero rate", 2, 0, 16, 25.0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSoundDevice::ComputeSegmentBytes(c.channels, c.rate, c.bits, c.sps), c.bytes);
    }
}

// Volume percent maps to the cubic attenuation, with out-of-range percents clamped.
TEST(SoundDevice, VolumeAttenuation)
{
    const std::pair<int, int> cases[] = {{100, 0}, {50, -1250}, {0, -10000}, {90, -10}, {150, 0}, {-20, -10000}};
    for (auto [percent, attenuation] : cases)
        EXPECT_EQ(CSoundBuffer::VolumeToAttenuation(percent), attenuation) << percent;
}

// Open asks for six segments with the documented flags and one notification at each segment's last byte.
TEST_F(SoundOutputFake, OpenDescribesBufferAndNotifications)
{
    m_state.createResult = DS_NO_VIRTUALIZATION;
    CAutoResetEvent event;
    CSoundOutput out(nullptr);
    EXPECT_EQ(out.Open(&event, 2, 44100, 16, 25.0), DS_NO_VIRTUALIZATION);
    EXPECT_EQ(m_state.description.dwFlags, 0x18180u);
    EXPECT_EQ(m_state.description.dwBufferBytes, 42336u);
    EXPECT_EQ(m_state.format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(m_state.format.nBlockAlign, 4);
    ASSERT_EQ(m_state.positions.size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(m_state.positions[static_cast<size_t>(i)].dwOffset, 7056u * static_cast<uint32_t>(i + 1) - 1);
        EXPECT_EQ(m_state.positions[static_cast<size_t>(i)].hEventNotify, &event);
    }
    EXPECT_EQ(m_state.setPositions, std::vector<uint32_t>{0}) << "a new buffer is rewound";
    EXPECT_EQ(out.SetVolume(50), S_OK);
    EXPECT_EQ(m_state.volume, -1250);
    EXPECT_EQ(out.Open(&event, 2, 44100, 16, 0.0), E_INVALIDARG);
    EXPECT_EQ(out.FillSilence(16), CO_E_NOTINITIALIZED) << "a failed Open leaves no buffer";
}

// Stop rewinds at the next Play and Pause does not; a second Stop is S_OK; nothing works unopened.
TEST_F(SoundOutputFake, PlayStopPause)
{
    CSoundOutput out(nullptr);
    EXPECT_EQ(out.Play(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(out.Pause(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(out.WriteSegment("x", 0), CO_E_NOTINITIALIZED);
    EXPECT_FALSE(out.IsPlaying());
    ASSERT_EQ(out.Open(nullptr, 2, 44100, 16, 25.0), S_OK);
    m_state.setPositions.clear();
    EXPECT_EQ(out.Play(), S_OK);
    EXPECT_TRUE(out.IsPlaying());
    m_state.cursor = 3 * 7056 + 10;
    EXPECT_EQ(out.GetPlaySegment(), 3);
    EXPECT_EQ(out.Pause(), S_OK);
    EXPECT_FALSE(out.IsPlaying());
    EXPECT_EQ(out.Play(), S_OK);
    EXPECT_TRUE(m_state.setPositions.empty()) << "Pause keeps the position";
    EXPECT_EQ(out.Stop(), S_OK);
    EXPECT_EQ(out.Stop(), S_OK);
    EXPECT_EQ(out.Play(), S_OK);
    EXPECT_EQ(m_state.setPositions, std::vector<uint32_t>{0}) << "Stop rewinds at the next Play";
}

// Writes land in their segment; silence follows the sample width; bad arguments are refused.
TEST_F(SoundOutputFake, WriteSegmentAndSilence)
{
    CSoundOutput out(nullptr);
    ASSERT_EQ(out.Open(nullptr, 1, 8000, 8, 100.0), S_OK);
    ASSERT_EQ(out.GetSegmentBytes(), 80u);
    ASSERT_EQ(out.FillSilence(8), S_OK);
    EXPECT_EQ(m_state.ring, std::vector<uint8_t>(480, 0x80));
    std::vector<uint8_t> block(80, 0x11);
    ASSERT_EQ(out.WriteSegment(block.data(), 5), S_OK);
    EXPECT_EQ(m_state.ring[399], 0x80);
    EXPECT_EQ(m_state.ring[400], 0x11);
    EXPECT_EQ(m_state.ring[479], 0x11);
    EXPECT_EQ(out.WriteSegment(block.data(), 6), E_INVALIDARG);
    EXPECT_EQ(out.WriteSegment(block.data(), -1), E_INVALIDARG);
    EXPECT_EQ(out.WriteSegment(nullptr, 0), E_POINTER);
    ASSERT_EQ(out.FillSilence(16), S_OK);
    EXPECT_EQ(m_state.ring, std::vector<uint8_t>(480, 0));
}

// A lost buffer is restored before a write; one that stays lost is retried a bounded number of
// times and the write is skipped; another Restore failure ends the attempt at once.
TEST_F(SoundOutputFake, LostBufferIsBounded)
{
    CSoundOutput out(nullptr);
    ASSERT_EQ(out.Open(nullptr, 1, 8000, 8, 100.0), S_OK);
    std::vector<uint8_t> block(80, 0x22);

    m_state.lost = true;
    m_state.restoreSucceedsAt = 3;
    EXPECT_EQ(out.WriteSegment(block.data(), 0), S_OK);
    EXPECT_EQ(m_state.restoreCalls, 3);
    EXPECT_EQ(m_state.ring[0], 0x22);

    m_state.lost = true;
    m_state.restoreCalls = 0;
    m_state.restoreSucceedsAt = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(out.WriteSegment(block.data(), 1), DSERR_BUFFERLOST);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_GT(m_state.restoreCalls, 1);
    EXPECT_EQ(m_state.ring[80], 0xEE) << "the skipped write leaves the segment alone";

    m_state.restoreCalls = 0;
    m_state.restoreFailure = E_OUTOFMEMORY;
    EXPECT_EQ(out.FillSilence(8), E_OUTOFMEMORY);
    EXPECT_EQ(m_state.restoreCalls, 1);
}

namespace {

// Drives a real output the way the render thread does: prefill six frames, then after every
// notification write the next frame into the segment that has just finished.
struct SPlayed
{
    int notifications = 0;
    std::vector<int> segmentsAtNotify;
    double seconds = 0;
    // The writer woke so late (a loaded machine) that the cursor had moved on by more than a
    // segment, or a notification did not come: the timing of this run proves nothing.
    bool late = false;
};

std::vector<uint8_t> FrameBytes(int k, uint32_t segmentBytes)
{
    std::vector<uint8_t> b(segmentBytes);
    for (uint32_t i = 0; i < segmentBytes; ++i)
        b[i] = static_cast<uint8_t>(k * 7 + i % 5 + 1);
    return b;
}

SPlayed DriveFrames(CSoundOutput& out, CAutoResetEvent& event, int frames)
{
    const uint32_t segmentBytes = out.GetSegmentBytes();
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(out.WriteSegment(FrameBytes(k, segmentBytes).data(), k), S_OK);
    SPlayed played;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(out.Play(), S_OK);
    for (int k = 6; k < frames; ++k)
    {
        if (!event.Wait(2000))
        {
            played.late = true;
            break;
        }
        const int at = out.GetPlaySegment();
        const int finished = (k - 6) % 6;
        played.late |= at != (finished + 1) % 6 && at != (finished + 2) % 6;
        ++played.notifications;
        played.segmentsAtNotify.push_back(at);
        EXPECT_EQ(out.WriteSegment(FrameBytes(k, segmentBytes).data(), finished), S_OK);
    }
    played.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return played;
}

constexpr int kAttempts = 3;

} // namespace

// With SDL's dummy driver the notifications arrive one per segment, paced like a real device:
// right after each, the cursor is in the segment after the one that finished.
TEST(SoundOutputSdl, DummyDriverPacesTheWriter)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int notifications = 12;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        CAutoResetEvent event;
        CSoundOutput out(nullptr);
        // Segments of 100 ms leave a loaded machine time to wake the writer.
        ASSERT_EQ(out.Open(&event, 2, 44100, 16, 10.0), S_OK);
        ASSERT_EQ(out.FillSilence(16), S_OK);
        ASSERT_EQ(out.SetVolume(100), S_OK);
        const SPlayed played = DriveFrames(out, event, 6 + notifications);
        EXPECT_TRUE(out.IsPlaying());
        EXPECT_EQ(out.Stop(), S_OK);
        EXPECT_FALSE(out.IsPlaying());
        out.Close();
        if (played.late && attempt < kAttempts)
            continue;
        EXPECT_FALSE(played.late) << "the writer was late in every attempt";
        EXPECT_EQ(played.notifications, notifications);
        EXPECT_GT(played.seconds, 0.9 * notifications * 0.1) << "paced, not free-running";
        break;
    }
}

// With SDL's disk driver the bytes that reach the device are the frames written, in order.
TEST(SoundOutputSdl, DiskDriverPlaysBytesInOrder)
{
    const std::string file = ::testing::TempDir() + "tavelor_sound_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const int frames = 6 + 12;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        uint32_t segmentBytes = 0;
        SPlayed played;
        {
            CAutoResetEvent event;
            CSoundOutput out(nullptr);
            ASSERT_EQ(out.Open(&event, 1, 22050, 8, 10.0), S_OK);
            segmentBytes = out.GetSegmentBytes();
            ASSERT_EQ(segmentBytes, 2205u);
            played = DriveFrames(out, event, frames);
            out.Close();
        }
        std::vector<uint8_t> bytes = ReadWholeFile(file);
        std::remove(file.c_str());
        // The device plays silence until Play; no frame byte is 0x80.
        bytes.erase(bytes.begin(), std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0x80; }));
        // A late writer lets the device replay a segment before it is rewritten: try again.
        if (played.late && attempt < kAttempts)
            continue;
        EXPECT_FALSE(played.late) << "the writer was late in every attempt";
        EXPECT_EQ(played.notifications, frames - 6);
        // Every notification marks a segment played in full; whatever the device took after
        // the last one is still the frames, in order.
        ASSERT_GE(bytes.size(), static_cast<size_t>(frames - 6) * segmentBytes);
        const size_t checked = std::min(bytes.size(), static_cast<size_t>(frames) * segmentBytes);
        for (size_t n = 0; n < checked; ++n)
        {
            const auto k = static_cast<int>(n / segmentBytes);
            const auto i = static_cast<uint32_t>(n % segmentBytes);
            ASSERT_EQ(bytes[n], static_cast<uint8_t>(k * 7 + i % 5 + 1)) << "frame " << k << " byte " << i;
        }
        break;
    }
}
