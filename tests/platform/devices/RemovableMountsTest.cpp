/*
 * Checks how removable disks are found and matched to mounts, using a made-up block folder and
 * mount table. The first test runs disk listing and table parsing separately, giving the parser
 * its own disk names; the second swaps in a ready list.
 */
#include "Platform/devices/RemovableMounts.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

TEST(RemovableMounts, OnlyMountsOfRemovableDisksAreTaken)
{
    CTempFolder folder;
    // The kernel's block folder: sdb and mmcblk0 removable, sda not.
    for (const auto& [disk, flag] : {std::pair{"sda", "0"}, {"sdb", "1"}, {"mmcblk0", "1"}, {"sdbc", "0"}}) {
        std::filesystem::create_directories(folder.Path(std::string("block/") + disk));
        // The temporary stream closes at the end of this statement, so the flag is on disk before
        // the folder is listed.
        std::ofstream(folder.Path(std::string("block/") + disk + "/removable")) << flag << "\n";
    }
    std::vector<std::string> disks = ListRemovableDisks(folder.Path("block").c_str());
    // Directory order is unspecified, so the names are sorted before comparing.
    std::sort(disks.begin(), disks.end());
    EXPECT_EQ(disks, (std::vector<std::string>{"mmcblk0", "sdb"}));

    // udev's label links: "My\x20Stick" leads to the device (here one every machine has, taken as
    // a removable disk of its own name).
    std::filesystem::create_directories(folder.Path("by-label"));
    std::filesystem::create_symlink("/dev/null", folder.Path("by-label/My\\x20Stick"));
    // Optional fields number none, one or two here, so the source has no fixed column and must be
    // found after the "-".
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/u/My\\040Stick rw,nosuid shared:2 - vfat /dev/null rw\n"
        "41 22 179:1 / /media/u/CARD rw - exfat /dev/mmcblk0p1 rw\n"
        "42 22 8:33 / /media/u/other rw - vfat /dev/sdbc1 rw\n"
        "43 22 0:5 / /proc rw - proc proc rw\n"
        "44 22 8:16 / /media/whole rw master:3 propagate_from:1 - vfat /dev/sdb rw\n"
        "broken line\n";
    // mmcblk0p1 belongs to mmcblk0 and sdb to itself, but sdbc1 must not pass as a partition of
    // sdb.
    const std::vector<SRemovableMount> mounts =
        ParseRemovableMounts(table, {"sdb", "mmcblk0", "null"}, folder.Path("by-label").c_str());
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountPoint, "/media/u/My Stick");
    EXPECT_EQ(mounts[0].label, "My Stick");
    EXPECT_EQ(mounts[1].mountPoint, "/media/u/CARD");
    EXPECT_EQ(mounts[2].mountPoint, "/media/whole");
}

TEST(RemovableMounts, TestListReplacesTheSystems)
{
    const std::vector<SRemovableMount> injected = {{"/tmp/x", "X"}};
    SetRemovableMountsForTesting(&injected);
    ASSERT_EQ(ListRemovableMounts().size(), 1u);
    EXPECT_EQ(ListRemovableMounts()[0].label, "X");
    SetRemovableMountsForTesting(nullptr);
}
