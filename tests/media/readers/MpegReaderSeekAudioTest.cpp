// Audio after seeks and stream switches, as a player meets it: DVD LPCM of every depth resumes on
// its sample groups, and MPEG audio on a true frame without a burst, both checked against ffmpeg.
#include "Main/media/audio/MpegAudioHeader.h"
#include "Main/media/readers/MpegReader.h"
#include "tests/media/video/MpegAudioPackets.h"
#include "tests/media/video/MpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int kPortion = 1920;
constexpr int kWidth = 176, kHeight = 144;
const std::string kVideo = "-f lavfi -i testsrc2=size=176x144:rate=25 ";

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    auto partial = path;
    partial += ".part" + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::rename(partial, path);
}

// Removes a file of this process when the test leaves, also on a failed assertion.
struct SScratchFile
{
    std::filesystem::path path;
    ~SScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

template <typename T>
std::vector<T> ReadSamples(const std::filesystem::path& path)
{
    const auto bytes = ReadFileBytes(path);
    std::vector<T> samples(bytes.size() / sizeof(T));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
    return samples;
}

int FindStream(CMpegReader& reader, int id)
{
    int count = 0;
    reader.GetAudioStreamCount(&count);
    for (int i = 0; i < count; ++i) {
        SMpegAudioStream s;
        if (reader.GetAudioStream(i, &s) == 0 && s.id == id)
            return i;
    }
    return -1;
}

enum eSeek
{
    kKeyFrame,   // SeekAndDecode, exact: the key frame near the byte estimate
    kShownFrame, // SeekAndDecode, not exact: the picture shown at the time
    kGop,        // SeekToFrame
    kSwitch,     // SeekAndDecode to the picture shown, playing another stream, then switched from
};

struct SSeek
{
    int ms;
    eSeek how;
};

HRESULT Seek(CMpegReader& reader, const SSeek& seek)
{
    switch (seek.how) {
    case kShownFrame:
    case kSwitch:
        return reader.SeekAndDecode(seek.ms, false);
    case kGop:
        return reader.SeekToFrame(seek.ms);
    case kKeyFrame:
        break;
    }
    return reader.SeekAndDecode(seek.ms, true);
}

TEST(MpegReaderSeekAudio, LpcmOfEveryDepthResumesOnItsSampleGroups)
{
    // After seeks of every kind, and after a switch from another stream, DVD LPCM plays ffmpeg's
    // samples (decoded from the start of the file) from the first whole sample group of the first
    // packet read on, where its time stamp says: also where ffmpeg's muxer cut that packet inside
    // a group of 20- or 24-bit audio, with real low bits or with the zero ones of 16-bit audio.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct SCase
    {
        const char* name;
        const char* file; // made by ffmpeg; the 20-bit stream is rewritten from the 24-bit one
        const char* filter;
        const char* format;
        int bits;
    };
    const SCase cases[] = {
        {"16 bits", "lpcm16.vob", "", "s16", 16},
        {"20 bits", "lpcm24.vob", "", "s32", 20},
        {"24 bits", "lpcm24.vob", "", "s32", 24},
        {"24 bits of 16-bit audio", "lpcm24of16.vob", ",aformat=sample_fmts=s16", "s32", 24},
    };
    // Forwards and backwards, so that audio left from before a seek shows.
    const SSeek seeks[] = {{2040, kShownFrame}, {480, kGop},     {1000, kKeyFrame},  {1240, kSwitch}, {3120, kGop},
                           {1520, kGop},        {2600, kSwitch}, {2880, kKeyFrame}, {480, kShownFrame}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = TestFolder("mpegaudio") / c.file;
        ASSERT_TRUE(MakeWithFfmpeg(kVideo + "-f lavfi -i aevalsrc='0.5*sin(2*PI*251.3*t)|0.4*sin(2*PI*347.9*t)':s=48000"
                                       + c.filter + " -f lavfi -i sine=frequency=441.7:sample_rate=48000 "
                                       "-map 0:v -map 2:a -map 1:a -frames:v 100 -shortest -c:v mpeg2video -g 12 -bf 2 "
                                       "-q:v 5 -c:a:0 mp2 -b:a:0 192k -c:a:1 pcm_dvd -sample_fmt:a:1 " + c.format + " -f vob",
                                   made));
        auto pcm = made;
        pcm += ".a0.pcm";
        ASSERT_TRUE(MakeWithFfmpeg("-i '" + made.string() + "' -map 0:i:0xa0 -f s16le", pcm));
        const std::vector<int16_t> reference = ReadSamples<int16_t>(pcm);
        ASSERT_GT(reference.size(), 300000u);

        auto path = made;
        std::vector<uint8_t> bytes = ReadFileBytes(made);
        if (c.bits == 20) {
            bytes = LpcmTo20Bits(bytes);
            ASSERT_FALSE(bytes.empty());
            path = TestFolder("mpegaudio") / "lpcm20.vob";
            WriteBytes(path, bytes);
        }
        const std::vector<SAudioPayload> packets = AudioPayloads(bytes, 0xA0);
        ASSERT_GT(packets.size(), 100u);
        const size_t groupBytes = c.bits == 16 ? 4 : c.bits == 20 ? 10 : 12;
        const size_t groupSamples = c.bits == 16 ? 2 : 4;
        const size_t frameBytes = c.bits == 16 ? 4 : c.bits == 20 ? 5 : 6;
        // Which packets the seeks below read first hangs on how ffmpeg laid out the file; that
        // one of them is cut inside a sample group rests on most packets being so cut.
        if (c.bits != 16) {
            const auto cutInside = std::count_if(packets.begin(), packets.end(), [&](const SAudioPayload& p) {
                return p.streamOffset % groupBytes != 0;
            });
            ASSERT_GE(static_cast<size_t>(cutInside) * 3, packets.size()) << "few packets are cut inside a group";
        }

        CMpegReader reader;
        ASSERT_EQ(reader.Open(path.c_str()), 0);
        ASSERT_EQ(reader.SetOutputFormat(0, 3, kWidth), 0);
        ASSERT_EQ(reader.SetAudioOutput(kPortion, 2), 0);
        const int lpcm = FindStream(reader, 0xA0), mp2 = FindStream(reader, 0xC0);
        ASSERT_GE(lpcm, 0);
        ASSERT_GE(mp2, 0);
        std::vector<uint8_t> picture(kWidth * kHeight * 2);
        std::vector<int16_t> chunk(kPortion);
        int insideGroup = 0;
        for (const SSeek& seek : seeks) {
            SCOPED_TRACE(std::to_string(seek.ms) + " ms, seek " + std::to_string(seek.how));
            ASSERT_EQ(reader.SelectAudioStream(seek.how == kSwitch ? mp2 : lpcm), 0);
            ASSERT_EQ(Seek(reader, seek), 0);
            int decoded = 0;
            if (seek.how == kSwitch) {
                for (int i = 0; i < 5; ++i)
                    ASSERT_EQ(reader.DecodeFrame(&decoded, picture.data(), chunk.data(), 1), 0);
                ASSERT_EQ(reader.SelectAudioStream(lpcm), 0);
            }
            std::vector<int16_t> got;
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(reader.DecodeFrame(&decoded, picture.data(), chunk.data(), 1), 0);
                got.insert(got.end(), chunk.begin(), chunk.end());
            }
            // The packet whose first whole group the samples begin with.
            size_t k = 0, start = 0;
            for (; k < packets.size(); ++k) {
                start = (packets[k].streamOffset + groupBytes - 1) / groupBytes * groupSamples;
                if (start + got.size() <= reference.size()
                    && std::equal(got.begin(), got.end(), reference.begin() + static_cast<ptrdiff_t>(start)))
                    break;
            }
            ASSERT_LT(k, packets.size()) << "the samples are not ffmpeg's from the start of a packet";
            insideGroup += packets[k].streamOffset % groupBytes != 0;
            // Its time stamp names an access unit that starts inside it.
            const double stampFrames = (packets[k].pts - packets[0].pts) * 48000.0 / 90000.0;
            const double lead = stampFrames - static_cast<double>(start / 2);
            EXPECT_GE(lead, -1.0);
            EXPECT_LT(lead, static_cast<double>((packets[k].end - packets[k].begin) / frameBytes + 1));
            // Key-frame seeks start from a byte estimate, at the start of so short a file.
            if (seek.how != kKeyFrame) {
                EXPECT_NEAR(stampFrames / 48.0, seek.ms, 1000.0);
            }
        }
        if (c.bits != 16) {
            EXPECT_GT(insideGroup, 0) << "no seek met a packet cut inside a group";
        }
    }
}

// Where the frames of a clean MPEG audio stream begin, header after header from its first byte.
std::vector<size_t> FrameStarts(const std::vector<uint8_t>& stream)
{
    std::vector<size_t> starts;
    CMpegAudioHeader h;
    for (size_t pos = 0; pos + 4 <= stream.size();) {
        const uint32_t word = (uint32_t(stream[pos]) << 24) | (uint32_t(stream[pos + 1]) << 16)
                              | (uint32_t(stream[pos + 2]) << 8) | stream[pos + 3];
        if (!h.Parse(word))
            break;
        starts.push_back(pos);
        pos += static_cast<size_t>(h.payloadBytes) + 4;
    }
    return starts;
}

TEST(MpegReaderSeekAudio, MpegAudioResumesOnATrueFrameWithoutABurst)
{
    // After a seek that lands inside an MPEG audio frame, also before a word in its data that reads
    // as a header of the same stream, the first frame out is the first true frame of the packet
    // read on, as ffmpeg decodes it entered there; the frames after it are ffmpeg's from the start
    // of the file, and no sample is louder than ffmpeg's decode of that stretch.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto folder = TestFolder("mpegaudio");
    const auto made = folder / "quiet-mp2.vob";
    ASSERT_TRUE(MakeWithFfmpeg(kVideo + "-f lavfi -i aevalsrc='0.02*sin(2*PI*523.3*t)|0.02*sin(2*PI*659.3*t)':s=48000 "
                                        "-frames:v 150 -shortest -c:v mpeg2video -g 12 -bf 2 -q:v 5 -c:a mp2 -b:a 192k "
                                        "-f vob",
                               made));
    std::vector<uint8_t> bytes = ReadFileBytes(made);
    const std::vector<SAudioPayload> packets = AudioPayloads(bytes, 0xC0);
    ASSERT_GT(packets.size(), 40u);
    std::vector<uint8_t> es;
    for (const SAudioPayload& p : packets)
        es.insert(es.end(), bytes.begin() + static_cast<ptrdiff_t>(p.begin), bytes.begin() + static_cast<ptrdiff_t>(p.end));
    const std::vector<size_t> starts = FrameStarts(es);
    ASSERT_GT(starts.size(), 200u);
    auto firstFrameFrom = [&](size_t offset) {
        return static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin());
    };

    // A word that reads as a layer II header of this stream (384 kbit/s, 1152-byte frames) planted
    // into every fourth packet, in the data of the frame it begins inside.
    std::vector<size_t> planted;
    for (size_t j = 2; j + 8 < packets.size(); j += 4) {
        const size_t at = packets[j].streamOffset + 2;
        if (starts[firstFrameFrom(packets[j].streamOffset)] < at + 8)
            continue;
        static constexpr uint8_t kFalseHeader[4] = {0xFF, 0xFD, 0xE4, 0x40};
        std::copy(kFalseHeader, kFalseHeader + 4, es.begin() + static_cast<ptrdiff_t>(at));
        std::copy(kFalseHeader, kFalseHeader + 4, bytes.begin() + static_cast<ptrdiff_t>(packets[j].begin + 2));
        ASSERT_EQ(std::find(starts.begin(), starts.end(), at + 1152), starts.end());
        planted.push_back(j);
    }
    ASSERT_GE(planted.size(), 6u);
    std::vector<bool> plantedFrame(starts.size());
    for (size_t j : planted)
        plantedFrame[firstFrameFrom(packets[j].streamOffset) - 1] = true;
    const auto path = folder / "planted-mp2.vob";
    WriteBytes(path, bytes);
    const SScratchFile esFile{folder / ("planted-" + std::to_string(::getpid()) + ".mp2")};
    WriteBytes(esFile.path, es);
    auto decodeWithFfmpeg = [&](const std::filesystem::path& in) {
        SScratchFile out{in};
        out.path += ".f32";
        EXPECT_TRUE(MakeWithFfmpeg("-f mp3 -c:a mp2float -i '" + in.string() + "' -f f32le", out.path));
        std::vector<float> samples = ReadSamples<float>(out.path);
        for (float& v : samples)
            v *= 32767.0f;
        return samples;
    };
    const std::vector<float> whole = decodeWithFfmpeg(esFile.path);
    ASSERT_EQ(whole.size(), starts.size() * 2304);

    // Positions: on planted packets, a little before them, and the player's time seeks.
    struct SPositionSeek
    {
        int64_t position; // -1: a time seek
        int ms;
        size_t packet; // the packet read first, for positions
    };
    std::vector<SPositionSeek> seeks;
    for (size_t n = 0; n < planted.size(); ++n) {
        const size_t j = planted[n];
        seeks.push_back({static_cast<int64_t>(packets[j].position), 0, j});
        if (n % 2 == 1 && packets[j].position - packets[j - 1].position > 200)
            seeks.push_back({static_cast<int64_t>(packets[j].position) - 100, 0, j});
    }
    for (int ms : {300, 1100, 2300, 3700, 4900})
        seeks.push_back({-1, ms, 0});

    CMpegReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    ASSERT_EQ(reader.SetOutputFormat(0, 3, kWidth), 0);
    ASSERT_EQ(reader.SetAudioOutput(kPortion, 2), 0);
    std::vector<int16_t> chunk(kPortion);
    constexpr size_t kFrame = 2304; // interleaved samples of one frame
    for (const SPositionSeek& seek : seeks) {
        SCOPED_TRACE(seek.position >= 0 ? "position " + std::to_string(seek.position) : std::to_string(seek.ms) + " ms");
        ASSERT_EQ(seek.position >= 0 ? reader.SetStreamPosition(seek.position) : reader.SeekAndDecode(seek.ms, true), 0);
        std::vector<int16_t> got;
        while (got.size() < 5 * kFrame) {
            ASSERT_EQ(reader.DecodeFrame(nullptr, nullptr, chunk.data(), 2), 0);
            got.insert(got.end(), chunk.begin(), chunk.end());
        }
        // The frame the samples begin with: the frames after it are ffmpeg's, history included
        // (but for frames holding a planted word, whose odd codes the two decoders read apart).
        auto within = [&](size_t from, size_t count, const float* expected) {
            for (size_t i = 0; i < count; ++i)
                if (std::fabs(got[from + i] - expected[i]) > 1.0f)
                    return false;
            return true;
        };
        auto sameFrames = [&](size_t k) {
            for (size_t f = 1; f < 5; ++f)
                if (!plantedFrame[k + f] && !within(f * kFrame, kFrame, whole.data() + (k + f) * kFrame))
                    return false;
            return true;
        };
        size_t k = 0;
        while (k + 5 < starts.size() && !sameFrames(k))
            ++k;
        ASSERT_LT(k + 5, starts.size()) << "the frames out are not ffmpeg's";
        // It is the first true frame of a packet, of the one the seek lands on for positions.
        size_t j = 0;
        while (j < packets.size() && firstFrameFrom(packets[j].streamOffset) != k)
            ++j;
        ASSERT_LT(j, packets.size()) << "frame " << k << " is not the first of a packet";
        if (seek.position >= 0) {
            EXPECT_EQ(j, seek.packet);
        }
        // The first frame as ffmpeg decodes it entered there, and no burst.
        const SScratchFile cut{folder / ("entered-" + std::to_string(::getpid()) + ".mp2")};
        WriteBytes(cut.path, std::vector<uint8_t>(es.begin() + static_cast<ptrdiff_t>(starts[k]),
                                                   es.begin() + static_cast<ptrdiff_t>(starts[k + 5])));
        const std::vector<float> entered = decodeWithFfmpeg(cut.path);
        ASSERT_GE(entered.size(), kFrame);
        EXPECT_TRUE(within(0, kFrame, entered.data())) << "first frame";
        float loudest = 0;
        for (size_t i = 0; i < kFrame; ++i)
            loudest = std::max(loudest, std::fabs(entered[i]));
        for (size_t i = kFrame; i < 5 * kFrame; ++i)
            loudest = std::max(loudest, std::fabs(whole[k * kFrame + i]));
        for (size_t i = 0; i < 5 * kFrame; ++i) {
            if (!plantedFrame[k + i / kFrame]) {
                ASSERT_LE(std::abs(got[i]), loudest + 2.0f) << "sample " << i;
            }
        }
    }
}

} // namespace
