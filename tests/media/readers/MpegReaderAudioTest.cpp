// The audio streams of a program stream: listed as ffprobe reports them, and each one chosen plays
// its own samples, with and without video decoding in between, also when chosen while playing.
#include "Main/media/audio/MpegAudioDecoder.h"
#include "Main/media/readers/MpegReader.h"
#include "Main/media/video/MpegVideoDecoder.h"
#include "tests/media/video/MpegAudioPackets.h"
#include "tests/media/video/MpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int kPortion = 1920; // samples taken at a time

// One second of video with seven audio streams, in the order their first packets appear: a 5.1
// LPCM stream first (listed, not playable, so the default is the MPEG audio after it), MPEG audio
// mono at 48 kHz and stereo at 44.1 kHz, AC-3 5.1 at 48 kHz and stereo at 44.1 kHz, LPCM of 24 bits
// stereo and 16 bits mono (the stereo AC-3 marked as surround-encoded, whose flag stands before
// the one of the low-frequency channel). Tones of unrelated frequencies, so that no stretch of one stream
// repeats another stretch or another stream.
std::filesystem::path MakeMultiAudio()
{
    auto path = TestFolder("mpegaudio") / "seven.vob";
    const std::string tones = "-f lavfi -i sine=frequency=441.7:sample_rate=48000 "
                              "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*331.3*t)|0.4*sin(2*PI*557.9*t):s=44100' "
                              "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*601.1*t)|0.4*sin(2*PI*703.3*t)|0.3*sin(2*PI*807.7*t)"
                              "|0.2*sin(2*PI*91.3*t)|0.3*sin(2*PI*1009.1*t)|0.2*sin(2*PI*1103.9*t):s=48000:c=5.1' "
                              "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*251.3*t)|0.4*sin(2*PI*347.9*t):s=48000' ";
    MakeWithFfmpeg("-f lavfi -i testsrc2=size=176x144:rate=25 " + tones
                       + "-map 0:v -map 3:a -map 1:a -map 2:a -map 3:a -map 2:a -map 4:a -map 1:a -frames:v 25 "
                         "-shortest -c:v mpeg2video -g 9 -bf 2 -q:v 3 -c:a:0 pcm_dvd -c:a:1 mp2 -b:a:1 192k "
                         "-c:a:2 mp2 -b:a:2 128k -c:a:3 ac3 -b:a:3 384k -c:a:4 ac3 -b:a:4 192k -dsur_mode:a:4 on "
                         "-c:a:5 pcm_dvd -sample_fmt:a:5 s32 -c:a:6 pcm_dvd -sample_fmt:a:6 s16 -f vob",
                   path);
    return path;
}

// The streams of MakeMultiAudio in the order their first packets come. That order is ffmpeg's
// interleave, not its options, and the tests rely on it (the 5.1 LPCM stream before the first
// one that plays), so they read it from the file first.
const std::vector<int> kSevenStreams = {0xA0, 0xC0, 0xC1, 0x80, 0x81, 0xA1, 0xA2};

std::vector<int> FirstPacketOrder(const std::filesystem::path& path)
{
    const auto bytes = ReadFileBytes(path);
    std::vector<std::pair<size_t, int>> firsts;
    for (int id : kSevenStreams) {
        const auto packets = AudioPayloads(bytes, id);
        if (!packets.empty())
            firsts.emplace_back(packets.front().position, id);
    }
    std::sort(firsts.begin(), firsts.end());
    std::vector<int> order;
    for (const auto& first : firsts)
        order.push_back(first.second);
    return order;
}

// ffprobe's audio streams: key=value pairs per stream, by the low byte of the stream id.
std::map<int, std::map<std::string, std::string>> FfprobeAudioStreams(const std::filesystem::path& path)
{
    const std::string command = "ffprobe -v error -select_streams a -show_entries "
                                "stream=id,codec_name,sample_rate,channels,bits_per_raw_sample,bit_rate "
                                "-of compact=p=0 '" + path.string() + "'";
    std::map<int, std::map<std::string, std::string>> streams;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return streams;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::map<std::string, std::string> fields;
        std::string rest(line);
        rest.erase(rest.find_last_not_of("\r\n") + 1);
        for (size_t start = 0; start <= rest.size();) {
            size_t end = rest.find('|', start);
            if (end == std::string::npos)
                end = rest.size();
            const std::string pair = rest.substr(start, end - start);
            const size_t eq = pair.find('=');
            if (eq != std::string::npos)
                fields[pair.substr(0, eq)] = pair.substr(eq + 1);
            start = end + 1;
        }
        if (fields.count("id"))
            streams[std::stoi(fields["id"], nullptr, 16) & 0xFF] = fields;
    }
    ::pclose(pipe);
    return streams;
}

// ffprobe's name of the stream in ffmpeg's stream specifiers: the whole stream id of MPEG audio.
std::string FfmpegStreamId(int id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id >= 0xC0 ? 0x100 | id : id);
    return text;
}

// The samples a stream must give: ffmpeg's decode of LPCM (its top 16 bits), and for compressed
// audio our decoder on the stream's packets as ffmpeg takes them out of the file, decoded in one
// piece, so that any packet lost, repeated or taken from another stream shows.
std::vector<int16_t> ExpectedSamples(const std::filesystem::path& file, const SMpegAudioStream& s)
{
    auto out = file;
    const std::string mapping = "-map 0:i:" + FfmpegStreamId(s.id);
    if (s.type == 3) {
        out += "." + FfmpegStreamId(s.id) + ".pcm";
        MakeWithFfmpeg("-i '" + file.string() + "' " + mapping + " -f s16le", out);
        auto bytes = ReadFileBytes(out);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    const char* format = s.type == 1 ? "ac3" : "mp2";
    out += "." + FfmpegStreamId(s.id) + "." + format;
    MakeWithFfmpeg("-i '" + file.string() + "' " + mapping + " -c copy -f " + format, out);
    auto es = ReadFileBytes(out);
    CMpegAudioDecoder decoder(s.type == 1 ? CMpegAudioDecoder::kAc3 : CMpegAudioDecoder::kMpegAudio);
    std::vector<int16_t> samples(es.size() * 64 + 32768);
    const int bytes = decoder.Decode(es.data(), static_cast<int>(es.size()), reinterpret_cast<uint8_t*>(samples.data()),
                                     static_cast<int>(samples.size() * 2));
    samples.resize(static_cast<size_t>(std::max(bytes, 0)) / 2);
    return samples;
}

// Every portion of the stream, none repeated or left out: what is left undelivered at the end is
// less than a portion.
void ExpectWholeStream(const std::vector<int16_t>& got, const std::vector<int16_t>& expected)
{
    ASSERT_GT(expected.size(), 10000u);
    ASSERT_LE(got.size(), expected.size());
    EXPECT_LT(expected.size() - got.size(), static_cast<size_t>(kPortion));
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "sample " << i;
}

// Plays the file as a player does with video (each picture decoded, audio decoded ahead of it
// and taken in portions), choosing stream `id` from the start (0: the default) and `later` after
// `switchAt` pictures; the listing is asked for in the middle, which must leave the reading as it
// was. Answers the samples taken after the last choice.
std::vector<int16_t> PlayWithVideo(const std::vector<uint8_t>& bytes, int id, int later, int switchAt, int* pictures)
{
    CMemoryInput input(bytes);
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    decoder.AllocateFrameBuffers(3, 3, 0);
    demuxer.SetAudioOutput(kPortion, 2);
    demuxer.SelectAudioStream(id);
    std::vector<int16_t> got, chunk(kPortion);
    auto take = [&]() {
        while (demuxer.TakePcm(chunk.data()) == 0)
            got.insert(got.end(), chunk.begin(), chunk.end());
    };
    *pictures = 0;
    while (decoder.NextPicture(0, false)) {
        decoder.DecodePicture();
        if (++*pictures == 7) {
            std::vector<SMpegAudioStream> listed;
            demuxer.ListAudioStreams(&listed);
            EXPECT_EQ(listed.size(), 7u);
        }
        if (*pictures == switchAt) {
            demuxer.SelectAudioStream(later);
            got.clear();
        }
        try {
            demuxer.DecodeAudioAhead();
        } catch (...) {
            // the end of the file: what was decoded stays buffered
        }
        take();
    }
    // The audio after the last picture.
    try {
        for (;;) {
            demuxer.DecodeAudioAhead();
            take();
        }
    } catch (...) {
        take();
    }
    return got;
}

TEST(MpegReaderAudio, StreamsAreListedAsFfprobeReportsThem)
{
    // Every audio stream ffmpeg wrote is listed once, with ffprobe's id, kind, rate, channels and
    // depth or bit rate; only LPCM of more than two channels cannot be played.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = MakeMultiAudio();
    auto probed = FfprobeAudioStreams(path);
    ASSERT_EQ(probed.size(), 7u);

    ASSERT_EQ(FirstPacketOrder(path), kSevenStreams) << "the file's streams begin in another order";

    CMpegReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    int count = 0;
    ASSERT_EQ(reader.GetAudioStreamCount(&count), 0);
    ASSERT_EQ(count, 7);
    for (int i = 0; i < count; ++i) {
        SMpegAudioStream s;
        ASSERT_EQ(reader.GetAudioStream(i, &s), 0);
        SCOPED_TRACE(FfmpegStreamId(s.id));
        EXPECT_EQ(s.id, kSevenStreams[static_cast<size_t>(i)]);
        ASSERT_EQ(probed.count(s.id), 1u);
        auto& p = probed[s.id];
        const char* codec = s.type == 1 ? "ac3" : s.type == 2 ? "mp2" : s.type == 3 ? "pcm_dvd" : "?";
        EXPECT_EQ(p["codec_name"], codec);
        EXPECT_EQ(std::to_string(s.rate), p["sample_rate"]);
        EXPECT_EQ(std::to_string(s.channels), p["channels"]);
        if (s.type == 3) {
            EXPECT_EQ(std::to_string(s.bits), p["bits_per_raw_sample"]);
            EXPECT_EQ(s.bitRate, 0);
        } else {
            EXPECT_EQ(std::to_string(s.bitRate * 1000), p["bit_rate"]);
            EXPECT_EQ(s.bits, 0);
        }
        EXPECT_EQ(s.layer, s.type == 2 ? 2 : 0);
        EXPECT_EQ(s.decodable, !(s.type == 3 && s.channels > 2));
    }
    SMpegAudioStream s;
    EXPECT_EQ(reader.GetAudioStream(7, &s), E_FAIL);
    EXPECT_EQ(reader.GetAudioStream(-1, &s), E_FAIL);
    EXPECT_EQ(reader.SelectAudioStream(7), E_FAIL);

    // The same for a program stream of one MPEG audio stream; none for an elementary video stream.
    auto single = TestFolder("mpegaudio") / "single.mpg";
    auto elementary = TestFolder("mpegaudio") / "single.m2v";
    MakeWithFfmpeg("-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=sample_rate=32000 -frames:v 5 "
                   "-shortest -c:v mpeg1video -c:a mp2 -b:a 64k -f mpeg",
                   single);
    MakeWithFfmpeg("-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 5 -c:v mpeg2video -f mpeg2video", elementary);
    ASSERT_EQ(reader.Open(single.c_str()), 0);
    ASSERT_EQ(reader.GetAudioStreamCount(&count), 0);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(reader.GetAudioStream(0, &s), 0);
    EXPECT_EQ(s.id, 0xC0);
    EXPECT_EQ(s.rate, 32000);
    EXPECT_EQ(s.bitRate, 64);
    ASSERT_EQ(reader.Open(elementary.c_str()), 0);
    ASSERT_EQ(reader.GetAudioStreamCount(&count), 0);
    EXPECT_EQ(count, 0);
    reader.Close();
    EXPECT_EQ(reader.GetAudioStreamCount(&count), E_FAIL);
}

TEST(MpegReaderAudio, EachChosenStreamPlaysItsOwnSamples)
{
    // Choosing a stream decodes that stream's samples and no other's: through the reader's audio
    // decode, and while pictures are decoded between the audio portions. Without a choice the
    // first stream that can be played plays, and GetAudioInfo describes the stream chosen.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = MakeMultiAudio();
    ASSERT_EQ(FirstPacketOrder(path), kSevenStreams) << "the file's streams begin in another order";
    const auto bytes = ReadFileBytes(path);
    CMpegReader lister;
    ASSERT_EQ(lister.Open(path.c_str()), 0);
    int count = 0;
    ASSERT_EQ(lister.GetAudioStreamCount(&count), 0);
    ASSERT_EQ(count, 7);
    for (int i = 0; i < count; ++i) {
        SMpegAudioStream s;
        ASSERT_EQ(lister.GetAudioStream(i, &s), 0);
        SCOPED_TRACE(FfmpegStreamId(s.id));
        if (!s.decodable)
            continue;
        const auto expected = ExpectedSamples(path, s);

        CMpegReader reader;
        ASSERT_EQ(reader.Open(path.c_str()), 0);
        ASSERT_EQ(reader.SelectAudioStream(i), 0);
        int type = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
        ASSERT_EQ(reader.GetAudioInfo(&type, &rate, &layer, &bitRate, &channels), 0);
        EXPECT_EQ(type, s.type);
        EXPECT_EQ(rate, s.rate);
        EXPECT_EQ(channels, s.type == 1 ? 2 : s.channels); // AC-3 is decoded to stereo
        ASSERT_EQ(reader.SetAudioOutput(kPortion, 2), 0);
        std::vector<int16_t> got, chunk(kPortion);
        while (reader.DecodeFrame(nullptr, nullptr, chunk.data(), 2) == 0)
            got.insert(got.end(), chunk.begin(), chunk.end());
        ExpectWholeStream(got, expected);

        int pictures = 0;
        got = PlayWithVideo(bytes, s.id, 0, -1, &pictures);
        EXPECT_EQ(pictures, 25);
        ExpectWholeStream(got, expected);

        if (s.id == 0xC0) {
            // The default: the 5.1 LPCM stream before it is passed over.
            got = PlayWithVideo(bytes, 0, 0, -1, &pictures);
            ExpectWholeStream(got, expected);
            CMpegReader fresh;
            ASSERT_EQ(fresh.Open(path.c_str()), 0);
            ASSERT_EQ(fresh.GetAudioInfo(&type, &rate, &layer, &bitRate, &channels), 0);
            EXPECT_EQ(type, 2);
            EXPECT_EQ(rate, 48000);
            EXPECT_EQ(bitRate, 192);
        }
    }

    // Chosen while playing another stream: from then on the new stream's samples follow one
    // another, nothing of the stream played before among them; 24-bit LPCM too, whose packets
    // ffmpeg cuts inside sample groups. MPEG audio from its second frame, the first one whose
    // filter history is the stream's.
    struct SSwitch
    {
        int from, to, settle;
    };
    for (const SSwitch& c : {SSwitch{0x80, 0xA2, 0}, SSwitch{0x80, 0xA1, 0}, SSwitch{0x80, 0xC1, 2 * 1152}}) {
        SCOPED_TRACE(FfmpegStreamId(c.from) + " to " + FfmpegStreamId(c.to));
        SMpegAudioStream target;
        for (int i = 0; i < count; ++i)
            if (lister.GetAudioStream(i, &target) == 0 && target.id == c.to)
                break;
        ASSERT_EQ(target.id, c.to);
        const auto expected = ExpectedSamples(path, target);
        int pictures = 0;
        auto got = PlayWithVideo(bytes, c.from, c.to, 10, &pictures);
        EXPECT_EQ(pictures, 25);
        ASSERT_GT(got.size(), static_cast<size_t>(c.settle + 4 * kPortion));
        got.erase(got.begin(), got.begin() + c.settle);
        size_t start = 0;
        while (start + kPortion <= expected.size()
               && !std::equal(got.begin(), got.begin() + kPortion, expected.begin() + static_cast<ptrdiff_t>(start)))
            ++start;
        ASSERT_LT(start + kPortion, expected.size()) << "the first portion after the choice is not in the stream";
        EXPECT_GT(start, 0u);
        ASSERT_LE(start + got.size(), expected.size());
        EXPECT_LT(expected.size() - start - got.size(), static_cast<size_t>(kPortion));
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[start + i]) << "sample " << i;
    }
}

} // namespace
