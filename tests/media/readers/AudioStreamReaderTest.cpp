#include "Main/media/readers/AudioStreamReader.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

struct SReadAll
{
    std::vector<uint8_t> bytes;
    int32_t lastBlock = 0;
    HRESULT endResult = S_OK;
};

SReadAll ReadAll(CAudioStreamReader& reader, int32_t blockBytes)
{
    SReadAll all;
    std::vector<uint8_t> block(static_cast<size_t>(blockBytes) + 16, 0xA5);
    for (int guard = 0; guard < 100000; ++guard)
    {
        std::fill(block.begin(), block.end(), 0xA5);
        int32_t bytes = blockBytes;
        const HRESULT hr = reader.Read(block.data(), &bytes);
        if (hr != S_OK)
        {
            all.endResult = hr;
            break;
        }
        EXPECT_GT(bytes, 0);
        EXPECT_LE(bytes, blockBytes);
        for (size_t i = static_cast<size_t>(bytes); i < block.size(); ++i)
            if (block[i] != 0xA5)
            {
                ADD_FAILURE() << "bytes past the count were written";
                break;
            }
        all.bytes.insert(all.bytes.end(), block.begin(), block.begin() + bytes);
        all.lastBlock = bytes;
    }
    return all;
}

} // namespace

// Every container and codec reads to the end with ffmpeg's own samples, in the source's rate and
// channels (at most two) at 16 bits, or 8 for 8-bit files; the duration is ffprobe's and the
// time sits at the duration after the end. In a file with pictures both count from the first
// picture: the samples are ffmpeg's on the file's clock from there (the WMV and Matroska clips
// start their pictures 46 and 3 ms after the sound's first packet, the WMV's decoder stamps its
// first sound 92 ms in).
TEST(AudioStreamReader, ReadsWhatFfmpegDecodes)
{
    struct Case { const char* file; int channels, bits, rate; bool pictures = false; };
    const Case cases[] = {
        {"tone.wav", 1, 16, 22050}, {"tone8.wav", 2, 8, 11025}, {"tone.mp3", 2, 16, 44100},
        {"tone.wma", 2, 16, 44100}, {"tone.ogg", 2, 16, 48000}, {"surround.flac", 2, 16, 48000},
        {"clip.avi", 1, 16, 44100, true}, {"clip.wmv", 1, 16, 44100, true}, {"clip.mp4", 1, 16, 44100, true},
        {"clip.mkv", 1, 16, 44100, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        CAudioStreamReader reader(MediaFixture(c.file).c_str());
        ASSERT_EQ(reader.GetState(), 1);
        WAVEFORMATEX format;
        ASSERT_EQ(reader.GetFormat(&format), S_OK);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.wBitsPerSample, c.bits);
        EXPECT_EQ(static_cast<int>(format.nSamplesPerSec), c.rate);
        EXPECT_EQ(format.nBlockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(format.nAvgBytesPerSec, format.nSamplesPerSec * format.nBlockAlign);
        EXPECT_EQ(format.cbSize, 0);
        EXPECT_EQ(reader.GetDuration(), 0) << "no duration before PrepareRead";
        const int32_t block = 1000 * format.nBlockAlign;
        ASSERT_EQ(reader.PrepareRead(block), S_OK);
        const SProbeInfo probe = ProbeInfo(c.file);
        const double firstPicture = c.pictures ? ReferenceFrames(c.file, 96, 64).times.front() : probe.start;
        EXPECT_NEAR(reader.GetDuration(), (probe.start + probe.duration - firstPicture) * 1000, 1.0);
        ASSERT_EQ(reader.SetRunState(0), S_OK);
        const SReadAll all = ReadAll(reader, block);
        EXPECT_EQ(all.endResult, E_FAIL);
        EXPECT_EQ(reader.GetCurrentTime(), reader.GetDuration());
        std::vector<uint8_t> expected = ReadWholeFile(MediaFixture(c.file) + (c.pictures ? ".clock.pcm" : ".pcm"));
        ASSERT_FALSE(expected.empty());
        const auto before = static_cast<size_t>(std::lround((firstPicture - probe.start) * c.rate)) * format.nBlockAlign;
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(std::min(before, expected.size())));
        // Silence led in where the first picture and the sound's first stamp are no whole number
        // of samples apart may round to a sample more or less than ffmpeg's.
        if (c.pictures && all.bytes.size() == expected.size() + format.nBlockAlign)
            expected.insert(expected.begin(), format.nBlockAlign, 0);
        else if (c.pictures && all.bytes.size() + format.nBlockAlign == expected.size() && expected.front() == 0)
            expected.erase(expected.begin(), expected.begin() + format.nBlockAlign);
        ASSERT_EQ(all.bytes.size(), expected.size());
        EXPECT_TRUE(all.bytes == expected) << "samples differ from ffmpeg's decode";
    }
}

// Seeking a WAV file lands on the exact sample; seeking a stopped reader leaves it running,
// while a read on a stopped reader fails and puts the time at the end.
TEST(AudioStreamReader, SeekAndRunState)
{
    const std::vector<uint8_t> expected = ReadWholeFile(MediaFixture("tone.wav") + ".pcm");
    CAudioStreamReader reader(MediaFixture("tone.wav").c_str());
    ASSERT_EQ(reader.PrepareRead(2000), S_OK);
    ASSERT_EQ(reader.SetRunState(1), S_OK);
    ASSERT_EQ(reader.Seek(500), S_OK);
    EXPECT_EQ(reader.GetCurrentTime(), 500);
    std::vector<uint8_t> block(2000);
    int32_t bytes = 2000;
    ASSERT_EQ(reader.Read(block.data(), &bytes), S_OK) << "Seek left the stopped reader running";
    ASSERT_EQ(bytes, 2000);
    const size_t at = 22050 / 2 * 2;
    EXPECT_TRUE(std::equal(block.begin(), block.end(), expected.begin() + static_cast<std::ptrdiff_t>(at)));
    EXPECT_EQ(reader.GetCurrentTime(), 500);

    ASSERT_EQ(reader.Seek(700), S_OK);
    ASSERT_EQ(reader.Seek(0), S_OK) << "back to the start before anything was read";
    bytes = 2000;
    ASSERT_EQ(reader.Read(block.data(), &bytes), S_OK);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), expected.begin()));

    ASSERT_EQ(reader.SetRunState(1), S_OK);
    bytes = 2000;
    EXPECT_TRUE(FAILED(reader.Read(block.data(), &bytes)));
    EXPECT_EQ(reader.GetCurrentTime(), reader.GetDuration());
    EXPECT_EQ(reader.Seek(-1), E_INVALIDARG);
}

// An AVI file whose sound starts 0.6 s after its pictures (its stream header says so; the stream's
// start time is 0) is read on the file's clock, from the start and after seeks inside and after
// the silence: ffmpeg's samples on the file's clock, silence before the sound.
TEST(AudioStreamReader, SoundThatStartsLateInAnAvi)
{
    const std::vector<uint8_t> expected = ReadWholeFile(MediaFixture("late-sound.avi") + ".clock.s16");
    ASSERT_EQ(expected.size(), 2600u * 44100 / 1000 * 4) << "ffmpeg's own reading: 0.6 s of silence, then 2 s";
    CAudioStreamReader reader(MediaFixture("late-sound.avi").c_str());
    ASSERT_EQ(reader.GetState(), 1);
    constexpr int32_t kBlock = 1764 * 4; // a 25th of a second
    ASSERT_EQ(reader.PrepareRead(kBlock), S_OK);
    const SReadAll all = ReadAll(reader, kBlock);
    ASSERT_EQ(all.bytes.size(), expected.size());
    EXPECT_TRUE(all.bytes == expected) << "the sound is not at its time";
    for (int64_t ms : {300, 600, 1000})
    {
        SCOPED_TRACE(ms);
        ASSERT_EQ(reader.Seek(ms), S_OK);
        const SReadAll rest = ReadAll(reader, kBlock);
        const auto from = static_cast<std::ptrdiff_t>(ms * 44100 / 1000 * 4);
        ASSERT_EQ(rest.bytes.size(), expected.size() - static_cast<size_t>(from));
        EXPECT_TRUE(std::equal(rest.bytes.begin(), rest.bytes.end(), expected.begin() + from));
    }
}

// Seeking compressed sound moves the clock and the next block follows from there.
TEST(AudioStreamReader, SeekCompressed)
{
    for (const char* file : {"tone.mp3", "tone.ogg", "clip.mp4"})
    {
        SCOPED_TRACE(file);
        CAudioStreamReader reader(MediaFixture(file).c_str());
        WAVEFORMATEX format;
        reader.GetFormat(&format);
        const int32_t block = 4096 * format.nBlockAlign;
        ASSERT_EQ(reader.PrepareRead(block), S_OK);
        ASSERT_EQ(reader.Seek(600), S_OK);
        const SReadAll rest = ReadAll(reader, block);
        const double total = static_cast<double>(ReadWholeFile(MediaFixture(file) + ".pcm").size()) / format.nAvgBytesPerSec;
        const double expectedSeconds = total - 0.6;
        const double gotSeconds = static_cast<double>(rest.bytes.size()) / format.nAvgBytesPerSec;
        EXPECT_NEAR(gotSeconds, expectedSeconds, 0.005);
    }
}

// Files that cannot be read do not open, and nothing works on them; bad arguments are refused.
TEST(AudioStreamReader, RefusesBadInput)
{
    const std::string missing = MediaFixtureDir() + "/no such file.wav";
    const std::string longPath = MediaFixtureDir() + "/" + std::string(300, 'x') + ".wav";
    struct Case { const char* name; std::string path; };
    const Case cases[] = {
        {"empty file", MediaFixture("empty.wav")}, {"truncated header", MediaFixture("short.wav")},
        {"missing", missing}, {"folder", MediaFixtureDir()}, {"long missing path", longPath}, {"empty path", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CAudioStreamReader reader(c.path.c_str());
        EXPECT_EQ(reader.GetState(), -1);
        EXPECT_EQ(reader.PrepareRead(4096), E_FAIL);
        uint8_t buffer[16];
        int32_t bytes = 16;
        EXPECT_EQ(reader.Read(buffer, &bytes), E_FAIL);
        EXPECT_EQ(reader.SetRunState(0), E_FAIL);
    }
    CAudioStreamReader nullPath(nullptr);
    EXPECT_EQ(nullPath.GetState(), -1);

    CAudioStreamReader reader(MediaFixture("tone.wav").c_str());
    ASSERT_EQ(reader.GetState(), 1);
    EXPECT_EQ(reader.GetFormat(nullptr), E_FAIL);
    uint8_t buffer[16];
    int32_t bytes = 16;
    EXPECT_EQ(reader.Read(buffer, &bytes), E_FAIL) << "Read before PrepareRead";
    EXPECT_EQ(reader.PrepareRead(0), E_FAIL);
    EXPECT_EQ(reader.PrepareRead(1), E_INVALIDARG) << "less than one sample frame";
    ASSERT_EQ(reader.PrepareRead(2000), S_OK);
    EXPECT_EQ(reader.Read(nullptr, &bytes), E_FAIL);
    EXPECT_EQ(reader.Read(buffer, nullptr), E_FAIL);
}

namespace {

// A stream whose clock stands still and whose samples never complete.
class CStuckStream final : public IAMMultiMediaStream, public IAudioMediaStream
{
    class CStuckSample final : public IStreamSample
    {
    public:
        HRESULT Update(uint32_t, CAutoResetEvent*) override { return MS_S_PENDING; }
    };

public:
    HRESULT Initialize(STREAM_TYPE, uint32_t) override { return S_OK; }
    HRESULT AddMediaStream(MSPID, uint32_t) override { return S_OK; }
    HRESULT OpenFile(const char*, uint32_t) override { return S_OK; }
    IAudioMediaStream* GetAudioMediaStream() override { return this; }
    IDirectDrawMediaStream* GetDirectDrawMediaStream() override { return nullptr; }
    HRESULT SetState(STREAM_STATE) override { return S_OK; }
    HRESULT GetState(STREAM_STATE* s) override
    {
        *s = STREAMSTATE_RUN;
        return S_OK;
    }
    HRESULT Seek(STREAM_TIME) override { return S_OK; }
    HRESULT GetDuration(STREAM_TIME* d) override
    {
        *d = 12340000;
        return S_OK;
    }
    HRESULT GetTime(STREAM_TIME* t) override
    {
        *t = 5000000;
        return S_OK;
    }
    bool CanSeekAbsolute() override { return true; }
    HRESULT GetFormat(WAVEFORMATEX* f) override
    {
        *f = MakePcmFormat(2, 44100, 16);
        return S_OK;
    }
    HRESULT CreateSample(CAudioData*, uint32_t, std::unique_ptr<IStreamSample>* sample) override
    {
        *sample = std::make_unique<CStuckSample>();
        return S_OK;
    }
};

} // namespace

// A read on a stopped clock ends with E_FAIL after a bounded wait, with the time at the end.
TEST(AudioStreamReader, ReadWaitIsBounded)
{
    CAudioStreamReader::SetStreamFactoryForTesting([]() -> std::unique_ptr<IAMMultiMediaStream> {
        return std::make_unique<CStuckStream>();
    });
    CAudioStreamReader reader(MediaFixture("tone.wav").c_str());
    CAudioStreamReader::SetStreamFactoryForTesting(nullptr);
    ASSERT_EQ(reader.GetState(), 1);
    ASSERT_EQ(reader.PrepareRead(4000), S_OK);
    EXPECT_EQ(reader.GetDuration(), 1234);
    std::vector<uint8_t> block(4000);
    int32_t bytes = 4000;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.Read(block.data(), &bytes), E_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(reader.GetCurrentTime(), 1234);
}
