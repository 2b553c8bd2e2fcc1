#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageBase.h"
#include "Main/publish/export/FolderTarget.h"
#include "Platform/base/FileSystem.h"
#include "Platform/burn/DiscRecorder.h"
#include "Platform/burn/DiscStaging.h"
#include "tests/support/Command.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

// A taken name gets "_1", "_2", ...; a name too long for the file system is shortened keeping its
// extension and its characters whole, and is made unique like any other.
TEST(ExportTarget, NamesAreUniqueAndFitTheFileSystem)
{
    CTempFolder folder;
    const std::string source = folder.Put("a.jpg", "picture");
    CFolderTarget target;
    target.SetTarget(folder.Path("out/Export"));
    std::vector<std::string> written;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(target.CopyFile(source, ""));
        written.push_back(std::filesystem::path(target.LastPath()).filename().string());
    }
    EXPECT_EQ(written, (std::vector<std::string>{"a.jpg", "a_1.jpg", "a_2.jpg"}));

    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "é";
    longName += longName + ".jpeg";
    const std::string fitted = FitExportName("sub/" + longName);
    EXPECT_LE(fitted.size() - 4, 223u);
    EXPECT_EQ(fitted.substr(fitted.size() - 5), ".jpeg");
    EXPECT_EQ(fitted.compare(0, 4, "sub/"), 0);
    EXPECT_EQ((fitted.size() - 4 - 5) % 2, 0u) << "no character is split";
    ASSERT_TRUE(target.CopyFile(source, "sub/" + longName));
    ASSERT_TRUE(target.CopyFile(source, "sub/" + longName));
    EXPECT_NE(target.LastPath().find("_1.jpeg"), std::string::npos) << target.LastPath();
    std::string copied;
    ASSERT_TRUE(ReadWholeFile(target.LastPath().c_str(), copied, 100));
    EXPECT_EQ(copied, "picture");
}

// A picture saved into the folder is a JPEG of quality 90 named ".jpg", whatever its source was.
TEST(ExportTarget, PicturesAreSavedAsJpeg)
{
    CTempFolder folder;
    const std::string png = folder.Path("x.png");
    ASSERT_EQ(std::system(("convert -size 80x60 gradient:red-blue " + ShellQuote(png)).c_str()), 0);
    auto picture = LoadImageFile(png.c_str(), -1, -1, 0, 32, 1);
    ASSERT_NE(picture, nullptr);
    CFolderTarget target;
    target.SetTarget(folder.Path("out"));
    ASSERT_TRUE(target.SavePicture(picture.get(), png, ""));
    EXPECT_EQ(target.LastPath(), folder.Path("out/x.jpg"));
    EXPECT_EQ(RunCommand("identify -format '%m %w %h %Q' " + ShellQuote(target.LastPath())), "JPEG 80 60 90");
    EXPECT_EQ(JpegNameOf("dir.v2/clip"), "dir.v2/clip.jpg");
}

// Files copied into the staging folder are recorded with the folders made for them; clearing the
// staging deletes them and leaves what someone else put there.
TEST(ExportTarget, StagingDeletesOnlyWhatItCopied)
{
    CTempFolder folder;
    CScopedEnv cache("XDG_CACHE_HOME", folder.Path("cache").c_str());
    const std::string source = folder.Put("a.jpg", "picture");
    CDiscStaging staging;
    ASSERT_FALSE(staging.StagingFolder().empty());
    const std::string foreign = staging.StagingFolder() + "/Export/theirs.txt";
    std::filesystem::create_directories(staging.StagingFolder() + "/Export");
    folder.Put(foreign.substr(folder.Path().size() + 1), "not ours");
    ASSERT_TRUE(staging.CopyFile(source, "Export/a.jpg"));
    ASSERT_TRUE(staging.CopyFile(source, "Export/Day 2/a.jpg"));
    ASSERT_TRUE(staging.CopyFile(source, "Export/a.jpg"));
    EXPECT_EQ(staging.LastPath(), staging.StagingFolder() + "/Export/a_1.jpg");
    EXPECT_TRUE(staging.ClearStagedFiles());
    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_FALSE(std::filesystem::exists(staging.StagingFolder() + "/Export/a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(staging.StagingFolder() + "/Export/Day 2"));
}

// "Send to CD" with the test recorder (an image file as libburn's stdio: drive): what was staged is
// written as a data disc named after the export's folder.
TEST(ExportTarget, StagedFilesAreBurnt)
{
    CTempFolder folder;
    CScopedEnv cache("XDG_CACHE_HOME", folder.Path("cache").c_str());
    // The machine's own drives play no part: the kernel's table is one without a writer.
    CDiscStaging::SetDriveTablePath(folder.Put("cdrom-info", "drive name:\nCan write CD-R:\n").c_str());
    const std::string image = folder.Path("disc.iso");
    SetRecorderTestDrive(image);
    ResetDiscRecorder();
    const std::string source = folder.Put("a.jpg", std::string(5000, 'x'));
    {
        CDiscStaging staging;
        ASSERT_TRUE(staging.CanBurn());
        ASSERT_TRUE(staging.CopyFile(source, "Holiday/a.jpg"));
        ASSERT_TRUE(staging.CopyFile(source, "Holiday/a.jpg"));
        EXPECT_TRUE(staging.Burn());
    }
    SetRecorderTestDrive("");
    ResetDiscRecorder();
    const std::string listing = RunCommand("xorriso -indev " + ShellQuote(image) + " -find / -type f 2>/dev/null");
    EXPECT_EQ(listing, "'/Holiday/a.jpg'\n'/Holiday/a_1.jpg'\n");
    EXPECT_NE(RunCommand("xorriso -indev " + ShellQuote(image) + " -pvd_info 2>&1").find("'HOLIDAY'"),
              std::string::npos);
    CDiscStaging without;
    EXPECT_FALSE(without.CanBurn()) << "no recorder: nothing to burn with";
    CDiscStaging::SetDriveTablePath(nullptr);
}

// The recorder is named as its maker names it: vendor and model from the system's identity of the
// drive (padded as SCSI pads them), its device name when it gives none, and the image recorder for
// the test drive.
TEST(ExportTarget, RecorderGoesByItsProductName)
{
    CTempFolder folder;
    CScopedEnv cache("XDG_CACHE_HOME", folder.Path("cache").c_str());
    CDiscStaging::SetDriveInfoFolder(folder.Path("block").c_str());
    for (const char* drive : {"sr0", "sr1", "sr2"})
        std::filesystem::create_directories(folder.Path(std::string("block/") + drive + "/device"));
    folder.Put("block/sr0/device/vendor", "HL-DT-ST\n");
    folder.Put("block/sr0/device/model", "DVDRAM GH24NSD1 \n");
    folder.Put("block/sr2/device/model", "  BD-RE  BH16NS40\n");
    struct SCase
    {
        const char* table;
        const char* testDrive;
        const char* name;
    } cases[] = {
        {"drive name:\t\tsr0\nCan write CD-R:\t\t1\n", "", "HL-DT-ST DVDRAM GH24NSD1"},
        {"drive name:\t\tsr2\nCan write CD-R:\t\t1\n", "", "BD-RE  BH16NS40"},
        {"drive name:\t\tsr1\nCan write CD-R:\t\t1\n", "", "Disc recorder sr1"},
        {"drive name:\nCan write CD-R:\n", "/tmp/disc.iso", "Image file recorder"},
        {"drive name:\nCan write CD-R:\n", "", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDiscStaging::SetDriveTablePath(folder.Put("cdrom-info", c.table).c_str());
        SetRecorderTestDrive(c.testDrive);
        CDiscStaging staging;
        EXPECT_EQ(staging.RecorderName(), c.name);
    }
    SetRecorderTestDrive("");
    CDiscStaging::SetDriveInfoFolder(nullptr);
    CDiscStaging::SetDriveTablePath(nullptr);
}

// A data disc that cannot be written says why instead of failing silently.
TEST(ExportTarget, FailedDataDiscSaysWhy)
{
    CTempFolder folder;
    CScopedEnv cache("XDG_CACHE_HOME", folder.Path("cache").c_str());
    CDiscStaging::SetDriveTablePath(folder.Put("cdrom-info", "drive name:\nCan write CD-R:\n").c_str());
    SetRecorderTestDrive(folder.Path("no such folder/disc.iso"));
    ResetDiscRecorder();
    {
        CDiscStaging staging;
        ASSERT_TRUE(staging.CopyFile(folder.Put("a.jpg", std::string(5000, 'x')), "Holiday/a.jpg"));
        ASSERT_TRUE(staging.CanBurn());
        EXPECT_FALSE(staging.Burn());
        EXPECT_FALSE(staging.FailureText().empty());
    }
    SetRecorderTestDrive("");
    ResetDiscRecorder();
    CDiscStaging::SetDriveTablePath(nullptr);
}
