// A whole movie export as one process (bench/movie_export.sh): a storyboard of photos, each
// SECONDS on screen with a 1 s dissolve into the next, then a video clip, with music under all,
// written as a DVD or VCD program stream by the movie output job, as Make movie writes it. With
// "raw" the same storyboard is rendered the same way, but its frames go to the standard output as
// 32-bit BGRA pictures and its sound, 16-bit stereo, to the file PCM (a named pipe: written on a
// thread of its own, so that the reader of the pictures never waits for the sound's reader), for
// FFmpeg to code.
//   bench_movie_export dvd|vcd mpg OUTPUT SECONDS CLIP CLIP_SECONDS MUSIC photo...
//   bench_movie_export dvd|vcd raw PCM SECONDS CLIP CLIP_SECONDS MUSIC photo...

#include "Main/core/image/RasterImage.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/movie/ui/SaveMovieFile.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Platform/ui/windows/UiApplication.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDissolve = 20;
constexpr std::uint32_t kTransitionMs = 1000;

// The storyboard: the photos with dissolves between them, the clip after them, the music under all.
bool BuildStoryboard(CMediaSequence& s, std::uint32_t step, const char* clipPath, std::uint32_t videoLength,
                     const char* musicPath, const std::vector<const char*>& photos)
{
    CClip* previous = nullptr;
    const int count = static_cast<int>(photos.size());
    for (int i = 0; i < count; ++i) {
        auto clip = std::make_unique<CImageClip>(photos[static_cast<std::size_t>(i)]);
        clip->start = static_cast<std::uint32_t>(i) * step;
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
    auto video = std::make_unique<CItemClip>(clipPath, 0, 0);
    if (!video->IsValid())
        return false;
    video->start = static_cast<std::uint32_t>(count) * step;
    video->length = videoLength;
    s.GetTrack(kMainTrack)->InsertAt(std::move(video), count);
    auto music = std::make_unique<CAudioFileClip>(musicPath);
    music->start = 0;
    music->length = static_cast<std::uint32_t>(count) * step + videoLength;
    s.GetTrack(kMusicTrack)->InsertAt(std::move(music), 0);
    s.UpdateLength();
    return true;
}

MediaFormat FormatOf(bool dvd)
{
    MediaFormat f;
    f.width = dvd ? 720 : 352;
    f.height = dvd ? 576 : 288;
    f.frameRate = 25;
    f.streamKind = dvd ? 1 : 2;
    f.sampleRate = dvd ? 48000 : 44100;
    f.tvStandard = eTvPal;
    f.channels = 2;
    f.bits = 16;
    f.audioKind = 2;
    return f;
}

// Sound bytes handed to a writer thread: the picture writer never blocks on the sound's reader. The
// thread also opens the pipe, which waits for FFmpeg to open it: FFmpeg reads the first pictures
// before it opens its second input.
class CSoundPipe
{
public:
    explicit CSoundPipe(const char* path)
        : m_path(path)
        , m_thread([this] { Run(); })
    {
    }
    ~CSoundPipe()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_one();
        m_thread.join();
        if (m_file)
            std::fclose(m_file);
    }
    void Write(const void* bytes, std::size_t size)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto* b = static_cast<const std::uint8_t*>(bytes);
            m_waiting.insert(m_waiting.end(), b, b + size);
        }
        m_wake.notify_one();
    }
    bool Ok() const { return !m_path.empty(); }

private:
    void Run()
    {
        m_file = std::fopen(m_path.c_str(), "wb");
        std::vector<std::uint8_t> block;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closing || !m_waiting.empty(); });
                if (m_waiting.empty() && m_closing)
                    return;
                block.swap(m_waiting);
            }
            if (m_file && std::fwrite(block.data(), 1, block.size(), m_file) != block.size()) {
                std::fclose(m_file);
                m_file = nullptr;
            }
            block.clear();
        }
    }

    std::string m_path;
    std::FILE* m_file = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::uint8_t> m_waiting;
    bool m_closing = false;
    std::thread m_thread;
};

int RenderRaw(CMediaSequence& s, const MediaFormat& format, const char* pcmPath)
{
    if (s.Open(eOpenDecoded, &format, 0, 0xFFFFFFFFu, nullptr, nullptr) != 1 || s.Prepare(0, 0, 1, 0) != 1)
        return 1;
    CSoundPipe sound(pcmPath);
    if (!sound.Ok())
        return 1;
    CRasterImage frame(format.width, format.height, 32);
    std::vector<std::uint8_t> pcm(1 << 16);
    const std::uint32_t frames = s.GetDuration() / 40;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(format.width) * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        s.GetSegmentMode();
        int videoBytes = 0, audioBytes = 0, compressed = 0, repeat = 0;
        std::uint32_t position = 0, interval = 0;
        if (s.ReadFrame(&frame, 0, &videoBytes, pcm.data(), static_cast<int>(pcm.size()), &audioBytes, &compressed,
                        &position, &repeat, &interval) < 0)
            return 1;
        if (audioBytes > 0)
            sound.Write(pcm.data(), static_cast<std::size_t>(audioBytes));
        for (int y = 0; y < frame.height; ++y)
            if (std::fwrite(frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch, 1, row.size(), stdout) !=
                row.size())
                return 1;
    }
    std::fflush(stdout);
    s.CloseClips();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 9 || (std::strcmp(argv[1], "dvd") != 0 && std::strcmp(argv[1], "vcd") != 0) ||
        (std::strcmp(argv[2], "mpg") != 0 && std::strcmp(argv[2], "raw") != 0)) {
        std::fprintf(stderr, "usage: bench_movie_export dvd|vcd mpg|raw OUTPUT|PCM SECONDS CLIP CLIP_SECONDS MUSIC photo...\n");
        return 2;
    }
    // Headless: the screen's depth is asked of the window layer, the job posts its end.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!EnsureUiApplication())
        return 1;
    const bool dvd = std::strcmp(argv[1], "dvd") == 0;
    const MediaFormat format = FormatOf(dvd);
    CMediaSequence s(6);
    const std::vector<const char*> photos(argv + 8, argv + argc);
    if (!BuildStoryboard(s, static_cast<std::uint32_t>(std::atof(argv[4]) * 1000), argv[5],
                         static_cast<std::uint32_t>(std::atof(argv[6]) * 1000), argv[7], photos)) {
        std::fprintf(stderr, "%s: not a video this program reads\n", argv[5]);
        return 1;
    }
    if (std::strcmp(argv[2], "raw") == 0)
        return RenderRaw(s, format, argv[3]);
    const int result = SaveMovieFile(&s, format, dvd ? eMpegPresetDvd : eMpegPresetVcd, argv[3], nullptr);
    if (result != kMovieDone) {
        std::fprintf(stderr, "the movie was not written (%d)\n", result);
        return 1;
    }
    std::printf("%u ms\n", s.GetDuration());
    return 0;
}
