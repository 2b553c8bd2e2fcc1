#include "Main/media/demux/MpegStreamParser.h"
#include "tests/media/demux/MpegStreamBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::size_t kReadBuffer = 2097152;

struct SUnits
{
    HRESULT result = S_OK;
    std::vector<Bytes> pictures;
    std::vector<Bytes> audio;
};

// Every unit the parser delivers for the range, up to a call limit that an endless loop would hit.
SUnits ReadAll(CMpegStreamParser& parser)
{
    SUnits units;
    Bytes picture(CMpegStreamParser::kUnitBufferBytes), audio(CMpegStreamParser::kUnitBufferBytes);
    for (int calls = 0; calls < 100000; ++calls) {
        std::size_t pictureBytes = 0, audioBytes = 0;
        units.result = parser.ReadFrameData(picture.data(), audio.data(), &pictureBytes, &audioBytes);
        if (units.result != S_OK || (pictureBytes == 0 && audioBytes == 0))
            return units;
        if (pictureBytes)
            units.pictures.emplace_back(picture.begin(), picture.begin() + pictureBytes);
        if (audioBytes)
            units.audio.emplace_back(audio.begin(), audio.begin() + audioBytes);
    }
    ADD_FAILURE() << "the parser never ended the range";
    return units;
}

class MpegStreamParserTest : public ::testing::Test
{
protected:
    // Opens the bytes as a file of the given kind, lasting durationMs.
    HRESULT OpenBytes(const Bytes& bytes, bool programStream, std::int64_t durationMs = 10000)
    {
        const std::string path = m_folder.Path("stream.mpg");
        m_folder.Put("stream.mpg", std::string(bytes.begin(), bytes.end()));
        return m_parser.Open(path.c_str(), 25.0, durationMs, programStream, kReadBuffer);
    }

    CTempFolder m_folder;
    CMpegStreamParser m_parser;
};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        PutBytes(out, p);
    return out;
}

} // namespace

// The GOP time code fields and the frame rate give the time.
TEST(MpegStreamParserTables, GopTimeToMs)
{
    struct SCase { const char* name; int h, m, s, p; double rate; std::int64_t ms; };
    const SCase cases[] = {
        {"zero", 0, 0, 0, 0, 25.0, 0},
        {"pictures at 25", 0, 0, 1, 12, 25.0, 1480},
        {"pictures at 29.97", 0, 0, 0, 15, 29.97, 500},
        {"ten hours", 10, 0, 0, 0, 25.0, 36000000},
        {"largest fields", 23, 59, 59, 24, 25.0, 86399960},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes gop = GopHeader(c.h, c.m, c.s, c.p);
        const std::uint32_t bits = (std::uint32_t(gop[4]) << 24) | (gop[5] << 16) | (gop[6] << 8) | gop[7];
        folder.Put("es.m1v", std::string(gop.begin(), gop.end()) + std::string(4, '\0'));
        CMpegStreamParser parser;
        ASSERT_EQ(parser.Open(folder.Path("es.m1v").c_str(), c.rate, 1000, false, kReadBuffer), S_OK);
        EXPECT_EQ(parser.GopTimeToMs(bits), c.ms);
        // The drop-frame flag is ignored.
        EXPECT_EQ(parser.GopTimeToMs(bits | 0x80000000u), c.ms);
    }
}

// At the NTSC rates a time code counts 30 (60) pictures a second, its drop-frame numbering
// skipping two (four) picture numbers a minute but every tenth: the time is the picture's own.
TEST(MpegStreamParserTables, GopTimeToMsAtNtscRates)
{
    struct SCase { const char* name; int h, m, s, p; bool drop; double rate; std::int64_t ms; };
    const SCase cases[] = {
        {"picture 54", 0, 0, 1, 24, false, 30000.0 / 1001, 1801},          // 54 x 1001 / 30
        {"a minute counted", 0, 1, 0, 0, false, 30000.0 / 1001, 60060},     // 1800 pictures
        {"a minute dropped", 0, 1, 0, 2, true, 30000.0 / 1001, 60060},      // 1800 pictures
        {"ten minutes dropped", 0, 10, 0, 0, true, 30000.0 / 1001, 599999}, // 17982 pictures
        {"an hour dropped", 1, 0, 0, 0, true, 30000.0 / 1001, 3599996},     // 107892 pictures
        {"a minute at 59.94", 0, 1, 0, 4, true, 60000.0 / 1001, 60060},     // 3600 pictures
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes gop = GopHeader(c.h, c.m, c.s, c.p);
        const std::uint32_t bits = (std::uint32_t(gop[4]) << 24) | (gop[5] << 16) | (gop[6] << 8) | gop[7];
        folder.Put("es.m1v", std::string(gop.begin(), gop.end()) + std::string(4, '\0'));
        CMpegStreamParser parser;
        ASSERT_EQ(parser.Open(folder.Path("es.m1v").c_str(), c.rate, 1000, false, kReadBuffer), S_OK);
        EXPECT_EQ(parser.GopTimeToMs(c.drop ? bits | 0x80000000u : bits), c.ms);
    }
}

// Frame lengths of the layer I and II headers, and no length for what cannot be measured.
TEST(MpegStreamParserTables, AudioFrameBytes)
{
    struct SCase { const char* name; std::uint32_t header; bool known; std::uint32_t bytes; };
    const SCase cases[] = {
        {"layer II 128k 48k", 0xFFFD8404, true, 384},
        {"layer II 192k 44.1k", 0xFFFDA000, true, 626},
        {"layer II 192k 44.1k padded", 0xFFFDA200, true, 627},
        {"layer II 384k 32k", 0xFFFDE800, true, 1728},
        {"layer II 384k 32k padded", 0xFFFDEA00, true, 1729},
        {"layer I 448k 32k", 0xFFFFE800, true, 672},
        {"layer I 32k 44.1k padded", 0xFFFF1200, true, 36},
        {"layer III", 0xFFFB9000, false, 0},
        {"half-rate extension", 0xFFF58400, false, 0},
        {"free format", 0xFFFD0400, false, 0},
        {"bad bit rate", 0xFFFDF400, false, 0},
        {"reserved sampling rate", 0xFFFD8C00, false, 0},
        {"no sync", 0xFFED8404, false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t bytes = 0;
        EXPECT_EQ(CMpegStreamParser::GetAudioFrameBytes(c.header, &bytes), c.known);
        if (c.known) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

// Open refuses a zero frame rate, a missing file and a file without a GOP header.
TEST_F(MpegStreamParserTest, OpenFailures)
{
    EXPECT_EQ(m_parser.Open(m_folder.Path("none.mpg").c_str(), 0.0, 1000, true, kReadBuffer), E_INVALIDARG);
    EXPECT_EQ(m_parser.Open(m_folder.Path("none.mpg").c_str(), 25.0, 1000, true, kReadBuffer), E_FAIL);
    EXPECT_EQ(OpenBytes(Concat({SequenceHeader(), Picture(1, 0, 100)}), false), E_FAIL);
    EXPECT_EQ(OpenBytes(Bytes{}, true), E_FAIL);
    // A video packet whose header neither system layer allows.
    Bytes bad = Concat({PackHeader(), {0, 0, 1, 0xE0, 0, 4, 0xC5, 0, 0, 0}, GopHeader(0, 0, 0, 0)});
    EXPECT_EQ(OpenBytes(bad, true), E_FAIL);
    m_parser.Close();
    m_parser.Close();
}

// A picture whose start code is split over two video packets is cut at the right byte; the
// sequence and GOP headers and sequence extensions before a picture are left out of it; a D
// picture takes no place in the range; the audio frames arrive whole, also across packets.
TEST_F(MpegStreamParserTest, ProgramStreamUnits)
{
    const Bytes i0 = Picture(1, 0, 300, 0x11);
    const Bytes p1 = Picture(2, 1, 200, 0x22);
    const Bytes d2 = Picture(4, 2, 50, 0x33);
    const Bytes b3 = Picture(3, 3, 150, 0x44);
    const Bytes sequenceExtension = {0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01};
    Bytes video = Concat({SequenceHeader(), sequenceExtension, GopHeader(0, 0, 0, 0), i0, p1, d2, b3});
    // Split 00 00 | 01 00 of the P picture's start code.
    const std::size_t split = SequenceHeader().size() + sequenceExtension.size() + 8 + i0.size() + 2;
    const Bytes a0 = AudioFrame(0xA0), a1 = AudioFrame(0xA1);
    const Bytes audio = Concat({a0, a1});
    const Bytes stream = ProgramStream({
        {0xE0, Bytes(video.begin(), video.begin() + split)},
        {0xC0, Bytes(audio.begin(), audio.begin() + 500)},
        {0xE0, Bytes(video.begin() + split, video.end())},
        {0xC0, Bytes(audio.begin() + 500, audio.end())},
    });
    ASSERT_EQ(OpenBytes(stream, true), S_OK);
    ASSERT_EQ(m_parser.SetPosition(0, 0, 120), S_OK); // three pictures at 25 per second
    const SUnits units = ReadAll(m_parser);
    EXPECT_EQ(units.result, S_OK);
    ASSERT_EQ(units.pictures.size(), 3u);
    EXPECT_EQ(units.pictures[0], i0);
    EXPECT_EQ(units.pictures[1], p1);
    EXPECT_EQ(units.pictures[2], b3);
    ASSERT_EQ(units.audio.size(), 2u);
    EXPECT_EQ(units.audio[0], a0);
    EXPECT_EQ(units.audio[1], a1);
}

// Bytes of the previous GOP in the packet at the position are not delivered as pictures.
TEST_F(MpegStreamParserTest, RangeStartsAtTheGop)
{
    const Bytes tail = Picture(3, 11, 80, 0x55);
    const Bytes i0 = Picture(1, 0, 100, 0x66);
    const Bytes stream = ProgramStream({{0xE0, Concat({Bytes(tail.begin() + 5, tail.end()), tail, SequenceHeader(),
                                                      GopHeader(0, 0, 0, 0), i0})}});
    ASSERT_EQ(OpenBytes(stream, true), S_OK);
    ASSERT_EQ(m_parser.SetPosition(0, 0, 40), S_OK);
    const SUnits units = ReadAll(m_parser);
    ASSERT_EQ(units.pictures.size(), 1u);
    EXPECT_EQ(units.pictures[0], i0);
}

// A picture too large to gather is dropped whole and the next one arrives intact; audio headers
// that give no length (layer III) are passed over without stalling.
TEST_F(MpegStreamParserTest, OverSizedPictureAndUnmeasurableAudio)
{
    const Bytes huge = Picture(1, 0, 300000, 0x77);
    const Bytes p1 = Picture(2, 1, 100, 0x78);
    Bytes video = Concat({SequenceHeader(), GopHeader(0, 0, 0, 0), huge, p1, SequenceHeader()});
    Bytes layer3 = {0xFF, 0xFB, 0x90, 0x00};
    layer3.insert(layer3.end(), 400, 0);
    std::vector<std::pair<int, Bytes>> packets;
    packets.push_back({0xC0, layer3});
    for (std::size_t at = 0; at < video.size(); at += 60000)
        packets.push_back({0xE0, Bytes(video.begin() + at, video.begin() + std::min(video.size(), at + 60000))});
    packets.push_back({0xC0, AudioFrame(0xA5)});
    ASSERT_EQ(OpenBytes(ProgramStream(packets), true), S_OK);
    ASSERT_EQ(m_parser.SetPosition(0, 0, 1000), S_OK);
    const SUnits units = ReadAll(m_parser);
    EXPECT_EQ(units.result, S_OK);
    ASSERT_EQ(units.pictures.size(), 1u);
    EXPECT_EQ(units.pictures[0], p1);
    ASSERT_EQ(units.audio.size(), 1u);
    EXPECT_EQ(units.audio[0], AudioFrame(0xA5));
}

// The range's length gives the picture count (rounded), checked against the duration and file.

// The sound of a range's pictures multiplexed a second after them still comes with them; sound
// that only resumes seconds later (a stream whose sound pauses or stops) is not taken for theirs,
// and the pictures between are not all read to find it.
TEST_F(MpegStreamParserTest, SoundAfterTheRangeIsLookedForOnlyNearIt)
{
    for (const int between : {25, 200}) {
        SCOPED_TRACE(std::to_string(between) + " pictures between");
        Bytes range = Concat({SequenceHeader(), GopHeader(0, 0, 0, 0)});
        for (int i = 0; i < 3; ++i)
            PutBytes(range, Picture(i == 0 ? 1 : 2, i, 40, static_cast<std::uint8_t>(0x10 + i)));
        Bytes after;
        for (int i = 0; i < between; ++i)
            PutBytes(after, Picture(2, 3 + i, 40));
        // Five frames of 24 ms: the range's 120 ms.
        const std::vector<std::pair<int, Bytes>> packets = {
            {0xE0, range}, {0xC0, AudioFrame(0xA0)}, {0xE0, after},
            {0xC0, Concat({AudioFrame(0xA1), AudioFrame(0xA2), AudioFrame(0xA3), AudioFrame(0xA4)})},
            {0xE0, Concat({Picture(1, 0, 40), SequenceHeader()})}};
        ASSERT_EQ(OpenBytes(ProgramStream(packets), true), S_OK);
        ASSERT_EQ(m_parser.SetPosition(0, 0, 120), S_OK);
        const SUnits units = ReadAll(m_parser);
        EXPECT_EQ(units.result, S_OK);
        ASSERT_EQ(units.pictures.size(), 3u);
        EXPECT_EQ(units.pictures[2], Picture(2, 2, 40, 0x12));
        ASSERT_EQ(units.audio.size(), between == 25 ? 5u : 1u);
        EXPECT_EQ(units.audio.back(), AudioFrame(between == 25 ? 0xA4 : 0xA0));
        m_parser.Close();
    }
}
TEST_F(MpegStreamParserTest, SetPositionRange)
{
    Bytes video = Concat({SequenceHeader(), GopHeader(0, 0, 0, 0)});
    for (int i = 0; i < 6; ++i)
        PutBytes(video, Picture(i == 0 ? 1 : 2, i, 40));
    ASSERT_EQ(OpenBytes(video, false, 240), S_OK);
    EXPECT_EQ(m_parser.SetPosition(0, 0, 10), E_FAIL);
    EXPECT_EQ(m_parser.SetPosition(0, 0, 241), E_INVALIDARG);
    EXPECT_EQ(m_parser.SetPosition(0, video.size(), 40), E_INVALIDARG);
    ASSERT_EQ(m_parser.SetPosition(0, 0, 40), S_OK);
    EXPECT_EQ(ReadAll(m_parser).pictures.size(), 1u);
    // Past the last picture the stream's end ends the range without an error.
    ASSERT_EQ(m_parser.SetPosition(0, 0, 240), S_OK);
    const SUnits units = ReadAll(m_parser);
    EXPECT_EQ(units.result, S_OK);
    ASSERT_EQ(units.pictures.size(), 6u);
    EXPECT_EQ(units.pictures[5], Picture(2, 5, 40));
    Bytes out(CMpegStreamParser::kUnitBufferBytes);
    std::size_t a = 1, b = 1;
    EXPECT_EQ(m_parser.ReadFrameData(nullptr, out.data(), &a, &b), E_INVALIDARG);
}

// An elementary stream with no picture after the position is an error, not an empty success.
TEST_F(MpegStreamParserTest, ElementaryStreamWithoutPicture)
{
    ASSERT_EQ(OpenBytes(Concat({SequenceHeader(), GopHeader(0, 0, 0, 0), SequenceHeader()}), false, 1000), S_OK);
    ASSERT_EQ(m_parser.SetPosition(0, 0, 40), S_OK);
    EXPECT_EQ(ReadAll(m_parser).result, E_FAIL);
}

// A file whose first sequence header alone loads a matrix (here the intra one: 72 bytes after its
// start code) puts that header, and none of the bytes after it, before every I picture it
// delivers, also in a later GOP that has no header of its own: in an elementary stream, and in a
// program stream that splits the header between two packets inside its matrix.
TEST_F(MpegStreamParserTest, AnIntraMatrixOfTheFirstHeaderComesBeforeEveryIPicture)
{
    // Every value 16: after the load flag (bit 62) each byte holds the low 7 bits of one value and
    // the high bit of the next; the last ends with load_non_intra_quantiser_matrix 0.
    Bytes header = SequenceHeader();
    header.back() |= 0x02;
    header.insert(header.end(), 64, 0x20);
    const Bytes i0 = Picture(1, 0, 200, 0x11), p1 = Picture(2, 1, 100, 0x22), i2 = Picture(1, 0, 200, 0x33);
    const Bytes video = Concat({header, GopHeader(0, 0, 0, 0), i0, p1, GopHeader(0, 0, 0, 2), i2});
    // Packets split at byte 40 of the header, and where the second GOP starts.
    const auto split = video.begin() + 40, second = video.end() - static_cast<std::ptrdiff_t>(8 + i2.size());
    const Bytes program = ProgramStream(
        {{0xE0, Bytes(video.begin(), split)}, {0xE0, Bytes(split, second)}, {0xE0, Bytes(second, video.end())}});
    for (const bool programStream : {false, true}) {
        SCOPED_TRACE(programStream ? "program stream" : "elementary stream");
        ASSERT_EQ(OpenBytes(programStream ? program : video, programStream, 120), S_OK);
        std::int64_t gop = -1;
        std::uint64_t position = 0;
        for (const std::int64_t at : {0, 80}) {
            SCOPED_TRACE(at);
            ASSERT_EQ(m_parser.SeekTime(at, &gop, &position, false), S_OK);
            ASSERT_EQ(m_parser.SetPosition(gop, position, 40), S_OK);
            const SUnits units = ReadAll(m_parser);
            ASSERT_EQ(units.result, S_OK);
            ASSERT_EQ(units.pictures.size(), 1u);
            EXPECT_EQ(units.pictures[0], Concat({header, at == 0 ? i0 : i2}));
        }
    }
}

// Seeks find the GOP at or before the time, relative to a first time code that is not 0, and
// a time at or past the duration answers the duration and the file's size.
TEST_F(MpegStreamParserTest, SeekTimeHandMade)
{
    // GOPs of 10 pictures (400 ms) starting at 10:00:00:00; the later ones ten times larger, so
    // the byte-rate estimate lands past some targets and the seek has to step back.
    Bytes stream;
    std::vector<std::uint64_t> packetAt;
    for (int g = 0; g < 10; ++g) {
        Bytes gop = Concat({SequenceHeader(), GopHeader(10, 0, (g * 10) / 25, (g * 10) % 25)});
        for (int i = 0; i < 10; ++i)
            PutBytes(gop, Picture(i == 0 ? 1 : 2, i, g < 5 ? 300 : 3000));
        packetAt.push_back(stream.size() + PackHeader().size());
        PutBytes(stream, Concat({PackHeader(), Packet(0xE0, gop)}));
    }
    ASSERT_EQ(OpenBytes(stream, true, 4000), S_OK);
    struct SCase { std::int64_t t; bool first; std::int64_t gop; };
    const SCase cases[] = {{0, true, 0}, {0, false, 0}, {500, true, 800}, {500, false, 400}, {1200, true, 1200},
                           {1200, false, 1200}, {1900, true, 2000}, {1900, false, 1600}, {2100, true, 2400},
                           {2100, false, 2000}, {3900, true, 3600}, {3900, false, 3600}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.t);
        SCOPED_TRACE(c.first);
        std::int64_t gop = -1;
        std::uint64_t position = 0;
        ASSERT_EQ(m_parser.SeekTime(c.t, &gop, &position, c.first), S_OK);
        EXPECT_EQ(gop, c.gop);
        EXPECT_EQ(position, packetAt[c.gop / 400]);
    }
    std::int64_t gop = 0;
    std::uint64_t position = 0;
    ASSERT_EQ(m_parser.SeekTime(4000, &gop, &position, true), S_OK);
    EXPECT_EQ(gop, 4000);
    EXPECT_EQ(position, stream.size());
}

// A long stretch without GOPs after the estimate (here audio to the end) steps back to the last
// GOP, each earlier walk stopping a packet past where the later one began.
TEST_F(MpegStreamParserTest, SeekTimeStepsBackOverATailWithoutGops)
{
    std::vector<std::pair<int, Bytes>> packets;
    for (int g = 0; g < 3; ++g) {
        Bytes gop = Concat({SequenceHeader(), GopHeader(0, 0, (g * 10) / 25, (g * 10) % 25)});
        for (int i = 0; i < 10; ++i)
            PutBytes(gop, Picture(i == 0 ? 1 : 2, i, 500));
        packets.push_back({0xE0, gop});
    }
    Bytes audio;
    for (int i = 0; i < 40; ++i)
        PutBytes(audio, AudioFrame(static_cast<std::uint8_t>(i)));
    for (int i = 0; i < 200; ++i)
        packets.push_back({0xC0, audio});
    const Bytes stream = ProgramStream(packets);
    ASSERT_EQ(OpenBytes(stream, true, 10000), S_OK);
    std::int64_t gop = -1;
    std::uint64_t position = 0;
    ASSERT_EQ(m_parser.SeekTime(9000, &gop, &position, false), S_OK);
    EXPECT_EQ(gop, 800);
    ASSERT_EQ(m_parser.SetPosition(gop, position, 400), S_OK);
    EXPECT_EQ(ReadAll(m_parser).pictures.size(), 10u);
}
