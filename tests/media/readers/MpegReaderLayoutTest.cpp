// Playing a program stream one picture and one portion of sound a call, as a clip is read into a
// movie: the same committed pictures and sound multiplexed with the interleaves files come with,
// so that what is checked does not hang on how a tool lays out its packets on this machine.
#include "Main/media/audio/MpegAudioDecoder.h"
#include "Main/media/readers/MpegReader.h"
#include "tests/media/readers/ProgramStreamLayout.h"
#include "tests/media/video/MpegTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

namespace {

const std::string kFolder = std::string(TAVELOR_FIXTURES) + "/mpeg/layout/";
constexpr int kWidth = 96, kHeight = 64, kPictures = 50;
constexpr int kPortion = 2 * 1920;         // a 25 fps picture's sound at 48 kHz, stereo
constexpr double kAudioFrameMs = 1152 / 48.0; // layer II

// ffmpeg's mean luma of each picture, in display order.
std::vector<double> PictureMeans()
{
    std::ifstream in(kFolder + "pictures.txt");
    std::vector<double> means;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            means.push_back(std::stod(line));
    return means;
}

// Which picture a decoded one is, by its mean luma: -1 when none is within half a step.
int Identify(const std::vector<double>& means, const std::vector<uint8_t>& luma)
{
    const double mean = std::accumulate(luma.begin(), luma.end(), 0.0) / static_cast<double>(luma.size());
    for (size_t i = 0; i < means.size(); ++i)
        if (std::fabs(means[i] - mean) < 1.0)
            return static_cast<int>(i);
    return -1;
}

std::vector<int16_t> DecodeWhole(const std::vector<uint8_t>& audio)
{
    CMpegAudioDecoder decoder(CMpegAudioDecoder::kMpegAudio);
    std::vector<int16_t> samples(audio.size() * 64 + 32768);
    const int written = decoder.Decode(audio.data(), static_cast<int>(audio.size()),
                                       reinterpret_cast<uint8_t*>(samples.data()),
                                       static_cast<int>(samples.size() * 2));
    samples.resize(static_cast<size_t>(std::max(written, 0)) / 2);
    return samples;
}

std::filesystem::path WriteStream(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const auto path = TestFolder("mpegreader-layout") / (name + ".mpg");
    auto partial = path;
    partial += ".part" + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::rename(partial, path);
    return path;
}

// What a layout holds: the longest run of video payload with no sound packet in it, and the
// picture start codes that a packet boundary cuts.
struct SFileFacts
{
    size_t longestVideoRun = 0;
    int startCodesSplit = 0; // picture start codes cut by a packet boundary
};

SFileFacts FactsOf(const std::vector<uint8_t>& file)
{
    SFileFacts facts;
    size_t run = 0;
    std::vector<uint8_t> video; // the video payload, with where each packet began in it
    std::vector<size_t> boundaries;
    for (size_t i = 0; i + 6 <= file.size();) {
        if (file[i] != 0 || file[i + 1] != 0 || file[i + 2] != 1) {
            ++i;
            continue;
        }
        const uint8_t id = file[i + 3];
        if (id == 0xBA) {
            i += 14;
            continue;
        }
        const size_t length = (size_t(file[i + 4]) << 8) | file[i + 5];
        const size_t payload = i + 9 + file[i + 8];
        if (id == 0xE0) {
            run += i + 6 + length - payload;
            boundaries.push_back(video.size());
            video.insert(video.end(), file.begin() + static_cast<std::ptrdiff_t>(payload),
                         file.begin() + static_cast<std::ptrdiff_t>(i + 6 + length));
        } else if (id == 0xC0) {
            run = 0;
        }
        facts.longestVideoRun = std::max(facts.longestVideoRun, run);
        i += 6 + length;
    }
    for (size_t b : boundaries)
        for (size_t k = 1; k < 4; ++k)
            if (b >= k && b - k + 4 <= video.size() && video[b - k] == 0 && video[b - k + 1] == 0
                && video[b - k + 2] == 1 && video[b - k + 3] == 0)
                ++facts.startCodesSplit;
    return facts;
}

// A reader playing a hand-made stream as a clip is played: 96x64 4:2:0 pictures and portions of
// `portion` samples.
class CLayoutPlayer
{
public:
    CLayoutPlayer(const std::filesystem::path& path, int portion)
        : m_picture(kWidth * kHeight * 3 / 2), m_pcm(static_cast<size_t>(portion))
    {
        m_open = m_reader.Open(path.c_str());
        m_reader.SetOutputFormat(0, 3, kWidth);
        int type = 0, layer = 0, bitRate = 0, channels = 0;
        m_reader.GetAudioInfo(&type, &m_rate, &layer, &bitRate, &channels);
        m_reader.SetAudioOutput(portion, 4);
    }
    // One DecodeFrame in the mode: its answer, and which picture it wrote (-1 none, -2 one that is
    // none of the stream's).
    HRESULT Call(int mode, int* shown)
    {
        std::fill(m_picture.begin(), m_picture.end(), uint8_t(0));
        int decoded = 0;
        const HRESULT result = m_reader.DecodeFrame(&decoded, m_picture.data(), m_pcm.data(), mode);
        const bool written = std::any_of(m_picture.begin(), m_picture.end(), [](uint8_t b) { return b != 0; });
        *shown = -1;
        if (written) {
            *shown = Identify(m_means, std::vector<uint8_t>(m_picture.begin(), m_picture.begin() + kWidth * kHeight));
            if (*shown < 0)
                *shown = -2;
        }
        return result;
    }
    const std::vector<int16_t>& Pcm() const { return m_pcm; }

    CMpegReader m_reader;
    HRESULT m_open = E_FAIL;
    int m_rate = 0;

private:
    const std::vector<double> m_means = PictureMeans();
    std::vector<uint8_t> m_picture;
    std::vector<int16_t> m_pcm;
};

} // namespace

TEST(MpegReaderLayout, EachPictureAtItsCallWhateverTheInterleave)
{
    // The same pictures and sound in every interleave: from the start, call k shows picture k and
    // the sound goes on portion after portion without a gap or a repeat, then silence once it has
    // ended; the call after the last picture answers 1. After a seek near the end the pictures
    // again come one a call to the last.
    const std::vector<uint8_t> video = ReadFileBytes(kFolder + "pictures.m2v");
    const std::vector<uint8_t> audio = ReadFileBytes(kFolder + "sound.mp2");
    const std::vector<double> means = PictureMeans();
    ASSERT_EQ(means.size(), static_cast<size_t>(kPictures));
    ASSERT_EQ(PictureStarts(video).size(), static_cast<size_t>(kPictures));
    ASSERT_EQ(AudioFrameStarts(audio).size(), 109u); // 2.6 s

    struct SCase
    {
        const char* name;
        SStreamLayout layout;
        size_t longestVideoRun; // what the interleave must show for the case to mean anything
    };
    const SCase cases[] = {
        {"interleaved by time", {}, 0},
        {"pictures a second ahead of their sound", {2028, 2028, -1000, -1}, 0},
        {"sound a second ahead of its pictures", {2028, 2028, 1000, -1}, 0},
        // A sound packet, then more than a picture's worth of pictures before the next one.
        {"sound in large packets", {2028, 12000, 0, -1}, 16384},
        {"sound ending a second before the pictures", {2028, 2028, 500, 42}, 16384},
        {"pictures cut in small packets", {302, 500, 0, -1}, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = MultiplexWithLayout(video, audio, c.layout, 25, kAudioFrameMs);
        const SFileFacts facts = FactsOf(file);
        EXPECT_GE(facts.longestVideoRun, c.longestVideoRun);
        if (c.layout.videoPacket < 1000) {
            EXPECT_GT(facts.startCodesSplit, 0) << "no picture start code is cut by a packet";
        }
        std::vector<uint8_t> muxedAudio = audio;
        if (c.layout.audioFrames >= 0)
            muxedAudio.resize(AudioFrameStarts(audio)[static_cast<size_t>(c.layout.audioFrames)]);
        const std::vector<int16_t> expected = DecodeWhole(muxedAudio);
        ASSERT_GT(expected.size(), static_cast<size_t>(20 * kPortion));

        const auto path = WriteStream(std::to_string(&c - cases), file);
        CLayoutPlayer player(path, kPortion);
        ASSERT_EQ(player.m_open, 0);
        ASSERT_EQ(player.m_rate, 48000);
        std::vector<int16_t> sound;
        int shown = -1;
        for (int k = 0; k < kPictures; ++k) {
            ASSERT_EQ(player.Call(1, &shown), 0) << "call " << k;
            ASSERT_EQ(shown, k) << "call " << k;
            sound.insert(sound.end(), player.Pcm().begin(), player.Pcm().end());
        }
        EXPECT_EQ(player.Call(1, &shown), 1) << "after the last picture";
        for (size_t i = 0; i < sound.size(); ++i)
            ASSERT_EQ(sound[i], i < expected.size() ? expected[i] : 0) << "sample " << i << " of " << expected.size();

        // Picture 45 is shown from 1800 ms.
        ASSERT_EQ(player.m_reader.SeekAndDecode(1801, false), 0);
        for (int k = 45; k < kPictures; ++k) {
            ASSERT_EQ(player.Call(1, &shown), 0) << "after the seek, picture " << k;
            ASSERT_EQ(shown, k);
        }
        EXPECT_EQ(player.Call(1, &shown), 1);
    }
}

TEST(MpegReaderLayout, AudioOnlyThenPicturesFollowOnFromTheAudio)
{
    // Audio-only decoding leaves the video behind; when pictures are asked for again they resume
    // where the audio was read and follow one another while audio is decoded ahead of them, and the
    // audio goes on without a gap or a repeat. Portions of four pictures' sound make the audio run
    // ahead of the pictures, so that it is decoded ahead. The pictures stand 400 ms ahead of their
    // sound in the file, as multiplexers send small video early.
    constexpr int kLeadPictures = 10, kGop = 12;
    const std::vector<uint8_t> audio = ReadFileBytes(kFolder + "sound.mp2");
    const std::vector<int16_t> expected = DecodeWhole(audio);
    const auto path = WriteStream("video-ahead", MultiplexWithLayout(ReadFileBytes(kFolder + "pictures.m2v"), audio,
                                                                     {2028, 2028, -40 * kLeadPictures, -1}, 25,
                                                                     kAudioFrameMs));
    CLayoutPlayer player(path, 4 * kPortion);
    ASSERT_EQ(player.m_open, 0);
    std::vector<int16_t> sound;
    // Pictures with audio from the start, then audio alone, then both to the end. Answers the
    // first and last picture shown.
    auto play = [&](int mode, int calls, int* first, int* last) {
        *first = *last = -1;
        HRESULT result = 0;
        for (int call = 0; call < calls && result == 0; ++call) {
            int shown = -1;
            result = player.Call(mode, &shown);
            if (result == 0)
                sound.insert(sound.end(), player.Pcm().begin(), player.Pcm().end());
            if (shown == -1)
                continue;
            ASSERT_GE(shown, 0) << "a damaged picture, mode " << mode << " call " << call;
            if (*first >= 0)
                ASSERT_EQ(shown, *last + 1) << "mode " << mode << " call " << call;
            else
                *first = shown;
            *last = shown;
        }
        EXPECT_EQ(result, calls < 200 ? 0 : 1);
    };
    int first = -1, last = -1;
    ASSERT_NO_FATAL_FAILURE(play(1, 2, &first, &last));
    EXPECT_EQ(first, 0);
    const size_t audioOnlyFrom = sound.size();
    ASSERT_NO_FATAL_FAILURE(play(2, 2, &first, &last));
    EXPECT_EQ(first, -1);
    const int audioPictures = static_cast<int>(audioOnlyFrom / kPortion) + 8;
    ASSERT_NO_FATAL_FAILURE(play(1, 200, &first, &last));
    EXPECT_EQ(last, kPictures - 1);
    // The pictures pick up at the next GOP where the audio was read: not behind the audio, and
    // ahead of it by no more than the pictures' lead in the file, a GOP and the sound packet
    // decoded ahead (seven frames of 24 ms).
    EXPECT_GE(first, audioPictures);
    EXPECT_LE(first, audioPictures + kLeadPictures + kGop + 5);
    for (size_t i = 0; i < sound.size(); ++i)
        ASSERT_EQ(sound[i], i < expected.size() ? expected[i] : 0) << "sample " << i;
    EXPECT_LT(expected.size(), sound.size()) << "the whole audio, then silence";
}
