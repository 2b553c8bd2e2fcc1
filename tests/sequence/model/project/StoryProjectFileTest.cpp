#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/model/project/StoryProjectFile.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "tests/sequence/SequenceInvariants.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/sequence/fuzz/StoryProjectFuzz.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

namespace {

std::int32_t IntAt(const std::string& b, std::size_t at)
{
    std::uint32_t u = 0;
    for (int k = 0; k < 4; ++k)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    return static_cast<std::int32_t>(u);
}

void SetIntAt(std::string& b, std::size_t at, std::int32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
}

// Files the project refers to: two pictures (only their existence matters here) and a 10 s video.
struct SMedia
{
    CTempFolder folder;
    std::string pictureA, pictureB, video;
    SMedia()
    {
        pictureA = folder.Path("a.jpg");
        pictureB = folder.Path("b.jpg");
        video = folder.Path("v.mpg");
        Ffmpeg("-f lavfi -i testsrc2=size=160x120 -frames:v 1 " + ShellQuote(pictureA));
        Ffmpeg("-f lavfi -i smptebars=size=160x120 -frames:v 1 " + ShellQuote(pictureB));
        Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=10 -c:v mpeg1video -q:v 3 " + ShellQuote(video));
    }
};

const SMedia& Media()
{
    static SMedia media;
    return media;
}

std::unique_ptr<CClip> Picture(const std::string& path, std::uint32_t length, std::int32_t id = 7)
{
    auto c = std::make_unique<CImageClip>(path.c_str());
    c->mediaId = id;
    c->length = length;
    return c;
}

std::unique_ptr<CEffectHandle> Caption(int effect, const std::vector<const char*>& lines)
{
    auto c = std::make_unique<CEffectHandle>(effect);
    c->SetTextColor(0x00336699);
    c->SetBackColor(0x00102030);
    c->SetFontSize(31.7f);
    c->SetFontStyle(1);
    const int centre = 1;
    c->SetAlignment(&centre);
    CFontFamily family("DejaVu Sans");
    c->SetFontFamily(&family);
    for (const char* line : lines)
        c->SetText(line, -1);
    return c;
}

// A storyboard with every clip kind, both caption categories with several lines, a picture effect
// and transitions (a fade in, one between clips).
void FillEveryKind(CStoryTimeline& t)
{
    const SMedia& m = Media();
    t.InsertClip(Picture(m.pictureA, 6000), 0);
    auto video = std::make_unique<CItemClip>(m.video.c_str(), 1000, 8000);
    video->GetItem()->mediaId = 12;
    video->length = 8000;
    video->volume = 55;
    t.InsertClip(std::move(video), 1);
    auto text = std::make_unique<CTextClip>();
    text->length = 5000;
    t.InsertClip(std::move(text), 2);
    t.InsertClip(Picture(m.pictureB, 7000, 9), 3);
    t.AttachText(0, Caption(20, {"first line", "second line"}));
    t.AttachText(2, Caption(30, {"a", "b", "c"}));
    t.AttachText(3, Caption(3, {"one-line caption"}));
    t.AttachTransition(1, 5);
    ASSERT_GE(t.InsertTransitionClip(2, 0, 1000), 0);
    ASSERT_GE(t.InsertTransitionClip(7, 2, 1500), 0);
    t.UpdateLength();
}

std::string Compose(CStoryTimeline& t)
{
    std::string bytes;
    EXPECT_TRUE(ComposeStoryProject(t, bytes, nullptr));
    return bytes;
}

} // namespace

// The empty storyboard: 512 bytes, six empty track entries, every offset at 512.
TEST(StoryProjectFile, EmptyStoryboardBytes)
{
    CStoryTimeline t;
    const std::string b = Compose(t);
    ASSERT_EQ(b.size(), 512u);
    EXPECT_EQ(b.substr(0, 5), "SOLPJ");
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(IntAt(b, 7), 6);
    for (std::size_t k = 11; k < 256; ++k)
        ASSERT_EQ(b[k], 0) << k;
    for (int e = 0; e < 6; ++e) {
        const std::size_t at = 256 + 20 * e;
        EXPECT_EQ(IntAt(b, at), e);
        EXPECT_EQ(IntAt(b, at + 4), e);
        EXPECT_EQ(IntAt(b, at + 8), 0);
        EXPECT_EQ(IntAt(b, at + 12), 512);
        EXPECT_EQ(IntAt(b, at + 16), 0);
    }
    for (std::size_t k = 376; k < 512; ++k)
        ASSERT_EQ(b[k], 0) << k;
}

// Record layouts at their offsets: sizes, ids, paths, caption headers and lines, transitions.
TEST(StoryProjectFile, RecordLayout)
{
    CStoryTimeline t;
    FillEveryKind(t);
    ASSERT_TRUE(Consistent(t));
    const std::string b = Compose(t);
    EXPECT_EQ(IntAt(b, 256 + 8), 4);  // main track
    EXPECT_EQ(IntAt(b, 276 + 8), 0);  // music
    EXPECT_EQ(IntAt(b, 316 + 8), 2);  // transitions
    // The picture with its two-line title caption.
    std::size_t at = 512;
    EXPECT_EQ(IntAt(b, at), 2);
    EXPECT_EQ(IntAt(b, at + 4), 7);
    EXPECT_EQ(IntAt(b, at + 20), 100);
    EXPECT_EQ(std::string(b.data() + at + 24), Media().pictureA);
    EXPECT_EQ(IntAt(b, at + 284), 40);
    EXPECT_EQ(IntAt(b, at + 288), -1);
    EXPECT_EQ(IntAt(b, at + 292), 20);
    EXPECT_EQ(IntAt(b, at + 296), 31);       // size truncated
    EXPECT_EQ(IntAt(b, at + 300), 1);        // centred
    EXPECT_EQ(IntAt(b, at + 312), 0x336699); // text colour
    EXPECT_EQ(std::string(b.data() + at + 316), "DejaVu Sans");
    EXPECT_EQ(IntAt(b, at + 576), 2);
    at += 580;
    EXPECT_EQ(std::string(b.data() + at), "first line");
    EXPECT_EQ(std::string(b.data() + at + 1024), "second line");
    at += 2048;
    // The video: in-point, played length, picture effect, no caption (zero header).
    EXPECT_EQ(IntAt(b, at), 1);
    EXPECT_EQ(IntAt(b, at + 4), 12);
    EXPECT_EQ(IntAt(b, at + 20), 55);
    EXPECT_EQ(IntAt(b, at + 284), 1000);
    EXPECT_EQ(IntAt(b, at + 288), 8000);
    EXPECT_EQ(IntAt(b, at + 292), 5);
    EXPECT_EQ(IntAt(b, at + 296), -1);
    for (std::size_t k = at + 300; k < at + 584; ++k)
        ASSERT_EQ(b[k], 0);
    at += 584;
    // The text clip with three 260-byte lines.
    EXPECT_EQ(IntAt(b, at), 4);
    EXPECT_EQ(IntAt(b, at + 32), 30);
    EXPECT_EQ(IntAt(b, at + 316), 3);
    at += 320 + 3 * 260;
    // The picture with a one-line caption.
    EXPECT_EQ(IntAt(b, at), 2);
    EXPECT_EQ(IntAt(b, at + 576), 1);
    at += 580 + 1024;
    // Transitions: the fade in (-1 > 0), then the one between clips 1 and 2.
    EXPECT_EQ(IntAt(b, 316 + 12), static_cast<std::int32_t>(at));
    EXPECT_EQ(IntAt(b, at), 5);
    EXPECT_EQ(IntAt(b, at + 24), 2);
    EXPECT_EQ(IntAt(b, at + 28), -1);
    EXPECT_EQ(IntAt(b, at + 32), 0);
    EXPECT_EQ(IntAt(b, at + 36 + 24), 7);
    EXPECT_EQ(IntAt(b, at + 36 + 28), 1);
    EXPECT_EQ(IntAt(b, at + 36 + 32), 2);
    EXPECT_EQ(b.size(), at + 72);
}

// Saved, loaded into a storyboard that held something else, saved again: the same bytes.
TEST(StoryProjectFile, RoundTripOfEveryKind)
{
    CTempFolder folder;
    CStoryTimeline t;
    FillEveryKind(t);
    t.modified = 1;
    const std::string path = folder.Path("p.hws");
    ASSERT_EQ(SaveStoryProject(t, path.c_str()), 1);
    EXPECT_EQ(t.modified, 0);

    CStoryTimeline other;
    other.InsertClip(Picture(Media().pictureB, 3000), 0);
    SProjectLoadResult r;
    ASSERT_EQ(LoadStoryProject(other, path.c_str(), &r), 1) << r.error;
    EXPECT_EQ(r.skipped, 0);
    EXPECT_TRUE(Consistent(other));
    EXPECT_EQ(other.GetClipCount(), 4);
    EXPECT_EQ(other.GetDuration(), t.GetDuration());
    EXPECT_EQ(Compose(other), Compose(t));
    EXPECT_STREQ(other.GetClipCaption(2)->GetText(2), "c");
    EXPECT_EQ(other.musicRefill, 1);
}

// The reader's cases, each on a file edited from a saved one.
TEST(StoryProjectFile, LoadCases)
{
    CTempFolder folder;
    const std::string path = folder.Path("p.hws");
    CStoryTimeline source;
    FillEveryKind(source);
    const std::string good = Compose(source);

    auto load = [&](const std::string& bytes, CStoryTimeline& into, SProjectLoadResult& r) {
        folder.Put("p.hws", bytes);
        return LoadStoryProject(into, path.c_str(), &r);
    };
    SProjectLoadResult r;
    {
        // Another magic with version 1 is read; version 2 is not.
        std::string b = good;
        std::memcpy(b.data(), "XXXXX", 5);
        CStoryTimeline t;
        EXPECT_EQ(load(b, t, r), 1);
        b[5] = 2;
        CStoryTimeline u;
        EXPECT_EQ(load(b, u, r), 0);
    }
    {
        // A played length beyond the clip's length is cut to it.
        std::string b = good;
        SetIntAt(b, 512 + 580 + 2048 + 288, 60000);
        CStoryTimeline t;
        ASSERT_EQ(load(b, t, r), 1);
        int in = 0, played = 0;
        static_cast<CItemClip*>(t.GetClip(kMainTrack, 1))->GetItem()->GetRange(&in, &played);
        EXPECT_EQ(played, 8000);
    }
    {
        // A transition joining nothing fails the load and the storyboard stays as it was.
        std::string b = good;
        const std::size_t transition = b.size() - 72;
        SetIntAt(b, transition + 32, -1);
        CStoryTimeline t;
        t.InsertClip(Picture(Media().pictureA, 4000), 0);
        EXPECT_EQ(load(b, t, r), 0);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(t.GetClipCount(), 1);
        EXPECT_EQ(t.GetDuration(), 4000u);
    }
    {
        // A skipped picture (file gone) with a two-line caption leaves the next records in place;
        // the text clip comes back at start 0 and takes its place from the insertion.
        std::string b = good;
        std::memcpy(b.data() + 512 + 24, "/nonexistent/zz.jpg", 20);
        SetIntAt(b, 512 + 580 + 2048 + 584 + 8, 99999);
        CStoryTimeline t;
        ASSERT_EQ(load(b, t, r), 1) << r.error;
        EXPECT_EQ(r.skipped, 1);
        EXPECT_EQ(t.GetClipCount(), 3);
        EXPECT_EQ(t.GetClip(kMainTrack, 0)->kind, eClipVideo);
        EXPECT_EQ(t.GetClip(kMainTrack, 1)->kind, eClipText);
        EXPECT_EQ(t.GetClip(kMainTrack, 2)->kind, eClipPicture);
        EXPECT_TRUE(Consistent(t));
    }
    {
        // A picture whose path names a device, a fifo or a folder is skipped as what it is, never
        // read and never called a video.
        const std::string fifo = folder.Path("pipe.jpg");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string dir = folder.Path("dir.jpg");
        std::filesystem::create_directory(dir);
        const struct
        {
            std::string path;
            const char* why;
        } cases[] = {
            {"/dev/zero", "is not a regular file (a device or a fifo)"},
            {fifo, "is not a regular file (a device or a fifo)"},
            {dir, "is a folder, not a file"},
            {"/nonexistent/zz.jpg", "the file is missing"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            std::string b = good;
            std::memset(b.data() + 512 + 24, 0, 260);
            std::memcpy(b.data() + 512 + 24, c.path.data(), c.path.size());
            CStoryTimeline t;
            ASSERT_EQ(load(b, t, r), 1) << r.error;
            EXPECT_EQ(r.skipped, 1);
            EXPECT_FALSE(r.onlyVideosSkipped);
            EXPECT_EQ(r.notUsed, std::vector<std::string>{c.path + ": " + c.why});
        }
    }
    {
        // Counts beyond the file, a track count above six, a truncated record: no reading past the end.
        std::string b = good;
        SetIntAt(b, 7, 1000);
        SetIntAt(b, 256 + 8, 0x7FFFFFFF);
        CStoryTimeline t;
        EXPECT_EQ(load(b, t, r), 1);
        CStoryTimeline u;
        EXPECT_EQ(load(good.substr(0, good.size() - 10), u, r), 0);
    }
}

// A project saved with its music: the records and the index are the bare format's bytes (the music
// track counts no record), the songs follow the last record; loaded, the songs are laid on the music
// track as they were and no other music is asked for, a song whose file is gone left out and named.
// Cut at its last record (as a reader of the records alone reads it) it is the same storyboard
// asking for the editor's music; a damaged list fails the load and leaves the storyboard alone.
TEST(StoryProjectFile, TheMusicFollowsTheRecords)
{
    CTempFolder folder;
    const std::string x = folder.Put("x.wav", "a song"), y = folder.Put("y.wav", "another"),
                      gone = folder.Path("gone.wav");
    CStoryTimeline t;
    FillEveryKind(t);
    const std::string bare = Compose(t);
    const std::vector<SMusicRecord> songs = {{x, 3000}, {gone, 2000}, {y, 5000}};
    std::string b;
    ASSERT_TRUE(ComposeStoryProject(t, b, nullptr, &songs));
    ASSERT_EQ(b.size(), bare.size() + 11 + 3 * 264);
    EXPECT_EQ(b.substr(0, bare.size()), bare);
    EXPECT_EQ(IntAt(b, 256 + 20 + 8), 0) << "the music track counts no record";
    const std::size_t list = bare.size();
    EXPECT_EQ(b.substr(list, 5), "SOLMU");
    EXPECT_EQ(b[list + 5], 1);
    EXPECT_EQ(b[list + 6], 0);
    EXPECT_EQ(IntAt(b, list + 7), 3);
    for (std::size_t k = 0; k < songs.size(); ++k) {
        const std::size_t at = list + 11 + k * 264;
        EXPECT_STREQ(b.c_str() + at, songs[k].path.c_str());
        EXPECT_EQ(IntAt(b, at + 260), static_cast<std::int32_t>(songs[k].length));
    }

    const std::string path = folder.Path("p.hws");
    auto load = [&](const std::string& bytes, CStoryTimeline& into, SProjectLoadResult& r) {
        folder.Put("p.hws", bytes);
        return LoadStoryProject(into, path.c_str(), &r);
    };
    // The songs' order and lengths laid end to end from 0, again and again to the end.
    auto musicOf = [](CStoryTimeline& s) {
        std::vector<std::pair<std::string, std::uint32_t>> clips;
        if (CClipList* music = s.GetTrack(kMusicTrack))
            for (const auto& clip : *music)
                clips.emplace_back(static_cast<CAudioFileClip&>(*clip).GetPath(), clip->length);
        return clips;
    };
    SProjectLoadResult r;
    CStoryTimeline loaded;
    ASSERT_EQ(load(b, loaded, r), 1) << r.error;
    EXPECT_TRUE(r.hasMusic);
    ASSERT_EQ(r.music.size(), 3u);
    EXPECT_EQ(r.music[2].path, y);
    EXPECT_EQ(r.music[2].length, 5000u);
    EXPECT_EQ(r.missingSongs, std::vector<std::string>{gone});
    EXPECT_EQ(loaded.musicRefill, 0);
    const auto laid = musicOf(loaded);
    ASSERT_GE(laid.size(), 4u);
    std::uint32_t end = 0;
    for (std::size_t k = 0; k < laid.size(); ++k) {
        EXPECT_EQ(laid[k].first, k % 2 ? y : x) << k;
        end += laid[k].second;
    }
    EXPECT_EQ(end, loaded.GetDuration());
    CStoryTimeline expected;
    FillEveryKind(expected);
    expected.LayMusic({songs[0], songs[2]});
    EXPECT_EQ(laid, musicOf(expected));

    // The most songs a list holds, all naming two files, one of them gone: the gone one is named
    // once, and the other laid as before.
    {
        std::vector<SMusicRecord> many;
        for (int k = 0; k < 5000; ++k) {
            many.push_back({gone, 2000});
            many.push_back({x, 3000});
        }
        std::string crowded;
        ASSERT_TRUE(ComposeStoryProject(t, crowded, nullptr, &many));
        CStoryTimeline full;
        ASSERT_EQ(load(crowded, full, r), 1) << r.error;
        EXPECT_EQ(r.music.size(), 10000u);
        EXPECT_EQ(r.missingSongs, std::vector<std::string>{gone});
        ASSERT_TRUE(full.HasMusic());
        EXPECT_EQ(musicOf(full).front().first, x);
    }

    // Music named and none: a project without music stays without.
    const std::vector<SMusicRecord> none;
    std::string quiet;
    ASSERT_TRUE(ComposeStoryProject(t, quiet, nullptr, &none));
    CStoryTimeline silent;
    silent.LayMusic({{x, 3000}});
    ASSERT_EQ(load(quiet, silent, r), 1) << r.error;
    EXPECT_TRUE(r.hasMusic);
    EXPECT_FALSE(silent.HasMusic());
    EXPECT_EQ(silent.musicRefill, 0);

    CStoryTimeline recordsOnly;
    ASSERT_EQ(load(b.substr(0, list), recordsOnly, r), 1) << r.error;
    EXPECT_FALSE(r.hasMusic);
    EXPECT_EQ(recordsOnly.musicRefill, 1);
    EXPECT_EQ(recordsOnly.GetClipCount(), 4);

    const struct
    {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* error;
    } damaged[] = {
        {"cut", [](std::string& d) { d.resize(d.size() - 10); }, "the file ends inside its music list"},
        {"more songs than there are", [&](std::string& d) { SetIntAt(d, list + 7, 4); }, "the file ends inside its music list"},
        {"a count below zero", [&](std::string& d) { SetIntAt(d, list + 7, -1); }, "the music list counts -1 songs"},
        {"a path without its end", [&](std::string& d) { std::memset(d.data() + list + 11, 'a', 260); },
         "a song's path runs past its field"},
        {"another version", [&](std::string& d) { d[list + 5] = 2; }, "the music list was written in an unknown version"},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        std::string d = b;
        c.damage(d);
        CStoryTimeline kept;
        kept.InsertClip(Picture(Media().pictureA, 4000), 0);
        kept.LayMusic({{y, 5000}});
        EXPECT_EQ(load(d, kept, r), 0);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(kept.GetClipCount(), 1);
        EXPECT_EQ(musicOf(kept), (std::vector<std::pair<std::string, std::uint32_t>>{{y, 4000}}));
    }
}

// Every prefix and many random corruptions of a saved project: never a crash, and a storyboard
// that is either the parsed one or untouched.
TEST(StoryProjectFile, DamagedFilesLeaveTheStoryboard)
{
    CStoryTimeline source;
    FillEveryKind(source);
    const std::string good = Compose(source);
    for (std::size_t n = 0; n < good.size(); n += 37)
        EXPECT_EQ(FuzzStoryProject(reinterpret_cast<const std::uint8_t*>(good.data()), n), 0) << n;
    std::mt19937 random(57);
    for (int k = 0; k < 300; ++k) {
        std::string b = good;
        for (int flips = 0; flips < 4; ++flips)
            b[random() % b.size()] = static_cast<char>(random());
        EXPECT_EQ(FuzzStoryProject(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), 0) << k;
    }
}

// A save onto a full disk (the file-size limit stands in for it) leaves the old file whole and
// the modified flag set, and says why.
TEST(StoryProjectFile, FailedSaveKeepsTheOldFile)
{
    CTempFolder folder;
    const std::string path = folder.Path("p.hws");
    CStoryTimeline t;
    FillEveryKind(t);
    ASSERT_EQ(SaveStoryProject(t, path.c_str()), 1);
    const std::vector<std::uint8_t> before = FileBytes(path);
    t.InsertClip(Picture(Media().pictureA, 3000), 0);
    t.modified = 1;

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const int saved = SaveStoryProject(t, path.c_str(), &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(t.modified, 1);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(SaveStoryProject(t, nullptr), 0);
}

// Hostile project files answer at once with what is wrong: a fifo (which held the window's thread),
// a folder, a file beyond the size limit, and more title cards than any storyboard holds (each one
// once cost a picture's memory). The storyboard stays as it was.
TEST(StoryProjectFile, HostileFilesAreRefusedWithTheReason)
{
    CTempFolder folder;
    CStoryTimeline one;
    one.InsertClip(std::make_unique<CTextClip>(), 0);
    const std::string single = Compose(one);
    const std::string record = single.substr(512);
    auto cards = [&](int count) {
        std::string b = single.substr(0, 512);
        for (int k = 0; k < count; ++k)
            b += record;
        SetIntAt(b, 256 + 8, count);
        return b;
    };
    folder.Put("cards.hws", cards(20001));
    folder.Put("few.hws", cards(3));
    std::string day = cards(1), longer = cards(1);
    SetIntAt(day, 512 + 12, 24 * 60 * 60 * 1000);
    SetIntAt(longer, 512 + 12, 24 * 60 * 60 * 1000 + 1);
    folder.Put("day.hws", day);
    folder.Put("longer.hws", longer);
    ASSERT_EQ(::mkfifo(folder.Path("fifo.hws").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.Path("folder.hws").c_str(), 0700), 0);
    {
        // Sparse: no disk is filled to make it.
        const int fd = ::open(folder.Path("huge.hws").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, (64 << 20) + 1), 0);
        ::close(fd);
    }
    const struct
    {
        const char* name;
        const char* error; // empty: loads
        int clips = 1;     // after the load: the file's, or the one clip it found there
    } cases[] = {
        {"few.hws", "", 3},
        {"day.hws", "", 1},
        {"longer.hws", "a clip lasts 86400001 ms"},
        {"cards.hws", "the project holds more than 20000 clips"},
        {"fifo.hws", "it is not a regular file"},
        {"folder.hws", "it is not a regular file"},
        {"huge.hws", "the file is larger than 64 MB"},
        {"missing.hws", "the file is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStoryTimeline t;
        t.InsertClip(Picture(Media().pictureA, 4000), 0);
        SProjectLoadResult r;
        const int loaded = LoadStoryProject(t, folder.Path(c.name).c_str(), &r);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(loaded, *c.error ? 0 : 1);
        ASSERT_EQ(t.GetClipCount(), c.clips);
        if (std::string(c.name) == "day.hws") {
            EXPECT_EQ(t.GetDuration(), 24u * 60 * 60 * 1000) << "a clip of a day is kept whole";
        }
    }
}

// A save killed before its rename leaves ".p.hws.<pid>.<n>.tmp" beside the project: the next load
// or save there removes it, while a running writer's temporary stays.
TEST(StoryProjectFile, TemporariesOfKilledSavesGo)
{
    CTempFolder folder;
    const std::string path = folder.Path("p.hws");
    CStoryTimeline t;
    FillEveryKind(t);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = ".p.hws." + std::to_string(child) + ".4.tmp";
    const std::string mine = ".p.hws." + std::to_string(::getpid()) + ".9.tmp";
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "save" : "load");
        folder.Put(dead, "half a project");
        folder.Put(mine, "being written");
        if (step == 0) {
            ASSERT_EQ(SaveStoryProject(t, path.c_str()), 1);
        } else {
            CStoryTimeline loaded;
            ASSERT_EQ(LoadStoryProject(loaded, path.c_str(), nullptr), 1);
        }
        EXPECT_FALSE(std::filesystem::exists(folder.Path(dead)));
        EXPECT_TRUE(std::filesystem::exists(folder.Path(mine)));
    }
}

// The committed inputs of the project reader's fuzz target; the titles project (two title cards, a
// picture whose file is gone with its two caption lines, a fade in and a transition) loads.
TEST(StoryProjectFile, CorpusReplay)
{
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVELOR_STORY_CORPUS)) {
        const std::vector<std::uint8_t> data = FileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(FuzzStoryProject(data.data(), data.size()), 0);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
    CStoryTimeline t;
    SProjectLoadResult r;
    ASSERT_EQ(LoadStoryProject(t, (std::string(TAVELOR_STORY_CORPUS) + "/titles.hws").c_str(), &r), 1) << r.error;
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(t.GetClipCount(), 2);
    EXPECT_STREQ(t.GetClipCaption(0)->GetText(2), "three");
    EXPECT_EQ(t.GetTrack(kTransitionTrack)->GetCount(), 2);
    EXPECT_TRUE(Consistent(t));
    // The same with two songs whose files are gone.
    CStoryTimeline withMusic;
    ASSERT_EQ(LoadStoryProject(withMusic, (std::string(TAVELOR_STORY_CORPUS) + "/titles-with-music.hws").c_str(), &r), 1)
        << r.error;
    EXPECT_TRUE(r.hasMusic);
    EXPECT_EQ(r.missingSongs, (std::vector<std::string>{"/music/first song.mp3", "/music/second.wav"}));
    EXPECT_EQ(withMusic.GetClipCount(), 2);
    EXPECT_FALSE(withMusic.HasMusic());
}
