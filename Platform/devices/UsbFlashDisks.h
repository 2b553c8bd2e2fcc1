#pragma once

// The USB flash disks the desktop mounted: removable block devices on the USB bus (a stick, a card
// reader, a camera that shows itself as a drive) and their mount points. A disk is on the USB bus
// when its device path in sysfs passes through a USB device, as udev's ID_BUS=usb says. Thread-safe.

#include <string>
#include <string_view>
#include <vector>

// The disks of the folder (/sys/block) that are removable and sit on the USB bus.
std::vector<std::string> ListUsbRemovableDisks(const char* sysBlock);

// The mount points of the mount table (/proc/self/mountinfo form) that lie on those disks, in the
// table's order, each once.
std::vector<std::string> UsbFlashMountPoints(std::string_view mountinfo, const char* sysBlock);

// The system's: /proc/self/mountinfo over /sys/block.
std::vector<std::string> ListUsbFlashMounts();
