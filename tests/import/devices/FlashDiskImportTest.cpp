// USB flash disks as devices: which mounted disks count (a recorded sysfs tree of a USB stick and
// of a removable disk on another bus), the files a stick offers, and the copy and the move into a
// target folder, where nothing leaves the stick before its copy was checked. Also the device
// records' names and the camera plug-in event.

#include "Main/import/devices/DeviceManager.h"
#include "Main/import/devices/DeviceSession.h"
#include "Main/import/devices/FlashDiskScanner.h"
#include "Main/import/devices/VerifiedCopy.h"
#include "Platform/base/Folders.h"
#include "Platform/devices/UdevMonitor.h"
#include "Platform/devices/UsbFlashDisks.h"
#include "tests/import/devices/TransferRecorder.h"
#include "tests/import/devices/StandInHost.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Acquisition::eSourceKind;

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
    scanner.ListDevices(&drives);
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
    EXPECT_EQ(record.kind, eSourceKind::FlashDisk);
    EXPECT_EQ(record.pictureCount, 4) << "A.JPG twice, b.png and MOV_1.mov; not notes.txt";
    ASSERT_EQ(scanner.OpenDevice(manager, record), S_OK);
    EXPECT_EQ(manager.itemCount.load(), 4);
    EXPECT_EQ(manager.previewSource, stick.Mount() + "/DCIM/100/A.JPG");
    EXPECT_EQ(CTempFolder::Get(manager.previewPath), "first A");
    // A stick without pictures has no preview.
    CTempFolder empty;
    Write(empty.Path("x.txt"), "x");
    EXPECT_EQ(scanner.OpenDevice(manager, StickRecord(scanner, empty.Path())), E_FAIL);
    EXPECT_TRUE(manager.previewPath.empty());
}

// A stick's files are the pictures and videos of the program's one format table, the metafiles and
// the TGA and PCX pictures included: what a folder import or a watched folder takes of them. Sound,
// ".DAT" (which many programs name their data), a Photoshop file (no picture type reads it) and
// other files stay on the stick.
TEST(FlashDisks, TakesThePicturesAndVideosOfTheFormatTable)
{
    CTempFolder root;
    const std::string mount = root.Path("stick");
    for (const char* name : {"a.emf", "b.WMF", "c.tga", "d.pcx", "e.jpeg", "f.tif", "g.avi", "h.vob", "i.QT", "j.dat",
                             "k.mp3", "l.wav", "m.psd", "n.txt"})
        Write(mount + "/DCIM/" + name, name);
    CDeviceManager manager;
    CFlashDiskScanner& scanner = manager.Flash();
    const DeviceRecord record = StickRecord(scanner, mount);
    EXPECT_EQ(record.pictureCount, 9);
    for (const char* name : {"a.emf", "b.WMF", "c.tga", "e.jpeg", "i.QT"})
        EXPECT_TRUE(CFlashDiskScanner::IsSupportedFile(name)) << name;
    for (const char* name : {"j.dat", "j.DAT", "k.mp3", "m.psd", "n.txt", "emf"})
        EXPECT_FALSE(CFlashDiskScanner::IsSupportedFile(name)) << name;
}

// Another device chosen after the stick takes the stick's preview away whatever its family: a
// later copy of the stick (a transfer started by its mount point, with no preview of its own)
// leaves none of its pictures behind for a preview that is no longer there.
TEST(FlashDisks, ChoosingAnotherDeviceForgetsTheSticksPreview)
{
    const struct
    {
        const char* name;
        eSourceKind kind;
        const char* deviceId;
    } others[] = {
        {"a scanner", eSourceKind::Scanner, "test:99"},
        {"a camera", eSourceKind::Camera, "no such camera"},
        {"another stick", eSourceKind::FlashDisk, "/no/such/stick"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        SStick stick;
        CDeviceManager manager;
        const DeviceRecord record = StickRecord(manager.Flash(), stick.Mount());
        ASSERT_EQ(manager.OpenDevice(record), S_OK);
        const std::string preview = manager.previewPath;
        ASSERT_TRUE(fs::exists(preview));
        DeviceRecord chosen;
        chosen.kind = other.kind;
        chosen.deviceId = other.deviceId;
        EXPECT_EQ(manager.OpenDevice(chosen), E_FAIL);
        EXPECT_FALSE(fs::exists(preview)) << "the stick's preview file goes";
        EXPECT_TRUE(manager.previewPath.empty());
        EXPECT_TRUE(manager.previewSource.empty());
        EXPECT_EQ(manager.itemCount.load(), 0);
        fs::create_directories(stick.Target());
        ASSERT_EQ(manager.Flash().CopyFiles(manager, nullptr, record, stick.Target(), 0), S_OK);
        EXPECT_EQ(NamesIn(stick.Target()), (std::set<std::string>{"A.JPG", "A_1.JPG", "b.png", "MOV_1.mov"}));
        EXPECT_EQ(CTempFolder::Get(stick.Target() + "/A.JPG"), "first A");
    }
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
    ASSERT_EQ(manager.OpenDevice(record), S_OK);
    fs::create_directories(stick.Target());
    ASSERT_TRUE(MoveFileVerified(manager.previewPath, stick.Target() + "/A.JPG", nullptr));
    manager.previewHandedOn = true;
    manager.previewCopy = stick.Target() + "/A.JPG";
    ASSERT_EQ(manager.Flash().CopyFiles(manager, nullptr, record, stick.Target(), 1), S_OK);
    EXPECT_EQ(NamesIn(stick.Target()), (std::set<std::string>{"A.JPG", "A_1.JPG", "b.png", "MOV_1.mov"}));
    EXPECT_FALSE(fs::exists(stick.Mount() + "/DCIM/100/A.JPG"));
}

// The card in the reader changed between the preview and the import (same mount point, same first
// name, other bytes): that file is no preview of what was handed on, so it is copied like the
// others before it leaves; the previewed card's file is skipped and leaves as before.
TEST(FlashDisks, ASwappedCardsFirstFileIsCopiedNotTakenForThePreview)
{
    const struct
    {
        const char* name;
        const char* firstOnCard;
        std::set<std::string> target;
    } cases[] = {
        {"same card", "first A", {"A.JPG", "A_1.JPG", "b.png", "MOV_1.mov"}},
        {"card swapped", "another card's A", {"A.JPG", "A_1.JPG", "A_2.JPG", "b.png", "MOV_1.mov"}},
    };
    for (int move : {0, 1})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (move ? ", move" : ", copy"));
            SStick stick;
            CDeviceManager manager;
            const DeviceRecord record = StickRecord(manager.Flash(), stick.Mount());
            ASSERT_EQ(manager.OpenDevice(record), S_OK);
            fs::create_directories(stick.Target());
            ASSERT_TRUE(MoveFileVerified(manager.previewPath, stick.Target() + "/A.JPG", nullptr));
            manager.previewPath.clear();
            manager.previewHandedOn = true;
            manager.previewCopy = stick.Target() + "/A.JPG";
            Write(stick.Mount() + "/DCIM/100/A.JPG", c.firstOnCard);
            ASSERT_EQ(manager.Flash().CopyFiles(manager, nullptr, record, stick.Target(), move), S_OK);
            EXPECT_EQ(NamesIn(stick.Target()), c.target);
            EXPECT_EQ(CTempFolder::Get(stick.Target() + "/A.JPG"), "first A");
            if (c.target.count("A_2.JPG")) {
                EXPECT_EQ(CTempFolder::Get(stick.Target() + "/A_1.JPG"), c.firstOnCard);
            }
            EXPECT_EQ(fs::exists(stick.Mount() + "/DCIM/100/A.JPG"), !move);
            EXPECT_TRUE(manager.TakeFailures().empty());
        }
}

// The temporary folder removed under the running program (a cleaner of /tmp): the next preview
// makes it again. With no temporary folder to be had the preview fails, saying why, and its copy
// goes nowhere else. In a fresh run of the test program, whose temporary folder is still to be
// chosen.
TEST(FlashDisksDeathTest, ThePreviewOutlivesItsTemporaryFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = 0;
            const char* given = std::getenv("TMPDIR");
            const std::string before = given ? given : "";
            {
                CTempFolder temp;
                ::setenv("TMPDIR", temp.Path().c_str(), 1);
                SStick stick;
                CDeviceManager manager;
                const DeviceRecord record = StickRecord(manager.Flash(), stick.Mount());
                const std::string folder = GetTempFolder();
                failures += folder.rfind(temp.Path() + "/", 0) != 0;
                fs::remove_all(folder);
                failures += manager.OpenDevice(record) != S_OK;
                failures += manager.previewPath.rfind(folder + "/", 0) != 0;
                failures += CTempFolder::Get(manager.previewPath) != "first A";
                // A file where the folder was, which is not to be taken for it.
                fs::remove_all(folder);
                Write(folder, "a file");
                failures += manager.OpenDevice(record) != E_FAIL;
                failures += !manager.previewPath.empty() || manager.lastError.empty();
                failures += CTempFolder::Get(folder) != "a file";
            }
            // The test devices' folder goes at the exit, found by the TMPDIR it was made under.
            if (given)
                ::setenv("TMPDIR", before.c_str(), 1);
            else
                ::unsetenv("TMPDIR");
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

// A transfer started by the stick's mount point (a stick plugged in) whose preview could not go
// ahead copies the preview's file with the others; one whose preview went ahead does not.
TEST(FlashDisks, AStickByItsMountPointTakesThePreviewsFileUnlessItWentAhead)
{
    const struct
    {
        const char* name;
        int includeFirst;
        std::set<std::string> target;
        std::set<std::string> left;
    } cases[] = {
        {"preview not handed on", 1, {"A.JPG", "A_1.JPG", "b.png", "MOV_1.mov"}, {"notes.txt", "DCIM/readme"}},
        {"preview went ahead", 0, {"A.JPG", "b.png", "MOV_1.mov"}, {"notes.txt", "DCIM/readme", "DCIM/100/A.JPG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SStick stick;
        CDeviceManager manager;
        ASSERT_EQ(manager.OpenDevice(StickRecord(manager.Flash(), stick.Mount())), S_OK);
        ASSERT_EQ(manager.StartTransferFromPath(nullptr, eSourceKind::FlashDisk, stick.Mount() + "/", stick.Target(), 1,
                                                1, c.includeFirst),
                  S_OK);
        EXPECT_EQ(NamesIn(stick.Target()), c.target);
        EXPECT_EQ(CTempFolder::Get(stick.Target() + "/A.JPG"), c.includeFirst ? "first A" : "second A");
        EXPECT_EQ(NamesIn(stick.Mount()), c.left);
        EXPECT_TRUE(manager.TakeFailures().empty());
    }
}

// A source given by text (a plug-in event, the command line) is looked for in its own family only:
// a stick by its mount point, whatever its trailing slashes and ASCII case; a scanner never. Only a
// stick's folder must be readable for a transfer, and a scanner given by text starts nothing.
TEST(FlashDisks, ASourceGivenByTextIsFoundInItsFamilyOnly)
{
    SStick stick;
    CDeviceManager manager;
    const DeviceRecord record = StickRecord(manager.Flash(), stick.Mount());
    std::string upper = stick.Mount();
    for (char& c : upper)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    for (const std::string& source : {stick.Mount(), stick.Mount() + "//", upper}) {
        SCOPED_TRACE(source);
        std::string name;
        EXPECT_EQ(manager.FindDeviceName(&name, eSourceKind::FlashDisk, source), S_OK);
        EXPECT_EQ(name, record.name);
    }
    std::string name = "kept";
    EXPECT_EQ(manager.FindDeviceName(&name, eSourceKind::FlashDisk, stick.Target()), E_FAIL);
    EXPECT_EQ(manager.FindDeviceName(&name, eSourceKind::Scanner, stick.Mount()), E_FAIL);
    EXPECT_EQ(manager.FindDeviceName(&name, eSourceKind::None, stick.Mount()), E_FAIL);
    EXPECT_EQ(name, "kept");

    const std::string gone = stick.root.Path("gone");
    EXPECT_EQ(manager.CanAccessDrive(eSourceKind::FlashDisk, stick.Mount()), 1);
    EXPECT_EQ(manager.CanAccessDrive(eSourceKind::FlashDisk, gone), 0);
    for (eSourceKind kind : {eSourceKind::Camera, eSourceKind::Scanner, eSourceKind::None}) {
        EXPECT_EQ(manager.CanAccessDrive(kind, gone), 1);
        EXPECT_EQ(manager.CanAccessDrive(kind, ""), 0);
    }
    for (eSourceKind kind : {eSourceKind::Scanner, eSourceKind::None}) {
        EXPECT_EQ(manager.StartTransferFromPath(nullptr, kind, stick.Mount(), stick.Target(), 1, 1, 1), S_OK);
        EXPECT_FALSE(fs::exists(stick.Target()));
    }
    EXPECT_EQ(NamesIn(stick.Mount()).size(), 6u);
}

// What each family can do, as the acquire window asks it: a scanner has no preview, count or
// delete, asks for its settings and shows nothing as it arrives; a stick is read through its folder.
TEST(DeviceRecords, EachFamilySaysWhatItCanDo)
{
    const struct
    {
        eSourceKind kind;
        bool previewsAndCounts, deletesFromDevice, asksScanSettings, showsArrivals, readThroughFolder;
    } cases[] = {
        {eSourceKind::Camera, true, true, false, true, false},
        {eSourceKind::Scanner, false, false, true, false, false},
        {eSourceKind::FlashDisk, true, true, false, true, true},
        {eSourceKind::None, true, true, false, true, false},
    };
    CDeviceManager manager;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const SDeviceCapabilities can = manager.CapabilitiesOf(c.kind);
        EXPECT_EQ(can.previewsAndCounts, c.previewsAndCounts);
        EXPECT_EQ(can.deletesFromDevice, c.deletesFromDevice);
        EXPECT_EQ(can.asksScanSettings, c.asksScanSettings);
        EXPECT_EQ(can.showsArrivals, c.showsArrivals);
        EXPECT_EQ(can.readThroughFolder, c.readThroughFolder);
    }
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

// Each copy is reported once it is whole in the target folder, in the stick's order, numbered from
// 1 of the stick's count, and the end once after the last; a receiver that goes stops the move, and
// the files it did not reach stay on the stick.
TEST(FlashDisks, ReportsEachCopyAndTheEnd)
{
    const struct
    {
        const char* name;
        int move;
        int receiverTakes;
        std::size_t reported;
        std::size_t leftOnStick;
    } cases[] = {
        {"copy", 0, INT_MAX, 4, 6},
        {"move", 1, INT_MAX, 4, 2},
        {"move to a receiver that goes after two files", 1, 2, 2, 4},
    };
    const std::pair<const char*, const char*> copies[] = {
        {"A.JPG", "first A"}, {"A_1.JPG", "second A"}, {"b.png", "png"}, {"MOV_1.mov", "movie"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SStick stick;
        CDeviceManager manager;
        const DeviceRecord record = StickRecord(manager.Flash(), stick.Mount());
        fs::create_directories(stick.Target());
        CTransferRecorder receiver;
        receiver.takesAtMost = c.receiverTakes;
        ASSERT_EQ(manager.Flash().CopyFiles(manager, &receiver, record, stick.Target(), c.move), S_OK);
        ASSERT_EQ(receiver.arrivals.size(), c.reported);
        for (std::size_t i = 0; i < c.reported; ++i) {
            const CTransferRecorder::SArrival& arrival = receiver.arrivals[i];
            EXPECT_EQ(arrival.file.path, stick.Target() + "/" + copies[i].first);
            EXPECT_EQ(arrival.bytes, copies[i].second);
            EXPECT_EQ(arrival.file.seq, static_cast<int>(i) + 1);
            EXPECT_EQ(arrival.file.total, 4);
            EXPECT_EQ(arrival.kind, eSourceKind::FlashDisk);
        }
        EXPECT_EQ(receiver.ends, (std::vector<std::pair<int, eSourceKind>>{{4, eSourceKind::FlashDisk}}));
        EXPECT_EQ(NamesIn(stick.Mount()).size(), c.leftOnStick);
        EXPECT_EQ(NamesIn(stick.Target()).size(), c.reported);
    }
}

// The copy stands on its transfer host alone, driven as the manager drives every family: the
// host's stop ends it between files, and a host that lets nothing leave the device keeps every
// file on the stick while the copies still arrive; the end is reported either way.
TEST(FlashDisks, TheTransferAnswersToItsHost)
{
    const struct
    {
        const char* name;
        int goesOnFor;
        bool mayDelete;
        std::size_t reported;
        std::size_t leftOnStick;
    } cases[] = {
        {"stopped before the third file", 2, true, 2, 4},
        {"deleting refused", INT_MAX, false, 4, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SStick stick;
        CFlashDiskScanner scanner;
        IDeviceSession& session = scanner;
        EXPECT_FALSE(session.TransfersOnItsOwnThread());
        auto receiver = std::make_shared<CTransferRecorder>();
        STransferOrder order{StickRecord(scanner, stick.Mount()), receiver, stick.Target(), 1, 1};
        fs::create_directories(order.targetFolder);
        CStandInHost host;
        host.goesOnFor = c.goesOnFor;
        host.mayDelete = c.mayDelete;
        EXPECT_EQ(session.Transfer(host, order), S_OK);
        EXPECT_EQ(receiver->arrivals.size(), c.reported);
        EXPECT_EQ(receiver->ends, (std::vector<std::pair<int, eSourceKind>>{{4, eSourceKind::FlashDisk}}));
        EXPECT_EQ(host.preview.itemCount.load(), 4);
        EXPECT_TRUE(host.failures.empty());
        EXPECT_EQ(NamesIn(stick.Mount()).size(), c.leftOnStick);
        EXPECT_EQ(NamesIn(stick.Target()).size(), c.reported);
    }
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
