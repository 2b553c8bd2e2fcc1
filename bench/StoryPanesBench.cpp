// The storyboard editor's panes against their limits (the font list is bench_font_list's):
//  - BM_CaptionChange: a live size change of a title's caption, drawn again into a 720 x 576
//    preview frame (goal: under 100 ms);
//  - BM_ApplyProjectSettings: the default lengths and the field captions applied to a storyboard
//    of 500 picture clips (goal: under 200 ms).

#include "Main/core/image/RasterImage.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/captions/EffectRenderer.h"
#include "Main/effects/captiontext/CaptionTextImage.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/sequence/editor/ProjectSettingsPane.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Platform/ui/windows/UiApplication.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

void BM_CaptionChange(benchmark::State& state)
{
    // The caption texts are drawn by the window layer's fonts, as in the program.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureUiApplication();
    InstallCaptionTextImages();
    CRasterImage source(720, 576, 24);
    CRasterImage frame(720, 576, 24);
    // A photo-like ground: smooth gradients with a fixed pattern.
    const auto stride = static_cast<std::int64_t>(ImageRowStride(720, 24));
    for (int y = 0; y < 576; ++y) {
        std::uint8_t* row = source.pixels + y * stride;
        for (int x = 0; x < 720; ++x) {
            row[3 * x] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
            row[3 * x + 1] = static_cast<std::uint8_t>((x + y * 5) / 5);
            row[3 * x + 2] = static_cast<std::uint8_t>(200 - y / 4);
        }
    }
    CEffectHandle caption(8);
    CFontFamily family("DejaVu Sans");
    caption.SetFontFamily(&family);
    caption.SetText("A summer by the lake", 0);
    caption.SetTiming(5000, 40);
    float size = 26;
    for (auto _ : state) {
        size = size >= 60 ? 26 : size + 1;
        caption.SetFontSize(size);
        if (CEffectRenderer* renderer = caption.GetRenderer())
            renderer->ResetTextImages();
        caption.Apply(&source, &frame, 2500);
        benchmark::DoNotOptimize(frame.pixels[288 * stride]);
    }
}
BENCHMARK(BM_CaptionChange)->Unit(benchmark::kMillisecond);

void BM_ApplyProjectSettings(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CStoryTimeline timeline;
        for (int i = 0; i < 500; ++i) {
            auto clip = std::make_unique<CImageClip>("/nonexistent/p.jpg");
            clip->length = 5000;
            clip->mediaId = i;
            timeline.InsertClip(std::move(clip), i);
        }
        state.ResumeTiming();
        timeline.SetDefaultDurations(7000, 1000, 5000);
        const int attached = ApplyFieldCaptions(timeline, kPropertyFileName, SFieldCaptionLook(), [](int mediaId, int) {
            return "Picture " + std::to_string(mediaId);
        });
        benchmark::DoNotOptimize(attached);
    }
}
BENCHMARK(BM_ApplyProjectSettings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
