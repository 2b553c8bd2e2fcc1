// Our colour conversion and area scaling against FFmpeg's libswscale on the same pictures, one
// thread each, and the colour conversion against libyuv's I420ToARGB (BT.601, the same byte order). bench/pixel_kernels.sh runs this and prints the time ratios.

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageScale.h"
#include "Main/core/kernels/ColorKernels.h"
#include "Main/core/util/CpuInfo.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// A photo-like picture: smooth gradients with a little noise, so neither side meets flat input.
std::unique_ptr<CRasterImage> MakePicture(int w, int h)
{
    auto picture = std::make_unique<CRasterImage>(w, h, 32, true);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = picture->pixels + static_cast<ptrdiff_t>(y) * picture->pitch;
        for (int x = 0; x < w; ++x) {
            int noise = static_cast<int>(rng() % 16);
            row[4 * x] = static_cast<uint8_t>((x * 255 / w + noise) & 255);
            row[4 * x + 1] = static_cast<uint8_t>((y * 255 / h + noise) & 255);
            row[4 * x + 2] = static_cast<uint8_t>(((x + y) * 127 / (w + h) + noise) & 255);
            row[4 * x + 3] = 255;
        }
    }
    return picture;
}

struct Planes {
    int width, height;
    std::vector<uint8_t> y, u, v;
};

Planes MakePlanes(int w, int h)
{
    Planes p{w, h, std::vector<uint8_t>(size_t(w) * h), std::vector<uint8_t>(size_t((w + 1) / 2) * ((h + 1) / 2)), {}};
    p.v = p.u;
    std::mt19937 rng(11);
    for (size_t i = 0; i < p.y.size(); ++i)
        p.y[i] = static_cast<uint8_t>(16 + (i % w) * 219 / w + rng() % 8);
    for (size_t i = 0; i < p.u.size(); ++i) {
        p.u[i] = static_cast<uint8_t>(64 + rng() % 128);
        p.v[i] = static_cast<uint8_t>(64 + rng() % 128);
    }
    return p;
}

// Level -1 lets libswscale use everything the processor has (AVX2 here); level -2 holds it to the
// SSE2 family, the instruction set our kernels use.
SwsContext* MakeSws(int sw, int sh, AVPixelFormat sf, int dw, int dh, AVPixelFormat df, int flags, int level)
{
    av_force_cpu_flags(level == -2 ? AV_CPU_FLAG_MMX | AV_CPU_FLAG_MMXEXT | AV_CPU_FLAG_SSE | AV_CPU_FLAG_SSE2 : -1);
    SwsContext* ctx = sws_alloc_context();
    av_opt_set_int(ctx, "srcw", sw, 0);
    av_opt_set_int(ctx, "srch", sh, 0);
    av_opt_set_int(ctx, "src_format", sf, 0);
    av_opt_set_int(ctx, "dstw", dw, 0);
    av_opt_set_int(ctx, "dsth", dh, 0);
    av_opt_set_int(ctx, "dst_format", df, 0);
    av_opt_set_int(ctx, "sws_flags", flags, 0);
    av_opt_set_int(ctx, "threads", 1, 0); // older libraries lack the option and are single-threaded
    if (sws_init_context(ctx, nullptr, nullptr) < 0)
        throw std::runtime_error("libswscale refused the conversion");
    av_force_cpu_flags(-1);
    return ctx;
}

// Arguments: width, height, level (-1 libswscale, -2 libswscale held to SSE2, -3 libyuv with all its
// SIMD, 0 plain, 1 SSE2, 3 AVX2).
void Yuv420ToBgrx32(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int level = static_cast<int>(state.range(2));
    Planes p = MakePlanes(w, h);
    CRasterImage out(w, h, 32, true);
    if (level == -3) {
        const int chroma = (w + 1) / 2;
        for (auto _ : state)
            libyuv::I420ToARGB(p.y.data(), w, p.u.data(), chroma, p.v.data(), chroma, out.pixels, out.pitch, w, h);
    }
    else if (level < 0) {
        SwsContext* ctx = MakeSws(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGR0, SWS_BILINEAR, level);
        const uint8_t* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
        const int strides[3] = {w, (w + 1) / 2, (w + 1) / 2};
        uint8_t* dst[1] = {out.pixels};
        const int dstStride[1] = {out.pitch};
        for (auto _ : state)
            sws_scale(ctx, planes, strides, 0, h, dst, dstStride);
        sws_freeContext(ctx);
    }
    else {
        // Level 1 is the SSE2 form, which the MMX-class row keeps on x86-64; 3 is the SSE2 row where
        // it holds the AVX2 form.
        const auto& table = g_yuv420ToBgrx32Kernels;
        YuvPlanesToRgbKernel* kernel = level == 0 ? table[eCpuPlain] : level == 1 ? table[eCpuMmx] : table[eCpuSse2];
        if (level == 3 && kernel == table[eCpuMmx])
            state.SkipWithError("this processor does not run AVX2");
        else
            for (auto _ : state)
                kernel(p.y.data(), p.u.data(), p.v.data(), w, h, out.pixels, out.pitch);
    }
    benchmark::DoNotOptimize(out.pixels[0]);
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

// Arguments: destination width, height, level as above. Source 4000 x 3000.
void AreaReduce(benchmark::State& state)
{
    static auto source = MakePicture(4000, 3000);
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int level = static_cast<int>(state.range(2));
    CRasterImage out(w, h, 32, true);
    if (level < 0) {
        SwsContext* ctx = MakeSws(source->width, source->height, AV_PIX_FMT_BGR0, w, h, AV_PIX_FMT_BGR0, SWS_AREA, level);
        const uint8_t* src[1] = {source->pixels};
        const int srcStride[1] = {source->pitch};
        uint8_t* dst[1] = {out.pixels};
        const int dstStride[1] = {out.pitch};
        for (auto _ : state)
            sws_scale(ctx, src, srcStride, 0, source->height, dst, dstStride);
        sws_freeContext(ctx);
    }
    else {
        // The area scaler itself with the row kernels of the level (the plain level's table entry is
        // the nearest-neighbour sampler, which is no comparison).
        OverrideCpuLevel(level);
        for (auto _ : state)
            ScaleImageAreaLinear(&out, source.get());
        OverrideCpuLevel(-1);
    }
    benchmark::DoNotOptimize(out.pixels[0]);
}

} // namespace

BENCHMARK(Yuv420ToBgrx32)
    ->ArgNames({"w", "h", "level"})
    ->Args({720, 576, -1})->Args({720, 576, -2})->Args({720, 576, -3})->Args({720, 576, 0})->Args({720, 576, 1})->Args({720, 576, 3})
    ->Args({1920, 1080, -1})->Args({1920, 1080, -2})->Args({1920, 1080, -3})->Args({1920, 1080, 0})->Args({1920, 1080, 1})->Args({1920, 1080, 3})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(AreaReduce)
    ->ArgNames({"w", "h", "level"})
    ->Args({160, 120, -1})->Args({160, 120, -2})->Args({160, 120, 0})->Args({160, 120, 1})
    ->Args({1024, 768, -1})->Args({1024, 768, -2})->Args({1024, 768, 0})->Args({1024, 768, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
