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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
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

namespace {

// Pieces of one clip from each in-point, `lengthMs` long, as SavePiece saves one (as MPEG-1), or as
// a movie of that piece alone at another rate, their jobs running side by side: each file and rate.
std::vector<std::pair<std::string, double>> SavePieces(const std::string& clip, const std::vector<int>& fromMs,
                                                       int lengthMs, double movieRate, CTempFolder& folder,
                                                       const std::string& prefix)
{
    struct SRun
    {
        std::unique_ptr<CMediaSequence> sequence;
        std::unique_ptr<CBufferedFileWriter> sink;
        std::unique_ptr<CMovieOutputJob> job;
    };
    std::vector<SRun> runs;
    std::vector<std::pair<std::string, double>> made;
    for (std::size_t i = 0; i < fromMs.size(); ++i) {
        SPieceOutput output;
        auto piece = PieceOfClip(clip, fromMs[i], lengthMs, &output);
        EXPECT_EQ(output.preset, eMpegPresetMpeg1);
        if (movieRate > 0)
            output.format.frameRate = movieRate;
        SRun run;
        run.sequence = std::make_unique<CMediaSequence>(6);
        run.sequence->InsertClip(std::move(piece), 0);
        made.emplace_back(folder.Path(prefix + std::to_string(i) + ".mpg"), output.format.frameRate);
        run.sink = std::make_unique<CBufferedFileWriter>(made.back().first.c_str(), 1 << 20);
        run.job = std::make_unique<CMovieOutputJob>(run.sequence.get(), run.sink.get(), nullptr, output.format,
                                                    output.preset);
        EXPECT_EQ(run.job->Start(), 1);
        runs.push_back(std::move(run));
    }
    EXPECT_TRUE(PumpMessagesUntil(
        [&] { return std::all_of(runs.begin(), runs.end(), [](const SRun& r) { return r.job->Finished(); }); }, 600000));
    for (SRun& run : runs) {
        EXPECT_EQ(run.job->Result(), kMovieDone);
        run.job.reset();
        run.sink.reset();
        run.sequence->Close();
    }
    return made;
}

// The lavfi source of pictures each carrying its number in eight bars, bit 0 at the left: white or
// black across the top half (luma), yellow or blue across the bottom half (chroma), so that a
// picture is named unambiguously after being coded twice.
std::string NumberedPictures(const std::string& rate)
{
    std::string video = "color=c=black:s=160x120:r=" + rate + ":d=3,drawbox=y=60:w=160:h=60:color=blue:t=fill";
    for (int b = 0; b < 8; ++b) {
        const std::string bar = ",drawbox=x=" + std::to_string(20 * b) + ":w=20:h=60:t=fill:enable='bitand(n," +
                                std::to_string(1 << b) + ")':color=";
        video += bar + "white" + bar + "yellow:y=60";
    }
    return video;
}

// One ffmpeg decoding each file to raw 160 x 120 YUV 4:2:0 (the file's name with ".yuv") and, when
// asked, listing its pictures' stamps with their time base (with ".stamps").
std::string DecodeCommand(const std::vector<std::string>& paths, bool stamps)
{
    std::string inputs, outputs;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string map = " -map " + std::to_string(i) + ":v ";
        inputs += " -threads 1 -i " + ShellQuote(paths[i]);
        outputs += map + "-fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + ShellQuote(paths[i] + ".yuv");
        if (stamps)
            outputs += map + "-c copy -f framecrc " + ShellQuote(paths[i] + ".stamps");
    }
    return "ffmpeg -nostdin -v error -y" + inputs + outputs + " 2>&1";
}

// The numbers read from each picture, from its luma and from its chroma, and its stamps.
struct SPictureNumbers
{
    std::vector<int> luma, chroma;
    std::vector<long long> stamps;
    long long timeBaseNum = 0, timeBaseDen = 1;
};

SPictureNumbers ReadNumbers(const std::string& path)
{
    SPictureNumbers n;
    const std::vector<std::uint8_t> bytes = FileBytes(path + ".yuv");
    constexpr int kW = 160, kH = 120, kPicture = kW * kH * 3 / 2;
    for (std::size_t at = 0; at + kPicture <= bytes.size(); at += kPicture) {
        const std::uint8_t* y = &bytes[at];
        const std::uint8_t* u = y + kW * kH;
        int luma = 0, chroma = 0;
        for (int b = 0; b < 8; ++b) {
            // The middle of each bar, away from its edges.
            luma |= (y[30 * kW + 20 * b + 10] > 128 ? 1 : 0) << b;
            chroma |= (u[45 * (kW / 2) + 10 * b + 5] < 128 ? 1 : 0) << b;
        }
        n.luma.push_back(luma);
        n.chroma.push_back(chroma);
    }
    // framecrc's "#tb 0: 1/600", then "0, dts, pts, duration, size, crc" for each picture.
    std::ifstream lines(path + ".stamps");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#tb 0: ", 0) == 0) {
            n.timeBaseNum = std::stoll(line.substr(7));
            n.timeBaseDen = std::stoll(line.substr(line.find('/') + 1));
        } else if (!line.empty() && line[0] != '#') {
            std::istringstream fields(line);
            std::string field;
            for (int f = 0; f < 3; ++f)
                std::getline(fields, field, ',');
            n.stamps.push_back(std::stoll(field));
        }
    }
    return n;
}

} // namespace

// A piece saved from a QuickTime (or AVI) clip shows at each of its pictures' times the clip's picture shown
// then: the last one whose stamp (as ffmpeg reads it) lies at or before that time. Over the rates
// clips have, with stamps in the rate's own time base and rounded to a coarse or a fine one, with
// in-points on a picture's start (a whole millisecond, or one rounded down or up) and a millisecond
// either side of it, and in a movie at another rate (a storyboard's). The clips' lengths make their
// average rates a little off, as a length in whole units of the movie's clock rounds.
TEST(SavedPartTiming, PiecesShowThePictureShownAtEachTime)
{
    CTempFolder folder;
    struct SClip
    {
        const char* rate;
        long long rateNum, rateDen;
        int pictures;
        const char* options;
        long long movieNum = 0, movieDen = 1; // a movie's rate the piece is made at, 0 its own
        const char* file = ".mov";
    };
    const SClip clips[] = {
        {"24000/1001", 24000, 1001, 71, ""},
        {"30000/1001", 30000, 1001, 70, ""},
        {"25", 25, 1, 70, ""},
        {"24", 24, 1, 70, ""},
        {"30", 30, 1, 71, ""},
        {"60000/1001", 60000, 1001, 77, ""},
        {"24000/1001", 24000, 1001, 71, "-video_track_timescale 600"},
        {"24000/1001", 24000, 1001, 71, "-video_track_timescale 90000"},
        // In a movie at another rate: pictures shown twice, pictures left out.
        {"24000/1001", 24000, 1001, 71, "-video_track_timescale 600", 30000, 1001},
        {"30000/1001", 30000, 1001, 70, "", 25, 1},
        {"24000/1001", 24000, 1001, 71, "", 0, 1, ".avi"},
    };
    // One ffmpeg makes the clips, each with a tone running on past its pictures.
    std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=1000:r=48000:d=3";
    std::vector<std::string> paths;
    for (const SClip& clip : clips)
        make += " -f lavfi -i " + ShellQuote(NumberedPictures(clip.rate));
    for (std::size_t c = 0; c < std::size(clips); ++c) {
        paths.push_back(folder.Path("clip" + std::to_string(c) + clips[c].file));
        make += " -map " + std::to_string(c + 1) + ":v -map 0:a -frames:v " + std::to_string(clips[c].pictures) +
                " -ac 2 -fflags +bitexact -c:v mpeg4 -q:v 2 -g 12 -c:a aac " + clips[c].options + " -threads 1 " +
                ShellQuote(paths.back());
    }
    int code = 0;
    const std::string said = RunCommand(make + " 2>&1", &code);
    ASSERT_EQ(code, 0) << said;
    EXPECT_EQ(RunCommand(DecodeCommand(paths, true)), "");
    struct SPiece
    {
        std::size_t clip;
        int inMs;
        std::string path;
        long long rateNum, rateDen; // the piece's
    };
    std::vector<SPiece> pieces;
    std::vector<SPictureNumbers> sources;
    std::vector<std::string> piecePaths;
    for (std::size_t c = 0; c < std::size(clips); ++c) {
        const SClip& clip = clips[c];
        const std::string& path = paths[c];
        sources.push_back(ReadNumbers(path));
        const SPictureNumbers& source = sources.back();
        SCOPED_TRACE(std::string(clip.rate) + " " + clip.options);
        ASSERT_EQ(source.luma.size(), static_cast<std::size_t>(clip.pictures));
        ASSERT_EQ(source.stamps.size(), source.luma.size());
        for (std::size_t i = 0; i < source.luma.size(); ++i)
            ASSERT_EQ(source.luma[i] * 1000 + source.chroma[i], static_cast<int>(i) * 1001) << "the clip's picture " << i;
        // In-points about the picture one second in (whose start is a whole millisecond) and the
        // 25th (whose start is not, but at 25 a second).
        std::vector<int> inPoints;
        for (long long picture : {(clip.rateNum + clip.rateDen - 1) / clip.rateDen, 25LL}) {
            const long long micro = picture * 1000000 * clip.rateDen / clip.rateNum;
            const int down = static_cast<int>(micro / 1000), up = static_cast<int>((micro + 999) / 1000);
            for (int ms : {down - 1, down, up, up + 1})
                if (std::find(inPoints.begin(), inPoints.end(), ms) == inPoints.end())
                    inPoints.push_back(ms);
        }
        const double movieRate = static_cast<double>(clip.movieNum) / static_cast<double>(clip.movieDen);
        const auto saved = SavePieces(path, inPoints, 250, movieRate, folder, "clip" + std::to_string(c) + "piece");
        for (std::size_t i = 0; i < saved.size(); ++i) {
            // The MPEG rates are whole or over 1.001.
            const double fps = saved[i].second;
            const bool ntsc = std::fabs(fps - std::round(fps)) > 0.01;
            pieces.push_back({c, inPoints[i], saved[i].first, ntsc ? std::llround(fps * 1.001) * 1000 : std::llround(fps),
                              ntsc ? 1001 : 1});
            piecePaths.push_back(saved[i].first);
        }
    }
    EXPECT_EQ(RunCommand(DecodeCommand(piecePaths, false)), "");
    for (const SPiece& p : pieces) {
        const SClip& clip = clips[p.clip];
        const SPictureNumbers& source = sources[p.clip];
        SCOPED_TRACE(std::string(clip.rate) + " " + clip.options + ", " + std::to_string(clip.pictures) +
                     " pictures, in at " + std::to_string(p.inMs) + " ms, at " + std::to_string(p.rateNum) + "/" +
                     std::to_string(p.rateDen));
        if (clip.movieNum > 0)
            EXPECT_EQ(p.rateNum * clip.movieDen, clip.movieNum * p.rateDen) << "the movie's rate";
        else
            EXPECT_EQ(p.rateNum * clip.rateDen, clip.rateNum * p.rateDen) << "the piece's rate";
        const SPictureNumbers piece = ReadNumbers(p.path);
        ASSERT_GE(piece.luma.size(), 5u);
        std::string wrong;
        for (std::size_t k = 0; k < piece.luma.size(); ++k) {
            // in + k / rate against each stamp, exactly.
            const __int128 at = static_cast<__int128>(source.timeBaseDen) *
                                (static_cast<__int128>(p.inMs) * p.rateNum + 1000 * static_cast<__int128>(k) * p.rateDen);
            std::size_t shown = 0;
            for (std::size_t i = 0; i < source.stamps.size(); ++i)
                if (static_cast<__int128>(source.stamps[i] - source.stamps[0]) * source.timeBaseNum * 1000 * p.rateNum <= at)
                    shown = i;
            const int want = source.luma[shown];
            if (piece.luma[k] != want || piece.chroma[k] != want)
                wrong += " picture " + std::to_string(k) + ": " + std::to_string(piece.luma[k]) + "/" +
                         std::to_string(piece.chroma[k]) + " for " + std::to_string(want) + ";";
        }
        EXPECT_EQ(wrong, "");
    }
}
