// The audio album file: music appended from outside an album object (the import), and an album
// object's save that keeps what was appended meanwhile and its checks in place.

#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Platform/base/Profile.h"
#include "tests/support/Command.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Every file lasts as many ms as its name has bytes x 1000, at 48000 Hz; "silent*" has no length.
std::uint32_t FakeMeasure(const char* path, std::uint32_t* frequency)
{
    const std::string name = std::filesystem::path(path).filename().string();
    *frequency = 48000;
    return name.rfind("silent", 0) == 0 ? 0 : static_cast<std::uint32_t>(name.size() * 1000);
}

struct AudioAlbumFixture : ::testing::Test
{
    CTempFolder folder;
    std::string cfg;
    std::uint32_t (*before)(const char*, std::uint32_t*) = nullptr;

    void SetUp() override
    {
        before = CAudioAlbum::measure;
        CAudioAlbum::measure = &FakeMeasure;
        cfg = folder.Path("AudioAlbum.cfg");
        for (const char* name : {"a.mp3", "b.mp3", "c.wav", "d.mp3", "silent.mp3"})
            folder.Put(name, "x");
    }
    void TearDown() override { CAudioAlbum::measure = before; }

    std::string File() const
    {
        std::ifstream in(cfg);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> Paths(bool checkedOnly = false) const
    {
        CAudioAlbum album(cfg, false);
        std::vector<std::string> paths;
        for (const SAlbumEntry& entry : album.Entries())
            if (!checkedOnly || entry.checked)
                paths.push_back(std::filesystem::path(entry.path).filename().string());
        return paths;
    }
};

} // namespace

// Appending: the file must exist and have a length, and a file already listed (by its path or by
// another name of it) is not listed twice; a given length is taken without probing.
TEST_F(AudioAlbumFixture, AppendRefusesMissingSilentAndListedFiles)
{
    std::filesystem::create_symlink(folder.Path("a.mp3"), folder.Path("link.mp3"));
    const struct
    {
        std::string path;
        std::uint32_t duration;
        bool added;
    } cases[] = {
        {folder.Path("a.mp3"), 0, true},
        {folder.Path("a.mp3"), 0, false},
        {folder.Path("link.mp3"), 0, false},
        {folder.Path("gone.mp3"), 0, false},
        {folder.Path("silent.mp3"), 0, false},
        {folder.Path("silent.mp3"), 2500, true},
        {"", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddAudioAlbumEntry(cfg, c.path, c.duration), c.added) << c.path << " " << c.duration;
    const char* file = cfg.c_str();
    EXPECT_EQ(GetPrivateProfileInt("Main", "Total", 0, file), 2);
    std::string path;
    GetPrivateProfileString("Audio1", "Path", "", path, file);
    EXPECT_EQ(path, folder.Path("silent.mp3"));
    EXPECT_EQ(GetPrivateProfileInt("Audio0", "Duration", 0, file), 5000);
    EXPECT_EQ(GetPrivateProfileInt("Audio1", "Duration", 0, file), 2500);
    EXPECT_EQ(GetPrivateProfileInt("Audio0", "Frequency", 0, file), 48000);
    EXPECT_TRUE(IsInAudioAlbumFile(folder.Path("a.mp3"), cfg));
    EXPECT_TRUE(IsInAudioAlbumFile(folder.Path("gone.mp3"), cfg)) << "a missing file counts as listed";
    EXPECT_FALSE(IsInAudioAlbumFile(folder.Path("b.mp3"), cfg));
}

// An album object saves its own entries first and then what the import appended while it was open;
// its checks are written as positions among the written entries. A file gone meanwhile keeps its
// entry and its place, read again as missing, so no check moves onto its neighbour; its file back,
// it is a song as before. Saving twice gives the same file.
TEST_F(AudioAlbumFixture, SaveKeepsAppendedMusicAndItsChecks)
{
    ASSERT_TRUE(AddAudioAlbumEntry(cfg, folder.Path("a.mp3")));
    ASSERT_TRUE(AddAudioAlbumEntry(cfg, folder.Path("b.mp3")));
    ASSERT_TRUE(AddAudioAlbumEntry(cfg, folder.Path("c.wav")));
    {
        CAudioAlbum album(cfg);
        ASSERT_EQ(album.Entries().size(), 3u);
        album.Entries()[2].checked = true;
        ASSERT_TRUE(album.AddFile(folder.Path("silent.mp3")) == false);
        ASSERT_TRUE(AddAudioAlbumEntry(cfg, folder.Path("d.mp3"))) << "the import, while the album is open";
        EXPECT_FALSE(album.AddFile(folder.Path("c.wav"))) << "already in the album";
        album.Entries()[1].checked = true;
        std::filesystem::remove(folder.Path("b.mp3"));
    }
    EXPECT_EQ(Paths(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.wav", "d.mp3"}));
    EXPECT_EQ(Paths(true), (std::vector<std::string>{"b.mp3", "c.wav"}));
    const std::string once = File();
    {
        CAudioAlbum album(cfg);
        std::vector<bool> missing;
        for (const SAlbumEntry& entry : album.Entries())
            missing.push_back(IsAlbumFileMissing(entry));
        EXPECT_EQ(missing, (std::vector<bool>{false, true, false, false}));
        ASSERT_EQ(album.CheckedMusic().size(), 2u);
        EXPECT_EQ(album.CheckedMusic()[0].path, folder.Path("b.mp3")) << "the movie is silent in its place";
        EXPECT_EQ(album.CheckedMusic()[0].length, 5000u);
        EXPECT_EQ(album.CheckedPaths(), std::vector<std::string>{folder.Path("c.wav")}) << "the slideshow plays the others";
    }
    EXPECT_EQ(File(), once);
    folder.Put("b.mp3", "x");
    CAudioAlbum back(cfg, false);
    ASSERT_EQ(back.Entries().size(), 4u);
    EXPECT_FALSE(IsAlbumFileMissing(back.Entries()[1]));
    EXPECT_TRUE(back.Entries()[1].checked);
    EXPECT_FALSE(back.AddFile(folder.Path("b.mp3"))) << "listed once";
}

// A project's songs made the checked music: their entries checked and every other one unchecked,
// a song the album lacks added and checked, one it cannot take (silent, gone) left out; an album
// object read again sees the file, not what it held.
TEST_F(AudioAlbumFixture, CheckOnlyTheProjectsSongs)
{
    ASSERT_TRUE(AddAudioAlbumEntry(cfg, folder.Path("a.mp3")));
    ASSERT_TRUE(AddAudioAlbumEntry(cfg, folder.Path("b.mp3")));
    CAudioAlbum held(cfg, false);
    held.Entries()[0].checked = true;
    {
        CAudioAlbum album(cfg, false);
        album.Entries()[0].checked = true;
        album.CheckOnly({{folder.Path("b.mp3"), 5000},
                         {folder.Path("c.wav"), 7000},
                         {folder.Path("silent.mp3"), 5000},
                         {folder.Path("gone.mp3"), 5000}});
        album.Save();
    }
    EXPECT_EQ(Paths(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.wav"}));
    EXPECT_EQ(Paths(true), (std::vector<std::string>{"b.mp3", "c.wav"}));
    held.Reload();
    ASSERT_EQ(held.CheckedMusic().size(), 2u);
    EXPECT_EQ(held.CheckedMusic()[1].path, folder.Path("c.wav"));
    EXPECT_EQ(held.CheckedMusic()[1].length, 5000u) << "its length as measured";
}

// A project that names files thousands of times (a damaged or hostile one) has each file probed
// once, the refused one included, and a file named by another path of it still finds its entry.
TEST_F(AudioAlbumFixture, CheckOnlyProbesEachFileOnce)
{
    ASSERT_TRUE(AddAudioAlbumEntry(cfg, folder.Path("a.mp3")));
    static std::map<std::string, int> probed;
    probed.clear();
    CAudioAlbum::measure = [](const char* path, std::uint32_t* frequency) {
        ++probed[std::filesystem::path(path).filename().string()];
        return FakeMeasure(path, frequency);
    };
    std::filesystem::create_symlink(folder.Path("c.wav"), folder.Path("link.wav"));
    std::vector<SMusicRecord> songs;
    for (int k = 0; k < 10000; ++k) {
        songs.push_back({folder.Path("silent.mp3"), 5000});
        songs.push_back({k % 2 ? folder.Path("c.wav") : folder.Path("link.wav"), 5000});
    }
    songs.push_back({folder.Path("./a.mp3"), 5000});
    CAudioAlbum album(cfg, false);
    album.CheckOnly(songs);
    EXPECT_EQ(probed, (std::map<std::string, int>{{"link.wav", 1}, {"silent.mp3", 1}}));
    ASSERT_EQ(album.Entries().size(), 2u);
    EXPECT_TRUE(album.Entries()[0].checked) << "a.mp3 named by another path";
    EXPECT_TRUE(album.Entries()[1].checked);
}

// A save the disk cannot take keeps the album as it was, and leaves no temporary beside it.
TEST_F(AudioAlbumFixture, SaveOnAFullDiskKeepsTheOldFile)
{
    ASSERT_TRUE(AddAudioAlbumEntry(cfg, folder.Path("a.mp3")));
    ASSERT_TRUE(AddAudioAlbumEntry(cfg, folder.Path("b.mp3")));
    const std::string before = File();
    {
        CAudioAlbum album(cfg, false);
        album.Entries()[1].checked = true;
        CFileSizeLimit full(40);
        ASSERT_TRUE(full.Active());
        album.Save();
    }
    EXPECT_EQ(File(), before);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".tmp"); }), 0);
}

// Music added to the album is measured by the program's own readers: its length and sample rate
// are ffprobe's, for files made by ffmpeg and by sox in the album's kinds (MP3 at a constant and a
// variable rate, WAV at 8 and 16 bits, WMA).
TEST(AudioAlbumMeasure, LengthsAndRatesAreFfprobes)
{
    CTempFolder folder;
    const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y -f lavfi -i ";
    const struct
    {
        const char* name;
        std::string make;
    } cases[] = {
        {"cbr.mp3", ffmpeg + "sine=frequency=440:sample_rate=44100:duration=2.7 -ac 2 -c:a libmp3lame -b:a 128k "},
        {"vbr.mp3", ffmpeg + "sine=frequency=300:sample_rate=32000:duration=1.9 -ac 1 -c:a libmp3lame -q:a 4 "},
        {"tone.wma", ffmpeg + "sine=frequency=440:sample_rate=44100:duration=1.3 -ac 2 -c:a wmav2 -b:a 128k "},
        {"long.wav", ffmpeg + "sine=frequency=500:sample_rate=22050:duration=3.21 -ac 1 -c:a pcm_s16le "},
        {"sox16.wav", "sox -n -r 48000 -c 2 -b 16 OUT synth 2.345 sine 440"},
        {"sox8.wav", "sox -n -r 11025 -c 1 -b 8 OUT synth 0.75 square 220"},
    };
    const std::string cfg = folder.Path("AudioAlbum.cfg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        std::string command = c.make;
        if (const std::size_t out = command.find("OUT"); out != std::string::npos)
            command.replace(out, 3, ShellQuote(path));
        else
            command += ShellQuote(path);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ASSERT_TRUE(AddAudioAlbumEntry(cfg, path));
    }
    CAudioAlbum album(cfg, false);
    ASSERT_EQ(album.Entries().size(), std::size(cases));
    for (const SAlbumEntry& entry : album.Entries()) {
        SCOPED_TRACE(entry.path);
        const std::string probe = RunCommand("ffprobe -v error -show_entries format=duration:stream=sample_rate "
                                             "-of default=noprint_wrappers=1:nokey=1 " + ShellQuote(entry.path));
        std::istringstream fields(probe);
        double rate = 0, seconds = 0;
        ASSERT_TRUE(fields >> rate >> seconds) << probe;
        EXPECT_NEAR(entry.duration, seconds * 1000, 1.0);
        EXPECT_EQ(entry.frequency, static_cast<std::uint32_t>(rate));
    }
}
