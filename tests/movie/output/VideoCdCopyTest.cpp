#include "Main/core/io/BufferedFileWriter.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieOutputJob.h"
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
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The Video CD's own pictures and sound as ffmpeg writes them, and a VCD-size MPEG-1 clip of
// 1.4 Mbit/s of pictures with 192 kbit/s of sound, which no Video CD carries. ffmpeg's scene cuts
// are off: it would start a flash with an I picture and tiny ones after it, which its own
// multiplex stamps with another picture's time, and the clip's flash would be measured a picture
// off.
constexpr const char* kVcdPal = "-target pal-vcd -sc_threshold 1000000000";
constexpr const char* kVcdNtsc = "-target ntsc-vcd -sc_threshold 1000000000";
constexpr const char* kFastClip =
    "-c:v mpeg1video -b:v 1400k -sc_threshold 1000000000 -c:a mp2 -b:a 192k -ar 44100 -f mpeg";

// A 4 s VCD-size clip of moving detail that flashes white for a tenth of a second and beeps at
// 1 kHz at the same moments, every second from 0.5 s on; its sound starts `soundAfter` seconds
// after its pictures (negative: before them), each running 4 s.
std::string MakeClip(CTempFolder& folder, const std::string& name, eTvSystem tv, const char* options,
                     double soundAfter = 0)
{
    const std::string path = folder.Path(name);
    const std::string picturesAt = std::to_string(std::max(-soundAfter, 0.0));
    const std::string soundAt = std::to_string(std::max(soundAfter, 0.0));
    int code = 0;
    const std::string said = RunCommand(
        "ffmpeg -nostdin -loglevel error -y -threads 1 -itsoffset " + picturesAt + " -f lavfi -i " +
            ShellQuote(std::string("testsrc2=s=") + (tv == eTvPal ? "352x288:r=25" : "352x240:r=30000/1001") +
                       ":d=4,drawbox=t=fill:c=white:enable='lt(mod(t+" + picturesAt + "-0.5+0.005,1),0.1)'") +
            " -itsoffset " + soundAt + " -f lavfi -i " +
            ShellQuote("aevalsrc='if(lt(mod(t+" + soundAt + "-0.5,1),0.06),0.6*sin(2*PI*1000*t),0)':s=44100:d=4") +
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
            EXPECT_EQ(r.underflows, 0) << "up to " << r.worstLate27 / 27000 << " ms late";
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
// place in the sequence puts them, and as far apart as in the clip.
void ExpectBeepsWithFlashes(CMediaSequence& sequence, const SFlashBeepFacts& clip, const SFlashBeepFacts& movie)
{
    std::vector<std::pair<double, double>> fades;
    for (int t = 0; CClip* c = sequence.GetClip(kTransitionTrack, t); ++t)
        fades.emplace_back(c->start / 1000.0, (c->start + c->length) / 1000.0);
    std::size_t expected = 0;
    for (int i = 0; CClip* c = sequence.GetClip(kMainTrack, i); ++i) {
        if (c->kind != eClipVideo)
            continue;
        int rangeStart = 0;
        static_cast<CItemClip*>(c)->GetItem()->GetRange(&rangeStart, nullptr);
        const double in = rangeStart / 1000.0, length = c->length / 1000.0;
        for (std::size_t k = 0; k < clip.flashes.size() && k < clip.beeps.size(); ++k) {
            const double f = clip.flashes[k] - clip.picturesStart, apart = clip.beeps[k] - clip.flashes[k];
            if (f < in || f >= in + length)
                continue;
            ++expected;
            const double at = c->start / 1000.0 + (f - in);
            const double flash = movie.picturesStart + at, beep = Nearest(movie.beeps, flash + apart);
            SCOPED_TRACE("the clip's flash at " + std::to_string(f) + " s");
            EXPECT_NEAR(beep, flash + apart, 0.025) << "beep";
            if (std::any_of(fades.begin(), fades.end(),
                            [&](const auto& s) { return at > s.first - 0.15 && at < s.second + 0.15; }))
                continue;
            const double shown = Nearest(movie.flashes, flash);
            EXPECT_NEAR(shown, flash, 0.045) << "flash";
            EXPECT_NEAR(beep - shown, apart, 0.04) << "the beep against its flash";
        }
    }
    EXPECT_EQ(movie.beeps.size(), expected) << "beeps";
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
            auto piece = std::make_unique<CItemClip>(clip.c_str(), static_cast<int>(row.pieceMs), 2200);
            ASSERT_TRUE(piece->IsValid());
            const MediaFormat decoded;
            MediaFormat own;
            ASSERT_TRUE(piece->Open(eOpenDecoded, &decoded, 0, 0xFFFFFFFFu, nullptr, nullptr));
            ASSERT_TRUE(piece->GetFormat(&own));
            piece->Close();
            const SPieceOutput output = PieceOutputOf(own);
            ASSERT_EQ(output.preset, eMpegPresetVcd);
            format = output.format;
            preset = output.preset;
            piece->length = 2200;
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
// pictures of at most 1150000 bit/s in a VBV buffer of at most 40 KiB, and layer II sound of
// 224 kbit/s. Each limit is tried on both sides; the other kinds set none.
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
        {"pictures a step above the rate", "-b:v 1150400 -maxrate 1150400 -minrate 1150400 -bufsize 327680",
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
            "sine=f=1000:r=44100:d=1 -ac 2 -ar 44100 -c:v mpeg1video -g 15 -bf 2 " +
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
