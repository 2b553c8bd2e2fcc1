#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/mediafiles/JpegRotation.h"
#include "Main/mediafiles/PictureFiles.h"
#include "Platform/base/FileSystem.h"
#include "tests/mediafiles/FakeShellServices.h"
#include "tests/support/Command.h"
#include "tests/support/OrientedJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::string kPhotos = "/usr/lib/python3/dist-packages/skimage/data/";

// A photo at the size and chroma sampling, with EXIF texts written by exiftool.
std::string MakeJpeg(const CTempFolder& folder, const std::string& name, int width, int height, const char* sampling)
{
    std::string path = folder.Path(name);
    RunCommand("convert " + ShellQuote(kPhotos + "astronaut.png") + " -resize " + std::to_string(width) + "x" +
               std::to_string(height) + "! -sampling-factor " + sampling + " -quality 90 " + ShellQuote(path));
    RunCommand("exiftool -q -overwrite_original -Make=TestMaker '-Model=Cam One' "
               "'-DateTimeOriginal=2021:02:03 04:05:06' '-ImageDescription=Kept text' " +
               ShellQuote(path));
    return path;
}

std::string Exif(const std::string& path)
{
    return RunCommand("exiftool -s -s -s -Make -Model -DateTimeOriginal -ImageDescription " + ShellQuote(path));
}

std::string DecodedPixels(const std::string& path)
{
    return RunCommand("djpeg -ppm " + ShellQuote(path));
}

} // namespace

// Whole-block pictures turn losslessly: the decoded pixels equal jpegtran's -perfect turn, for
// both directions and every chroma sampling; the EXIF texts stay.
TEST(JpegRotation, LosslessMatchesJpegtran)
{
    CTempFolder folder;
    struct SCase
    {
        const char* name;
        int width;
        int height;
        const char* sampling;
    };
    const SCase cases[] = {
        {"420.jpg", 320, 240, "2x2"},
        {"422.jpg", 256, 160, "2x1"},
        {"444.jpg", 200, 96, "1x1"},
    };
    for (const SCase& c : cases) {
        for (int rotation : {kJpegRotateClockwise, kJpegRotateCounterClockwise}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(rotation));
            std::string source = MakeJpeg(folder, c.name, c.width, c.height, c.sampling);
            std::string turned = folder.Path("turned.jpg");
            std::string reference = folder.Path("reference.jpg");
            ASSERT_EQ(RotateJpegLossless(source.c_str(), turned.c_str(), rotation), 1);
            int exitCode = 0;
            RunCommand(std::string("jpegtran -perfect -copy all -rotate ") +
                           (rotation == kJpegRotateClockwise ? "90" : "270") + " -outfile " + ShellQuote(reference) +
                           " " + ShellQuote(source),
                       &exitCode);
            ASSERT_EQ(exitCode, 0);
            std::string ours = DecodedPixels(turned);
            ASSERT_FALSE(ours.empty());
            EXPECT_EQ(ours, DecodedPixels(reference));
            EXPECT_NE(ours, DecodedPixels(source));
            EXPECT_EQ(Exif(turned), Exif(source));
            EXPECT_NE(Exif(turned).find("Cam One"), std::string::npos);
        }
    }
}

// Sides that are not whole blocks cannot turn losslessly (jpegtran -perfect refuses): the picture
// is turned whole by encoding it again, close to the turned source, with its EXIF texts.
TEST(JpegRotation, PartialBlocksTurnedByReencoding)
{
    CTempFolder folder;
    std::string source = MakeJpeg(folder, "odd.jpg", 301, 203, "2x2");
    int exitCode = 0;
    RunCommand("jpegtran -perfect -rotate 90 -outfile /dev/null " + ShellQuote(source) + " 2>/dev/null", &exitCode);
    EXPECT_NE(exitCode, 0);
    std::string turned = folder.Path("turned.jpg");
    ASSERT_EQ(RotateJpegLossless(source.c_str(), turned.c_str(), kJpegRotateClockwise), 1);
    EXPECT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(turned)), "203 301");
    RunCommand("djpeg -ppm " + ShellQuote(source) + " | convert - -rotate 90 " + ShellQuote(folder.Path("ref.ppm")));
    RunCommand("djpeg -ppm -outfile " + ShellQuote(folder.Path("ours.ppm")) + " " + ShellQuote(turned));
    std::string psnr = RunCommand("compare -metric PSNR " + ShellQuote(folder.Path("ours.ppm")) + " " +
                                  ShellQuote(folder.Path("ref.ppm")) + " null: 2>&1");
    EXPECT_GT(std::atof(psnr.c_str()), 35.0) << psnr;
    EXPECT_EQ(Exif(turned), Exif(source));
}

// Whether a turn can be lossless, per direction, against jpegtran -perfect's own verdict: only the
// edge the turn brings to the top or left must end on a whole block.
TEST(JpegRotation, LosslessVerdictMatchesJpegtranPerfect)
{
    CTempFolder folder;
    struct SCase
    {
        int width;
        int height;
        const char* sampling;
    };
    const SCase cases[] = {{512, 301, "2x2"}, {301, 512, "2x2"}, {301, 203, "2x2"}, {320, 240, "2x2"},
                           {264, 160, "2x1"}, {256, 164, "2x1"}, {200, 99, "1x1"}, {203, 96, "1x1"}};
    for (const SCase& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "-" + c.sampling + ".jpg";
        const std::string source = MakeJpeg(folder, name, c.width, c.height, c.sampling);
        for (int rotation : {kJpegRotateClockwise, kJpegRotateCounterClockwise}) {
            SCOPED_TRACE(name + " " + std::to_string(rotation));
            int exitCode = 0;
            RunCommand(std::string("jpegtran -perfect -rotate ") + (rotation == kJpegRotateClockwise ? "90" : "270") +
                           " -outfile /dev/null " + ShellQuote(source) + " 2>/dev/null",
                       &exitCode);
            EXPECT_EQ(CanRotateJpegLosslessly(source.c_str(), rotation), exitCode == 0 ? 1 : 0);
        }
    }
    // The frame header past the first few hundred kilobytes, behind long comments: still found.
    for (const char* name : {"301x203-2x2.jpg", "320x240-2x2.jpg"}) {
        std::string jpeg = CTempFolder::Get(folder.Path(name));
        std::string comments;
        for (int i = 0; i < 6; ++i)
            comments += std::string("\xFF\xFE\xEA\x62", 4) + std::string(0xEA60, 'c');
        jpeg.insert(2, comments);
        const std::string late = folder.Put(std::string("late-") + name, jpeg);
        for (int rotation : {kJpegRotateClockwise, kJpegRotateCounterClockwise}) {
            SCOPED_TRACE(std::string(name) + " behind comments " + std::to_string(rotation));
            int exitCode = 0;
            RunCommand(std::string("jpegtran -perfect -rotate ") + (rotation == kJpegRotateClockwise ? "90" : "270") +
                           " -outfile /dev/null " + ShellQuote(late) + " 2>/dev/null",
                       &exitCode);
            EXPECT_EQ(CanRotateJpegLosslessly(late.c_str(), rotation), exitCode == 0 ? 1 : 0);
            EXPECT_EQ(CanRotateJpegLosslessly(late.c_str(), rotation),
                      CanRotateJpegLosslessly(folder.Path(name).c_str(), rotation));
        }
    }
    const std::string text = folder.Put("not.jpg", "plain text, no picture");
    EXPECT_EQ(CanRotateJpegLosslessly(text.c_str(), kJpegRotateClockwise), -1);
    // Past its first part, a file that is no picture is still none.
    EXPECT_EQ(CanRotateJpegLosslessly(folder.Put("long.jpg", "\xFF\xD8" + std::string(300000, 'x')).c_str(),
                                      kJpegRotateClockwise),
              -1);
    EXPECT_EQ(CanRotateJpegLosslessly(folder.Path("320x240-2x2.jpg").c_str(), 14), -1);
    // A picture of another kind (a selection holds them beside the photos) is known by its first
    // bytes, not read whole: the process's count of bytes read grows by its first part alone.
    const std::string png = folder.Put("large.png", "\x89PNG\r\n\x1A\n" + std::string(4 << 20, '\0'));
    const auto bytesRead = [] {
        std::ifstream io("/proc/self/io");
        std::string key;
        long long value = -1;
        while (io >> key >> value && key != "rchar:") {
        }
        return value;
    };
    const long long before = bytesRead();
    EXPECT_EQ(CanRotateJpegLosslessly(png.c_str(), kJpegRotateClockwise), -1);
    EXPECT_LT(bytesRead() - before, 1 << 20);
}

namespace {

// The process's peak resident memory in KB since the last reset (ResetPeakMemory).
long PeakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}
bool ResetPeakMemory()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
}
long ResidentMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

// What is not a JPEG, or another value, is refused and the target left alone; a turn in place
// replaces the file.
TEST(JpegRotation, RefusalsAndInPlace)
{
    CTempFolder folder;
    std::string text = folder.Put("not.jpg", "plain text, no picture");
    std::string target = folder.Put("target.jpg", "old");
    EXPECT_EQ(RotateJpegLossless(text.c_str(), target.c_str(), kJpegRotateClockwise), 0);
    std::string source = MakeJpeg(folder, "photo.jpg", 64, 48, "2x2");
    EXPECT_EQ(RotateJpegLossless(source.c_str(), target.c_str(), 14), 0);
    EXPECT_EQ(CTempFolder::Get(target), "old");
    // The same small file with a frame header that claims 16128 x 48404 pixels: damage, refused
    // before the codec would allocate gigabytes for it; also behind stray bytes with a stuffed
    // zero, which the codec's header reader refuses but its transform passes over.
    std::string claimed = CTempFolder::Get(source);
    const std::size_t frame = claimed.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    claimed.replace(frame + 5, 4, std::string("\xBD\x14\x3F\x00", 4));
    std::string stray = claimed;
    stray.insert(stray.find("\xFF\xDB"), std::string("\xFF\xFF\xFF\x00", 4));
    for (const std::string& damaged : {claimed, stray}) {
        const std::string huge = folder.Put("huge.jpg", damaged);
        // Counter-clockwise the claimed sides would turn losslessly.
        for (int rotation : {kJpegRotateClockwise, kJpegRotateCounterClockwise}) {
            // The peak is reset for each turn: the lifetime peak hides any claim below an earlier one.
            ASSERT_TRUE(ResetPeakMemory());
            const long before = ResidentMemoryKb();
            EXPECT_EQ(RotateJpegLossless(huge.c_str(), target.c_str(), rotation), 0);
            // 32 MB: the claim clockwise reserves 257 MB, only just past a bound of 256 MB.
            EXPECT_LT(PeakMemoryKb() - before, 32 * 1024) << "KB more at the peak";
            EXPECT_EQ(CTempFolder::Get(target), "old");
        }
        std::filesystem::remove(huge);
    }
    ASSERT_EQ(RotateJpegLossless(source.c_str(), source.c_str(), kJpegRotateCounterClockwise), 1);
    EXPECT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(source)), "48 64");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"not.jpg", "photo.jpg", "target.jpg"}));
}

// A quarter turn of a picture whose EXIF Orientation stands it up turns the picture as it is
// shown: the file gets its pixels upright and turned, with Orientation 1, for all eight values and
// both directions; ImageMagick, which reads the stored pixels as they are, turns them back to the
// upright picture. Sides of whole blocks turn without a new encoding; others are encoded again.
TEST(JpegRotation, TurnsThePictureAsItsOrientationShowsIt)
{
    CTempFolder folder;
    struct SSize
    {
        int width;
        int height;
        int lossless; // for orientation 6 turned clockwise, whose stored pixels turn half round
    };
    for (const SSize size : {SSize{kUprightWidth, kUprightHeight, 1}, SSize{300, 200, 0}}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            for (int rotation : {kJpegRotateClockwise, kJpegRotateCounterClockwise}) {
                const bool clockwise = rotation == kJpegRotateClockwise;
                SCOPED_TRACE(std::to_string(size.width) + " orientation " + std::to_string(orientation) +
                             (clockwise ? " clockwise" : " counter-clockwise"));
                const std::string source = MakeOrientedJpeg(folder.Path(), orientation, size.width, size.height);
                if (orientation == 6 && clockwise) {
                    EXPECT_EQ(CanRotateJpegLosslessly(source.c_str(), rotation), size.lossless);
                }
                const std::string turned = folder.Path("turned.jpg");
                ASSERT_EQ(RotateJpegLossless(source.c_str(), turned.c_str(), rotation, true), 1);
                EXPECT_EQ(RunCommand("exiftool -s -s -s -n -Orientation " + ShellQuote(turned)), "1\n");
                const std::string back = folder.Path("back.png");
                RunCommand("convert " + ShellQuote(turned) + " -rotate " + (clockwise ? "270 " : "90 ") +
                           ShellQuote(back));
                std::unique_ptr<CImageBase> picture = LoadImageFile(back.c_str(), -1, -1, 0, 32, 0);
                ExpectUprightQuarters(picture.get(), size.width, size.height);
                if (picture) {
                    EXPECT_EQ(picture->width, size.width);
                }
            }
        }
    }
    // The EXIF block behind 300 KB of comments stands the picture up for the decoder (and exiftool)
    // all the same: the turn starts from it too, and sets it to 1.
    for (int rotation : {kJpegRotateClockwise, kJpegRotateCounterClockwise}) {
        const bool clockwise = rotation == kJpegRotateClockwise;
        SCOPED_TRACE(std::string("behind comments ") + (clockwise ? "clockwise" : "counter-clockwise"));
        std::string jpeg = CTempFolder::Get(MakeOrientedJpeg(folder.Path(), 6));
        for (int i = 0; i < 5; ++i)
            jpeg.insert(2, std::string("\xFF\xFE\xEA\x62", 4) + std::string(0xEA60, 'c'));
        const std::string source = folder.Put("late-exif.jpg", jpeg);
        ASSERT_EQ(RunCommand("exiftool -s -s -s -n -Orientation " + ShellQuote(source)), "6\n");
        const std::string turned = folder.Path("turned.jpg");
        ASSERT_EQ(RotateJpegLossless(source.c_str(), turned.c_str(), rotation, true), 1);
        EXPECT_EQ(RunCommand("exiftool -s -s -s -n -Orientation " + ShellQuote(turned)), "1\n");
        const std::string back = folder.Path("back.png");
        RunCommand("convert " + ShellQuote(turned) + " -rotate " + (clockwise ? "270 " : "90 ") + ShellQuote(back));
        ExpectUprightQuarters(LoadImageFile(back.c_str(), -1, -1, 0, 32, 0).get(), kUprightWidth, kUprightHeight);
    }
}

// The EXIF thumbnail turns with the picture, for all eight orientations and both directions: the
// thumbnail exiftool takes out of the turned file, turned back the way the picture was turned, stands
// upright as the picture does (ImageMagick reads its pixels as they are), and ExifImageWidth and
// ExifImageHeight give the turned file's stored size. The thumbnails are 4:2:0 with sides of half
// blocks, so some turns move their blocks and others encode them again.
TEST(JpegRotation, ExifThumbnailAndSizeFollowTheTurn)
{
    CTempFolder folder;
    const std::string thumbnail = folder.Path("thumbnail.jpg"), taken = folder.Path("taken.jpg");
    const std::string back = folder.Path("back.png"), turned = folder.Path("turned.jpg");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string source = MakeOrientedJpeg(folder.Path(), orientation);
        const std::string stored = RunCommand("identify -format '%w %h' " + ShellQuote(source));
        const std::size_t space = stored.find(' ');
        ASSERT_NE(space, std::string::npos);
        RunCommand("convert " + ShellQuote(source) + " -strip -resize 160x160 -sampling-factor 2x2 -quality 80 " +
                   ShellQuote(thumbnail));
        RunCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumbnail + "' -ExifImageWidth=" +
                   stored.substr(0, space) + " -ExifImageHeight=" + stored.substr(space + 1) + " " + ShellQuote(source));
        ASSERT_NE(RunCommand("exiftool -s -s -s -ThumbnailImage " + ShellQuote(source)), "");
        for (int rotation : {kJpegRotateClockwise, kJpegRotateCounterClockwise}) {
            const bool clockwise = rotation == kJpegRotateClockwise;
            SCOPED_TRACE("orientation " + std::to_string(orientation) + (clockwise ? " clockwise" : " counter-clockwise"));
            ASSERT_EQ(RotateJpegLossless(source.c_str(), turned.c_str(), rotation, true), 1);
            RunCommand("exiftool -b -ThumbnailImage " + ShellQuote(turned) + " > " + ShellQuote(taken));
            RunCommand("convert " + ShellQuote(taken) + " -rotate " + (clockwise ? "270 " : "90 ") + ShellQuote(back));
            ExpectUprightQuarters(LoadImageFile(back.c_str(), -1, -1, 0, 32, 0).get());
            const std::string size = RunCommand("identify -format '%w\n%h\n' " + ShellQuote(turned));
            EXPECT_EQ(RunCommand("exiftool -s -s -s -n -ExifImageWidth -ExifImageHeight " + ShellQuote(turned)), size);
            EXPECT_EQ(RunCommand("exiftool -s -s -s -n -Orientation " + ShellQuote(turned)), "1\n");
        }
    }
    // A thumbnail whose frame header claims 16000 x 16000 is left out of the turned file, without
    // the memory it claims; the picture turns all the same.
    const std::string source = MakeOrientedJpeg(folder.Path(), 6);
    RunCommand("convert -size 32x24 gradient:green-yellow -strip -quality 70 " + ShellQuote(thumbnail));
    RunCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumbnail + "' " + ShellQuote(source));
    std::string claim = CTempFolder::Get(source);
    const std::size_t exif = claim.find("\xFF\xE1"), frame = claim.find("\xFF\xC0");
    ASSERT_LT(exif, frame);
    ASSERT_LT(frame, claim.find("\xFF\xC0", frame + 2)) << "the thumbnail's frame comes first";
    claim.replace(frame + 5, 4, std::string("\x3E\x80\x3E\x80", 4));
    const std::string claiming = folder.Put("claiming.jpg", claim);
    ASSERT_TRUE(ResetPeakMemory());
    const long before = ResidentMemoryKb();
    ASSERT_EQ(RotateJpegLossless(claiming.c_str(), turned.c_str(), kJpegRotateClockwise, true), 1);
    EXPECT_LT(PeakMemoryKb() - before, 32 * 1024) << "KB taken for the claim";
    EXPECT_EQ(RunCommand("exiftool -s -s -s -ThumbnailImage " + ShellQuote(turned)), "");
    RunCommand("convert " + ShellQuote(turned) + " -rotate 270 " + ShellQuote(back));
    ExpectUprightQuarters(LoadImageFile(back.c_str(), -1, -1, 0, 32, 0).get());
}

// Zeros after the EXIF thumbnail are padding the turned thumbnail may grow into, unless a directory
// points there: a camera's blank description of eight zero bytes stored after the thumbnail stays
// blank (the thumbnail, which no longer fits its place, is left out), while the same block without
// that entry lets the thumbnail grow over its zeros. The block is written byte by byte, little-endian.
TEST(JpegRotation, ExifValuesAfterTheThumbnailAreNotTakenForPadding)
{
    CTempFolder folder;
    const std::string thumbnailPath = folder.Path("thumbnail.jpg"), plain = folder.Path("plain.jpg");
    RunCommand("convert " + ShellQuote(kPhotos + "astronaut.png") +
               " -resize 160x120! -sampling-factor 2x2 -quality 80 -strip " + ShellQuote(thumbnailPath));
    RunCommand("convert " + ShellQuote(kPhotos + "astronaut.png") + " -resize 64x48! -quality 90 -strip " +
               ShellQuote(plain));
    const std::string thumbnail = CTempFolder::Get(thumbnailPath);
    ASSERT_GT(thumbnail.size(), 1000u);
    const auto withExif = [&](bool description) {
        std::string block;
        const auto u16 = [&](unsigned v) { block += static_cast<char>(v & 255), block += static_cast<char>(v >> 8 & 255); };
        const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
        const auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
            u16(tag), u16(type), u32(count);
            type == 3 ? (u16(value), u16(0)) : u32(value);
        };
        const std::uint32_t ifd0Entries = description ? 2 : 1;
        const std::uint32_t ifd1 = 8 + 2 + 12 * ifd0Entries + 4;
        const std::uint32_t picture = ifd1 + 2 + 24 + 4;
        const std::uint32_t after = picture + static_cast<std::uint32_t>(thumbnail.size());
        block += "II";
        u16(42), u32(8);
        u16(ifd0Entries);
        if (description)
            entry(0x010E, 2, 8, after);   // ImageDescription, ASCII, stored after the thumbnail
        entry(0x0112, 3, 1, 1);           // Orientation
        u32(ifd1);
        u16(2), entry(0x0201, 4, 1, picture), entry(0x0202, 4, 1, static_cast<std::uint32_t>(thumbnail.size())), u32(0);
        block += thumbnail;
        block += std::string(8, '\0');
        const std::size_t length = 2 + 6 + block.size();
        std::string jpeg = CTempFolder::Get(plain);
        jpeg.insert(2, std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 255) +
                           std::string("Exif\0\0", 6) + block);
        return folder.Put(description ? "described.jpg" : "padded.jpg", jpeg);
    };
    const std::string turned = folder.Path("turned.jpg");
    {
        SCOPED_TRACE("a blank description after the thumbnail");
        const std::string source = withExif(true);
        ASSERT_EQ(RunCommand("exiftool -s -s -s -n -Orientation " + ShellQuote(source)), "1\n");
        ASSERT_NE(RunCommand("exiftool -s -s -s -ThumbnailImage " + ShellQuote(source)), "");
        ASSERT_EQ(RotateJpegLossless(source.c_str(), turned.c_str(), kJpegRotateClockwise, true), 1);
        EXPECT_EQ(RunCommand("exiftool -b -ImageDescription " + ShellQuote(turned)), "");
        EXPECT_EQ(RunCommand("exiftool -s -s -s -ThumbnailImage " + ShellQuote(turned)), "");
        EXPECT_EQ(RunCommand("exiftool -s -s -s -n -Orientation " + ShellQuote(turned)), "1\n");
    }
    {
        SCOPED_TRACE("zeros after the thumbnail that nothing points to");
        const std::string source = withExif(false);
        ASSERT_EQ(RotateJpegLossless(source.c_str(), turned.c_str(), kJpegRotateClockwise, true), 1);
        const std::string taken = folder.Path("taken.jpg");
        RunCommand("exiftool -b -ThumbnailImage " + ShellQuote(turned) + " > " + ShellQuote(taken));
        EXPECT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(taken)), "120 160");
    }
}

// A file of 4 KB whose frame header claims 4000 x 4000 pixels (the fuzzer's kind of input): the turn
// refuses it before the codec reserves the claimed coefficients (190 MB), on both sides of the
// limit of 1,024 pixels a byte of coded data, and a frame of more components counts for more.
// Segments in front of the scan and data after the picture hold no pixels: they buy no claim.
TEST(JpegRotation, ClaimsPastTheFileAreRefusedWithoutTheirMemory)
{
    CTempFolder folder;
    const std::string source = CTempFolder::Get(MakeJpeg(folder, "small.jpg", 64, 48, "2x2"));
    // The claim, with the coded data (scan header to EOI) padded to `coded` bytes, `comments` bytes
    // of comment segments in front of it and `trailer` bytes after the picture.
    const auto claiming = [&](int width, int height, std::size_t coded, std::size_t comments = 0, std::size_t trailer = 0) {
        std::string claimed = source;
        const std::size_t frame = claimed.find("\xFF\xC0");
        EXPECT_NE(frame, std::string::npos);
        const char size[4] = {static_cast<char>(height >> 8), static_cast<char>(height & 255),
                              static_cast<char>(width >> 8), static_cast<char>(width & 255)};
        claimed.replace(frame + 5, 4, std::string(size, 4));
        const std::size_t scan = claimed.rfind("\xFF\xDA");
        EXPECT_NE(scan, std::string::npos);
        EXPECT_EQ(claimed.compare(claimed.size() - 2, 2, "\xFF\xD9"), 0);
        if (coded > claimed.size() - scan)
            claimed.insert(claimed.size() - 2, std::string(coded - (claimed.size() - scan), 'x'));
        claimed.append(trailer, 'x');
        for (std::size_t left = comments; left >= 8;) {
            const std::size_t pad = std::min<std::size_t>(left, 0xFFFF);
            claimed.insert(2, std::string("\xFF\xFE", 2) + static_cast<char>((pad - 2) >> 8) +
                                  static_cast<char>((pad - 2) & 255) + std::string(pad - 4, 'x'));
            left -= pad;
        }
        return folder.Put("claim.jpg", claimed);
    };
    const std::string target = folder.Put("target.jpg", "old");
    const auto refusedWithoutTheirMemory = [&](const std::string& claim) {
        ASSERT_TRUE(ResetPeakMemory());
        const long before = ResidentMemoryKb();
        EXPECT_EQ(RotateJpegLossless(claim.c_str(), target.c_str(), kJpegRotateClockwise), 0);
        EXPECT_LT(PeakMemoryKb() - before, 32 * 1024) << "KB reserved for the claim";
        EXPECT_EQ(CTempFolder::Get(target), "old");
    };
    {
        SCOPED_TRACE("4 KB claiming 4000 x 4000");
        refusedWithoutTheirMemory(claiming(4000, 4000, 4000));
    }
    {
        SCOPED_TRACE("half a megabyte of comments in front of the scan");
        refusedWithoutTheirMemory(claiming(7000, 7000, 0, 500000));
    }
    {
        SCOPED_TRACE("half a megabyte after the picture");
        refusedWithoutTheirMemory(claiming(7000, 7000, 0, 0, 500000));
    }
    {
        SCOPED_TRACE("a quarter megabyte claiming 16000 x 16000, more than the decoder opens");
        refusedWithoutTheirMemory(claiming(16000, 16000, 260000));
    }
    {
        // The codec's header call refuses the file (stray bytes before the scan), and the walk over
        // its segments meets one of no length in front of the frame header, which the library's
        // own reader passes over: the claim is read all the same, as the transform would take it.
        SCOPED_TRACE("claiming 16000 x 16000 behind a segment of no length");
        std::string hidden = CTempFolder::Get(claiming(16000, 16000, 200));
        hidden.insert(2, std::string("\xFF\xE0\x00\x00", 4));
        const std::size_t scan = hidden.rfind("\xFF\xDA");
        ASSERT_NE(scan, std::string::npos);
        hidden.insert(scan, std::string(3, '\0'));
        refusedWithoutTheirMemory(folder.Put("hidden.jpg", hidden));
    }
    // Just inside the limit the codec is let at it (and finds the data short).
    const std::string inside = claiming(2000, 2000, 4000);
    EXPECT_EQ(RotateJpegLossless(inside.c_str(), target.c_str(), kJpegRotateClockwise), 0);
    EXPECT_EQ(CTempFolder::Get(target), "old");
}

// Every scan of a progressive file passes over the whole picture: a file of more scans than the
// decoder reads of it is not turned (nor encoded again), while one just inside turns as jpegtran
// turns it. The same hundred valid scans (jpegtran's most) on pictures either side of 16 megapixels.
TEST(JpegRotation, ScansPastTheDecodersLimitAreRefused)
{
    CTempFolder folder;
    std::string script = "0: 0 0 0 0;\n";
    for (int k = 1; k < 64; ++k)
        script += k < 37 ? "0: " + std::to_string(k) + " " + std::to_string(k) + " 0 1;\n0: " + std::to_string(k) + " " +
                               std::to_string(k) + " 1 0;\n"
                         : "0: " + std::to_string(k) + " " + std::to_string(k) + " 0 0;\n";
    const std::string scans = folder.Put("scans.txt", script);
    struct SCase
    {
        int width;
        int rotation;
        int turned;
    };
    const SCase cases[] = {
        {4096, kJpegRotateClockwise, 1},        // 100 scans of 16 megapixels: just inside
        {4160, kJpegRotateClockwise, 0},        // 98 allowed: the blocks are not moved
        {4100, kJpegRotateCounterClockwise, 0}, // 99 allowed, and a part block: not encoded again
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string plain = folder.Path("plain.jpg");
        const std::string source = folder.Path("scans.jpg");
        int exitCode = 0;
        RunCommand("convert -size " + std::to_string(c.width) + "x4096 gradient:white-black -colorspace gray -quality 90 " +
                       ShellQuote(plain) + " && jpegtran -scans " + ShellQuote(scans) + " -outfile " + ShellQuote(source) +
                       " " + ShellQuote(plain) + " && djpeg -verbose " + ShellQuote(source) + " 2>&1 >/dev/null | grep -c 'Start Of Scan' | grep -qx 100",
                   &exitCode);
        ASSERT_EQ(exitCode, 0);
        const std::string target = folder.Put("target.jpg", "old");
        EXPECT_EQ(RotateJpegLossless(source.c_str(), target.c_str(), c.rotation), c.turned);
        if (!c.turned) {
            EXPECT_TRUE(CTempFolder::Get(target) == "old") << "the target was written";
            continue;
        }
        const std::string reference = folder.Path("reference.jpg");
        RunCommand("jpegtran -perfect -rotate 90 -outfile " + ShellQuote(reference) + " " + ShellQuote(source), &exitCode);
        ASSERT_EQ(exitCode, 0);
        EXPECT_EQ(DecodedPixels(target), DecodedPixels(reference));
    }
}

// Turning a media swaps its recorded size, with the watcher stopped around the rewrite; a failed
// turn leaves the recorded size and the file alone, yet renews the thumbnail.
TEST(PictureFiles, RotateMediaFile)
{
    CTempFolder folder;
    CFakeShellLibrary library;
    CFakeShellFrame frame;
    SetShellServices(&library, &frame);
    std::string photo = MakeJpeg(folder, "photo.jpg", 640, 480, "2x2");
    library.media[3] = {0, eMediaPicture, photo, 640, 480};
    std::unique_ptr<CImageBase> picture = RotateMediaFile(photo.c_str(), 3, kJpegRotateClockwise, 200, 200);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 150);
    EXPECT_EQ(picture->height, 200);
    EXPECT_EQ(frame.lastWidth, 480);
    EXPECT_EQ(frame.lastHeight, 640);
    EXPECT_TRUE(frame.lastThumbnail);
    EXPECT_EQ(frame.events, "stop update start ");

    std::string png = folder.Path("picture.png");
    RunCommand("convert -size 64x32 xc:red " + ShellQuote(png));
    std::string before = CTempFolder::Get(png);
    library.media[4] = {0, eMediaPicture, png, 64, 32};
    EXPECT_EQ(RotateMediaFile(png.c_str(), 4, kJpegRotateClockwise, -1, -1), nullptr);
    EXPECT_EQ(frame.lastWidth, 64);
    EXPECT_EQ(frame.lastHeight, 32);
    EXPECT_TRUE(frame.lastThumbnail);
    EXPECT_EQ(CTempFolder::Get(png), before);
    SetShellServices(nullptr, nullptr);
}

// The thumbnail of a turned photo comes from what the turn hands over instead of the file read
// again. For each sampling, both directions and units cut at the right or bottom edge: the file
// is the one the plain turn writes, djpeg's eighth-size decode of what was handed over is its
// decode of the file, and the thumbnail is the one read from the file.
TEST(PictureFiles, TurnedThumbnailIsTheFilesOwn)
{
    CTempFolder folder;
    CFakeShellLibrary library;
    CFakeShellFrame frame;
    SetShellServices(&library, &frame);
    struct SCase
    {
        const char* sampling; // "grey" for one component, "progressive" for 2x2 in progressive scans
        int width;
        int height;
        int rotation;
        int orientation = 1; // the source's EXIF Orientation: the turn then starts from the picture as shown
    };
    const SCase cases[] = {
        {"2x2", 1000, 784, kJpegRotateClockwise},        // the bottom units cut
        {"2x2", 1024, 776, kJpegRotateCounterClockwise}, // the right units cut, an odd count of luma blocks
        {"2x1", 1000, 784, kJpegRotateClockwise},
        {"1x2", 1024, 776, kJpegRotateCounterClockwise},
        {"1x1", 1000, 784, kJpegRotateClockwise},
        {"grey", 1024, 776, kJpegRotateCounterClockwise},
        {"progressive", 1000, 784, kJpegRotateClockwise},
        // Sharp saturated shapes in coarse steps (quality 20): the reduced transforms overshoot
        // the samples' range, so their limits are taken.
        {"saturated", 1000, 784, kJpegRotateClockwise},
        // Mirrored pictures: a quarter turn of what is shown is a transpose or transverse of the blocks.
        {"2x2", 1024, 768, kJpegRotateClockwise, 2},
        {"2x2", 1024, 768, kJpegRotateCounterClockwise, 4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.sampling) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     " orientation " + std::to_string(c.orientation));
        const std::string sampling = c.sampling;
        std::string source = MakeJpeg(folder, "source.jpg", c.width, c.height,
                                      sampling == "grey" ? "1x1" : sampling == "progressive" || sampling == "saturated" ? "2x2" : c.sampling);
        if (sampling == "grey")
            RunCommand("convert " + ShellQuote(source) + " -colorspace Gray -quality 90 " + ShellQuote(source));
        else if (sampling == "progressive")
            RunCommand("convert " + ShellQuote(source) + " -interlace JPEG -sampling-factor 2x2 -quality 90 " + ShellQuote(source));
        else if (sampling == "saturated")
            RunCommand("convert " + ShellQuote(source) +
                       " -fill red -draw 'rectangle 50,50 500,400' -fill blue -draw 'circle 700,500 900,500'"
                       " -fill white -draw 'rectangle 600,50 990,200' -fill black -draw 'rectangle 50,500 400,780'"
                       " -fill lime -draw 'polygon 520,420 980,760 520,760' -sampling-factor 2x2 -quality 20 " +
                       ShellQuote(source));
        if (c.orientation != 1)
            RunCommand("exiftool -q -overwrite_original -Orientation#=" + std::to_string(c.orientation) + " " +
                       ShellQuote(source));
        const std::string plain = folder.Path("plain.jpg"), handed = folder.Path("handed.jpg"), media = folder.Path("media.jpg");
        for (const std::string& copy : {plain, handed, media})
            std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);

        ASSERT_EQ(RotateJpegLossless(plain.c_str(), plain.c_str(), c.rotation, true), 1);
        SEighthScale eighth;
        ASSERT_EQ(RotateJpegLossless(handed.c_str(), handed.c_str(), c.rotation, true, &eighth), 1);
        EXPECT_EQ(CTempFolder::Get(handed), CTempFolder::Get(plain));
        ASSERT_FALSE(eighth.pixels.empty());
        // djpeg's decode of the file at an eighth: "P6\n<width> <height>\n255\n", then R, G, B (P5
        // and the grey level alone for grey files).
        const bool grey = sampling == "grey";
        const std::string fileDecode = RunCommand("djpeg -scale 1/8 -ppm " + ShellQuote(plain));
        ASSERT_GT(fileDecode.size(), 1000u);
        const std::string header =
            (grey ? "P5\n" : "P6\n") + std::to_string(eighth.width) + " " + std::to_string(eighth.height) + "\n255\n";
        ASSERT_EQ(fileDecode.substr(0, header.size()), header);
        EXPECT_EQ(eighth.fileWidth, c.height);
        EXPECT_EQ(eighth.fileHeight, c.width);
        std::string handedRgb;
        for (std::size_t i = 0; i < eighth.pixels.size(); i += 4) {
            if (grey) {
                EXPECT_TRUE(eighth.pixels[i] == eighth.pixels[i + 1] && eighth.pixels[i] == eighth.pixels[i + 2]);
                handedRgb += static_cast<char>(eighth.pixels[i]);
            } else {
                handedRgb += {static_cast<char>(eighth.pixels[i + 2]), static_cast<char>(eighth.pixels[i + 1]),
                              static_cast<char>(eighth.pixels[i])};
            }
        }
        EXPECT_TRUE(fileDecode.substr(header.size()) == handedRgb);

        library.media[5] = {0, eMediaPicture, media, c.width, c.height};
        RotateMediaFile(media.c_str(), 5, c.rotation, -1, -1);
        EXPECT_EQ(CTempFolder::Get(media), CTempFolder::Get(plain));
        std::unique_ptr<CImageBase> expected = LoadImageFile(plain.c_str(), 96, 96, 0, 32, 1);
        ASSERT_NE(expected, nullptr);
        EXPECT_TRUE(frame.lastThumbnailPixels == CFakeShellFrame::Pixels(expected.get()));
    }
    // Sides whose units are not whole turn by encoding again: nothing is handed over.
    std::string odd = MakeJpeg(folder, "odd.jpg", 1001, 777, "2x2");
    SEighthScale eighth;
    eighth.pixels.assign(4, 1);
    ASSERT_EQ(RotateJpegLossless(odd.c_str(), odd.c_str(), kJpegRotateClockwise, true, &eighth), 1);
    EXPECT_TRUE(eighth.pixels.empty());
    SetShellServices(nullptr, nullptr);
}

// The divisor follows the picture's size class and the quality: 2.7 at quality 70 and 2.5 at 90
// for 1024 x 768, 2.45 for 800 x 600, 2.25 below 480,000 pixels.
TEST(PictureFiles, EstimateDivisors)
{
    auto thumbnail = ScaleImageToFit(LoadImageFile((kPhotos + "coffee.png").c_str(), -1, -1, 0, 24, 0).get(), 96, 96,
                                     false);
    ASSERT_NE(thumbnail, nullptr);
    struct SCase
    {
        int width;
        int height;
        int quality;
        double divisor;
    };
    const SCase cases[] = {{1024, 768, 70, 2.7}, {1024, 768, 90, 2.5}, {800, 600, 70, 2.45},
                           {800, 600, 90, 2.15}, {640, 480, 70, 2.25}, {640, 480, 80, 2.175}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " q" + std::to_string(c.quality));
        const double n = GetJpegSize(thumbnail.get(), c.quality);
        const double expected = double(c.width) * c.height * n / (thumbnail->width * thumbnail->height) / c.divisor;
        EXPECT_NEAR(EstimateJpegBytes(thumbnail.get(), c.width, c.height, c.quality), expected, 1.001);
    }
}

// The estimate against the real size cjpeg writes, over photos and qualities; prints the error band.
TEST(PictureFiles, EstimateAgainstCjpeg)
{
    CTempFolder folder;
    const char* photos[] = {"astronaut.png", "coffee.png", "chelsea.png", "rocket.jpg", "motorcycle_left.png",
                            "retina.jpg"};
    double lowest = 1e9;
    double highest = 0;
    for (const char* name : photos) {
        std::unique_ptr<CImageBase> full = LoadImageFile((kPhotos + name).c_str(), -1, -1, 0, 24, 0);
        ASSERT_NE(full, nullptr) << name;
        std::string bmp = folder.Path("photo.bmp");
        ASSERT_EQ(SaveBmpImage(full.get(), bmp.c_str()), 1);
        auto thumbnail = ScaleImageToFit(full.get(), 96, 96, false);
        for (int quality : {50, 70, 80, 90}) {
            std::string jpeg = RunCommand("cjpeg -quality " + std::to_string(quality) + " " + ShellQuote(bmp));
            ASSERT_GT(jpeg.size(), 1000u);
            const double ratio =
                EstimateJpegBytes(thumbnail.get(), full->width, full->height, quality) / double(jpeg.size());
            std::printf("estimate/real %-20s %4dx%-4d q%d: %.2f\n", name, full->width, full->height, quality, ratio);
            lowest = std::min(lowest, ratio);
            highest = std::max(highest, ratio);
        }
    }
    std::printf("estimate/real band: %.2f to %.2f\n", lowest, highest);
    RecordProperty("EstimateBandLow", std::to_string(lowest));
    RecordProperty("EstimateBandHigh", std::to_string(highest));
    // A rough estimate for a size prompt: within a factor of two either way.
    EXPECT_GT(lowest, 0.5);
    EXPECT_LT(highest, 2.0);
}

// Video and music answer their file size, scenes their own size, an unknown media 0.
TEST(PictureFiles, EstimateByKind)
{
    CFakeShellLibrary library;
    SetShellServices(&library, nullptr);
    library.media[1] = {0, eMediaVideo, "/v.mpg", 352, 288, 123456};
    library.media[2] = {0, eMediaPicture, "/p.jpg", 1600, 1200, 999, {}, true};
    library.media[-5] = {0, eMediaVideoScene, "/v.mpg", 352, 288, 555, {}, true};
    EXPECT_EQ(EstimateJpegSize(1, 800, 600, 80), 123456);
    EXPECT_EQ(EstimateJpegSize(2, 0, 600, 80), 999);
    EXPECT_EQ(EstimateJpegSize(9, 800, 600, 80), 0);
    EXPECT_EQ(EstimateJpegSize(2, 800, 600, 80), EstimateJpegBytes(MakeThumbnail(96, 72).get(), 800, 600, 80));
    EXPECT_EQ(EstimateJpegSize(-5, 800, 600, 80), EstimateJpegBytes(MakeThumbnail(96, 72).get(), 352, 288, 80));
    SetShellServices(nullptr, nullptr);
}

// The estimate reads the picture's pixels and nothing beyond them: pictures that differ only in
// their row padding estimate alike.
TEST(PictureFiles, EstimateReadsOnlyThePixels)
{
    const int zeros = EstimateJpegBytes(MakeThumbnail(95, 71, 0x00).get(), 800, 600, 80);
    EXPECT_GT(zeros, 0);
    EXPECT_EQ(EstimateJpegBytes(MakeThumbnail(95, 71, 0xFF).get(), 800, 600, 80), zeros);
}
