// Opening and closing the storyboard editor's frame (its panes, tabs, player and storyboard bar on
// the "VideoEdit" layout) over a window of the main window's size, without a storyboard in it.
// Offscreen unless a display is set; the program's skin from the build's Data folder.

#include "Main/core/resources/AppResourceFiles.h"
#include "Main/sequence/editor/StoryEditorFrame.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/windows/UiApplication.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

CAppResourceFiles g_resources;
const std::string g_skin = std::string(TAVELOR_PROGRAM_SKIN);

void Prepare()
{
    static bool done = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureUiApplication();
        g_resources.uiFolder = g_skin;
        SetAppResources(&g_resources);
        SetSkinLayoutFolder(g_skin.c_str());
        return true;
    }();
    (void)done;
}

void BM_OpenEditor(benchmark::State& state)
{
    Prepare();
    CWnd parent;
    parent.Create("", WS_POPUP, RECT{0, 0, 1280, 770}, nullptr);
    for (auto _ : state) {
        auto frame = std::make_unique<CStoryEditorFrame>();
        RECT client{0, 0, 1280, 770};
        frame->Create(&parent, WS_CHILD | WS_VISIBLE, &client);
        benchmark::DoNotOptimize(frame->Tabs());
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
    parent.DestroyWindow();
}

void BM_CloseEditor(benchmark::State& state)
{
    Prepare();
    CWnd parent;
    parent.Create("", WS_POPUP, RECT{0, 0, 1280, 770}, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = std::make_unique<CStoryEditorFrame>();
        RECT client{0, 0, 1280, 770};
        frame->Create(&parent, WS_CHILD | WS_VISIBLE, &client);
        state.ResumeTiming();
        frame->DestroyWindow();
        frame.reset();
    }
    parent.DestroyWindow();
}

} // namespace

BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseEditor)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
