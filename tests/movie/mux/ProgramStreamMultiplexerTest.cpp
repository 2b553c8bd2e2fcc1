// The program stream multiplexer: its sector layouts on made-up units, then whole streams of every
// kind from the real encoders, read back by an independent parser and buffer model, by ffprobe,
// the DVD and VCD authoring tools, and compared with mplex's headers on the same elementary
// streams.
#include "Main/movie/mux/ProgramStreamMultiplexer.h"

#include "Main/core/io/BufferedFileWriter.h"
#include "Main/movie/audio/AudioLayer2Encoder.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/video/MpegEncoderSettings.h"
#include "tests/movie/mux/MemoryOutput.h"
#include "tests/movie/mux/ProgramStreamTestSupport.h"
#include "tests/movie/video/EncodeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

MpegEncoderSettings Preset(eMpegPreset kind)
{
    return kind == eMpegPresetDvd ? MakePresetSettings(kind, true, 720, 576, 48000)
                                  : MakePresetSettings(kind, true, 352, 288, 44100);
}

// A multiplexer over made-up units whose bytes hold no start code.
struct SRig
{
    explicit SRig(eMpegPreset kind)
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
    for (const eMpegPreset kind : {eMpegPresetMpeg2, eMpegPresetMpeg1})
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

namespace {

// A picture unit as a coder writes it: its start code and coding type, a slice, then filler.
std::vector<uint8_t> PictureBytes(int bytes, int type)
{
    std::vector<uint8_t> data(static_cast<size_t>(bytes), 0x55);
    const uint8_t head[] = {0, 0, 1, 0, 0, static_cast<uint8_t>(type << 3), 0xFF, 0xF8, 0, 0, 1, 1};
    std::copy(head, head + std::min<size_t>(sizeof head, data.size()), data.begin());
    return data;
}

} // namespace

// A Video CD's pictures at the 1152000 bit/s the tools that write them declare (the disc carries
// 1151929.1) beside 224 kbit/s of sound, GOPs of an I picture and 14 P pictures as those tools make
// them, for ten minutes: read from the disc at 75 sectors a second, every picture and sound frame
// arrives by its decoding time, which headers padded to the largest stamps never let them.
TEST(ProgramStreamMultiplexer, VideoCdCarriesPicturesAtTheRateToolsDeclare)
{
    for (const bool ntsc : {false, true})
    {
        SCOPED_TRACE(ntsc ? "NTSC" : "PAL");
        const MpegEncoderSettings settings = MakePresetSettings(eMpegPresetVcd, !ntsc, 352, ntsc ? 240 : 288, 44100);
        const SMuxParams params = MakeMuxParams(settings);
        CElementaryStreamBuffer video(1 << 22), audio(1 << 20);
        CMemoryOutput out;
        CProgramStreamMultiplexer mux(params, &out, &video, &audio);
        const double fps = ntsc ? 30000.0 / 1001 : 25;
        const int gop = ntsc ? 18 : 15;
        // A GOP spends exactly its pictures' share of 1152000 bit/s, a third of it on the I picture.
        const double gopBytes = 1152000.0 / 8 * gop / fps;
        const int pictures = static_cast<int>(600 * fps);
        double spent = 0, soundTime = 0;
        long long soundFrames = 0, soundBytes = 0;
        for (int n = 0; n < pictures; ++n)
        {
            const int k = n % gop;
            const double share = k == 0 ? gopBytes / 3 : gopBytes * 2 / 3 / (gop - 1);
            const double due = std::floor((n / gop) * gopBytes + (k == 0 ? 0 : gopBytes / 3 + (k - 1) * share) + share);
            const int bytes = static_cast<int>(due - spent);
            spent = due;
            const std::vector<uint8_t> picture = PictureBytes(bytes, k == 0 ? 1 : 2);
            video.Write(bytes, picture.data());
            ASSERT_EQ(mux.QueueVideoUnit(bytes, k == 0 ? 1 : 2, n / fps * 27e6, (n + 1) / fps * 27e6), 1);
            // Layer II frames of 224 kbit/s at 44.1 kHz, padded as the standard spreads the fraction.
            for (; soundTime < (n + 1) / fps; soundTime = static_cast<double>(soundFrames) * 1152 / 44100)
            {
                const long long total = (soundFrames + 1) * 144 * 224000 / 44100;
                const int frame = static_cast<int>(total - soundBytes);
                const bool padded = frame > 144 * 224000 / 44100;
                std::vector<uint8_t> data(static_cast<size_t>(frame), 0x33);
                data[0] = 0xFF, data[1] = 0xFD, data[2] = static_cast<uint8_t>(11 << 4 | (padded ? 2 : 0)), data[3] = 4;
                audio.Write(frame, data.data());
                ASSERT_EQ(mux.QueueAudioUnit(frame, soundTime * 27e6 + 27e6 / fps), 1);
                soundBytes = total;
                ++soundFrames;
            }
            ASSERT_EQ(mux.Run(), 1);
        }
        ASSERT_EQ(mux.Finish(), 1);
        for (const int id : {0xE0, 0xC0})
        {
            const SStdReport r = RunStdModel(out.bytes, id, 75, 2324, 2352);
            EXPECT_GT(r.units, id == 0xE0 ? pictures - 1 : 20000);
            EXPECT_EQ(r.underflows, 0) << std::hex << id << std::dec << ": up to " << r.worstLate27 / 27000
                                       << " ms late, the first at " << r.firstLate27 / 27e6 << " s";
            EXPECT_EQ(r.overflows, 0) << std::hex << id << std::dec << ": " << r.worstFill << " of " << r.bufferBytes;
        }
    }
}

// An I picture never begins in a packet behind another picture that begins there too: that
// packet's stamps are the other picture's, and disc authoring (vcdimager's entry points) takes
// them for the I picture's. A tiny picture just before an I picture shows it in every kind.
TEST(ProgramStreamMultiplexer, AnIPictureBeginsNoPacketThatAnotherPictureBegins)
{
    for (const eMpegPreset kind : {eMpegPresetMpeg1, eMpegPresetVcd, eMpegPresetMpeg2, eMpegPresetSvcd, eMpegPresetDvd})
    {
        SCOPED_TRACE(kind);
        SRig rig(kind);
        const double frame = 27e6 / 25;
        int n = 0;
        for (const auto& [bytes, type] : std::vector<std::pair<int, int>>{
                 {9000, 1}, {3000, 2}, {150, 3}, {150, 3}, {9000, 1}, {3000, 3}, {150, 3}, {9000, 1}})
        {
            const std::vector<uint8_t> picture = PictureBytes(bytes, type);
            rig.video.Write(bytes, picture.data());
            ASSERT_EQ(rig.mux.QueueVideoUnit(bytes, type, n * frame, (n + 1) * frame), 1);
            ++n;
        }
        for (int i = 0; i < 12; ++i)
            rig.Audio(731, i * 705306.1224);
        ASSERT_EQ(rig.mux.Finish(), 1);
        const SParsedStream parsed = ParseProgramStream(rig.out.bytes);
        ASSERT_EQ(parsed.error, "");
        const std::vector<uint8_t>& es = parsed.elementary.at(0xE0);
        int intra = 0;
        for (const SParsedPacket& p : parsed.packets)
        {
            if (p.id != 0xE0)
                continue;
            // The pictures that begin in the packet, in order.
            std::vector<int> types;
            for (size_t i = p.esOffset; i + 5 < p.esOffset + static_cast<size_t>(p.payload) && i + 5 < es.size(); ++i)
                if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0)
                    types.push_back((es[i + 5] >> 3) & 7);
            for (size_t t = 0; t < types.size(); ++t)
                if (types[t] == 1)
                {
                    ++intra;
                    EXPECT_EQ(t, 0u) << "an I picture behind another picture's start in the packet at " << p.fileOffset;
                }
        }
        EXPECT_EQ(intra, 3);
    }
}

// A picture opened by a sequence and a group header begins in a packet only together with its
// picture start code, since players take a packet's stamps for the picture whose start code begins
// in it: however near a packet's end the headers fall, the packet that holds them holds the code
// and carries that picture's stamps, and no byte is lost.
TEST(ProgramStreamMultiplexer, APicturesHeadersShareAPacketWithItsStartCode)
{
    const std::vector<uint8_t> headers = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18,
                                          0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};
    auto picture = [](int bytes) {
        std::vector<uint8_t> p(static_cast<size_t>(bytes), 0x55);
        p[2] = 1;
        p[0] = p[1] = p[3] = 0;
        return p;
    };
    for (const eMpegPreset kind : {eMpegPresetVcd, eMpegPresetMpeg1})
        for (const int room : {1, 4, 12, 20, 23, 24, 25, 60})
        {
            SCOPED_TRACE(std::to_string(kind) + ", " + std::to_string(room) + " bytes left in the packet");
            SRig rig(kind);
            const int payload = rig.mux.VideoPayload();
            std::vector<uint8_t> second = headers;
            const std::vector<uint8_t> code = picture(3000);
            second.insert(second.end(), code.begin(), code.end());
            const std::vector<uint8_t> first = picture(2 * payload - room);
            for (int i = 0; i < 40; ++i)
                rig.Audio(731, i * 705306.1224);
            const std::vector<std::vector<uint8_t>> units = {first, second, picture(2000)};
            std::vector<size_t> starts;
            size_t at = 0;
            for (size_t i = 0; i < units.size(); ++i)
            {
                starts.push_back(at);
                at += units[i].size();
                rig.video.Write(static_cast<int>(units[i].size()), units[i].data());
                ASSERT_EQ(rig.mux.QueueVideoUnit(static_cast<int>(units[i].size()), i == 1 ? 1 : 2,
                                                 static_cast<double>(i) * 1080000, (i + 1) * 1080000.0),
                          1);
            }
            ASSERT_EQ(rig.mux.Finish(), 1);
            const SParsedStream parsed = ParseProgramStream(rig.out.bytes);
            ASSERT_EQ(parsed.error, "");
            ASSERT_EQ(parsed.elementary.at(0xE0).size(), at);
            auto packetOf = [&](size_t esByte) -> const SParsedPacket* {
                for (const auto& p : parsed.packets)
                    if (p.id == 0xE0 && p.esOffset <= esByte && esByte < p.esOffset + static_cast<size_t>(p.payload))
                        return &p;
                return nullptr;
            };
            const SParsedPacket* opened = packetOf(starts[1]);
            const SParsedPacket* coded = packetOf(starts[1] + headers.size() + 3);
            const SParsedPacket* before = packetOf(starts[0]);
            ASSERT_TRUE(opened && coded && before);
            EXPECT_EQ(opened, coded) << "the headers at " << starts[1] - opened->esOffset << " of the packet";
            EXPECT_TRUE(coded->hasDts) << "no stamps";
            if (coded->hasDts && before->hasDts)
            {
                EXPECT_EQ(coded->dts - before->dts, 3600) << "the stamps of another picture";
            }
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

TEST(ProgramStreamMultiplexer, DvdMuxRateScrStepAndNavigationSectors)
{
    SRig rig(eMpegPresetDvd);
    const int types[7] = {1, 2, 3, 3, 1, 3, 1};
    const int sizes[7] = {30000, 9000, 4000, 4000, 30000, 4000, 25000};
    std::vector<size_t> starts;
    size_t at = 0;
    for (int i = 0; i < 7; ++i)
    {
        starts.push_back(at);
        at += static_cast<size_t>(sizes[i]);
        rig.Video(sizes[i], types[i], i * 1080000.0, (i + 1) * 1080000.0);
    }
    for (int i = 0; i < 14; ++i)
        rig.Audio(672, 1080000 + i * 648000.0);
    ASSERT_EQ(rig.mux.Finish(), 1);
    EXPECT_EQ(rig.mux.MuxRate(), 25200);
    EXPECT_NEAR(rig.mux.TicksPerSector(), 2048 * 27e6 / 1260000, 1e-6);
    const SParsedStream parsed = ParseProgramStream(rig.out.bytes);
    ASSERT_EQ(parsed.error, "");
    for (const auto& pack : parsed.packs)
        EXPECT_EQ(pack.muxRate, 25200);
    // The first sector is a navigation sector, and so is the one before an I picture that follows
    // another kind; an I picture after an I picture needs none.
    auto navigation = [&](int pack) {
        return pack >= 0 && parsed.packs[static_cast<size_t>(pack)].systemHeader &&
               parsed.packs[static_cast<size_t>(pack)].systemHeaderBytes[5] == 0x12;
    };
    EXPECT_TRUE(navigation(0));
    const SParsedPacket* second = PacketAt(parsed, 0xE0, starts[4]);
    const SParsedPacket* third = PacketAt(parsed, 0xE0, starts[6]);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(navigation(second->pack - 1));
    EXPECT_TRUE(navigation(third->pack - 1));
    int navigationSectors = 0;
    for (size_t i = 0; i < parsed.packs.size(); ++i)
        navigationSectors += navigation(static_cast<int>(i));
    EXPECT_EQ(navigationSectors, 3);
}

namespace {

// Forwards the video coder's units and turns to the multiplexer.
class CVideoToMux : public IVideoUnitSink
{
public:
    CProgramStreamMultiplexer* mux = nullptr;
    int QueueVideoUnit(int bytes, int type, double decode27, double present27) override
    {
        return mux ? mux->QueueVideoUnit(bytes, type, decode27, present27) : 0;
    }
    int Run() override { return mux ? mux->Run() : 0; }
};

struct SWholeStream
{
    std::vector<uint8_t> file;
    double ticksPerSector = 0;
    int muxRate = 0;
    int m = 3;
};

// Pictures (CIF, 25 a second) with a tone, coded and multiplexed as the kind says.
SWholeStream EncodeWhole(eMpegPreset kind, const std::vector<Frame>& frames, bool* muxRunning = nullptr)
{
    const bool dvd = kind == eMpegPresetDvd;
    // DVD takes CIF pictures too; the small size keeps the test short.
    const int w = 352, h = 288, rate = dvd ? 48000 : 44100, count = static_cast<int>(frames.size());
    SMpegEncoderParams params;
    params.kind = kind;
    params.width = w;
    params.height = h;
    params.sampleRate = rate;
    CTestPictures pictures(frames, w, h);
    CVideoToMux forward;
    CMpegEncoderEngine engine(params, &pictures, &forward);
    engine.Start(0);
    SAudioEncoderConfig config;
    config.sampleRate = rate;
    config.errorProtection = engine.Settings().audioErrorProtection;
    config.videoFrameRate = engine.Settings().frameRate;
    CAudioLayer2Encoder audio(config, nullptr);
    EXPECT_EQ(audio.StartAudio(), 1);
    CMemoryOutput out;
    CProgramStreamMultiplexer mux(MakeMuxParams(engine.Settings()), &out, engine.VideoBuffer(), audio.AudioBuffer());
    audio.SetSink(&mux);
    forward.mux = &mux;
    std::vector<int16_t> pcm(2304);
    long long sample = 0;
    auto codeAudio = [&](double until) {
        while (static_cast<double>(sample) / rate < until)
        {
            for (int i = 0; i < 1152; ++i, ++sample)
                pcm[2 * static_cast<size_t>(i)] = pcm[2 * static_cast<size_t>(i) + 1] =
                    static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * 700.0 * static_cast<double>(sample) / rate)));
            EXPECT_EQ(audio.EncodeAudioFrame(pcm.data()), 2304);
            mux.Run();
        }
    };
    bool running = true;
    for (int i = 0; i < count; ++i)
    {
        codeAudio((i + 1) / 25.0);
        running = engine.EncodeStep(1, 0) && running;
    }
    if (muxRunning)
        *muxRunning = running;
    engine.Close();
    EXPECT_EQ(mux.Finish(), 1);
    return {out.bytes, mux.TicksPerSector(), mux.MuxRate(), engine.Settings().M};
}

// Six tenths of a second of a test picture.
SWholeStream EncodeWhole(eMpegPreset kind)
{
    const auto frames = FfmpegPictures("testsrc", "-f lavfi -i testsrc=size=352x288:rate=25", 352, 288, 15);
    EXPECT_EQ(frames.size(), 15u);
    return EncodeWhole(kind, frames);
}

std::string SaveFile(const std::vector<uint8_t>& bytes, const std::string& name)
{
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string Output(const std::string& command)
{
    // One file per process: the kinds run as parallel test processes.
    const std::string path = testing::TempDir() + "/command-output-" + std::to_string(::getpid()) + ".txt";
    if (std::system((command + " >'" + path + "' 2>/dev/null").c_str()) != 0)
        return "(failed)";
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream entries of a system header (id and buffer bound, three bytes each).
std::vector<uint8_t> StreamEntries(const std::vector<uint8_t>& header)
{
    return header.size() > 12 ? std::vector<uint8_t>(header.begin() + 12, header.end()) : std::vector<uint8_t>();
}

} // namespace

class WholeStream : public testing::TestWithParam<eMpegPreset>
{
};

TEST_P(WholeStream, ReadBackByTheParserTheBufferModelAndTheTools)
{
    const char* mplexFormat[5] = {nullptr, "1", nullptr, "4", "8"};
    const eMpegPreset kind = GetParam();
    {
        const SWholeStream whole = EncodeWhole(kind);
        const int sector = kind == eMpegPresetVcd || kind == eMpegPresetSvcd ? 2324 : 2048;
        const bool generic = kind == eMpegPresetMpeg1 || kind == eMpegPresetMpeg2;
        ASSERT_EQ(whole.file.size() % static_cast<size_t>(sector), generic ? 4u : 0u);
        const SParsedStream parsed = ParseProgramStream(whole.file);
        ASSERT_EQ(parsed.error, "");
        const std::string path = SaveFile(whole.file, "whole" + std::to_string(kind) + ".mpg");

        // ffprobe finds both streams and rising decoding times.
        const std::string ids = Output("ffprobe -v error -show_entries stream=id -of csv=p=0 '" + path + "'");
        EXPECT_NE(ids.find("0x1e0"), std::string::npos) << ids;
        EXPECT_NE(ids.find("0x1c0"), std::string::npos) << ids;
        std::istringstream dts(Output("ffprobe -v error -select_streams v -show_entries packet=dts -of csv=p=0 '" + path + "'"));
        long long previous = -1;
        int pictures = 0;
        for (std::string line; std::getline(dts, line);)
        {
            if (line.empty() || line == "N/A")
                continue;
            const long long value = std::stoll(line);
            EXPECT_GT(value, previous);
            previous = value;
            ++pictures;
        }
        EXPECT_GE(pictures, 15);

        // Padding kinds step the SCR by one sector time; the others may jump further ahead.
        for (size_t i = 1; i < parsed.packs.size(); ++i)
        {
            const double step = parsed.packs[i].scr27 - parsed.packs[i - 1].scr27;
            if (kind == eMpegPresetMpeg2 || kind == eMpegPresetDvd)
                ASSERT_GE(step, whole.ticksPerSector - 1) << i;
            else
                ASSERT_NEAR(step, whole.ticksPerSector, kind == eMpegPresetSvcd ? 1 : 300) << i;
        }

        // Stamps: B pictures carry a PTS alone; I and P pictures a DTS one or M frames earlier.
        double frameRate = 25;
        const auto units = VideoUnits(parsed.elementary.at(0xE0), &frameRate);
        const long long frame90 = static_cast<long long>(90000 / frameRate);
        for (const auto& unit : units)
        {
            const SParsedPacket* p = PacketAt(parsed, 0xE0, unit.start);
            if (kind >= eMpegPresetMpeg2 && unit.type == 1)
            {
                EXPECT_NE(p, nullptr) << "an I picture starts a packet";
            }
            if (!p || !p->hasPts)
                continue;
            if (unit.type == 3)
            {
                EXPECT_FALSE(p->hasDts);
            }
            else
            {
                EXPECT_TRUE(p->hasDts && (p->pts - p->dts == frame90 || p->pts - p->dts == whole.m * frame90))
                    << p->pts - p->dts;
            }
        }

        // The video stream ends as a sequence does, so that decoders show its last picture.
        const std::vector<uint8_t>& video = parsed.elementary.at(0xE0);
        ASSERT_GE(video.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(video.end() - 4, video.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));

        // The buffers of the system target decoder never overflow.
        for (const int id : {0xE0, 0xC0})
        {
            const SStdReport report = RunStdModel(whole.file, id);
            EXPECT_GE(report.units, 15) << id;
            EXPECT_EQ(report.overflows, 0) << id << " worst fill " << report.worstFill << " of " << report.bufferBytes;
            if (kind == eMpegPresetVcd)
            {
                const SStdReport disc = RunStdModel(whole.file, id, 75, 2324, 2352);
                EXPECT_EQ(disc.overflows, 0) << id << " read at 75 sectors a second: worst fill " << disc.worstFill;
            }
        }

        // The authoring tools take the disc kinds.
        const std::string dir = testing::TempDir() + "/author" + std::to_string(kind);
        std::filesystem::remove_all(dir);
        if (kind == eMpegPresetDvd)
        {
            const std::string said = Output("( VIDEO_FORMAT=PAL dvdauthor -o '" + dir + "' -t '" + path + "' 2>&1 )");
            EXPECT_NE(said, "(failed)");
            EXPECT_EQ(said.find("WARN"), std::string::npos) << said;
        }
        if (kind == eMpegPresetVcd || kind == eMpegPresetSvcd)
        {
            std::filesystem::create_directories(dir);
            const std::string type = kind == eMpegPresetVcd ? "vcd2" : "svcd";
            const std::string said =
                Output("( vcdimager -t " + type + " -c '" + dir + "/v.cue' -b '" + dir + "/v.bin' '" + path + "' 2>&1 )");
            EXPECT_NE(said, "(failed)");
            // Six tenths of a second is shorter than a disc track may be; nothing else may be said.
            std::istringstream lines(said);
            for (std::string line; std::getline(lines, line);)
            {
                if (line.find("shorter than 75 sectors") == std::string::npos)
                {
                    EXPECT_EQ(line.find("WARN"), std::string::npos) << line;
                }
            }
        }

        // mplex on the same elementary streams: the same buffer bounds, and for the fixed-rate
        // disc kinds the same mux rate and sector time.
        if (mplexFormat[kind])
        {
            const std::string video = SaveFile(parsed.elementary.at(0xE0), "whole" + std::to_string(kind) + ".m2v");
            const std::string sound = SaveFile(parsed.elementary.at(0xC0), "whole" + std::to_string(kind) + ".mp2");
            const std::string reference = testing::TempDir() + "/mplex" + std::to_string(kind) + ".mpg";
            ASSERT_EQ(std::system(("mplex -v 0 -f " + std::string(mplexFormat[kind]) + " -o '" + reference + "' '" + video +
                                   "' '" + sound + "' >/dev/null 2>&1")
                                      .c_str()),
                      0);
            std::ifstream in(reference, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const SParsedStream ref = ParseProgramStream(bytes);
            ASSERT_EQ(ref.error, "");
            ASSERT_GT(ref.packs.size(), 3u);
            std::vector<std::vector<uint8_t>> ours, theirs;
            for (const auto& pack : parsed.packs)
                if (pack.systemHeader)
                    ours.push_back(StreamEntries(pack.systemHeaderBytes));
            for (const auto& pack : ref.packs)
                if (pack.systemHeader)
                    theirs.push_back(StreamEntries(pack.systemHeaderBytes));
            ASSERT_FALSE(ours.empty());
            ASSERT_FALSE(theirs.empty());
            EXPECT_EQ(ours.front(), theirs.front());
            if (kind != eMpegPresetSvcd)
            {
                EXPECT_EQ(whole.muxRate, ref.packs[1].muxRate);
                EXPECT_NEAR(whole.ticksPerSector, ref.packs[2].scr27 - ref.packs[1].scr27, 300);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramStreamMultiplexer, WholeStream,
                         testing::Values(eMpegPresetMpeg1, eMpegPresetVcd, eMpegPresetMpeg2, eMpegPresetSvcd, eMpegPresetDvd));

// Hard content (noise over a moving pattern, then a fast pan) makes pictures as large as the kind
// lets them be: every picture and audio frame still arrives before its decoding time, no buffer
// overflows, and the stream is whole. The buffer model is first checked on FFmpeg's own
// multiplexing of the same pictures, where it must find nothing.
class HardStream : public testing::TestWithParam<eMpegPreset>
{
};

TEST_P(HardStream, EveryUnitArrivesInTime)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const eMpegPreset kind = GetParam();
    auto frames = FfmpegPictures("hardnoise", "-f lavfi -i \"testsrc2=size=352x288:rate=25,noise=alls=60:allf=t,format=yuv420p\"", 352, 288, 25);
    const auto pan = PanPictures(352, 288, 25, 24, 9);
    frames.insert(frames.end(), pan.begin(), pan.end());
    ASSERT_EQ(frames.size(), 50u);

    // (FFmpeg's VCD carries no buffer sizes; VcdBufferModelAgreesWithFfmpegAndMplex checks that kind.)
    const char* target[5] = {nullptr, nullptr, nullptr, "pal-svcd", "pal-dvd"};
    if (target[kind])
    {
        auto source = TestFolder("encoder") / ("hard-source." + std::to_string(::getpid()) + ".yuv");
        {
            std::ofstream out(source, std::ios::binary);
            for (const Frame& f : frames)
                out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        }
        const std::string reference = testing::TempDir() + "/ffmpeg-hard" + std::to_string(kind) + ".mpg";
        ASSERT_TRUE(RunTool("ffmpeg -nostdin -y -f rawvideo -pix_fmt yuv420p -s 352x288 -r 25 -i '" + source.string() +
                            "' -f lavfi -i sine=f=700:r=" + (kind == eMpegPresetDvd ? "48000" : "44100") +
                            " -shortest -threads 1 -target " + target[kind] + " -s 352x288 -c:a mp2 -b:a 224k '" +
                            reference + "'"));
        std::filesystem::remove(source);
        std::ifstream in(reference, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const int id : {0xE0, 0xC0})
        {
            const SStdReport report = RunStdModel(bytes, id);
            EXPECT_GT(report.units, 20) << "ffmpeg's " << id;
            EXPECT_EQ(report.underflows, 0) << "ffmpeg's " << id;
            EXPECT_EQ(report.overflows, 0) << "ffmpeg's " << id;
        }
    }

    bool running = false;
    const SWholeStream whole = EncodeWhole(kind, frames, &running);
    EXPECT_TRUE(running);
    const SParsedStream parsed = ParseProgramStream(whole.file);
    ASSERT_EQ(parsed.error, "");
    double frameRate = 25;
    EXPECT_EQ(VideoUnits(parsed.elementary.at(0xE0), &frameRate).size(), frames.size());
    for (const int id : {0xE0, 0xC0})
    {
        const SStdReport report = RunStdModel(whole.file, id);
        EXPECT_GT(report.units, 20) << id;
        EXPECT_EQ(report.underflows, 0) << id << " up to " << report.worstLate27 / 27000 << " ms late";
        EXPECT_EQ(report.overflows, 0) << id << " worst fill " << report.worstFill << " of " << report.bufferBytes;
    }
    // SCR never goes back, and no stamp lies before the clock of the pack that carries it.
    for (size_t i = 1; i < parsed.packs.size(); ++i)
        ASSERT_GE(parsed.packs[i].scr27, parsed.packs[i - 1].scr27) << i;
    for (const auto& p : parsed.packets)
    {
        if (p.hasPts && p.pack >= 0)
        {
            EXPECT_GE(300.0 * static_cast<double>(p.hasDts ? p.dts : p.pts), parsed.packs[static_cast<size_t>(p.pack)].scr27)
                << p.id << " at " << p.fileOffset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramStreamMultiplexer, HardStream,
                         testing::Values(eMpegPresetMpeg1, eMpegPresetVcd, eMpegPresetMpeg2, eMpegPresetSvcd, eMpegPresetDvd));

namespace {

std::vector<uint8_t> ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// FFmpeg's PAL VCD of the pictures with a tone.
std::vector<uint8_t> FfmpegVcd(const std::vector<Frame>& frames, const std::string& name)
{
    const auto source = TestFolder("encoder") / (name + "." + std::to_string(::getpid()) + ".yuv");
    {
        std::ofstream out(source, std::ios::binary);
        for (const Frame& f : frames)
            out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
    const std::string path = testing::TempDir() + "/" + name + "-ffmpeg.mpg";
    const bool made = RunTool("ffmpeg -nostdin -y -f rawvideo -pix_fmt yuv420p -s 352x288 -r 25 -i '" + source.string() +
                              "' -f lavfi -i sine=f=700:r=44100 -shortest -threads 1 -target pal-vcd '" + path + "'");
    std::filesystem::remove(source);
    EXPECT_TRUE(made) << name;
    return made ? ReadWhole(path) : std::vector<uint8_t>();
}

// mplex's VCD of the video and sound of a program stream, and what mplex said while making it.
struct SMplexed
{
    std::vector<uint8_t> file;
    std::string said;
};

SMplexed MplexVcd(const std::vector<uint8_t>& programStream, const std::string& name)
{
    const SParsedStream parsed = ParseProgramStream(programStream);
    EXPECT_EQ(parsed.error, "") << name;
    if (!parsed.elementary.count(0xE0) || !parsed.elementary.count(0xC0))
        return {};
    const std::string video = SaveFile(parsed.elementary.at(0xE0), name + ".m1v");
    const std::string sound = SaveFile(parsed.elementary.at(0xC0), name + ".mp2");
    const std::string path = testing::TempDir() + "/" + name + "-mplex.mpg";
    SMplexed r;
    // mplex ends with a failure status when it finds under-runs; what it said is wanted either way.
    r.said = Output("( mplex -f 1 -o '" + path + "' '" + video + "' '" + sound + "' 2>&1; true )");
    r.file = ReadWhole(path);
    return r;
}

} // namespace

// The buffer model's VCD timing (bytes arriving from each pack's SCR at the mux rate, 2324-byte
// sectors, the disc's 46 KiB video and 4 KiB sound buffers, which FFmpeg's packets do not carry)
// checked against two other multiplexers. FFmpeg's VCD of pictures its rate control holds: nothing
// late. On hard content FFmpeg's video comes out near twice the VCD rate, so no multiplexer can
// deliver it in time: mplex, given that video, reports under-runs, and the model finds late
// pictures in mplex's stream exactly when mplex does. Our video of the same pictures, multiplexed
// by mplex, arrives in time by both counts.
TEST(ProgramStreamMultiplexer, VcdBufferModelAgreesWithFfmpegAndMplex)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto model = [](const std::vector<uint8_t>& file, int id) {
        return RunStdModel(file, id, 0, 2324, 2352, id == 0xE0 ? 46 * 1024 : 4 * 1024);
    };

    const std::vector<uint8_t> gentle = FfmpegVcd(PanPictures(352, 288, 50), "vcd-gentle");
    for (const int id : {0xE0, 0xC0})
    {
        const SStdReport report = model(gentle, id);
        EXPECT_GT(report.units, 40) << id;
        EXPECT_EQ(report.underflows, 0) << id << " up to " << report.worstLate27 / 27000 << " ms late";
        EXPECT_EQ(report.overflows, 0) << id << " worst fill " << report.worstFill;
    }

    auto hard = FfmpegPictures("hardnoise", "-f lavfi -i \"testsrc2=size=352x288:rate=25,noise=alls=60:allf=t,format=yuv420p\"", 352, 288, 25);
    const auto pan = PanPictures(352, 288, 25, 24, 9);
    hard.insert(hard.end(), pan.begin(), pan.end());
    const SMplexed theirs = MplexVcd(FfmpegVcd(hard, "vcd-hard"), "vcd-hard-ffmpeg");
    ASSERT_FALSE(theirs.file.empty()) << theirs.said;
    const SStdReport theirReport = model(theirs.file, 0xE0);
    EXPECT_GT(theirReport.units, 40);
    EXPECT_EQ(theirReport.underflows > 0, theirs.said.find("under-runs detected!") != std::string::npos)
        << theirReport.underflows << " late by the model; mplex said:\n" << theirs.said;

    const SMplexed ours = MplexVcd(EncodeWhole(eMpegPresetVcd, hard).file, "vcd-hard-ours");
    ASSERT_FALSE(ours.file.empty()) << ours.said;
    EXPECT_NE(ours.said.find("no under-runs detected"), std::string::npos) << ours.said;
    EXPECT_EQ(ours.said.find("too late"), std::string::npos) << ours.said;
    for (const int id : {0xE0, 0xC0})
    {
        const SStdReport report = model(ours.file, id);
        EXPECT_GT(report.units, 40) << id;
        EXPECT_EQ(report.underflows, 0) << id << " up to " << report.worstLate27 / 27000 << " ms late";
        EXPECT_EQ(report.overflows, 0) << id << " worst fill " << report.worstFill;
    }
}

namespace {

// Pictures made on demand: a texture scrolling 3 samples right and 1 down a picture (motion the
// search follows), fresh grain over it every picture (which no prediction removes) and a new
// texture every 2 s, so that the coder spends its whole rate for the whole movie.
class CBusyPictures : public IEncoderPictureSource
{
public:
    CBusyPictures(int w, int h, int count, bool still = false)
        : m_picture(w, h, eYuv420)
        , m_count(count)
        , m_still(still)
    {
    }
    const CYUV* PictureOfFrame(int n) override
    {
        if (n < 0 || n >= m_count)
            return nullptr;
        if (m_still && n > 0)
            return &m_picture;
        const uint32_t scene = static_cast<uint32_t>(n / 50);
        auto hash = [](uint32_t a, uint32_t b, uint32_t c) {
            uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            return h ^ (h >> 13);
        };
        auto plane = [&](uint8_t* p, int w, int h, int shift, uint32_t salt) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const int u = x + ((3 * n) >> shift), v = y + (n >> shift);
                    const int texture = static_cast<int>(hash(static_cast<uint32_t>(u / 2), static_cast<uint32_t>(v / 2), scene + salt) % 96);
                    const int grain = static_cast<int>(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(n) + salt) % 17) - 8;
                    p[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                        static_cast<uint8_t>(std::clamp(80 + texture + grain + 20 * ((u / 24 + v / 24) % 2), 0, 255));
                }
        };
        const int w = m_picture.width, h = m_picture.height;
        plane(m_picture.buffer, w, h, 0, 0);
        plane(m_picture.UPlane(), w / 2, h / 2, 1, 7);
        plane(m_picture.VPlane(), w / 2, h / 2, 1, 13);
        return &m_picture;
    }

private:
    CYUV m_picture;
    int m_count;
    bool m_still;
};

// A movie of `seconds` with a tone, coded and multiplexed as the kind and TV system say.
std::vector<uint8_t> EncodeMovie(eMpegPreset kind, bool ntsc, int w, int h, double seconds, bool still = false)
{
    const int rate = kind == eMpegPresetDvd ? 48000 : 44100;
    SMpegEncoderParams params;
    params.kind = kind;
    params.width = w;
    params.height = h;
    params.tvSystem = ntsc ? eTvNtsc : eTvPal;
    params.sampleRate = rate;
    CVideoToMux forward;
    const double fps = ntsc ? 30000.0 / 1001 : 25;
    const int count = static_cast<int>(std::ceil(seconds * fps));
    CBusyPictures pictures(w, h, count, still);
    CMpegEncoderEngine engine(params, &pictures, &forward);
    engine.Start(0);
    SAudioEncoderConfig config;
    config.sampleRate = rate;
    config.errorProtection = engine.Settings().audioErrorProtection;
    config.videoFrameRate = engine.Settings().frameRate;
    CAudioLayer2Encoder audio(config, nullptr);
    EXPECT_EQ(audio.StartAudio(), 1);
    CMemoryOutput out;
    CProgramStreamMultiplexer mux(MakeMuxParams(engine.Settings()), &out, engine.VideoBuffer(), audio.AudioBuffer());
    audio.SetSink(&mux);
    forward.mux = &mux;
    std::vector<int16_t> pcm(2304);
    long long sample = 0;
    for (int i = 0; i < count; ++i)
    {
        while (static_cast<double>(sample) / rate < (i + 1) / fps)
        {
            for (int k = 0; k < 1152; ++k, ++sample)
                pcm[2 * static_cast<size_t>(k)] = pcm[2 * static_cast<size_t>(k) + 1] =
                    static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * 700.0 * static_cast<double>(sample) / rate)));
            EXPECT_EQ(audio.EncodeAudioFrame(pcm.data()), 2304);
            mux.Run();
        }
        EXPECT_TRUE(engine.EncodeStep(1, 0)) << i;
    }
    engine.Close();
    EXPECT_EQ(mux.Finish(), 1);
    return out.bytes;
}

} // namespace

// A minute of pictures that keep the coder at its rate, in every kind and both TV systems: the
// multiplexer's rate leaves room for the sound and the packet headers, so no picture or sound frame
// arrives after its decoding time, however long the movie.
class LongStream : public testing::TestWithParam<std::tuple<eMpegPreset, bool>>
{
};

TEST_P(LongStream, EveryUnitArrivesInTimeForAMinute)
{
    const auto [kind, ntsc] = GetParam();
    const int w = kind == eMpegPresetSvcd ? 480 : 352;
    const int h = kind == eMpegPresetSvcd ? (ntsc ? 480 : 576) : (ntsc ? 240 : 288);
    const std::vector<uint8_t> file = EncodeMovie(kind, ntsc, w, h, 61);
    const SParsedStream parsed = ParseProgramStream(file);
    ASSERT_EQ(parsed.error, "");
    for (const int id : {0xE0, 0xC0})
    {
        const SStdReport report = RunStdModel(file, id);
        EXPECT_GT(report.units, id == 0xE0 ? 1500 : 2200) << id;
        EXPECT_EQ(report.underflows, 0) << id << " up to " << report.worstLate27 / 27000 << " ms late";
        EXPECT_EQ(report.overflows, 0) << id << " worst fill " << report.worstFill << " of " << report.bufferBytes;
    }
    // The players' decoders take the whole minute: FFmpeg without an error, libmpeg2 every picture.
    const std::string path = SaveFile(file, "long" + std::to_string(kind) + (ntsc ? "ntsc" : "pal") + ".mpg");
    EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -xerror -i '" + path + "' -f null -"));
    const std::string md5s = Output("mpeg2dec -s -o md5 '" + path + "'");
    const long pictures = static_cast<long>(std::ceil(61 * (ntsc ? 30000.0 / 1001 : 25)));
    EXPECT_EQ(std::count(md5s.begin(), md5s.end(), '\n'), pictures) << md5s.substr(0, 200);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(ProgramStreamMultiplexer, LongStream,
                         testing::Combine(testing::Values(eMpegPresetMpeg1, eMpegPresetVcd, eMpegPresetMpeg2, eMpegPresetSvcd, eMpegPresetDvd), testing::Bool()));

namespace {

// The picture headers of a video elementary stream: where each picture start code ends (in bits)
// and its vbv_delay, with the sequence header's bit rate (bits a second) and buffer size (bits).
struct SVbvPictures
{
    std::vector<double> codeEnd;
    std::vector<int> vbvDelay;
    std::vector<double> dataStart; // where the headers that go with the picture begin, in bits
    double bitRate = 0;
    double bufferBits = 0;
    double frameRate = 25;
};

SVbvPictures ReadVbvDelays(const std::vector<uint8_t>& es)
{
    SVbvPictures r;
    double headersStart = -1;
    for (size_t i = 0; i + 8 < es.size(); ++i)
    {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1)
            continue;
        const uint8_t code = es[i + 3];
        if (code == 0xB3)
        {
            static constexpr double kRates[9] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
            r.frameRate = kRates[std::min(8, es[i + 7] & 15)];
            r.bitRate = 400.0 * ((es[i + 8] << 10) | (es[i + 9] << 2) | (es[i + 10] >> 6));
            r.bufferBits = 16384.0 * (((es[i + 10] & 0x1F) << 5) | (es[i + 11] >> 3));
        }
        if ((code == 0xB3 || code == 0xB8) && headersStart < 0)
            headersStart = 8.0 * static_cast<double>(i);
        if (code == 0x00)
        {
            r.dataStart.push_back(headersStart >= 0 ? headersStart : 8.0 * static_cast<double>(i));
            headersStart = -1;
            r.codeEnd.push_back(8.0 * static_cast<double>(i + 4));
            r.vbvDelay.push_back(((es[i + 5] & 7) << 13) | (es[i + 6] << 5) | (es[i + 7] >> 3));
        }
    }
    return r;
}

} // namespace

// vbv_delay as the video buffering verifier has it: 0xFFFF in every picture of the variable-rate
// kinds; in the constant-rate ones the true delay, which a buffer filled at the header's bit rate
// and emptied a picture period apart confirms picture by picture: consecutive delays differ by the
// period less the picture's bits at the rate, each picture is whole in the buffer by its decoding,
// and the buffer never holds more than its size. Still pictures fill the buffer; busy ones drain it.
TEST(ProgramStreamMultiplexer, VbvDelayFollowsTheBufferOrSaysVariableRate)
{
    for (const eMpegPreset kind : {eMpegPresetMpeg2, eMpegPresetSvcd, eMpegPresetDvd})
        for (const bool still : {true, false})
        {
            SCOPED_TRACE(std::to_string(kind) + (still ? " still" : " busy"));
            const int w = kind == eMpegPresetSvcd ? 480 : 352;
            const SParsedStream parsed = ParseProgramStream(EncodeMovie(kind, false, w, 288 * (kind == eMpegPresetSvcd ? 2 : 1), 8, still));
            ASSERT_EQ(parsed.error, "");
            const SVbvPictures v = ReadVbvDelays(parsed.elementary.at(0xE0));
            ASSERT_GE(v.vbvDelay.size(), 200u);
            if (kind != eMpegPresetSvcd)
            {
                EXPECT_EQ(std::count(v.vbvDelay.begin(), v.vbvDelay.end(), 0xFFFF), static_cast<long>(v.vbvDelay.size()));
                continue;
            }
            int wrong = 0;
            for (size_t n = 0; n < v.vbvDelay.size() && wrong < 5; ++n)
            {
                const double delay = v.vbvDelay[n] / 90000.0;
                bool ok = v.vbvDelay[n] != 0xFFFF;
                if (n > 0)
                {
                    const double expected = v.vbvDelay[n - 1] / 90000.0 + 1 / v.frameRate - (v.codeEnd[n] - v.codeEnd[n - 1]) / v.bitRate;
                    ok = ok && std::fabs(delay - expected) * 90000 <= 2;
                }
                if (n + 1 < v.vbvDelay.size())
                    ok = ok && delay * v.bitRate >= v.dataStart[n + 1] - v.codeEnd[n];
                ok = ok && delay * v.bitRate + (v.codeEnd[n] - v.dataStart[n]) <= v.bufferBits;
                if (!ok)
                {
                    ++wrong;
                    ADD_FAILURE() << "picture " << n << " vbv_delay " << v.vbvDelay[n] << " after " << (n ? v.vbvDelay[n - 1] : -1)
                                  << ", " << (n + 1 < v.vbvDelay.size() ? v.dataStart[n + 1] - v.codeEnd[n] : 0) << " bits";
                }
            }
        }
}
