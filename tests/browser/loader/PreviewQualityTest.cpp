// The previews the loader hands out against ImageMagick's thumbnails of the same photos.

#include "Main/browser/loader/ThumbnailLoader.h"
#include "Main/core/image/ImageBase.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/Command.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

using namespace library_fixture;

// A picture as three bytes a pixel in the order red, green, blue, with no padding between rows. A
// width of 0 means that it could not be read.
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
    // Exactly one whitespace byte stands between the header and the pixels. Skipping whitespace in
    // general would also swallow pixel bytes that happen to have such a value.
    in.get();
    // A file that is not there leaves magic empty and ends here too, so the caller needs to check
    // only the width.
    if (magic != "P6" || maxValue != 255)
        return {};
    ppm.rgb.resize(static_cast<std::size_t>(ppm.width) * ppm.height * 3);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    return ppm;
}

// A photo-like scene: a sky gradient, a sun, hills with shading and a few trees.
bool MakePhoto(const std::string& path, int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(40 + seed * 7, 90, 170));
    sky.setColorAt(1, QColor(220, 200 - seed * 5, 170));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(w * 0.7, h * 0.25, h * 0.15);
    sun.setColorAt(0, QColor(255, 250, 210));
    // The outer colour is fully transparent. The gradient goes on with its last colour outside the
    // radius, so filling the whole picture leaves the sky as it was there.
    sun.setColorAt(1, QColor(255, 200, 120, 0));
    p.fillRect(image.rect(), sun);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        // The light's centre lies to the right of the hill's own centre and higher, which shades
        // the hill unevenly.
        QRadialGradient hill(w * (0.15 + 0.3 * i), h * 0.8, w * 0.4);
        hill.setColorAt(0, QColor(70 + 20 * i, 130 - 10 * i + seed, 60));
        hill.setColorAt(1, QColor(30, 60 + 5 * i, 30));
        p.setBrush(hill);
        p.drawEllipse(QPointF(w * (0.1 + 0.3 * i), h * (0.95 + 0.05 * (i % 2))), w * 0.35, h * 0.35);
    }
    for (int i = 0; i < 7; ++i) {
        p.setBrush(QColor(20, 70 + 8 * i, 35));
        p.drawEllipse(QPointF(w * (0.08 + 0.13 * i), h * 0.62), w * 0.025, h * 0.08);
    }
    // Painting has to be finished before the image is saved.
    p.end();
    return image.save(QString::fromStdString(path), "JPEG", 92);
}

// Peak signal-to-noise ratio in decibels, higher being closer. Both pictures must have the same
// size, since the loops run over that of the second. A failed lock gives 0, which misses the
// limit, and equal pictures give 99 because the formula would divide by zero.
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
                // Our pixels start with blue and the others with red, so c = 0 reads byte 2. Rows
                // are pitch bytes apart, which may be more than the pixels fill.
                const int a = bits[static_cast<std::size_t>(y) * ours->pitch + x * bytes + 2 - c];
                const int b = theirs.rgb[(static_cast<std::size_t>(y) * theirs.width + x) * 3 + c];
                sum += (a - b) * (a - b);
            }
    ours->Unlock();
    const double mse = sum / (3.0 * theirs.width * theirs.height);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(PreviewQualityTest, PreviewsMatchImageMagicksThumbnails)
{
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    // The load function is given only a media id, so the library is set before the first request
    // and taken away after the loader has stopped.
    g_mediaLibrary = library.get();
    // Photo-like pictures of several shapes, each a size that takes a different reduction (1/4, 1/2, none).
    const struct
    {
        // Only a label for the file name and the messages; the measures are in width and height.
        const char* size;
        int seed;
        int width, height;
    } photos[] = {{"a", 3, 2000, 1333}, {"c", 7, 900, 1400}, {"d", 11, 700, 500}};
    std::mutex lock;
    std::condition_variable ready;
    std::vector<MediaId> done;
    // Called from the loader's worker, hence the lock around the list. Returning true keeps the
    // picture in the loader for Lookup; false would drop it.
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
        ASSERT_EQ(std::system(("convert " + ShellQuote(path) + " -thumbnail 400x300 " + ShellQuote(theirsPath)).c_str()), 0);
        const SPpm theirs = ReadPpm(theirsPath);
        ASSERT_GT(theirs.width, 0);

        const MediaId id = AddRecord(*library, path);
        loader.Request(id);
        {
            std::unique_lock<std::mutex> guard(lock);
            // The condition is checked before waiting, so a notice that came earlier is not
            // missed. Looking at the last id is enough because one photo is requested at a time.
            ASSERT_TRUE(ready.wait_for(guard, std::chrono::seconds(30), [&] { return !done.empty() && done.back() == id; }));
        }
        std::unique_ptr<CImageBase> ours = loader.Lookup(id);
        ASSERT_NE(ours, nullptr) << photo.size;
        EXPECT_EQ(ours->width, theirs.width) << photo.size;
        EXPECT_EQ(ours->height, theirs.height) << photo.size;
        if (ours->width == theirs.width && ours->height == theirs.height) {
            const double psnr = Psnr(ours.get(), theirs);
            // 35 dB allows a mean squared error of about 65025 / 3162 = 20.6, or roughly 4.5 of
            // 255 levels for each colour value.
            EXPECT_GE(psnr, 35.0) << photo.size;
            std::printf("preview %dx%d: %.1f dB\n", photo.width, photo.height, psnr);
        }
    }
    loader.Stop();
    g_mediaLibrary = nullptr;
}

} // namespace
