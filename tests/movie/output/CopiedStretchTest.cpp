#include "Main/core/io/BufferedFileWriter.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "tests/movie/mux/ProgramStreamTestSupport.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The shapes of the clips users bring, as the coders they use make them: GOPs of 9 to 45
// pictures with no, one or two B pictures between anchors, open and closed, for a Video CD, a
// Super Video CD and a DVD, by ffmpeg and by mpeg2enc with mplex.
struct SClipShape
{
    const char* name;
    eMpegPreset disc;
    eTvSystem tv;
    bool mpeg2enc; // else ffmpeg
    int gop;
    int bFrames;
    bool closed;
    // More of mpeg2enc's options, and its format when not the disc's (with mplex's).
    const char* options = "";
    int format = 0;
};

constexpr SClipShape kShapes[] = {
    {"ffmpeg PAL VCD, GOP 18 open, 2 B", eMpegPresetVcd, eTvPal, false, 18, 2, false},
    {"ffmpeg NTSC VCD, GOP 15 closed, 2 B", eMpegPresetVcd, eTvNtsc, false, 15, 2, true},
    {"ffmpeg PAL VCD, GOP 9, no B", eMpegPresetVcd, eTvPal, false, 9, 0, false},
    {"ffmpeg NTSC VCD, GOP 45 open, 1 B", eMpegPresetVcd, eTvNtsc, false, 45, 1, false},
    {"mpeg2enc PAL VCD, GOP 15 open, 2 B", eMpegPresetVcd, eTvPal, true, 15, 2, false},
    {"mpeg2enc NTSC VCD, GOP 18 closed, 1 B", eMpegPresetVcd, eTvNtsc, true, 18, 1, true},
    {"ffmpeg PAL SVCD, GOP 12 open, 2 B", eMpegPresetSvcd, eTvPal, false, 12, 2, false},
    {"mpeg2enc PAL SVCD, closed, 2 B", eMpegPresetSvcd, eTvPal, true, 15, 2, true},
    {"ffmpeg PAL DVD, GOP 15 open, 2 B", eMpegPresetDvd, eTvPal, false, 15, 2, false},
    {"mpeg2enc NTSC DVD, GOP 18 open, 2 B", eMpegPresetDvd, eTvNtsc, true, 18, 2, false},
    // Coders' own quantiser matrices, loaded in every sequence header or in the file's first alone.
    {"mpeg2enc PAL DVD, GOP 12 closed, 1 B, KVCD matrices", eMpegPresetDvd, eTvPal, true, 12, 1, true, " -K kvcd"},
    {"mpeg2enc PAL MPEG-2, one sequence header, TMPGEnc matrices", eMpegPresetDvd, eTvPal, true, 12, 2, false,
     " -K tmpgenc -b 6000", 3},
    {"mpeg2enc NTSC VCD, GOP 18 open, 2 B, TMPGEnc matrices", eMpegPresetVcd, eTvNtsc, true, 18, 2, false,
     " -K tmpgenc"},
};

// Long enough for two GOPs and the stretches between them.
double ClipSeconds(const SClipShape& s) { return s.gop > 20 ? 3 : 2; }
// A picture coded again is near its source; a broken one (grey blocks) is 13-19 dB from it.
constexpr double kLeastPsnr = 24;

double Fps(eTvSystem tv) { return tv == eTvPal ? 25 : 30000.0 / 1001; }

void DiscSize(eMpegPreset disc, eTvSystem tv, int* w, int* h)
{
    *w = disc == eMpegPresetVcd ? 352 : disc == eMpegPresetSvcd ? 480 : 720;
    *h = tv == eTvPal ? (disc == eMpegPresetVcd ? 288 : 576) : (disc == eMpegPresetVcd ? 240 : 480);
}

// The clip of the shape: moving detail and a tone, made on one thread.
std::string MakeShapedClip(CTempFolder& folder, const SClipShape& s, int index)
{
    int w = 0, h = 0;
    DiscSize(s.disc, s.tv, &w, &h);
    const bool pal = s.tv == eTvPal;
    const std::string base = folder.Path("clip" + std::to_string(index));
    const std::string length = std::to_string(ClipSeconds(s));
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string rate = pal ? "25" : "30000/1001";
    const std::string sound = s.disc == eMpegPresetDvd ? "48000" : "44100";
    const std::string pictures = "-f lavfi -i testsrc2=s=" + size + ":r=" + rate + ":d=" + length;
    std::string command;
    if (!s.mpeg2enc) {
        const char* kind = s.disc == eMpegPresetVcd ? "vcd" : s.disc == eMpegPresetSvcd ? "svcd" : "dvd";
        command = "ffmpeg -nostdin -loglevel error -y -threads 1 " + pictures + " -f lavfi -i sine=f=1000:r=" +
                  sound + ":d=" + length + " -ac 2 -target " + (pal ? "pal-" : "ntsc-") + kind +
                  " -aspect 4:3 -c:a mp2 -b:a 224k -sc_threshold 1000000000 -g " + std::to_string(s.gop) + " -bf " +
                  std::to_string(s.bFrames) + " -flags " + (s.closed ? "+cgop" : "-cgop") + " " +
                  ShellQuote(base + ".mpg") + " 2>&1";
    } else {
        const int format = s.format ? s.format : s.disc == eMpegPresetVcd ? 1 : s.disc == eMpegPresetSvcd ? 4 : 8;
        command = "ffmpeg -nostdin -loglevel error -y -threads 1 " + pictures +
                  " -pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f " + std::to_string(format) +
                  " -a 2 -g " + std::to_string(s.gop) + " -G " + std::to_string(s.gop) + " -R " +
                  std::to_string(s.bFrames) + (s.closed ? " -c" : "") + s.options + " -o " + ShellQuote(base + ".m2v") +
                  " 2>&1 && ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=1000:r=" + sound + ":d=" + length +
                  " -ac 2 -c:a mp2 -b:a 224k " + ShellQuote(base + ".mp2") + " 2>&1 && mplex -v 0 -f " +
                  std::to_string(format) + " -o " + ShellQuote(base + ".mpg") + " " + ShellQuote(base + ".m2v") +
                  " " + ShellQuote(base + ".mp2") + " 2>&1";
    }
    int code = 0;
    const std::string said = RunCommand(command, &code);
    EXPECT_EQ(code, 0) << said;
    return code == 0 ? base + ".mpg" : std::string();
}

std::vector<std::uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The luma of each picture ffmpeg decodes, in the order shown.
std::vector<std::vector<std::uint8_t>> Lumas(const std::string& path, int w, int h)
{
    const std::string raw = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                                       " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt gray - 2>/dev/null");
    const std::size_t frame = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t at = 0; at + frame <= raw.size(); at += frame)
        out.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                         raw.begin() + static_cast<std::ptrdiff_t>(at + frame));
    return out;
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(std::max<std::size_t>(a.size(), 1));
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The picture kinds of a clip in the order shown.
std::string PictureKinds(const std::string& path)
{
    std::string kinds;
    const std::string text = RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " +
                                        ShellQuote(path));
    for (char c : text)
        if (c == 'I' || c == 'P' || c == 'B')
            kinds += c;
    return kinds;
}

struct SClip
{
    const SClipShape* shape = nullptr;
    std::string path;
    std::string kinds; // shown order
    std::vector<std::vector<std::uint8_t>> lumas;
};

// A stretch of a clip from the picture `in` to the picture before `out`: a storyboard of it and a
// photo, or the piece saved in the clip's own format.
struct SStretch
{
    int clip;
    int in, out;
    bool piece = false;
    int outLate = 0; // ms past the out-point's picture start: less than half a picture into it
};

std::string Describe(const SClip& clip, const SStretch& s)
{
    auto at = [&](int n) {
        const char kind = n < static_cast<int>(clip.kinds.size()) ? clip.kinds[static_cast<std::size_t>(n)] : '-';
        return std::to_string(n) + "(" + kind + ")";
    };
    return std::string(clip.shape->name) + (s.piece ? ", piece " : ", storyboard ") + at(s.in) + " to " + at(s.out) +
           (s.outLate ? " and " + std::to_string(s.outLate) + " ms" : "");
}

// The editor's whole milliseconds: the first at which the picture shows, and the last before it.
std::uint32_t MsFrom(int picture, double fps) { return static_cast<std::uint32_t>(std::ceil(picture * 1000.0 / fps - 1e-6)); }
std::uint32_t MsTo(int picture, double fps) { return static_cast<std::uint32_t>(std::floor(picture * 1000.0 / fps + 1e-6)); }

// Makes the movie of the stretch and holds it against every independent reference: ffmpeg
// -xerror, libmpeg2, the disc's authoring tool, the P-STD model, and each picture against the
// clip's picture it must show (none broken, none doubled; those copied are the clip's own).
void CheckStretch(const SClip& clip, const SStretch& s, const std::string& photo, const std::string& dir)
{
    const SClipShape& shape = *clip.shape;
    SCOPED_TRACE(Describe(clip, s));
    const double fps = Fps(shape.tv);
    std::filesystem::create_directories(dir + "/disc");
    MediaFormat format;
    eMpegPreset preset = shape.disc;
    const std::uint32_t in = MsFrom(s.in, fps), length = MsTo(s.out, fps) + s.outLate - in;
    auto sequence = StretchSource(clip.path, in, length, s.piece, shape.disc, shape.tv, photo, &format, &preset);
    const std::string out = dir + "/movie.mpg";
    // Make movie's job, on a thread of its own beside the other rows'.
    const SMadeMovie made = MakeMovie(sequence.get(), format, preset, out);
    ASSERT_EQ(made.result, kMovieDone) << made.reason;
    if (std::getenv("TAVELOR_COPY_TRACE"))
        std::fprintf(stderr, "%s: %d pictures coded\n", Describe(clip, s).c_str(), made.converted);

    int code = 0;
    EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(out) + " -f null - 2>&1", &code), "");
    EXPECT_EQ(code, 0);
    ExpectLibmpeg2Takes(out, dir + "/video.m2v");
    ExpectDiscToolTakes(out, preset, shape.tv, dir + "/disc");
    const std::vector<std::uint8_t> bytes = Bytes(out);
    const int sector = preset == eMpegPresetDvd ? 2048 : 2324;
    for (const int id : {0xE0, 0xC0}) {
        const SStdReport r = RunStdModel(bytes, id, 0, sector, sector);
        EXPECT_GT(r.units, 0);
        EXPECT_EQ(r.underflows, 0) << std::hex << id << std::dec << ": up to " << r.worstLate27 / 27000
                                   << " ms late, the first decoded at " << r.firstLate27 / 27e6 << " s";
        EXPECT_EQ(r.overflows, 0) << std::hex << id << std::dec << ": fill up to " << r.worstFill;
    }

    int w = 0, h = 0;
    DiscSize(shape.disc, shape.tv, &w, &h);
    const std::vector<std::vector<std::uint8_t>> movie = Lumas(out, w, h);
    const int shown = s.out - s.in;
    ASSERT_GE(static_cast<int>(movie.size()), shown);
    // What the copy must hold unchanged: from the first I picture at or after the in-point to the
    // last anchor before the out-point (the B pictures after it need the next anchor).
    int copiedFrom = s.in;
    while (copiedFrom < s.out && clip.kinds[static_cast<std::size_t>(copiedFrom)] != 'I')
        ++copiedFrom;
    int copiedTo = s.out - 1;
    while (copiedTo >= copiedFrom && clip.kinds[static_cast<std::size_t>(copiedTo)] == 'B')
        --copiedTo;
    for (int m = 0; m < shown; ++m) {
        const int own = s.in + m;
        const double psnr = Psnr(movie[static_cast<std::size_t>(m)], clip.lumas[static_cast<std::size_t>(own)]);
        double neighbour = 0, before = 0, after = 0;
        for (int n : {own - 1, own + 1})
            if (n >= 0 && n < static_cast<int>(clip.lumas.size())) {
                const double p = Psnr(movie[static_cast<std::size_t>(m)], clip.lumas[static_cast<std::size_t>(n)]);
                neighbour = std::max(neighbour, p);
                (n < own ? before : after) = p;
            }
        if (own >= copiedFrom && own <= copiedTo) {
            EXPECT_TRUE(movie[static_cast<std::size_t>(m)] == clip.lumas[static_cast<std::size_t>(own)])
                << "picture " << own << " copied unchanged (" << psnr << " dB)";
        }
        EXPECT_GE(psnr, kLeastPsnr) << "picture " << own << " at " << m;
        EXPECT_GT(psnr, neighbour) << "picture " << own << " at " << m << " shows a neighbour (" << before
                                   << " dB the one before, " << after << " dB the one after)";
    }
}

// The stretches of the table: in- and out-points at each kind of picture of a GOP, taken from the
// clip's own pictures: its second GOP's I picture and the B pictures before it, a P picture and
// the B pictures after it.
std::vector<int> PointsOf(const std::string& kinds)
{
    std::vector<int> points;
    int intra = 0;
    for (std::size_t i = 1; i < kinds.size(); ++i)
        if (kinds[i] == 'I') {
            intra = static_cast<int>(i);
            break;
        }
    if (intra == 0)
        return points;
    for (int k = std::max(intra - 2, 1); k <= intra; ++k)
        points.push_back(k);
    for (std::size_t i = static_cast<std::size_t>(intra) + 1; i + 2 < kinds.size(); ++i)
        if (kinds[i] == 'P') {
            for (std::size_t k = i; k <= i + 2 && kinds[k] != 'I'; ++k)
                if (k == i || kinds[k] == 'B')
                    points.push_back(static_cast<int>(k));
            break;
        }
    return points;
}

void RunTable(const std::vector<int>& shapes, bool whole)
{
    CTempFolder folder;
    const std::string photo = folder.Path("photo.png");
    RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x646464:s=320x240:d=1 -frames:v 1 " +
               ShellQuote(photo));
    std::vector<SClip> clips(shapes.size());
    {
        std::vector<std::future<void>> making;
        for (std::size_t i = 0; i < shapes.size(); ++i)
            making.push_back(std::async(std::launch::async, [&, i] {
                SClip& c = clips[i];
                c.shape = &kShapes[shapes[i]];
                c.path = MakeShapedClip(folder, *c.shape, static_cast<int>(i));
                if (c.path.empty())
                    return;
                c.kinds = PictureKinds(c.path);
                int w = 0, h = 0;
                DiscSize(c.shape->disc, c.shape->tv, &w, &h);
                c.lumas = Lumas(c.path, w, h);
            }));
    }
    std::vector<SStretch> stretches;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const SClip& c = clips[i];
        ASSERT_FALSE(c.path.empty()) << c.shape->name;
        ASSERT_EQ(c.kinds.size(), c.lumas.size()) << c.shape->name;
        const std::vector<int> points = PointsOf(c.kinds);
        ASSERT_FALSE(points.empty()) << c.shape->name << ": " << c.kinds;
        const int last = static_cast<int>(c.kinds.size());
        if (whole) {
            // Every in-point with the clip's end, every out-point from its start, and each pair of
            // them a GOP apart; storyboards and pieces.
            const int gop = c.shape->gop;
            for (int p : points)
                for (bool piece : {false, true}) {
                    stretches.push_back({static_cast<int>(i), p, last, piece});
                    stretches.push_back({static_cast<int>(i), 0, p, piece});
                    stretches.push_back({static_cast<int>(i), 0, p, piece, 10});
                    for (int q : points)
                        if (q + gop < last)
                            stretches.push_back({static_cast<int>(i), p, q + gop, piece});
                }
        } else {
            // From the first B picture before an I picture (or the I) to the same a GOP later, from
            // a P picture to an I picture, and from the start to less than half a picture into
            // the first B picture before an I picture; storyboards and pieces in turn.
            const auto atP = std::find_if(points.begin(), points.end(),
                                          [&](int k) { return c.kinds[static_cast<std::size_t>(k)] == 'P'; });
            const int p = atP != points.end() ? *atP : points.front();
            const int intra = static_cast<int>(c.kinds.find('I', static_cast<std::size_t>(p + 1)));
            stretches.push_back({static_cast<int>(i), points.front(), std::min(points.front() + c.shape->gop, last),
                                 i % 2 == 1});
            if (intra > p)
                stretches.push_back({static_cast<int>(i), p, intra, i % 2 == 0});
            stretches.push_back({static_cast<int>(i), 0, points.front(), i % 2 == 1, 10});
        }
    }
    // Up to three movies at a time: each job runs on a thread of its own, the tools in processes.
    std::size_t next = 0;
    std::mutex lock;
    std::vector<std::future<void>> workers;
    for (int t = 0; t < (std::getenv("TAVELOR_COPY_TRACE") ? 1 : 3); ++t)
        workers.push_back(std::async(std::launch::async, [&, t] {
            for (;;) {
                std::size_t k = 0;
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    if (next == stretches.size())
                        return;
                    k = next++;
                }
                const SStretch& s = stretches[k];
                // TAVELOR_COPY_ROW=text: only the stretches whose description holds it.
                if (const char* row = std::getenv("TAVELOR_COPY_ROW");
                    row && Describe(clips[static_cast<std::size_t>(s.clip)], s).find(row) == std::string::npos)
                    continue;
                CheckStretch(clips[static_cast<std::size_t>(s.clip)], s, photo,
                             folder.Path("movie" + std::to_string(t) + "-" + std::to_string(k)));
            }
        }));
    for (auto& w : workers)
        w.get();
    std::printf("%zu stretches of %zu clips\n", stretches.size(), clips.size());
}

} // namespace

// Copied stretches of clips of every shape users bring, entered and left at each kind of picture
// of a GOP (an I picture, the B pictures an open GOP shows before it, a P picture, the B pictures
// after it), as storyboards with a photo after them and as pieces saved in the clip's own format:
// every movie is made, every tool and the buffer model take it, and each picture is the one it
// must show, the copied ones unchanged. TAVELOR_COPY_SWEEP=1 runs every pair of points of every
// shape (tests/movie/tools/copy-gop-sweep.sh).
TEST(CopiedStretch, EveryGopShapeEnteredAndLeftAtEachPicture)
{
    const bool whole = std::getenv("TAVELOR_COPY_SWEEP") != nullptr;
    // In CI: the smallest clips that once failed (an mpeg2enc PAL VCD, ffmpeg's open GOP of 18, a
    // closed NTSC GOP with B pictures), GOPs without B pictures, a Super Video CD, a DVD and coders'
    // own matrices.
    const std::vector<int> fixed = {0, 1, 2, 4, 6, 9, 10, 11};
    std::vector<int> shapes;
    for (int i = 0; i < static_cast<int>(std::size(kShapes)); ++i) {
        const char* only = std::getenv("TAVELOR_COPY_SHAPE");
        if (only ? std::string(kShapes[i].name).find(only) != std::string::npos
                 : whole || std::find(fixed.begin(), fixed.end(), i) != fixed.end())
            shapes.push_back(i);
    }
    RunTable(shapes, whole);
}

// A piece of a DVD clip keeps the clip's DVD shape (aspect code 2, 4:3, or 3, 16:9), which DVD
// players name and dvdauthor takes without a warning, copied with MP2 sound or coded again with its
// AC-3 sound; a clip of square samples (as ffmpeg and mpeg2enc write a DVD clip of square
// pictures) gives a 4:3 piece, as DVD players show it.
TEST(CopiedStretch, PiecesOfDvdClipsKeepTheirShape)
{
    CTempFolder folder;
    struct SCase
    {
        const char* aspect;
        const char* sound;
        int code;
    };
    const SCase cases[] = {{"4:3", "-c:a mp2 -b:a 224k", 2}, {"16:9", "-c:a mp2 -b:a 224k", 3},
                           {"4:3", "-c:a ac3 -b:a 192k", 2}, {"16:9", "-c:a ac3 -b:a 192k", 3},
                           {"1:1", "-c:a mp2 -b:a 224k", 2},  {"1:1", "-c:a ac3 -b:a 192k", 2}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.aspect) + " " + c.sound);
        const std::string clip = folder.Path("dvd.mpg"), out = folder.Path("piece.mpg");
        int code = 0;
        const std::string said = RunCommand(
            "ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i testsrc2=s=720x576:r=25:d=2 -f lavfi -i "
            "sine=f=1000:r=48000:d=2 -ac 2 -target pal-dvd " +
                (std::string(c.aspect) == "1:1" ? std::string() : "-aspect " + std::string(c.aspect)) +
                " " + c.sound + " " +
                ShellQuote(clip) + " 2>&1",
            &code);
        ASSERT_EQ(code, 0) << said;
        MediaFormat format;
        eMpegPreset preset = eMpegPresetDvd;
        auto piece = StretchSource(clip, 520, 1000, true, eMpegPresetDvd, eTvPal, "", &format, &preset);
        const SMadeMovie made = MakeMovie(piece.get(), format, preset, out);
        ASSERT_EQ(made.result, kMovieDone) << made.reason;
        const SParsedStream parsed = ParseProgramStream(Bytes(out));
        ASSERT_EQ(parsed.error, "");
        const std::vector<std::uint8_t>& es = parsed.elementary.at(0xE0);
        int headers = 0;
        for (std::size_t i = 0; i + 7 < es.size(); ++i)
            if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0xB3) {
                ++headers;
                EXPECT_EQ(es[i + 7] >> 4, c.code) << "the sequence header at byte " << i;
            }
        EXPECT_GT(headers, 0);
        std::filesystem::remove_all(folder.Path("disc"));
        std::filesystem::create_directories(folder.Path("disc"));
        ExpectDiscToolTakes(out, eMpegPresetDvd, eTvPal, folder.Path("disc"));
    }
}

// A piece of an MPEG clip whose sound the coder cannot write (mono) is one stream of the coder's
// sound from its first frame to its last, in step with its pictures: copied mono frames after the
// stereo ones coded before the first GOP changed the stream's channels in the middle. A stereo
// clip's piece is still copied.
TEST(CopiedStretch, APieceKeepsOneKindOfSoundThroughout)
{
    CTempFolder folder;
    const struct
    {
        const char* sound;
        bool copied;
    } cases[] = {{"-ac 1 -c:a mp2 -b:a 192k", false}, {"-ac 2 -c:a mp2 -b:a 224k", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound);
        const std::string clip = folder.Path("dvd.mpg"), out = folder.Path("piece.mpg");
        int code = 0;
        const std::string said = RunCommand(
            "ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i testsrc2=s=720x576:r=25:d=3 -f lavfi -i "
            "sine=f=1000:r=48000:d=3 -target pal-dvd -aspect 4:3 " +
                std::string(c.sound) + " " + ShellQuote(clip) + " 2>&1",
            &code);
        ASSERT_EQ(code, 0) << said;
        MediaFormat format;
        eMpegPreset preset = eMpegPresetDvd;
        // From inside the first GOP: pictures coded before the copy of the second.
        auto piece = StretchSource(clip, 200, 1600, true, eMpegPresetDvd, eTvPal, "", &format, &preset);
        const SMadeMovie made = MakeMovie(piece.get(), format, preset, out);
        ASSERT_EQ(made.result, kMovieDone) << made.reason;
        EXPECT_EQ(made.converted < 40, c.copied) << made.converted << " pictures coded";
        // Every sound frame as ffprobe reads it: its channels and its layer's frame size.
        const std::string frames = RunCommand("ffprobe -v error -select_streams a -show_entries frame=channels,pkt_size "
                                              "-of csv=p=0 " +
                                              ShellQuote(out));
        std::set<std::string> kinds;
        std::size_t count = 0;
        for (std::size_t at = 0, end; (end = frames.find('\n', at)) != std::string::npos; at = end + 1, ++count)
            kinds.insert(frames.substr(at, end - at));
        EXPECT_EQ(kinds.size(), 1u) << frames;
        EXPECT_NE(frames.find(",2\n"), std::string::npos) << "stereo sound";
        // 1.6 s of sound in 24 ms frames, within a frame.
        EXPECT_NEAR(static_cast<double>(count), 1600 / 24.0, 1.5);
        const std::string disc = folder.Path("disc");
        std::filesystem::remove_all(disc);
        std::filesystem::create_directories(disc);
        ExpectDiscToolTakes(out, eMpegPresetDvd, eTvPal, disc);
    }
}
