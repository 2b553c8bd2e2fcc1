// Copies the first picture at each of the given times out of an MPEG file with the stream parser,
// the way a video item starts a pass-through copy: open, seek to the GOP, read one picture.
// Prints the mean milliseconds per time. bench/mpeg_parser_seek.sh compares it with ffmpeg.
//   bench_mpeg_parser_seek FILE DURATION_MS PROGRAM_STREAM(0|1) T1 [T2 ...]

#include "Main/media/demux/MpegStreamParser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FILE DURATION_MS PROGRAM_STREAM T1 [T2 ...]\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    const std::int64_t duration = std::atoll(argv[2]);
    const bool programStream = std::atoi(argv[3]) != 0;
    std::vector<std::uint8_t> picture(CMpegStreamParser::kUnitBufferBytes), audio(CMpegStreamParser::kUnitBufferBytes);
    std::size_t delivered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 4; i < argc; ++i) {
        CMpegStreamParser parser;
        std::int64_t gop = 0;
        std::uint64_t position = 0;
        if (parser.Open(path, 25.0, duration, programStream, 2097152) != S_OK
            || parser.SeekTime(std::atoll(argv[i]), &gop, &position, false) != S_OK
            || parser.SetPosition(gop, position, 40) != S_OK) {
            std::fprintf(stderr, "seek to %s failed\n", argv[i]);
            return 1;
        }
        std::size_t pictureBytes = 0, audioBytes = 0;
        do {
            if (parser.ReadFrameData(picture.data(), audio.data(), &pictureBytes, &audioBytes) != S_OK)
                return 1;
        } while (pictureBytes == 0 && audioBytes != 0);
        delivered += pictureBytes > 0;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (delivered != static_cast<std::size_t>(argc - 4)) {
        std::fprintf(stderr, "only %zu pictures delivered\n", delivered);
        return 1;
    }
    std::printf("%.3f\n", ms / (argc - 4));
    return 0;
}
