#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/sequence/videotools/SnapshotSettings.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

// The frame keeps its size with "KeepSize", when the request is its own size in both dimensions,
// or when a requested value is out of range; every other request is met exactly, so 720 x 576
// becomes 640 x 576 (the height alone matching is not the frame's size).
TEST(SnapshotSettings, SizeRule)
{
    struct SCase
    {
        int keep, width, height;
        bool kept;
    } cases[] = {
        {1, 640, 480, true},   {0, 640, 480, false}, {0, 720, 576, true},  {0, 640, 576, false},
        {0, 576, 720, false},  {0, 0, 240, true},    {0, 320, -1, true},   {0, 4000, 240, true},
        {0, 320, 3000, true},  {0, 3999, 2999, false}, {2, 720, 576, true},
    };
    for (const SCase& c : cases) {
        SSnapshotSettings s;
        s.keepSize = c.keep;
        s.width = c.width;
        s.height = c.height;
        EXPECT_EQ(SnapshotKeepsFrameSize(s, 720, 576), c.kept) << c.keep << " " << c.width << "x" << c.height;
    }
}

// Names are the zero-padded UTC fields; a second snapshot of the same millisecond gets a name of its
// own and the first file is left as it was.
TEST(SnapshotSettings, NamesAreUniqueAndNothingIsOverwritten)
{
    SYSTEMTIME t{};
    t.wYear = 2005;
    t.wMonth = 7;
    t.wDay = 3;
    t.wHour = 14;
    t.wMinute = 5;
    t.wSecond = 9;
    t.wMilliseconds = 120;
    EXPECT_EQ(SnapshotFileName(t, 1), "20050703-140509-120.jpg");
    EXPECT_EQ(SnapshotFileName(t, 3), "20050703-140509-120-3.jpg");

    CTempFolder folder;
    SSnapshotSettings s;
    s.savePath = folder.Path("new/snaps");
    CRasterImage red(64, 48, 32);
    FillImageRect(&red, 0, 0, 64, 48, 0xFF0000);
    CRasterImage blue(64, 48, 32);
    FillImageRect(&blue, 0, 0, 64, 48, 0x0000FF);
    const std::string first = WriteSnapshot(&red, s, t);
    const std::string second = WriteSnapshot(&blue, s, t);
    EXPECT_EQ(first, s.savePath + "/20050703-140509-120.jpg");
    EXPECT_EQ(second, s.savePath + "/20050703-140509-120-2.jpg");
    const SRgbPicture a = JpegPixels(first);
    ASSERT_FALSE(a.rgb.empty());
    EXPECT_GT(a.rgb[0], 200);
    EXPECT_LT(a.rgb[2], 60);

    // A folder that cannot be made leaves no file and no name.
    s.savePath = first + "/inside";
    EXPECT_EQ(WriteSnapshot(&red, s, t), "");
}
