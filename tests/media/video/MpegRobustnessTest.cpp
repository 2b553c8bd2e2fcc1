#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/video/MpegVideoDecoder.h"

#include "MpegFuzzEntries.h"
#include "MpegTestSupport.h"
#include "tests/support/TestSeed.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::vector<std::filesystem::path> CorpusFiles(const char* folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TAVELOR_FIXTURES) + "/mpeg/" + folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(MpegRobustness, FuzzCorporaReplayCleanly)
{
    // Every input the fuzzers keep (seeds and past crashes) runs through the three targets under
    // the sanitizers without a fault.
    for (const char* folder : {"fuzz-video", "fuzz-demuxer"}) {
        auto files = CorpusFiles(folder);
        ASSERT_FALSE(files.empty()) << folder;
        for (const auto& file : files) {
            SCOPED_TRACE(file.string());
            auto bytes = ReadFileBytes(file);
            RunMpegVideoInput(bytes.data(), bytes.size());
            RunMpegDemuxerInput(bytes.data(), bytes.size());
            RunMpegReaderInput(bytes.data(), bytes.size());
        }
    }
}

TEST(MpegRobustness, DamagedStreamsNeverTouchMemoryOutsideTheirBuffers)
{
    // Flipped bytes, zeroed runs and truncation anywhere in real streams: the decoder drops what it
    // cannot read and never reads or writes outside a plane (the sanitizers watch).
    std::vector<std::vector<uint8_t>> streams;
    for (const char* folder : {"fuzz-video", "fuzz-demuxer"})
        for (const auto& file : CorpusFiles(folder))
            streams.push_back(ReadFileBytes(file));
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (size_t s = 0; s < streams.size(); ++s) {
        for (int variant = 0; variant < 24; ++variant) {
            std::vector<uint8_t> damaged = streams[s];
            const size_t n = damaged.size();
            switch (variant % 3) {
            case 0:
                for (int k = 0; k < 1 + variant; ++k)
                    damaged[1 + rng() % (n - 1)] ^= static_cast<uint8_t>(1 + rng() % 255);
                break;
            case 1: {
                size_t at = 1 + rng() % (n - 1), len = std::min<size_t>(n - at, 1 + rng() % 64);
                std::fill(damaged.begin() + at, damaged.begin() + at + len, variant & 4 ? 0xFF : 0x00);
                break;
            }
            default:
                damaged.resize(1 + rng() % (n - 1));
                break;
            }
            RunMpegVideoInput(damaged.data(), damaged.size());
            RunMpegDemuxerInput(damaged.data(), damaged.size());
        }
    }
}

// An elementary stream holding only a sequence header with the given fields and extension.
std::vector<uint8_t> SequenceHeader(int width, int height, int chromaFormat, bool extension)
{
    std::vector<uint8_t> s{0x00, 0x00, 0x01, 0xB3};
    s.push_back(static_cast<uint8_t>(width >> 4));
    s.push_back(static_cast<uint8_t>(((width & 15) << 4) | (height >> 8)));
    s.push_back(static_cast<uint8_t>(height & 0xFF));
    s.push_back(0x13); // aspect 1, 25 fps
    s.insert(s.end(), {0xFF, 0xFF, 0xE0, 0x18}); // bit rate, marker, vbv, no matrices
    if (extension) {
        s.insert(s.end(), {0x00, 0x00, 0x01, 0xB5});
        // identifier 1, profile/level 0x48, progressive 1, chroma_format, size extensions 0
        s.push_back(0x14);
        s.push_back(static_cast<uint8_t>(0x80 | 0x08 | (chromaFormat << 1)));
        s.insert(s.end(), {0x00, 0x01, 0x00, 0x00});
    }
    s.insert(s.end(), {0x00, 0x00, 0x01, 0xB7});
    return s;
}

TEST(MpegRobustness, UnusableSequencesAreRefusedAtTheHeader)
{
    // Sizes of 0 or beyond the limit and 4:4:4 chroma are refused when the stream is opened,
    // instead of being decoded into garbage; usable headers give whole macroblocks, and 4:2:0
    // outputs (a 4:2:2 frame store has twice the chroma rows).
    struct SCase
    {
        const char* name;
        int width, height, chroma;
        bool extension, accepted;
        int codedWidth, codedHeight;
    } cases[] = {
        {"cif mpeg1", 352, 240, 1, false, true, 352, 240},
        {"1080 mpeg2", 1920, 1080, 1, true, true, 1920, 1088},
        {"zero width", 0, 240, 1, false, false, 0, 0},
        {"zero height", 352, 0, 1, true, false, 0, 0},
        {"4:2:2", 352, 288, 2, true, true, 352, 288},
        {"4:4:4", 352, 288, 3, true, false, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryInput input(SequenceHeader(c.width, c.height, c.chroma, c.extension));
        CMpegDemuxer demuxer(&input);
        if (!c.accepted) {
            EXPECT_ANY_THROW(CMpegVideoDecoder decoder(&demuxer));
            continue;
        }
        CMpegVideoDecoder decoder(&demuxer);
        EXPECT_EQ(decoder.Width(), c.codedWidth);
        EXPECT_EQ(decoder.Height(), c.codedHeight);
        EXPECT_EQ(decoder.FrameRate(), 25600);
        EXPECT_EQ(decoder.IsMpeg2(), c.extension);
        decoder.AllocateFrameBuffers(3, 3, 0);
        EXPECT_EQ(decoder.ScaledWidth(), c.codedWidth / 8);
        EXPECT_EQ(decoder.ChromaHeight(), c.codedHeight / 16);
        EXPECT_EQ(decoder.StoredChromaHeight(), c.codedHeight / 16 * c.chroma);
        decoder.AllocateFrameBuffers(1, 3, 0); // a second allocation sizes from the picture again
        EXPECT_EQ(decoder.ChromaWidth(), c.codedWidth / 4);
        std::vector<uint8_t> out(static_cast<size_t>(c.codedWidth) * c.codedHeight * 4);
        EXPECT_ANY_THROW(decoder.OutputFrame(out.data(), 0)); // nothing decoded yet
        EXPECT_EQ(decoder.NextPicture(0, false), 0);
    }
}

} // namespace
