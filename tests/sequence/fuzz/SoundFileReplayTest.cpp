#include "tests/sequence/fuzz/SoundFileFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// The committed inputs of the sound-file clip's fuzz target, replayed by every test build.
TEST(SoundFileFuzzReplay, Corpus)
{
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVELOR_SOUND_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(FuzzSoundFileClip(data.data(), data.size()), 0);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}
