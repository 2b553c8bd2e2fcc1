// A loose check of the one-click effects on a photo-like picture against ImageMagick's nearest
// operations: each result above a floor and, where the effect changes the picture a lot, nearer
// ImageMagick's than the untouched picture is. A sanity bound, not an equality: the formulas differ
// in their details (grey weights, sepia tones, the oil paint's 32 levels).

#include "Main/browser/edit/PictureFixes.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageBase.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// ImageMagick's PSNR of two pictures in dB ("inf" for equal ones reads as 99).
double Psnr(const std::string& a, const std::string& b)
{
    const std::string text =
        RunCommand("compare -metric PSNR " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
    if (text.rfind("inf", 0) == 0)
        return 99;
    return text.empty() ? -1 : std::stod(text);
}

struct SEffectCase
{
    const char* name;
    int effect;
    int p1;
    const char* imageMagick;
    double floor;
    bool nearer;
};

} // namespace

TEST(FixEffectsPsnr, NearImageMagicksOperations)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavelor-fix-psnr";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "photo.png").string();
    RunCommand("convert -seed 5 -size 320x240 plasma: -blur 0x1 " + ShellQuote(source));
    std::unique_ptr<CImageBase> photo = LoadImageFile(source.c_str(), -1, -1, 0, 32, 1);
    ASSERT_TRUE(photo && photo->width == 320 && photo->height == 240);

    const SEffectCase cases[] = {
        {"grey", 4, 0, "-colorspace Gray", 24, true},
        {"negative", 7, 0, "-negate", 45, true},
        {"equalise", 5, 0, "-equalize", 27, true},
        {"sepia", 6, 0, "-sepia-tone 80%", 18, true},
        // A mode filter changes a smooth photo little: the floor alone.
        {"oil paint", 8, 0, "-paint 4", 28, false},
        // ImageMagick's -emboss keeps the colours; the grey relief is the same difference, 3 pixels
        // left and down, written out.
        {"emboss", 9, 0, "-fx '(r+g+b-p[-3,3].r-p[-3,3].g-p[-3,3].b)/3+0.5'", 28, true},
    };
    for (const SEffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CImageBase> made;
        ASSERT_NE(ApplyFixEffect(nullptr, photo.get(), c.effect, c.p1, 0, &made), nullptr);
        const std::string ours = (folder / (std::string("ours-") + std::to_string(c.effect) + ".bmp")).string();
        const std::string theirs = (folder / (std::string("im-") + std::to_string(c.effect) + ".png")).string();
        ASSERT_NE(SaveBmpImage(made.get(), ours.c_str()), 0);
        RunCommand("convert " + ShellQuote(source) + " " + c.imageMagick + " -type TrueColor " + ShellQuote(theirs));
        const double ourDistance = Psnr(ours, theirs);
        const double untouched = Psnr(source, theirs);
        std::printf("%-10s ours %.1f dB, untouched %.1f dB\n", c.name, ourDistance, untouched);
        if (c.nearer) {
            EXPECT_GT(ourDistance, untouched);
        }
        EXPECT_GE(ourDistance, c.floor);
    }
    std::filesystem::remove_all(folder);
}
