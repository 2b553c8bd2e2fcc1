// The audio album file: music appended from outside an album object (the import), and an album
// object's save that keeps what was appended meanwhile and its checks in place.

#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Platform/base/Profile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
// its checks are written as positions among the written entries, so a file gone meanwhile moves
// no check onto its neighbour. Saving twice gives the same file.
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
        std::filesystem::remove(folder.Path("b.mp3"));
    }
    EXPECT_EQ(Paths(), (std::vector<std::string>{"a.mp3", "c.wav", "d.mp3"}));
    EXPECT_EQ(Paths(true), std::vector<std::string>{"c.wav"});
    const std::string once = File();
    { CAudioAlbum album(cfg); }
    EXPECT_EQ(File(), once);
}
