#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/AviStreamStart.h"
#include "tests/support/FlashBeepFacts.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A clip whose sound starts `lead` s before its first picture: 4 s of pictures that flash white at
// 1 s and 3 s of their own time, and lead + 4 s of sound that beeps (1 kHz) at the same moments of
// the file and nowhere else. `kind` chooses how the file says where its pictures begin.
enum class eLeadKind
{
    AviStreamHeader, // an AVI file (MJPEG, PCM) whose picture stream header starts later
    MovEditList,     // a QuickTime movie (H.264, AAC) whose picture track starts later
    ProgramStream,   // an MPEG program stream (MPEG-2, layer II) whose pictures are stamped later
};

struct SLeadClip
{
    eLeadKind kind;
    double lead;
    const char* fps;
};

std::string MakeLeadClip(CTempFolder& folder, const SLeadClip& c, int index)
{
    static const char* const kExtension[] = {".avi", ".mov", ".mpg"};
    static const char* const kOptions[] = {"-c:v mjpeg -q:v 3 -c:a pcm_s16le", "-c:v libx264 -pix_fmt yuv420p -c:a aac",
                                           "-c:v mpeg2video -q:v 3 -c:a mp2 -b:a 224k -f vob"};
    const int k = static_cast<int>(c.kind);
    const std::string path = folder.Path("lead" + std::to_string(index) + kExtension[k]);
    const std::string lead = std::to_string(c.lead);
    // The AVI's pictures are moved by their header afterwards; the others by the muxer.
    const std::string offset = c.kind == eLeadKind::AviStreamHeader ? "" : "-itsoffset " + lead + " ";
    const bool made = Ffmpeg(
        "-threads 1 " + offset + "-f lavfi -i " +
        ShellQuote(std::string("color=c=black:s=160x120:r=") + c.fps +
                   ":d=4,drawbox=t=fill:c=white:enable='lt(mod(t-1+1e-4,2),0.1)'") +
        " -f lavfi -i " +
        ShellQuote("aevalsrc='if(lt(mod(t-" + lead + "-1,2),0.06)*gt(t," + lead + "+0.5),0.6*sin(2*PI*1000*t),0)':s=48000:d=" +
                   std::to_string(c.lead + 4)) +
        " -ac 2 -fps_mode passthrough -fflags +bitexact -flags +bitexact " + kOptions[k] + " " + ShellQuote(path));
    if (!made)
        return {};
    if (c.kind == eLeadKind::AviStreamHeader &&
        !SetAviStreamStart(path, "vids", static_cast<std::uint32_t>(std::lround(c.lead * std::atof(c.fps)))))
        return {};
    return path;
}

// The clip read as the players and the export read it (a one-clip sequence, 25 frames a second,
// 44.1 kHz stereo): when each flash first shows and when each beep starts, in s of the clip.
struct STimes
{
    std::vector<double> flashes, beeps;
};

STimes ReadClip(const std::string& path)
{
    STimes times;
    auto clip = std::make_unique<CItemClip>(path.c_str(), 0, -1);
    if (!clip->IsValid())
        return times;
    clip->GetItem()->MakeThumbnail(0, 0, 0, 0, 0, 0);
    const int length = clip->GetItem()->fileInfo.fileLength;
    clip->GetItem()->SetRange(0, length);
    clip->length = static_cast<std::uint32_t>(length);
    CMediaSequence s(6);
    s.InsertClip(std::move(clip), 0);
    const MediaFormat request = SequenceRequest(160, 120, 25);
    if (!s.Open(eOpenDecoded, &request, 0, 0xFFFFFFFFu, nullptr, nullptr) || !s.Prepare(0, 0, 1, 1))
        return times;
    CRasterImage frame(160, 120, 32);
    std::vector<std::int16_t> block(30000);
    bool bright = false;
    std::size_t sample = 0, quiet = 44100;
    for (int f = 0; f < length / 40; ++f) {
        s.GetSegmentMode();
        int bytes = 0, videoBytes = 0;
        if (s.ReadFrame(&frame, 0, &videoBytes, block.data(), 60000, &bytes, nullptr, nullptr, nullptr, nullptr) < 0)
            break;
        long sum = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                sum += frame.pixels[y * frame.pitch + 4 * x + 1];
        const bool now = sum > 128L * frame.width * frame.height;
        if (now && !bright)
            times.flashes.push_back(f / 25.0);
        bright = now;
        for (int i = 0; i < bytes / 2; i += 2, ++sample) {
            if (std::abs(block[static_cast<std::size_t>(i)]) > 4000) {
                if (quiet > 11025)
                    times.beeps.push_back(static_cast<double>(sample) / 44100);
                quiet = 0;
            } else {
                ++quiet;
            }
        }
    }
    s.Close();
    return times;
}

// What ffmpeg finds in the file on its own clock: when its pictures start and each flash first
// shows (ffprobe's reader cannot open an AVI whose pictures start seconds late by their header, so
// ffmpeg decodes them), and when each beep starts.
SFlashBeepFacts MeasureFile(const std::string& path, const std::string& scratch)
{
    SFlashBeepFacts facts = MeasureFlashesAndBeeps(path, scratch, 0.25);
    facts.flashes.clear();
    facts.picturesStart = -1;
    std::istringstream lines(RunCommand("ffmpeg -nostdin -v error -copyts -i " + ShellQuote(path) +
                                        " -map 0:v:0 -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-"
                                        " -f null - 2>&1"));
    double at = 0, luma = 0;
    bool bright = false;
    for (std::string line; std::getline(lines, line);) {
        if (const std::size_t time = line.find("pts_time:"); time != std::string::npos) {
            at = std::atof(line.c_str() + time + 9);
            if (facts.picturesStart < 0)
                facts.picturesStart = at;
        } else if (std::sscanf(line.c_str(), "lavfi.signalstats.YAVG=%lf", &luma) == 1) {
            if (luma > 128 && !bright)
                facts.flashes.push_back(at);
            bright = luma > 128;
        }
    }
    return facts;
}

std::string TimesOf(const std::vector<double>& times)
{
    std::string text;
    for (double t : times)
        text += std::to_string(t) + " ";
    return text;
}

} // namespace

// Sound that starts long before a clip's first picture (a camera that records sound first, an
// edit) is left out up to the picture, whatever the lead: on both sides of 10 s, in AVI, QuickTime
// and MPEG files, the clip starts with its first picture, and each flash and beep comes where
// ffmpeg finds it in the file counted from there (a beep to the sample, a flash to the frame).
TEST(SequenceSound, SoundLongBeforeThePicturesKeepsItsTime)
{
    const SLeadClip clips[] = {
        {eLeadKind::AviStreamHeader, 10, "30"}, {eLeadKind::AviStreamHeader, 10.5, "30"},
        {eLeadKind::AviStreamHeader, 12, "30"}, {eLeadKind::AviStreamHeader, 30, "30"},
        {eLeadKind::MovEditList, 10, "25"},     {eLeadKind::MovEditList, 10.5, "25"},
        {eLeadKind::MovEditList, 12, "25"},     {eLeadKind::MovEditList, 30, "25"},
        {eLeadKind::ProgramStream, 10, "25"},   {eLeadKind::ProgramStream, 10.5, "25"},
        {eLeadKind::ProgramStream, 12, "25"},   {eLeadKind::ProgramStream, 30, "25"},
    };
    CTempFolder folder;
    for (const SLeadClip& c : clips) {
        const int index = static_cast<int>(&c - clips);
        SCOPED_TRACE("row " + std::to_string(index) + ": lead " + std::to_string(c.lead));
        const std::string path = MakeLeadClip(folder, c, index);
        ASSERT_FALSE(path.empty());
        const SFlashBeepFacts file = MeasureFile(path, folder.Path("sound.raw"));
        ASSERT_EQ(file.flashes.size(), 2u);
        ASSERT_EQ(file.beeps.size(), 2u);
        // The file is what it should be: its pictures start `lead` into it, each beep with its flash.
        ASSERT_NEAR(file.picturesStart, c.lead, 0.6);
        for (int k = 0; k < 2; ++k)
            ASSERT_NEAR(file.beeps[k], file.flashes[k], 0.03);
        const STimes t = ReadClip(path);
        SCOPED_TRACE("flashes " + TimesOf(t.flashes) + "beeps " + TimesOf(t.beeps));
        EXPECT_EQ(t.flashes.size(), 2u);
        EXPECT_EQ(t.beeps.size(), 2u);
        if (t.flashes.size() != 2 || t.beeps.size() != 2)
            continue;
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(t.flashes[k], file.flashes[k] - file.picturesStart, 0.041) << "flash " << k;
            EXPECT_NEAR(t.beeps[k], file.beeps[k] - file.picturesStart, 0.002) << "beep " << k;
        }
    }
}
