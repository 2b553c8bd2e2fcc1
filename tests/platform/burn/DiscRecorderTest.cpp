#include "Platform/base/FileSystem.h"
#include "Platform/burn/BurnLibrary.h"
#include "Platform/burn/BurnRecorder.h"
#include "Platform/burn/VideoCdLayout.h"
#include "tests/support/Command.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// A progress that answers the overburn question as told and counts the times it was asked.
class CAnsweringProgress : public CCountingProgress
{
public:
    explicit CAnsweringProgress(bool yes) : m_yes(yes) {}
    bool AllowOverburn() override { ++asked; return m_yes; }
    int asked = 0;

private:
    bool m_yes;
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

// Video CDs on the image recorder: vcdimager makes the image from the movie (and the menu still),
// and the image file receives it as the disc would hold it, with its cue sheet beside it. vcd-info
// reads the disc through the cue sheet, and the movie ripped back from it decodes without error.
TEST(DiscRecorder, VideoCdOnAnImageFileHoldsTheDisc)
{
    CTempFolder folder;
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
        const std::string image = folder.Path(std::string(c.target) + " disc.bin");
        SImageRecorder holder(image);
        CDiscRecorder& recorder = holder.recorder;
        EXPECT_EQ(recorder.GetDriveList().back().name, "Image file recorder");
        ASSERT_EQ(recorder.SelectDrive(static_cast<int>(recorder.GetDriveList().size()) - 1), 1);
        recorder.SelectSpeed(0);
        recorder.SetVolumeName("holiday 2024");
        recorder.SetCompilation(compilation);
        CCountingProgress progress;
        recorder.SetCallback(&progress);
        ASSERT_EQ(recorder.Burn(), 0) << recorder.LastFailure();
        recorder.SetCallback(nullptr);
        EXPECT_TRUE(recorder.LastFailure().empty());
        // Whole raw sectors, and no temporary left beside the image.
        EXPECT_EQ(std::filesystem::file_size(image) % 2352, 0u);
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        const std::string cue = folder.Path(std::string(c.target) + " disc.cue");
        EXPECT_EQ(CueSheetPathOf(image), cue);
        const std::string info = RunCommand("vcd-info --no-banner -c " + ShellQuote(cue) + " 2>&1");
        EXPECT_NE(info.find(c.tracks), std::string::npos) << info;
        EXPECT_NE(info.find("HOLIDAY_2024"), std::string::npos) << info;
        EXPECT_EQ(info.find("SEGMENT[0000]") != std::string::npos, c.still) << info;

        const std::string ripped = folder.Path(std::string("rip-") + c.target);
        std::filesystem::create_directories(ripped);
        int code = 0;
        RunCommand("cd " + ShellQuote(ripped) + " && vcdxrip -q --nosegments -c " + ShellQuote(cue) + " 2>&1",
                   &code);
        ASSERT_EQ(code, 0);
        const std::string track = ripped + "/avseq01.mpg";
        ASSERT_TRUE(std::filesystem::exists(track));
        const std::string decoded =
            RunCommand("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(track) + " -f null - 2>&1", &code);
        EXPECT_EQ(code, 0) << decoded;
        EXPECT_EQ(decoded, "");
        const std::string frames = RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                                              "stream=nb_read_frames -of csv=p=0 " + ShellQuote(track));
        EXPECT_GE(std::atoi(frames.c_str()), 48) << frames;
    }
}

// A tool that fails: its own words reach the message, and its whole log is kept in the burn logs
// folder after the work folder is gone. A tool that is not installed is named as such. An image file
// whose folder went away says so.
TEST(DiscRecorder, FailedVideoCdSaysWhyAndKeepsTheLog)
{
    CTempFolder folder;
    const std::string tools = folder.Path("tools");
    std::filesystem::create_directories(tools);
    folder.Put("tools/vcdxbuild", "#!/bin/sh\necho 'vcdxbuild 2.0.1'\necho '++ ERROR: mpeg stream has unknown format'\n"
                                  "echo 'trailing line'\nexit 1\n");
    std::filesystem::permissions(tools + "/vcdxbuild", std::filesystem::perms::owner_all);
    CScopedEnv data("XDG_DATA_HOME", folder.Path("data").c_str());
    const std::string movie = folder.Path("movie.mpg");
    folder.Put("movie.mpg", Noise(4096, 7));
    const std::string path = tools + ":" + std::getenv("PATH");

    struct SCase
    {
        const char* name;
        const char* searchPath; // PATH for the tools
        const char* image;      // the image file, inside the temporary folder
        const char* said;       // in LastFailure
        bool logKept;
    } cases[] = {
        {"tool fails", "stand-in", "disc.bin", "++ ERROR: mpeg stream has unknown format", true},
        {"tool missing", "empty", "disc.bin", "vcdxbuild could not be started", false},
        {"folder gone", "system", "gone/disc.bin", "no file can be made beside", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string search = std::string(c.searchPath) == "stand-in" ? path
                                   : std::string(c.searchPath) == "empty"  ? folder.Path("nothing")
                                                                           : std::string(std::getenv("PATH"));
        std::string movieFile = movie;
        if (std::string(c.searchPath) == "system") {
            movieFile = folder.Path("real.mpg");
            ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=duration=1 -f lavfi -i "
                                   "sine=duration=1 -target pal-vcd " + ShellQuote(movieFile))
                                      .c_str()),
                      0);
        }
        std::filesystem::create_directories(folder.Path("gone"));
        SImageRecorder holder(folder.Path(c.image));
        CDiscRecorder& recorder = holder.recorder;
        ASSERT_EQ(recorder.SelectDrive(static_cast<int>(recorder.GetDriveList().size()) - 1), 1);
        // The image's folder goes after the drive was chosen, as an unplugged disk's would.
        std::filesystem::remove_all(folder.Path("gone"));
        recorder.SetCompilation(SCompilation{0, {{movieFile, kItemMovie}}});
        {
            CScopedEnv env("PATH", search.c_str());
            EXPECT_EQ(recorder.Burn(), kBurnFailed);
        }
        EXPECT_NE(recorder.LastFailure().find(c.said), std::string::npos) << recorder.LastFailure();
        EXPECT_EQ(recorder.LastFailure().find("trailing line"), std::string::npos) << recorder.LastFailure();
        const std::string kept = folder.Path("data/Dravisk/BurnLogs/vcdxbuild.log");
        EXPECT_EQ(std::filesystem::exists(kept), c.logKept);
        if (c.logKept) {
            std::string log;
            ASSERT_TRUE(ReadWholeFile(kept.c_str(), log, 4096));
            EXPECT_NE(log.find("trailing line"), std::string::npos) << log;
            EXPECT_NE(recorder.LastFailure().find(kept), std::string::npos) << recorder.LastFailure();
            std::filesystem::remove(kept);
        }
        EXPECT_FALSE(std::filesystem::exists(folder.Path(c.image)));
    }
}

// An image path that names a folder: the message gives that reason, the folder stays as it was
// and nothing is left beside it (no cue sheet, no temporary).
TEST(DiscRecorder, AnImagePathThatIsAFolderSaysSoAndLeavesNothing)
{
    CTempFolder folder;
    const std::string movie = folder.Path("real.mpg");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=duration=1 -f lavfi -i "
                           "sine=duration=1 -target pal-vcd " + ShellQuote(movie))
                              .c_str()),
              0);
    const std::string image = folder.Path("disc.bin");
    std::filesystem::create_directories(image);
    SImageRecorder holder(image);
    CDiscRecorder& recorder = holder.recorder;
    ASSERT_EQ(recorder.SelectDrive(static_cast<int>(recorder.GetDriveList().size()) - 1), 1);
    recorder.SetCompilation(SCompilation{0, {{movie, kItemMovie}}});
    EXPECT_EQ(recorder.Burn(), kBurnFailed);
    EXPECT_NE(recorder.LastFailure().find(std::strerror(EISDIR)), std::string::npos) << recorder.LastFailure();
    EXPECT_EQ(recorder.LastFailure().find(std::strerror(ENOENT)), std::string::npos) << recorder.LastFailure();
    EXPECT_TRUE(std::filesystem::is_directory(image));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"disc.bin", "real.mpg"}));
}

// A disc written again over an earlier image: both files are replaced when both can be; when the cue
// sheet cannot be put in place (a folder of its name), the earlier image and its place stay as they
// were and no temporary is left behind.
TEST(DiscRecorder, AnImageWrittenAgainKeepsTheEarlierOneWhenItsCueSheetFails)
{
    CTempFolder folder;
    const std::string movie = folder.Path("real.mpg");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=duration=1 -f lavfi -i "
                           "sine=duration=1 -target pal-vcd " + ShellQuote(movie))
                              .c_str()),
              0);
    const std::string earlier = "the earlier image";
    for (const bool cueIsFolder : {false, true}) {
        SCOPED_TRACE(cueIsFolder ? "cue sheet place taken by a folder" : "both replaced");
        std::filesystem::remove_all(folder.Path("out"));
        std::filesystem::create_directories(folder.Path("out"));
        const std::string image = folder.Put("out/disc.bin", earlier);
        if (cueIsFolder)
            std::filesystem::create_directories(CueSheetPathOf(image));
        else
            folder.Put("out/disc.cue", "FILE \"disc.bin\" BINARY\n");
        SImageRecorder holder(image);
        CDiscRecorder& recorder = holder.recorder;
        ASSERT_EQ(recorder.SelectDrive(static_cast<int>(recorder.GetDriveList().size()) - 1), 1);
        recorder.SetCompilation(SCompilation{0, {{movie, kItemMovie}}});
        const int result = recorder.Burn();
        std::string left;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path("out")))
            left += entry.path().filename().string() + " ";
        EXPECT_EQ(left.find(".tmp"), std::string::npos) << left;
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(image.c_str(), bytes, 1 << 30)) << "the image at the path is gone";
        if (cueIsFolder) {
            EXPECT_EQ(result, kBurnFailed);
            EXPECT_NE(recorder.LastFailure().find("cue sheet"), std::string::npos) << recorder.LastFailure();
            EXPECT_EQ(bytes, earlier);
            EXPECT_TRUE(std::filesystem::is_directory(CueSheetPathOf(image)));
        } else {
            ASSERT_EQ(result, 0) << recorder.LastFailure();
            EXPECT_EQ(bytes.size() % 2352, 0u);
            EXPECT_NE(RunCommand("vcd-info --no-banner -c " + ShellQuote(CueSheetPathOf(image)) + " 2>&1")
                          .find("SEQUENCE[0]"),
                      std::string::npos);
        }
    }
}

// The volume id a Video CD takes, and the name of the cue sheet beside an image.
TEST(DiscRecorder, VideoCdVolumeIds)
{
    EXPECT_EQ(CueSheetPathOf("/d/disc.bin"), "/d/disc.cue");
    EXPECT_EQ(CueSheetPathOf("/d.x/disc"), "/d.x/disc.cue");
    EXPECT_EQ(CueSheetPathOf("/d/.disc"), "/d/.disc.cue");
    EXPECT_EQ(CueSheetPathOf("/d/disc.cue"), "/d/disc.cue.cue");
    EXPECT_EQ(VideoCdVolumeId("Summer holiday 2024"), "SUMMER_HOLIDAY_2024");
    EXPECT_EQ(VideoCdVolumeId("été!"), "T");
    EXPECT_EQ(VideoCdVolumeId("***"), "VIDEOCD");
    EXPECT_EQ(VideoCdVolumeId(std::string(40, 'a')), std::string(32, 'A'));
    EXPECT_EQ(VideoCdLayout(SCompilation{0, {{"a.mpg", kItemPicture}}}, "x"), "") << "a still alone is no Video CD";
}

// A disc larger than the medium asks before anything is written: No writes nothing and leaves
// nothing beside the image; Yes writes the whole disc past the medium's end. A disc that fits, to
// its last block, asks nothing. Data discs and Video CDs alike.
TEST(DiscRecorder, DiscLargerThanTheMediumAsksAboutOverburning)
{
    CTempFolder folder;
    std::filesystem::create_directories(folder.Path("staged/Disc"));
    folder.Put("staged/Disc/a.bin", Noise(300000, 3));
    folder.Put("staged/Disc/b.bin", Noise(200000, 4));
    const std::string movie = folder.Path("movie.mpg");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=duration=1 -f lavfi -i "
                           "sine=duration=1 -target pal-vcd " + ShellQuote(movie))
                              .c_str()),
              0);
    // The size each disc takes, written once without a limit.
    std::int64_t sizes[2] = {};
    for (int vcd = 0; vcd < 2; ++vcd) {
        const std::string image = folder.Path(vcd ? "measure.bin" : "measure.iso");
        SImageRecorder holder(image);
        ASSERT_EQ(holder.recorder.SelectDrive(static_cast<int>(holder.recorder.GetDriveList().size()) - 1), 1);
        holder.recorder.SetCompilation(SCompilation{0, {{movie, kItemMovie}}});
        ASSERT_EQ(vcd ? holder.recorder.Burn() : holder.recorder.BurnFolder(folder.Path("staged")), 0)
            << holder.recorder.LastFailure();
        // A Video CD's raw sectors count as one block each on the medium.
        sizes[vcd] = static_cast<std::int64_t>(std::filesystem::file_size(image)) / (vcd ? 2352 : 2048) * 2048;
        std::filesystem::remove(image);
        std::filesystem::remove(CueSheetPathOf(image));
    }
    struct SCase
    {
        const char* name;
        int vcd;
        std::int64_t lessThanTheDisc; // the medium's capacity is the disc's size less this
        bool yes;
        int asked;
        int result;
    } cases[] = {
        {"data fits exactly", 0, 0, false, 0, 0},
        {"data one block over, no", 0, 2048, false, 1, kBurnAborted},
        {"data far over, yes", 0, 200000, true, 1, 0},
        {"vcd fits exactly", 1, 0, false, 0, 0},
        {"vcd one block over, no", 1, 2048, false, 1, kBurnAborted},
        {"vcd one block over, yes", 1, 2048, true, 1, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = folder.Path(c.vcd ? "out/disc.bin" : "out/disc.iso");
        std::filesystem::create_directories(folder.Path("out"));
        SetRecorderTestDriveCapacity(sizes[c.vcd] - c.lessThanTheDisc);
        SImageRecorder holder(image);
        CDiscRecorder& recorder = holder.recorder;
        ASSERT_EQ(recorder.SelectDrive(static_cast<int>(recorder.GetDriveList().size()) - 1), 1);
        const SDiscInfo* disc = recorder.GetDiscInfo();
        ASSERT_NE(disc, nullptr);
        EXPECT_EQ(disc->freeBlocks, (sizes[c.vcd] - c.lessThanTheDisc) / 2048);
        recorder.SetCompilation(SCompilation{0, {{movie, kItemMovie}}});
        CAnsweringProgress progress(c.yes);
        recorder.SetCallback(&progress);
        const int result = c.vcd ? recorder.Burn() : recorder.BurnFolder(folder.Path("staged"));
        recorder.SetCallback(nullptr);
        SetRecorderTestDriveCapacity(0);
        EXPECT_EQ(progress.asked, c.asked);
        EXPECT_EQ(result, c.result) << recorder.LastFailure();
        if (result == kBurnAborted) {
            EXPECT_TRUE(recorder.LastFailure().empty()) << recorder.LastFailure();
            EXPECT_TRUE(std::filesystem::is_empty(folder.Path("out")));
        } else {
            // The whole disc, past the medium's end where it was allowed.
            const std::int64_t written = static_cast<std::int64_t>(std::filesystem::file_size(image));
            EXPECT_EQ(written / (c.vcd ? 2352 : 2048) * 2048, sizes[c.vcd]);
            if (c.vcd) {
                EXPECT_NE(RunCommand("vcd-info --no-banner -c " + ShellQuote(CueSheetPathOf(image)) + " 2>&1")
                              .find("SEQUENCE[0]"),
                          std::string::npos);
            } else {
                const std::string listing =
                    RunCommand("xorriso -indev " + ShellQuote(image) + " -find / -type f 2>/dev/null");
                EXPECT_NE(listing.find("/Disc/b.bin"), std::string::npos) << listing;
            }
        }
        std::filesystem::remove_all(folder.Path("out"));
    }
}
