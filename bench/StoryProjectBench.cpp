// Saves and loads a storyboard project of 500 picture clips (every fourth with a two-line caption,
// transitions between them), loop against loop with writing and reading the same bytes through a
// plain buffered stream. A save is flushed to the disk before it replaces the old project, so the
// stream's write is flushed and renamed into place the same way; the figure without that flush
// (composing and parsing alone against copying the bytes) is printed too.
//   bench_story_project [rounds, 50 by default]
// Prints the time per round of both and their ratio.
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/project/StoryProjectFile.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavelor-story-bench";
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / "p.jpg").string();
    std::ofstream(picture) << "x";
    CStoryTimeline timeline;
    for (int k = 0; k < 500; ++k) {
        auto clip = std::make_unique<CImageClip>(picture.c_str());
        clip->length = 5000;
        clip->mediaId = k;
        timeline.InsertClip(std::move(clip), k);
        if (k % 4 == 0) {
            auto caption = std::make_unique<CEffectHandle>(20);
            caption->SetText("A caption", -1);
            caption->SetText("and its second line", -1);
            timeline.AttachText(k, std::move(caption));
        }
    }
    for (int k = 1; k < 500; k += 2)
        timeline.InsertTransitionClip(1 + k % 12, k, 1000);
    const std::string project = (folder / "p.hws").string();
    const std::string plain = (folder / "plain.bin").string();
    using Clock = std::chrono::steady_clock;

    double saving = 0, loading = 0;
    for (int r = 0; r < rounds; ++r) {
        CStoryTimeline loaded;
        const auto t0 = Clock::now();
        const int saved = SaveStoryProject(timeline, project.c_str());
        const auto t1 = Clock::now();
        const int read = LoadStoryProject(loaded, project.c_str(), nullptr);
        const auto t2 = Clock::now();
        if (!saved || !read) {
            std::fprintf(stderr, "the project did not round-trip\n");
            return 1;
        }
        saving += std::chrono::duration<double, std::milli>(t1 - t0).count();
        loading += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double ours = (saving + loading) / rounds;

    std::string bytes;
    ComposeStoryProject(timeline, bytes, nullptr);
    std::size_t total = 0;
    const std::string plainTemp = plain + ".tmp";
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        if (FILE* out = std::fopen(plainTemp.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fflush(out);
            ::fdatasync(::fileno(out));
            std::fclose(out);
            std::rename(plainTemp.c_str(), plain.c_str());
        }
        std::ifstream in(plain, std::ios::binary);
        const std::string back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        total += back.size();
    }
    const double peer = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;

    // In memory: composing and parsing against copying the bytes out and back.
    double inMemory = 0, copying = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string composed;
        CStoryTimeline parsed;
        const auto t0 = Clock::now();
        ComposeStoryProject(timeline, composed, nullptr);
        ParseStoryProject(composed, parsed, nullptr);
        const auto t1 = Clock::now();
        const std::string out(bytes), back(out);
        total += back.size() - out.size();
        const auto t2 = Clock::now();
        inMemory += std::chrono::duration<double, std::milli>(t1 - t0).count();
        copying += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    std::printf("%zu bytes: save %.3f ms and load %.3f ms, flushed plain stream %.3f ms, ratio %.2f (%zu)\n",
                bytes.size(), saving / rounds, loading / rounds, peer, ours / peer,
                total / static_cast<std::size_t>(rounds));
    std::printf("in memory: compose and parse %.3f ms, copying the bytes %.3f ms\n", inMemory / rounds,
                copying / rounds);
    std::filesystem::remove_all(folder);
    return 0;
}
