// Playing MPEG files as a player and the storyboard do, on streams made by ffmpeg: the end of the
// data is answered in every decode mode, and a picture coded in whole macroblocks (160x120 as
// 160x128) is handed out at its own size. Audio-only decoding followed by pictures is played on
// committed streams by MpegReaderLayout, since where the pictures resume hangs on the interleave.
#include "Main/core/image/RasterImage.h"
#include "Main/media/audio/MpegAudioDecoder.h"
#include "Main/media/readers/MpegFrameSource.h"
#include "Main/media/readers/MpegReader.h"
#include "tests/media/video/MpegTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kWidth = 160, kHeight = 120; // coded as 160x128
constexpr int kPortion = 3840;             // one 25 fps frame of 48 kHz stereo
constexpr uint8_t kUntouched = 0xA5;

std::filesystem::path Make(const std::string& name, const std::string& arguments)
{
    auto path = TestFolder("mpegreader-play") / name;
    return MakeWithFfmpeg(arguments, path) ? path : std::filesystem::path{};
}

const std::string kPictures = "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 ";
const std::string kVideoCodec = "-c:v mpeg2video -q:v 3 -g 12 -bf 2 ";

// The file's MPEG audio as ffmpeg takes its packets out, decoded by our decoder in one piece: what
// the reader must deliver, portion after portion.
std::vector<int16_t> ExpectedAudio(const std::filesystem::path& file)
{
    auto elementary = file;
    elementary += ".mp2";
    MakeWithFfmpeg("-i '" + file.string() + "' -map 0:a -c copy -f mp2", elementary);
    const auto bytes = ReadFileBytes(elementary);
    CMpegAudioDecoder decoder(CMpegAudioDecoder::kMpegAudio);
    std::vector<int16_t> samples(bytes.size() * 64 + 32768);
    const int written = decoder.Decode(bytes.data(), static_cast<int>(bytes.size()),
                                       reinterpret_cast<uint8_t*>(samples.data()), static_cast<int>(samples.size() * 2));
    samples.resize(static_cast<size_t>(std::max(written, 0)) / 2);
    return samples;
}

// A reader playing a 160x120 file into contiguous 4:2:0 pictures, with a guard after each picture.
class CPlayer
{
public:
    explicit CPlayer(const std::filesystem::path& path, int portion = kPortion)
        : m_portion(portion)
    {
        m_open = m_reader.Open(path.c_str());
        m_reader.SetOutputFormat(0, 3, kWidth);
        int type = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
        m_reader.GetAudioInfo(&type, &rate, &layer, &bitRate, &channels);
        m_reader.SetAudioOutput(m_portion, 4);
        m_frames = FfmpegFrames(path, kWidth, kHeight);
    }
    // One DecodeFrame: its answer, ffmpeg's index of the picture written (-1 none, -2 not
    // identified), and the audio portion in m_pcm.
    HRESULT Decode(int mode, int* frame)
    {
        std::vector<uint8_t> picture(kWidth * kHeight * 3 / 2 + 4096, kUntouched);
        m_pcm.assign(static_cast<size_t>(m_portion), 0x5555);
        int decoded = 0;
        const HRESULT result = m_reader.DecodeFrame(&decoded, picture.data(), m_pcm.data(), mode);
        const auto guard = picture.begin() + kWidth * kHeight * 3 / 2;
        EXPECT_TRUE(std::all_of(guard, picture.end(), [](uint8_t b) { return b == kUntouched; }))
            << "written past the picture";
        *frame = -1;
        if (std::any_of(picture.begin(), guard, [](uint8_t b) { return b != kUntouched; })) {
            double psnr = 0;
            *frame = IdentifyFrame(m_frames, picture.data(), kWidth, kHeight, &psnr);
            if (psnr < 30)
                *frame = -2;
        }
        return result;
    }

    int m_portion;
    CMpegReader m_reader;
    HRESULT m_open = E_FAIL;
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<int16_t> m_pcm;
};

// The samples delivered are the stream's from `from` on, then silence.
void ExpectAudio(const std::vector<int16_t>& got, const std::vector<int16_t>& expected, size_t from)
{
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], from + i < expected.size() ? expected[from + i] : 0)
            << "sample " << i << " of " << expected.size() - from;
}

} // namespace

TEST(MpegReaderPlayback, TheEndIsAnsweredInEveryMode)
{
    // Video only, audio and video, audio only: the pictures come in order to the last one, the
    // audio portion after portion, and the end is answered (1) then and from then on, also when the
    // audio ends before the pictures or there is none.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct SCase
    {
        const char* name;
        std::string arguments;
        bool audio;
    };
    const std::string tone = "-f lavfi -i sine=frequency=441:sample_rate=48000:duration=";
    const SCase cases[] = {
        {"both.vob", kPictures + tone + "3 -ac 2 " + kVideoCodec + "-c:a mp2 -b:a 192k -f vob", true},
        {"short-audio.vob", kPictures + tone + "1 -ac 2 " + kVideoCodec + "-c:a mp2 -b:a 192k -f vob", true},
        {"silent.m2v", kPictures + kVideoCodec + "-f mpeg2video", false},
    };
    for (const SCase& c : cases) {
        const auto path = Make(c.name, c.arguments);
        ASSERT_FALSE(path.empty()) << c.name;
        const auto expected = c.audio ? ExpectedAudio(path) : std::vector<int16_t>{};
        if (c.audio) {
            ASSERT_GT(expected.size(), 20u * kPortion);
        }
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            CPlayer player(path);
            ASSERT_EQ(player.m_open, 0);
            ASSERT_EQ(player.m_frames.size(), 75u);
            int shown = 0;
            std::vector<int16_t> audio;
            HRESULT result = 0;
            for (int call = 0; call < 1000 && result == 0; ++call) {
                int frame = -1;
                result = player.Decode(mode, &frame);
                if (frame != -1) {
                    ASSERT_NE(mode, 2) << "a picture in audio-only decoding";
                    ASSERT_EQ(frame, shown) << "call " << call;
                    ++shown;
                }
                if (result == 0 && mode != 0)
                    audio.insert(audio.end(), player.m_pcm.begin(), player.m_pcm.end());
            }
            EXPECT_EQ(result, 1);
            EXPECT_EQ(shown, mode == 2 ? 0 : 75) << "the end was answered before the last picture";
            int frame = -1;
            EXPECT_EQ(player.Decode(mode, &frame), 1) << "after the end";
            EXPECT_EQ(frame, -1);
            // With the pictures the sound starts where the first picture does by the stamps, so
            // the muxer's lead of sound before it is not played; read alone it plays whole.
            size_t lead = 0;
            if (mode == 1 && c.audio) {
                lead = 2 * static_cast<size_t>(std::llround((StartTime(path, "v") - StartTime(path, "a")) * 48000));
                ASSERT_LT(lead, static_cast<size_t>(kPortion));
            }
            ExpectAudio(audio, expected, lead);
            if (mode == 2) {
                EXPECT_LT(expected.size() - audio.size(), static_cast<size_t>(kPortion)) << "audio left undelivered";
            }
            if (mode == 1 && c.audio) {
                EXPECT_GE(audio.size(), std::min<size_t>(expected.size(), 70 * kPortion));
            }
        }
    }
}

namespace {

// The luma of a picture handed out in an output format.
std::vector<uint8_t> LumaOf(const std::vector<uint8_t>& picture, int format, int pitch, int w, int h)
{
    std::vector<uint8_t> luma;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = picture.data() + static_cast<size_t>(y) * pitch;
            if (format == 3) {
                luma.push_back(p[x]);
            } else if (format == 4) {
                luma.push_back(p[2 * x]);
            } else {
                const uint8_t* bgr = p + x * (format == 0 ? 4 : 3);
                // BT.601 in video range, as the colour kernels convert.
                const double value = 16 + (65.481 * bgr[2] + 128.553 * bgr[1] + 24.966 * bgr[0]) / 255;
                luma.push_back(static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)));
            }
        }
    return luma;
}

} // namespace

TEST(MpegReaderPlayback, PicturesHaveTheDisplaySize)
{
    // A 160x120 stream (coded 160x128): its size is 160x120, and at every reduction each output
    // format fills exactly that picture (nothing past its rows, nothing in the pitch's padding) with
    // ffmpeg's frame; OutputFrame, the frame sources and the DC image likewise.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = Make("display.m2v", kPictures + kVideoCodec + "-f mpeg2video");
    ASSERT_FALSE(path.empty());
    const auto frames = FfmpegFrames(path, kWidth, kHeight);
    ASSERT_EQ(frames.size(), 75u);

    CMpegReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    int w = 0, h = 0;
    ASSERT_EQ(reader.GetFrameSize(&w, &h), 0);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);

    struct SFormat
    {
        int code, bytesPerPixel;
    };
    for (const SFormat f : {SFormat{0, 4}, SFormat{1, 3}, SFormat{3, 1}, SFormat{4, 2}}) {
        for (int shift = 0; shift <= 3; ++shift) {
            SCOPED_TRACE("format " + std::to_string(f.code) + " shift " + std::to_string(shift));
            const int sw = kWidth >> shift, sh = kHeight >> shift;
            // A pitch with padding (for 4:2:0 a YV12 surface), and for 4:2:0 the contiguous layout too.
            for (const int pitch : {sw * f.bytesPerPixel + 8, f.code == 3 ? sw : 0}) {
                if (pitch == 0)
                    continue;
                ASSERT_EQ(reader.SetOutputFormat(shift, f.code, pitch), 0);
                ASSERT_EQ(reader.GetOutputSize(&w, &h), 0);
                EXPECT_EQ(w, sw);
                EXPECT_EQ(h, sh);
                ASSERT_EQ(reader.SeekAndDecode(1000, false), 0);
                const int rows = f.code == 3 ? sh * 3 / 2 : sh;
                // A contiguous 4:2:0 picture puts each chroma plane at a multiple of 16 bytes.
                const int a = (sw * sh + 15) & ~15;
                const int size = pitch == sw ? a + ((a / 4 + 15) & ~15) + (sw / 2) * (sh / 2) : pitch * rows;
                std::vector<uint8_t> picture(static_cast<size_t>(size) + 4096, kUntouched);
                ASSERT_EQ(reader.DecodeFrame(nullptr, picture.data(), nullptr, 0), 0);
                EXPECT_TRUE(std::all_of(picture.begin() + size, picture.end(),
                                        [](uint8_t b) { return b == kUntouched; }))
                    << "written past the picture";
                if (pitch != sw && f.code != 3) {
                    for (int y = 0; y < rows; ++y)
                        for (int x = sw * f.bytesPerPixel; x < pitch; ++x)
                            ASSERT_EQ(picture[static_cast<size_t>(y) * pitch + x], kUntouched) << "row " << y;
                }
                // Frame 25 of ffmpeg's decode, reduced as the decoder reduces (more loosely).
                const auto reference = Reduce(frames[25].data(), kWidth, kHeight, shift, sw, sh);
                const auto luma = LumaOf(picture, f.code, pitch, sw, sh);
                EXPECT_GE(Psnr(luma.data(), reference.data(), luma.size()), shift == 0 ? 30.0 : 20.0);
                if (f.code == 3 && pitch == sw) {
                    // Chroma where a contiguous 4:2:0 picture has it.
                    const int cw = sw / 2, ch = sh / 2;
                    const uint8_t* u = frames[25].data() + kWidth * kHeight;
                    const auto refU = Reduce(u, kWidth / 2, kHeight / 2, shift, cw, ch);
                    EXPECT_GE(Psnr(picture.data() + a, refU.data(), refU.size()), shift == 0 ? 30.0 : 20.0);
                    const auto refV = Reduce(u + kWidth * kHeight / 4, kWidth / 2, kHeight / 2, shift, cw, ch);
                    EXPECT_GE(Psnr(picture.data() + a + ((a / 4 + 15) & ~15), refV.data(), refV.size()),
                              shift == 0 ? 30.0 : 20.0);
                }
            }
        }
    }

    // OutputFrame of the picture shown, in its own default pitch.
    ASSERT_EQ(reader.SetOutputFormat(0, 0, 0), 0);
    ASSERT_EQ(reader.SeekAndDecode(1000, false), 0);
    ASSERT_EQ(reader.DecodeFrame(nullptr, nullptr, nullptr, 0), 0);
    for (const SFormat f : {SFormat{0, 4}, SFormat{1, 3}, SFormat{4, 2}}) {
        SCOPED_TRACE("OutputFrame format " + std::to_string(f.code));
        const int pitch = (kWidth * f.bytesPerPixel + 3) & ~3;
        std::vector<uint8_t> picture(static_cast<size_t>(pitch) * kHeight + 4096, kUntouched);
        ASSERT_EQ(reader.OutputFrame(picture.data(), f.code), 0);
        EXPECT_TRUE(std::all_of(picture.begin() + pitch * kHeight, picture.end(), [](uint8_t b) { return b == kUntouched; }));
        const auto luma = LumaOf(picture, f.code, pitch, kWidth, kHeight);
        EXPECT_GE(Psnr(luma.data(), frames[25].data(), luma.size()), 30.0);
    }

    // The frame sources: their size, and ffmpeg's frame not squeezed into it.
    auto rgb = [&](CRasterImage& image) {
        uint8_t* bits = nullptr;
        image.Lock(&bits);
        std::vector<uint8_t> picture(bits, bits + static_cast<size_t>(image.pitch) * image.height);
        image.Unlock();
        return LumaOf(picture, 1, image.pitch, image.width, image.height);
    };
    CMpegFirstFrameSource first;
    ASSERT_EQ(first.Open(path.c_str(), 0, nullptr), 1);
    EXPECT_EQ(first.width, kWidth);
    EXPECT_EQ(first.height, kHeight);
    CRasterImage thumb(kWidth, kHeight, 24);
    ASSERT_EQ(first.Read(&thumb), 1);
    EXPECT_GE(Psnr(rgb(thumb).data(), frames[0].data(), kWidth * kHeight), 30.0);
    CMpegSeekFrameSource seek;
    ASSERT_EQ(seek.Open(path.c_str(), 0, nullptr), 1);
    EXPECT_EQ(seek.width, kWidth);
    EXPECT_EQ(seek.height, kHeight);
    seek.SetStartFrame(1000);
    CRasterImage shot(kWidth, kHeight, 24);
    ASSERT_EQ(seek.Read(&shot), 1);
    EXPECT_GE(Psnr(rgb(shot).data(), frames[25].data(), kWidth * kHeight), 30.0);

    // The DC image of the first I picture: for buffers of the display size's 8x8 blocks, the
    // macroblocks inside it (10 x 7), each block the mean of ffmpeg's frame there.
    CMpegReader dc;
    ASSERT_EQ(dc.Open(path.c_str()), 0);
    ASSERT_EQ(dc.SetOutputFormat(1, 3, kWidth / 2), 0);
    ASSERT_EQ(dc.NextPicture(1), 0);
    constexpr int kBlocks = (kWidth / 8) * (kHeight / 8), kGuard = 64;
    std::vector<int16_t> y(kBlocks + kGuard, -1), u(kBlocks / 4 + kGuard, -1), v(kBlocks / 4 + kGuard, -1);
    ASSERT_EQ(dc.DecodeIntraFrame(y.data(), u.data(), v.data()), 0);
    EXPECT_TRUE(std::all_of(y.begin() + kBlocks, y.end(), [](int16_t s) { return s == -1; }));
    EXPECT_TRUE(std::all_of(u.begin() + kBlocks / 4, u.end(), [](int16_t s) { return s == -1; }));
    EXPECT_TRUE(std::all_of(v.begin() + kBlocks / 4, v.end(), [](int16_t s) { return s == -1; }));
    auto mean = [](const uint8_t* plane, int pitch, int x0, int y0) {
        int sum = 0;
        for (int yy = 0; yy < 8; ++yy)
            for (int xx = 0; xx < 8; ++xx)
                sum += plane[(y0 + yy) * pitch + x0 + xx];
        return sum / 64.0;
    };
    const uint8_t* ref = frames[0].data();
    for (int row = 0; row < kHeight / 16; ++row)
        for (int column = 0; column < kWidth / 16; ++column) {
            SCOPED_TRACE("macroblock " + std::to_string(row) + "," + std::to_string(column));
            const int m = row * (kWidth / 16) + column;
            for (int b = 0; b < 4; ++b)
                ASSERT_NEAR(y[4 * m + b], mean(ref, kWidth, 16 * column + 8 * (b & 1), 16 * row + 8 * (b >> 1)), 3.0);
            ASSERT_NEAR(u[m], mean(ref + kWidth * kHeight, kWidth / 2, 8 * column, 8 * row), 3.0);
            ASSERT_NEAR(v[m], mean(ref + kWidth * kHeight * 5 / 4, kWidth / 2, 8 * column, 8 * row), 3.0);
        }
}

TEST(MpegReaderPlayback, OnePictureACallToTheLastOne)
{
    // Played as a movie is made, one call a picture with its sound, from the start and from a seek
    // near the end: each picture comes at its own call, the file's last one included. How ffmpeg
    // interleaves these large noisy pictures with their sound differs between machines; the
    // interleaves that matter are pinned on committed streams by MpegReaderLayout.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path =
        Make("ntsc.mpg", "-f lavfi -i testsrc=size=160x120:rate=30000/1001:duration=2 -f lavfi -i "
                         "sine=frequency=441:sample_rate=48000:duration=2 -ac 2 -vf noise=alls=40:allf=t "
                         "-c:v mpeg2video -q:v 1 -g 18 -bf 2 -c:a mp2 -b:a 224k -f dvd");
    ASSERT_FALSE(path.empty());
    CPlayer player(path, 2 * 1601); // 1601.6 sample pairs a picture at 29.97
    ASSERT_EQ(player.m_open, 0);
    ASSERT_EQ(player.m_frames.size(), 60u);
    for (int call = 0; call < 60; ++call) {
        int frame = -1;
        ASSERT_EQ(player.Decode(1, &frame), 0) << "call " << call;
        EXPECT_EQ(frame, call);
    }
    // Picture 54 starts at 1801.8 ms.
    ASSERT_EQ(player.m_reader.SeekAndDecode(1802, false), 0);
    for (int call = 0; call < 6; ++call) {
        int frame = -1;
        ASSERT_EQ(player.Decode(1, &frame), 0) << "call " << call;
        EXPECT_EQ(frame, 54 + call);
    }
}
