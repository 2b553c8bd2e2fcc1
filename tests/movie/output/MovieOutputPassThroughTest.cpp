#include "Main/core/io/BufferedFileWriter.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The coded pictures of a video elementary stream, each picture header with its slices (and the
// extensions that follow it), without the sequence and group headers in between.
std::vector<Bytes> PicturesOf(const Bytes& stream)
{
    std::vector<Bytes> pictures;
    std::size_t from = 0;
    bool open = false;
    for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        const std::uint8_t code = stream[i + 3];
        if ((code >= 0x01 && code <= 0xAF) || code == 0xB2 || code == 0xB5)
            continue;
        if (open)
            pictures.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(from),
                                  stream.begin() + static_cast<std::ptrdiff_t>(i));
        open = code == 0x00;
        from = i;
    }
    if (open)
        pictures.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end());
    return pictures;
}

} // namespace

// A DVD clip in a DVD export is not coded again: its pictures reach the new stream byte for byte,
// and its sound frames with them.
TEST(MovieOutputJob, ADvdClipPassesThroughWithItsPicturesUnchanged)
{
    CTempFolder folder;
    const std::string clipPath = folder.Path("clip.mpg");
    int code = 0;
    RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=720x576:rate=25:duration=2 -f lavfi -i "
               "sine=frequency=440:sample_rate=48000:duration=2 -target pal-dvd -c:a mp2 -b:a 224k -ac 2 " +
                   ShellQuote(clipPath) + " 2>&1",
               &code);
    ASSERT_EQ(code, 0);
    CMediaSequence sequence(6);
    auto clip = std::make_unique<CItemClip>(clipPath.c_str(), 0, 2000);
    ASSERT_TRUE(clip->IsValid());
    clip->length = 2000;
    sequence.InsertClip(std::move(clip), 0);
    const std::string path = folder.Path("out.mpg");
    {
        // The sink goes after the job: the file is whole once it is closed.
        CBufferedFileWriter sink(path.c_str(), 1 << 16);
        CMovieOutputJob job(&sequence, &sink, nullptr, FormatOf(720, 576, 25, 1, 48000, 1));
        ASSERT_EQ(job.Start(), 1);
        // The bound only catches a job that never ends (an instrumented build takes minutes).
        EXPECT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 600000));
        ASSERT_EQ(job.Result(), kMovieDone);
        EXPECT_EQ(job.OpenMode(), eOpenPassThrough);
        EXPECT_EQ(job.ConvertedPictures(), 0);
    }
    sequence.Close();
    auto video = [&](const std::string& from, const std::string& to) {
        RunCommand("ffmpeg -nostdin -loglevel error -y -i " + ShellQuote(from) + " -an -c:v copy -f mpeg2video " +
                   ShellQuote(to));
        return PicturesOf(FileBytes(to));
    };
    const std::vector<Bytes> original = video(clipPath, folder.Path("clip.m2v"));
    const std::vector<Bytes> copied = video(path, folder.Path("out.m2v"));
    ASSERT_EQ(original.size(), 50u);
    ASSERT_EQ(copied.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i)
        EXPECT_TRUE(copied[i] == original[i]) << "picture " << i;
    const auto streams = ProbeStreams(path);
    const auto* audio = StreamOf(streams, "audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->at("codec_name"), "mp2");
    EXPECT_NEAR(std::stoi(audio->at("nb_read_packets")), 2000 * 48 / 1152, 2);
}

// A clip whose sound outlasts its pictures by a second in a movie of each disc kind: passed through
// into PAL (the clip's own system), coded again into NTSC. The movie's sound is as long as its
// pictures, within a sound frame, as ffprobe reads the packets (pictures by their decoding stamps,
// which it gives every picture).
TEST(MovieOutputJob, AClipsSoundEndsWithItsPicturesPassedOrCoded)
{
    struct SCase
    {
        const char* target;
        int disc, rate;
        const char* size;
    } cases[] = {
        {"pal-vcd", kDiscVcd, 44100, "352x288"},
        {"pal-svcd", kDiscSvcd, 44100, "480x576"},
        {"pal-dvd", kDiscDvd, 48000, "720x576"},
    };
    CTempFolder folder;
    for (const SCase& c : cases)
        for (const int tv : {kTvPal, kTvNtsc}) {
        SCOPED_TRACE(std::string(c.target) + (tv == kTvPal ? " into PAL" : " into NTSC"));
        const std::string clipPath = folder.Path(std::string(c.target) + ".mpg");
        int code = 0;
        RunCommand(std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=") + c.size +
                       ":rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.rate) +
                       ":duration=3 -target " + c.target + " -c:a mp2 -b:a 224k -ac 2 " + ShellQuote(clipPath) + " 2>&1",
                   &code);
        ASSERT_EQ(code, 0);
        MediaFormat format;
        ASSERT_TRUE(MovieFormatOf(c.disc, tv, &format));
        CMediaSequence sequence(6);
        auto clip = std::make_unique<CItemClip>(clipPath.c_str(), 0, 2000);
        ASSERT_TRUE(clip->IsValid());
        clip->length = 2000;
        sequence.InsertClip(std::move(clip), 0);
        const std::string path = folder.Path(std::string(c.target) + std::to_string(tv) + "-out.mpg");
        {
            CBufferedFileWriter sink(path.c_str(), 1 << 16);
            CMovieOutputJob job(&sequence, &sink, nullptr, format);
            ASSERT_EQ(job.Start(), 1);
            EXPECT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 600000));
            ASSERT_EQ(job.Result(), kMovieDone);
            EXPECT_EQ(job.ConvertedPictures() == 0, tv == kTvPal);
        }
        sequence.Close();
        std::map<std::string, double> starts, ends;
        std::istringstream packets(RunCommand("ffprobe -v error -show_entries packet=codec_type,dts_time,duration_time "
                                              "-of csv=p=0 " + ShellQuote(path)));
        for (std::string line; std::getline(packets, line);) {
            std::istringstream fields(line);
            std::string type, dts, length;
            std::getline(fields, type, ',');
            std::getline(fields, dts, ',');
            std::getline(fields, length, ',');
            if (dts.empty() || dts == "N/A" || length.empty() || length == "N/A")
                continue;
            const double at = std::stod(dts);
            starts[type] = starts.count(type) ? std::min(starts[type], at) : at;
            ends[type] = std::max(ends[type], at + std::stod(length));
        }
        ASSERT_EQ(ends.size(), 2u);
        const double video = ends["video"] - starts["video"], audio = ends["audio"] - starts["audio"];
        const double frame = 1152.0 / c.rate;
        EXPECT_NEAR(video, 2.0, 1.0 / format.frameRate);
        EXPECT_NEAR(audio, video, frame + 1e-3) << "pictures " << video << " s, sound " << audio << " s";
    }
}
