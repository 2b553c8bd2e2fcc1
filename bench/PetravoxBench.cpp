// Time to prepare one picture and score it against the five shipped scene models, as the program's
// scene classification does (here every model is scored, none stops the run).

#include "Components/Petravox/Petravox.h"
#include "Main/core/image/Yuv.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct SModelFile {
    const char* name;
    int a, b;
    eFOBJStyle style;
    int threshold;
};
constexpr SModelFile kModels[] = {
    {"lawn.dat", 1, 3, FOBJ_STYLE_WHOLE, 60},  {"flower.dat", 1, 2, FOBJ_STYLE_WHOLE, 70},
    {"beach.dat", 1, 3, FOBJ_STYLE_WHOLE, 100}, {"sky.dat", 1, 3, FOBJ_STYLE_TOP_HALF, 90},
    {"room.dat", 1, 3, FOBJ_STYLE_WHOLE, 30},
};

std::vector<unsigned long> LoadModels()
{
    std::vector<unsigned long> models;
    for (const SModelFile& m : kModels) {
        std::string path = std::string(PETRAVOX_DAT_FOLDER) + "/" + m.name;
        models.push_back(ObjectInit(path.data(), m.a, m.b, m.style, m.threshold, 1));
        if (!models.back()) {
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
            std::exit(1);
        }
    }
    return models;
}

// Sky over grass with noise: every plane busy, so no path is cheaper than on a photograph.
std::unique_ptr<CYUV> TestPicture(int width, int height)
{
    auto picture = std::make_unique<CYUV>(width, height, eYuv444);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * picture->pitch + x;
            const bool sky = y < height / 2;
            picture->buffer[i] = static_cast<uint8_t>((sky ? 170 : 100) + noise(random));
            picture->UPlane()[i] = static_cast<uint8_t>((sky ? 180 : 90) + noise(random) / 4);
            picture->VPlane()[i] = static_cast<uint8_t>((sky ? 100 : 110) + noise(random) / 4);
        }
    return picture;
}

void PrepareAndScoreFive(benchmark::State& state)
{
    const std::vector<unsigned long> models = LoadModels();
    auto picture = TestPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int accepted = 0;
    for (auto _ : state) {
        ObjectCheck2Init(models[0], picture.get());
        for (unsigned long model : models)
            accepted += ObjectCheck2(model, 1);
        ObjectCheck2End();
    }
    benchmark::DoNotOptimize(accepted);
    for (unsigned long model : models)
        ObjectEnd(model);
}

void CheckFiveSeparately(benchmark::State& state)
{
    const std::vector<unsigned long> models = LoadModels();
    auto picture = TestPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int accepted = 0;
    for (auto _ : state)
        for (unsigned long model : models)
            accepted += ObjectCheck(model, picture.get(), 1);
    benchmark::DoNotOptimize(accepted);
    for (unsigned long model : models)
        ObjectEnd(model);
}

} // namespace

// 3000 x 2000 is a camera picture handed over whole; 80 x 48 is the program's analysis size.
BENCHMARK(PrepareAndScoreFive)->Args({3000, 2000})->Args({80, 48})->Unit(benchmark::kMillisecond);
BENCHMARK(CheckFiveSeparately)->Args({3000, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
