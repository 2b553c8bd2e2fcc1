// USB flash disks as devices: which mounted disks count (a recorded sysfs tree of a USB stick and
// of a removable disk on another bus), the files a stick offers, and the copy and the move into a
// target folder, where nothing leaves the stick before its copy was checked. Also the checked
// copies themselves, the dated target folder names and the camera plug-in event.

#include "Main/import/DeviceManager.h"
#include "Main/import/FlashDiskScanner.h"
#include "Main/import/GetPhotosDlg.h"
#include "Main/import/VerifiedCopy.h"
#include "Platform/devices/UdevMonitor.h"
#include "Platform/devices/UsbFlashDisks.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// A stick with two A.JPG in different folders, a PNG, a movie and two files of no picture type.
struct SStick
{
    CTempFolder root;
    std::string Mount() const { return root.Path("stick"); }
    std::string Target() const { return root.Path("target"); }
    SStick()
    {
        Write(Mount() + "/DCIM/100/A.JPG", "first A");
        Write(Mount() + "/DCIM/101/A.JPG", "second A");
        Write(Mount() + "/DCIM/101/b.png", "png");
        Write(Mount() + "/MOV_1.mov", "movie");
        Write(Mount() + "/notes.txt", "text");
        Write(Mount() + "/DCIM/readme", "no extension");
    }
};

DeviceRecord StickRecord(CFlashDiskScanner& scanner, const std::string& mount)
{
    scanner.SetMountLister([mount] { return std::vector<std::string>{mount}; });
    std::vector<DeviceRecord> drives;
    scanner.ListDrives(&drives);
    return drives.empty() ? DeviceRecord{} : drives[0];
}

} // namespace

// /sys/block as udev sees it: sdb a removable disk behind a USB port, sdc a removable disk on the
// SATA bus, sdd a USB disk that is not removable. Only sdb's partition mount is a flash disk.
TEST(FlashDisks, OnlyRemovableDisksOnTheUsbBusAreListed)
{
    CTempFolder sys;
    const std::string devices = sys.Path("devices/pci0000:00");
    const struct
    {
        const char* name;
        const char* path;
        const char* removable;
    } disks[] = {
        {"sdb", "/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "1"},
        {"sdc", "/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdc", "1"},
        {"sdd", "/0000:00:14.0/usb2/2-1/2-1:1.0/host7/target7:0:0/7:0:0:0/block/sdd", "0"},
    };
    fs::create_directories(sys.Path("block"));
    for (const auto& disk : disks) {
        Write(devices + disk.path + "/removable", disk.removable);
        fs::create_symlink(devices + disk.path, sys.Path("block/") + disk.name);
    }
    EXPECT_EQ(ListUsbRemovableDisks(sys.Path("block").c_str()), std::vector<std::string>{"sdb"});
    const std::string mountinfo =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/ann/CARD rw,nosuid - vfat /dev/sdb1 rw\n"
        "41 22 8:33 / /media/ann/SATA rw - vfat /dev/sdc1 rw\n"
        "42 22 8:49 / /media/ann/DISK rw - ext4 /dev/sdd1 rw\n"
        "43 22 8:17 / /media/ann/My\\040Stick rw - vfat /dev/sdb2 rw\n";
    EXPECT_EQ(UsbFlashMountPoints(mountinfo, sys.Path("block").c_str()),
              (std::vector<std::string>{"/media/ann/CARD", "/media/ann/My Stick"}));
}

TEST(FlashDisks, ListsTheStickWithItsPictureCountAndPreview)
{
    SStick stick;
    CDeviceManager manager;
    CFlashDiskScanner& scanner = manager.Flash();
    const DeviceRecord record = StickRecord(scanner, stick.Mount());
    EXPECT_EQ(std::string(record.name), stick.Mount() + "/(FLASHDISK)");
    EXPECT_EQ(record.kind, eDeviceFlashDisk);
    EXPECT_EQ(record.pictureCount, 4) << "A.JPG twice, b.png and MOV_1.mov; not notes.txt";
    ASSERT_EQ(scanner.PreviewDrive(manager, record), S_OK);
    EXPECT_EQ(manager.itemCount.load(), 4);
    EXPECT_EQ(manager.previewSource, stick.Mount() + "/DCIM/100/A.JPG");
    EXPECT_EQ(CTempFolder::Get(manager.previewPath), "first A");
    // A stick without pictures has no preview.
    CTempFolder empty;
    Write(empty.Path("x.txt"), "x");
    EXPECT_EQ(scanner.PreviewDrive(manager, StickRecord(scanner, empty.Path())), E_FAIL);
    EXPECT_TRUE(manager.previewPath.empty());
}

// Copy: every picture arrives once, clashing names numbered, the stick untouched. Move: the stick
// keeps no picture once each copy was checked, the preview's source too after its hand-on.
TEST(FlashDisks, CopyAndMoveWithClashingNames)
{
    for (int move : {0, 1}) {
        SCOPED_TRACE(move ? "move" : "copy");
        SStick stick;
        CDeviceManager manager;
        const DeviceRecord record = StickRecord(manager.Flash(), stick.Mount());
        fs::create_directories(stick.Target());
        Write(stick.Target() + "/A.JPG", "already there");
        ASSERT_EQ(manager.Flash().CopyFiles(manager, nullptr, record, stick.Target(), move), S_OK);
        EXPECT_EQ(NamesIn(stick.Target()), (std::set<std::string>{"A.JPG", "A_1.JPG", "A_2.JPG", "b.png", "MOV_1.mov"}));
        EXPECT_EQ(CTempFolder::Get(stick.Target() + "/A.JPG"), "already there");
        EXPECT_EQ(CTempFolder::Get(stick.Target() + "/A_1.JPG"), "first A");
        EXPECT_EQ(CTempFolder::Get(stick.Target() + "/A_2.JPG"), "second A");
        EXPECT_TRUE(manager.TakeFailures().empty());
        if (move)
            EXPECT_EQ(NamesIn(stick.Mount()), (std::set<std::string>{"notes.txt", "DCIM/readme"}));
        else
            EXPECT_EQ(NamesIn(stick.Mount()).size(), 6u);
    }
    // The preview's source leaves only after the hand-on, and is not copied twice.
    SStick stick;
    CDeviceManager manager;
    const DeviceRecord record = StickRecord(manager.Flash(), stick.Mount());
    ASSERT_EQ(manager.OpenDevice(nullptr, record), S_OK);
    fs::create_directories(stick.Target());
    ASSERT_TRUE(MoveFileVerified(manager.previewPath, stick.Target() + "/A.JPG", nullptr));
    manager.previewHandedOn = true;
    ASSERT_EQ(manager.Flash().CopyFiles(manager, nullptr, record, stick.Target(), 1), S_OK);
    EXPECT_EQ(NamesIn(stick.Target()), (std::set<std::string>{"A.JPG", "A_1.JPG", "b.png", "MOV_1.mov"}));
    EXPECT_FALSE(fs::exists(stick.Mount() + "/DCIM/100/A.JPG"));
}

// A target that cannot take the files: nothing leaves the stick, each failure is named.
TEST(FlashDisks, MoveIntoAnUnwritableTargetDeletesNothing)
{
    SStick stick;
    CDeviceManager manager;
    const DeviceRecord record = StickRecord(manager.Flash(), stick.Mount());
    // A file where the folder should be: every create fails, for root too.
    Write(stick.Target(), "a file");
    ASSERT_EQ(manager.Flash().CopyFiles(manager, nullptr, record, stick.Target() + "/sub", 1), S_OK);
    EXPECT_EQ(NamesIn(stick.Mount()).size(), 6u);
    EXPECT_EQ(manager.TakeFailures().size(), 4u);
    EXPECT_FALSE(manager.MayDelete());
}

TEST(VerifiedCopies, NeverReplaceAndRemoveWhatFailed)
{
    CTempFolder folder;
    Write(folder.Path("a.jpg"), "one");
    EXPECT_EQ(UniqueTargetName(folder.Path(), "a.jpg"), folder.Path("a_1.jpg"));
    EXPECT_EQ(UniqueTargetName(folder.Path(), "b.jpg"), folder.Path("b.jpg"));
    EXPECT_EQ(UniqueTargetName(folder.Path() + "/", "noext"), folder.Path("noext"));
    // Names from a device never reach outside the folder.
    for (const auto& [given, safe] : std::vector<std::pair<std::string, std::string>>{
             {"../../etc/x.jpg", "x.jpg"}, {"..", "picture"}, {"", "picture"}, {"a\nb.jpg", "a_b.jpg"}, {"dir/", "picture"}})
        EXPECT_EQ(SafeFileName(given), safe) << given;
    std::string error;
    EXPECT_FALSE(WriteFileVerified(folder.Path("a.jpg"), "two", &error)) << "an existing file stays";
    EXPECT_EQ(CTempFolder::Get(folder.Path("a.jpg")), "one");
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_TRUE(WriteFileVerified(folder.Path("c.jpg"), std::string(3 << 20, 'x'), &error));
    EXPECT_EQ(fs::file_size(folder.Path("c.jpg")), 3u << 20);
    EXPECT_TRUE(CopyFileVerified(folder.Path("c.jpg"), folder.Path("d.jpg"), &error));
    EXPECT_EQ(CTempFolder::Get(folder.Path("d.jpg")), CTempFolder::Get(folder.Path("c.jpg")));
    EXPECT_FALSE(CopyFileVerified(folder.Path("missing"), folder.Path("e.jpg"), &error));
    EXPECT_FALSE(fs::exists(folder.Path("e.jpg")));
    EXPECT_FALSE(MoveFileVerified(folder.Path("c.jpg"), folder.Path("d.jpg"), &error)) << "the target exists";
    EXPECT_TRUE(fs::exists(folder.Path("c.jpg")));
    EXPECT_TRUE(MoveFileVerified(folder.Path("c.jpg"), folder.Path("f.jpg"), &error));
    EXPECT_FALSE(fs::exists(folder.Path("c.jpg")));
}

// The copies made in the kernel, on the same file system and from an anonymous file in memory (as
// a camera's picture waits before it is deleted, which the kernel's copy cannot join to a disk
// file), hold every byte of sources larger than one chunk, and of an empty one.
TEST(VerifiedCopies, KernelCopiesKeepEveryByte)
{
    CTempFolder folder;
    std::mt19937 random(7);
    std::string bytes((5 << 20) + 123, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    for (const std::string& content : {bytes, std::string()}) {
        SCOPED_TRACE(content.size());
        const std::string source = folder.Path("source" + std::to_string(content.size()));
        Write(source, content);
        const int memory = ::memfd_create("picture", MFD_CLOEXEC);
        ASSERT_GE(memory, 0);
        ASSERT_EQ(::write(memory, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        for (bool verify : {false, true}) {
            const std::string tag = std::to_string(content.size()) + (verify ? "v" : "c");
            std::string error;
            EXPECT_TRUE(verify ? CopyFileVerified(source, folder.Path("copy" + tag), &error)
                               : CopyFileChecked(source, folder.Path("copy" + tag), &error))
                << error;
            EXPECT_TRUE(CopyOpenFile(memory, "camera", folder.Path("memory" + tag), verify, &error)) << error;
            EXPECT_TRUE(CTempFolder::Get(folder.Path("copy" + tag)) == content);
            EXPECT_TRUE(CTempFolder::Get(folder.Path("memory" + tag)) == content);
            EXPECT_FALSE(CopyFileChecked(source, folder.Path("copy" + tag), &error)) << "an existing copy stays";
        }
        ::close(memory);
    }
}

TEST(GetPhotosNames, DatedTargetFolders)
{
    const std::set<std::string> existing = {"/p/Dravisk Captures/2006-05-01_Party(2)",
                                            "/p/Dravisk Captures/2006-05-01_Party(2)2", "/2006-05-01",
                                            "/p/Dravisk Captures/2006-05-01"};
    auto exists = [&](const std::string& path) { return existing.count(path) > 0; };
    const struct
    {
        const char* folder;
        const char* label;
        const char* expected;
    } cases[] = {
        {"/p/Dravisk Captures", "Party(2)", "/p/Dravisk Captures/2006-05-01_Party(2)3"},
        {"/p/Dravisk Captures/", "Trip", "/p/Dravisk Captures/2006-05-01_Trip"},
        {"/p/Dravisk Captures", "", "/p/Dravisk Captures/2006-05-012"},
        {"/", "", "/2006-05-012"},
        {"/", "Zoo", "/2006-05-01_Zoo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeTargetFolderName(c.folder, 2006, 5, 1, c.label, exists), c.expected) << c.folder << c.label;
    // The name is cut to 255 bytes.
    EXPECT_EQ(MakeTargetFolderName("/" + std::string(300, 'a'), 2006, 5, 1, "x", nullptr).size(), 255u);
    const std::set<std::string> tags = {"Party", "Party(2)"};
    auto tagged = [&](const std::string& name) { return tags.count(name) > 0; };
    EXPECT_EQ(MakeUniqueLabelText("Party", tagged), "Party(3)");
    EXPECT_EQ(MakeUniqueLabelText("Zoo", tagged), "Zoo");
    EXPECT_EQ(MakeUniqueLabelText("", tagged), "");
}

TEST(GetPhotosNames, LongTargetPathsKeepTheirLastFolder)
{
    auto within = [](std::size_t most) { return [most](const std::string& text) { return text.size() <= most; }; };
    EXPECT_EQ(ShortenPath("/home/ann/Pictures/2006-05-01_Party", within(40)), "/home/ann/Pictures/2006-05-01_Party");
    EXPECT_EQ(ShortenPath("/home/ann/Pictures/Dravisk Captures/2006-05-01_Party", within(30)),
              "/home/ann/.../2006-05-01_Party");
    EXPECT_EQ(ShortenPath("/home/ann/2006-05-01_Party", within(12)), "...-01_Party");
}

TEST(DeviceRecords, NamesAreBoundedByTheirField)
{
    DeviceRecord record;
    record.SetName(std::string(98, 'x') + "\xC3\xA9" + "tail");
    EXPECT_EQ(std::string(record.name), std::string(98, 'x')) << "the cut character is dropped whole";
    record.SetName("Canon");
    EXPECT_EQ(std::string(record.name), "Canon");
}

TEST(CameraPlugIn, UeventOfACameraGivesItsPort)
{
    const struct
    {
        std::map<std::string, std::string> properties;
        const char* port;
    } cases[] = {
        {{{"ACTION", "add"}, {"ID_GPHOTO2", "1"}, {"BUSNUM", "001"}, {"DEVNUM", "004"}}, "usb:001,004"},
        {{{"ACTION", "remove"}, {"ID_GPHOTO2", "1"}, {"BUSNUM", "001"}, {"DEVNUM", "004"}}, ""},
        {{{"ACTION", "add"}, {"BUSNUM", "001"}, {"DEVNUM", "004"}}, ""},
        {{{"ACTION", "add"}, {"ID_GPHOTO2", "1"}, {"BUSNUM", "1x"}, {"DEVNUM", "4"}}, ""},
        {{{"ACTION", "add"}, {"ID_GPHOTO2", "1"}, {"DEVNUM", "4"}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CameraPortOfEvent(c.properties), c.port);
}
