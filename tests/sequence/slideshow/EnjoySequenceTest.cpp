#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/resources/AppResourceFiles.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/slideshow/EnjoySequence.h"
#include "Main/sequence/slideshow/SlideshowPlaylist.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// A distinct colour per slide, as 0xRRGGBB.
std::uint32_t SlideColour(int i) { return 0x102030u + static_cast<std::uint32_t>(i) * 0x0B0905u; }

// The library's answers come from the test: the files listed are gone, and the thumbnail of
// media i is a plain picture in the colour of slide i.
class CTestSequence : public CEnjoySequence
{
public:
    CTestSequence() : CEnjoySequence(nullptr) { scrollDelay = 0; }
    std::set<MediaId> gone;

protected:
    bool IsFileUnavailable(MediaId id, const char*) override { return gone.count(id) > 0; }
    bool IsOnRemovableDisc(MediaId) override { return false; }
    void LoadThumbnail(CMediaItem* item) override
    {
        const std::uint32_t c = SlideColour(item->mediaId);
        const SRgbColor colour{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c)};
        item->thumbnail = CRasterImage::CreateFilled(80, 60, 32, &colour);
    }
};

SSlideSource Medium(MediaId id, int kind = eMediaPicture, bool unavailable = false)
{
    return SSlideSource{id, "/nonexistent/" + std::to_string(id) + (kind == eMediaMusic ? ".mp3" : ".jpg"), kind,
                        unavailable};
}

std::vector<MediaId> SlideIds(const CEnjoySequence& s)
{
    std::vector<MediaId> ids;
    for (int i = 0; i < s.GetClipCount(); ++i)
        ids.push_back(s.SlideMediaId(i));
    return ids;
}

std::uint32_t PixelAt(CImageBase* picture, int x, int y)
{
    std::uint8_t* bits = nullptr;
    picture->Lock(&bits);
    const std::uint8_t* p = bits + static_cast<std::size_t>(y) * picture->pitch + x * 4;
    const std::uint32_t colour = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    picture->Unlock();
    return colour;
}

// A show of `count` pictures with solid thumbnails, and a strip 11 cells of 40 x 30 wide.
struct SStrip
{
    static constexpr int kStripWidth = 11 * 42 + 2;
    static constexpr int kStripHeight = 34;
    CTestSequence show;
    std::unique_ptr<CRasterImage> picture;
    std::vector<int> offsets;

    explicit SStrip(int count)
    {
        std::vector<SSlideSource> media;
        for (int i = 0; i < count; ++i)
            media.push_back(Medium(i));
        show.BuildShow(media, 3000, nullptr);
        const int cell = CEnjoySequence::CellWidthFor(kStripWidth);
        picture = CRasterImage::CreateFilled(5 * cell + kStripWidth + 12, kStripHeight, 32, nullptr);
        show.SetStrip(picture.get(), kStripWidth, kStripHeight, [this](int offset) { offsets.push_back(offset); });
    }
    // The slide playing becomes i (as a seek to its middle makes it).
    void GoTo(int i)
    {
        CClip* clip = show.GetClip(kMainTrack, i);
        show.Seek(clip->start + clip->length / 2);
        offsets.clear();
    }
    // What the screen shows in cell k: the colour at its centre in the part shown last.
    std::uint32_t Cell(int k)
    {
        const int w = show.CellWidth() + 2;
        return PixelAt(picture.get(), offsets.back() + w * k + 2 + show.CellWidth() / 2, 2 + show.CellHeight() / 2);
    }
    // Cell k shows slide `first` + k, or the background outside the show.
    void ExpectCells(int first)
    {
        for (int k = 0; k < CEnjoySequence::kCells; ++k) {
            const int slide = first + k;
            const std::uint32_t expected =
                slide >= 0 && slide < show.GetClipCount() ? SlideColour(slide) : show.backColor;
            EXPECT_EQ(Cell(k), expected) << "cell " << k << " slide " << slide;
        }
    }
};

} // namespace

// Which media become slides, in list order: unavailable media are skipped until the first usable
// one (the start moving back by them), music and unreadable videos never become slides, and a
// medium that went missing later in the list stays a slide, marked.
TEST(EnjoySequence, SlidesOfTheList)
{
    const std::vector<SSlideSource> list = {Medium(10, eMediaPicture, true), Medium(11, eMediaPicture, true),
                                            Medium(12),
                                            Medium(13, eMediaMusic),
                                            Medium(14),
                                            Medium(15, eMediaVideo), // no such file
                                            Medium(16, eMediaPicture, true),
                                            Medium(17)};
    struct SCase
    {
        int start, expectedStart;
    } cases[] = {{0, 0}, {2, 0}, {4, 1}, {7, 3}, {1, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.start);
        CTestSequence show;
        int start = c.start;
        EXPECT_EQ(show.BuildShow(list, 3000, &start), 4);
        EXPECT_EQ(SlideIds(show), (std::vector<MediaId>{12, 14, 16, 17}));
        EXPECT_EQ(start, c.expectedStart);
        EXPECT_TRUE(show.IsMissing(2));
        EXPECT_FALSE(show.IsMissing(0));
        EXPECT_EQ(show.GetClip(kMainTrack, 1)->length, 3000u);
    }
    CTestSequence music;
    int start = 0;
    EXPECT_EQ(music.BuildShow({Medium(1, eMediaMusic), Medium(2, eMediaMusic)}, 3000, &start), 0);
}

// Transitions go between pictures only; none next to a missing slide, none before the first or
// after the last; an empty list takes them all away.
TEST(EnjoySequence, TransitionsBetweenPictures)
{
    CTestSequence show;
    show.BuildShow({Medium(1), Medium(2), Medium(3), Medium(4)}, 3000, nullptr);
    show.MarkMissing(3);
    show.ApplyTransitions({20, 1});
    EXPECT_EQ(show.GetTrack(kTransitionTrack)->GetCount(), 2);
    EXPECT_EQ(show.GetDuration(), 4u * 3000 - 2 * 1000);
    show.ApplyTransitions({});
    EXPECT_FALSE(show.HasTransitions());
    EXPECT_EQ(show.GetDuration(), 4u * 3000);
}

// A show begun at a slide starts where that slide stands alone (after the transition into it),
// never in its middle: the slide keeps its whole time. Without transitions that is its start.
TEST(EnjoySequence, ShowsBeginWhereTheirSlideStandsAlone)
{
    CTestSequence show;
    show.BuildShow({Medium(1), Medium(2), Medium(3), Medium(4)}, 3000, nullptr);
    show.ApplyTransitions({20});
    struct SCase
    {
        int slide;
        std::uint32_t at; // slides 3000 ms long, each transition 1000 ms over two of them
    } withTransitions[] = {{0, 0}, {1, 3000}, {2, 5000}, {3, 7000}};
    for (const SCase& c : withTransitions) {
        EXPECT_EQ(show.SlideStartTime(c.slide), c.at) << c.slide;
        show.Seek(c.at);
        EXPECT_EQ(show.CurrentSlide(), c.slide) << c.slide;
    }
    show.ApplyTransitions({});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(show.SlideStartTime(i), static_cast<std::uint32_t>(i) * 3000u) << i;
    EXPECT_EQ(show.SlideStartTime(9), 0u);
}

// The strip: moves of one to five slides scroll the old view into the new one step by step; six
// and more redraw it at once. Cells left of the first slide and right of the last stay empty, and
// the thumbnails given back by cells that left the view come again when they return.
TEST(EnjoySequence, StripScrollsAndRedraws)
{
    SStrip strip(20);
    const int w = strip.show.CellWidth() + 2;
    strip.GoTo(0);
    strip.show.RedrawStrip(1);
    EXPECT_EQ(strip.offsets, std::vector<int>{0});
    strip.ExpectCells(-5);

    struct SMove
    {
        int to;
        bool animated;
    } moves[] = {{1, true}, {6, true}, {3, true}, {9, false}, {19, false}, {14, true}, {19, true}};
    int from = 0;
    for (const SMove& m : moves) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(m.to));
        strip.GoTo(m.to);
        strip.show.RedrawStrip(0);
        ASSERT_FALSE(strip.offsets.empty());
        const int n = std::abs(m.to - from);
        if (!m.animated) {
            EXPECT_EQ(strip.offsets, std::vector<int>{0});
        } else if (m.to > from) {
            // From the old view at 0 to the new one, 8 pixels a step.
            EXPECT_EQ(strip.offsets.front(), 0);
            EXPECT_EQ(strip.offsets.back(), n * w);
            EXPECT_EQ(static_cast<int>(strip.offsets.size()), 1 + (n * w + 7) / 8);
        } else {
            EXPECT_EQ(strip.offsets.front(), n * w + 2);
            EXPECT_EQ(strip.offsets.back(), 0);
        }
        EXPECT_EQ(strip.show.ScrollOffset(), strip.offsets.back());
        strip.ExpectCells(m.to - 5);
        EXPECT_EQ(strip.show.DrawnSlide(), m.to);
        from = m.to;
    }
    // A repaint in place shows the same part again.
    strip.offsets.clear();
    strip.show.RedrawStrip(1);
    EXPECT_EQ(strip.offsets, std::vector<int>{strip.show.ScrollOffset()});
    strip.ExpectCells(14);
}

// A slide whose file went missing is marked at its next drawing and shows the missing picture
// over its thumbnail.
TEST(EnjoySequence, MissingFileShowsFromTheNextRedraw)
{
    CAppResourceFiles resources;
    resources.uiFolder = TAVELOR_PROGRAM_SKIN;
    SetAppResources(&resources);
    {
        SStrip strip(3);
        strip.GoTo(1);
        strip.show.RedrawStrip(1);
        EXPECT_EQ(strip.Cell(6), SlideColour(2));
        strip.show.gone.insert(2);
        strip.show.ForgetDrawnSlide();
        strip.show.RedrawStrip(1);
        EXPECT_TRUE(strip.show.IsMissing(2));
        EXPECT_NE(strip.Cell(6), SlideColour(2));
        EXPECT_EQ(strip.Cell(5), SlideColour(1));
    }
    SetAppResources(nullptr);
}

// The strip's pictures against approved ones (tests/fixtures/sequence/strip.png; TAVELOR_APPROVE=1
// writes it instead): the start of a show, moves of one to five slides (the middle and the last step
// of each animation) and of six and more (redrawn at once), backwards too, the end of the show, a
// slide whose file is missing, a video and a scene with their marks. No text is drawn, so the
// pictures must match but for a few levels of colour.
TEST(EnjoySequence, StripPicturesMatchTheApproved)
{
    if (std::system("command -v convert >/dev/null && command -v compare >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    CTempFolder folder;
    const std::string video = folder.Path("v.mpg");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v mpeg1video " + ShellQuote(video)));
    CAppResourceFiles resources;
    resources.uiFolder = TAVELOR_PROGRAM_SKIN;
    SetAppResources(&resources);
    constexpr int kWidth = 11 * 62 + 2;
    constexpr int kHeight = 49;
    std::vector<std::unique_ptr<CRasterImage>> kept;
    {
        CTestSequence show;
        std::vector<SSlideSource> media;
        for (int i = 0; i < 24; ++i)
            media.push_back(Medium(i, i == 8 ? eMediaVideo : i == 9 ? eMediaVideoScene : eMediaPicture));
        media[8].path = media[9].path = video;
        media[9].id = -1; // a scene is no medium of its own
        ASSERT_EQ(show.BuildShow(media, 3000, nullptr), 24);
        show.gone.insert(11);
        const int cell = CEnjoySequence::CellWidthFor(kWidth);
        auto strip = CRasterImage::CreateFilled(5 * cell + kWidth + 12, kHeight, 32, nullptr);
        std::vector<int> offsets;
        std::vector<std::unique_ptr<CRasterImage>> steps;
        show.SetStrip(strip.get(), kWidth, kHeight, [&](int offset) {
            // What reaches the screen at each step.
            offsets.push_back(offset);
            auto shown = std::make_unique<CRasterImage>(kWidth, kHeight, 32);
            const RECT part{offset, 0, offset + kWidth, kHeight};
            ConvertImage(shown.get(), nullptr, strip.get(), &part);
            steps.push_back(std::move(shown));
        });
        struct SMove
        {
            int to, full;
        } moves[] = {{0, 1}, {1, 0}, {3, 0}, {6, 0}, {10, 0}, {15, 0}, {9, 0}, {4, 0}, {23, 0}, {18, 0}};
        for (const SMove& m : moves) {
            CClip* clip = show.GetClip(kMainTrack, m.to);
            show.Seek(clip->start + clip->length / 2);
            offsets.clear();
            steps.clear();
            show.RedrawStrip(m.full);
            ASSERT_FALSE(steps.empty()) << m.to;
            if (steps.size() > 2)
                kept.push_back(std::move(steps[steps.size() / 2]));
            kept.push_back(std::move(steps.back()));
        }
    }
    SetAppResources(nullptr);
    CRasterImage page(kWidth, kHeight * static_cast<int>(kept.size()), 32);
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        const RECT row{0, static_cast<int>(i) * kHeight, kWidth, static_cast<int>(i + 1) * kHeight};
        ConvertImage(&page, &row, kept[i].get(), nullptr);
    }
    const std::string bmp = folder.Path("strip.bmp");
    const std::string png = folder.Path("strip.png");
    ASSERT_TRUE(SaveBmpImage(&page, bmp.c_str()));
    ASSERT_EQ(std::system(("convert " + ShellQuote(bmp) + " " + ShellQuote(png)).c_str()), 0);
    const std::string approved = std::string(TAVELOR_FIXTURES) + "/sequence/strip.png";
    if (std::getenv("TAVELOR_APPROVE")) {
        std::filesystem::create_directories(std::string(TAVELOR_FIXTURES) + "/sequence");
        std::filesystem::copy_file(png, approved, std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "approved " << approved;
    }
    ASSERT_TRUE(std::filesystem::exists(approved));
    const std::string differing =
        RunCommand("compare -metric AE -fuzz 2% " + ShellQuote(png) + " " + ShellQuote(approved) + " null: 2>&1");
    EXPECT_EQ(differing, "0") << "pixels differing from " << approved;
}

// Hit test: the middle cell, the gaps and the band above and below give nothing; cell 0 is five
// slides back, cell 10 five ahead.
TEST(EnjoySequence, StripHitTest)
{
    SStrip strip(20);
    strip.GoTo(8);
    const int w = strip.show.CellWidth() + 2;
    const int h = SStrip::kStripHeight;
    const int mid = h / 2;
    struct SCase
    {
        int x, y, slide;
    } cases[] = {{w * 0 + 10, mid, 3},  {w * 4 + 10, mid, 7}, {w * 5 + 10, mid, -1}, {w * 6 + 10, mid, 9},
                 {w * 10 + 10, mid, 13}, {w * 3 + 1, mid, -1}, {w * 3 + 2, mid, -1}, {w * 3 + 3, mid, 6},
                 {w * 2 + 10, 1, -1},    {w * 2 + 10, h - 1, -1}, {0, mid, -1}};
    for (const SCase& c : cases)
        EXPECT_EQ(strip.show.HitTestStrip(c.x, c.y, SStrip::kStripWidth, h), c.slide) << c.x << "," << c.y;
}

// The show's music: the checked entries of the audio album in album order, where an entry whose
// file is gone or whose length is 0 is no entry and the checked positions count without it.
TEST(SlideshowPlaylist, CheckedEntriesOfTheAudioAlbum)
{
    CTempFolder folder;
    for (const char* name : {"a.mp3", "b.mp3", "c.wav", "d.mp3"})
        std::ofstream(folder.Path(name)) << "x";
    const std::string cfg = folder.Path("AudioAlbum.cfg");
    std::ofstream(cfg) << "[Main]\nTotal=5\nNodes=0,2,3,7,\n"
                       << "[Audio0]\nPath=" << folder.Path("a.mp3") << "\nDuration=1000\n"
                       << "[Audio1]\nPath=" << folder.Path("gone.mp3") << "\nDuration=1000\n"
                       << "[Audio2]\nPath=" << folder.Path("b.mp3") << "\nDuration=0\n"
                       << "[Audio3]\nPath=" << folder.Path("c.wav") << "\nDuration=500\n"
                       << "[Audio4]\nPath=" << folder.Path("d.mp3") << "\nDuration=500\n";
    // Album: a, c, d; checked positions 0 and 2 (3 and 7 lie beyond it).
    EXPECT_EQ(ReadCheckedAudioAlbum(cfg), (std::vector<std::string>{folder.Path("a.mp3"), folder.Path("d.mp3")}));
    EXPECT_TRUE(ReadCheckedAudioAlbum(folder.Path("none.cfg")).empty());
}
