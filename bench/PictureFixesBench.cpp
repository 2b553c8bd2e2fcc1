// The fix tools' work on a 12-megapixel photo, loop against loop with libvips' C API (one thread
// each, the result realised in memory): brightness and contrast (vips_linear), grey
// (vips_colourspace to B_W), negative (vips_invert), sepia (vips_recomb), crop to the middle
// (vips_crop) and halving (vips_resize); and the oil paint preview alone, whose goal is absolute.
// The photo is the JPEG named by PICTURE_FIXES_PHOTO, loaded once by each side before timing.
// With --file TOOL IN OUT the program is one side of the process-against-process table instead:
// it loads IN, applies the tool as the fix pane does and writes OUT as JPEG at quality 90.
//   bash bench/picture_fixes.sh

#include "Main/browser/edit/PictureFixes.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* PhotoPath()
{
    const char* path = std::getenv("PICTURE_FIXES_PHOTO");
    return path && *path ? path : nullptr;
}

CImageBase* OurPhoto()
{
    static std::unique_ptr<CImageBase> photo = [] {
        std::unique_ptr<CImageBase> loaded;
        if (const char* path = PhotoPath())
            loaded = LoadImageFile(path, -1, -1, 0, 32, 1);
        return loaded;
    }();
    return photo.get();
}

VipsImage* VipsPhoto()
{
    static VipsImage* photo = [] {
        VipsImage* loaded = nullptr;
        if (const char* path = PhotoPath())
            if (VipsImage* file = vips_image_new_from_file(path, "access", VIPS_ACCESS_RANDOM, nullptr)) {
                loaded = vips_image_copy_memory(file);
                g_object_unref(file);
            }
        return loaded;
    }();
    return photo;
}

void OurEffect(benchmark::State& state, int effect, int p1, int p2)
{
    CImageBase* photo = OurPhoto();
    if (!photo) {
        state.SkipWithError("no photo");
        return;
    }
    CRasterImage out(photo->width, photo->height, photo->bpp);
    for (auto _ : state) {
        ApplyFixEffect(&out, photo, effect, p1, p2, nullptr);
        benchmark::DoNotOptimize(out.pixels);
    }
}

void OurCrop(benchmark::State& state)
{
    CImageBase* photo = OurPhoto();
    if (!photo) {
        state.SkipWithError("no photo");
        return;
    }
    for (auto _ : state) {
        auto cut = CropImage(photo, photo->width / 4, photo->height / 4, photo->width / 2, photo->height / 2);
        benchmark::DoNotOptimize(cut.get());
    }
}

void OurResize(benchmark::State& state)
{
    CImageBase* photo = OurPhoto();
    if (!photo) {
        state.SkipWithError("no photo");
        return;
    }
    // As the fix pane's Resize: a new picture of the typed size, the working picture scaled into it.
    for (auto _ : state) {
        CRasterImage scaled(photo->width / 2, photo->height / 2, photo->bpp);
        ConvertImage(&scaled, nullptr, photo, nullptr);
        benchmark::DoNotOptimize(scaled.pixels);
    }
}

// Runs one libvips operation on the photo and writes its result into memory.
template <typename Operation>
void Vips(benchmark::State& state, Operation operation)
{
    VipsImage* photo = VipsPhoto();
    if (!photo) {
        state.SkipWithError("no photo");
        return;
    }
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (operation(photo, &out) != 0 || !out) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
        std::size_t size = 0;
        void* memory = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
    }
}

void VipsSepia(benchmark::State& state)
{
    // The common sepia matrix.
    VipsImage* matrix = vips_image_new_matrixv(3, 3, 0.393, 0.769, 0.189, 0.349, 0.686, 0.168, 0.272, 0.534, 0.131);
    Vips(state, [matrix](VipsImage* in, VipsImage** out) {
        VipsImage* mixed = nullptr;
        if (vips_recomb(in, &mixed, matrix, nullptr))
            return -1;
        const int result = vips_cast_uchar(mixed, out, nullptr);
        g_object_unref(mixed);
        return result;
    });
    g_object_unref(matrix);
}

// One tool on a file, as the program saves a fixed picture: 0 when written.
int FixFile(const char* tool, const char* in, const char* out)
{
    std::unique_ptr<CImageBase> photo = LoadImageFile(in, -1, -1, 0, 32, 1);
    if (!photo)
        return 1;
    std::unique_ptr<CImageBase> result;
    const struct
    {
        const char* name;
        int effect, p1, p2;
    } effects[] = {{"brightness_contrast", 0, 20, 20}, {"grey", 4, 0, 0}, {"negative", 7, 0, 0}, {"sepia", 6, 0, 0}};
    for (const auto& e : effects)
        if (std::strcmp(tool, e.name) == 0) {
            result = std::make_unique<CRasterImage>(photo->width, photo->height, photo->bpp);
            ApplyFixEffect(result.get(), photo.get(), e.effect, e.p1, e.p2, nullptr);
        }
    if (std::strcmp(tool, "crop") == 0)
        result = CropImage(photo.get(), photo->width / 4, photo->height / 4, photo->width / 2, photo->height / 2);
    if (std::strcmp(tool, "resize") == 0) {
        result = std::make_unique<CRasterImage>(photo->width / 2, photo->height / 2, photo->bpp);
        ConvertImage(result.get(), nullptr, photo.get(), nullptr);
    }
    return result && SaveJpeg(result.get(), out, 90) ? 0 : 1;
}

} // namespace

BENCHMARK_CAPTURE(OurEffect, brightness_contrast, 0, 20, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurEffect, grey, 4, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurEffect, negative, 7, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurEffect, sepia, 6, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurEffect, oil_paint, 8, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK(OurCrop)->Unit(benchmark::kMillisecond);
BENCHMARK(OurResize)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Vips, brightness_contrast, [](VipsImage* in, VipsImage** out) {
    // A gain and an offset on every band, cast back to bytes.
    VipsImage* lin = nullptr;
    if (vips_linear1(in, &lin, 1.2, 20.0, "uchar", TRUE, nullptr))
        return -1;
    *out = lin;
    return 0;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Vips, grey, [](VipsImage* in, VipsImage** out) {
    return vips_colourspace(in, out, VIPS_INTERPRETATION_B_W, nullptr);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Vips, negative, [](VipsImage* in, VipsImage** out) { return vips_invert(in, out, nullptr); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(VipsSepia)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Vips, crop, [](VipsImage* in, VipsImage** out) {
    return vips_crop(in, out, in->Xsize / 4, in->Ysize / 4, in->Xsize / 2, in->Ysize / 2, nullptr);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Vips, resize, [](VipsImage* in, VipsImage** out) { return vips_resize(in, out, 0.5, nullptr); })
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--file") == 0)
        return FixFile(argv[2], argv[3], argv[4]);
    if (VIPS_INIT(argv[0]))
        return 1;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
