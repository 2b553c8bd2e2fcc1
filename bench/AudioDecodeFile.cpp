// One decode of one file as a whole process, for timing process against process:
//   bench_audio_file DECODER FILE OUT.pcm    ours | ffmpeg | ffmpeg-downmix | liba52; .ac3 is AC-3
//   bench_audio_file compare A.pcm B.pcm     agreement of two outputs (B against A)
//   bench_audio_file make FOLDER [SECONDS]   the benchmark streams
// Outputs are interleaved stereo 16-bit little-endian PCM.
#include "bench/AudioPeers.h"
#include "Main/media/audio/MpegAudioDecoder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::vector<std::int16_t> ReadPcm(const char* path)
{
    const std::vector<std::uint8_t> bytes = ReadAudioFile(path);
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_audio_file ours|ffmpeg|ffmpeg-downmix|liba52 FILE OUT.pcm\n"
                         "       bench_audio_file compare A.pcm B.pcm\n"
                         "       bench_audio_file make FOLDER [SECONDS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string verb = argv[1];
    if (verb == "make")
        return MakeAudioStreams(argv[2], argc > 3 ? std::stoi(argv[3]) : 20) ? 0 : 1;
    if (argc != 4)
        return Usage();
    if (verb == "compare") {
        const SAudioAgreement a = CompareAudio(ReadPcm(argv[2]), ReadPcm(argv[3]));
        std::printf("%zu and %zu samples, largest difference %d, %.1f dB\n", a.samplesA, a.samplesB, a.maxDifference,
                    a.snrDb);
        return 0;
    }
    eAudioDecoder decoder;
    if (!AudioDecoderByName(verb, &decoder))
        return Usage();
    const std::string file = argv[2];
    const bool ac3 = file.size() > 4 && file.compare(file.size() - 4, 4, ".ac3") == 0;
    if (decoder == eAudioDecoder::Ours) {
        // Read and written in large blocks as it is decoded, as the ffmpeg command line does, with
        // one input and one output buffer for the whole run.
        FILE* in = std::fopen(file.c_str(), "rb");
        FILE* out = in ? std::fopen(argv[3], "wb") : nullptr;
        if (!out) {
            if (in)
                std::fclose(in);
            return 1;
        }
        // The blocks are large already: stdio's own buffer would only split each write in two.
        std::setvbuf(in, nullptr, _IONBF, 0);
        std::setvbuf(out, nullptr, _IONBF, 0);
        // A block's frames must all fit, or the decoder drops the one that does not: room for the
        // shortest frames (AC-3: 128 bytes for 1536 pairs; MPEG audio: at most 1152 pairs for at
        // least 24 bytes), and one more begun in the block before. Left unfilled, so only the
        // pages written are touched.
        constexpr std::size_t kBlockBytes = 64 * 1024;
        const std::size_t capacity = (kBlockBytes / (ac3 ? 128 : 24) + 2) * (ac3 ? 1536 : 1152) * 4;
        std::vector<std::uint8_t> stream(kBlockBytes);
        const std::unique_ptr<std::uint8_t[]> pcm(new std::uint8_t[capacity]);
        CMpegAudioDecoder ours(ac3 ? CMpegAudioDecoder::kAc3 : CMpegAudioDecoder::kMpegAudio);
        bool written = true;
        for (;;) {
            const std::size_t n = std::fread(stream.data(), 1, stream.size(), in);
            if (n == 0)
                break;
            const int bytes = ours.Decode(stream.data(), static_cast<std::int32_t>(n), pcm.get(),
                                          static_cast<std::int32_t>(capacity));
            if (bytes > 0)
                written &= std::fwrite(pcm.get(), 1, static_cast<std::size_t>(bytes), out) == static_cast<std::size_t>(bytes);
        }
        written &= !std::ferror(in);
        std::fclose(in);
        written &= std::fclose(out) == 0;
        return written ? 0 : 1;
    }
    const std::vector<std::int16_t> pcm = DecodeAudio(decoder, ac3, ReadAudioFile(file));
    std::ofstream out(argv[3], std::ios::binary);
    for (std::int16_t s : pcm) {
        const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
        out.write(bytes, 2);
    }
    return out ? 0 : 1;
}
