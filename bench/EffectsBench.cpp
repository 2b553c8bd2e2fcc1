// Every picture effect and transition on 1920 x 1080 32-bit pictures at the SSE2 level (the AVX2
// forms of the kernels that have one where the processor runs them), each against a plain copy of
// one frame in the same run: memcpy of the frame's rows, cached as any ordinary copy (not the block
// copy that streams past the cache). Prints each one's milliseconds per frame and its cost in frame
// copies (a unit that moves with the machine's memory: the milliseconds are the figure to compare
// across machines), and the slowest ten. Goal: none above 10 frame copies.
// Run with --benchmark_repetitions=N to take the fastest of N; bench/effects.sh also sets the
// kernels that have one against an OpenCV peer.
//   bench_effects frames N Effect/T|Transition/T  times N frames of one after a first untimed one and
//                                                  prints the seconds a frame (a round of the
//                                                  runner takes the same work on any machine load)

#include "Main/core/image/RasterImage.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/effects/effects/PictureEffect.h"
#include "Main/effects/transitions/Transition.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kProgress = 30000;  // a middle frame: both pictures and any blend are in play

std::unique_ptr<CRasterImage> Picture(std::uint32_t seed)
{
    auto picture = std::make_unique<CRasterImage>(kWidth, kHeight, 32, true);
    std::mt19937 rng(seed);
    // Smooth content with some noise, nearer to photographs than pure noise.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = picture->pixels + static_cast<size_t>(y) * picture->pitch + 4 * x;
            p[0] = static_cast<std::uint8_t>(x / 8 + (rng() & 15));
            p[1] = static_cast<std::uint8_t>(y / 5 + (rng() & 15));
            p[2] = static_cast<std::uint8_t>((x + y) / 12);
            p[3] = 0;
        }
    return picture;
}

struct SPictures
{
    std::unique_ptr<CRasterImage> a = Picture(1), b = Picture(2), out = Picture(3);
};

SPictures& Pictures()
{
    static SPictures pictures;
    return pictures;
}

// The unit: a plain copy of one frame, row by row with memcpy as any picture copy goes. Rows are
// far below the size at which the C library switches to stores that bypass the cache, so this is an
// ordinary cached copy on every machine, like the copies the effects themselves make.
void FrameCopy(benchmark::State& state)
{
    SPictures& p = Pictures();
    const size_t rowBytes = static_cast<size_t>(p.a->width) * 4;
    for (auto _ : state) {
        for (int y = 0; y < p.a->height; ++y)
            std::memcpy(p.out->pixels + static_cast<size_t>(y) * p.out->pitch,
                        p.a->pixels + static_cast<size_t>(y) * p.a->pitch, rowBytes);
        benchmark::DoNotOptimize(p.out->pixels);
    }
}

void Effect(benchmark::State& state, int type)
{
    SPictures& p = Pictures();
    auto effect = CreatePictureEffect(type);
    // The animations step once per call whatever the progress; 1 keeps them animating.
    const int progress = type >= 6 && type <= 8 ? 1 : kProgress;
    // The first call builds the animations' state and the turns' working picture; a running
    // slideshow pays that once per clip, not per frame.
    effect->Apply(p.a.get(), p.out.get(), progress);
    for (auto _ : state) {
        effect->Apply(p.a.get(), p.out.get(), progress);
        benchmark::DoNotOptimize(p.out->pixels);
    }
}

void Transition(benchmark::State& state, int type)
{
    SPictures& p = Pictures();
    auto transition = CreateTransition(type);
    for (auto _ : state) {
        transition->Apply(p.a.get(), p.b.get(), p.out.get(), kProgress);
        benchmark::DoNotOptimize(p.out->pixels);
    }
}

// Keeps every run's time per iteration for the ratios printed at the end.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The fastest repetition: the machine may be shared, and other load only adds time.
                const std::string name = run.run_name.function_name;
                const double t = run.GetAdjustedRealTime();
                const auto found = times.find(name);
                times[name] = found == times.end() ? t : std::min(found->second, t);
            }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;
};

// The fixed-count loop of one effect or transition; 1 on a name it does not know.
int TimeFrames(int frames, const std::string& name)
{
    SPictures& p = Pictures();
    std::function<void()> apply;
    std::unique_ptr<CPictureEffect> effect;
    std::unique_ptr<CTransition> transition;
    const size_t slash = name.find('/');
    const std::string kind = name.substr(0, slash);
    const int type = slash == std::string::npos ? -1 : std::atoi(name.c_str() + slash + 1);
    if (kind == "Effect" && type >= 0 && type < kPictureEffectTypeCount) {
        effect = CreatePictureEffect(type);
        const int progress = type >= 6 && type <= 8 ? 1 : kProgress;
        apply = [&, progress] { effect->Apply(p.a.get(), p.out.get(), progress); };
    } else if (kind == "Transition" && type >= 0 && type < kTransitionTypeCount) {
        transition = CreateTransition(type);
        apply = [&] { transition->Apply(p.a.get(), p.b.get(), p.out.get(), kProgress); };
    } else {
        std::fprintf(stderr, "no effect or transition named %s\n", name.c_str());
        return 1;
    }
    apply();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        apply();
        benchmark::DoNotOptimize(p.out->pixels);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.9f\n", took.count() / frames);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    OverrideCpuLevel(eCpuSse2);
    if (argc == 4 && std::string(argv[1]) == "frames" && std::atoi(argv[2]) > 0)
        return TimeFrames(std::atoi(argv[2]), argv[3]);
    benchmark::RegisterBenchmark("FrameCopy", FrameCopy)->Unit(benchmark::kMillisecond);
    for (int type = 0; type < kPictureEffectTypeCount; ++type)
        benchmark::RegisterBenchmark(("Effect/" + std::to_string(type)).c_str(), Effect, type)
            ->Unit(benchmark::kMillisecond);
    for (int type = 0; type < kTransitionTypeCount; ++type)
        benchmark::RegisterBenchmark(("Transition/" + std::to_string(type)).c_str(), Transition, type)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto copy = reporter.times.find("FrameCopy");
    if (copy == reporter.times.end() || copy->second <= 0)
        return 0;
    std::vector<std::pair<double, std::string>> ratios;
    for (const auto& [name, time] : reporter.times)
        if (name != "FrameCopy")
            ratios.emplace_back(time / copy->second, name);
    std::sort(ratios.rbegin(), ratios.rend());
    std::printf("\nCost in frame copies (one memcpy of a 1920x1080x32 frame's rows = %.3f ms), CPU level %d:\n",
                copy->second, CCpuInfo().level);
    std::printf("  %-16s %7s %9s\n", "", "copies", "ms/frame");
    for (const auto& [ratio, name] : ratios)
        std::printf("  %-16s %7.2f %9.3f%s\n", name.c_str(), ratio, ratio * copy->second,
                    ratio > 10 ? "  over the goal of 10" : "");
    std::printf("\nSlowest ten:\n");
    for (size_t i = 0; i < ratios.size() && i < 10; ++i)
        std::printf("  %-16s %7.2f %9.3f\n", ratios[i].second.c_str(), ratios[i].first,
                    ratios[i].first * copy->second);
    return 0;
}
