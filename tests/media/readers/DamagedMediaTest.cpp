#include "Main/core/image/RasterImage.h"
#include "Main/media/readers/AudioStreamReader.h"
#include "Main/media/readers/QuickTimeReader.h"
#include "Main/media/readers/VideoFrameGrabber.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads everything every reader will give from the file; returns normally when nothing hangs.
void ReadEverything(const std::string& path)
{
    {
        CAudioStreamReader reader(path.c_str());
        if (reader.GetState() == 1 && reader.PrepareRead(16384) == S_OK && reader.SetRunState(0) == S_OK)
        {
            std::vector<uint8_t> block(16384);
            int32_t bytes = 16384;
            for (int i = 0; i < 5000 && reader.Read(block.data(), &bytes) == S_OK; ++i)
                bytes = 16384;
            EXPECT_EQ(reader.GetCurrentTime(), reader.GetDuration());
        }
    }
    {
        CVideoFrameGrabber grabber;
        if (grabber.Open(path.c_str(), nullptr) == S_OK)
        {
            int32_t w = 0;
            int32_t h = 0;
            grabber.GetFrameSize(&w, &h);
            CRasterImage picture(w, h, 32);
            for (int i = 0; i < 500 && grabber.GrabNextFrame(&picture) == S_OK; ++i)
            {
            }
            grabber.Seek(700, nullptr);
            grabber.GrabNextFrame(&picture);
        }
    }
    {
        CQuickTimeReader reader;
        if (reader.Open(path.c_str(), 0) == S_OK)
        {
            int32_t w = 0;
            int32_t h = 0;
            reader.GetFrameSize(&w, &h);
            CRasterImage picture(w, h, 32);
            for (int i = 0; i < 500 && reader.ReadNextFrame(&picture) == S_OK; ++i)
            {
            }
            std::vector<uint8_t> block(CQuickTimeReader::kMaxAudioReadSize);
            int32_t bytes = 1;
            for (int i = 0; i < 500 && reader.ReadAudio(block.data(), &bytes) == S_OK && bytes > 0; ++i)
            {
            }
        }
    }
}

} // namespace

// Truncated, bit-damaged and random files are read as far as they go, never past a buffer and
// never without end. The seed is fixed, printed on failure, and TAVELOR_TEST_SEED sets another.
TEST(DamagedMedia, ReadersSurvive)
{
    const char* seedText = std::getenv("TAVELOR_TEST_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261212u;
    SCOPED_TRACE("TAVELOR_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string dir = ::testing::TempDir() + "tavelor_damaged_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    for (const char* file : {"clip.avi", "clip.wmv", "clip.mp4", "clip.mov", "clip.mkv", "tone.mp3", "tone.wav", "tone.ogg", "tone.wma"})
    {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> whole = ReadWholeFile(MediaFixture(file));
        ASSERT_FALSE(whole.empty());
        const std::string extension = std::filesystem::path(file).extension().string();

        std::vector<uint8_t> truncated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 5));
        WriteFile(dir + "/truncated" + extension, truncated);
        ReadEverything(dir + "/truncated" + extension);

        std::vector<uint8_t> flipped = whole;
        for (size_t i = whole.size() / 10; i < flipped.size(); i += 50 + random() % 200)
            flipped[i] ^= static_cast<uint8_t>(1 + random() % 255);
        WriteFile(dir + "/flipped" + extension, flipped);
        ReadEverything(dir + "/flipped" + extension);

        std::vector<uint8_t> noise(4096);
        for (uint8_t& b : noise)
            b = static_cast<uint8_t>(random());
        WriteFile(dir + "/noise" + extension, noise);
        ReadEverything(dir + "/noise" + extension);
    }
    std::filesystem::remove_all(dir);
}
