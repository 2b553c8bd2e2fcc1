// A clip of another shape than the movie's frame (a TV's 4:3, or a DVD's 16:9), laid into a written
// movie: the whole picture between black bars, as ffmpeg decodes the movie; a clip of the movie's
// own format and shape is copied into it unchanged.

#include "Main/core/io/BufferedFileWriter.h"
#include "Main/core/image/ImageBase.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes a movie of the one clip, whole, in the disc's format (of the aspect code, 0 the disc's
// own); true when the job ended done. *converted: the pictures coded from decoded ones.
bool WriteMovie(const std::string& clipPath, eMpegPreset disc, eTvSystem tv, int aspectCode, const std::string& path,
                int* converted)
{
    MediaFormat format;
    if (!MovieFormatOf(disc, tv, &format))
        return false;
    if (aspectCode)
        format.aspectCode = aspectCode;
    CMediaSequence sequence(6);
    auto clip = std::make_unique<CItemClip>(clipPath.c_str(), 0, -1);
    if (!clip->IsValid())
        return false;
    clip->GetItem()->MakeThumbnail(0, 0, 0, 0, 0, 0);
    clip->length = static_cast<std::uint32_t>(std::max(clip->GetItem()->fileInfo.fileLength, 0));
    sequence.InsertClip(std::move(clip), 0);
    bool done = false;
    {
        CBufferedFileWriter sink(path.c_str(), 1 << 16);
        CMovieOutputJob job(&sequence, &sink, nullptr, format, disc);
        if (job.Start() != 1)
            return false;
        EXPECT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 600000));
        done = job.Result() == kMovieDone;
        *converted = job.ConvertedPictures();
    }
    sequence.Close();
    return done;
}

struct SFrame
{
    int width = 0, height = 0;
    std::string rgb;
    const unsigned char* At(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
    }
    int Brightness(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2]; }
};

// The md5 of each picture ffmpeg decodes from the file, in order.
std::vector<std::string> PictureDigests(const std::string& path)
{
    std::istringstream lines(
        RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -an -f framemd5 -pix_fmt yuv420p -"));
    std::vector<std::string> digests;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            digests.push_back(line.substr(line.rfind(',') + 1));
    return digests;
}

// The shape ffprobe shows the file's pictures at (its display aspect ratio); 0 without one.
double FfprobeShape(const std::string& path)
{
    int a = 0, b = 0;
    const std::string said = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=display_aspect_ratio "
                                        "-of default=nw=1:nk=1 " + ShellQuote(path));
    return std::sscanf(said.c_str(), "%d:%d", &a, &b) == 2 && b > 0 ? static_cast<double>(a) / b : 0;
}

} // namespace

// Each source's edges are coloured (red left, blue right, green top, yellow bottom, white within).
// In the movie the lit area lies where the source's shape puts it inside the movie's frame (4:3, or
// 16:9 where a DVD is asked for that shape); every row and column outside it is black in luma and
// chroma; and each coloured edge is there, so nothing of the width or height was cut. A source of
// the frame's shape fills it. MPEG clips of the movie's own format are copied (ffmpeg decodes the
// same pictures from the movie as from the clip) only when their aspect code gives the movie's
// shape, or square samples at a disc's size where its 4:3 is asked (their headers then say 4:3); the sample shapes of MPEG-1's codes count as ffmpeg reads them. ffprobe shows each movie
// at its shape, and so does the program. The tools accept each movie.
TEST(MovieFrameFit, WideAndNarrowClipsKeepTheirWholePictureBetweenBlackBars)
{
    CTempFolder folder;
    // ffmpeg's Video CD and DVD streams with MPEG audio, which a movie of their format may copy.
    constexpr const char* kPalVcd = "-target pal-vcd";
    constexpr const char* kNtscVcd = "-target ntsc-vcd";
    constexpr const char* kPalDvd = "-target pal-dvd -c:a mp2 -b:a 224k -ac 2";
    struct SCase
    {
        const char* name;
        const char* size;
        const char* coding; // the clip's codec, container and display aspect
        eMpegPreset disc;
        eTvSystem tv;
        RECT lit; // in the movie's frame
        const char* aspect = "";
        int movieCode = 0; // the movie's aspect code, 0 its disc's own (4:3)
        bool copied = false;
    } const cases[] = {
        {"wide.mov", "1280x720", "-c:v mpeg4 -q:v 2 -c:a pcm_s16le", eMpegPresetDvd, eTvNtsc, {0, 60, 720, 420}},
        {"scope.mov", "940x400", "-c:v mpeg4 -q:v 2 -c:a pcm_s16le", eMpegPresetDvd, eTvPal, {0, 124, 720, 450}},
        {"flagged.mpg", "720x480", "-c:v mpeg2video -q:v 2 -aspect 16:9 -c:a mp2 -f vob", eMpegPresetVcd, eTvNtsc,
         {0, 30, 352, 210}},
        {"upright.mov", "480x640", "-c:v mpeg4 -q:v 2 -c:a pcm_s16le", eMpegPresetSvcd, eTvPal, {104, 0, 374, 576}},
        {"square.mov", "640x480", "-c:v mpeg4 -q:v 2 -c:a pcm_s16le", eMpegPresetDvd, eTvNtsc, {0, 0, 720, 480}},
        // MPEG-1 codes: 1 square samples (11:9 at this size), 8 and 12 the TV rasters' 4:3 samples,
        // 3 samples of a 16:9 625-line picture (1.738 here).
        // Square samples at the disc's own size are the disc's shape, as its players show them.
        {"vcd-square.mpg", "352x288", kPalVcd, eMpegPresetVcd, eTvPal, {0, 0, 352, 288}, "352:288", 0, true},
        {"vcd-square-dvd.mpg", "352x288", kPalVcd, eMpegPresetDvd, eTvPal, {30, 0, 690, 576}, "352:288"},
        {"vcd-pal.mpg", "352x288", kPalVcd, eMpegPresetVcd, eTvPal, {0, 0, 352, 288}, "4:3", 0, true},
        {"vcd-pal-dvd.mpg", "352x288", kPalVcd, eMpegPresetDvd, eTvPal, {0, 0, 720, 576}, "4:3"},
        {"vcd-ntsc.mpg", "352x240", kNtscVcd, eMpegPresetVcd, eTvNtsc, {0, 0, 352, 240}, "4:3", 0, true},
        {"vcd-ntsc-dvd.mpg", "352x240", kNtscVcd, eMpegPresetDvd, eTvNtsc, {0, 0, 720, 480}, "4:3"},
        {"vcd-wide.mpg", "352x288", kPalVcd, eMpegPresetVcd, eTvPal, {0, 34, 352, 254}, "1.7383"},
        {"vcd-wide-dvd.mpg", "352x288", kPalVcd, eMpegPresetDvd, eTvPal, {0, 66, 720, 508}, "1.7383"},
        {"vcd-wide-dvd169.mpg", "352x288", kPalVcd, eMpegPresetDvd, eTvPal, {8, 0, 712, 576}, "1.7383", 3},
        // MPEG-2 codes 1 (square samples, copied as the disc's own), 2 (4:3) and 3 (16:9) into a 4:3 and
        // a 16:9 DVD.
        {"dvd-square.mpg", "720x576", kPalDvd, eMpegPresetDvd, eTvPal, {0, 0, 720, 576}, "5:4", 0, true},
        {"dvd-43.mpg", "720x576", kPalDvd, eMpegPresetDvd, eTvPal, {0, 0, 720, 576}, "4:3", 0, true},
        {"dvd-43-dvd169.mpg", "720x576", kPalDvd, eMpegPresetDvd, eTvPal, {90, 0, 630, 576}, "4:3", 3},
        {"dvd-169.mpg", "720x576", kPalDvd, eMpegPresetDvd, eTvPal, {0, 72, 720, 504}, "16:9"},
        {"dvd-169-dvd169.mpg", "720x576", kPalDvd, eMpegPresetDvd, eTvPal, {0, 0, 720, 576}, "16:9", 3, true},
        {"dvd-169-vcd.mpg", "720x576", kPalDvd, eMpegPresetVcd, eTvPal, {0, 36, 352, 252}, "16:9"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = folder.Path(c.name);
        int status = -1;
        RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=white:s=" + std::string(c.size) +
                                   ":r=25:d=1,format=yuv420p,"
                                   "drawbox=x=0:y=0:w=iw:h=ih/8:c=lime:t=fill,drawbox=x=0:y=ih-ih/8:w=iw:h=ih/8:c=yellow:t=fill,"
                                   "drawbox=x=0:y=0:w=iw/8:h=ih:c=red:t=fill,drawbox=x=iw-iw/8:y=0:w=iw/8:h=ih:c=blue:t=fill "
                                   "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1 -threads 1 -bitexact " +
                                   c.coding + (*c.aspect ? std::string(" -aspect ") + c.aspect : std::string()) + " " +
                                   ShellQuote(clip),
                   &status);
        ASSERT_EQ(status, 0);
        const std::string movie = folder.Path(std::string(c.name) + "-movie.mpg");
        int converted = -1;
        ASSERT_TRUE(WriteMovie(clip, c.disc, c.tv, c.movieCode, movie, &converted));
        MediaFormat format;
        ASSERT_TRUE(MovieFormatOf(c.disc, c.tv, &format));
        if (c.copied) {
            EXPECT_EQ(converted, 0) << "the clip was coded again";
            const std::vector<std::string> source = PictureDigests(clip);
            EXPECT_GT(source.size(), 20u);
            EXPECT_EQ(PictureDigests(movie), source) << "the movie's pictures are the clip's";
        } else {
            EXPECT_GT(converted, 20) << "the clip was copied";
        }
        // The movie is shown at its frame's shape, by ffprobe and by the program.
        const double shape = FfprobeShape(movie);
        EXPECT_NEAR(shape / (c.movieCode == 3 ? 16.0 / 9.0 : 4.0 / 3.0), 1.0, 0.02) << "by ffprobe";
        CMpegVideoItem shown(movie.c_str(), 0, 0);
        const std::unique_ptr<CImageBase> still = shown.LoadPicture(0, 0, 32, nullptr);
        ASSERT_TRUE(still);
        EXPECT_NEAR(static_cast<double>(still->width) / still->height / shape, 1.0, 0.02)
            << "by the program, " << still->width << " x " << still->height;
        SFrame frame;
        frame.width = format.width, frame.height = format.height;
        frame.rgb = RunCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(movie) +
                               " -vf 'select=eq(n\\,12)' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
        ASSERT_EQ(frame.rgb.size(), static_cast<std::size_t>(frame.width) * frame.height * 3);

        // The lit area, from the rows' and columns' middles: within two lines of where it belongs.
        const int midX = (c.lit.left + c.lit.right) / 2, midY = (c.lit.top + c.lit.bottom) / 2;
        int top = frame.height, bottom = 0, left = frame.width, right = 0;
        for (int y = 0; y < frame.height; ++y)
            if (frame.Brightness(midX, y) > 240)
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
        for (int x = 0; x < frame.width; ++x)
            if (frame.Brightness(x, midY) > 240)
                left = std::min(left, x), right = std::max(right, x + 1);
        EXPECT_NEAR(top, c.lit.top, 2);
        EXPECT_NEAR(bottom, c.lit.bottom, 2);
        EXPECT_NEAR(left, c.lit.left, 2);
        EXPECT_NEAR(right, c.lit.right, 2);
        // Bars: black in every channel (no tint of chroma either), a few lines clear of the edge.
        int worst = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const bool bar = y < c.lit.top - 3 || y >= c.lit.bottom + 3 || x < c.lit.left - 3 || x >= c.lit.right + 3;
                if (bar)
                    worst = std::max({worst, int(frame.At(x, y)[0]), int(frame.At(x, y)[1]), int(frame.At(x, y)[2])});
            }
        EXPECT_LE(worst, 24) << "the bars are black";
        // The source's four edges, each a few lines inside the lit area.
        const unsigned char* l = frame.At(c.lit.left + 4, midY);
        const unsigned char* r = frame.At(c.lit.right - 5, midY);
        const unsigned char* t = frame.At(midX, c.lit.top + 4);
        const unsigned char* b = frame.At(midX, c.lit.bottom - 5);
        EXPECT_TRUE(l[0] > 180 && l[1] < 80 && l[2] < 80) << "red left " << int(l[0]) << "," << int(l[1]) << "," << int(l[2]);
        EXPECT_TRUE(r[2] > 180 && r[0] < 80 && r[1] < 80) << "blue right " << int(r[0]) << "," << int(r[1]) << "," << int(r[2]);
        EXPECT_TRUE(t[1] > 180 && t[0] < 80 && t[2] < 80) << "green top " << int(t[0]) << "," << int(t[1]) << "," << int(t[2]);
        EXPECT_TRUE(b[0] > 180 && b[1] > 180 && b[2] < 80) << "yellow bottom " << int(b[0]) << "," << int(b[1]) << "," << int(b[2]);
        const std::string dir = folder.Path(std::string(c.name) + "-tools");
        std::filesystem::create_directories(dir);
        ExpectToolsAccept(movie, c.disc, c.tv, dir);
    }
}
