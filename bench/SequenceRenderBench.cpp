// Renders a slideshow of photos as the movie export reads it, frame after frame into memory:
// each photo 5 s on screen, a 1 s dissolve into the next, 720 x 576 at 25 frames a second, no sound.
//   bench_sequence_render SECONDS_PER_PHOTO photo ...
// Prints the frames rendered and a sum of the last frame's bytes (so nothing is left out). With
// SEQUENCE_RENDER_DUMP="N file.ppm" frame N is also written out, to compare with the peer's.
#include "Main/core/image/RasterImage.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
constexpr int kDissolve = 20;
constexpr std::uint32_t kTransitionMs = 1000;

void WritePpm(CRasterImage& frame, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return;
    std::fprintf(f, "P6 %d %d 255\n", frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch + x * 4;
            const std::uint8_t rgb[3] = {p[2], p[1], p[0]};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s seconds-per-photo photo ...\n", argv[0]);
        return 2;
    }
    // Headless: the screen's depth is asked of the window layer.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::uint32_t step = static_cast<std::uint32_t>(std::atof(argv[1]) * 1000);
    const int count = argc - 2;
    CMediaSequence s(6);
    CClip* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        auto clip = std::make_unique<CImageClip>(argv[i + 2]);
        clip->start = static_cast<std::uint32_t>(i) * step;
        // Each photo but the last overlaps the next by the dissolve.
        clip->length = step + (i + 1 < count ? kTransitionMs : 0);
        CClip* current = clip.get();
        s.GetTrack(kMainTrack)->InsertAt(std::move(clip), i);
        if (previous) {
            auto t = std::make_unique<CTransitionClip>(kDissolve);
            t->SetSides(previous, current, kTransitionMs);
            t->start = current->start;
            previous->GetAttachments()->outTransition = i - 1;
            current->GetAttachments()->inTransition = i - 1;
            s.GetTrack(kTransitionTrack)->InsertAt(std::move(t), i - 1);
        }
        previous = current;
    }
    s.UpdateLength();
    MediaFormat request;
    request.width = 720;
    request.height = 576;
    request.frameRate = 25;
    request.streamKind = -1;
    request.tvStandard = eTvPal;
    request.channels = 2;
    request.sampleRate = 44100;
    request.bits = 16;
    request.audioKind = 2;
    if (s.Open(eOpenDecoded, &request, 0, 0xFFFFFFFFu, nullptr, nullptr) != 1 || s.Prepare(0, 0, 1, 0) != 1)
        return 1;
    CRasterImage frame(720, 576, 32);
    const char* dump = std::getenv("SEQUENCE_RENDER_DUMP");
    unsigned dumpFrame = 0;
    char dumpPath[512] = {};
    if (dump && std::sscanf(dump, "%u %511s", &dumpFrame, dumpPath) != 2)
        dump = nullptr;
    const std::uint32_t frames = s.GetDuration() / 40;
    std::uint32_t rendered = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        s.GetSegmentMode();
        int videoBytes = 0;
        if (s.ReadFrame(&frame, 0, &videoBytes, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr) < 0)
            return 1;
        rendered += videoBytes > 0;
        if (dump && i == dumpFrame)
            WritePpm(frame, dumpPath);
    }
    std::uint64_t sum = 0;
    for (int i = 0; i < frame.size; ++i)
        sum += frame.pixels[i];
    std::printf("%u frames, last frame sum %llu\n", rendered, static_cast<unsigned long long>(sum));
    s.CloseClips();
    return rendered == frames ? 0 : 1;
}
