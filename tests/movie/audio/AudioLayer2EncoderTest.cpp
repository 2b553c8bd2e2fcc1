// Layer II frames as ffprobe, ffmpeg and mpg123 read them: sizes and padding, time stamps, CRCs,
// sample counts, and the sound quality against ffmpeg's own layer II encoder at the same rate.
#include "Main/movie/audio/AudioLayer2Encoder.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SUnit
{
    int bytes;
    double present27;
};

class CUnitSink : public IAudioUnitSink
{
public:
    int QueueAudioUnit(int bytes, double presentTime27) override
    {
        if (refuse)
            return 0;
        units.push_back({bytes, presentTime27});
        int taken = 0;
        const uint8_t* data = buffer->Take(bytes, &taken);
        stream.insert(stream.end(), data, data + taken);
        return 1;
    }
    CElementaryStreamBuffer* buffer = nullptr;
    std::vector<SUnit> units;
    std::vector<uint8_t> stream;
    bool refuse = false;
};

struct SEncoded
{
    std::vector<SUnit> units;
    std::vector<uint8_t> stream;
};

// Codes interleaved stereo PCM (its length a multiple of 2304).
SEncoded Encode(const std::vector<int16_t>& pcm, int rate, int crc = 0, double fps = 25)
{
    SAudioEncoderConfig config;
    config.sampleRate = rate;
    config.errorProtection = crc;
    config.videoFrameRate = fps;
    CUnitSink sink;
    CAudioLayer2Encoder encoder(config, &sink);
    EXPECT_EQ(encoder.StartAudio(), 1);
    sink.buffer = encoder.AudioBuffer();
    for (size_t at = 0; at + 2304 <= pcm.size(); at += 2304)
        EXPECT_EQ(encoder.EncodeAudioFrame(pcm.data() + at), 2304);
    return {sink.units, sink.stream};
}

std::vector<int16_t> Signal(int rate, int frames, double (*left)(double), double (*right)(double))
{
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2304);
    for (size_t i = 0; i < pcm.size() / 2; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        pcm[2 * i] = static_cast<int16_t>(std::lround(32767 * left(t)));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(32767 * right(t)));
    }
    return pcm;
}

double SineLeft(double t) { return 0.5 * std::sin(2 * M_PI * 1000 * t); }
double SineRight(double t) { return 0.3 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 5000 * t); }
double SweepLeft(double t) { return 0.6 * std::sin(2 * M_PI * (50 + 8000 * t) * t); }
double SweepRight(double t) { return 0.4 * std::sin(2 * M_PI * (16000 - 7000 * t) * t); }

// Notes with harmonics and decaying envelopes over a soft noise bed: a stand-in for music.
double Music(double t, int voice)
{
    static const double notes[8] = {220, 261.6, 329.6, 392, 440, 523.3, 659.3, 784};
    const int n = static_cast<int>(t * 4);
    const double local = t * 4 - n, f = notes[(n * 3 + voice * 5) % 8] * (voice + 1);
    double v = 0;
    for (int h = 1; h <= 6; ++h)
        v += std::sin(2 * M_PI * f * h * t + h) / (h * h);
    uint32_t seed = static_cast<uint32_t>(t * 48000) * 2654435761u + static_cast<uint32_t>(voice);
    seed ^= seed >> 13;
    return 0.35 * v * std::exp(-3 * local) + 0.01 * (static_cast<double>(seed % 2001) / 1000 - 1);
}
double MusicLeft(double t) { return Music(t, 0); }
double MusicRight(double t) { return Music(t, 1); }

std::string Folder()
{
    return testing::TempDir();
}

void WriteBytes(const std::string& path, const void* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<int16_t> ReadPcm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::copy(bytes.data(), bytes.data() + pcm.size() * 2, reinterpret_cast<char*>(pcm.data()));
    return pcm;
}

int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// ffmpeg's decode (with CRC checks) into interleaved PCM; its complaints land in *errors.
std::vector<int16_t> FfmpegDecode(const std::string& mp2, std::string* errors = nullptr)
{
    const std::string raw = mp2 + ".raw", log = mp2 + ".log";
    EXPECT_EQ(Shell("ffmpeg -nostdin -y -v error -err_detect crccheck -i '" + mp2 + "' -f s16le -ac 2 '" + raw + "' 2>'" +
                  log + "'"),
              0);
    if (errors)
        *errors = ReadText(log);
    return ReadPcm(raw);
}

std::vector<int> PacketSizes(const std::string& mp2)
{
    const std::string out = mp2 + ".packets";
    Shell("ffprobe -v error -show_packets -show_entries packet=size -of csv=p=0 '" + mp2 + "' >'" + out + "'");
    std::istringstream lines(ReadText(out));
    std::vector<int> sizes;
    for (int v; lines >> v;)
        sizes.push_back(v);
    return sizes;
}

// The best SNR in dB of a decode against the input over the decoder delays 470..490.
double Snr(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded)
{
    double best = -1e9;
    for (size_t delay = 470; delay <= 490; ++delay)
    {
        double signal = 0, noise = 0;
        for (size_t i = 2 * 1152; i + 2 * delay + 2 * 1152 < input.size() && i + 2 * delay < decoded.size(); ++i)
        {
            const double e = decoded[i + 2 * delay] - input[i];
            signal += static_cast<double>(input[i]) * input[i];
            noise += e * e;
        }
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1e-9)));
    }
    return best;
}

} // namespace

TEST(AudioLayer2Encoder, FrameSizesAndPaddingAsFfprobeReadsThem)
{
    const auto pcm = Signal(44100, 14, SineLeft, SineRight);
    const SEncoded at44 = Encode(pcm, 44100);
    const std::string path = Folder() + "/sizes44.mp2";
    WriteBytes(path, at44.stream.data(), at44.stream.size());
    const std::vector<int> pattern = {731, 732, 731, 732, 731, 732, 731};
    std::vector<int> expected = pattern;
    expected.insert(expected.end(), pattern.begin(), pattern.end());
    EXPECT_EQ(PacketSizes(path), expected);
    ASSERT_EQ(at44.units.size(), 14u);
    for (size_t i = 0; i < 14; ++i)
    {
        EXPECT_EQ(at44.units[i].bytes, expected[i]);
        // padding_bit of the header
        size_t at = 0;
        for (size_t j = 0; j < i; ++j)
            at += static_cast<size_t>(expected[j]);
        EXPECT_EQ((at44.stream[at + 2] >> 1) & 1, expected[i] == 732 ? 1 : 0) << i;
    }

    const SEncoded at48 = Encode(Signal(48000, 6, SineLeft, SineRight), 48000);
    WriteBytes(Folder() + "/sizes48.mp2", at48.stream.data(), at48.stream.size());
    EXPECT_EQ(PacketSizes(Folder() + "/sizes48.mp2"), std::vector<int>(6, 672));
}

TEST(AudioLayer2Encoder, RefusesRatesItCannotCode)
{
    SAudioEncoderConfig config;
    config.sampleRate = 22050;
    CUnitSink sink;
    CAudioLayer2Encoder encoder(config, &sink);
    EXPECT_EQ(encoder.StartAudio(), 0);
    std::vector<int16_t> pcm(2304, 100);
    EXPECT_EQ(encoder.EncodeAudioFrame(pcm.data()), 0);
    EXPECT_TRUE(sink.units.empty());
}

TEST(AudioLayer2Encoder, TimeStampsStartOneVideoFrameIn)
{
    const SEncoded at44 = Encode(std::vector<int16_t>(2304 * 3, 0), 44100, 0, 25);
    ASSERT_EQ(at44.units.size(), 3u);
    EXPECT_DOUBLE_EQ(at44.units[0].present27, 1080000.0);
    EXPECT_NEAR(at44.units[1].present27 - at44.units[0].present27, 705306.1224, 1e-3);
    EXPECT_NEAR(at44.units[2].present27, 1080000.0 + 2 * 1152 * 27e6 / 44100, 1e-6);
    const SEncoded at48 = Encode(std::vector<int16_t>(2304 * 2, 0), 48000, 0, 30000.0 / 1001);
    EXPECT_NEAR(at48.units[0].present27, 900900.0, 1e-6);
    EXPECT_NEAR(at48.units[1].present27, 900900.0 + 648000.0, 1e-6);
}

TEST(AudioLayer2Encoder, CrcsAreCleanAndTheProtectionBitFollowsTheSetting)
{
    const auto pcm = Signal(48000, 8, SweepLeft, SweepRight);
    for (int crc : {0, 1})
    {
        const SEncoded coded = Encode(pcm, 48000, crc);
        ASSERT_FALSE(coded.stream.empty());
        EXPECT_EQ(coded.stream[1] & 1, crc ? 0 : 1);
        const std::string path = Folder() + "/crc" + std::to_string(crc) + ".mp2";
        WriteBytes(path, coded.stream.data(), coded.stream.size());
        std::string errors;
        EXPECT_EQ(FfmpegDecode(path, &errors).size(), pcm.size());
        EXPECT_EQ(errors, "");
        if (crc)
        {
            // A changed allocation field must be caught: the check covers what it should.
            std::vector<uint8_t> damaged = coded.stream;
            damaged[6] ^= 0x40;
            const std::string bad = Folder() + "/crc-damaged.mp2";
            WriteBytes(bad, damaged.data(), damaged.size());
            FfmpegDecode(bad, &errors);
            EXPECT_NE(errors.find("CRC"), std::string::npos) << errors;
        }
    }
}

TEST(AudioLayer2Encoder, FfmpegAndMpg123DecodeEverySample)
{
    const auto pcm = Signal(44100, 9, MusicLeft, MusicRight);
    const SEncoded coded = Encode(pcm, 44100, 1);
    const std::string path = Folder() + "/count.mp2";
    WriteBytes(path, coded.stream.data(), coded.stream.size());
    EXPECT_EQ(FfmpegDecode(path).size(), pcm.size());
    ASSERT_EQ(Shell("mpg123 -q -s '" + path + "' >'" + path + ".mpg123'"), 0) << "mpg123 is installed";
    const auto byMpg123 = ReadPcm(path + ".mpg123");
    EXPECT_EQ(byMpg123.size(), pcm.size());
    EXPECT_GT(Snr(pcm, byMpg123), 20.0);
}

TEST(AudioLayer2Encoder, SilenceTakesTheSmallestScaleFactorBelowTheLimit)
{
    SAudioEncoderConfig config;
    CUnitSink sink;
    CAudioLayer2Encoder encoder(config, &sink);
    ASSERT_EQ(encoder.StartAudio(), 1);
    sink.buffer = encoder.AudioBuffer();
    std::vector<int16_t> silence(2304, 0);
    ASSERT_EQ(encoder.EncodeAudioFrame(silence.data()), 2304);
    ASSERT_EQ(encoder.Layout().subbandLimit, 27);
    for (int ch = 0; ch < 2; ++ch)
        for (int sb = 0; sb < 32; ++sb)
            EXPECT_EQ(encoder.ScaleFactorIndices()[ch][0][sb], sb < 27 ? 62u : 63u) << ch << " " << sb;
    EXPECT_EQ(encoder.LastFrameBits(), 672u * 8);
    EXPECT_GE(encoder.FillBits(), 0);
    EXPECT_LT(encoder.FillBits(), 12 * 5 + 2 + 6); // no first step would have fitted
}

TEST(AudioLayer2Encoder, AFullMultiplexerQueueFailsTheFrame)
{
    SAudioEncoderConfig config;
    CUnitSink sink;
    CAudioLayer2Encoder encoder(config, &sink);
    ASSERT_EQ(encoder.StartAudio(), 1);
    sink.buffer = encoder.AudioBuffer();
    sink.refuse = true;
    std::vector<int16_t> pcm(2304, 0);
    EXPECT_EQ(encoder.EncodeAudioFrame(pcm.data()), 0);
    EXPECT_TRUE(sink.units.empty());
}

TEST(AudioLayer2Encoder, QualityAgainstFfmpegAtTheSameRate)
{
    const struct
    {
        const char* name;
        int rate;
        double (*left)(double);
        double (*right)(double);
    } signals[] = {{"sines", 48000, SineLeft, SineRight},
                   {"sweep", 44100, SweepLeft, SweepRight},
                   {"music", 48000, MusicLeft, MusicRight}};
    for (const auto& s : signals)
    {
        SCOPED_TRACE(s.name);
        const auto pcm = Signal(s.rate, 20, s.left, s.right);
        const SEncoded ours = Encode(pcm, s.rate);
        const std::string base = Folder() + "/quality-" + s.name;
        WriteBytes(base + ".mp2", ours.stream.data(), ours.stream.size());
        WriteBytes(base + ".pcm", pcm.data(), pcm.size() * 2);
        ASSERT_EQ(Shell("ffmpeg -nostdin -y -v error -f s16le -ar " + std::to_string(s.rate) + " -ac 2 -i '" + base +
                      ".pcm' -threads 1 -c:a mp2 -b:a 224k '" + base + "-ffmpeg.mp2'"),
                  0);
        const double ourSnr = Snr(pcm, FfmpegDecode(base + ".mp2"));
        const double peerSnr = Snr(pcm, FfmpegDecode(base + "-ffmpeg.mp2"));
        std::printf("%s: ours %.2f dB, ffmpeg %.2f dB\n", s.name, ourSnr, peerSnr);
        EXPECT_GT(ourSnr, peerSnr - 1.0);
    }
}

namespace {

int FloorDivide(int a, int b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Integer arithmetic only, so the input is the same with any maths library: decaying triangle
// notes that change every 0.1 s over noise from a linear congruential generator, and a silent
// stretch every fifth 0.1 s.
std::vector<int16_t> IntegerSignal(int frames)
{
    static const int periods[8] = {109, 97, 73, 61, 41, 29, 23, 17};
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2304);
    uint32_t state = 12345;
    for (size_t i = 0; i < pcm.size() / 2; ++i)
    {
        const int at = static_cast<int>(i), segment = at / 4800, envelope = 256 - (at % 4800) * 256 / 4800;
        for (int c = 0; c < 2; ++c)
        {
            state = state * 1664525u + 1013904223u;
            const int period = periods[(segment * 3 + c * (segment % 3 != 2) * 5) % 8];
            int triangle = (at % period) * 32000 / period;
            if (triangle > 16000)
                triangle = 32000 - triangle;
            triangle -= 8000;
            const int noise = static_cast<int>((state >> 16) & 0x3FFF) - 8192;
            int v = FloorDivide(triangle * envelope, 256) + FloorDivide(noise, 8);
            if (segment % 5 == 4)
                v = 0;
            pcm[2 * i + static_cast<size_t>(c)] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
        }
    }
    return pcm;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3u;
    return h;
}

} // namespace

// The streams of fixed inputs, byte for byte: the masking model and the coder are tuned for speed
// with results that must not move, so any change to the coded bytes has to be deliberate (and these
// digests taken again with it). Each rate, the tables of 56, 112 and 224 kbit/s, with and without CRC.
TEST(AudioLayer2Encoder, StreamsStayByteForByteTheSame)
{
    const struct
    {
        int rate, bitRateIndex, crc;
        size_t bytes;
        uint64_t digest;
    } cases[] = {
        {48000, 11, 0, 40320, 0x69ea61265b8cbab0u}, {48000, 11, 1, 40320, 0xe3777509def8883du},
        {44100, 11, 0, 43886, 0x06ab6f9788b947a8u}, {32000, 11, 0, 60480, 0xbb1508da2da6b8aeu},
        {48000, 4, 0, 11520, 0x98ab7853b3050768u},  {44100, 8, 1, 25078, 0xb624e0776c305f7cu},
    };
    const std::vector<int16_t> pcm = IntegerSignal(60);
    for (const auto& c : cases)
    {
        SAudioEncoderConfig config;
        config.sampleRate = c.rate;
        config.bitRateIndex = c.bitRateIndex;
        config.errorProtection = c.crc;
        CUnitSink sink;
        CAudioLayer2Encoder encoder(config, &sink);
        ASSERT_EQ(encoder.StartAudio(), 1);
        sink.buffer = encoder.AudioBuffer();
        for (size_t at = 0; at + 2304 <= pcm.size(); at += 2304)
            ASSERT_EQ(encoder.EncodeAudioFrame(pcm.data() + at), 2304);
        EXPECT_EQ(sink.stream.size(), c.bytes) << c.rate << " " << c.bitRateIndex;
        EXPECT_EQ(Fnv1a(sink.stream), c.digest) << c.rate << " " << c.bitRateIndex << " " << c.crc;
    }
}
