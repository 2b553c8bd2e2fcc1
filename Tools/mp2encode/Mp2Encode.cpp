// mp2encode: codes a 16-bit stereo WAV file (32000, 44100 or 48000 Hz) into an MPEG-1 audio layer
// II stream at 224 kbit/s, the movie output's sound encoder as it stands.
//   mp2encode [-crc] [-bitrate index] input.wav output.mp2
// The last partial frame is padded with silence.
#include "Main/movie/audio/AudioLayer2Encoder.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Tools/mp2encode/WavFile.h"

#include <algorithm>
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
    CWavReader wav;
    if (!wav.Open(argv[arg]))
    {
        std::fprintf(stderr, "mp2encode: %s is not a 16-bit stereo PCM WAV file\n", argv[arg]);
        return 1;
    }
    config.sampleRate = wav.rate;
    FILE* out = std::fopen(argv[arg + 1], "wb");
    if (!out)
    {
        std::fprintf(stderr, "mp2encode: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    // Large writes, from a buffer of our own (the C library's default is a few kilobytes).
    std::vector<char> outBuffer(1 << 18);
    std::setvbuf(out, outBuffer.data(), _IOFBF, outBuffer.size());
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
    std::vector<int16_t> samples(frame);
    for (size_t got; (got = wav.Read(samples.data(), frame)) > 0;)
    {
        std::fill(samples.begin() + static_cast<long>(got), samples.end(), int16_t(0));
        if (!encoder.EncodeAudioFrame(samples.data()))
        {
            std::fprintf(stderr, "mp2encode: writing %s failed\n", argv[arg + 1]);
            std::fclose(out);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
