// The encoder's front end: the preset an output no disc chose takes, the sample ring's reads and
// writes, and a whole stream made through the facade.
#include "Main/core/image/Yuv.h"
#include "Main/core/io/BufferedFileWriter.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/frontend/MediaRingQueue.h"
#include "Main/movie/frontend/MpegEncodeParams.h"
#include "Main/movie/frontend/MpegEncoder.h"
#include "tests/movie/mux/MemoryOutput.h"
#include "tests/movie/mux/ProgramStreamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

// Size alone does not make a disc preset: 720x480 of kind 1 is DVD at 48000 Hz but plain MPEG-2 at
// 44100, and 352x288 of kind 2 is VCD at 44100 but plain MPEG-1 at 48000. Kind 0 is expected to
// give VCD at 352x240 and 44100 Hz, just as kind 2 does at 352x288.
TEST(EncodePresets, PresetForStreamChoosesByFormat)
{
    const struct
    {
        int kind, w, h, rate;
        eMpegPreset preset;
    } cases[] = {{1, 720, 480, 48000, eMpegPresetDvd},   {1, 720, 480, 44100, eMpegPresetMpeg2},
                 {2, 352, 288, 44100, eMpegPresetVcd},   {2, 352, 288, 48000, eMpegPresetMpeg1},
                 {1, 480, 576, 44100, eMpegPresetSvcd},  {1, 480, 480, 44100, eMpegPresetSvcd},
                 {1, 480, 240, 44100, eMpegPresetMpeg2}, {0, 352, 240, 44100, eMpegPresetVcd},
                 {1, 352, 288, 48000, eMpegPresetDvd}};
    for (const auto& c : cases)
        EXPECT_EQ(PresetForStream(c.kind, c.w, c.h, c.rate), c.preset)
            << c.kind << " " << c.w << "x" << c.h << " " << c.rate;
}

// A piece keeps its clip's rate where MPEG names it (within the measure of a reader), else takes a
// rate MPEG names that shows each picture a whole number of times, or the nearest above; a disc
// kind keeps only its TV system's rate; sound the coder cannot take comes at 48000 Hz; a clip
// with no rate, or pictures past 4095 samples a side, is refused.
TEST(EncodePresets, PieceOutputKeepsTheClipsRate)
{
    const struct
    {
        // Where several rates are whole multiples the lowest wins: 10 gives 30, not 50 or 60, and
        // 5 gives 25. No named rate is a multiple of 16, so it takes the next one up, 24000/1001.
        // Clips faster than 60 come down, by a whole divisor where there is one (90 / 3 = 30),
        // else to 60, as 65 does. Zero, negative and NaN rates give 0.
        double clip, coded;
    } rates[] = {{24000.0 / 1001, 24000.0 / 1001}, {23.9765625, 24000.0 / 1001}, {24, 24}, {25, 25},
                 {29.97, 30000.0 / 1001}, {30, 30}, {50, 50}, {59.94, 60000.0 / 1001}, {60, 60},
                 {12, 24}, {15, 30}, {14.985, 30000.0 / 1001}, {12.5, 25}, {10, 30}, {20, 60}, {5, 25},
                 {16, 24000.0 / 1001}, {59.97, 60}, {120, 60}, {119.88, 60000.0 / 1001}, {100, 50},
                 {90, 30}, {65, 60}, {0, 0}, {-25, 0}, {std::nan(""), 0}};
    // The tolerance is tight enough that 29.97 has to come back as the exact fraction 30000/1001 =
    // 29.97003, not as the value passed in.
    for (const auto& r : rates)
        EXPECT_NEAR(PieceFrameRate(r.clip), r.coded, 1e-9) << r.clip;

    const auto format = [](int streamKind, int sourceKind, int w, int h, double fps, int rate) {
        MediaFormat f;
        f.streamKind = streamKind;
        f.sourceKind = sourceKind;
        f.width = w;
        f.height = h;
        f.frameRate = fps;
        f.sampleRate = rate;
        // Every clip in the table is mono, while each accepted row expects 2 channels, so the
        // output has to be stereo whatever the clip has.
        f.channels = 1;
        f.bits = 16;
        return f;
    };
    const struct
    {
        const char* what;
        MediaFormat clip;
        eMpegPreset preset;
        int streamKind, sampleRate, channels;
        double coded;
        // The order of the checks matters: the row with neither size nor rate expects PictureSize,
        // so the size is judged before the rate. The limit of 4095 is the largest value of
        // MPEG-1's 12-bit size fields.
        ePieceRefusal refusal;
    } cases[] = {
        {"PAL DVD", format(1, eSourceMpegItem, 720, 576, 25, 48000), eMpegPresetDvd, 1, 48000, 2, 25,
         ePieceRefusal::None},
        {"50 a second at DVD's size", format(1, eSourceMpegItem, 720, 576, 50, 48000), eMpegPresetMpeg2, 1, 48000, 2,
         50, ePieceRefusal::None},
        {"film at DVD's size", format(1, eSourceMpegItem, 720, 480, 24000.0 / 1001, 48000), eMpegPresetMpeg2, 1,
         48000, 2, 24000.0 / 1001, ePieceRefusal::None},
        {"NTSC VCD", format(2, eSourceMpegItem, 352, 240, 30000.0 / 1001, 44100), eMpegPresetVcd, 2, 44100, 2,
         30000.0 / 1001, ePieceRefusal::None},
        {"60 a second at VCD's size", format(2, eSourceMpegItem, 352, 240, 60, 44100), eMpegPresetMpeg1, 2, 44100, 2,
         60, ePieceRefusal::None},
        {"SVCD at 50", format(1, eSourceMpegItem, 480, 576, 50, 44100), eMpegPresetMpeg2, 1, 44100, 2, 50,
         ePieceRefusal::None},
        {"AVI at 15, 22050 Hz", format(3, eSourceDShowItem, 320, 240, 15, 22050), eMpegPresetMpeg1, 2, 48000, 2, 30,
         ePieceRefusal::None},
        {"QuickTime at VCD's size", format(3, eSourceQuickTimeItem, 352, 288, 25, 44100), eMpegPresetVcd, 2, 44100, 2,
         25, ePieceRefusal::None},
        {"the largest MPEG takes", format(3, eSourceQuickTimeItem, 4095, 4095, 25, 32000), eMpegPresetMpeg1, 2, 32000,
         2, 25, ePieceRefusal::None},
        {"one sample too wide", format(3, eSourceDShowItem, 4096, 16, 25, 48000), eMpegPresetMpeg1, 0, 0, 0, 0,
         ePieceRefusal::PictureSize},
        {"one sample too high", format(1, eSourceMpegItem, 16, 4096, 25, 48000), eMpegPresetMpeg1, 0, 0, 0, 0,
         ePieceRefusal::PictureSize},
        {"no size (a reader not open)", format(3, eSourceDShowItem, 0, 0, 0, 0), eMpegPresetMpeg1, 0, 0, 0, 0,
         ePieceRefusal::PictureSize},
        {"no rate", format(3, eSourceDShowItem, 320, 240, 0, 48000), eMpegPresetMpeg1, 0, 0, 0, 0,
         ePieceRefusal::FrameRate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SPieceOutput out = PieceOutputOf(c.clip);
        EXPECT_EQ(out.refusal, c.refusal);
        // The zeros in a refused row are only fillers, so nothing past the refusal is compared.
        if (c.refusal != ePieceRefusal::None)
            continue;
        EXPECT_EQ(out.preset, c.preset);
        EXPECT_EQ(out.format.streamKind, c.streamKind);
        EXPECT_EQ(out.format.sampleRate, c.sampleRate);
        EXPECT_EQ(out.format.channels, c.channels);
        EXPECT_EQ(out.format.audioKind, 2);
        EXPECT_NEAR(out.format.frameRate, c.coded, 1e-9);
        EXPECT_EQ(out.format.width, c.clip.width);
        EXPECT_EQ(out.format.height, c.clip.height);
    }
}

// Four slots of 3530 hold 14120 samples, and the 12 rounds write 36000, so both ends go round more
// than twice. The seventh read covers samples 13824 to 16127 and crosses the end at 14120, yet has
// to come back through one pointer.
TEST(AudioSampleQueue, AWrappingReadComesBackInOrder)
{
    CAudioSampleQueue queue(4, 44100, 25); // slots of 1765 pairs
    EXPECT_EQ(queue.SamplesPerSlot(), 3530);
    std::vector<int16_t> block(3000);
    // The count passes 32767 before the last round ends; both counters are narrowed to 16 bits in
    // the same way, so they still match.
    int16_t next = 0, expected = 0;
    for (int round = 0; round < 12; ++round)
    {
        for (auto& v : block)
            v = next++;
        ASSERT_TRUE(queue.WriteSamples(block.data(), static_cast<int>(block.size()))) << round;
        while (queue.Waiting() > 2304)
        {
            const int16_t* read = queue.ReadSamples(2304);
            ASSERT_NE(read, nullptr);
            for (int i = 0; i < 2304; ++i)
                ASSERT_EQ(read[i], expected++) << round << " " << i;
        }
    }
    // After 15 reads 36000 - 15 * 2304 = 1440 samples wait; asking for one more than that gives
    // null, not a short read.
    EXPECT_EQ(queue.ReadSamples(queue.Waiting() + 1), nullptr);
    // A write beyond one slot is refused and leaves nothing behind.
    const int waiting = queue.Waiting();
    // With 1440 of 14120 samples in use there is plenty of room, so it is the slot size, not a
    // full queue, that refuses these 3531.
    std::vector<int16_t> big(static_cast<size_t>(queue.SamplesPerSlot()) + 1);
    EXPECT_FALSE(queue.WriteSamples(big.data(), static_cast<int>(big.size())));
    EXPECT_EQ(queue.Waiting(), waiting);
}

TEST(VideoFrameQueue, RepeatPreviousCopiesTheLastPicture)
{
    CVideoFrameQueue queue(4, 32, 16);
    for (int i = 0; i < 4; ++i)
    {
        // SlotAt(-1) is the slot being written, which joins the queue only at Advance. The slots
        // get 10, 20, 30 and 40 in turn.
        std::memset(queue.SlotAt(-1)->buffer, 10 * (i + 1), 32 * 16);
        if (i < 3)
            queue.Advance();
    }
    queue.Advance(); // wraps to slot 0
    EXPECT_EQ(queue.WriteIndex(), 0);
    EXPECT_EQ(queue.BaseFrame(), 4);
    // Slot 0 still holds 10 from the first round and must now hold slot 3's 40. The write position
    // stays put: had it moved on, SlotAt(-1) below would be slot 1 and read 20.
    ASSERT_TRUE(queue.RepeatPrevious());
    EXPECT_EQ(queue.SlotAt(-1)->buffer[100], 40);
    // Frame numbers keep rising while slots repeat: frame 5 lies in slot 5 % 4 = 1.
    EXPECT_EQ(queue.SlotOfFrame(5), queue.SlotAt(1));
}

TEST(MpegEncoder, SoundFramesWaitForMoreThan2304SamplesAndTheTailIsCoded)
{
    const CMpegEncodeParams params(eMpegPresetVcd, 352, 288, eTvPal, 44100);
    CVideoFrameQueue video(4, 352, 288);
    CAudioSampleQueue audio(4, 44100, 25);
    CMemoryOutput out;
    {
        // The encoder gets pointers to the queues and the output, so those are declared outside
        // this block and outlive it; the output is parsed once the encoder is gone.
        CMpegEncoder encoder(params, &video, &audio, &out);
        std::vector<int16_t> pcm(2305, 100);
        // PushAudio counts bytes, two to a sample. Exactly 2304 samples code nothing; the 2305th,
        // pushed below, releases the first frame.
        EXPECT_EQ(encoder.PushAudio(pcm.data(), 2304 * 2, 0), 0);
        EXPECT_EQ(encoder.AudioFrames(), 0);
        EXPECT_EQ(encoder.PushAudio(pcm.data(), 2, 0), 0);
        EXPECT_EQ(encoder.AudioFrames(), 1);
        // A block of several slots is taken a slot at a time.
        std::vector<int16_t> longer(3 * 3530 + 100, -50);
        EXPECT_EQ(encoder.PushAudio(longer.data(), static_cast<int>(longer.size()) * 2, 0), 0);
        // The - 1 states the same rule for any total: 2305 + 10690 = 12995 samples give 12994 /
        // 2304 = 5 frames, with 1475 samples left waiting.
        EXPECT_EQ(encoder.AudioFrames(), (2305 + static_cast<long long>(longer.size()) - 1) / 2304);
        // Pictures for the multiplexer to start with.
        for (int i = 0; i < 6; ++i)
        {
            // Six pictures pass through four slots, so the fifth reuses the first one's memory;
            // that is why filling and coding take turns here.
            CYUV* slot = video.SlotAt(-1);
            std::memset(slot->buffer, 60 + 10 * i, 352 * 288);
            // One call fills both colour planes with neutral 128, which relies on the V plane
            // following the U plane directly in memory.
            std::memset(slot->UPlane(), 128, 176 * 144 * 2);
            video.Advance();
            EXPECT_EQ(encoder.EncodeStep(1, 0), 0);
        }
        // Finish codes the 1475 waiting samples with 829 of silence, which makes the sixth frame:
        // (12995 + 2303) / 2304 = 6.
        EXPECT_EQ(encoder.Finish(), 1);
        // Every sample pushed is coded: the last partial frame filled up with silence.
        EXPECT_EQ(encoder.AudioFrames(), (2305 + static_cast<long long>(longer.size()) + 2303) / 2304);
        EXPECT_EQ(encoder.EncodeStep(1, 1), 1) << "nothing after the end";
    }
    const SParsedStream parsed = ParseProgramStream(out.bytes);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(out.bytes.size() % 2324, 0u);
    int rate = 0;
    // The multiplexed stream must hold the same 6 sound frames the encoder counted, and below all
    // 6 pictures, so nothing is dropped between coding and the file.
    EXPECT_EQ(AudioUnits(parsed.elementary.at(0xC0), &rate).size(), 6u);
    double frameRate = 0;
    EXPECT_EQ(VideoUnits(parsed.elementary.at(0xE0), &frameRate).size(), 6u);
}
