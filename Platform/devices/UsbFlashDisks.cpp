/*
 * Finds where removable disks attached over USB are mounted. The removable disks are narrowed to
 * those on a USB bus, then matched against the mount table.
 */
#include "Platform/devices/UsbFlashDisks.h"

#include "Platform/devices/RemovableMounts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

std::vector<std::string> ListUsbRemovableDisks(const char* sysBlock)
{
    std::vector<std::string> usb;
    if (!sysBlock)
        return usb;
    for (const std::string& disk : ListRemovableDisks(sysBlock)) {
        std::error_code error;
        // The disk's entry is a link; resolved, its path names the buses it hangs on. One through
        // ".../usb1/1-2/.../block/sdb" has a part starting with "usb" and is taken.
        const std::filesystem::path device = std::filesystem::canonical(std::string(sysBlock) + "/" + disk, error);
        if (error)
            continue;
        for (const auto& part : device)
            if (part.string().rfind("usb", 0) == 0) {
                usb.push_back(disk);
                break;
            }
    }
    return usb;
}

std::vector<std::string> UsbFlashMountPoints(std::string_view mountinfo, const char* sysBlock)
{
    std::vector<std::string> points;
    const std::vector<std::string> disks = ListUsbRemovableDisks(sysBlock);
    if (disks.empty())
        return points;
    // Only the mount point is used, so no label folder is given. A point mounted over twice is
    // listed once.
    for (const SRemovableMount& mount : ParseRemovableMounts(mountinfo, disks, nullptr))
        if (std::find(points.begin(), points.end(), mount.mountPoint) == points.end())
            points.push_back(mount.mountPoint);
    return points;
}

std::vector<std::string> ListUsbFlashMounts()
{
    // An unreadable table leaves the text empty.
    std::ifstream table("/proc/self/mountinfo");
    std::ostringstream text;
    text << table.rdbuf();
    return UsbFlashMountPoints(text.str(), "/sys/block");
}
