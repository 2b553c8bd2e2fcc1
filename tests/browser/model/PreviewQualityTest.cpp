// The previews the loader hands out against ImageMagick's thumbnails of the same photos.

#include "Main/browser/model/PreviewLoader.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/image/RasterImage.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

using namespace library_fixture;

// Rows follow each other without gaps, so pixel (x, y) starts at (y * width + x) * 3. An object as
// constructed, with width 0, stands for a failed read.
struct SPpm
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

SPpm ReadPpm(const std::string& path)
{
    SPpm ppm;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> ppm.width >> ppm.height >> maxValue;
    // Takes the single whitespace byte that ends the header; the next byte is already the first
    // red value.
    in.get();
    // Only binary files with one byte per colour value are accepted, as the reading below counts
    // on three bytes a pixel.
    if (magic != "P6" || maxValue != 255)
        return {};
    ppm.rgb.resize(static_cast<std::size_t>(ppm.width) * ppm.height * 3);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    return ppm;
}

// A colour on the scale 0 to 255, kept as fractions so that several layers can be blended before
// rounding once at the end.
struct SRgb
{
    double r = 0, g = 0, b = 0;
};

// Gives a at t = 0 and b at t = 1. Values outside are clamped, which callers use: a distance
// beyond a light's reach simply gives the outer colour.
SRgb Mix(const SRgb& a, const SRgb& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// How much of the pixel centred at (x, y) the ellipse covers: its edge is softened over one pixel,
// as an antialiased painter draws it.
double EllipseCover(double x, double y, double cx, double cy, double rx, double ry)
{
    const double dx = x - cx, dy = y - cy;
    // Negative inside the ellipse, 0 on its edge and positive outside. Divided by its slope it is
    // about the distance to the edge in pixels. For a circle of radius 10 a point 10.25 from the
    // centre gives 0.0506 / 0.205 = 0.25, so a cover of 0.25; a point on the edge gives 0.5.
    const double f = dx * dx / (rx * rx) + dy * dy / (ry * ry) - 1;
    const double slope = 2 * std::sqrt(dx * dx / (rx * rx * rx * rx) + dy * dy / (ry * ry * ry * ry));
    // The slope is 0 at the exact centre, where f is -1 and the division would be by zero.
    if (slope == 0)
        return f < 0 ? 1 : 0;
    return std::clamp(0.5 - f / slope, 0.0, 1.0);
}

// A photo-like scene: a sky gradient, a sun's glow, hills with shading and a few trees.
bool MakePhoto(const std::string& path, int w, int h, int seed)
{
    std::vector<SRgb> scene(static_cast<std::size_t>(w) * h);
    const auto at = [&](int x, int y) -> SRgb& { return scene[static_cast<std::size_t>(y) * w + x]; };
    const SRgb skyTop{40.0 + seed * 7, 90, 170}, skyBottom{220, 200.0 - seed * 5, 170};
    const SRgb sunCore{255, 250, 210}, sunRim{255, 200, 120};
    const double sunX = w * 0.7, sunY = h * 0.25, sunRadius = h * 0.15;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distance from the sun's centre in sun radii, measured at the middle of the pixel.
            const double t = std::hypot(x + 0.5 - sunX, y + 0.5 - sunY) / sunRadius;
            // The same t picks the glow's colour and, as 1 - t, its strength. At half the radius
            // the glow is blended half and half with the sky; from the full radius on the weight
            // clamps to 0 and only sky is left.
            at(x, y) = Mix(Mix(skyTop, skyBottom, (y + 0.5) / h), Mix(sunCore, sunRim, t), 1 - t);
        }
    const auto ellipse = [&](double cx, double cy, double rx, double ry, const auto& colourAt) {
        // The box is widened by a pixel for the soft edge and cut to the picture, so an ellipse
        // reaching beyond the border writes nothing outside the scene. right and bottom are
        // exclusive.
        const int left = std::max(0, static_cast<int>(cx - rx) - 1), right = std::min(w, static_cast<int>(cx + rx) + 2);
        const int top = std::max(0, static_cast<int>(cy - ry) - 1), bottom = std::min(h, static_cast<int>(cy + ry) + 2);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const double cover = EllipseCover(x + 0.5, y + 0.5, cx, cy, rx, ry);
                // Blends over what is already there, so the order of drawing matters: later hills
                // cover earlier ones and the trees stand in front of them all.
                if (cover > 0)
                    at(x, y) = Mix(at(x, y), colourAt(x + 0.5, y + 0.5), cover);
            }
    };
    for (int i = 0; i < 4; ++i) {
        const SRgb lit{70.0 + 20 * i, 130.0 - 10 * i + seed, 60}, shade{30, 60.0 + 5 * i, 30};
        const double lightX = w * (0.15 + 0.3 * i), lightY = h * 0.8, reach = w * 0.4;
        // The hills' centres lie at 0.95 or 1.0 of the height, so their lower parts fall outside
        // the picture and are cut off.
        ellipse(w * (0.1 + 0.3 * i), h * (0.95 + 0.05 * (i % 2)), w * 0.35, h * 0.35, [&](double x, double y) {
            return Mix(lit, shade, std::hypot(x - lightX, y - lightY) / reach);
        });
    }
    for (int i = 0; i < 7; ++i) {
        const SRgb leaves{20, 70.0 + 8 * i, 35};
        ellipse(w * (0.08 + 0.13 * i), h * 0.62, w * 0.025, h * 0.08, [&](double, double) { return leaves; });
    }
    CRasterImage picture(w, h, 24);
    // Without pixel memory there is nothing to fill; the caller's assertion then ends the test.
    if (!picture.pixels)
        return false;
    // Clamping first keeps the cast within a byte, and lround goes to the nearest value where a
    // bare cast would cut the fraction off.
    const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by pitch, not by w * 3, as a row may be padded. The bytes of a
            // pixel go in as blue, green, red.
            std::uint8_t* p = picture.pixels + static_cast<std::ptrdiff_t>(y) * picture.pitch + x * 3;
            p[0] = byte(at(x, y).b);
            p[1] = byte(at(x, y).g);
            p[2] = byte(at(x, y).r);
        }
    return WriteJpegFile(path, &picture, 92);
}

// Averages the squared differences of all colour values and sets them against the largest
// possible, 255 squared. The caller compares the sizes first: a smaller picture of ours would be
// read past its end.
double Psnr(CImageBase* ours, const SPpm& theirs)
{
    std::uint8_t* bits = nullptr;
    if (ours->Lock(&bits) != S_OK)
        return 0;
    const int bytes = ours->bpp / 8;
    double sum = 0;
    for (int y = 0; y < theirs.height; ++y)
        for (int x = 0; x < theirs.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // 2 - c turns the order round, as red is the third byte here and the first one in
                // the other picture. The step of bytes also fits pictures with 32 bits a pixel.
                const int a = bits[static_cast<std::size_t>(y) * ours->pitch + x * bytes + 2 - c];
                const int b = theirs.rgb[(static_cast<std::size_t>(y) * theirs.width + x) * 3 + c];
                sum += (a - b) * (a - b);
            }
    ours->Unlock();
    const double mse = sum / (3.0 * theirs.width * theirs.height);
    // Without a difference the quotient has no value, so 99 stands for equal pictures.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(PreviewQualityTest, PreviewsMatchImageMagicksThumbnails)
{
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    // Has to be in place before the worker loads anything, since a request carries only the media
    // id.
    g_mediaLibrary = library.get();
    // Photo-like pictures of several shapes, each a size that takes a different reduction (1/4, 1/2, none).
    const struct
    {
        const char* size;
        int seed;
        int width, height;
    } photos[] = {{"a", 3, 2000, 1333}, {"c", 7, 900, 1400}, {"d", 11, 700, 500}};
    std::mutex lock;
    std::condition_variable ready;
    std::vector<MediaId> done;
    // Runs on the worker's thread while the test waits on its own, so the list is shared under the
    // lock. The result true tells the loader that the picture is wanted.
    CPreviewLoader loader(LoadPreviewOfMedia, [&](MediaId id) {
        std::lock_guard<std::mutex> guard(lock);
        done.push_back(id);
        ready.notify_all();
        return true;
    });
    for (const auto& photo : photos) {
        const std::string path = folders.root.Path(std::string("photo-") + photo.size + ".jpg");
        ASSERT_TRUE(MakePhoto(path, photo.width, photo.height, photo.seed));
        const std::string theirsPath = folders.root.Path("theirs.ppm");
        // The picture is fitted into 400 x 300 with its proportions kept: 2000 x 1333 becomes
        // about 400 x 267, and the upright 900 x 1400 about 193 x 300.
        ASSERT_EQ(std::system(("convert " + ShellQuote(path) + " -thumbnail 400x300 " + ShellQuote(theirsPath)).c_str()), 0);
        const SPpm theirs = ReadPpm(theirsPath);
        ASSERT_GT(theirs.width, 0);

        const MediaId id = AddRecord(*library, path);
        loader.Request(id);
        {
            std::unique_lock<std::mutex> guard(lock);
            // Gives up after 30 seconds, so a load that sends no notice fails the test instead of
            // hanging it.
            ASSERT_TRUE(ready.wait_for(guard, std::chrono::seconds(30), [&] { return !done.empty() && done.back() == id; }));
        }
        std::unique_ptr<CImageBase> ours = loader.Lookup(id);
        ASSERT_NE(ours, nullptr) << photo.size;
        EXPECT_EQ(ours->width, theirs.width) << photo.size;
        EXPECT_EQ(ours->height, theirs.height) << photo.size;
        // EXPECT_EQ lets the test go on after a wrong size, so the sizes are asked again before
        // pixels are compared.
        if (ours->width == theirs.width && ours->height == theirs.height) {
            const double psnr = Psnr(ours.get(), theirs);
            EXPECT_GE(psnr, 35.0) << photo.size;
            std::printf("preview %dx%d: %.1f dB\n", photo.width, photo.height, psnr);
        }
    }
    // Stopping comes first: a load still at work could otherwise find the global library gone.
    loader.Stop();
    g_mediaLibrary = nullptr;
}

} // namespace
