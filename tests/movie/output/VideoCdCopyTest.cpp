#include "Main/core/io/BufferedFileWriter.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/movie/ui/SaveMovieFile.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/movie/mux/ProgramStreamTestSupport.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/FlashBeepFacts.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The Video CD's own pictures and sound as ffmpeg writes them, and a VCD-size MPEG-1 clip of
// 1.4 Mbit/s of pictures with 192 kbit/s of sound, which no Video CD carries. ffmpeg's scene cuts
// are off: it would start a flash with an I picture and tiny ones after it, which its own
// multiplex stamps with another picture's time, and the clip's flash would be measured a picture
// off.
constexpr const char* kVcdPal = "-target pal-vcd -aspect 4:3 -sc_threshold 1000000000";
constexpr const char* kVcdNtsc = "-target ntsc-vcd -aspect 4:3 -sc_threshold 1000000000";
constexpr const char* kFastClip =
    "-c:v mpeg1video -b:v 1400k -sc_threshold 1000000000 -c:a mp2 -b:a 192k -ar 44100 -f mpeg";

// A VCD-size clip of moving detail (4 s unless told) that flashes white for a tenth of a second
// and beeps at 1 kHz at the same moments, every second from 0.5 s on; its sound starts
// `soundAfter` seconds after its pictures (negative: before them), each running the clip's length.
std::string MakeClip(CTempFolder& folder, const std::string& name, eTvSystem tv, const char* options,
                     double soundAfter = 0, double seconds = 4)
{
    const std::string length = std::to_string(seconds);
    const std::string path = folder.Path(name);
    const std::string picturesAt = std::to_string(std::max(-soundAfter, 0.0));
    const std::string soundAt = std::to_string(std::max(soundAfter, 0.0));
    int code = 0;
    const std::string said = RunCommand(
        "ffmpeg -nostdin -loglevel error -y -threads 1 -itsoffset " + picturesAt + " -f lavfi -i " +
            ShellQuote(std::string("testsrc2=s=") + (tv == eTvPal ? "352x288:r=25" : "352x240:r=30000/1001") +
                       ":d=" + length + ",drawbox=t=fill:c=white:enable='lt(mod(t+" + picturesAt + "-0.5+0.005,1),0.1)'") +
            " -itsoffset " + soundAt + " -f lavfi -i " +
            ShellQuote("aevalsrc='if(lt(mod(t+" + soundAt + "-0.5,1),0.06),0.6*sin(2*PI*1000*t),0)':s=44100:d=" + length) +
            " -ac 2 -fps_mode passthrough -fflags +bitexact -flags +bitexact " + options + " " + ShellQuote(path) +
            " 2>&1",
        &code);
    EXPECT_EQ(code, 0) << said;
    return code == 0 ? path : std::string();
}

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every stamp a packet carries comes after the one before it in the same stream: pictures by their
// decoding time (the presentation time where it stands alone), sound frames by theirs.
void ExpectStampsIncrease(const SParsedStream& stream)
{
    std::map<int, long long> last;
    for (const SParsedPacket& p : stream.packets) {
        if (!p.hasPts)
            continue;
        const long long stamp = p.hasDts ? p.dts : p.pts;
        const auto [it, fresh] = last.try_emplace(p.id, stamp);
        if (!fresh) {
            EXPECT_GT(stamp, it->second) << "stream " << std::hex << p.id << std::dec << " at byte " << p.fileOffset;
            it->second = stamp;
        }
    }
}

// A player's decoder gets every picture and sound frame whole by its decoding time and never has
// more than its buffer holds, with the stream read at its packs' clock and from a disc at 75
// sectors a second.
void ExpectOnTime(const std::vector<std::uint8_t>& file)
{
    for (const int id : {0xE0, 0xC0}) {
        for (const int sectorsPerSecond : {0, 75}) {
            SCOPED_TRACE(std::string(id == 0xE0 ? "pictures" : "sound") + (sectorsPerSecond ? " from the disc" : ""));
            const SStdReport r = RunStdModel(file, id, sectorsPerSecond, 2324, 2352);
            EXPECT_GT(r.units, 0);
            EXPECT_EQ(r.underflows, 0) << "up to " << r.worstLate27 / 27000 << " ms late, the first decoded at "
                                       << r.firstLate27 / 27e6 << " s";
            EXPECT_EQ(r.overflows, 0) << "fill up to " << r.worstFill << " of " << r.bufferBytes;
        }
    }
}

double Nearest(const std::vector<double>& times, double t)
{
    double best = 1e9;
    for (double x : times)
        if (std::fabs(x - t) < std::fabs(best - t))
            best = x;
    return best;
}

// Each flash of the clip's pieces that the movie shows unblended, with its beep: where the clip's
// place in the sequence puts them, and as far apart as in the clip. Beeps less than the quiet that
// tells them apart after another (two pieces blended in a dissolve, a piece's last beep and the
// next one's first) are heard as one; near that quiet either may be heard. With `fps`, a piece that
// starts between two of the movie's pictures may show its pictures and sound from the next one.
void ExpectBeepsWithFlashes(CMediaSequence& sequence, const SFlashBeepFacts& clip, const SFlashBeepFacts& movie,
                            double fps = 0)
{
    std::vector<std::pair<double, double>> fades;
    for (int t = 0; CClip* c = sequence.GetClip(kTransitionTrack, t); ++t)
        fades.emplace_back(c->start / 1000.0, (c->start + c->length) / 1000.0);
    struct SFlash
    {
        double at, from, apart, slack;
    };
    std::vector<SFlash> due;
    for (int i = 0; CClip* c = sequence.GetClip(kMainTrack, i); ++i) {
        if (c->kind != eClipVideo)
            continue;
        int rangeStart = 0;
        static_cast<CItemClip*>(c)->GetItem()->GetRange(&rangeStart, nullptr);
        const double in = rangeStart / 1000.0, length = c->length / 1000.0, start = c->start / 1000.0;
        const double slack = fps > 0 ? std::ceil(start * fps - 1e-6) / fps - start : 0;
        for (std::size_t k = 0; k < clip.flashes.size() && k < clip.beeps.size(); ++k) {
            const double f = clip.flashes[k] - clip.picturesStart, apart = clip.beeps[k] - clip.flashes[k];
            if (f + std::min(apart, 0.0) >= in && f < in + length)
                due.push_back({start + (f - in), f, apart, slack});
        }
    }
    std::sort(due.begin(), due.end(), [](const SFlash& a, const SFlash& b) { return a.at < b.at; });
    // A beep lasts 0.06 s and is told apart after 0.5 s of quiet.
    constexpr double kHeardApart = 0.56, kNear = 0.08;
    std::size_t fewest = 0, most = 0;
    for (std::size_t k = 0; k < due.size(); ++k) {
        const auto [at, f, apart, slack] = due[k];
        const double gap = k > 0 ? at - due[k - 1].at : 1e9;
        fewest += gap > kHeardApart + kNear;
        most += gap > kHeardApart - kNear;
        if (gap < kHeardApart + kNear)
            continue;
        const double flash = movie.picturesStart + at, beep = Nearest(movie.beeps, flash + apart);
        SCOPED_TRACE("the clip's flash at " + std::to_string(f) + " s");
        EXPECT_NEAR(beep, flash + apart, 0.025 + slack) << "beep";
        if (std::any_of(fades.begin(), fades.end(),
                        [&](const auto& s) { return at > s.first - 0.15 && at < s.second + 0.15; }))
            continue;
        const double shown = Nearest(movie.flashes, flash);
        EXPECT_NEAR(shown, flash, 0.045) << "flash";
        EXPECT_NEAR(beep - shown, apart, 0.04) << "the beep against its flash";
    }
    EXPECT_GE(movie.beeps.size(), fewest) << "beeps";
    EXPECT_LE(movie.beeps.size(), most) << "beeps";
}

// The pictures end the video: no sequence or group header after the last of them, which decoders
// take for a stream cut short.
void ExpectVideoEndsWithAPicture(const SParsedStream& stream)
{
    const std::vector<std::uint8_t>& es = stream.elementary.at(0xE0);
    std::size_t lastPicture = 0;
    std::vector<std::pair<std::size_t, int>> codes;
    for (std::size_t i = 0; i + 3 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
            codes.emplace_back(i, es[i + 3]);
            if (es[i + 3] == 0)
                lastPicture = i;
        }
    for (const auto& [at, code] : codes)
        if (at > lastPicture && (code == 0xB3 || code == 0xB8))
            ADD_FAILURE() << "a header (" << std::hex << code << std::dec << ") at byte " << at
                          << " of the video after its last picture";
}

// The failed checks of the running test so far: what a check adds to it is its own.
int FailedChecks()
{
    const testing::TestResult& r = *testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < r.total_part_count(); ++i)
        failed += r.GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

// The md5 of each picture ffmpeg decodes from the file, by its place on the file's clock counted
// in pictures from the first.
std::map<long long, std::string> PictureDigests(const std::string& path, double fps)
{
    std::istringstream lines(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                                        " -map 0:v:0 -fps_mode passthrough -f framemd5 - 2>/dev/null"));
    std::map<long long, std::string> digests;
    double num = 1, den = 90000;
    long long first = 0;
    bool any = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#tb 0:", 0) == 0) {
            std::sscanf(line.c_str(), "#tb 0: %lf/%lf", &num, &den);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, ',');)
            fields.push_back(f.substr(std::min(f.size(), f.find_first_not_of(' '))));
        if (fields.size() < 6)
            continue;
        const long long pts = std::stoll(fields[2]);
        if (!any)
            first = pts, any = true;
        digests[std::llround(static_cast<double>(pts - first) * num / den * fps)] = fields[5];
    }
    return digests;
}

// Where the clip's GOPs begin: its I pictures, in display order, and its end.
std::vector<long long> IntraPictures(const std::string& path)
{
    std::istringstream lines(RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " + ShellQuote(path)));
    std::vector<long long> intra;
    long long n = 0;
    for (std::string line; std::getline(lines, line); ++n)
        if (line.rfind('I', 0) == 0)
            intra.push_back(n);
    intra.push_back(n);
    return intra;
}

struct SCopiedSource
{
    std::map<long long, std::string> digests;
    std::vector<long long> intra;
};

// Each piece of a clip the movie copies shows the clip's own decoded pictures unchanged, from the
// first GOP that begins where nothing is blended over it to the last that ends there, but for the
// two B pictures shown before each GOP's I picture.
void ExpectCopied(CMediaSequence& sequence, const std::map<std::string, SCopiedSource>& sources,
                  const std::map<long long, std::string>& movie, double fps)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fades;
    for (int t = 0; CClip* c = sequence.GetClip(kTransitionTrack, t); ++t)
        fades.emplace_back(c->start, c->start + c->length);
    for (int i = 0; CClip* c = sequence.GetClip(kMainTrack, i); ++i) {
        if (c->kind != eClipVideo)
            continue;
        auto* video = static_cast<CItemClip*>(c);
        const auto source = sources.find(video->GetPath());
        if (source == sources.end())
            continue;
        std::uint32_t from = c->start, to = c->start + c->length;
        for (const auto& [a, b] : fades) {
            if (a <= from && b > from)
                from = b;
            if (a < to && b >= to)
                to = a;
        }
        int rangeStart = 0;
        video->GetItem()->GetRange(&rangeStart, nullptr);
        // The clip's picture shown at a movie picture: the piece's in-point plus the way into it.
        const long long shift = std::llround(rangeStart * fps / 1000) - std::llround(c->start * fps / 1000);
        const long long first = std::llround((from + rangeStart - c->start) * fps / 1000);
        const long long last = std::llround((to + rangeStart - c->start) * fps / 1000);
        long long gopStart = -1, gopEnd = -1;
        for (long long k : source->second.intra) {
            if (k >= first && gopStart < 0)
                gopStart = k;
            if (k <= last)
                gopEnd = k;
        }
        const long long expected = gopEnd - gopStart - 2;
        if (gopStart < 0 || expected <= 0)
            continue;
        long long best = 0;
        for (long long slip = -1; slip <= 1; ++slip) {
            long long same = 0;
            for (long long m = std::llround(from * fps / 1000); m < std::llround(to * fps / 1000); ++m) {
                const auto shown = movie.find(m);
                const auto own = source->second.digests.find(m + shift + slip);
                same += shown != movie.end() && own != source->second.digests.end() && shown->second == own->second;
            }
            best = std::max(best, same);
        }
        EXPECT_GE(best, expected) << "pictures of " << video->GetPath() << " from " << rangeStart << " ms at "
                                  << c->start << " ms equal to the clip's";
    }
}

} // namespace

// Video CD movies that copy the clip's coded pictures where they fit and code the rest again: split
// at 1 s and 2 s, dissolved in and out between photos, with a photo between it and itself, a
// piece saved in the clip's own format, and clips whose sound starts 0.17 s before their pictures;
// PAL and NTSC. A clip whose pictures or sound a Video CD cannot carry (1.4 Mbit/s, 192 kbit/s) is
// coded again whole. Every movie keeps every picture and sound frame on time through every switch
// between copied and coded pictures, as the P-STD model reads it from the packs' clock and from
// the disc; its stamps increase; each beep stays with its flash; ffmpeg, libmpeg2 and vcdimager
// take it without a word.
TEST(VideoCdCopy, MoviesThatSwitchStayOnTimeAndConform)
{
    struct SSource
    {
        eTvSystem tv;
        const char* options;
        double soundAfter;
    };
    const std::map<std::string, SSource> sources = {
        {"vcd-pal.mpg", {eTvPal, kVcdPal, 0}},
        {"early-pal.mpg", {eTvPal, kVcdPal, -0.17}},
        {"fast-pal.mpg", {eTvPal, kFastClip, 0}},
        {"vcd-ntsc.mpg", {eTvNtsc, kVcdNtsc, 0}},
        {"early-ntsc.mpg", {eTvNtsc, kVcdNtsc, -0.17}},
        {"fast-ntsc.mpg", {eTvNtsc, kFastClip, 0}},
    };
    struct SRow
    {
        const char* what;
        const char* clip;
        bool copied = true;
        std::uint32_t photoMs = 0;  // a photo before the clip and one after it
        std::uint32_t fadeMs = 0;   // dissolves between them and the clip
        std::uint32_t splitMs = 0;  // Split at this time into the clip
        bool again = false;         // a photo after the clip, then the clip once more
        std::uint32_t pieceMs = 0;  // a 2.2 s piece from this time saved in the clip's own format
    };
    const SRow rows[] = {
        {.what = "early sound, split at 1 s", .clip = "early-pal.mpg", .splitMs = 1000},
        {.what = "early sound, split at 2 s", .clip = "early-pal.mpg", .splitMs = 2000},
        {.what = "early sound, a piece from 1 s", .clip = "early-pal.mpg", .pieceMs = 1000},
        {.what = "dissolved in and out between photos", .clip = "vcd-pal.mpg", .photoMs = 1000, .fadeMs = 800},
        {.what = "too fast for a VCD, whole", .clip = "fast-pal.mpg", .copied = false},
        {.what = "whole", .clip = "vcd-ntsc.mpg"},
        {.what = "early sound, a photo between the clip and itself", .clip = "early-ntsc.mpg", .again = true},
        {.what = "a piece from 1 s", .clip = "vcd-ntsc.mpg", .pieceMs = 1000},
        {.what = "too fast for a VCD, split at 1 s", .clip = "fast-ntsc.mpg", .copied = false, .splitMs = 1000},
    };

    CTempFolder folder;
    const std::string photo = folder.Path("photo.png");
    RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x646464:s=320x240:d=1 -frames:v 1 " +
               ShellQuote(photo));
    std::map<std::string, std::pair<std::string, SFlashBeepFacts>> made;
    for (const SRow& row : rows) {
        SCOPED_TRACE(std::string(row.clip) + ": " + row.what);
        const SSource& source = sources.at(row.clip);
        auto& [clip, facts] = made[row.clip];
        if (clip.empty()) {
            clip = MakeClip(folder, row.clip, source.tv, source.options, source.soundAfter);
            ASSERT_FALSE(clip.empty());
            facts = MeasureFlashesAndBeeps(clip, folder.Path("clip.raw"), 0.5);
            ASSERT_EQ(facts.flashes.size(), 4u);
            ASSERT_EQ(facts.beeps.size(), 4u);
        }

        std::unique_ptr<CMediaSequence> sequence;
        MediaFormat format;
        eMpegPreset preset = eMpegPresetVcd;
        if (row.pieceMs) {
            // As the video control saves a piece: a sequence of that range alone, in the clip's own
            // format, which a VCD-size clip of 44100 Hz sound makes a Video CD.
            SPieceOutput output;
            auto piece = PieceOfClip(clip, static_cast<int>(row.pieceMs), 2200, &output);
            ASSERT_EQ(output.preset, eMpegPresetVcd);
            format = output.format;
            preset = output.preset;
            sequence = std::make_unique<CMediaSequence>(6);
            sequence->InsertClip(std::move(piece), 0);
        } else {
            ASSERT_TRUE(MovieFormatOf(eMpegPresetVcd, source.tv, &format));
            auto timeline = std::make_unique<CStoryTimeline>();
            auto addClip = [&](int at) {
                auto video = std::make_unique<CItemClip>(clip.c_str(), 0, -1);
                video->GetItem()->MakeThumbnail(0, 0, 0, 0, 0, 0);
                video->length = static_cast<std::uint32_t>(video->GetItem()->fileInfo.fileLength);
                return timeline->InsertClip(std::move(video), at) >= 0;
            };
            auto addPhoto = [&](int at) {
                auto picture = std::make_unique<CImageClip>(photo.c_str());
                picture->length = 1000;
                return timeline->InsertClip(std::move(picture), at) >= 0;
            };
            int at = 0;
            if (row.photoMs) {
                ASSERT_TRUE(addPhoto(at++));
            }
            ASSERT_TRUE(addClip(at++));
            if (row.photoMs || row.again) {
                ASSERT_TRUE(addPhoto(at++));
            }
            if (row.again) {
                ASSERT_TRUE(addClip(at++));
            }
            if (row.fadeMs) {
                ASSERT_GE(timeline->InsertTransitionClip(0, 2, row.fadeMs), 0);
                ASSERT_GE(timeline->InsertTransitionClip(0, 1, row.fadeMs), 0);
            }
            if (row.splitMs) {
                // As the editor splits: the player stands at the time, Split cuts the clip there.
                MediaFormat preview = FormatOf(320, 240, 25, -1, 48000, eTvPal);
                timeline->Open(eOpenPreview, &preview, 0, 0xFFFFFFFFu, nullptr, nullptr);
                timeline->Prepare(0, 0, 1, 0);
                timeline->Seek(row.splitMs);
                ASSERT_GE(timeline->SplitCurrentClip(), 0);
                timeline->CloseClips();
                timeline->Close();
            }
            sequence = std::move(timeline);
        }

        const std::string out = folder.Path("movie.mpg");
        int converted = -1;
        {
            CBufferedFileWriter sink(out.c_str(), 1 << 20);
            CMovieOutputJob job(sequence.get(), &sink, nullptr, format, preset);
            ASSERT_EQ(job.Start(), 1);
            ASSERT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 600000));
            ASSERT_EQ(job.Result(), kMovieDone);
            converted = job.ConvertedPictures();
        }
        sequence->Close();
        const double fps = format.frameRate;
        const double clipPictures = (row.pieceMs ? 2.2 : row.again ? 8 : 4) * fps;
        if (row.copied)
            EXPECT_LT(converted, clipPictures / 2) << "the clip was coded again";
        else
            EXPECT_GT(converted, clipPictures - 2) << "the clip was copied";

        const std::vector<std::uint8_t> bytes = FileBytes(out);
        const SParsedStream parsed = ParseProgramStream(bytes);
        ASSERT_EQ(parsed.error, "");
        ExpectStampsIncrease(parsed);
        ExpectOnTime(bytes);
        const SFlashBeepFacts movie = MeasureFlashesAndBeeps(out, folder.Path("movie.raw"), 0.5);
        ExpectBeepsWithFlashes(*sequence, facts, movie);
        const std::string dir = folder.Path("tools" + std::to_string(&row - rows));
        std::filesystem::create_directories(dir);
        ExpectToolsAccept(out, eMpegPresetVcd, source.tv, dir);
    }
}

// A clip is copied into a Video CD only when its streams declare no more than the disc carries:
// pictures of at most 1152000 bit/s (the disc's 1151929.1 in the sequence header's steps) in a VBV
// buffer of at most 40 KiB, and layer II sound of 224 kbit/s. Each limit is tried on both sides; the other kinds set none.
TEST(VideoCdCopy, OnlyStreamsWithinTheVideoCdsRatesAreCopied)
{
    struct SCase
    {
        const char* what;
        const char* video; // options of ffmpeg's MPEG-1 pictures
        const char* sound;
        bool copied;
    };
    const SCase cases[] = {
        {"the VCD's own rates", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 327680",
         "-c:a mp2 -b:a 224k", true},
        {"pictures below the rate", "-b:v 1000000 -maxrate 1000000 -minrate 1000000 -bufsize 327680",
         "-c:a mp2 -b:a 224k", true},
        {"pictures at the rate tools declare", "-b:v 1152000 -maxrate 1152000 -minrate 1152000 -bufsize 327680",
         "-c:a mp2 -b:a 224k", true},
        {"pictures a step above that rate", "-b:v 1152400 -maxrate 1152400 -minrate 1152400 -bufsize 327680",
         "-c:a mp2 -b:a 224k", false},
        {"pictures of a variable rate", "-q:v 4", "-c:a mp2 -b:a 224k", false},
        {"a buffer a step larger", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 344064",
         "-c:a mp2 -b:a 224k", false},
        {"sound below the rate", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 327680",
         "-c:a mp2 -b:a 192k", false},
        {"sound above the rate", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 327680",
         "-c:a mp2 -b:a 256k", false},
        {"layer III sound of the rate", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 327680",
         "-c:a libmp3lame -b:a 224k", false},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.Path(std::string(c.what) + ".mpg");
        int code = 0;
        const std::string said = RunCommand(
            "ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i testsrc2=s=352x288:r=25:d=1 -f lavfi -i "
            "sine=f=1000:r=44100:d=1 -ac 2 -ar 44100 -c:v mpeg1video -aspect 4:3 -g 15 -bf 2 " +
                std::string(c.video) + " " + c.sound + " -f vcd -muxrate 1411200 -packetsize 2324 " +
                ShellQuote(path) + " 2>&1",
            &code);
        ASSERT_EQ(code, 0) << said;
        for (const eMpegPreset kind : {eMpegPresetVcd, eMpegPresetMpeg1}) {
            MediaFormat request;
            ASSERT_TRUE(MovieFormatOf(eMpegPresetVcd, eTvPal, &request));
            SetCopyLimits(kind, &request);
            CMpegVideoItem item(path.c_str(), 0, -1);
            std::uint32_t start = 0, length = 0;
            EXPECT_EQ(item.Open(eOpenPassThrough, &request, 0, 0xFFFFFFFFu, &start, &length) != 0,
                      c.copied || kind != eMpegPresetVcd)
                << (kind == eMpegPresetVcd ? "into a Video CD" : "without limits");
            item.Close();
        }
    }
}

namespace {

// A storyboard as the editor makes one: clips and photos in a row, split where the player stands,
// trimmed, with dissolves between them.
class CBoard
{
public:
    explicit CBoard(std::string photo)
        : m_photo(std::move(photo))
    {
    }
    std::unique_ptr<CStoryTimeline> timeline = std::make_unique<CStoryTimeline>();
    std::string what;

    // At clip `at` (-1: after the last).
    CBoard& Clip(const std::string& path, int at = -1)
    {
        auto video = std::make_unique<CItemClip>(path.c_str(), 0, -1);
        video->GetItem()->MakeThumbnail(0, 0, 0, 0, 0, 0);
        video->length = static_cast<std::uint32_t>(video->GetItem()->fileInfo.fileLength);
        Add(timeline->InsertClip(std::move(video), at < 0 ? timeline->GetClipCount() : at), "clip");
        return *this;
    }
    CBoard& Photo(std::uint32_t ms = 600, int at = -1)
    {
        auto picture = std::make_unique<CImageClip>(m_photo.c_str());
        picture->length = ms;
        Add(timeline->InsertClip(std::move(picture), at < 0 ? timeline->GetClipCount() : at), "photo");
        return *this;
    }
    // The last clip (whole) from `in` on.
    CBoard& TrimFrom(std::uint32_t in)
    {
        const int i = timeline->GetClipCount() - 1;
        CClip* c = timeline->GetClip(kMainTrack, i);
        Add(c ? timeline->SetClipDuration(i, in, c->length) : -1, "trim");
        return *this;
    }
    // As the editor splits: the player stands at the storyboard's time, Split cuts the clip there.
    CBoard& SplitAt(std::uint32_t ms)
    {
        MediaFormat preview = FormatOf(320, 240, 25, -1, 48000, eTvPal);
        timeline->Open(eOpenPreview, &preview, 0, 0xFFFFFFFFu, nullptr, nullptr);
        timeline->Prepare(0, 0, 1, 0);
        timeline->Seek(ms);
        Add(timeline->SplitCurrentClip(), "split");
        timeline->CloseClips();
        timeline->Close();
        return *this;
    }
    // A dissolve in front of clip i.
    CBoard& Dissolve(int i, std::uint32_t ms)
    {
        Add(timeline->InsertTransitionClip(0, i, ms), "dissolve");
        return *this;
    }
    bool ok = true;

private:
    void Add(int result, const char* step)
    {
        EXPECT_GE(result, 0) << step;
        ok = ok && result >= 0;
    }
    std::string m_photo;
};

// What each independent check found wrong, over a run of storyboards.
struct SCheckCounts
{
    int boards = 0;
    int std = 0, ffmpeg = 0, libmpeg2 = 0, vcdimager = 0, timing = 0, copied = 0;
    std::vector<std::string> failed;
};

// The movie Make movie writes of the storyboard as a Video CD, read by every check: the P-STD
// model, its stamps, ffmpeg, libmpeg2 and vcdimager, each beep with its flash, and the copied
// clips' pictures unchanged. Each check's failures are counted apart.
void CheckVideoCd(CBoard& board, eTvSystem tv, const SFlashBeepFacts& facts,
                  const std::map<std::string, SCopiedSource>& copied, CTempFolder& folder, SCheckCounts& counts)
{
    SCOPED_TRACE(board.what);
    ++counts.boards;
    const int before = FailedChecks();
    MediaFormat format;
    ASSERT_TRUE(MovieFormatOf(eMpegPresetVcd, tv, &format));
    const std::string out = folder.Path("movie.mpg");
    ASSERT_EQ(SaveMovieFile(board.timeline.get(), format, eMpegPresetVcd, out, nullptr), kMovieDone);
    const double fps = tv == eTvPal ? 25 : 30000.0 / 1001;
    auto counted = [&](int& count, auto check) {
        const int was = FailedChecks();
        check();
        count += FailedChecks() > was ? 1 : 0;
    };
    const std::vector<std::uint8_t> bytes = FileBytes(out);
    counted(counts.std, [&] {
        const SParsedStream parsed = ParseProgramStream(bytes);
        ASSERT_EQ(parsed.error, "");
        ExpectStampsIncrease(parsed);
        ExpectOnTime(bytes);
    });
    counted(counts.ffmpeg, [&] {
        int code = 0;
        EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(out) + " -f null - 2>&1", &code), "");
        EXPECT_EQ(code, 0);
    });
    counted(counts.libmpeg2, [&] {
        ExpectLibmpeg2Takes(out, folder.Path("video.m2v"));
        ExpectVideoEndsWithAPicture(ParseProgramStream(bytes));
    });
    counted(counts.vcdimager, [&] { ExpectDiscToolTakes(out, eMpegPresetVcd, tv, folder.Path("vcd")); });
    counted(counts.timing, [&] {
        ExpectBeepsWithFlashes(*board.timeline, facts, MeasureFlashesAndBeeps(out, folder.Path("movie.raw"), 0.5), fps);
    });
    counted(counts.copied, [&] { ExpectCopied(*board.timeline, copied, PictureDigests(out, fps), fps); });
    board.timeline->Close();
    if (FailedChecks() > before)
        counts.failed.push_back(board.what);
}

std::string Report(const SCheckCounts& c)
{
    std::string text = std::to_string(c.boards) + " storyboards; clean through the P-STD model " +
                       std::to_string(c.boards - c.std) + ", ffmpeg " + std::to_string(c.boards - c.ffmpeg) +
                       ", libmpeg2 " + std::to_string(c.boards - c.libmpeg2) + ", vcdimager " +
                       std::to_string(c.boards - c.vcdimager) + ", flash and beep " +
                       std::to_string(c.boards - c.timing) + ", copied pictures " +
                       std::to_string(c.boards - c.copied);
    for (const std::string& f : c.failed)
        text += "\n  failed: " + f;
    return text;
}

} // namespace

// Video CDs that mix a copied clip with coded pictures, as users made them: a PAL clip split at
// 2.73 s then a photo; a photo, a dissolve, the clip split at 3 s, a dissolve and a photo; an NTSC
// clip split at 1.87 s and 4.41 s with a dissolve between the first pieces, a photo and the clip
// from 2.45 s; an NTSC clip trimmed from 1.3 s alone; and two copied stretches joined: a PAL clip
// of 2.4 s split at 1.3 s (its first piece ends on the I picture at 1.2 s and two after it) with
// another PAL clip between the pieces, whose I picture would come late into the buffer that tail
// leaves, and the clip split at its GOP at 1.2 s, both pieces copied one after the other.
// Every picture is on time, every tool takes the stream, and the copied pictures are the clip's.
TEST(VideoCdCopy, StoryboardsThatMixCopiedAndCodedPictures)
{
    CTempFolder folder;
    const std::string photo = folder.Path("photo.png");
    RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x646464:s=320x240:d=1 -frames:v 1 " +
               ShellQuote(photo));
    const std::string pal = MakeClip(folder, "pal.mpg", eTvPal, kVcdPal, 0, 4);
    // The clips two copied stretches join in: 2.4 s and 1.2 s.
    const std::string shorter = MakeClip(folder, "pal-short.mpg", eTvPal, kVcdPal, 0, 2.4);
    const std::string other = MakeClip(folder, "pal2.mpg", eTvPal, kVcdPal, 0, 1.2);
    const std::string ntsc = MakeClip(folder, "ntsc.mpg", eTvNtsc, kVcdNtsc, 0, 6);
    ASSERT_FALSE(pal.empty());
    ASSERT_FALSE(shorter.empty() || other.empty());
    ASSERT_FALSE(ntsc.empty());
    const SFlashBeepFacts palFacts = MeasureFlashesAndBeeps(pal, folder.Path("clip.raw"), 0.5);
    const SFlashBeepFacts ntscFacts = MeasureFlashesAndBeeps(ntsc, folder.Path("clip.raw"), 0.5);
    std::map<std::string, SCopiedSource> copied;
    for (const std::string& clip : {pal, shorter, other, ntsc})
        copied[clip] = {PictureDigests(clip, clip == ntsc ? 30000.0 / 1001 : 25), IntraPictures(clip)};
    struct SRow
    {
        const char* what;
        bool pal;
        std::function<void(CBoard&)> build;
    };
    const SRow rows[] = {
        {"PAL split at 2.73 s, then a photo", true, [&](CBoard& b) { b.Clip(pal).SplitAt(2730).Photo(1000); }},
        // The split falls at 3 s of the clip, a second into the storyboard.
        {"a photo, a dissolve, PAL split at 3 s, a dissolve, a photo", true,
         [&](CBoard& b) { b.Photo(1000).Clip(pal).SplitAt(4000).Photo(1000).Dissolve(1, 800).Dissolve(3, 800); }},
        {"NTSC split at 1.87 s and 4.41 s, a dissolve between the first pieces, a photo, the clip from 2.45 s", false,
         [&](CBoard& b) {
             b.Clip(ntsc).SplitAt(1870).SplitAt(4410).Photo(1000).Clip(ntsc).TrimFrom(2450).Dissolve(1, 700);
         }},
        {"NTSC trimmed from 1.3 s, alone", false, [&](CBoard& b) { b.Clip(ntsc).TrimFrom(1300); }},
        {"PAL split at 1.3 s, another PAL clip between the pieces", true,
         [&](CBoard& b) { b.Clip(shorter).SplitAt(1300).Clip(other, 1); }},
        {"PAL split at its GOP at 1.2 s", true, [&](CBoard& b) { b.Clip(shorter).SplitAt(1200); }},
    };
    SCheckCounts counts;
    for (const SRow& row : rows) {
        CBoard b(photo);
        b.what = row.what;
        row.build(b);
        ASSERT_TRUE(b.ok) << row.what;
        CheckVideoCd(b, row.pal ? eTvPal : eTvNtsc, row.pal ? palFacts : ntscFacts, copied, folder, counts);
    }
    std::printf("%s\n", Report(counts).c_str());
}

// Split points every tenth of a second across two GOPs of a PAL and an NTSC clip, each followed
// by a photo, a dissolve, another copied clip or a clip coded again before the clip's second piece:
// every storyboard through every check. CI runs a quarter of the cross (each split point once);
// TAVELOR_VCD_SWEEP=1 runs all of it (tests/movie/tools/vcd-split-sweep.sh).
TEST(VideoCdCopy, EverySplitAcrossTwoGopsStaysOnTime)
{
    const bool whole = std::getenv("TAVELOR_VCD_SWEEP") != nullptr;
    // TAVELOR_VCD_ONLY=text: only the storyboards whose name holds the text.
    const char* only = std::getenv("TAVELOR_VCD_ONLY");
    CTempFolder folder;
    const std::string photo = folder.Path("photo.png");
    RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x646464:s=320x240:d=1 -frames:v 1 " +
               ShellQuote(photo));
    SCheckCounts counts;
    for (const eTvSystem tv : {eTvPal, eTvNtsc}) {
        const bool pal = tv == eTvPal;
        const std::string clip = MakeClip(folder, pal ? "pal.mpg" : "ntsc.mpg", tv, pal ? kVcdPal : kVcdNtsc, 0, 2.4);
        const std::string other = MakeClip(folder, pal ? "pal2.mpg" : "ntsc2.mpg", tv, pal ? kVcdPal : kVcdNtsc, 0, 1.2);
        const std::string coded = MakeClip(folder, pal ? "fast-pal.mpg" : "fast-ntsc.mpg", tv, kFastClip, 0, 1.2);
        ASSERT_FALSE(clip.empty() || other.empty() || coded.empty());
        const double fps = pal ? 25 : 30000.0 / 1001;
        const SFlashBeepFacts facts = MeasureFlashesAndBeeps(clip, folder.Path("clip.raw"), 0.5);
        std::map<std::string, SCopiedSource> copied;
        for (const std::string& c : {clip, other})
            copied[c] = {PictureDigests(c, fps), IntraPictures(c)};
        const char* followers[] = {"a photo", "a dissolve", "another copied clip", "a clip coded again"};
        // Two GOPs of 0.6 s each (15 PAL and 18 NTSC pictures), from the end of the first; in CI
        // each split point with one follower, in turn.
        for (int i = 0; i <= 12; ++i) {
            const std::uint32_t split = 600 + 100 * static_cast<std::uint32_t>(i);
            for (int f = 0; f < 4; ++f) {
                const std::string what = std::string(pal ? "PAL" : "NTSC") + " split at " + std::to_string(split) +
                                         " ms, then " + followers[f];
                if (only ? what.find(only) == std::string::npos : !whole && f != (i + (pal ? 0 : 2)) % 4)
                    continue;
                CBoard b(photo);
                b.what = what;
                // The follower goes between the two pieces.
                b.Clip(clip).SplitAt(split);
                if (f == 0)
                    b.Photo(600, 1);
                else if (f == 1)
                    b.Dissolve(1, 500);
                else
                    b.Clip(f == 2 ? other : coded, 1);
                ASSERT_TRUE(b.ok);
                CheckVideoCd(b, tv, facts, copied, folder, counts);
            }
        }
    }
    std::printf("%s\n", Report(counts).c_str());
}

// Clips that fill the disc: pictures at a constant 1152000 bit/s (as tools declare a Video CD's) in
// a 40 KiB buffer and 224 kbit/s sound at 44.1 kHz, 40 s of them in a Video CD program stream,
// PAL and NTSC, copied whole through Make movie's own call: every picture is the clip's and on
// time as a player reads the disc, and every tool takes the stream.
TEST(VideoCdCopy, ClipsThatFillTheDiscAreCopiedOnTime)
{
    CTempFolder folder;
    for (const eTvSystem tv : {eTvPal, eTvNtsc}) {
        const bool pal = tv == eTvPal;
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        const std::string clip = folder.Path(pal ? "full-pal.mpg" : "full-ntsc.mpg");
        const std::string seconds = "40";
        int code = 0;
        const std::string said = RunCommand(
            std::string("ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i testsrc2=s=") +
                (pal ? "352x288:r=25" : "352x240:r=30000/1001") +
                ":d=" + seconds + " -f lavfi -i sine=f=1000:r=44100:d=" + seconds + " -ac 2 -ar 44100 -c:v mpeg1video -aspect 4:3 -g 15 -b:v 1152000 "
                "-maxrate 1152000 -minrate 1152000 -bufsize 327680 -c:a mp2 -b:a 224k -f vcd -muxrate 1411200 "
                "-packetsize 2324 " +
                ShellQuote(clip) + " 2>&1",
            &code);
        ASSERT_EQ(code, 0) << said;
        const double fps = pal ? 25 : 30000.0 / 1001;
        CBoard board(folder.Path("none.png"));
        board.Clip(clip);
        ASSERT_TRUE(board.ok);
        MediaFormat format;
        ASSERT_TRUE(MovieFormatOf(eMpegPresetVcd, tv, &format));
        const std::string out = folder.Path("movie.mpg");
        ASSERT_EQ(SaveMovieFile(board.timeline.get(), format, eMpegPresetVcd, out, nullptr), kMovieDone);
        const std::map<long long, std::string> source = PictureDigests(clip, fps), movie = PictureDigests(out, fps);
        ASSERT_GT(source.size(), 990u);
        int same = 0;
        for (const auto& [n, digest] : source) {
            const auto shown = movie.find(n);
            same += shown != movie.end() && shown->second == digest;
        }
        EXPECT_EQ(same, static_cast<int>(source.size())) << "pictures copied unchanged";
        const std::vector<std::uint8_t> bytes = FileBytes(out);
        ExpectStampsIncrease(ParseProgramStream(bytes));
        ExpectOnTime(bytes);
        ExpectToolsAccept(out, eMpegPresetVcd, tv, folder.Path(pal ? "tools-pal" : "tools-ntsc"));
        board.timeline->Close();
    }
}

// Pieces of a clip as mjpegtools write one outside the disc formats (mpeg2enc's MPEG-1 and layer II
// sound of 384 kbit/s in mplex's program stream, tests/fixtures/mpeg/mplex-layer2), split where
// a GOP's I picture, a P or a B picture shows and either side of a sound frame's end, in a Video CD,
// which codes them again: each beep plays within 40 ms of its flash, and ffmpeg decodes the movie
// without an error. A sound frame of that rate fills more than half of one of mplex's
// packets, so the packet where a piece's sound is first read may hold only the start of one
// frame, which comes out of the decoder with the packet after, whose stamp is the next frame's:
// the beeps of such pieces had come a frame late, 48 ms after their flash.
TEST(VideoCdCopy, PiecesOfAnMplexClipKeepTheirSoundWithTheirPictures)
{
    const std::string clip = std::string(TAVELOR_FIXTURES) + "/mpeg/mplex-layer2/flash-beep.mpg";
    struct SRow
    {
        const char* what;
        std::vector<std::uint32_t> splits; // ms into the clip
    };
    // Pictures in the order shown: I B B P B B P B P B B P B B P B B | I (17) B B P (20) B (21) B P
    // B B (25) P B B P B B (31) | I (32) ...; sound frames end at 391.8 and 992.6 ms.
    const SRow rows[] = {
        {"split at GOPs' I pictures", {680, 1280}},
        {"split at P pictures", {320, 800}},
        {"split at B pictures, the last before a GOP's I", {360, 1240}},
        {"split at B pictures after a P", {520, 840}},
        {"split just before sound frames end", {390, 990}},
        {"split just after sound frames end", {395, 995}},
    };
    CTempFolder folder;
    const std::string photo = folder.Path("photo.png");
    MediaFormat format;
    ASSERT_TRUE(MovieFormatOf(eMpegPresetVcd, eTvPal, &format));
    std::vector<CBoard> boards;
    for (const SRow& row : rows) {
        CBoard& b = boards.emplace_back(photo);
        b.what = row.what;
        b.Clip(clip);
        for (std::uint32_t ms : row.splits)
            b.SplitAt(ms);
        ASSERT_TRUE(b.ok) << row.what;
    }
    // Three movies at a time: each job on a thread of its own, the tools in processes.
    std::atomic<std::size_t> next = 0;
    std::vector<std::future<void>> workers;
    for (int t = 0; t < 3; ++t)
        workers.push_back(std::async(std::launch::async, [&] {
            for (std::size_t k; (k = next++) < boards.size();) {
                CBoard& b = boards[k];
                SCOPED_TRACE(b.what);
                const std::string dir = folder.Path("movie" + std::to_string(k));
                std::filesystem::create_directories(dir);
                const std::string out = dir + "/movie.mpg";
                {
                    CBufferedFileWriter sink(out.c_str(), 1 << 20);
                    CMovieOutputJob job(b.timeline.get(), &sink, nullptr, format, eMpegPresetVcd);
                    ASSERT_EQ(job.Start(), 1);
                    while (!job.Finished())
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    b.timeline->Close();
                    ASSERT_EQ(job.Result(), kMovieDone) << job.FailureReason();
                }
                const SFlashBeepFacts movie = MeasureFlashesAndBeeps(out, dir + "/sound.raw", 0.5);
                SCOPED_TRACE("beeps at " + ::testing::PrintToString(movie.beeps));
                ASSERT_EQ(movie.flashes.size(), 2u) << ::testing::PrintToString(movie.flashes);
                EXPECT_EQ(movie.beeps.size(), 2u);
                for (std::size_t f = 0; f < movie.flashes.size(); ++f) {
                    // The pieces follow one another: the clip's flashes at 0.48 s and 1.48 s
                    // stay there, moved by at most a picture where a piece starts between two.
                    const double flash = movie.flashes[f];
                    EXPECT_NEAR(flash - movie.picturesStart, 0.48 + static_cast<double>(f), 0.045);
                    EXPECT_NEAR(Nearest(movie.beeps, flash), flash, 0.04) << "the beep of the flash at " << flash;
                }
                int code = 0;
                EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(out) + " -f null - 2>&1", &code),
                          "");
                EXPECT_EQ(code, 0);
            }
        }));
    for (auto& w : workers)
        w.get();
}
