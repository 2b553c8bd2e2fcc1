// mp2encode: codes a 16-bit stereo WAV file (32000, 44100 or 48000 Hz) into an MPEG-1 audio layer
// II stream at 224 kbit/s, the movie output's sound encoder as it stands.
//   mp2encode [-crc] [-bitrate index] input.wav output.mp2
// The last partial frame is padded with silence.
#include "Main/movie/audio/AudioLayer2Encoder.h"
#include "Main/movie/mux/ElementaryStreamBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CFileSink : public IAudioUnitSink
{
public:
    explicit CFileSink(FILE* out)
        : m_out(out)
    {
    }
    void SetBuffer(CElementaryStreamBuffer* buffer) { m_buffer = buffer; }
    int QueueAudioUnit(int bytes, double) override
    {
        int taken = 0;
        const uint8_t* data = m_buffer->Take(bytes, &taken);
        return taken == bytes && std::fwrite(data, 1, static_cast<size_t>(taken), m_out) == static_cast<size_t>(taken);
    }

private:
    FILE* m_out;
    CElementaryStreamBuffer* m_buffer = nullptr;
};

uint32_t Le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The rate and the samples of a PCM WAV file with two 16-bit channels; false when it is not one.
bool ReadWav(const char* path, int* rate, std::vector<int16_t>* samples)
{
    FILE* in = std::fopen(path, "rb");
    if (!in)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
        return false;
    bool format = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint8_t* p = bytes.data() + at;
        size_t size = Le32(p + 4);
        const size_t body = at + 8;
        if (!std::memcmp(p, "fmt ", 4) && size >= 16 && body + 16 <= bytes.size())
        {
            const uint8_t* f = p + 8;
            const int tag = f[0] | (f[1] << 8), channels = f[2] | (f[3] << 8), bits = f[14] | (f[15] << 8);
            if ((tag != 1 && tag != 0xFFFE) || channels != 2 || bits != 16)
                return false;
            *rate = static_cast<int>(Le32(f + 4));
            format = true;
        }
        else if (!std::memcmp(p, "data", 4) && format)
        {
            if (size > bytes.size() - body || size == 0xFFFFFFFFu)
                size = bytes.size() - body;
            samples->resize(size / 2);
            for (size_t i = 0; i < samples->size(); ++i)
                (*samples)[i] = static_cast<int16_t>(bytes[body + 2 * i] | (bytes[body + 2 * i + 1] << 8));
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    SAudioEncoderConfig config;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg)
    {
        if (!std::strcmp(argv[arg], "-crc"))
            config.errorProtection = 1;
        else if (!std::strcmp(argv[arg], "-bitrate") && arg + 1 < argc)
            config.bitRateIndex = std::atoi(argv[++arg]);
        else
            break;
    }
    if (argc - arg != 2)
    {
        std::fprintf(stderr, "usage: mp2encode [-crc] [-bitrate index] input.wav output.mp2\n");
        return 2;
    }
    std::vector<int16_t> samples;
    if (!ReadWav(argv[arg], &config.sampleRate, &samples))
    {
        std::fprintf(stderr, "mp2encode: %s is not a 16-bit stereo PCM WAV file\n", argv[arg]);
        return 1;
    }
    FILE* out = std::fopen(argv[arg + 1], "wb");
    if (!out)
    {
        std::fprintf(stderr, "mp2encode: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    CFileSink sink(out);
    CAudioLayer2Encoder encoder(config, &sink);
    if (!encoder.StartAudio())
    {
        std::fprintf(stderr, "mp2encode: %d Hz cannot be coded (32000, 44100 or 48000 Hz)\n", config.sampleRate);
        std::fclose(out);
        return 1;
    }
    sink.SetBuffer(encoder.AudioBuffer());
    const size_t frame = 2 * CAudioLayer2Encoder::kSamplesPerFrame;
    samples.resize((samples.size() + frame - 1) / frame * frame, 0);
    for (size_t at = 0; at < samples.size(); at += frame)
        if (!encoder.EncodeAudioFrame(samples.data() + at))
        {
            std::fprintf(stderr, "mp2encode: writing %s failed\n", argv[arg + 1]);
            std::fclose(out);
            return 1;
        }
    return std::fclose(out) == 0 ? 0 : 1;
}
