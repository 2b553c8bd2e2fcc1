#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/sequence/model/clips/ClipMedia.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/project/StoryProjectFile.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The library as the clips ask it: one status for every media, and a stored picture drawn in red
// (or refused).
class CFakeClipMedia final : public IClipMedia
{
public:
    int GetFileStatus(MediaId) override { return status; }
    int DrawStoredPicture(CMediaItem* item, CImageBase* target, int aspectWidth, int aspectHeight, int enlarge) override
    {
        asked = item ? item->mediaId : -2;
        askedWidth = target->width;
        askedAspect = aspectWidth * 100 + aspectHeight;
        askedEnlarge = enlarge;
        if (!draws)
            return 0;
        FillImageRect(target, 0, 0, target->width, target->height, 0xFF0000);
        return 1;
    }

    int status = 0;
    bool draws = true;
    MediaId asked = -1;
    int askedWidth = 0;
    int askedAspect = 0;
    int askedEnlarge = -1;
};

// Registers the fake for one test.
class CClipMediaScope
{
public:
    explicit CClipMediaScope(IClipMedia* media) { SetClipMedia(media); }
    ~CClipMediaScope() { SetClipMedia(nullptr); }
    CClipMediaScope(const CClipMediaScope&) = delete;
    CClipMediaScope& operator=(const CClipMediaScope&) = delete;
};

// A grey 64 x 48 photo.
struct SGreyPhoto
{
    CTempFolder folder;
    std::string path = folder.Path("grey.jpg");
    SGreyPhoto()
    {
        CRasterImage grey(64, 48, 24);
        FillImageRect(&grey, 0, 0, 64, 48, 0x808080);
        SaveJpeg(&grey, path.c_str(), 95);
    }
};

// The colour at the middle of the picture clip's first 32 x 24 frame, as 0xRRGGBB.
int MiddleColour(CImageClip& clip)
{
    const MediaFormat request = SequenceRequest(32, 24, 25);
    EXPECT_EQ(clip.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
    EXPECT_EQ(clip.Prepare(0, 0, 1, 0), 1);
    CRasterImage frame(32, 24, 32);
    clip.ReadFrame(&frame, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    clip.Close();
    const SRgbPicture p = RgbOf(&frame);
    const std::size_t at = (12u * 32u + 16u) * 3u;
    return p.rgb.empty() ? -1 : p.rgb[at] << 16 | p.rgb[at + 1] << 8 | p.rgb[at + 2];
}

} // namespace

// A picture clip draws the library's stored picture when the program's media answer draws one,
// else its file; without an answer registered it reads the file.
TEST(ClipMedia, PictureClipTakesTheStoredPictureWhenOneIsDrawn)
{
    const SGreyPhoto photo;
    CFakeClipMedia media;
    struct Case
    {
        const char* name;
        bool registered;
        bool draws;
        int colour;
    } cases[] = {
        {"no answer registered", false, false, 0x808080},
        {"stored picture drawn", true, true, 0xFF0000},
        {"stored picture refused", true, false, 0x808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media.draws = c.draws;
        media.asked = -1;
        CClipMediaScope scope(c.registered ? &media : nullptr);
        CImageClip clip(photo.path.c_str());
        clip.mediaId = 5;
        const int colour = MiddleColour(clip);
        // JPEG rounding: a channel within 3 of the grey.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR((colour >> shift) & 0xFF, (c.colour >> shift) & 0xFF, 3) << std::hex << colour;
        if (c.registered) {
            EXPECT_EQ(media.asked, 5);
            EXPECT_EQ(media.askedWidth, 32);
            EXPECT_EQ(media.askedAspect, 403);
            EXPECT_EQ(media.askedEnlarge, 1);
        } else {
            EXPECT_EQ(media.asked, -1);
        }
    }
}

// A clip's file counts as reachable when the library does not say it is missing or unknown and
// the file is there; titles always are.
TEST(ClipMedia, ClipFileAvailability)
{
    const SGreyPhoto photo;
    CFakeClipMedia media;
    struct Case
    {
        const char* name;
        bool registered;
        int status;
        bool fileThere;
        int available;
    } cases[] = {
        {"no answer, file there", false, 0, true, 1},
        {"no answer, file gone", false, 0, false, 0},
        {"present", true, 0, true, 1},
        {"marked missing", true, 1, true, 0},
        {"on a removable disc", true, 2, true, 1},
        {"no record", true, -1, true, 0},
        {"present but the file gone", true, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media.status = c.status;
        CClipMediaScope scope(c.registered ? &media : nullptr);
        CStoryTimeline t;
        auto picture = std::make_unique<CImageClip>(c.fileThere ? photo.path.c_str() : "/nonexistent/p.jpg");
        picture->mediaId = 5;
        picture->length = 2000;
        ASSERT_EQ(t.InsertClip(std::move(picture), 0), 0);
        auto title = std::make_unique<CTextClip>();
        title->length = 2000;
        ASSERT_EQ(t.InsertClip(std::move(title), 1), 1);
        EXPECT_EQ(t.IsClipFileAvailable(0), c.available);
        EXPECT_EQ(t.IsClipFileAvailable(1), 1);
    }
}

// A project keeps a picture's media id only while the library holds the record.
TEST(ClipMedia, ProjectDropsIdsTheLibraryNoLongerHolds)
{
    const SGreyPhoto photo;
    CStoryTimeline source;
    auto picture = std::make_unique<CImageClip>(photo.path.c_str());
    picture->mediaId = 9;
    picture->length = 2000;
    ASSERT_EQ(source.InsertClip(std::move(picture), 0), 0);
    std::string bytes;
    ASSERT_TRUE(ComposeStoryProject(source, bytes, nullptr));

    CFakeClipMedia media;
    struct Case
    {
        const char* name;
        bool registered;
        int status;
        MediaId id;
    } cases[] = {
        {"no answer registered", false, 0, 9},
        {"record held", true, 0, 9},
        {"file missing, record held", true, 1, 9},
        {"no record", true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media.status = c.status;
        CClipMediaScope scope(c.registered ? &media : nullptr);
        CStoryTimeline loaded;
        SProjectLoadResult result;
        ASSERT_EQ(ParseStoryProject(bytes, loaded, &result), 1) << result.error;
        ASSERT_EQ(loaded.GetClipCount(), 1);
        EXPECT_EQ(loaded.GetClipMediaId(0), c.id);
    }
}
