#include "Platform/base/DriveType.h"
#include "Platform/devices/VolumeLabel.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

// The mount of a path names its source device (escapes undone), so that the label can be read.
TEST(VolumeLabel, MountOfAPathNamesItsDevice)
{
    const char mounts[] = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "24 22 11:0 / /media/ann/Holiday\\040Disc ro - iso9660 /dev/sr0 ro\n"
                          "25 24 11:1 / /media/ann/Holiday\\040Disc ro - udf /dev/sr1 ro\n";
    SMountEntry entry;
    ASSERT_TRUE(FindMountOf("/media/ann/Holiday Disc/DCIM/a.jpg", mounts, &entry));
    EXPECT_EQ(entry.mountPoint, "/media/ann/Holiday Disc");
    EXPECT_EQ(entry.source, "/dev/sr1") << "a later mount on the same point hides the earlier one";
    EXPECT_EQ(entry.type, "udf");
    ASSERT_TRUE(FindMountOf("/media/ann/Holiday", mounts, &entry));
    EXPECT_EQ(entry.source, "/dev/sda1") << "a mount point holds whole path components only";
    EXPECT_FALSE(FindMountOf("relative/path", mounts, &entry));
}

// The label is read from the file system itself, here an ext2 image made by mke2fs; udev's
// by-label links are read with their escapes; an unlabelled volume and a non-volume answer empty.
TEST(VolumeLabel, ReadFromTheFileSystemAndFromLinks)
{
    CTempFolder folder;
    const std::string image = folder.Path("disc.img");
    const std::string plain = folder.Path("plain.img");
    ASSERT_EQ(std::system(("mke2fs -q -F -L 'Summer 2024' " + ShellQuote(image) + " 256 >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("mke2fs -q -F " + ShellQuote(plain) + " 256 >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(ReadVolumeLabel(image.c_str()), "Summer 2024");
    EXPECT_EQ(ReadVolumeLabel(plain.c_str()), "");
    EXPECT_EQ(ReadVolumeLabel(folder.Put("text.img", std::string(4096, 'x')).c_str()), "");
    EXPECT_EQ(ReadVolumeLabel(folder.Path("missing.img").c_str()), "");

    std::filesystem::create_directories(folder.Path("by-label"));
    std::filesystem::create_symlink(image, folder.Path("by-label/Summer\\x202024"));
    std::filesystem::create_symlink(plain, folder.Path("by-label/Other"));
    EXPECT_EQ(VolumeLabelFromLinks(folder.Path("by-label").c_str(), image.c_str()), "Summer 2024");
    EXPECT_EQ(VolumeLabelFromLinks(folder.Path("by-label").c_str(), folder.Path("text.img").c_str()), "");

}

// On this machine: a missing path has no volume, an existing folder one whose label fits the
// buffer. A plain chroot or some containers have no mount above the folder; nothing to read then.
TEST(VolumeLabel, LiveSystem)
{
    CTempFolder folder;
    char label[8];
    EXPECT_EQ(GetVolumeInformationA(folder.Path("missing").c_str(), label, sizeof label), 0);
    std::string mounts;
    SMountEntry mount;
    const std::string resolved = std::filesystem::canonical(folder.Path()).string();
    if (!ReadMountTable(mounts) || !FindMountOf(resolved.c_str(), mounts, &mount))
        GTEST_SKIP() << "no mount of this system holds " << resolved;
    EXPECT_EQ(GetVolumeInformationA(folder.Path().c_str(), label, sizeof label), 1);
    EXPECT_LT(std::strlen(label), sizeof label);
}
