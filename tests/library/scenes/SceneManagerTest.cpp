#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/library/scenes/SceneManager.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>

namespace {

std::int32_t I32At(const std::string& bytes, std::size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

std::unique_ptr<CImageBase> SolidPicture(std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    auto picture = std::make_unique<CRasterImage>(12, 10, 24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            std::uint8_t* p = picture->pixels + y * picture->pitch + 3 * x;
            p[0] = blue, p[1] = green, p[2] = red;
        }
    return picture;
}

// A planar YUV picture of one colour, as the MPEG detector makes them.
std::unique_ptr<CImageBase> GreyYuvPicture(std::uint8_t luma)
{
    auto picture = std::make_unique<CYUV>(16, 12, eYuv420);
    std::memset(picture->buffer, luma, static_cast<std::size_t>(picture->ySize));
    std::memset(picture->UPlane(), 128, static_cast<std::size_t>(picture->uSize + picture->vSize));
    return picture;
}

void AddScenes(CSceneManager& manager, int count, int step, bool pictures)
{
    for (int i = 0; i < count; ++i) {
        CVideoScene scene(i * step, step, pictures ? SolidPicture(static_cast<std::uint8_t>(i * 20), 0, 0) : nullptr);
        ASSERT_EQ(manager.AddScene(-1, scene), i);
    }
}

std::vector<int> Starts(CSceneManager& manager)
{
    std::vector<int> starts;
    for (int i = 0; i < manager.GetSceneCount(-1); ++i)
        starts.push_back(manager.GetScene(-1, i, false)->start);
    return starts;
}

} // namespace

// A video of ten minutes split every minute: ten scenes in the index file, each followed by no
// sub-scenes, their pictures in the store, read back in another manager.
TEST(SceneManager, IndexFileAndStore)
{
    CTempFolder folder;
    {
        CSceneManager manager(folder.Path().c_str());
        ASSERT_EQ(manager.OpenMedia(7), 1);
        EXPECT_EQ(manager.GetSceneCount(-1), 0);
        AddScenes(manager, 10, 60000, true);
        manager.SetSceneEnd(-1, 9, 600000 + 1234);
        manager.StorePending(-1);
        manager.Flush(false);
    }
    const std::string index = CTempFolder::Get(folder.Path("idx0007.cfg"));
    ASSERT_EQ(index.size(), 8u + 10 * 20);
    EXPECT_EQ(I32At(index, 0), 1);
    EXPECT_EQ(I32At(index, 4), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const std::size_t at = 8 + 20 * static_cast<std::size_t>(i);
        EXPECT_EQ(I32At(index, at), i * 60000);
        EXPECT_EQ(I32At(index, at + 4), i == 9 ? 61234 : 60000);
        EXPECT_EQ(I32At(index, at + 8), 0);
        EXPECT_EQ(I32At(index, at + 12), i);
        EXPECT_EQ(I32At(index, at + 16), 0);
    }
    EXPECT_TRUE(std::filesystem::exists(folder.Path("scene0007.tlb")));

    CSceneManager again(folder.Path().c_str());
    again.OpenMedia(7);
    ASSERT_EQ(again.GetSceneCount(-1), 10);
    CSceneRecord* scene = again.GetScene(-1, 4, true);
    ASSERT_TRUE(scene && scene->picture);
    const SColour colour = AverageColour(scene->picture.get());
    EXPECT_EQ(colour.blue, 80);
    EXPECT_EQ(colour.red, 0);
    EXPECT_FALSE(again.GetScene(-1, 10, true));
    EXPECT_FALSE(again.GetScene(0, 0, true));
}

// Detected YUV pictures are kept as 24-bit RGB pictures; others are copied as they are.
TEST(SceneManager, ScenePicturesAreStoredInRgb)
{
    CVideoScene yuv(0, 40, GreyYuvPicture(128));
    CSceneRecord fromYuv(yuv);
    ASSERT_TRUE(fromYuv.picture);
    EXPECT_EQ(fromYuv.picture->kind, eImageRaster);
    EXPECT_EQ(fromYuv.picture->bpp, 24);
    // Video-range grey 128 is RGB 130.
    EXPECT_NEAR(AverageColour(fromYuv.picture.get()).green, 130, 2);
    CVideoScene rgb(0, 40, SolidPicture(1, 2, 3));
    CSceneRecord fromRgb(rgb);
    ASSERT_TRUE(fromRgb.picture);
    EXPECT_NE(fromRgb.picture.get(), rgb.picture.get());
    EXPECT_EQ(AverageColour(fromRgb.picture.get()).red, 3);
}

// Splitting a scene in two and merging scenes back, with the index saved each time.
TEST(SceneManager, SplitAndMerge)
{
    CTempFolder folder;
    const std::string video = MediaFixture("scenes.mpg");
    CSceneManager manager(folder.Path().c_str());
    manager.OpenMedia(2);
    AddScenes(manager, 4, 3000, true);

    // Offsets outside the scene change nothing.
    EXPECT_EQ(manager.SplitScene(video.c_str(), -1, 2, 0), -1);
    EXPECT_EQ(manager.SplitScene(video.c_str(), -1, 2, 3000), -1);
    EXPECT_EQ(manager.GetSceneCount(-1), 4);

    ASSERT_EQ(manager.SplitScene(video.c_str(), -1, 2, 1000), 3);
    EXPECT_EQ(Starts(manager), (std::vector<int>{0, 3000, 6000, 7000, 9000}));
    EXPECT_EQ(manager.GetScene(-1, 2, false)->length, 1000);
    EXPECT_EQ(manager.GetScene(-1, 3, false)->length, 2000);
    // The new scene's picture was grabbed from the video and stored.
    CSceneRecord* added = manager.GetScene(-1, 3, true);
    EXPECT_GE(added->thumbnailNumber, 0);
    EXPECT_TRUE(added->picture);

    manager.MergeScenes(video.c_str(), 1, 3);
    EXPECT_EQ(Starts(manager), (std::vector<int>{0, 3000, 9000}));
    EXPECT_EQ(manager.GetScene(-1, 1, false)->length, 6000);

    CSceneManager reread(folder.Path().c_str());
    reread.OpenMedia(2);
    EXPECT_EQ(Starts(reread), (std::vector<int>{0, 3000, 9000}));
    // The merged scene keeps its own picture; the removed ones are gone from the store.
    CSceneRecord* merged = reread.GetScene(-1, 1, true);
    ASSERT_TRUE(merged->picture);
    EXPECT_EQ(AverageColour(merged->picture.get()).blue, 20);

    reread.RemoveScene(0);
    EXPECT_EQ(Starts(reread), (std::vector<int>{3000, 9000}));
}

// Scene pictures come from the video's own reader, so AVI and QuickTime videos get them too.
TEST(SceneManager, GrabFrameReadsEveryVideoType)
{
    CTempFolder folder;
    CSceneManager manager(folder.Path().c_str());
    const SColour bars = AverageOfFfmpegFrame("scenes.mpg.at4500");
    for (const char* name : {"scenes.mpg", "scenes.avi", "scenes.mov"}) {
        SCOPED_TRACE(name);
        auto picture = manager.GrabFrame(MediaFixture(name).c_str(), 4500);
        ASSERT_TRUE(picture);
        EXPECT_LE(picture->width, 176);
        EXPECT_LT(ColourDistance(AverageColour(picture.get()), bars), 8.0);
    }
    EXPECT_FALSE(manager.GrabFrame(MediaFixture("three.wav").c_str(), 0));
    EXPECT_FALSE(manager.GrabFrame("missing.avi", 0));
}

// Scene ids: the media index in bits 0-18, the scene number in bits 19-30, the sign bit set; no
// pair may make the id of another, nor the "none" id.
TEST(SceneManager, SceneIdsNeverAlias)
{
    struct SCase
    {
        int media, scene;
        MediaId id;
    };
    const SCase cases[] = {
        {0, 0, INT_MIN},
        {5, 1, static_cast<MediaId>(0x80080005u)},
        {0x7FFFF, 4094, static_cast<MediaId>(0xFFF7FFFFu)},
        {0x7FFFE, 4095, static_cast<MediaId>(0xFFFFFFFEu)},
        {0x7FFFF, 4095, -1}, // every bit set is "none"
        {0x80000, 0, -1},
        {3, 4096, -1},
        {-1, 0, -1},
        {0, -1, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.media << "/" << c.scene);
        const MediaId id = MakeVideoSceneId(c.media, c.scene);
        EXPECT_EQ(id, c.id);
        int media = -2, scene = -2;
        if (id == -1) {
            EXPECT_FALSE(SplitVideoSceneId(id, &media, &scene));
            continue;
        }
        ASSERT_TRUE(SplitVideoSceneId(id, &media, &scene));
        EXPECT_EQ(media, c.media);
        EXPECT_EQ(scene, c.scene);
    }
    EXPECT_FALSE(SplitVideoSceneId(42, nullptr, nullptr));
}

// A video has no more scenes than numbers can address: 4096, one less for the last media index;
// detection and splitting stop there.
TEST(SceneManager, SceneNumbersStopAtTheLimit)
{
    CTempFolder folder;
    struct SCase
    {
        int media;
        int limit;
    };
    for (const SCase c : {SCase{1, 4096}, SCase{0x7FFFF, 4095}, SCase{0x80000, 0}}) {
        SCOPED_TRACE(c.media);
        CSceneManager manager(folder.Path().c_str());
        manager.OpenMedia(c.media);
        CVideoScene scene(0, 10, nullptr);
        int added = 0;
        while (added <= 4096 && manager.AddScene(-1, scene) >= 0)
            ++added;
        EXPECT_EQ(added, c.limit);
        EXPECT_EQ(manager.GetSceneCount(-1), c.limit);
        if (c.limit) {
            EXPECT_EQ(manager.SplitScene(MediaFixture("scenes.mpg").c_str(), -1, 0, 5), -1);
        }
        for (int i = 0; i < manager.GetSceneCount(-1); ++i)
            ASSERT_NE(MakeVideoSceneId(c.media, i), -1) << i;
        manager.DeleteVideoScenes(c.media);
    }
}

// Opening without an index: no scenes and no files until a scene is added. Selected marks live in
// memory only.
TEST(SceneManager, OpeningMarksAndDeleting)
{
    CTempFolder folder;
    CSceneManager manager(folder.Path().c_str());
    manager.OpenMedia(3);
    EXPECT_EQ(manager.GetSceneCount(-1), 0);
    EXPECT_EQ(manager.LoadIndex(), 0);
    EXPECT_TRUE(folder.Names().empty());

    AddScenes(manager, 3, 1000, true);
    manager.StorePending(-1);
    manager.SetSceneSelected(1, 1);
    EXPECT_EQ(manager.IsSceneSelected(1), 1);
    EXPECT_EQ(manager.IsSceneSelected(7), 0);
    manager.OpenMedia(4);
    manager.OpenMedia(3);
    EXPECT_EQ(manager.GetSceneCount(-1), 3);
    EXPECT_EQ(manager.IsSceneSelected(1), 0);

    manager.OpenMedia(4);
    AddScenes(manager, 1, 1000, true);
    manager.StorePending(-1);
    manager.DeleteVideoScenes(3);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"idx0004.cfg", "scene0004.tlb"}));
    manager.DeleteAllScenes();
    EXPECT_TRUE(folder.Names().empty());
    EXPECT_EQ(manager.GetOpenMedia(), -1);
}

// A damaged index gives a video without scenes; it never claims more than the file holds.
TEST(SceneManager, DamagedIndexGivesNoScenes)
{
    CTempFolder folder;
    const std::string head = std::string("\x01\0\0\0", 4);
    struct SCase
    {
        const char* name;
        std::string bytes;
    };
    const SCase cases[] = {
        {"empty", ""},
        {"huge count", head + std::string("\xFF\xFF\xFF\x7F", 4)},
        {"negative count", head + std::string("\xFF\xFF\xFF\xFF", 4)},
        {"cut record", head + std::string("\x01\0\0\0", 4) + std::string(10, '\0')},
        {"huge sub-scene count", head + std::string("\x01\0\0\0", 4) + std::string(16, '\0') + "\xFF\xFF\x00\x00"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Put("idx0009.cfg", c.bytes);
        CSceneManager manager(folder.Path().c_str());
        manager.OpenMedia(9);
        EXPECT_EQ(manager.LoadIndex(), 0);
        EXPECT_EQ(manager.GetSceneCount(-1), 0);
    }
}

// Detecting the scenes of a video into the manager: one id per scene, the last scene ending at the
// video's end; a second run hands out what is stored.
TEST(SceneManager, DetectVideoScenes)
{
    CTempFolder folder;
    CSceneManager manager(folder.Path().c_str());
    std::vector<MediaId> ids;
    const std::string video = MediaFixture("scenes.avi");
    EXPECT_EQ(DetectVideoScenes(manager, 11, video.c_str(), 0, 12000, 0, nullptr,
                                [&](MediaId id) { ids.push_back(id); }),
              4);
    ASSERT_EQ(ids.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ids[static_cast<std::size_t>(i)], MakeVideoSceneId(11, i));
    CSceneRecord* last = manager.GetScene(-1, 3, false);
    EXPECT_EQ(last->start + last->length, 12000);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(manager.GetScene(-1, i, true)->picture) << i;

    CSceneManager other(folder.Path().c_str());
    ids.clear();
    EXPECT_EQ(DetectVideoScenes(other, 11, "not even read.avi", 0, 12000, 0, nullptr,
                                [&](MediaId id) { ids.push_back(id); }),
              4);
    EXPECT_EQ(ids.size(), 4u);
}
