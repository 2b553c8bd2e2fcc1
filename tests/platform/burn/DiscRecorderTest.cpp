#include "Platform/base/FileSystem.h"
#include "Platform/burn/BurnLibrary.h"
#include "Platform/burn/BurnRecorder.h"
#include "Platform/burn/VideoCdLayout.h"
#include "tests/support/Command.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

// A progress that counts its reports and never asks to stop.
class CCountingProgress : public IBurnProgress
{
public:
    bool SetPos(std::uint32_t, std::uint32_t) override { ++reports; return true; }
    void SetText(const std::string& text) override { texts += text + "\n"; }
    int reports = 0;
    std::string texts;
};

std::string Noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The recorder with the image file as its only drive, selected.
struct SImageRecorder
{
    explicit SImageRecorder(const std::string& image) : recorder(Made(image)) {}
    ~SImageRecorder()
    {
        SetRecorderTestDrive("");
        ResetDiscRecorder();
    }
    static CDiscRecorder& Made(const std::string& image)
    {
        SetRecorderTestDrive(image);
        ResetDiscRecorder();
        return TheDiscRecorder();
    }
    CDiscRecorder& recorder;
};

} // namespace

// Without the libraries the recorder is the null recorder, which says why and burns nothing.
TEST(DiscRecorder, MissingLibraryGivesTheNullRecorder)
{
    SetBurningLibraryNames("libburn-missing.so.4", nullptr);
    ResetDiscRecorder();
    std::string why;
    EXPECT_EQ(ConnectBurningLibrary(&why), nullptr);
    EXPECT_NE(why.find("libburn-missing.so.4"), std::string::npos) << why;
    CDiscRecorder& recorder = TheDiscRecorder();
    EXPECT_EQ(recorder.GetStateFlag(), 0);
    EXPECT_FALSE(recorder.Reason().empty());
    EXPECT_TRUE(recorder.GetDriveList().empty());
    EXPECT_NE(recorder.Burn(), 0);
    SetBurningLibraryNames(nullptr, nullptr);
    ResetDiscRecorder();
}

// Staged files written as a data disc to an image file: xorriso lists them with their non-ASCII
// names, and the copies it extracts equal the originals. The chosen speed reaches the drive.
TEST(DiscRecorder, DataDiscOnAnImageFileHoldsTheFiles)
{
    CTempFolder folder;
    const std::string staged = folder.Path("staged/Summer");
    std::filesystem::create_directories(staged + "/Beach été");
    const std::vector<std::string> names = {"IMG_0001.jpg", "Beach été/Ölberg – früh.jpg", "notes.txt"};
    for (std::size_t i = 0; i < names.size(); ++i)
        folder.Put("staged/Summer/" + names[i], Noise(100000 + 37 * i, static_cast<unsigned>(i + 1)));
    const std::string image = folder.Path("disc.iso");
    SImageRecorder holder(image);
    CDiscRecorder& recorder = holder.recorder;
    ASSERT_EQ(recorder.GetStateFlag(), 1) << recorder.Reason();
    ASSERT_EQ(recorder.GetDriveList().back().address, "stdio:" + image);
    EXPECT_EQ(recorder.SelectDrive(static_cast<int>(recorder.GetDriveList().size())), 0);
    ASSERT_EQ(recorder.SelectDrive(static_cast<int>(recorder.GetDriveList().size()) - 1), 1);
    EXPECT_EQ(recorder.GetDeviceState(), kDeviceReady);
    const SDiscInfo* disc = recorder.GetDiscInfo();
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->writable, 1);
    EXPECT_EQ(disc->trackCount, 0);

    CCountingProgress progress;
    recorder.SetCallback(&progress);
    recorder.SetVolumeName("Summer 2024");
    const std::vector<int> speeds = recorder.GetDriveList().back().speeds;
    ASSERT_GE(speeds.size(), 2u);
    recorder.SelectSpeed(1);
    ASSERT_EQ(recorder.BurnFolder(folder.Path("staged")), 0);
    recorder.SetCallback(nullptr);
    EXPECT_EQ(static_cast<CBurnRecorder&>(recorder).LastWriteSpeed(), static_cast<int>(speeds[1] * 176.4 + 0.5));

    const std::string listing = RunCommand("xorriso -indev " + ShellQuote(image) + " -find / -type f 2>/dev/null");
    for (const std::string& name : names)
        EXPECT_NE(listing.find("/Summer/" + name), std::string::npos) << name << " in\n" << listing;
    const std::string out = folder.Path("out");
    int code = 0;
    RunCommand("xorriso -osirrox on -indev " + ShellQuote(image) + " -extract / " + ShellQuote(out) + " 2>&1", &code);
    ASSERT_EQ(code, 0);
    for (const std::string& name : names)
        EXPECT_EQ(std::system(("cmp -s " + ShellQuote(staged + "/" + name) + " " + ShellQuote(out + "/Summer/" + name))
                                  .c_str()),
                  0)
            << name;
    // The volume id holds ISO 9660's d-characters only.
    EXPECT_NE(RunCommand("xorriso -indev " + ShellQuote(image) + " -pvd_info 2>&1").find("Volume id    : 'SUMMER_2024'"),
              std::string::npos);
}

// Video CDs: vcdimager makes the image from the movie (and the menu still), and cdrdao is handed
// the device, the speed and the image; here a stand-in cdrdao keeps what it was given, which
// vcd-info reads back.
TEST(DiscRecorder, VideoCdImagesGoToCdrdao)
{
    CTempFolder folder;
    const std::string tools = folder.Path("tools");
    std::filesystem::create_directories(tools);
    const std::string keep = folder.Path("kept");
    std::filesystem::create_directories(keep);
    folder.Put("tools/cdrdao", "#!/bin/sh\necho \"$@\" > '" + keep + "/arguments'\ncp videocd.cue videocd.bin '" + keep +
                                   "/'\n");
    std::filesystem::permissions(tools + "/cdrdao", std::filesystem::perms::owner_all);
    const std::string path = tools + ":" + std::getenv("PATH");
    CScopedEnv env("PATH", path.c_str());

    struct SCase
    {
        const char* target;
        int svcd;
        bool still;
        const char* tracks; // what vcd-info says of the disc
    } cases[] = {{"pal-vcd", 0, true, "SEGMENT[0000]"}, {"ntsc-svcd", 1, false, "SEQUENCE[0]"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string movie = folder.Path(std::string(c.target) + ".mpg");
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=duration=2 -f lavfi -i "
                               "sine=duration=2 -target " +
                               std::string(c.target) + " " + ShellQuote(movie))
                                  .c_str()),
                  0);
        SCompilation compilation;
        compilation.svcd = c.svcd;
        if (c.still) {
            const std::string still = folder.Path("menu.mpg");
            ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=352x288 -frames:v 1 "
                                   "-c:v mpeg1video -b:v 1150k -f vcd " +
                                   ShellQuote(still))
                                      .c_str()),
                      0);
            compilation.items.push_back({still, kItemPicture});
        }
        compilation.items.push_back({movie, kItemMovie});
        const std::string image = folder.Path("disc.img");
        SImageRecorder holder(image);
        CDiscRecorder& recorder = holder.recorder;
        ASSERT_EQ(recorder.SelectDrive(static_cast<int>(recorder.GetDriveList().size()) - 1), 1);
        recorder.SelectSpeed(0);
        recorder.SetVolumeName("holiday 2024");
        recorder.SetCompilation(compilation);
        ASSERT_EQ(recorder.Burn(), 0);
        const std::string speed = std::to_string(recorder.GetDriveList().back().speeds.front());
        std::string arguments;
        ASSERT_TRUE(ReadWholeFile((keep + "/arguments").c_str(), arguments, 4096));
        EXPECT_EQ(arguments, "write --device " + image + " --speed " + speed + " videocd.cue\n");
        const std::string info = RunCommand("vcd-info --no-banner -B " + ShellQuote(keep + "/videocd.bin") + " 2>&1");
        EXPECT_NE(info.find(c.tracks), std::string::npos) << info;
        EXPECT_NE(info.find("HOLIDAY_2024"), std::string::npos) << info;
        EXPECT_EQ(info.find("SEGMENT[0000]") != std::string::npos, c.still) << info;
    }
}

// The volume id a Video CD takes.
TEST(DiscRecorder, VideoCdVolumeIds)
{
    EXPECT_EQ(VideoCdVolumeId("Summer holiday 2024"), "SUMMER_HOLIDAY_2024");
    EXPECT_EQ(VideoCdVolumeId("été!"), "T");
    EXPECT_EQ(VideoCdVolumeId("***"), "VIDEOCD");
    EXPECT_EQ(VideoCdVolumeId(std::string(40, 'a')), std::string(32, 'A'));
    EXPECT_EQ(VideoCdLayout(SCompilation{0, {{"a.mpg", kItemPicture}}}, "x"), "") << "a still alone is no Video CD";
}
