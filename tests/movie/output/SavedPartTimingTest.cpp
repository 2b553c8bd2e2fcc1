#include "Main/core/io/BufferedFileWriter.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/movie/mux/ProgramStreamTestSupport.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a bit rate (in 400 bit/s) and a VBV buffer (in 16 kbit) into every sequence header of
// an MPEG file, whatever its pictures carry; the number of headers written.
int Declare(const std::string& path, int rate400, int vbv16k)
{
    std::vector<std::uint8_t> b = FileBytes(path);
    int headers = 0;
    for (std::size_t i = 0; i + 12 <= b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || b[i + 3] != 0xB3)
            continue;
        std::uint8_t* p = &b[i];
        p[8] = static_cast<std::uint8_t>(rate400 >> 10);
        p[9] = static_cast<std::uint8_t>(rate400 >> 2);
        p[10] = static_cast<std::uint8_t>(((rate400 & 3) << 6) | 0x20 | ((vbv16k >> 5) & 0x1F));
        p[11] = static_cast<std::uint8_t>(((vbv16k & 0x1F) << 3) | (p[11] & 7));
        ++headers;
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    return headers;
}

struct SPictureMatch
{
    int compared = 0;
    int same = 0;        // pictures equal to the clip's
    double worst = 1e9; // the lowest PSNR (dB) of the others
};

// Each of the piece's first `pictures` pictures against the clip's from `firstPicture` on, by
// ffmpeg's PSNR.
SPictureMatch MatchPictures(const std::string& piece, const std::string& clip, long long firstPicture, int pictures,
                            const std::string& stats)
{
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(piece) + " -i " + ShellQuote(clip) +
               " -lavfi '[0:v]setpts=PTS-STARTPTS[a];[1:v]trim=start_frame=" + std::to_string(firstPicture) +
               ",setpts=PTS-STARTPTS[b];[a][b]psnr=stats_file=" + stats + "' -f null - 2>&1");
    std::ifstream in(stats);
    SPictureMatch m;
    for (std::string line; m.compared < pictures && std::getline(in, line);) {
        const auto at = line.find("psnr_avg:");
        if (at == std::string::npos)
            continue;
        ++m.compared;
        const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
        if (value == "inf")
            ++m.same;
        else
            m.worst = std::min(m.worst, std::stod(value));
    }
    return m;
}

// A piece of a clip as the video control saves it (a sequence of that range alone, in the clip's
// own format), written by the movie output job: its file, and how many of its pictures were coded
// again.
std::string SavePiece(const std::string& clip, int fromMs, int lengthMs, eMpegPreset preset, CTempFolder& folder,
                      int* converted, double* fps)
{
    SPieceOutput output;
    auto piece = PieceOfClip(clip, fromMs, lengthMs, &output);
    EXPECT_EQ(output.preset, preset);
    *fps = output.format.frameRate;
    CMediaSequence sequence(6);
    sequence.InsertClip(std::move(piece), 0);
    const std::string out = folder.Path("piece.mpg");
    {
        CBufferedFileWriter sink(out.c_str(), 1 << 20);
        CMovieOutputJob job(&sequence, &sink, nullptr, output.format, output.preset);
        EXPECT_EQ(job.Start(), 1);
        EXPECT_TRUE(PumpMessagesUntil([&] { return job.Finished(); }, 600000));
        EXPECT_EQ(job.Result(), kMovieDone);
        *converted = job.ConvertedPictures();
    }
    sequence.Close();
    return out;
}

// Every picture of the file reaches the decoder whole by its decoding time, within its buffer, as
// the P-STD model reads the stream from its packs' clock; their number.
int ExpectPicturesOnTime(const std::string& path)
{
    const SStdReport r = RunStdModel(FileBytes(path), 0xE0);
    EXPECT_EQ(r.underflows, 0) << "up to " << r.worstLate27 / 27000 << " ms late, the first decoded at "
                               << r.firstLate27 / 27e6 << " s";
    EXPECT_EQ(r.overflows, 0) << "fill up to " << r.worstFill << " of " << r.bufferBytes;
    return r.units;
}

std::string MakeClip(CTempFolder& folder, const std::string& name, const std::string& video,
                     const std::string& options)
{
    const std::string path = folder.Path(name);
    int code = 0;
    const std::string said = RunCommand("ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i " +
                                            ShellQuote(video) + " -f lavfi -i sine=f=1000:r=48000:d=62 -shortest" +
                                            " -ac 2 -fflags +bitexact " + options + " " + ShellQuote(path) + " 2>&1",
                                        &code);
    EXPECT_EQ(code, 0) << said;
    return path;
}

} // namespace

// A piece saved in the clip's own format copies the clip's pictures only where a player's decoder
// gets every one of them in time, judged by what they carry, not what the clip declares: a clip
// declaring 104 Mbit/s and a 6 KiB buffer while carrying 2.5 Mbit/s is copied into a Super Video
// CD (2.376 Mbit/s for its pictures) for 8 s, which the buffer bridges, and coded again for 40 s,
// which it does not; a clip ffmpeg made for a Super Video CD is copied. Each piece keeps every
// picture on time in the P-STD model and shows the clip's pictures from its in-point: those not
// coded again unchanged, the others near them (a picture off is far below, as the clip scrolls).
TEST(SavedPartTiming, CopiedOnlyWhereThePicturesArriveInTime)
{
    CTempFolder folder;
    const std::string scrolling = "testsrc2=s=480x480:r=30000/1001,scroll=h=0.01,trim=duration=";
    const std::string gops = " -g 15 -bf 2 -flags +bitexact+cgop -sc_threshold 1000000000 -aspect 4:3 ";
    const std::string over =
        MakeClip(folder, "over.mpg", scrolling + "42", "-ar 44100 -c:v mpeg2video -b:v 2.5M" + gops + "-c:a mp2 -b:a 224k -f mpeg");
    ASSERT_GT(Declare(over, 260000, 3), 0);
    const std::string svcd = MakeClip(folder, "svcd.mpg", scrolling + "10", "-target ntsc-svcd" + gops);
    struct SRow
    {
        const char* what;
        const std::string& clip;
        int lengthMs;
        bool copied;
    };
    const SRow rows[] = {
        {"declares 104 Mbit/s, carries 2.5: 8 s", over, 8008, true},
        {"declares 104 Mbit/s, carries 2.5: 40 s", over, 40040, false},
        {"an SVCD clip: 8 s", svcd, 8008, true},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.what);
        // From a GOP's first picture, where the copy begins.
        constexpr int kFromMs = 1001;
        int converted = -1;
        double fps = 0;
        const std::string out = SavePiece(row.clip, kFromMs, row.lengthMs, eMpegPresetSvcd, folder, &converted, &fps);
        const int pictures = ExpectPicturesOnTime(out);
        EXPECT_NEAR(pictures, row.lengthMs * fps / 1000, 1);
        if (row.copied)
            EXPECT_LT(converted, pictures / 2) << "coded again";
        else
            EXPECT_EQ(converted, pictures) << "copied";
        const SPictureMatch m =
            MatchPictures(out, row.clip, std::llround(kFromMs * fps / 1000 - 0.49), pictures, folder.Path("psnr.log"));
        EXPECT_EQ(m.compared, pictures);
        EXPECT_EQ(m.same, pictures - converted);
        EXPECT_GT(m.worst, 25.0);
    }
}

// Pieces of small clips (QuickTime movies of 160 x 120 at 23.976 and 25 pictures a second),
// coded as MPEG-1 in a VBV buffer of a few KiB, keep every picture on time in the P-STD model
// through a minute.
TEST(SavedPartTiming, SmallPicturesArriveInTime)
{
    CTempFolder folder;
    for (const char* video : {"testsrc2=s=160x120:r=24000/1001:d=62", "testsrc2=s=160x120:r=25:d=62"}) {
        SCOPED_TRACE(video);
        const std::string clip = MakeClip(folder, "film.mov", video, "-ar 48000 -c:v mpeg4 -q:v 3 -c:a aac -f mov");
        int converted = -1;
        double fps = 0;
        const std::string out = SavePiece(clip, 1500, 60000, eMpegPresetMpeg1, folder, &converted, &fps);
        EXPECT_NEAR(ExpectPicturesOnTime(out), 60 * fps, 1);
    }
}
