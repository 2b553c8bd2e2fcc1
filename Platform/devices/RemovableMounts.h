#pragma once

// The mounted removable disks a selection can be sent to (USB sticks, card readers): the mounts
// of the mount table whose block device the kernel marks removable (/sys/block/<disk>/removable),
// each named by its volume label. Thread-safe apart from the test override.

#include <string>
#include <string_view>
#include <vector>

struct SRemovableMount
{
    std::string mountPoint; // without a final "/"
    std::string label;      // empty when the volume has none
};

// The removable mounts of a mount table in /proc/self/mountinfo form, in its order: a mount is
// taken when its source is a partition or a whole disk of one of `removableDisks` ("sdb",
// "mmcblk0"); the labels come from the links of `labelLinks` (udev's by-label folder), else from
// the device itself. Octal escapes of the table ("\040") are decoded.
std::vector<SRemovableMount> ParseRemovableMounts(std::string_view mountinfo,
                                                  const std::vector<std::string>& removableDisks,
                                                  const char* labelLinks);

// The disks of the folder (/sys/block) whose "removable" file says 1.
std::vector<std::string> ListRemovableDisks(const char* sysBlock);

// The system's removable mounts, or the list set for tests.
std::vector<SRemovableMount> ListRemovableMounts();
// Tests: the mounts answered instead of the system's (null: the system's again).
void SetRemovableMountsForTesting(const std::vector<SRemovableMount>* mounts);
