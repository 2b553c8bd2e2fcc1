#include "Main/core/io/ByteStream.h"
#include "Main/media/audio/MpegAudioDecoder.h"
#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/readers/MpegTimeline.h"
#include "Main/media/video/MpegVideoDecoder.h"

#include "MpegAudioPackets.h"
#include "MpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

struct SMuxCase
{
    const char* name;
    const char* command; // ffmpeg arguments after the inputs; the output file is appended
    int audioType, rate, layer, bitRate, channels;
};
// Test names and listings show the case by name, not as the bytes of its pointers.
void PrintTo(const SMuxCase& mux, std::ostream* out) { *out << mux.name; }

const SMuxCase kMuxes[] = {
    {"dvd_mp2", "-c:v mpeg2video -g 9 -bf 2 -q:v 3 -c:a mp2 -b:a 192k -ar 48000 -f vob", 2, 48000, 2, 192, 1},
    {"dvd_ac3", "-c:v mpeg2video -g 9 -bf 2 -q:v 3 -c:a ac3 -ar 48000 -f vob", 1, 48000, 0, 0, 2},
    {"dvd_lpcm", "-c:v mpeg2video -g 9 -bf 2 -q:v 3 -c:a pcm_s16be -ar 48000 -ac 2 -f vob", 3, 48000, 0, 16, 2},
    {"mpeg1_system", "-c:v mpeg1video -g 9 -bf 2 -q:v 3 -c:a mp2 -ar 44100 -b:a 128k -f mpeg", 2, 44100, 2, 128, 1},
    {"vcd", "-target pal-vcd", 2, 44100, 2, 224, 2},
    {"svcd", "-target pal-svcd", 2, 44100, 2, 224, 1},
    {"dvd", "-target pal-dvd -q:v 3", 1, 48000, 0, 0, 2},
};

std::filesystem::path MakeMux(const SMuxCase& c)
{
    auto path = TestFolder("muxes") / (std::string(c.name) + ".mpg");
    const bool target = std::strstr(c.command, "-target") != nullptr;
    std::string size = std::strstr(c.command, "svcd") ? "480x576" : target ? "352x288" : "176x144";
    MakeWithFfmpeg("-f lavfi -i testsrc2=size=" + size
                       + ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -frames:v 12 -shortest " + c.command,
                   path);
    return path;
}

class MpegProgramStreams : public ::testing::TestWithParam<SMuxCase>
{
};

TEST_P(MpegProgramStreams, VideoMatchesFfmpegAndAudioIsReported)
{
    // Program streams of DVD, VCD, SVCD and plain muxers: the video payload decodes to ffmpeg's
    // pictures and the first audio stream is reported with its parameters.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const SMuxCase& c = GetParam();
    auto path = MakeMux(c);
    EXPECT_GE(WorstPsnrAgainstFfmpeg(path), 45.0);

    CMemoryInput input(ReadFileBytes(path));
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    EXPECT_TRUE(decoder.IsProgramStream());
    int type = -1, rate = 0, layer = 0, bitRate = 0, channels = 0;
    ASSERT_EQ(demuxer.GetAudioInfo(&type, &rate, &layer, &bitRate, &channels), 0);
    EXPECT_EQ(type, c.audioType);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(layer, c.layer);
    EXPECT_EQ(bitRate, c.bitRate);
    EXPECT_EQ(channels, c.channels);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, MpegProgramStreams, ::testing::ValuesIn(kMuxes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MpegDemuxer, LpcmOfEveryDepthIsDecodedAheadOfTheVideoExactly)
{
    // DVD LPCM of 16, 20 and 24 bits follows its header: the samples handed out are the top 16 bits
    // of ffmpeg's, in order, none twice, while the video goes on decoding from where it stood.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const SMuxCase deep{"dvd_lpcm24", "-c:v mpeg2video -g 9 -bf 2 -q:v 3 -c:a pcm_dvd -sample_fmt s32 -ar 48000 "
                                      "-ac 2 -f vob", 3, 48000, 0, 24, 2};
    for (int bits : {16, 20, 24}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        auto path = MakeMux(bits == 16 ? kMuxes[2] : deep);
        auto pcmPath = path;
        pcmPath += ".pcm";
        MakeWithFfmpeg("-i '" + path.string() + "' -map 0:a -f s16le", pcmPath);
        auto expectedBytes = ReadFileBytes(pcmPath);
        ASSERT_GT(expectedBytes.size(), 4000u);
        auto stream = ReadFileBytes(path);
        if (bits == 20)
            stream = LpcmTo20Bits(stream);
        ASSERT_FALSE(stream.empty());

        CMemoryInput input(stream);
        CMpegDemuxer demuxer(&input);
        CMpegVideoDecoder decoder(&demuxer);
        int type = 0, rate = 0, layer = 0, depth = 0, channels = 0;
        ASSERT_EQ(demuxer.GetAudioInfo(&type, &rate, &layer, &depth, &channels), 0);
        EXPECT_EQ(type, 3);
        EXPECT_EQ(depth, bits);
        demuxer.SetPosition(0);
        decoder.ResetBitReader();
        decoder.AllocateFrameBuffers(0, 3, decoder.Width());
        const int portion = 1920; // one 25 fps frame of 48 kHz stereo, in samples
        demuxer.SetAudioOutput(portion, 2);
        demuxer.SetSkipAudio(false);
        std::vector<int16_t> got;
        std::vector<int16_t> chunk(portion);
        int pictures = 0;
        while (decoder.NextPicture(0, false)) {
            decoder.DecodePicture();
            ++pictures;
            try {
                demuxer.DecodeAudioAhead();
            } catch (...) {
                // the end of the file: what was decoded stays buffered
            }
            while (demuxer.TakePcm(chunk.data()) == 0)
                got.insert(got.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(pictures, 12);
        ASSERT_GT(got.size(), 1000u);
        const size_t n = std::min(got.size(), expectedBytes.size() / 2);
        for (size_t i = 0; i < n; ++i) {
            int16_t expected = static_cast<int16_t>(expectedBytes[2 * i] | (expectedBytes[2 * i + 1] << 8));
            ASSERT_EQ(got[i], expected) << "sample " << i;
        }
    }
}

// Plays a program stream as the reader does (video picture by picture, audio decoded ahead and
// taken in portions) and answers all PCM taken.
std::vector<int16_t> PlayAudio(const std::vector<uint8_t>& bytes, int portion, int* pictures)
{
    CMemoryInput input(bytes);
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    decoder.AllocateFrameBuffers(3, 3, 0);
    demuxer.SetAudioOutput(portion, 2);
    std::vector<int16_t> got, chunk(portion);
    *pictures = 0;
    while (decoder.NextPicture(0, false)) {
        decoder.DecodePicture();
        ++*pictures;
        try {
            demuxer.DecodeAudioAhead();
        } catch (...) {
            // the end of the file: what was decoded stays buffered
        }
        while (demuxer.TakePcm(chunk.data()) == 0)
            got.insert(got.end(), chunk.begin(), chunk.end());
    }
    return got;
}

TEST(MpegDemuxer, CompressedAudioIsDecodedOnceAndInOrder)
{
    // MPEG audio and AC-3 packets reach the audio decoder exactly once, in stream order: the PCM
    // taken equals the PCM of the audio elementary stream decoded in one piece.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    for (int which : {0, 1}) {
        const SMuxCase& c = kMuxes[which];
        SCOPED_TRACE(c.name);
        auto path = MakeMux(c);
        auto esPath = path;
        esPath += which == 0 ? ".mp2" : ".ac3";
        MakeWithFfmpeg("-i '" + path.string() + "' -map 0:a -c copy -f " + (which == 0 ? "mp2" : "ac3"), esPath);
        auto es = ReadFileBytes(esPath);
        CMpegAudioDecoder reference(which == 0 ? CMpegAudioDecoder::kMpegAudio : CMpegAudioDecoder::kAc3);
        std::vector<uint8_t> pcm(es.size() * 128 + 65536);
        int bytes = reference.Decode(es.data(), static_cast<int>(es.size()), pcm.data(), static_cast<int>(pcm.size()));
        ASSERT_GT(bytes, 0);

        int pictures = 0;
        const int portion = 1920;
        auto got = PlayAudio(ReadFileBytes(path), portion, &pictures);
        EXPECT_EQ(pictures, 12);
        ASSERT_GT(got.size(), 0u);
        // Whole portions only: the tail shorter than a portion stays buffered.
        EXPECT_GE(got.size() + portion, static_cast<size_t>(bytes / 2));
        ASSERT_LE(got.size(), static_cast<size_t>(bytes / 2));
        EXPECT_EQ(std::memcmp(got.data(), pcm.data(), got.size() * 2), 0);
    }
}

// A minimal program stream built by hand: pack header, then the given packets.
std::vector<uint8_t> Pack()
{
    return {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
}

std::vector<uint8_t> Packet(uint8_t id, std::vector<uint8_t> header, const std::vector<uint8_t>& payload,
                            int lengthOverride = -1)
{
    std::vector<uint8_t> p{0x00, 0x00, 0x01, id};
    int length = static_cast<int>(header.size() + payload.size());
    if (lengthOverride >= 0)
        length = lengthOverride;
    p.push_back(static_cast<uint8_t>(length >> 8));
    p.push_back(static_cast<uint8_t>(length));
    p.insert(p.end(), header.begin(), header.end());
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

uint32_t ReadWord(CMpegDemuxer& d)
{
    return d.ReadUInt32();
}

TEST(MpegDemuxer, VideoPayloadSkipsAudioBadHeadersAndOversizeLengths)
{
    // Only video payload reaches the decoder: audio, navigation and unknown packets are passed over,
    // a header longer than its packet skips the packet, an oversize length is not entered, and a
    // start code split across two packets is still found.
    std::vector<uint8_t> file = Pack();
    auto add = [&](const std::vector<uint8_t>& p) { file.insert(file.end(), p.begin(), p.end()); };
    const std::vector<uint8_t> mpeg2Header{0x80, 0x00, 0x00};
    add(Packet(0xE0, mpeg2Header, {0x11, 0x22, 0x00, 0x00}));
    add(Packet(0xBD, {0x80, 0x00, 0x00}, {0x81, 1, 2, 3, 4}));       // private stream 1, substream 0x81
    add(Packet(0xBF, {}, {9, 9, 9}));                               // navigation
    add(Packet(0xE0, {0x80, 0x00, 0x40}, {0x55, 0x55}));           // header data longer than the packet
    add(Packet(0xC0, {0x0F}, {0xFF, 0xFD, 0x00, 0x00}));           // MPEG-1 audio packet
    add(Packet(0xE0, {0x0F}, {0x01, 0xB8, 0x33, 0x44}));           // MPEG-1 header, code completes here
    add(Packet(0xE0, mpeg2Header, {0x12, 0x34, 0x56, 0x78}, 40000)); // oversize: scanned inside
    CMemoryInput input(file);
    CMpegDemuxer demuxer(&input);
    demuxer.SetSkipAudio(true);
    demuxer.EnablePacketMode();
    demuxer.Restart(-1);
    EXPECT_EQ(ReadWord(demuxer), 0x11220000u);
    EXPECT_EQ(ReadWord(demuxer), 0x01B83344u);
    EXPECT_TRUE(demuxer.NavigationPacketsSeen());

    // The same search through FindStartCode with the split code.
    CMemoryInput input2(file);
    CMpegDemuxer demuxer2(&input2);
    demuxer2.SetSkipAudio(true);
    demuxer2.EnablePacketMode();
    demuxer2.Restart(-1);
    ASSERT_EQ(demuxer2.FindStartCode(0x000001B8, 0xFFFFFF), 1);
    // 33 44 are the last video bytes (the oversize packet was not entered); sequence end codes follow.
    EXPECT_EQ(ReadWord(demuxer2), 0x33440000u);
    EXPECT_EQ(ReadWord(demuxer2), 0x01B70000u);
}

TEST(MpegDemuxer, ReadsThroughTheProgramsByteStreams)
{
    // The reader hands the demultiplexer its byte stream; a stream in memory decodes like a file.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto bytes = ReadFileBytes(MakeMux(kMuxes[0]));
    CMemoryStream stream(bytes.data(), static_cast<int>(bytes.size()));
    CMpegDemuxer demuxer(&stream);
    CMpegVideoDecoder decoder(&demuxer);
    decoder.AllocateFrameBuffers(2, 3, 0);
    int pictures = 0;
    while (decoder.NextPicture(0, false)) {
        decoder.DecodePicture();
        ++pictures;
    }
    EXPECT_EQ(pictures, 12);
    EXPECT_EQ(decoder.Width(), 176);
}

TEST(MpegDemuxer, ShortFilesArePaddedWithSequenceEndCodes)
{
    // A file shorter than a block reads on as 00 00 01 B7 after zero bytes up to a multiple of four;
    // then the end of the data raises.
    CMemoryInput input({0xAA, 0xBB, 0xCC, 0xDD, 0xEE});
    CMpegDemuxer demuxer(&input);
    demuxer.Restart(-1);
    EXPECT_EQ(demuxer.ReadUInt32(), 0xAABBCCDDu);
    EXPECT_EQ(demuxer.ReadUInt32(), 0xEE000000u);
    EXPECT_EQ(demuxer.ReadUInt32(), 0x000001B7u);
    EXPECT_EQ(demuxer.Tell(), 12);
    bool ended = false;
    try {
        for (int i = 0; i < CMpegDemuxer::kBlockSize; ++i)
            demuxer.ReadUInt32();
    } catch (...) {
        ended = true;
    }
    EXPECT_TRUE(ended);
}

TEST(MpegDemuxer, TimeCodes)
{
    // GOP time codes convert to milliseconds and back in the GOP word layout.
    int h, m, s, p;
    uint32_t word = CMpegDemuxer::MsToTimeCode(3723500, 25600);
    CMpegDemuxer::SplitTimeCode(word, &h, &m, &s, &p);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(p, 12);
    EXPECT_EQ(CMpegDemuxer::TimeCodeToMs(1, 2, 3, 12, 25600), 3723480);
    EXPECT_EQ(CMpegDemuxer::TimeCodeToMs(0, 0, 1, 15, 30689), 1000 + 15 * 1024000 / 30689);
    EXPECT_EQ(CMpegDemuxer::TimeCodeToMs(0, 0, 0, 5, 0), 5000); // a rate of 0 reads as one per second
}

constexpr int64_t kSparseSize = (5LL << 30) + 123;

// A 5 GiB input of 0xFF bytes that exists only as a size.
class CSparseInput : public IMpegInput
{
public:
    int64_t Read(void* buffer, int64_t count) override
    {
        int64_t n = std::min<int64_t>(count, kSparseSize - m_pos);
        std::memset(buffer, 0xFF, static_cast<size_t>(std::max<int64_t>(n, 0)));
        m_pos += std::max<int64_t>(n, 0);
        return std::max<int64_t>(n, 0);
    }
    int64_t Seek(int64_t p) override { return m_pos = p; }
    int64_t Tell() override { return m_pos; }
    int64_t GetSize() override { return kSparseSize; }
    int64_t m_pos = 0;
};

// The start codes a plain byte-by-byte scan of `bytes` finds, a search at a time: forward each
// with the position after it, backward (from the end) each with the position of its first byte.
// Each search starts with an empty window, so a code's value byte never begins the next code.
std::vector<std::pair<uint32_t, int64_t>> PlainStartCodes(const std::vector<uint8_t>& bytes, bool backward = false)
{
    std::vector<std::pair<uint32_t, int64_t>> codes;
    uint32_t window = 0xFFFFFFFF;
    const auto n = static_cast<int64_t>(bytes.size());
    for (int64_t k = 0; k < n; ++k) {
        const int64_t i = backward ? n - 1 - k : k;
        window = backward ? (window >> 8) | (static_cast<uint32_t>(bytes[i]) << 24) : (window << 8) | bytes[i];
        if ((window & 0xFFFFFF00) == 0x00000100) {
            codes.emplace_back(window, backward ? i : i + 1);
            window = 0xFFFFFFFF;
        }
    }
    return codes;
}

TEST(MpegDemuxer, StartCodeSearchesFindWhatAPlainScanFinds)
{
    // Codes at the file's start, back to back, after extra zeros, and astride every block
    // boundary (the code's bytes split 1+3, 2+2 and 3+1, and a code ending on a block's last byte),
    // between bytes that hold many 01s and 00s that start no code; searched forward from the start
    // and backward from the end.
    const int64_t block = CMpegDemuxer::kBlockSize;
    std::vector<uint8_t> bytes(5 * block + 100);
    uint32_t seed = 12345;
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = (seed >> 16) % 8;
        b = r == 0 ? 0x00 : r == 1 ? 0x01 : static_cast<uint8_t>(0x02 + (seed >> 8) % 0xB0);
    }
    auto plant = [&](int64_t at, uint8_t value) {
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = 1;
        bytes[at + 3] = value;
    };
    plant(0, 0xB3);
    plant(4, 0xB5);
    plant(100, 0x00);
    bytes[99] = 0;
    for (int k = 1; k <= 4; ++k)
        plant(k * block - k, static_cast<uint8_t>(0x10 + k));
    plant(5 * block + 60, 0xB8);
    // The data ends on no part of a code, so what follows is the padding's own.
    std::fill(bytes.end() - 4, bytes.end(), 0x55);

    const auto forward = PlainStartCodes(bytes);
    ASSERT_GT(forward.size(), 100u);
    CMemoryInput input(bytes);
    CMpegDemuxer demuxer(&input);
    ASSERT_TRUE(demuxer.Seek(0, false, 0));
    std::vector<std::pair<uint32_t, int64_t>> found;
    while (found.size() < forward.size()) {
        const uint32_t code = demuxer.FindStartCodeRaw(0);
        found.emplace_back(code, demuxer.Tell());
    }
    EXPECT_EQ(found, forward);
    // Past the data the padding's sequence end code answers.
    EXPECT_EQ(demuxer.FindStartCodeRaw(0), 0x000001B7u);

    const auto backward = PlainStartCodes(bytes, true);
    ASSERT_TRUE(demuxer.Seek(static_cast<int64_t>(bytes.size()) - 1, false, 0));
    demuxer.ReadByte(); // the position at the end of the data
    found.clear();
    try {
        for (;;) {
            const uint32_t code = demuxer.FindStartCodeRaw(0x08);
            found.emplace_back(code, demuxer.Tell());
        }
    } catch (...) {
    }
    EXPECT_EQ(found, backward);
}

TEST(MpegDemuxer, StartCodeSearchesInAProgramStreamSeeOnlyVideoPayload)
{
    // The codes found in a program stream with audio are those of its video payload read a byte at
    // a time, in order, however its packets and blocks cut them; and backward from the last of them
    // the same codes in the reverse order.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto path = TestFolder("codes") / "codes.vob";
    ASSERT_TRUE(MakeWithFfmpeg("-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=sample_rate=48000 "
                               "-c:a mp2 -shortest -frames:v 40 -c:v mpeg2video -g 12 -bf 2 -q:v 2 -f vob",
                               path));
    const auto file = ReadFileBytes(path);
    ASSERT_GT(file.size(), static_cast<size_t>(3 * CMpegDemuxer::kBlockSize));
    auto open = [](CMemoryInput& input) {
        auto demuxer = std::make_unique<CMpegDemuxer>(&input);
        CMpegVideoDecoder decoder(demuxer.get()); // finds packet mode
        demuxer->SetSkipAudio(true);
        demuxer->SetVideoOnlyRawReading(true);
        demuxer->Seek(0, false, 0);
        return demuxer;
    };
    CMemoryInput plainInput(file);
    auto plain = open(plainInput);
    std::vector<uint8_t> payload;
    try {
        for (;;) {
            uint8_t b = 0;
            plain->ReadByteChecked(&b, true);
            payload.push_back(b);
        }
    } catch (...) {
    }
    std::vector<uint32_t> expected;
    for (const auto& [code, at] : PlainStartCodes(payload))
        expected.push_back(code);
    ASSERT_GT(expected.size(), 80u);

    CMemoryInput input(file);
    auto demuxer = open(input);
    std::vector<uint32_t> found;
    try {
        while (found.size() < expected.size())
            found.push_back(demuxer->FindStartCodeRaw(0));
    } catch (...) {
    }
    EXPECT_EQ(found, expected);

    std::vector<uint32_t> back;
    try {
        while (back.size() < expected.size())
            back.push_back(demuxer->FindStartCodeRaw(0x08));
    } catch (...) {
    }
    EXPECT_EQ(back, std::vector<uint32_t>(expected.rbegin(), expected.rend()));
}

TEST(MpegDemuxer, PositionsBeyondFourGigabytesStay64Bit)
{
    // File positions are 64-bit: a block read past 4 GiB reports its true offset.
    CSparseInput input;
    CMpegDemuxer demuxer(&input);
    const int64_t target = (4LL << 30) + 1000;
    ASSERT_TRUE(demuxer.Seek(target, true, 0));
    EXPECT_EQ(demuxer.Tell(), target);
    demuxer.ReadByte();
    EXPECT_EQ(demuxer.Tell(), target + 1);
    EXPECT_FALSE(demuxer.Seek(kSparseSize, true, 0));
}

} // namespace

namespace {

struct SRawCase
{
    const char* name;
    bool programStream;
};
// Test names and listings show the case by name, not as the bytes of its pointers.
void PrintTo(const SRawCase& c, std::ostream* out) { *out << c.name; }

class MpegRawReading : public ::testing::TestWithParam<SRawCase>
{
};

TEST_P(MpegRawReading, TimeCodesAndPictureSearches)
{
    // The reader's seek helpers on an elementary and a program stream of 14 pictures in two GOPs:
    // first and last GOP time codes, the pictures after the last GOP, time-code seeks and
    // picture searches in both directions.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const bool ps = GetParam().programStream;
    auto path = TestFolder("raw") / (ps ? "raw.vob" : "raw.m2v");
    MakeWithFfmpeg(std::string("-f lavfi -i testsrc2=size=176x144:rate=25 ")
                       + (ps ? "-f lavfi -i sine=sample_rate=48000 -c:a mp2 -shortest " : "")
                       + "-frames:v 14 -c:v mpeg2video -g 9 -bf 2 -q:v 3 -f " + (ps ? "vob" : "mpeg2video"),
                   path);
    CMemoryInput input(ReadFileBytes(path));
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer); // finds the sequence header, and packet mode for the program stream
    ASSERT_EQ(decoder.IsProgramStream(), ps);

    EXPECT_EQ(demuxer.GetFirstTimeCode(), 0u);
    int halves = 0;
    uint32_t last = demuxer.GetLastTimeCode(&halves);
    int h, m, s, p;
    CMpegDemuxer::SplitTimeCode(last, &h, &m, &s, &p);
    // The last GOP's time code and the pictures shown after it (in half frames) reach the end.
    EXPECT_EQ(h * 3600 + m * 60 + s, 0);
    EXPECT_EQ(p + halves / 2, 14);
    EXPECT_EQ(p, 7) << "the last GOP, found back from the end of the file";

    // A target inside the second GOP's span from the start finds the second GOP.
    EXPECT_EQ(demuxer.SeekTimeCode(0, CMpegDemuxer::MsToTimeCode(200, 25600)), 1);
    const int64_t afterSecondGop = demuxer.Tell();
    EXPECT_GT(afterSecondGop, 0);
    // Past the last GOP nothing is found.
    EXPECT_EQ(demuxer.SeekTimeCode(0, CMpegDemuxer::MsToTimeCode(1000, 25600)), 0);

    // Forward searches for I pictures find the two GOPs' I pictures, then the end.
    demuxer.Seek(0, false, 0);
    int found = 0;
    for (int i = 0; i < 5; ++i) {
        int flags = 0x01;
        if (!demuxer.SearchPicture(&flags))
            break;
        EXPECT_EQ(flags >> 16, 1);
        ++found;
        uint8_t b;
        demuxer.ReadByteChecked(&b, true); // step past this start code
    }
    EXPECT_EQ(found, 2);

    // Backward from the end: the last picture start code is a P or B picture of the second GOP.
    demuxer.Seek(afterSecondGop, false, 0);
    int flags = 0x08 | 0x01;
    ASSERT_EQ(demuxer.SearchPicture(&flags), 1);
    EXPECT_EQ(flags >> 16, 1);
    EXPECT_LT(demuxer.Tell(), afterSecondGop);
}

INSTANTIATE_TEST_SUITE_P(Streams, MpegRawReading,
                         ::testing::Values(SRawCase{"elementary", false}, SRawCase{"program", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Counts the demuxer's calls on its input and gives up past a limit: a search that runs round in
// circles fails the test instead of hanging it.
class CBoundedInput : public CMemoryInput
{
public:
    CBoundedInput(std::vector<uint8_t> bytes, int64_t limit) : CMemoryInput(std::move(bytes)), m_limit(limit) {}
    int64_t Read(void* buffer, int64_t count) override { return Count(), CMemoryInput::Read(buffer, count); }
    int64_t Seek(int64_t position) override { return Count(), CMemoryInput::Seek(position); }
    int64_t GetSize() override { return Count(), CMemoryInput::GetSize(); }
    int64_t Calls() const { return m_calls; }

private:
    void Count()
    {
        if (++m_calls > m_limit)
            throw std::runtime_error("too many calls");
    }
    int64_t m_limit;
    int64_t m_calls = 0;
};

// Where the last GOP header lies, read from the bytes themselves.
// Where the file's last GOP header starts. In a program stream the video's bytes are gathered from
// its packets first, each with its place in the file: a start code may be cut by a packet's header.
int64_t LastGopHeader(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> video;
    std::vector<int64_t> at;
    const auto code = [&](std::size_t i) {
        return i + 3 < bytes.size() && bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 ? int{bytes[i + 3]} : -1;
    };
    if (code(0) == 0xBA) {
        for (std::size_t i = 0; i + 6 <= bytes.size();) {
            const int id = code(i);
            if (id == 0xBA) {
                i += (bytes[i + 4] & 0xC0) == 0x40 ? 14 + (i + 13 < bytes.size() ? bytes[i + 13] & 7 : 0) : 12;
            } else if (id >= 0xBB) {
                const std::size_t length = std::size_t{bytes[i + 4]} << 8 | bytes[i + 5];
                const std::size_t end = std::min(bytes.size(), i + 6 + length);
                if (id == 0xE0 && i + 9 <= end) {
                    for (std::size_t k = i + 9 + bytes[i + 8]; k < end; ++k) {
                        video.push_back(bytes[k]);
                        at.push_back(static_cast<int64_t>(k));
                    }
                }
                i = end;
            } else {
                break; // the program end code, or no packet
            }
        }
    } else {
        video = bytes;
        for (std::size_t k = 0; k < bytes.size(); ++k)
            at.push_back(static_cast<int64_t>(k));
    }
    static const uint8_t gop[4] = {0, 0, 1, 0xB8};
    auto found = std::find_end(video.begin(), video.end(), std::begin(gop), std::end(gop));
    return found == video.end() ? -1 : at[static_cast<std::size_t>(found - video.begin())];
}

} // namespace

TEST(MpegDemuxer, LastGopSearchEndsOnDamagedPackets)
{
    // Program streams whose damaged packet headers sent the backward search for the last GOP round
    // in circles (an fstat and a block read per step, for minutes): measuring them ends after a few
    // thousand calls on the input, with a GOP of the file or none.
    for (const char* name : {"circular-packets-vob.mpg", "circular-packets-system.mpg"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadFileBytes(std::string(TAVELOR_FIXTURES) + "/mpeg/fuzz-demuxer/" + name);
        ASSERT_FALSE(bytes.empty());
        CBoundedInput input(bytes, 200000);
        CMpegDemuxer demuxer(&input);
        CMpegVideoDecoder decoder(&demuxer);
        ASSERT_TRUE(decoder.IsProgramStream());
        demuxer.SetSkipAudio(true);
        demuxer.SetVideoOnlyRawReading(true);
        int halves = 0;
        int64_t position = -1;
        demuxer.GetLastTimeCode(&halves, &position, 1);
        EXPECT_LT(input.Calls(), 20000);
        if (position >= 0) {
            ASSERT_LE(position + 4, static_cast<int64_t>(bytes.size()));
            EXPECT_TRUE(std::equal(bytes.begin() + position, bytes.begin() + position + 4,
                                   std::vector<uint8_t>{0, 0, 1, 0xB8}.begin()));
        }
        MeasureMpegTimeline(demuxer, decoder);
        EXPECT_LT(input.Calls(), 200000);
    }
}

TEST(MpegDemuxer, LastGopFoundOnBothSidesOfTheBackwardReach)
{
    // The backward search reaches 1 MiB back from the end: a last GOP inside that finds it as
    // before, and one further back (a long GOP of large pictures) is found by reading forward.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct SCase
    {
        const char* name;
        const char* arguments;
        bool beyondReach;
    };
    const SCase cases[] = {
        {"near.vob", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 50 -c:v mpeg2video -g 12 -q:v 4 -f vob", false},
        {"far.m2v", "-f lavfi -i 'nullsrc=size=352x288:rate=25,geq=random(1)*255:128:128' -frames:v 45 -c:v mpeg2video -g 30 -q:v 1 -f mpeg2video", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = TestFolder("lastgop") / c.name;
        ASSERT_TRUE(MakeWithFfmpeg(c.arguments, path));
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        const int64_t expected = LastGopHeader(bytes);
        ASSERT_GT(expected, 0);
        EXPECT_EQ(static_cast<int64_t>(bytes.size()) - expected > 0x100000, c.beyondReach);
        CMemoryInput input(bytes);
        CMpegDemuxer demuxer(&input);
        CMpegVideoDecoder decoder(&demuxer);
        demuxer.SetSkipAudio(true);
        demuxer.SetVideoOnlyRawReading(decoder.IsProgramStream());
        int halves = 0;
        int64_t position = -1;
        const uint32_t timeCode = demuxer.GetLastTimeCode(&halves, &position, 1);
        EXPECT_EQ(position, expected);
        int h, m, s, p;
        CMpegDemuxer::SplitTimeCode(timeCode, &h, &m, &s, &p);
        // The pictures from the last GOP on, in half frames, reach the last of the file's frames.
        const int frames = c.beyondReach ? 45 : 50;
        EXPECT_EQ(s * 25 + p + halves / 2, frames);
    }
}
