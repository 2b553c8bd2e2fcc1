#include "Main/core/io/BufferedFileWriter.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SPicture
{
    int luma = 0, chroma = 0;
};

// Film on NTSC discs: 23.976 pictures a second coded in a 29.97 stream, each picture shown for
// three or two fields by its repeat_first_field (soft 3:2 pulldown), as mpeg2enc -p makes it. Each
// film picture is flat, its luma and blue difference telling it from the others.
struct SFilmClip
{
    const char* name;
    int bFrames;
    std::string path;
    // The clip's pictures as ffmpeg shows them (mpeg2enc may code a film picture twice), and where
    // each starts to show, in frames of 1001/30000 s.
    std::vector<SPicture> pictures;
    std::vector<double> starts;
};

constexpr int kFilmPictures = 24; // a second: three GOPs of mpeg2enc's
constexpr double kFrameMs = 1001.0 / 30;

// Neighbours far apart (a coder may leave a small change out), every code its own, and no colour
// outside what RGB holds (the pictures coded again pass through it).
int LumaOf(int n) { return 24 + 6 * (n * 5 % kFilmPictures); }
int ChromaOf(int n) { return 128 + 6 * (n % 5); }

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The middle of each picture in planar 4:2:0.
std::vector<SPicture> MiddlesOf(const std::string& raw, int w, int h)
{
    const std::size_t frame = static_cast<std::size_t>(w) * h * 3 / 2;
    std::vector<SPicture> out;
    for (std::size_t at = 0; at + frame <= raw.size(); at += frame) {
        const auto* y = reinterpret_cast<const std::uint8_t*>(raw.data() + at);
        const std::uint8_t* u = y + static_cast<std::size_t>(w) * h;
        double luma = 0, chroma = 0;
        int count = 0;
        for (int row = h / 4; row < 3 * h / 4; row += 2)
            for (int col = w / 4; col < 3 * w / 4; col += 2) {
                luma += y[static_cast<std::size_t>(row) * w + col];
                chroma += u[static_cast<std::size_t>(row / 2) * (w / 2) + col / 2];
                ++count;
            }
        out.push_back({static_cast<int>(std::lround(luma / count)), static_cast<int>(std::lround(chroma / count))});
    }
    return out;
}

// The middle of each picture ffmpeg decodes, in the order shown.
std::vector<SPicture> Middles(const std::string& path, int w, int h)
{
    return MiddlesOf(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                                " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p - 2>/dev/null"),
                     w, h);
}

bool MakeFilmClip(CTempFolder& folder, SFilmClip* clip, int index)
{
    const std::string base = folder.Path("film" + std::to_string(index));
    const std::string length = std::to_string(kFilmPictures * 1001 / 24000.0);
    {
        std::ofstream film(base + ".y4m", std::ios::binary);
        film << "YUV4MPEG2 W720 H480 F24000:1001 Ip A1:1 C420jpeg\n";
        std::vector<char> picture(720 * 480 * 3 / 2);
        for (int n = 0; n < kFilmPictures; ++n) {
            std::fill(picture.begin(), picture.begin() + 720 * 480, static_cast<char>(LumaOf(n)));
            std::fill(picture.begin() + 720 * 480, picture.begin() + 720 * 480 * 5 / 4, static_cast<char>(ChromaOf(n)));
            std::fill(picture.begin() + 720 * 480 * 5 / 4, picture.end(), static_cast<char>(128));
            film << "FRAME\n";
            film.write(picture.data(), static_cast<std::streamsize>(picture.size()));
        }
    }
    const std::string command =
        "mpeg2enc -v 0 -f 8 -a 2 -p -R " + std::to_string(clip->bFrames) + " -o " + ShellQuote(base + ".m2v") + " < " +
        ShellQuote(base + ".y4m") +
        " 2>&1 && ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i sine=f=1000:r=48000:d=" + length +
        " -ac 2 -c:a mp2 -b:a 224k " + ShellQuote(base + ".mp2") + " 2>&1 && mplex -v 0 -f 8 -o " +
        ShellQuote(base + ".mpg") + " " + ShellQuote(base + ".m2v") + " " + ShellQuote(base + ".mp2") + " 2>&1";
    int code = 0;
    const std::string said = RunCommand(command, &code);
    EXPECT_EQ(code, 0) << said;
    if (code != 0)
        return false;
    clip->path = base + ".mpg";
    // ffprobe's fields of each picture, in the order shown: 2 + repeat_pict.
    const std::string fields = RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=repeat_pict "
                                          "-of csv=p=0 " +
                                          ShellQuote(clip->path));
    std::istringstream lines(fields);
    double at = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        clip->starts.push_back(at);
        at += (2 + std::stoi(line)) / 2.0;
    }
    clip->pictures = Middles(clip->path, 720, 480);
    return clip->starts.size() == static_cast<std::size_t>(kFilmPictures) && clip->pictures.size() == clip->starts.size();
}

// The clip's picture shown at a time of it (frames from its start): the last one started.
int PictureAt(const SFilmClip& clip, double frame)
{
    int n = 0;
    while (n + 1 < static_cast<int>(clip.starts.size()) && clip.starts[static_cast<std::size_t>(n) + 1] <= frame + 1e-6)
        ++n;
    return n;
}

struct SRow
{
    int clip;
    eMpegPreset disc; // of the storyboard; a piece takes the clip's own
    eTvSystem tv;
    bool piece;
    int inFrame; // the in-point: the first millisecond of this frame of the clip
    int lengthMs;
};

std::string Describe(const SFilmClip& clip, const SRow& r)
{
    return std::string(clip.name) + (r.piece ? ", piece" : r.disc == eMpegPresetVcd ? ", Video CD" : ", DVD") +
           (r.tv == eTvPal ? " PAL" : "") +
           " from frame " + std::to_string(r.inFrame) + ", " + std::to_string(r.lengthMs) + " ms";
}

void CheckRow(const SFilmClip& clip, const SRow& r, const std::string& dir)
{
    SCOPED_TRACE(Describe(clip, r));
    const auto in = static_cast<std::uint32_t>(std::ceil(r.inFrame * kFrameMs - 1e-6));
    MediaFormat format;
    eMpegPreset preset = r.disc;
    auto sequence = StretchSource(clip.path, in, static_cast<std::uint32_t>(r.lengthMs), r.piece, r.disc, r.tv, "",
                                  &format, &preset);
    RunCommand("mkdir -p " + ShellQuote(dir));
    const std::string out = dir + "/movie.mpg";
    const SMadeMovie made = MakeMovie(sequence.get(), format, preset, out);
    ASSERT_EQ(made.result, kMovieDone) << made.reason;
    // ffmpeg takes the movie without a complaint and decodes its pictures (each as coded, a repeated
    // field would not show) and its sound.
    int code = 0;
    EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(out) +
                             " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " +
                             ShellQuote(dir + "/video.yuv") + " -map 0:a:0 -f s16le -ac 2 " +
                             ShellQuote(dir + "/sound.pcm") + " 2>&1",
                         &code),
              "");
    EXPECT_EQ(code, 0);
    const bool pal = r.tv == eTvPal;
    const int w = preset == eMpegPresetVcd ? 352 : 720;
    const int h = preset == eMpegPresetVcd ? (pal ? 288 : 240) : 480;
    const double frameMs = pal ? 40 : kFrameMs;
    const std::vector<SPicture> movie = MiddlesOf(Contents(dir + "/video.yuv"), w, h);
    const double soundSeconds =
        static_cast<double>(Contents(dir + "/sound.pcm").size()) / 4 / (preset == eMpegPresetVcd ? 44100 : 48000);
    const int frames = static_cast<int>(std::ceil(r.lengthMs / frameMs - 1e-6));
    EXPECT_NEAR(static_cast<int>(movie.size()), frames, 1) << "pictures in the movie";
    EXPECT_NEAR(soundSeconds, r.lengthMs / 1000.0, frameMs / 1000) << "the sound's length";
    // Every frame shows the clip's picture shown at its time (at the start of the clip's frame
    // then), by its luma and its blue difference.
    int wrong = 0;
    for (int k = 0; k < static_cast<int>(movie.size()) && k < frames; ++k) {
        const int n = PictureAt(clip, std::floor((in + k * frameMs) / kFrameMs + 1e-6));
        const SPicture& want = clip.pictures[static_cast<std::size_t>(n)];
        const SPicture& p = movie[static_cast<std::size_t>(k)];
        if (std::abs(p.luma - want.luma) > 1 || std::abs(p.chroma - want.chroma) > 2) {
            if (++wrong <= 5)
                ADD_FAILURE() << "frame " << k << " shows luma " << p.luma << " and blue " << p.chroma
                              << ", not the clip's picture " << n << " (" << want.luma << ", " << want.chroma
                              << ")";
        }
    }
    EXPECT_EQ(wrong, 0) << "frames showing another picture than the one of their time";
}

} // namespace

// Soft-telecined film (3:2 by repeated fields, with and without B pictures) made into a Video CD
// (its pictures coded again, NTSC and PAL) and a DVD (copied or coded again), and saved as a piece (in its own DVD
// format) from an in-point inside a three-field picture: every frame of the movie shows the clip's
// picture shown at its time, the movie as long as the storyboard in pictures and in sound.
TEST(PulldownClip, EveryFrameShowsThePictureOfItsTime)
{
    CTempFolder folder;
    std::vector<SFilmClip> clips = {{"mpeg2enc 3:2, no B", 0, {}, {}, {}}, {"mpeg2enc 3:2, 2 B", 2, {}, {}, {}}};
    {
        std::vector<std::future<bool>> making;
        for (std::size_t i = 0; i < clips.size(); ++i)
            making.push_back(std::async(std::launch::async, [&, i] {
                return MakeFilmClip(folder, &clips[i], static_cast<int>(i));
            }));
        for (std::size_t i = 0; i < making.size(); ++i)
            ASSERT_TRUE(making[i].get()) << clips[i].name << ": " << clips[i].starts.size() << " pictures";
    }
    std::vector<SRow> rows;
    for (int c = 0; c < static_cast<int>(clips.size()); ++c) {
        rows.push_back({c, eMpegPresetVcd, eTvNtsc, false, 0, 1000});
        rows.push_back({c, eMpegPresetVcd, eTvPal, false, 7, 700});
        rows.push_back({c, eMpegPresetDvd, eTvNtsc, false, 0, 1000});
        rows.push_back({c, eMpegPresetDvd, eTvNtsc, true, 7, 700});
    }
    std::size_t next = 0;
    std::mutex lock;
    std::vector<std::future<void>> workers;
    for (int t = 0; t < 3; ++t)
        workers.push_back(std::async(std::launch::async, [&, t] {
            for (;;) {
                std::size_t k = 0;
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    if (next == rows.size())
                        return;
                    k = next++;
                }
                CheckRow(clips[static_cast<std::size_t>(rows[k].clip)], rows[k],
                         folder.Path("movie" + std::to_string(t) + "-" + std::to_string(k)));
            }
        }));
    for (auto& w : workers)
        w.get();
}
