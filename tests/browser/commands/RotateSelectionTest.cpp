#include "tests/browser/commands/SelectionCommandsFixture.h"

#include <sys/stat.h>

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

} // namespace

TEST_F(SelectionCommandsTest, RotationTurnsWritableJpegsLikeJpegtranAndSaysWhatItLeft)
{
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        const std::string tag = std::to_string(direction);
        const std::string photo = media + "/photo" + tag + ".jpg", locked = media + "/locked" + tag + ".jpg";
        const std::string png = media + "/flat" + tag + ".png";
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
        const MediaId a = library_fixture::AddRecord(*library, photo), b = library_fixture::AddRecord(*library, locked);
        const MediaId c = library_fixture::AddRecord(*library, png);
        s_messages.clear();

        auto list = List({a, b, c}, "***");
        EXPECT_EQ(list->RotateSelected(direction), 1);
        EXPECT_EQ(Pixels(photo), Pixels(reference));
        EXPECT_EQ(RunCommand("exiftool -s -s -s -n -Orientation -Make -Model " + ShellQuote(photo)), "1\nTestMaker\nCam One\n");
        EXPECT_LT(ThumbnailError(photo, reference), 0.08) << "the thumbnail turned with the picture";
        EXPECT_EQ(Pixels(locked), lockedBefore) << "a read-only file is left";
        EXPECT_EQ(s_messages.size(), 1u) << "the pictures left are told once";
    }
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
