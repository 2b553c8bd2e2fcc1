// Draws caption effects onto a picture at chosen times and writes each frame as a PNG file, for
// checking the effects by eye.
//
//   captionshot PICTURE OUTPUT_FOLDER [EFFECT:MS ...]
//
// Without effects a few typical ones are drawn half-way through a 6-second caption.

#include "Main/core/display/WindowScreenFormat.h"
#include "Main/core/image/RasterImage.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/captiontext/CaptionTextImage.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws each requested caption effect at one moment of a caption kTotal milliseconds long, over a
// fresh copy of the source picture, and saves the result. The first frame that cannot be made or
// saved ends the run with 1, leaving earlier files in place.
constexpr std::uint32_t kTotal = 6000;

// Up to ten lines are used below, so the list must not get shorter than that.
const char* const kLines[] = {"Summer by the Lake", "Photographs", "Anna", "Camera", "Ben", "Music",
                              "Clara", "Editing", "David", "Thanks for watching"};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: captionshot PICTURE OUTPUT_FOLDER [EFFECT:MS ...]\n");
        return 2;
    }
    // Qt reads this when the application is created, so it comes first; the 0 keeps a value the
    // user has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!EnsureUiApplication())
        return 1;
    InstallCaptionTextImages();
    SetScreenFormatSource(&WindowScreenFormat);
    QImage source(QString::fromUtf8(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "captionshot: cannot read %s\n", argv[1]);
        return 1;
    }
    // Four bytes per pixel, as the row copy and the 32-bit pictures below need.
    source = source.convertToFormat(QImage::Format_RGB32);
    std::vector<std::pair<int, std::uint32_t>> shots;
    for (int i = 3; i < argc; ++i) {
        int effect = 0;
        unsigned ms = 0;
        // Arguments of another form are skipped; if none fits, the default list is used.
        if (std::sscanf(argv[i], "%d:%u", &effect, &ms) == 2)
            shots.emplace_back(effect, ms);
    }
    if (shots.empty())
        shots = {{0, 3000}, {9, 3000}, {10, 700}, {12, 3000}, {18, 3000}, {22, 1500},
                 {27, 1000}, {30, 2500}, {32, 2500}, {35, 2000}};

    const int width = source.width(), height = source.height();
    for (auto [effect, ms] : shots) {
        CRasterImage picture(width, height, 32);
        if (!picture.pixels)
            return 1;
        // Copied row by row because the two pictures' row lengths may differ.
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.pixels + static_cast<std::size_t>(y) * picture.pitch, source.constScanLine(y),
                        static_cast<std::size_t>(width) * 4);
        CEffectHandle handle(effect);
        handle.SetTiming(kTotal, 40);
        handle.SetTextColor(RGB(255, 240, 120));
        handle.SetBackColor(RGB(30, 60, 140));
        // Effect 9 gets one line, 22 two and 27 all ten.
        const int lines = effect >= 26 ? 10 : effect >= 18 ? 2 : 1;
        for (int i = 0; i < lines; ++i)
            handle.SetText(kLines[i], i);
        CRasterImage frame(width, height, 32);
        handle.Apply(&picture, &frame, ms);
        // Wraps the frame's pixels without copying them, so frame must outlive it.
        QImage out(frame.pixels, width, height, frame.pitch, QImage::Format_RGB32);
        // Effect 9 at 3000 gives "caption-9-3000.png"; repeating a pair overwrites the file.
        std::string path = std::string(argv[2]) + "/caption-" + std::to_string(effect) + "-" + std::to_string(ms) + ".png";
        if (!out.save(QString::fromStdString(path))) {
            std::fprintf(stderr, "captionshot: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
