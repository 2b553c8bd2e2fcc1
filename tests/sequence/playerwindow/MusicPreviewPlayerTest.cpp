#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/playerwindow/MusicPreviewPlayer.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace {
// Waits for the end of play.
class CEndOwner : public IPlayerOwner
{
public:
    void PostPosition(std::uint32_t, std::uint32_t) override {}
    void PostEnded(std::uint32_t) override
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_done.notify_all();
    }
    void PostFailed() override {}
    bool WaitEnd()
    {
        std::unique_lock lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::seconds(30), [&] { return m_ended; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ended = false;
};
} // namespace

// A music file plays through the graph like the other preview players; a file that does not play leaves it unopened.
TEST(MusicPreviewPlayer, MusicAndUnplayableFiles)
{
    CTempFolder folder;
    const std::string wav = folder.Path("short.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=1000:sample_rate=44100:duration=2\" -c:a pcm_s16le " +
                       ShellQuote(wav)));
    auto item = CreateMediaItem(wav.c_str(), 0, 0);
    ASSERT_TRUE(item);
    item->fileInfo.rangeStart = 500;
    item->fileInfo.rangeLength = 400;
    CEndOwner owner;
    CMusicPreviewPlayer player(item.get(), &owner);
    ASSERT_EQ(player.Play(), 1);
    ASSERT_TRUE(owner.WaitEnd());
    player.Stop(1);
    EXPECT_EQ(player.GetPosition(), 0u);
    int w = 0, h = 0;
    player.GetOutputSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    // What the player shows while it plays: the music picture, not black, with the comment and the
    // title written over its top in the texts' brown.
    TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
    item->fileInfo.comment = std::string("Recorded by the lake");
    item->fileInfo.title = std::string("Morning walk");
    CMusicPreviewPlayer shown(item.get(), &owner);
    std::unique_ptr<CRasterImage> frame = shown.CopyShownFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    int lit = 0, brown = 0;
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x) {
            const std::uint8_t* p = frame->pixels + static_cast<std::ptrdiff_t>(y) * frame->pitch + x * 4;
            lit += p[0] + p[1] + p[2] > 60;
            if (y < 34 && std::abs(p[2] - 172) < 30 && std::abs(p[1] - 93) < 30 && std::abs(p[0] - 27) < 30)
                ++brown;
        }
    EXPECT_GT(lit, frame->width * frame->height / 2) << "the music picture, not a black area";
    EXPECT_GT(brown, 40) << "the texts at the top";

    const std::string bad = folder.Path("bad.wav");
    std::ofstream(bad) << "not a sound";
    auto badItem = CreateMediaItem(bad.c_str(), 0, 0);
    ASSERT_TRUE(badItem);
    CMusicPreviewPlayer none(badItem.get(), nullptr);
    EXPECT_EQ(none.Play(), 0);
    EXPECT_EQ(none.SeekTo(100, 1), 0);
}

// The comment is cut at 30 bytes between two characters: an accented letter that would be split
// there is left out whole, not drawn as half a character.
TEST(MusicPreviewPlayer, TheCommentIsCutBetweenCharacters)
{
    TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
    CTempFolder folder;
    const std::string wav = folder.Path("tone.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=1000:sample_rate=44100:duration=1\" -c:a pcm_s16le " +
                       ShellQuote(wav)));
    auto item = CreateMediaItem(wav.c_str(), 0, 0);
    ASSERT_TRUE(item);
    item->fileInfo.title = std::string("Morning walk");
    auto shownWith = [&](const std::string& comment) {
        item->fileInfo.comment = comment;
        CMusicPreviewPlayer player(item.get(), nullptr);
        return player.CopyShownFrame();
    };
    const std::string head(29, 'x');
    const auto cut = shownWith(head + "\xC3\xA9t\xC3\xA9 by the lake"); // "été": its first é starts at byte 29
    const auto whole = shownWith(head);
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(cut->size, whole->size);
    EXPECT_EQ(std::memcmp(cut->pixels, whole->pixels, static_cast<std::size_t>(cut->size)), 0);
}
