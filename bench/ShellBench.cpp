// The JPEG size estimate against what it stands in for: encoding the whole 12-megapixel picture
// at the same quality. Both start from pictures already in memory: the estimate from the stored
// 96 x 96 thumbnail, the encoder from the full picture. The picture is a photo (a shipped desktop
// wallpaper, else a photo of the scikit-image data) scaled to 4000 x 3000.

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageScale.h"
#include "Main/mediafiles/PictureFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kQuality = 85;

std::unique_ptr<CImageBase>& FullPicture()
{
    static std::unique_ptr<CImageBase> picture = [] {
        const char* sources[] = {"/usr/share/wallpapers/Autumn/contents/images/2560x1600.jpg",
                                 "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"};
        for (const char* source : sources) {
            if (!std::filesystem::exists(source))
                continue;
            if (auto loaded = LoadImageFile(source, kWidth, kHeight, 0, 24, 0))
                return loaded;
        }
        std::fprintf(stderr, "no photo found to scale\n");
        return std::unique_ptr<CImageBase>();
    }();
    return picture;
}

void BM_EstimateJpegSize(benchmark::State& state)
{
    CImageBase* full = FullPicture().get();
    if (!full) {
        state.SkipWithError("no picture");
        return;
    }
    auto thumbnail = ScaleImageToFit(full, 96, 96, false);
    int bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = EstimateJpegBytes(thumbnail.get(), kWidth, kHeight, kQuality));
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_EstimateJpegSize)->Unit(benchmark::kMillisecond);

void BM_EncodeFullPicture(benchmark::State& state)
{
    CImageBase* full = FullPicture().get();
    if (!full) {
        state.SkipWithError("no picture");
        return;
    }
    int bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = GetJpegSize(full, kQuality));
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_EncodeFullPicture)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
