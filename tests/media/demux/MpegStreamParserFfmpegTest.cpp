// The parser on files made by ffmpeg: a range it copies out decodes in ffmpeg to exactly the
// pictures ffmpeg decodes from the whole file at that time, and its audio frames are whole.

#include "Main/media/demux/MpegStreamParser.h"
#include "tests/media/demux/MpegStreamBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kReadBuffer = 2097152;
constexpr int kFrameMs = 40; // 25 pictures per second

const std::string& FixtureDir()
{
    static const std::string dir = [] {
        const std::string out = TAVELOR_PARSER_FIXTURE_DIR;
        if (!std::filesystem::exists(out + "/done.stamp")) {
            std::filesystem::create_directories(out);
            const std::string command = "flock '" + out + ".lock' sh -c 'test -e \"" + out + "/done.stamp\" || bash \""
                                        + std::string(TAVELOR_PARSER_FIXTURE_SCRIPT) + "\" \"" + out + "\"'";
            EXPECT_EQ(std::system(command.c_str()), 0) << "making the MPEG fixtures failed: " << command;
        }
        return out;
    }();
    return dir;
}

std::string Fixture(const std::string& name)
{
    return FixtureDir() + "/" + name;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
}

// The picture hashes of a framemd5 listing, in order.
std::vector<std::string> Hashes(const std::string& listing)
{
    std::vector<std::string> hashes;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            hashes.push_back(line.substr(line.rfind(' ') + 1));
    return hashes;
}

std::string RunCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// The file's sequence header, which a copied range needs in front to stand alone.
Bytes FirstSequenceHeader(const Bytes& file)
{
    const Bytes code = {0, 0, 1, 0xB3};
    const auto at = std::search(file.begin(), file.end(), code.begin(), code.end());
    const Bytes prefix = {0, 0, 1};
    const auto next = std::search(at + 4, file.end(), prefix.begin(), prefix.end());
    return Bytes(at, next);
}

struct SRange
{
    std::vector<Bytes> pictures;
    std::vector<Bytes> audio;
};

SRange ReadRange(CMpegStreamParser& parser)
{
    SRange range;
    Bytes picture(CMpegStreamParser::kUnitBufferBytes), audio(CMpegStreamParser::kUnitBufferBytes);
    for (int calls = 0; calls < 10000; ++calls) {
        std::size_t pictureBytes = 0, audioBytes = 0;
        EXPECT_EQ(parser.ReadFrameData(picture.data(), audio.data(), &pictureBytes, &audioBytes), S_OK);
        if (pictureBytes == 0 && audioBytes == 0)
            break;
        if (pictureBytes)
            range.pictures.emplace_back(picture.begin(), picture.begin() + pictureBytes);
        if (audioBytes)
            range.audio.emplace_back(audio.begin(), audio.begin() + audioBytes);
    }
    return range;
}

// Writes the pictures as an elementary stream and answers ffmpeg's hashes of its pictures.
std::vector<std::string> DecodeRange(const CTempFolder& folder, const Bytes& sequenceHeader, const SRange& range)
{
    Bytes stream = sequenceHeader;
    PutBytes(stream, GopHeader(0, 0, 0, 0));
    for (const Bytes& p : range.pictures)
        PutBytes(stream, p);
    Put(stream, {0, 0, 1, 0xB7});
    const std::string path = folder.Path("range.m1v");
    WriteFile(path, stream);
    return Hashes(RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -f mpegvideo -i '" + path
                             + "' -f framemd5 - 2>/dev/null"));
}

// Every audio frame starts with a header and is as long as it says.
void CheckAudioFrames(const SRange& range)
{
    for (const Bytes& frame : range.audio) {
        ASSERT_GE(frame.size(), 4u);
        const std::uint32_t header = (std::uint32_t(frame[0]) << 24) | (frame[1] << 16) | (frame[2] << 8) | frame[3];
        std::uint32_t bytes = 0;
        ASSERT_TRUE(CMpegStreamParser::GetAudioFrameBytes(header, &bytes));
        EXPECT_EQ(frame.size(), bytes);
    }
}

struct SFile
{
    const char* name;
    bool programStream;
    bool audio;
};

// Test names carry the file name, not the parameter's bytes.
void PrintTo(const SFile& file, std::ostream* out) { *out << file.name; }

class MpegStreamParserFfmpeg : public ::testing::TestWithParam<SFile>
{
};

} // namespace

// Ranges seeked by time copy out the very pictures ffmpeg shows from that GOP on, with whole
// audio frames covering them, also when the first time code is not 0.
TEST_P(MpegStreamParserFfmpeg, RangesDecodeLikeTheWholeFile)
{
    const SFile file = GetParam();
    const std::string path = Fixture(file.name);
    const std::vector<std::string> reference = Hashes(RunCommand("cat '" + path + ".md5'"));
    ASSERT_EQ(reference.size(), 150u);
    const std::int64_t durationMs = static_cast<std::int64_t>(reference.size()) * kFrameMs;
    const Bytes sequenceHeader = FirstSequenceHeader(ReadFile(path));
    CTempFolder folder;

    CMpegStreamParser parser;
    ASSERT_EQ(parser.Open(path.c_str(), 25.0, durationMs, file.programStream, kReadBuffer), S_OK);
    for (std::int64_t t : {0, 1000, 2500, 4321, 5500}) {
        SCOPED_TRACE(t);
        std::int64_t after = -1, before = -1;
        std::uint64_t afterAt = 0, beforeAt = 0;
        ASSERT_EQ(parser.SeekTime(t, &after, &afterAt, true), S_OK);
        ASSERT_EQ(parser.SeekTime(t, &before, &beforeAt, false), S_OK);
        // Groups of 12 pictures: 480 ms.
        EXPECT_EQ(before % 480, 0);
        EXPECT_LE(before, t);
        EXPECT_GT(before + 480, t);
        EXPECT_EQ(after, t % 480 == 0 ? t : before + 480);
        EXPECT_LE(beforeAt, afterAt);

        ASSERT_EQ(parser.SetPosition(before, beforeAt, 1000), S_OK);
        const SRange range = ReadRange(parser);
        const std::size_t first = static_cast<std::size_t>(before / kFrameMs);
        const std::size_t expected = std::min<std::size_t>(25, reference.size() - first);
        ASSERT_EQ(range.pictures.size(), expected);
        const std::vector<std::string> decoded = DecodeRange(folder, sequenceHeader, range);
        ASSERT_EQ(decoded.size(), expected);
        for (std::size_t i = 0; i < expected; ++i)
            EXPECT_EQ(decoded[i], reference[first + i]) << "picture " << i;
        CheckAudioFrames(range);
        if (file.audio) {
            // 1152 samples at 48 kHz are 24 ms: about 42 frames for the second of pictures, fewer at
            // the file's start, where the multiplexer sends video ahead of the audio.
            EXPECT_GE(range.audio.size(), t == 0 ? 15u : 30u);
            EXPECT_LE(range.audio.size(), 55u);
        } else {
            EXPECT_TRUE(range.audio.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MpegStreamParserFfmpeg,
                         ::testing::Values(SFile{"ps.mpg", true, true}, SFile{"tc.mpg", true, false},
                                           SFile{"es.m1v", false, false}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 2); });

// Positions and the byte-rate estimate stay exact past 4 GiB: a capture late in the day placed
// behind a hole in a sparse file is found, stepped back to and copied.
TEST(MpegStreamParserLargeFile, SeekPastFourGiB)
{
    const Bytes head = ReadFile(Fixture("ps.mpg"));
    const Bytes late = ReadFile(Fixture("late.mpg"));
    const std::vector<std::string> reference = Hashes(RunCommand("cat '" + Fixture("late.mpg") + ".md5'"));
    ASSERT_EQ(reference.size(), 50u);
    CTempFolder folder;
    const std::string path = folder.Path("large.mpg");
    const std::uint64_t lateAt = (std::uint64_t(9) << 29) + 12345; // 4.5 GiB and a bit
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        out.seekp(static_cast<std::streamoff>(lateAt));
        out.write(reinterpret_cast<const char*>(late.data()), static_cast<std::streamsize>(late.size()));
    }
    struct stat info = {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    if (static_cast<std::uint64_t>(info.st_blocks) * 512 > std::uint64_t(64) << 20)
        GTEST_SKIP() << "the temporary folder holds no sparse files";

    // The late capture starts at 20:00:00:00; the duration is chosen just past the target so the
    // estimate lands inside the capture, after the GOP sought.
    const std::int64_t lateStartMs = 20LL * 3600 * 1000;
    const std::int64_t t = lateStartMs + 500;
    CMpegStreamParser parser;
    ASSERT_EQ(parser.Open(path.c_str(), 25.0, t + 1, true, kReadBuffer), S_OK);
    std::int64_t gop = 0;
    std::uint64_t position = 0;
    ASSERT_EQ(parser.SeekTime(t, &gop, &position, true), S_OK);
    EXPECT_EQ(gop, lateStartMs + 960);
    ASSERT_EQ(parser.SeekTime(t, &gop, &position, false), S_OK);
    EXPECT_EQ(gop, lateStartMs + 480);
    EXPECT_GT(position, lateAt);
    EXPECT_LT(position, lateAt + late.size());

    ASSERT_EQ(parser.SetPosition(gop, position, 480), S_OK);
    const SRange range = ReadRange(parser);
    ASSERT_EQ(range.pictures.size(), 12u);
    const std::vector<std::string> decoded = DecodeRange(folder, FirstSequenceHeader(late), range);
    ASSERT_EQ(decoded.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(decoded[i], reference[12 + i]) << "picture " << i;
}
