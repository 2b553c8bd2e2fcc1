#include "Main/core/io/BufferedFileWriter.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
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

// Where each kind of stream begins and ends, in seconds, as ffprobe reads the packets (pictures by
// their decoding stamps, which it gives every picture).
std::map<std::string, std::pair<double, double>> StreamSpans(const std::string& path)
{
    std::map<std::string, std::pair<double, double>> spans;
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
        auto [span, fresh] = spans.try_emplace(type, at, at + std::stod(length));
        if (!fresh) {
            span->second.first = std::min(span->second.first, at);
            span->second.second = std::max(span->second.second, at + std::stod(length));
        }
    }
    return spans;
}

// When each kind of stream is first presented, in seconds, as ffprobe reads the packets' stamps
// (pictures by the first one shown, not the first one decoded).
std::map<std::string, double> FirstPresented(const std::string& path)
{
    std::map<std::string, double> first;
    std::istringstream packets(
        RunCommand("ffprobe -v error -show_entries packet=codec_type,pts_time -of csv=p=0 " + ShellQuote(path)));
    for (std::string line; std::getline(packets, line);) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos || line.compare(comma + 1, 3, "N/A") == 0 || comma + 1 >= line.size())
            continue;
        const double at = std::stod(line.substr(comma + 1));
        auto [kept, fresh] = first.try_emplace(line.substr(0, comma), at);
        if (!fresh)
            kept->second = std::min(kept->second, at);
    }
    return first;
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
               "sine=frequency=440:sample_rate=48000:duration=2 -target pal-dvd -aspect 4:3 -c:a mp2 -b:a 224k -ac 2 " +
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
        CMovieOutputJob job(&sequence, &sink, nullptr, FormatOf(720, 576, 25, 1, 48000, eTvPal), eMpegPresetDvd);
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

// A 4:2:2 clip (422P cameras) of a DVD's size, rate and sound, on the storyboard of a DVD movie:
// not copied (a disc carries 4:2:0 pictures) but coded again, its chroma read at its own
// resolution, so that each picture of the movie has the clip's colours.
TEST(MovieOutputJob, AFourTwoTwoClipIsCodedAgainWithItsColours)
{
    CTempFolder folder;
    const std::string clipPath = folder.Path("clip422.mpg");
    int code = 0;
    RunCommand("ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i testsrc2=size=720x576:rate=25:duration=1 "
               "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -threads 1 -target pal-dvd -aspect 4:3 "
               "-pix_fmt yuv422p -c:a mp2 -b:a 224k -ac 2 " + ShellQuote(clipPath) + " 2>&1",
               &code);
    ASSERT_EQ(code, 0);
    MediaFormat format;
    eMpegPreset preset = eMpegPresetDvd;
    auto storyboard = StretchSource(clipPath, 0, 1000, false, eMpegPresetDvd, eTvPal, "", &format, &preset);
    const std::string path = folder.Path("movie.mpg");
    const SMadeMovie made = MakeMovie(storyboard.get(), format, preset, path);
    ASSERT_EQ(made.result, kMovieDone) << made.reason;
    EXPECT_GT(made.converted, 20);
    EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 " +
                         ShellQuote(path)).substr(0, 8),
              "yuv420p,");
    // Each picture of the movie against the clip's picture its luma matches best (ffmpeg's
    // decodes, both as 4:2:0): the chroma planes agree too.
    auto frames = [&](const std::string& file) {
        const std::string raw = file + ".yuv";
        RunCommand("ffmpeg -nostdin -loglevel error -y -threads 1 -i " + ShellQuote(file) +
                   " -an -f rawvideo -pix_fmt yuv420p " + ShellQuote(raw));
        std::ifstream in(raw, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t frameBytes = 720 * 576 * 3 / 2;
        std::vector<std::vector<std::uint8_t>> all;
        for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
            all.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
        return all;
    };
    auto psnr = [](const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
        return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
    };
    const auto clip = frames(clipPath), movie = frames(path);
    ASSERT_GE(movie.size(), 20u);
    const std::size_t luma = 720 * 576, chroma = luma / 4;
    for (std::size_t f = 0; f < movie.size(); f += 6) {
        SCOPED_TRACE("picture " + std::to_string(f));
        std::size_t best = 0;
        double bestY = 0;
        for (std::size_t c = 0; c < clip.size(); ++c)
            if (const double p = psnr(movie[f].data(), clip[c].data(), luma); p > bestY) {
                bestY = p;
                best = c;
            }
        EXPECT_GE(bestY, 30.0);
        EXPECT_GE(psnr(movie[f].data() + luma, clip[best].data() + luma, chroma), 30.0);
        EXPECT_GE(psnr(movie[f].data() + luma + chroma, clip[best].data() + luma + chroma, chroma), 30.0);
    }
}

// A clip whose sound outlasts its pictures by a second in a movie of each disc kind, and by eighteen
// seconds (more than the sound the coder holds for pictures to come): passed through into PAL (the
// clip's own system), coded again into NTSC. The movie's sound is as long as its pictures, within a
// sound frame, as ffprobe reads the packets (pictures by their decoding stamps, which it gives every
// picture).
TEST(MovieOutputJob, AClipsSoundEndsWithItsPicturesPassedOrCoded)
{
    struct SCase
    {
        const char* target;
        eMpegPreset disc;
        int rate;
        const char* size;
        int soundSeconds; // of the clip's file, whose pictures last two
    } cases[] = {
        {"pal-vcd", eMpegPresetVcd, 44100, "352x288", 3},
        {"pal-svcd", eMpegPresetSvcd, 44100, "480x576", 3},
        {"pal-dvd", eMpegPresetDvd, 48000, "720x576", 3},
        {"pal-vcd", eMpegPresetVcd, 44100, "352x288", 20},
    };
    CTempFolder folder;
    for (const SCase& c : cases)
        for (const eTvSystem tv : {eTvPal, eTvNtsc}) {
        const std::string name = std::string(c.target) + "-" + std::to_string(c.soundSeconds) + "s";
        SCOPED_TRACE(name + (tv == eTvPal ? " into PAL" : " into NTSC"));
        const std::string clipPath = folder.Path(name + ".mpg");
        int code = 0;
        RunCommand(std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=") + c.size +
                       ":rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.rate) +
                       ":duration=" + std::to_string(c.soundSeconds) + " -target " + c.target +
                       " -aspect 4:3 -c:a mp2 -b:a 224k -ac 2 " + ShellQuote(clipPath) + " 2>&1",
                   &code);
        ASSERT_EQ(code, 0);
        MediaFormat format;
        ASSERT_TRUE(MovieFormatOf(c.disc, tv, &format));
        CMediaSequence sequence(6);
        auto clip = std::make_unique<CItemClip>(clipPath.c_str(), 0, 2000);
        ASSERT_TRUE(clip->IsValid());
        clip->length = 2000;
        sequence.InsertClip(std::move(clip), 0);
        const std::string path = folder.Path(name + std::to_string(tv) + "-out.mpg");
        {
            CBufferedFileWriter sink(path.c_str(), 1 << 16);
            CMovieOutputJob job(&sequence, &sink, nullptr, format, c.disc);
            ASSERT_EQ(job.Start(), 1);
            EXPECT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 600000));
            ASSERT_EQ(job.Result(), kMovieDone);
            EXPECT_EQ(job.ConvertedPictures() == 0, tv == eTvPal);
        }
        sequence.Close();
        const auto spans = StreamSpans(path);
        ASSERT_EQ(spans.size(), 2u);
        const double video = spans.at("video").second - spans.at("video").first;
        const double audio = spans.at("audio").second - spans.at("audio").first;
        const double frame = 1152.0 / c.rate;
        EXPECT_NEAR(video, 2.0, 1.0 / format.frameRate);
        EXPECT_NEAR(audio, video, frame + 1e-3) << "pictures " << video << " s, sound " << audio << " s";
        // Of the same length and in step: the sound starts as the first picture shows.
        const auto shown = FirstPresented(path);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_NEAR(shown.at("audio"), shown.at("video"), frame) << "the sound starts out of step";
    }
}

namespace {

struct SDiscClip
{
    const char* target;
    eMpegPreset disc;
    eTvSystem tv;
    int rate;
    const char* size;
    const char* fps;
};

constexpr SDiscClip kDiscClips[] = {
    {"pal-vcd", eMpegPresetVcd, eTvPal, 44100, "352x288", "25"},
    {"ntsc-vcd", eMpegPresetVcd, eTvNtsc, 44100, "352x240", "30000/1001"},
    {"pal-svcd", eMpegPresetSvcd, eTvPal, 44100, "480x576", "25"},
    {"ntsc-svcd", eMpegPresetSvcd, eTvNtsc, 44100, "480x480", "30000/1001"},
    {"pal-dvd", eMpegPresetDvd, eTvPal, 48000, "720x576", "25"},
    {"ntsc-dvd", eMpegPresetDvd, eTvNtsc, 48000, "720x480", "30000/1001"},
};

// A 2 s clip of the disc kind with 2 s of sound, shown at 4:3 as disc pictures are (square pixels
// would be cut to 4:3 when coded again); its path.
std::string MakeDiscClip(CTempFolder& folder, const SDiscClip& c)
{
    const std::string path = folder.Path(std::string(c.target) + ".mpg");
    int code = 0;
    RunCommand(std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=") + c.size + ":rate=" + c.fps +
                   ":duration=2 -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.rate) +
                   ":duration=2 -target " + c.target + " -aspect 4:3 -c:a mp2 -b:a 224k -ac 2 " + ShellQuote(path) +
                   " 2>&1",
               &code);
    return code == 0 ? path : std::string();
}

// The pictures of a file as ffmpeg decodes them, made small and grey.
std::vector<Bytes> DecodedPictures(const std::string& path, const std::string& raw)
{
    constexpr std::size_t kBytes = 64 * 48;
    RunCommand("ffmpeg -nostdin -loglevel error -y -i " + ShellQuote(path) +
               " -an -vf scale=64:48,format=gray -f rawvideo " + ShellQuote(raw));
    const Bytes all = FileBytes(raw);
    std::vector<Bytes> pictures;
    for (std::size_t at = 0; at + kBytes <= all.size(); at += kBytes)
        pictures.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                              all.begin() + static_cast<std::ptrdiff_t>(at + kBytes));
    return pictures;
}

// The index of the picture among `pictures` nearest to `picture`.
std::size_t NearestPicture(const Bytes& picture, const std::vector<Bytes>& pictures)
{
    std::size_t best = 0;
    long long bestDistance = -1;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        long long distance = 0;
        for (std::size_t k = 0; k < picture.size(); ++k)
            distance += std::abs(int(picture[k]) - int(pictures[i][k]));
        if (bestDistance < 0 || distance < bestDistance)
            bestDistance = distance, best = i;
    }
    return best;
}

// Exports a sequence of one clip of the file, `lengthMs` long from `startMs` (0: as long as the
// library records the file, which the storyboard gives a clip of it), into the disc kind and TV
// system; the job's converted picture count, or -1 when the job failed.
int ExportClip(const std::string& clipPath, std::uint32_t lengthMs, eMpegPreset disc, eTvSystem tv,
               const std::string& path, int startMs = 0)
{
    MediaFormat format;
    if (!MovieFormatOf(disc, tv, &format))
        return -1;
    CMediaSequence sequence(6);
    auto clip = std::make_unique<CItemClip>(clipPath.c_str(), startMs, lengthMs ? static_cast<int>(lengthMs) : -1);
    if (!clip->IsValid())
        return -1;
    clip->GetItem()->MakeThumbnail(0, 0, 0, 0, 0, 0);
    clip->length = lengthMs ? lengthMs : static_cast<std::uint32_t>(std::max(clip->GetItem()->fileInfo.fileLength, 0));
    sequence.InsertClip(std::move(clip), 0);
    int converted = -1;
    {
        CBufferedFileWriter sink(path.c_str(), 1 << 16);
        CMovieOutputJob job(&sequence, &sink, nullptr, format, disc);
        if (job.Start() != 1)
            return -1;
        EXPECT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 600000));
        if (job.Result() == kMovieDone)
            converted = job.ConvertedPictures();
    }
    sequence.Close();
    return converted;
}

} // namespace

// A clip of each disc kind and TV system, in a movie of its own kind and system, keeps every
// picture that starts within it, each once and in order as ffmpeg decodes them, and its sound ends
// with them within a sound frame; the decoders and authoring tools accept the movie. Whole, the
// clip is copied byte for byte; cut between two entry points (2 s of an NTSC clip of 2.002 s,
// 1.9 s), its last GOP is copied up to the last picture that starts within it, with the sound of
// those pictures; cut at one (1.8 s of PAL), it is copied with the sound multiplexed after its last
// picture.
TEST(MovieOutputJob, EveryPictureOfAClipReachesAMovieOfItsOwnKindAndSystem)
{
    CTempFolder folder;
    for (const SDiscClip& c : kDiscClips) {
        const std::string clipPath = MakeDiscClip(folder, c);
        ASSERT_FALSE(clipPath.empty());
        const double fps = std::string(c.fps) == "25" ? 25.0 : 30000.0 / 1001.0;
        const std::vector<Bytes> clipPictures = DecodedPictures(clipPath, folder.Path("clip.gray"));
        ASSERT_EQ(clipPictures.size(), fps == 25.0 ? 50u : 60u);
        for (const std::uint32_t length : {0u, 2000u, 1900u, 1800u}) {
            SCOPED_TRACE(std::string(c.target) + ", " + std::to_string(length) + " ms");
            const std::string path = folder.Path(std::string(c.target) + "-out.mpg");
            const int converted = ExportClip(clipPath, length, c.disc, c.tv, path);
            ASSERT_GE(converted, 0);
            // The pictures that start within the clip.
            const std::size_t expected =
                length ? static_cast<std::size_t>(std::ceil(length * fps / 1000.0 - 1e-9)) : clipPictures.size();
            const auto streams = ProbeStreams(path);
            const auto* video = StreamOf(streams, "video");
            ASSERT_TRUE(video);
            EXPECT_EQ(video->at("nb_read_frames"), std::to_string(expected));
            const std::vector<Bytes> pictures = DecodedPictures(path, folder.Path("out.gray"));
            ASSERT_EQ(pictures.size(), expected);
            for (std::size_t i = 0; i < pictures.size(); ++i)
                EXPECT_EQ(NearestPicture(pictures[i], clipPictures), i);
            if (length == 0) {
                EXPECT_EQ(converted, 0);
                auto coded = [&](const std::string& from, const std::string& to) {
                    RunCommand("ffmpeg -nostdin -loglevel error -y -i " + ShellQuote(from) +
                               " -an -c:v copy -f mpeg2video " + ShellQuote(to));
                    return PicturesOf(FileBytes(to));
                };
                const std::vector<Bytes> original = coded(clipPath, folder.Path("clip.m2v"));
                const std::vector<Bytes> copied = coded(path, folder.Path("out.m2v"));
                ASSERT_EQ(copied.size(), original.size());
                for (std::size_t i = 0; i < original.size(); ++i)
                    EXPECT_TRUE(copied[i] == original[i]) << "picture " << i;
            }
            const auto spans = StreamSpans(path);
            ASSERT_EQ(spans.size(), 2u);
            const double pictureSpan = spans.at("video").second - spans.at("video").first;
            const double soundSpan = spans.at("audio").second - spans.at("audio").first;
            EXPECT_NEAR(soundSpan, pictureSpan, 1152.0 / c.rate + 1e-3)
                << "pictures " << pictureSpan << " s, sound " << soundSpan << " s";
            const auto shown = FirstPresented(path);
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_NEAR(shown.at("audio"), shown.at("video"), 1152.0 / c.rate) << "the sound starts out of step";
            const std::string dir = folder.Path(std::string(c.target) + std::to_string(length));
            std::filesystem::create_directories(dir);
            ExpectToolsAccept(path, c.disc, c.tv, dir);
        }
    }
}

// Clips shorter than the lag of a file's sound behind its pictures, entered at a GOP (the second,
// the last), are copied whole: their sound lies in the file after all their pictures and is still
// read, so each movie is made with its pictures and sound in step (they had ended the job with a
// failure, or lost their sound).
TEST(MovieOutputJob, AShortClipInsideItsFileIsCopiedWithItsSound)
{
    CTempFolder folder;
    for (const SDiscClip& c : {kDiscClips[0], kDiscClips[1]}) {
        const std::string clipPath = MakeDiscClip(folder, c);
        ASSERT_FALSE(clipPath.empty());
        const double fps = std::string(c.fps) == "25" ? 25.0 : 30000.0 / 1001.0;
        const int gop = fps == 25.0 ? 15 : 18;
        const std::vector<Bytes> clipPictures = DecodedPictures(clipPath, folder.Path("clip.gray"));
        // NTSC for its pictures of 33.37 ms only: two pictures of the last GOP.
        std::vector<std::pair<int, int>> rows = {{3 * gop, 2}};
        if (fps == 25.0)
            rows = {{gop, 2}, {3 * gop, 2}, {3 * gop, 5}};
        for (const auto& [entry, count] : rows) {
            const int startMs = static_cast<int>(std::ceil(entry * 1000.0 / fps));
            const auto lengthMs = static_cast<std::uint32_t>(count * 1000.0 / fps);
            SCOPED_TRACE(std::string(c.target) + ", " + std::to_string(count) + " pictures from picture " +
                         std::to_string(entry));
            const std::string path = folder.Path("short.mpg");
            ASSERT_EQ(ExportClip(clipPath, lengthMs, c.disc, c.tv, path, startMs), 0);
            const std::vector<Bytes> pictures = DecodedPictures(path, folder.Path("out.gray"));
            ASSERT_EQ(pictures.size(), static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < pictures.size(); ++i)
                EXPECT_EQ(NearestPicture(pictures[i], clipPictures), static_cast<std::size_t>(entry) + i);
            const auto spans = StreamSpans(path);
            ASSERT_EQ(spans.size(), 2u);
            const double pictureSpan = spans.at("video").second - spans.at("video").first;
            const double soundSpan = spans.at("audio").second - spans.at("audio").first;
            EXPECT_NEAR(soundSpan, pictureSpan, 1152.0 / c.rate + 1e-3);
            const auto shown = FirstPresented(path);
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_NEAR(shown.at("audio"), shown.at("video"), 1152.0 / c.rate) << "the sound starts out of step";
        }
    }
}

// Clips cut from the start of longer files, copied into a movie of their own kind: the sound of a
// clip's last pictures lies in the file after pictures past the clip's end, and is still the
// clip's. Each clip's sound (what it adds to the movie of the clips before it) lasts as long as its
// pictures within a sound frame, so a row of such clips stays in step; the tools accept the movie.
TEST(MovieOutputJob, AClipCutFromALongerFileKeepsTheSoundOfItsLastPictures)
{
    CTempFolder folder;
    const std::string clipPath = folder.Path("long.mpg");
    int code = 0;
    RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=352x288:rate=25:duration=20 -f lavfi -i "
               "sine=frequency=440:sample_rate=44100:duration=20 -target pal-vcd -aspect 4:3 -c:a mp2 -b:a 224k -ac 2 " +
                   ShellQuote(clipPath) + " 2>&1",
               &code);
    ASSERT_EQ(code, 0);
    MediaFormat format;
    ASSERT_TRUE(MovieFormatOf(eMpegPresetVcd, eTvPal, &format));
    const double frame = 1152.0 / 44100;
    double picturesBefore = 0, soundBefore = 0;
    for (int clips = 1; clips <= 3; ++clips) {
        SCOPED_TRACE(std::to_string(clips) + " clips");
        CMediaSequence sequence(6);
        for (int i = 0; i < clips; ++i) {
            auto clip = std::make_unique<CItemClip>(clipPath.c_str(), 0, 2000);
            ASSERT_TRUE(clip->IsValid());
            clip->length = 2000;
            ASSERT_GE(sequence.InsertClip(std::move(clip), i), 0);
        }
        const std::string path = folder.Path(std::to_string(clips) + "-out.mpg");
        {
            CBufferedFileWriter sink(path.c_str(), 1 << 16);
            CMovieOutputJob job(&sequence, &sink, nullptr, format, eMpegPresetVcd);
            ASSERT_EQ(job.Start(), 1);
            EXPECT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 600000));
            ASSERT_EQ(job.Result(), kMovieDone);
            EXPECT_EQ(job.ConvertedPictures(), 0);
        }
        sequence.Close();
        const auto spans = StreamSpans(path);
        ASSERT_EQ(spans.size(), 2u);
        const double pictures = spans.at("video").second - spans.at("video").first;
        const double sound = spans.at("audio").second - spans.at("audio").first;
        EXPECT_NEAR(pictures, 2.0 * clips, 1.0 / format.frameRate);
        EXPECT_NEAR(sound - soundBefore, pictures - picturesBefore, frame + 1e-3)
            << "the last clip's pictures " << pictures - picturesBefore << " s, its sound " << sound - soundBefore
            << " s";
        EXPECT_NEAR(sound, pictures, frame + 1e-3) << "pictures " << pictures << " s, sound " << sound << " s";
        picturesBefore = pictures;
        soundBefore = sound;
        const std::string dir = folder.Path("tools" + std::to_string(clips));
        std::filesystem::create_directories(dir);
        ExpectToolsAccept(path, eMpegPresetVcd, eTvPal, dir);
    }
}

// A clip of the other TV system is coded again, never copied: a PAL disc holds only PAL pictures
// and an NTSC disc only NTSC ones, at the kind's size, for the clip's whole length.
TEST(MovieOutputJob, AClipOfTheOtherTvSystemIsCodedAgain)
{
    CTempFolder folder;
    for (const SDiscClip& c : kDiscClips) {
        SCOPED_TRACE(c.target);
        const std::string clipPath = MakeDiscClip(folder, c);
        ASSERT_FALSE(clipPath.empty());
        const eTvSystem tv = c.tv == eTvPal ? eTvNtsc : eTvPal;
        MediaFormat format;
        ASSERT_TRUE(MovieFormatOf(c.disc, tv, &format));
        const std::string path = folder.Path(std::string(c.target) + "-other.mpg");
        EXPECT_GT(ExportClip(clipPath, 0, c.disc, tv, path), 0);
        const auto streams = ProbeStreams(path);
        const auto* video = StreamOf(streams, "video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->at("r_frame_rate"), tv == eTvPal ? "25/1" : "30000/1001");
        EXPECT_EQ(std::stoi(video->at("width")), format.width);
        EXPECT_EQ(std::stoi(video->at("height")), format.height);
        EXPECT_NEAR(std::stoi(video->at("nb_read_frames")), 2.0 * format.frameRate, 1.0);
    }
}
