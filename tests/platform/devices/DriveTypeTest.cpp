#include "Platform/base/DriveType.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A mount table in the kernel's form: id, parent, device, root, mount point, options, optional
// fields, "-", type, source, super options.
constexpr char kMounts[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:5 / /tmp rw - tmpfs tmpfs rw\n"
    "24 22 11:0 / /media/ann/Holiday\\040Disc ro - iso9660 /dev/sr0 ro\n"
    "25 22 8:17 / /media/ann/STICK rw - vfat /dev/sdb1 rw\n"
    "26 22 0:50 / /net/share rw - nfs4 server:/share rw\n"
    "27 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
    "28 27 0:51 / /home/ann/remote rw - fuse.sshfs ann@host: rw\n"
    "29 22 8:33 / /tmp rw - ext4 /dev/sdc1 rw\n"
    "garbage line\n";

} // namespace

// The longest mount point above the path decides; a later mount on the same point hides the
// earlier one; a disc, a removable disk, a network share and a memory file system are told apart.
TEST(DriveType, MountsDecide)
{
    CTempFolder sys;
    // Block devices by number link to partitions inside their disks: sda is fixed, sdb removable.
    std::filesystem::create_directories(sys.Path("block/sdb/sdb1"));
    std::filesystem::create_directories(sys.Path("block/sda/sda2"));
    sys.Put("block/sdb/removable", "1\n");
    sys.Put("block/sda/removable", "0\n");
    std::filesystem::create_directories(sys.Path("dev"));
    std::filesystem::create_directory_symlink(sys.Path("block/sdb/sdb1"), sys.Path("dev/8:17"));
    std::filesystem::create_directory_symlink(sys.Path("block/sda/sda2"), sys.Path("dev/8:2"));
    std::string devices = sys.Path("dev");
    struct
    {
        const char* path;
        unsigned kind;
    } cases[] = {
        {"/usr/lib/x", DRIVE_FIXED},
        {"/media/ann/Holiday Disc/Media.hmd", DRIVE_CDROM},
        {"/media/ann/Holiday Disc", DRIVE_CDROM},
        {"/media/ann/Holiday Discs/x", DRIVE_FIXED},
        {"/media/ann/STICK/DCIM/a.jpg", DRIVE_REMOVABLE},
        {"/net/share/a", DRIVE_REMOTE},
        {"/home/ann/Pictures", DRIVE_FIXED},
        {"/home/ann/remote/a", DRIVE_REMOTE},
        {"/tmp/x", DRIVE_FIXED},
        {"relative/path", DRIVE_NO_ROOT_DIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetDriveTypeFromMounts(c.path, kMounts, devices.c_str()), c.kind);
    }
    EXPECT_EQ(GetDriveTypeFromMounts("/x", "", devices.c_str()), DRIVE_UNKNOWN);
}

// On this machine: an existing folder and a file still to be made in it are on a drive. A plain
// chroot or some containers have no mount above the folder; there is nothing to read then.
TEST(DriveType, LiveSystem)
{
    CTempFolder dir;
    std::string mounts;
    SMountEntry mount;
    const std::string resolved = std::filesystem::canonical(dir.Path()).string();
    if (!ReadMountTable(mounts) || !FindMountOf(resolved.c_str(), mounts, &mount))
        GTEST_SKIP() << "no mount of this system holds " << resolved;
    unsigned kind = GetDriveTypeA(dir.Path().c_str());
    EXPECT_GE(kind, DRIVE_REMOVABLE);
    EXPECT_EQ(GetDriveTypeA(dir.Path("new/Media.hmd").c_str()), kind);
    EXPECT_EQ(GetDriveTypeA(""), DRIVE_NO_ROOT_DIR);
}

// The fixed drives: disk file systems that are fixed by the rule above, in table order, each once;
// not the kernel's own file systems, packaged images, discs, removable disks, shares or memory.
TEST(DriveType, FixedDriveRoots)
{
    CTempFolder sys;
    std::filesystem::create_directories(sys.Path("block/sdb/sdb1"));
    sys.Put("block/sdb/removable", "1\n");
    std::filesystem::create_directories(sys.Path("dev"));
    std::filesystem::create_directory_symlink(sys.Path("block/sdb/sdb1"), sys.Path("dev/8:17"));
    const std::string table = std::string(kMounts) +
                              "30 22 0:21 / /proc rw - proc proc rw\n"
                              "31 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                              "32 22 0:40 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                              "33 22 8:1 /data /srv/data rw - ext4 /dev/sda1 rw\n"
                              "34 22 8:2 / /home rw - ext4 /dev/sda2 rw\n";
    EXPECT_EQ(GetFixedDriveRootsFromMounts(table, sys.Path("dev").c_str()),
              (std::vector<std::string>{"/", "/home", "/tmp", "/srv/data"}));
    EXPECT_TRUE(GetFixedDriveRootsFromMounts("", nullptr).empty());
    for (const std::string& root : GetFixedDriveRoots())
        EXPECT_TRUE(std::filesystem::is_directory(root)) << root;
}
