#include "Main/core/io/BufferedFileWriter.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/AviStreamStart.h"
#include "tests/support/FlashBeepFacts.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToneMeter.h"
#include "tests/support/WaveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SFacts = SFlashBeepFacts;

// A beep rises out of half a second of quiet.
SFacts Measure(const std::string& path, const std::string& scratch) { return MeasureFlashesAndBeeps(path, scratch, 0.5); }

std::string Times(const std::vector<double>& times)
{
    std::string text;
    for (double t : times)
        text += std::to_string(t) + " ";
    return text;
}

// The source clips: pictures that flash white for a tenth of a second and sound that beeps (1 kHz)
// at the same moments, every 2 s from 0.5 s on, made by ffmpeg with the output options of the kind.
struct SSourceClip
{
    const char* name;
    const char* size;
    const char* fps;
    int rate;
    int seconds;
    const char* options;
    // The sound starts that much after the first picture (s; negative: before it). Each stream
    // then runs the clip's seconds, so one goes on after the other has ended.
    double soundAfter = 0;
};

constexpr SSourceClip kSources[] = {
    {"h264-30.mov", "320x240", "30", 48000, 6, "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
    {"ntsc-dvd.mpg", "720x480", "30000/1001", 48000, 6, "-target ntsc-dvd -aspect 4:3 -c:a mp2 -b:a 224k"},
    {"pal-dvd.mpg", "720x576", "25", 48000, 6, "-target pal-dvd -aspect 4:3 -c:a mp2 -b:a 224k"},
    {"pal-vcd.mpg", "352x288", "25", 44100, 6, "-target pal-vcd -aspect 4:3 -c:a mp2 -b:a 224k"},
    {"long-vcd.mpg", "352x288", "25", 44100, 40, "-target pal-vcd -aspect 4:3 -c:a mp2 -b:a 224k"},
    {"film.mpg", "720x480", "24000/1001", 48000, 8, "-target ntsc-dvd -aspect 4:3 -r 24000/1001 -c:a mp2 -b:a 224k"},
    {"small.mpg", "320x240", "25", 44100, 6, "-c:v mpeg1video -q:v 4 -c:a mp2 -b:a 192k -f mpeg"},
    // DVD clips with AC-3 sound, as ffmpeg's DVD targets write them: a frame of it (32 ms) fills
    // nearly a whole packet.
    {"pal-dvd-ac3.mpg", "720x576", "25", 48000, 6, "-threads 1 -target pal-dvd -aspect 4:3"},
    {"ntsc-dvd-ac3.mpg", "720x480", "30000/1001", 48000, 6, "-threads 1 -target ntsc-dvd -aspect 16:9"},
    {"wide.mpg", "640x480", "25", 48000, 6, "-c:v mpeg2video -q:v 4 -c:a mp2 -b:a 192k -f vob"},
    // Sound that does not start with the pictures, as cameras, phones and editors write it: in a
    // movie by an edit list or a track offset, in a program stream by its first stamps.
    {"late-h264.mov", "320x240", "30", 48000, 6, "-c:v libx264 -pix_fmt yuv420p -c:a aac", 0.3},
    {"early-h264.mov", "320x240", "30", 48000, 6, "-c:v libx264 -pix_fmt yuv420p -c:a aac", -0.33},
    {"late-ntsc-dvd.mpg", "720x480", "30000/1001", 48000, 6, "-target ntsc-dvd -aspect 4:3 -c:a mp2 -b:a 224k", 0.3},
    {"early-ntsc-dvd.mpg", "720x480", "30000/1001", 48000, 6, "-target ntsc-dvd -aspect 4:3 -c:a mp2 -b:a 224k", -0.33},
    {"late-pal-vcd.mpg", "352x288", "25", 44100, 10, "-target pal-vcd -aspect 4:3 -c:a mp2 -b:a 224k", 0.3},
    {"early-pal-vcd.mpg", "352x288", "25", 44100, 6, "-target pal-vcd -aspect 4:3 -c:a mp2 -b:a 224k", -0.33},
    {"h264-50.mov", "320x240", "50", 48000, 8, "-threads 1 -c:v libx264 -pix_fmt yuv420p -c:a aac -bitexact"},
    {"mpeg2-50.mpg", "720x576", "50", 48000, 6,
     "-threads 1 -c:v mpeg2video -q:v 4 -c:a mp2 -b:a 224k -bitexact -f vob"},
    {"h264-12.mov", "320x240", "12", 44100, 8, "-threads 1 -c:v libx264 -pix_fmt yuv420p -c:a aac -bitexact"},
    {"h264-60.mov", "320x240", "60", 48000, 8, "-threads 1 -c:v libx264 -pix_fmt yuv420p -c:a aac -bitexact"},
    // AVI files as cameras write them (MJPEG, PCM) whose sound or pictures begin later than the
    // file by their stream header, a plain one, and a WMV file (whose pictures ffmpeg starts 46 ms
    // after the sound's first packet).
    {"plain.avi", "320x240", "25", 44100, 4, "-threads 1 -c:v mjpeg -q:v 3 -c:a pcm_s16le"},
    {"sound-0.12.avi", "320x240", "25", 44100, 4, "-threads 1 -c:v mjpeg -q:v 3 -c:a pcm_s16le", 0.12},
    {"sound-0.6.avi", "320x240", "25", 44100, 4, "-threads 1 -c:v mjpeg -q:v 3 -c:a pcm_s16le", 0.6},
    {"pictures-0.16.avi", "320x240", "25", 44100, 4, "-threads 1 -c:v mjpeg -q:v 3 -c:a pcm_s16le", -0.16},
    {"plain.wmv", "320x240", "25", 44100, 4, "-threads 1 -c:v wmv2 -q:v 3 -c:a wmav2 -b:a 128k -bitexact"},
    {"mpeg4-15.avi", "320x240", "15", 48000, 6, "-threads 1 -c:v mpeg4 -q:v 4 -c:a pcm_s16le -bitexact"},
};

// An AVI clip whose later stream begins |soundAfter| s after the other by its stream header (the
// muxer writes no such start: it is set afterwards), flashing and beeping at 1 s and 3 s of the file.
std::string MakeAviFlashClip(CTempFolder& folder, const SSourceClip& c)
{
    const std::string path = folder.Path(c.name);
    const double picturesAt = std::max(-c.soundAfter, 0.0), soundAt = std::max(c.soundAfter, 0.0);
    int code = 0;
    const std::string said = RunCommand(
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i " +
            ShellQuote(std::string("color=c=black:s=") + c.size + ":r=" + c.fps + ":d=" + std::to_string(c.seconds) +
                       ",drawbox=t=fill:c=white:enable='lt(mod(t+" + std::to_string(picturesAt) + "-1+1e-4,2),0.1)'") +
            " -f lavfi -i " +
            ShellQuote("aevalsrc='if(lt(mod(t+" + std::to_string(soundAt) + "-1,2),0.06),0.6*sin(2*PI*1000*t),0)':s=" +
                       std::to_string(c.rate) + ":d=" + std::to_string(c.seconds)) +
            " -ac 2 -fflags +bitexact -flags +bitexact " + c.options + " " + ShellQuote(path) + " 2>&1",
        &code);
    EXPECT_EQ(code, 0) << said;
    const bool set = picturesAt > 0 ? SetAviStreamStart(path, "vids", static_cast<std::uint32_t>(std::lround(picturesAt * std::stod(c.fps))))
                                    : SetAviStreamStart(path, "auds", static_cast<std::uint32_t>(std::lround(soundAt * c.rate)));
    EXPECT_TRUE(set) << path;
    return code == 0 && set ? path : std::string();
}

std::string MakeFlashClip(CTempFolder& folder, const SSourceClip& c)
{
    if (c.soundAfter != 0 && std::string(c.name).ends_with(".avi"))
        return MakeAviFlashClip(folder, c);
    const std::string path = folder.Path(c.name);
    int code = 0;
    std::string said;
    if (c.soundAfter == 0) {
        said = RunCommand(
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i " +
                ShellQuote(std::string("color=c=black:s=") + c.size + ":r=" + c.fps + ":d=" + std::to_string(c.seconds) +
                           ",drawbox=t=fill:c=white:enable='lt(mod(t-0.5+1e-4,2),0.1)'") +
                " -f lavfi -i " +
                ShellQuote("aevalsrc='if(lt(mod(t-0.5,2),0.06),0.6*sin(2*PI*1000*t),0)':s=" + std::to_string(c.rate) +
                           ":d=" + std::to_string(c.seconds)) +
                " -ac 2 " + c.options + " " + ShellQuote(path) + " 2>&1",
            &code);
    } else {
        // The later stream is offset in the file; its flashes or beeps stay at the file's times
        // 0.5, 2.5, 4.5 ... s, so that each beep still comes with its flash (on the picture
        // nearest to it, as the pictures are offset by no whole number of them).
        const std::string picturesAt = std::to_string(std::max(-c.soundAfter, 0.0));
        const std::string soundAt = std::to_string(std::max(c.soundAfter, 0.0));
        int num = 0, den = 1;
        if (std::sscanf(c.fps, "%d/%d", &num, &den) < 1 || num <= 0 || den <= 0)
            return std::string();
        const std::string halfPicture = std::to_string(0.5 * den / num);
        said = RunCommand(
            "ffmpeg -nostdin -loglevel error -y -threads 1 -itsoffset " + picturesAt + " -f lavfi -i " +
                ShellQuote(std::string("color=c=black:s=") + c.size + ":r=" + c.fps + ":d=" + std::to_string(c.seconds) +
                           ",drawbox=t=fill:c=white:enable='lt(mod(t+" + picturesAt + "-0.5+" + halfPicture + ",2),0.1)'") +
                " -itsoffset " + soundAt + " -f lavfi -i " +
                ShellQuote("aevalsrc='if(lt(mod(t+" + soundAt + "-0.5,2),0.06),0.6*sin(2*PI*1000*t),0)':s=" +
                           std::to_string(c.rate) + ":d=" + std::to_string(c.seconds)) +
                " -ac 2 -fps_mode passthrough -fflags +bitexact -flags +bitexact " + c.options + " " +
                ShellQuote(path) + " 2>&1",
            &code);
    }
    EXPECT_EQ(code, 0) << said;
    return code == 0 ? path : std::string();
}

// One path a clip's sound takes into a movie. The storyboard: photos before the clip and after it
// (0 ms: none), transitions of `fadeMs` at the clip's seams with them, silent music under it all;
// the clip's range (length 0: to its end), cut with Split at the times given (ms into the clip).
// Or, without a disc, a range of the clip saved in its own format as the video control saves it
// (a sequence of that clip alone). `copied`: the clip is in the movie's own format.
struct SPath
{
    const char* what = "";
    const char* source = "";
    eMpegPreset disc = eMpegPresetMpeg1; // eMpegPresetMpeg1: the clip's own format
    eTvSystem tv = eTvPal;
    bool copied = false;
    std::uint32_t photoBeforeMs = 0, photoAfterMs = 0, fadeMs = 0;
    bool music = false;
    std::uint32_t inMs = 0, lengthMs = 0;
    std::vector<std::uint32_t> splits = {};
    std::uint32_t pieceFadeMs = 0; // a transition between the first two pieces
    const char* then = nullptr;    // a clip of another source after it (whole)
};

// Dissolves in PAL and NTSC movies into clips whose rate is not the movie's (50, 12 and 60 fps
// pieces, a PAL MPEG-2 clip coded again), starting between two of the movie's pictures, and copied
// clips with a clip after them.
const std::vector<SPath> kDissolvePaths = {
    {.what = "50 fps pieces joined by a dissolve, coded into a PAL DVD", .source = "h264-50.mov",
     .disc = eMpegPresetDvd, .tv = eTvPal, .copied = false, .photoBeforeMs = 1000, .splits = {3000},
     .pieceFadeMs = 1000},
    {.what = "50 fps MPEG-2 pieces joined by a dissolve, coded into a PAL SVCD, with music", .source = "mpeg2-50.mpg",
     .disc = eMpegPresetSvcd, .tv = eTvPal, .copied = false, .photoAfterMs = 1000, .music = true, .splits = {2500},
     .pieceFadeMs = 800},
    {.what = "a PAL MPEG-2 clip dissolved in and out between photos, coded into a PAL SVCD", .source = "pal-dvd.mpg",
     .disc = eMpegPresetSvcd, .tv = eTvPal, .copied = false, .photoBeforeMs = 1000, .photoAfterMs = 1000,
     .fadeMs = 1000},
    {.what = "a PAL MPEG-2 clip dissolved in and out between photos, coded into a PAL VCD, with music",
     .source = "pal-dvd.mpg", .disc = eMpegPresetVcd, .tv = eTvPal, .copied = false, .photoBeforeMs = 1000,
     .photoAfterMs = 1000, .fadeMs = 1000, .music = true},
    {.what = "a trimmed PAL MPEG-2 clip dissolved in after a photo and out into a 50 fps clip, coded into a PAL VCD",
     .source = "pal-dvd.mpg", .disc = eMpegPresetVcd, .tv = eTvPal, .copied = false, .photoBeforeMs = 1100,
     .fadeMs = 1600, .inMs = 300, .lengthMs = 4700, .then = "h264-50.mov"},
    {.what = "a PAL DVD clip copied into a PAL DVD, a coded clip after it", .source = "pal-dvd.mpg",
     .disc = eMpegPresetDvd, .tv = eTvPal, .copied = true, .photoBeforeMs = 1000, .then = "h264-30.mov"},
    {.what = "a PAL DVD clip trimmed, copied into a PAL DVD, the clip again after it, with music",
     .source = "pal-dvd.mpg", .disc = eMpegPresetDvd, .tv = eTvPal, .copied = true, .music = true, .inMs = 700,
     .lengthMs = 4100, .then = "pal-dvd.mpg"},
    {.what = "a 12 fps clip dissolved in after a photo, between two pictures, coded into a PAL VCD",
     .source = "h264-12.mov", .disc = eMpegPresetVcd, .tv = eTvPal, .copied = false, .photoBeforeMs = 2340,
     .fadeMs = 1170},
    {.what = "a 12 fps clip dissolved in and out between photos, coded into an NTSC SVCD", .source = "h264-12.mov",
     .disc = eMpegPresetSvcd, .tv = eTvNtsc, .copied = false, .photoBeforeMs = 1000, .photoAfterMs = 1000,
     .fadeMs = 1000},
    {.what = "60 fps pieces joined by a dissolve, coded into an NTSC VCD, with music", .source = "h264-60.mov",
     .disc = eMpegPresetVcd, .tv = eTvNtsc, .copied = false, .photoBeforeMs = 1000, .music = true, .splits = {3500},
     .pieceFadeMs = 1000},
};

// A source event as the movie should show it.
struct SExpected
{
    double flash;         // movie time the flash is due (s)
    double beepAfterFlash; // the beep's distance from the flash in the source (s)
    double beep;          // movie time the beep is due (s)
    bool blended;         // within a transition: the flash is blended, only the beep counts
    const SFacts* source; // the clip's file
};

// Lays the clip as the item records it (the library's file length gives its length).
std::unique_ptr<CItemClip> VideoClip(const std::string& path, std::uint32_t inMs, std::uint32_t lengthMs)
{
    auto video = std::make_unique<CItemClip>(path.c_str(), static_cast<int>(inMs),
                                             lengthMs ? static_cast<int>(lengthMs) : -1);
    if (!video->IsValid())
        return nullptr;
    video->GetItem()->MakeThumbnail(0, 0, 0, 0, 0, 0);
    const int fileLength = video->GetItem()->fileInfo.fileLength;
    const std::uint32_t length = lengthMs ? lengthMs : static_cast<std::uint32_t>(fileLength) - inMs;
    video->GetItem()->SetRange(static_cast<int>(inMs), static_cast<int>(length));
    video->length = length;
    return video;
}

bool MakeStory(CStoryTimeline& timeline, const SPath& p, const std::string& clip, const std::string& photo,
               const std::string& silence, const std::string& thenClip = {})
{
    int i = 0;
    if (p.photoBeforeMs) {
        auto picture = std::make_unique<CImageClip>(photo.c_str());
        picture->length = p.photoBeforeMs;
        timeline.InsertClip(std::move(picture), i++);
    }
    auto video = VideoClip(clip, p.inMs, p.lengthMs);
    if (!video)
        return false;
    const int at = i;
    timeline.InsertClip(std::move(video), i++);
    if (p.then) {
        auto after = VideoClip(thenClip, 0, 0);
        if (!after)
            return false;
        timeline.InsertClip(std::move(after), i++);
    }
    if (p.photoAfterMs) {
        auto picture = std::make_unique<CImageClip>(photo.c_str());
        picture->length = p.photoAfterMs;
        timeline.InsertClip(std::move(picture), i++);
    }
    if (p.fadeMs) {
        if ((p.photoAfterMs || p.then) && timeline.InsertTransitionClip(0, at + 1, p.fadeMs) < 0)
            return false;
        if (p.photoBeforeMs && timeline.InsertTransitionClip(0, at, p.fadeMs) < 0)
            return false;
    }
    if (!p.splits.empty()) {
        // Split as the editor does: the player stands at the time, Split cuts the clip there.
        MediaFormat preview = FormatOf(320, 240, 25, -1, 48000, eTvPal);
        timeline.Open(eOpenPreview, &preview, 0, 0xFFFFFFFFu, nullptr, nullptr);
        timeline.Prepare(0, 0, 1, 0);
        const std::uint32_t start = timeline.GetClip(kMainTrack, at)->start;
        for (std::uint32_t s : p.splits) {
            timeline.Seek(start + s);
            if (timeline.SplitCurrentClip() < 0)
                return false;
        }
        timeline.CloseClips();
        timeline.Close();
        if (p.pieceFadeMs && timeline.InsertTransitionClip(0, at + 1, p.pieceFadeMs) < 0)
            return false;
    }
    if (p.music && timeline.LayMusic({{silence, 60000}}) != 1)
        return false;
    return true;
}

// The source's flash and beep pairs as the movie should show them: each video clip of the
// timeline shows its range of the file from its start on.
std::vector<SExpected> ExpectedEvents(CMediaSequence& sequence, const std::map<std::string, const SFacts*>& sources,
                                      double movieStart)
{
    std::vector<std::pair<double, double>> fades; // transition spans (s on the movie's clock)
    for (int t = 0; CClip* c = sequence.GetClip(kTransitionTrack, t); ++t)
        fades.emplace_back(movieStart + c->start / 1000.0, movieStart + (c->start + c->length) / 1000.0);
    std::vector<SExpected> expected;
    for (int i = 0; CClip* c = sequence.GetClip(kMainTrack, i); ++i) {
        if (c->kind != eClipVideo)
            continue;
        int rangeStart = 0;
        static_cast<CItemClip*>(c)->GetItem()->GetRange(&rangeStart, nullptr);
        const double in = rangeStart / 1000.0;
        const SFacts& source = *sources.at(static_cast<CItemClip*>(c)->GetPath());
        std::vector<std::pair<double, double>> pairs; // flash, beep (s on the clip's own clock)
        for (double f : source.flashes)
            for (double b : source.beeps)
                if (std::fabs(b - f) < 0.06)
                    pairs.emplace_back(f - source.picturesStart, b - source.picturesStart);
        for (const auto& [f, b] : pairs) {
            if (f < in || f >= in + c->length / 1000.0)
                continue;
            SExpected e;
            e.flash = movieStart + c->start / 1000.0 + (f - in);
            e.beep = e.flash + (b - f);
            e.beepAfterFlash = b - f;
            e.source = &source;
            e.blended = std::any_of(fades.begin(), fades.end(), [&](const auto& span) {
                return e.flash > span.first - 0.15 && e.flash < span.second + 0.15;
            });
            expected.push_back(e);
        }
    }
    return expected;
}

double Nearest(const std::vector<double>& times, double t)
{
    double best = 1e9;
    for (double x : times)
        if (std::fabs(x - t) < std::fabs(best - t))
            best = x;
    return best;
}

} // namespace

static void ExpectEveryBeepWithItsFlash(const std::vector<SPath>& paths);

// A clip whose pictures flash and whose sound beeps at the same moments, in a movie by each path a
// clip's sound takes: every disc kind and the clip's own generic format, PAL and NTSC, clips at
// 23.976, 25, 29.97 and 30 pictures a second, copied into a movie of their own kind or coded again,
// whole, trimmed or cut with Split, first, between photos or last, with transitions to photos and
// between pieces, and with music; and clips whose sound starts after or before their pictures.
// ffmpeg finds in the movie every beep of the clip within a picture of its flash (as far apart as
// in the clip itself) and where the clip puts it, so at the clip's own speed, no beep more or less,
// and the movie's sound ending with its pictures within a sound frame; the decoders and authoring
// tools accept the movie.
TEST(ClipSoundSync, EveryBeepComesWithItsFlash)
{
    std::vector<SPath> paths = {
        {.what = "30 fps H.264 into a PAL DVD, between photos, with music", .source = "h264-30.mov",
         .disc = eMpegPresetDvd, .tv = eTvPal, .copied = false, .photoBeforeMs = 1000, .photoAfterMs = 1000,
         .music = true},
        {.what = "29.97 MPEG-2 into a PAL VCD, faded in after a photo, last", .source = "ntsc-dvd.mpg",
         .disc = eMpegPresetVcd, .tv = eTvPal, .copied = false, .photoBeforeMs = 2000, .fadeMs = 1000},
        {.what = "a PAL DVD clip copied into a PAL DVD, between photos, with music", .source = "pal-dvd.mpg",
         .disc = eMpegPresetDvd, .tv = eTvPal, .copied = true, .photoBeforeMs = 1000, .photoAfterMs = 1000,
         .music = true},
        {.what = "a PAL VCD clip copied into a PAL VCD, last, with music", .source = "pal-vcd.mpg",
         .disc = eMpegPresetVcd, .tv = eTvPal, .copied = true, .photoBeforeMs = 1000, .music = true},
        {.what = "pieces split off a long VCD clip, copied into a PAL VCD", .source = "long-vcd.mpg",
         .disc = eMpegPresetVcd, .tv = eTvPal, .copied = true, .photoBeforeMs = 1000, .inMs = 12000,
         .lengthMs = 10000, .splits = {3000, 6000}},
        {.what = "pieces split off a long VCD clip, first, joined by a transition, coded into an NTSC DVD",
         .source = "long-vcd.mpg", .disc = eMpegPresetDvd, .tv = eTvNtsc, .copied = false, .photoAfterMs = 1000,
         .music = true, .inMs = 20000, .lengthMs = 8000, .splits = {4000}, .pieceFadeMs = 1000},
        {.what = "23.976 pieces into an NTSC SVCD, faded in and out between photos", .source = "film.mpg",
         .disc = eMpegPresetSvcd, .tv = eTvNtsc, .copied = false, .photoBeforeMs = 1000, .photoAfterMs = 1000,
         .fadeMs = 1000, .music = true, .splits = {3000, 5500}},
        {.what = "an NTSC DVD clip trimmed, first, copied into an NTSC DVD, faded out", .source = "ntsc-dvd.mpg",
         .disc = eMpegPresetDvd, .tv = eTvNtsc, .copied = true, .photoAfterMs = 1000, .fadeMs = 800, .inMs = 1000,
         .lengthMs = 4500},
        {.what = "a piece of an MPEG-1 clip saved in its own format", .source = "small.mpg",
         .disc = eMpegPresetMpeg1, .tv = eTvPal, .copied = true, .inMs = 2000, .lengthMs = 3000},
        {.what = "a piece of an MPEG-2 clip saved in its own format", .source = "wide.mpg", .disc = eMpegPresetMpeg1,
         .tv = eTvPal, .copied = true, .inMs = 1000, .lengthMs = 4000},

        // AC-3 sound entered after the clip's start (such clips are coded again): each packet's stamp
        // is for the frame that starts in it, which the decoder gives out only with the packet after.
        {.what = "a PAL DVD clip with AC-3 sound trimmed, into a PAL DVD after a photo", .source = "pal-dvd-ac3.mpg",
         .disc = eMpegPresetDvd, .tv = eTvPal, .copied = false, .photoBeforeMs = 1000, .inMs = 700, .lengthMs = 4100},
        {.what = "pieces split off a PAL DVD clip with AC-3 sound, into a PAL DVD", .source = "pal-dvd-ac3.mpg",
         .disc = eMpegPresetDvd, .tv = eTvPal, .copied = false, .inMs = 300, .splits = {1730, 3170}},
        {.what = "an NTSC DVD clip with AC-3 sound trimmed, first, into an NTSC DVD, with music",
         .source = "ntsc-dvd-ac3.mpg", .disc = eMpegPresetDvd, .tv = eTvNtsc, .copied = false, .photoAfterMs = 1000,
         .music = true, .inMs = 1300, .lengthMs = 4000},

        // Sound that starts 0.3 s after the pictures or 0.33 s before them.
        {.what = "H.264 sound late into a PAL DVD, between photos, with music", .source = "late-h264.mov",
         .disc = eMpegPresetDvd, .tv = eTvPal, .copied = false, .photoBeforeMs = 1000, .photoAfterMs = 1000,
         .music = true},
        {.what = "H.264 sound early, trimmed, first, into an NTSC VCD, faded out", .source = "early-h264.mov",
         .disc = eMpegPresetVcd, .tv = eTvNtsc, .copied = false, .photoAfterMs = 1000, .fadeMs = 800, .inMs = 1000,
         .lengthMs = 4000},
        {.what = "NTSC DVD sound late, copied into an NTSC DVD, faded in after a photo, last",
         .source = "late-ntsc-dvd.mpg", .disc = eMpegPresetDvd, .tv = eTvNtsc, .copied = true, .photoBeforeMs = 1000,
         .fadeMs = 800},
        {.what = "NTSC DVD sound early, copied into an NTSC DVD, between photos, with music",
         .source = "early-ntsc-dvd.mpg", .disc = eMpegPresetDvd, .tv = eTvNtsc, .copied = true, .photoBeforeMs = 1000,
         .photoAfterMs = 1000, .music = true},
        {.what = "VCD sound late, split pieces copied into a PAL VCD, between photos", .source = "late-pal-vcd.mpg",
         .disc = eMpegPresetVcd, .tv = eTvPal, .copied = true, .photoBeforeMs = 1000, .photoAfterMs = 1000,
         .splits = {3000, 6500}},
        {.what = "VCD sound early, coded into an NTSC SVCD, faded in and out", .source = "early-pal-vcd.mpg",
         .disc = eMpegPresetSvcd, .tv = eTvNtsc, .copied = false, .photoBeforeMs = 1000, .photoAfterMs = 1000,
         .fadeMs = 1000},
        {.what = "H.264 sound late, trimmed inside the silence before it, coded into a PAL VCD, last",
         .source = "late-h264.mov", .disc = eMpegPresetVcd, .tv = eTvPal, .copied = false, .photoBeforeMs = 1000,
         .inMs = 100, .lengthMs = 5000},
        {.what = "NTSC DVD sound late, split, first, coded into a PAL SVCD, with music", .source = "late-ntsc-dvd.mpg",
         .disc = eMpegPresetSvcd, .tv = eTvPal, .copied = false, .music = true, .splits = {2700}},

        // A photo that ends between two of the movie's pictures and a clip trimmed to the file's end:
        // the copy from the GOP after the in-point is entered 10 ms early, so its pictures end before
        // the last frame of the clip's time does; the 15 fps clip after it is met 30 ms into it.
        {.what = "a PAL DVD clip trimmed to its end, copied into a PAL DVD after a photo of 1.03 s, a 15 fps AVI "
                 "after it",
         .source = "pal-dvd.mpg", .disc = eMpegPresetDvd, .tv = eTvPal, .copied = true, .photoBeforeMs = 1030,
         .inMs = 700, .then = "mpeg4-15.avi"},
    };
    paths.insert(paths.end(), kDissolvePaths.begin(), kDissolvePaths.end());
    ExpectEveryBeepWithItsFlash(paths);
}

// AVI clips whose sound starts 0.12 or 0.6 s after their pictures, or whose pictures start 0.16 s
// after their sound, by the offset their stream header gives (the stream's first packets are
// stamped so): whole, trimmed from that time or inside the silence before the sound, and split,
// with a plain AVI and a WMV clip after them.
TEST(ClipSoundSync, AviStreamsThatStartLate)
{
    const std::vector<SPath> paths = {
        {.what = "AVI sound 0.12 s late, whole, between photos, into a PAL VCD, a plain AVI after it",
         .source = "sound-0.12.avi", .disc = eMpegPresetVcd, .tv = eTvPal, .copied = false, .photoBeforeMs = 1000,
         .photoAfterMs = 1000, .then = "plain.avi"},
        {.what = "AVI sound 0.6 s late, trimmed inside the silence before it, split, into an NTSC DVD",
         .source = "sound-0.6.avi", .disc = eMpegPresetDvd, .tv = eTvNtsc, .copied = false, .inMs = 300,
         .lengthMs = 3500, .splits = {1500}},
        {.what = "AVI pictures 0.16 s late, whole, faded in after a photo, into an NTSC VCD, last",
         .source = "pictures-0.16.avi", .disc = eMpegPresetVcd, .tv = eTvNtsc, .copied = false, .photoBeforeMs = 1000,
         .fadeMs = 800},
        {.what = "AVI pictures 0.16 s late, trimmed from 0.16 s, into a PAL SVCD, first, a WMV clip after it",
         .source = "pictures-0.16.avi", .disc = eMpegPresetSvcd, .tv = eTvPal, .copied = false, .inMs = 160,
         .lengthMs = 3500, .then = "plain.wmv"},
    };
    ExpectEveryBeepWithItsFlash(paths);
}

static void ExpectEveryBeepWithItsFlash(const std::vector<SPath>& paths)
{
    CTempFolder folder;
    const std::string photo = folder.Path("photo.png"), silence = folder.Path("silence.wav");
    RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x646464:s=320x240:d=1 -frames:v 1 " +
               ShellQuote(photo));
    RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 60 " +
               ShellQuote(silence));
    std::map<std::string, std::pair<std::string, SFacts>> sources;
    for (const SPath& p : paths) {
        SCOPED_TRACE(p.what);
        for (const char* name : {p.source, p.then}) {
            auto& [clip, source] = sources[name ? name : p.source];
            if (!clip.empty())
                continue;
            const SSourceClip* c = std::find_if(std::begin(kSources), std::end(kSources),
                                                [&](const SSourceClip& s) { return std::string(s.name) == name; });
            clip = MakeFlashClip(folder, *c);
            ASSERT_FALSE(clip.empty());
            source = Measure(clip, folder.Path("source.raw"));
            // The clip is what it should be: a beep with every flash, every two seconds.
            ASSERT_EQ(source.flashes.size(), static_cast<std::size_t>(c->seconds / 2)) << Times(source.flashes);
            ASSERT_EQ(source.beeps.size(), source.flashes.size()) << Times(source.beeps);
            for (std::size_t k = 0; k < source.flashes.size(); ++k)
                ASSERT_NEAR(source.beeps[k], source.flashes[k], 0.04) << "the clip's own flash and beep";
        }
        const auto& [clip, source] = sources[p.source];
        const std::string thenClip = p.then ? sources[p.then].first : std::string();
        std::map<std::string, const SFacts*> facts = {{clip, &source}};
        if (p.then)
            facts[thenClip] = &sources[p.then].second;
        MediaFormat format;
        eMpegPreset preset = p.disc;
        CStoryTimeline timeline;
        ASSERT_TRUE(MakeStory(timeline, p, clip, photo, silence, thenClip));
        if (p.disc == eMpegPresetMpeg1) {
            // The video control's "save as": the piece in the file's own format, its sound MPEG audio.
            ASSERT_EQ(timeline.GetClip(kMainTrack, 0)->GetFormat(&format), 1);
            format.audioKind = 2;
            preset = PresetForStream(format.streamKind, format.width, format.height, format.sampleRate);
            ASSERT_TRUE(preset == eMpegPresetMpeg1 || preset == eMpegPresetMpeg2);
        } else {
            ASSERT_TRUE(MovieFormatOf(p.disc, p.tv, &format));
        }
        const std::string out = folder.Path("movie.mpg");
        int converted = -1;
        {
            // As Make movie does.
            timeline.ExtendMusic();
            CBufferedFileWriter sink(out.c_str(), 1 << 20);
            CMovieOutputJob job(&timeline, &sink, nullptr, format, preset);
            ASSERT_EQ(job.Start(), 1);
            ASSERT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 1800000));
            ASSERT_EQ(job.Result(), kMovieDone);
            converted = job.ConvertedPictures();
        }
        timeline.Close();
        // A copied clip is not coded again (but for the stretch before each piece's first entry
        // point); a coded one is, picture by picture.
        const double fps = format.frameRate > 0 ? format.frameRate : 25;
        double first = 1e9, last = 0, others = 0; // the span of the clip's pieces, the other clip's length (ms)
        for (int i = 0; CClip* c = timeline.GetClip(kMainTrack, i); ++i)
            if (c->kind == eClipVideo && static_cast<CItemClip*>(c)->GetPath() == clip)
                first = std::min<double>(first, c->start), last = std::max<double>(last, c->start + c->length);
            else if (c->kind == eClipVideo)
                others += c->length;
        const double clipPictures = (last - first) / 1000.0 * fps;
        if (p.copied)
            EXPECT_LT(converted, 2 + fps * (1 + p.splits.size() + others / 1000.0)) << "the clip was coded again";
        else
            EXPECT_GT(converted, clipPictures - 2) << "the clip was copied";

        const SFacts movie = Measure(out, folder.Path("movie.raw"));
        const std::vector<SExpected> expected = ExpectedEvents(timeline, facts, movie.picturesStart);
        ASSERT_GE(expected.size(), 2u);
        SCOPED_TRACE("movie flashes " + Times(movie.flashes) + "beeps " + Times(movie.beeps));
        // Every beep once, where the clip puts it: none lost, none doubled by sound that ran on.
        EXPECT_EQ(movie.beeps.size(), expected.size());
        std::map<const SFacts*, std::pair<double, double>> lateness; // of each file's beeps: least, most
        for (const SExpected& e : expected) {
            const double beep = Nearest(movie.beeps, e.beep);
            EXPECT_NEAR(beep, e.beep, 0.025) << "beep due at " << e.beep;
            const auto span = lateness.try_emplace(e.source, beep - e.beep, beep - e.beep).first;
            span->second = {std::min(span->second.first, beep - e.beep), std::max(span->second.second, beep - e.beep)};
            if (e.blended)
                continue;
            const double flash = Nearest(movie.flashes, e.flash);
            ASSERT_NEAR(flash, e.flash, 0.1) << "flash due at " << e.flash;
            EXPECT_NEAR(beep - flash, e.beepAfterFlash, 0.04)
                << "the beep at " << beep << " against its flash at " << flash;
        }
        // Coded sound keeps its clip's pace across seams, transitions and pieces: every beep of a file
        // equally late (copied sound comes in whole frames, so it may move by up to one).
        if (!p.copied) {
            for (const auto& [source, span] : lateness)
                EXPECT_LT(span.second - span.first, 0.015) << "the beeps of one file move against each other";
        }
        EXPECT_NEAR(movie.soundEnd, movie.picturesEnd, 1152.0 / format.sampleRate + 0.001)
            << "pictures end at " << movie.picturesEnd << " s, sound at " << movie.soundEnd << " s";
        if (p.disc != eMpegPresetMpeg1) {
            const std::string dir = folder.Path(std::string("tools") + std::to_string(&p - paths.data()));
            std::filesystem::create_directories(dir);
            ExpectToolsAccept(out, p.disc, p.tv, dir);
        } else {
            int code = 0;
            EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(out) + " -f null - 2>&1", &code),
                      "");
            EXPECT_EQ(code, 0);
        }
    }
}


// Music at any rate a file may have plays under the storyboard as it sounds: a 1 kHz tone stays
// 1 kHz in the movie, and the song keeps its length (it is laid again where it ends), at every
// disc's own rate, from 8 kHz up to 192 kHz.
TEST(ClipSoundSync, MusicOfEveryRateKeepsItsPitchAndLength)
{
    CTempFolder folder;
    const std::string photo = folder.Path("photo.jpg");
    RunCommand("ffmpeg -nostdin -v error -threads 1 -f lavfi -i color=c=gray:size=320x240 -frames:v 1 " + ShellQuote(photo));
    const struct
    {
        std::uint32_t rate;
        eMpegPreset disc;
    } cases[] = {{8000, eMpegPresetVcd},     {11025, eMpegPresetDvd},  {22050, eMpegPresetSvcd},
                 {96000, eMpegPresetVcd},    {176400, eMpegPresetDvd}, {176400, eMpegPresetSvcd},
                 {192000, eMpegPresetVcd},   {192000, eMpegPresetDvd}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, preset " + std::to_string(c.disc));
        // A song of 1.5 s, a 1 kHz tone for 1 s then quiet, under 3 s of picture: tone from 0 and
        // from 1.5 s, quiet from 1 s and from 2.5 s.
        const std::string song = folder.Path("song" + std::to_string(c.rate) + ".wav");
        WriteMonoWave(song, c.rate, c.rate * 3 / 2, [rate = c.rate](std::uint32_t i) {
            return static_cast<std::int16_t>(i < rate ? 8000 * std::sin(2 * M_PI * 1000.0 * i / rate) : 0);
        });
        CStoryTimeline timeline;
        auto clip = std::make_unique<CImageClip>(photo.c_str());
        clip->length = 3000;
        ASSERT_GE(timeline.InsertClip(std::move(clip), 0), 0);
        ASSERT_EQ(timeline.LayMusic({{song, 1500}}), 1);
        MediaFormat format;
        ASSERT_TRUE(MovieFormatOf(c.disc, eTvPal, &format));
        const std::string out = folder.Path("movie.mpg");
        {
            CBufferedFileWriter sink(out.c_str(), 1 << 20);
            CMovieOutputJob job(&timeline, &sink, nullptr, format, c.disc);
            ASSERT_EQ(job.Start(), 1);
            ASSERT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 600000));
            ASSERT_EQ(job.Result(), kMovieDone);
        }
        timeline.Close();
        const std::vector<std::int16_t> sound = DecodedSound(out);
        ASSERT_GE(sound.size(), static_cast<std::size_t>(kToneMeterRate * 2.95));
        const auto at = [](double seconds) { return static_cast<std::size_t>(seconds * kToneMeterRate); };
        // The tone, and not a neighbour a wrong rate would give, through both tones' middles.
        const std::size_t window = at(0.2);
        for (double start : {0.1, 0.3, 0.5, 0.7, 1.6, 1.8, 2.0, 2.2}) {
            EXPECT_GT(ToneLevel(sound, at(start), window, 1000.0), 5000.0) << start;
            for (double wrong : {918.75, 1088.4, 1102.5, 1200.0, 250.0, 500.0, 2000.0})
                EXPECT_LT(ToneLevel(sound, at(start), window, wrong), 1000.0) << start << " s at " << wrong << " Hz";
        }
        // Each tone ends and starts again where the song's length puts it, within a frame.
        for (double quiet : {1.04, 2.54})
            EXPECT_LT(PeakLevel(sound, at(quiet), at(0.42)), 200) << quiet;
        for (double loud : {0.96, 1.54, 2.46})
            EXPECT_GT(PeakLevel(sound, at(loud - 0.04), at(0.04)), 4000) << loud;
    }
}
