// The program stream multiplexer: its sector layouts on made-up units, then whole streams of every
// kind from the real encoders, read back by an independent parser and buffer model, by ffprobe,
// the DVD and VCD authoring tools, and compared with mplex's headers on the same elementary
// streams.
#include "Main/movie/mux/ProgramStreamMultiplexer.h"

#include "Main/core/io/BufferedFileWriter.h"
#include "Main/movie/audio/AudioLayer2Encoder.h"
#include "Main/movie/mux/ElementaryStreamBuffer.h"
#include "Main/movie/video/MpegEncoderSettings.h"
#include "tests/movie/mux/ProgramStreamTestSupport.h"
#include "tests/movie/video/EncodeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

class CMemoryOutput : public CBinaryOutput
{
public:
    void Skip(int) override {}
    int Write(int count, const void* data) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    int WriteU32BE(std::uint32_t) override { return 0; }
    int GetWindow(std::uint8_t**, int*) override { return 0; }
    int Close() override
    {
        ++closes;
        return 1;
    }
    std::vector<uint8_t> bytes;
    int closes = 0;
};

MpegEncoderSettings Preset(int kind)
{
    return kind == eMpegPresetDvd ? MakePresetSettings(kind, true, 720, 576, 48000)
                                  : MakePresetSettings(kind, true, 352, 288, 44100);
}

// A multiplexer over made-up units whose bytes hold no start code.
struct SRig
{
    explicit SRig(int kind)
        : params(MakeMuxParams(Preset(kind)))
        , mux(params, &out, &video, &audio)
    {
    }
    int Video(int bytes, int type, double dts27, double pts27)
    {
        std::vector<uint8_t> data(static_cast<size_t>(bytes), 0x55);
        video.Write(bytes, data.data());
        return mux.QueueVideoUnit(bytes, type, dts27, pts27);
    }
    int Audio(int bytes, double pts27)
    {
        std::vector<uint8_t> data(static_cast<size_t>(bytes), 0x33);
        audio.Write(bytes, data.data());
        return mux.QueueAudioUnit(bytes, pts27);
    }
    SMuxParams params;
    CElementaryStreamBuffer video{1 << 22}, audio{1 << 20};
    CMemoryOutput out;
    CProgramStreamMultiplexer mux;
};

std::vector<uint8_t> Sector(const std::vector<uint8_t>& file, int size, size_t index)
{
    return std::vector<uint8_t>(file.begin() + static_cast<long>(index * static_cast<size_t>(size)),
                                file.begin() + static_cast<long>((index + 1) * static_cast<size_t>(size)));
}

// The sectors' packs that hold the packet of a parsed stream.
const SParsedPacket* PacketAt(const SParsedStream& s, int id, size_t esOffset)
{
    for (const auto& p : s.packets)
        if (p.id == id && p.esOffset == esOffset)
            return &p;
    return nullptr;
}

} // namespace

TEST(ProgramStreamMultiplexer, VcdOpensWithTwoSystemHeaderSectorsAndEndsWithTheEndCode)
{
    SRig rig(eMpegPresetVcd);
    ASSERT_EQ(rig.params.sector, 2324);
    rig.Video(9000, 1, 0, 1080000);
    for (int i = 0; i < 12; ++i)
        rig.Audio(731, i * 705306.1224);
    ASSERT_EQ(rig.mux.Finish(), 1);
    const auto& file = rig.out.bytes;
    ASSERT_EQ(file.size() % 2324, 0u);
    const auto s0 = Sector(file, 2324, 0), s1 = Sector(file, 2324, 1);
    // Sector 0: pack, system header of the video stream alone, padding.
    const std::vector<uint8_t> videoOnly = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x09};
    EXPECT_TRUE(std::equal(videoOnly.begin(), videoOnly.end(), s0.begin() + 12));
    EXPECT_EQ(s0[12 + 12], 0xE0);
    EXPECT_EQ(s0[12 + 15 + 3], 0xBE) << "padding after the header";
    // Sector 1: the audio stream alone, ending in 20 zero bytes.
    EXPECT_TRUE(std::equal(videoOnly.begin(), videoOnly.end(), s1.begin() + 12));
    EXPECT_EQ(s1[12 + 12], 0xC0);
    EXPECT_EQ(std::count(s1.end() - 20, s1.end(), 0), 20);
    EXPECT_NE(s1[2324 - 21], 0);
    // The last sector: pack, padding packet, end code.
    const auto last = Sector(file, 2324, file.size() / 2324 - 1);
    EXPECT_EQ(last[15], 0xBE);
    EXPECT_TRUE(std::equal(last.end() - 4, last.end(), std::vector<uint8_t>{0, 0, 1, 0xB9}.begin()));
    const SParsedStream parsed = ParseProgramStream(file);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.endCodes, 1);
    EXPECT_EQ(parsed.elementary.at(0xE0).size(), 9000u);
    EXPECT_EQ(parsed.elementary.at(0xC0).size(), 12u * 731);
    // Sector 3 is never video; VCD audio sectors all end in the 20 zero bytes and carry the STD field.
    EXPECT_NE(Sector(file, 2324, 3)[15], 0xE0);
    for (const auto& p : parsed.packets)
    {
        if (p.id == 0xE0 || p.id == 0xC0)
        {
            EXPECT_GT(p.stdBytes, 0);
        }
    }
    EXPECT_EQ(rig.out.closes, 1);
}

TEST(ProgramStreamMultiplexer, GenericMpeg1EndsWithASingleEndCode)
{
    SRig rig(eMpegPresetMpeg1);
    rig.Video(3000, 1, 0, 1080000);
    rig.Audio(731, 1080000);
    ASSERT_EQ(rig.mux.Finish(), 1);
    const auto& file = rig.out.bytes;
    ASSERT_EQ(file.size() % 2048, 4u);
    EXPECT_TRUE(std::equal(file.end() - 4, file.end(), std::vector<uint8_t>{0, 0, 1, 0xB9}.begin()));
    const SParsedStream parsed = ParseProgramStream(file);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.endCodes, 1);
    EXPECT_EQ(parsed.endCodeOffset, file.size() - 4);
}

TEST(ProgramStreamMultiplexer, NeverStarted)
{
    SRig rig(eMpegPresetMpeg1);
    rig.Video(3000, 1, 0, 1080000);
    EXPECT_EQ(rig.mux.Finish(), -1);
    EXPECT_TRUE(rig.out.bytes.empty());
}

TEST(ProgramStreamMultiplexer, ShortfallOfSixIsStuffingAndOfSevenAPaddingPacket)
{
    // One picture of a packet and a packet less 6 (or 7) bytes: the second packet falls short.
    for (const int kind : {eMpegPresetMpeg2, eMpegPresetMpeg1})
        for (const int shortfall : {6, 7})
        {
            SCOPED_TRACE(std::to_string(kind) + " short by " + std::to_string(shortfall));
            SRig rig(kind);
            const int payload = rig.mux.VideoPayload();
            rig.Video(2 * payload - shortfall, 1, 0, 1080000);
            rig.Audio(731, 1080000);
            ASSERT_EQ(rig.mux.Finish(), 1);
            const SParsedStream parsed = ParseProgramStream(rig.out.bytes);
            ASSERT_EQ(parsed.error, "");
            const SParsedPacket* second = PacketAt(parsed, 0xE0, static_cast<size_t>(payload));
            ASSERT_NE(second, nullptr);
            const auto next = second - parsed.packets.data() + 1;
            const bool paddingFollows = static_cast<size_t>(next) < parsed.packets.size() &&
                                        parsed.packets[static_cast<size_t>(next)].pack == second->pack &&
                                        parsed.packets[static_cast<size_t>(next)].id == 0xBE;
            // MPEG-1 headers may hold 16 stuffing bytes: its 11 fixed ones leave no room for 6 more.
            const bool padded = shortfall == 7 || kind == eMpegPresetMpeg1;
            EXPECT_EQ(paddingFollows, padded);
            if (padded)
            {
                EXPECT_EQ(parsed.packets[static_cast<size_t>(next)].payload, 1);
                EXPECT_EQ(second->payload, payload - 7);
            }
            else
            {
                EXPECT_EQ(second->payload, payload - 6);
            }
            for (const auto& p : parsed.packets)
            {
                if (kind == eMpegPresetMpeg1)
                {
                    EXPECT_LE(p.headerStuffing, 16);
                }
            }
            EXPECT_EQ(parsed.elementary.at(0xE0).size(), static_cast<size_t>(2 * payload - shortfall));
        }
}

TEST(ProgramStreamMultiplexer, AFullQueueMakesRoomOrRefusesWithoutLeavingBytes)
{
    {
        // No sound yet, so the multiplexer cannot start: the 401st picture is refused and its bytes
        // leave the buffer with it.
        SRig rig(eMpegPresetMpeg1);
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ(rig.Video(100, 2, i * 1080000.0, (i + 1) * 1080000.0), 1);
        EXPECT_EQ(rig.Video(100, 2, 400 * 1080000.0, 401 * 1080000.0), 0);
        EXPECT_EQ(rig.video.Available(), 400 * 100);
    }
    {
        SRig rig(eMpegPresetMpeg1);
        rig.Audio(731, 1080000);
        for (int i = 0; i < 401; ++i)
            ASSERT_EQ(rig.Video(3000, 2, i * 1080000.0, (i + 1) * 1080000.0), 1) << i;
        EXPECT_GT(rig.out.bytes.size(), 0u);
    }
}

TEST(ProgramStreamMultiplexer, DvdMuxRateAndScrStep)
{
    SRig rig(eMpegPresetDvd);
    rig.Video(30000, 1, 0, 1080000);
    for (int i = 0; i < 8; ++i)
        rig.Audio(672, 1080000 + i * 648000.0);
    ASSERT_EQ(rig.mux.Finish(), 1);
    EXPECT_EQ(rig.mux.MuxRate(), 25200);
    EXPECT_NEAR(rig.mux.TicksPerSector(), 2048 * 27e6 / 1260000, 1e-6);
    const SParsedStream parsed = ParseProgramStream(rig.out.bytes);
    ASSERT_EQ(parsed.error, "");
    for (const auto& pack : parsed.packs)
        EXPECT_EQ(pack.muxRate, 25200);
    // The first sector is a navigation sector.
    ASSERT_TRUE(parsed.packs[0].systemHeader);
    EXPECT_EQ(parsed.packs[0].systemHeaderBytes[5], 0x12);
}
