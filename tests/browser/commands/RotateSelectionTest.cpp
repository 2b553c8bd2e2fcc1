#include "tests/browser/commands/SelectionCommandsFixture.h"
#include "Main/core/resources/AppResources.h"
#include "Platform/base/LanguageTexts.h"
#include "tests/support/TestResources.h"
#include "tests/support/TempFolder.h"

#include <libexif/exif-data.h>

#include <sys/stat.h>

#include <map>
#include <sstream>

namespace {

const std::string kPhotos = "/usr/lib/python3/dist-packages/skimage/data/";

// A 640 x 480 photo (whole blocks) with camera texts and an Orientation tag written by exiftool.
void MakePhoto(const std::string& path, const char* format = "jpg")
{
    RunCommand("convert " + ShellQuote(kPhotos + "astronaut.png") + " -resize 640x480! -quality 90 " +
               ShellQuote(std::string(format) + ":" + path));
    if (std::string(format) == "jpg")
        RunCommand("exiftool -q -overwrite_original -Make=TestMaker '-Model=Cam One' -Orientation#=6 " + ShellQuote(path));
}

std::string Pixels(const std::string& path) { return RunCommand("djpeg -ppm " + ShellQuote(path) + " | md5sum"); }

// How far the EXIF thumbnail exiftool takes out of the file lies from the reference shrunk to its
// size, as ImageMagick's root mean square error (0 alike, 1 opposite).
double ThumbnailError(const std::string& file, const std::string& reference)
{
    const std::string thumbnail = file + ".thumbnail.jpg";
    RunCommand("exiftool -b -ThumbnailImage " + ShellQuote(file) + " > " + ShellQuote(thumbnail));
    const std::string size = RunCommand("identify -format '%wx%h' " + ShellQuote(thumbnail));
    const std::string out = RunCommand("convert " + ShellQuote(reference) + " -resize " + size + "! " +
                                       ShellQuote(thumbnail + ".png") + " && compare -metric RMSE " +
                                       ShellQuote(thumbnail) + " " + ShellQuote(thumbnail + ".png") + " null: 2>&1");
    const std::size_t open = out.find('(');
    return open == std::string::npos ? 1.0 : std::stod(out.substr(open + 1));
}

// A 64 x 48 JPEG (whole blocks) whose EXIF block, written byte by byte in the byte order, gives the
// Orientation and the stored size as ExifImageWidth and ExifImageHeight of the type (3 SHORT, 4
// LONG). The block is the file's first segment, as cameras write it, or follows the JFIF header.
void MakeExifSizedJpeg(const std::string& path, bool little, unsigned type, bool first, int orientation)
{
    RunCommand("convert -size 64x48 gradient:red-blue -quality 90 " + ShellQuote(path));
    std::string block = little ? "II" : "MM";
    const auto u16 = [&](unsigned v) {
        const char bytes[2] = {static_cast<char>(v & 255), static_cast<char>(v >> 8 & 255)};
        block += little ? std::string{bytes[0], bytes[1]} : std::string{bytes[1], bytes[0]};
    };
    const auto u32 = [&](std::uint32_t v) {
        if (little)
            u16(v & 0xFFFF), u16(v >> 16);
        else
            u16(v >> 16), u16(v & 0xFFFF);
    };
    const auto entry = [&](unsigned tag, unsigned entryType, std::uint32_t value) {
        u16(tag), u16(entryType), u32(1);
        entryType == 3 ? (u16(value), u16(0)) : u32(value);
    };
    u16(42), u32(8);
    u16(2), entry(0x0112, 3, static_cast<std::uint32_t>(orientation)), entry(0x8769, 4, 8 + 2 + 24 + 4), u32(0);
    u16(2), entry(0xA002, type, 64), entry(0xA003, type, 48), u32(0);
    const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>((block.size() + 8) >> 8) +
                                static_cast<char>((block.size() + 8) & 255) + std::string("Exif\0\0", 6) + block;
    std::string jpeg = CTempFolder::Get(path);
    ASSERT_EQ(jpeg.compare(2, 2, "\xFF\xE0"), 0) << "a JFIF header first";
    const std::size_t jfifEnd = 4 + (static_cast<unsigned char>(jpeg[4]) << 8 | static_cast<unsigned char>(jpeg[5]));
    if (first)
        jpeg.replace(2, jfifEnd - 2, segment);
    else
        jpeg.insert(jfifEnd, segment);
    std::ofstream(path, std::ios::binary) << jpeg;
}

// ExifImageWidth, ExifImageHeight and their types as libexif reads them from the file.
std::string ExifSize(const std::string& path)
{
    const std::string jpeg = CTempFolder::Get(path);
    ExifData* data = exif_data_new();
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned>(jpeg.size()));
    const ExifByteOrder order = exif_data_get_byte_order(data);
    std::string out;
    for (ExifTag tag : {EXIF_TAG_PIXEL_X_DIMENSION, EXIF_TAG_PIXEL_Y_DIMENSION}) {
        const ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], tag);
        if (!e || e->components != 1)
            out += "none ";
        else if (e->format == EXIF_FORMAT_SHORT)
            out += std::to_string(exif_get_short(e->data, order)) + " SHORT ";
        else if (e->format == EXIF_FORMAT_LONG)
            out += std::to_string(exif_get_long(e->data, order)) + " LONG ";
        else
            out += "other ";
    }
    exif_data_unref(data);
    return out;
}

} // namespace

// A quarter turn by Ctrl+R gives ExifImageWidth and ExifImageHeight the turned file's stored size
// (as ImageMagick reads its frame) in the types they had, SHORT or LONG, in either byte order,
// with the EXIF block first (where the codec copying it would rewrite the sizes itself) or after
// the JFIF header, from upright and turned orientations, both directions, again and again.
TEST_F(SelectionCommandsTest, RotationKeepsTheExifSizeTrueInItsOwnType)
{
    std::vector<MediaId> ids;
    std::map<std::string, unsigned> types;
    for (const bool little : {true, false})
        for (const unsigned type : {3u, 4u})
            for (const bool first : {true, false})
                for (const int orientation : {1, 6, 8}) {
                    const std::string name = std::string(little ? "II" : "MM") + (type == 3 ? "-short" : "-long") +
                                             (first ? "-first-" : "-after-") + std::to_string(orientation) + ".jpg";
                    MakeExifSizedJpeg(media + "/" + name, little, type, first, orientation);
                    ids.push_back(library_fixture::AddRecord(*library, media + "/" + name));
                    types[name] = type;
                }
    const std::string all(ids.size(), '*');
    for (const int direction : {0, 1, 1, 0, 0}) {
        SCOPED_TRACE("direction " + std::to_string(direction));
        EXPECT_EQ(List(ids, all)->RotateSelected(direction), 1);
        EXPECT_TRUE(s_messages.empty()) << s_messages.front();
        std::istringstream frames(RunCommand("identify -format '%f %w %h\n' " + ShellQuote(media) + "/*.jpg"));
        std::string name, width, height;
        int seen = 0;
        while (frames >> name >> width >> height) {
            ++seen;
            const std::string type = types[name] == 3 ? " SHORT " : " LONG ";
            EXPECT_EQ(ExifSize(media + "/" + name), width + type + height + type) << name;
        }
        EXPECT_EQ(seen, static_cast<int>(ids.size()));
    }
}

// The pictures left are named in one message, each with its reason: a read-only file, a picture
// that is no JPEG, a JPEG cut short (the end of a copy that stopped, at several lengths) and one
// whose data is damaged; the others are turned.
TEST_F(SelectionCommandsTest, RotationTurnsWritableJpegsLikeJpegtranAndSaysWhatItLeft)
{
    std::string error;
    HLANGMODULE module = LoadLanguageModule(TAVELOR_DATA "/Resource0.lang", &error);
    ASSERT_NE(module, nullptr) << error;
    TestResources().languageModule = module;
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        const std::string tag = std::to_string(direction);
        const std::string photo = media + "/photo" + tag + ".jpg", locked = media + "/locked" + tag + ".jpg";
        const std::string png = media + "/flat" + tag + ".png";
        const std::string damaged = media + "/damaged" + tag + ".jpg";
        std::vector<std::string> cut;
        MakePhoto(damaged);
        {
            // The scan's data overwritten past its first bytes, its end marker kept.
            std::string bytes = CTempFolder::Get(damaged);
            const std::size_t scan = bytes.rfind("\xFF\xDA");
            ASSERT_NE(scan, std::string::npos);
            for (std::size_t i = scan + 2; i < bytes.size() - 2; ++i)
                bytes[i] = static_cast<char>(0xFF);
            std::ofstream(damaged, std::ios::binary) << bytes;
        }
        for (const double share : {0.1, 0.5, 0.99}) {
            cut.push_back(media + "/cut" + tag + "-" + std::to_string(static_cast<int>(share * 100)) + ".jpg");
            MakePhoto(cut.back());
            const std::string bytes = CTempFolder::Get(cut.back());
            std::ofstream(cut.back(), std::ios::binary) << bytes.substr(0, static_cast<std::size_t>(bytes.size() * share));
        }
        MakePhoto(photo);
        // Its EXIF thumbnail shows the pixels as stored.
        RunCommand("convert " + ShellQuote(photo) + " -strip -resize 160x160 " + ShellQuote(photo + ".small.jpg") +
                   " && exiftool -q -overwrite_original '-ThumbnailImage<=" + photo + ".small.jpg' " + ShellQuote(photo));
        MakePhoto(locked);
        MakePhoto(png, "png");
        ::chmod(locked.c_str(), 0444);
        // The turn is of the picture as shown: jpegtran first stands it up as its Orientation 6 says.
        const std::string reference = media + "/reference" + tag + ".jpg";
        RunCommand("jpegtran -perfect -copy all -rotate 90 " + ShellQuote(photo) + " | jpegtran -perfect -copy all -rotate " +
                   std::string(direction == 0 ? "90 " : "270 ") + "-outfile " + ShellQuote(reference));
        const std::string lockedBefore = Pixels(locked);
        std::vector<MediaId> ids;
        for (const std::string& path : {locked, cut[0], png, photo, damaged, cut[1], cut[2]})
            ids.push_back(library_fixture::AddRecord(*library, path));
        std::vector<std::string> before;
        for (const std::string& path : {cut[0], cut[1], cut[2], damaged})
            before.push_back(CTempFolder::Get(path));
        s_messages.clear();

        auto list = List(ids, "*******");
        EXPECT_EQ(list->RotateSelected(direction), 1);
        EXPECT_EQ(Pixels(photo), Pixels(reference));
        EXPECT_EQ(RunCommand("exiftool -s -s -s -n -Orientation -Make -Model " + ShellQuote(photo)), "1\nTestMaker\nCam One\n");
        EXPECT_LT(ThumbnailError(photo, reference), 0.08) << "the thumbnail turned with the picture";
        EXPECT_EQ(Pixels(locked), lockedBefore) << "a read-only file is left";
        EXPECT_EQ(CTempFolder::Get(cut[0]) + CTempFolder::Get(cut[1]) + CTempFolder::Get(cut[2]) + CTempFolder::Get(damaged),
                  before[0] + before[1] + before[2] + before[3]);
        ASSERT_EQ(s_messages.size(), 1u) << "the pictures left are told once";
        const std::string expected = UiText(15057) + "\n\n" + locked + ": " + UiText(15141) + "\n" + cut[0] + ": " +
                                     UiText(15143) + "\n" + png + ": " + UiText(15142) + "\n" + damaged + ": " +
                                     UiText(15144) + "\n" + cut[1] + ": " + UiText(15143) + "\n" + cut[2] + ": " +
                                     UiText(15143);
        EXPECT_EQ(s_messages[0], expected);
        EXPECT_NE(s_messages[0].find("cut short"), std::string::npos) << "the texts are there";
    }
    TestResources().languageModule = nullptr;
    FreeLanguageModule(module);
}

TEST_F(SelectionCommandsTest, RotationOfOneLockedPictureOrOneVideo)
{
    const std::string locked = media + "/locked.jpg";
    MakePhoto(locked);
    ::chmod(locked.c_str(), 0444);
    const MediaId picture = library_fixture::AddRecord(*library, locked);
    const MediaId video = AddFile("clip.mpg", 1);
    auto one = List({picture, video}, "*.");
    EXPECT_EQ(one->RotateSelected(0), 1);
    EXPECT_EQ(s_messages.size(), 1u);
    s_messages.clear();
    auto clip = List({picture, video}, ".*");
    EXPECT_EQ(clip->RotateSelected(0), 1);
    EXPECT_TRUE(s_messages.empty()) << "a video is skipped without a word";
}

// A picture whose height ends inside a block (512 x 301) turns counter-clockwise without loss and
// without a word (jpegtran -perfect agrees); clockwise it could only be encoded again, so the user
// is asked first, with its path: No leaves the file as it was, Yes turns it.
TEST_F(SelectionCommandsTest, RotationThatWouldReencodeAsksFirst)
{
    const std::string photo = media + "/offgrid.jpg";
    RunCommand("convert " + ShellQuote(kPhotos + "astronaut.png") + " -resize 512x301! -quality 90 " + ShellQuote(photo));
    const MediaId id = library_fixture::AddRecord(*library, photo);
    static int s_answer = IDNO;
    const MessageBoxHook previous = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
        s_messages.push_back(text ? text : "");
        return s_answer;
    });
    const auto size = [&] { return RunCommand("identify -format '%w %h' " + ShellQuote(photo)); };

    const std::string reference = media + "/reference.jpg";
    int exitCode = 0;
    RunCommand("jpegtran -perfect -copy all -rotate 270 -outfile " + ShellQuote(reference) + " " + ShellQuote(photo),
               &exitCode);
    ASSERT_EQ(exitCode, 0) << "jpegtran turns it counter-clockwise without loss";
    EXPECT_EQ(List({id}, "*")->RotateSelected(1), 1);
    EXPECT_TRUE(s_messages.empty()) << (s_messages.empty() ? "" : s_messages.front());
    EXPECT_EQ(Pixels(photo), Pixels(reference));
    EXPECT_EQ(size(), "301 512");

    // Back: clockwise from 301 x 512 is lossless too (the width, now 301, may end inside a block).
    EXPECT_EQ(List({id}, "*")->RotateSelected(0), 1);
    EXPECT_TRUE(s_messages.empty());
    EXPECT_EQ(size(), "512 301");

    const std::string before = CTempFolder::Get(photo);
    s_answer = IDNO;
    EXPECT_EQ(List({id}, "*")->RotateSelected(0), 1);
    ASSERT_EQ(s_messages.size(), 1u) << "asked once, and nothing more said";
    EXPECT_NE(s_messages[0].find(photo), std::string::npos) << s_messages[0];
    EXPECT_EQ(CTempFolder::Get(photo), before) << "No leaves the file alone";

    s_messages.clear();
    s_answer = IDYES;
    EXPECT_EQ(List({id}, "*")->RotateSelected(0), 1);
    EXPECT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(size(), "301 512");
    SetMessageBoxHook(previous);
}
