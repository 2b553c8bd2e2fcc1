// The device imports as the program runs them, one process each (bench/device_import.sh times them
// against gphoto2, cp -r and scanimage):
//   bench_device_import camera FOLDER TARGET   every picture of libgphoto2's "Directory Browse"
//                                              camera over FOLDER downloaded into TARGET (checked copies)
//   bench_device_import flash MOUNT TARGET     every picture below MOUNT, taken as a USB stick, copied
//                                              into TARGET (checked copies)
//   bench_device_import scan TARGET DPI        one colour page of SANE's test scanner ("Color
//                                              pattern", its whole 200 x 200 mm bed) saved as
//                                              TARGET/Image0.jpg
// Prints the number of files written; exits 1 when a device was missing or a file failed.

#include "Main/import/devices/DeviceManager.h"
#include "Main/import/devices/FlashDiskScanner.h"
#include "Main/import/devices/TwainBackend.h"
#include "Main/import/devices/WiaSession.h"
#include "Platform/devices/GPhotoCamera.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Camera(const std::string& folder, const std::string& target)
{
    CDeviceManager manager;
    SCameraTransfer transfer{&manager, CameraId({"Directory Browse", "disk:" + folder}), nullptr, target, 1, 0};
    const int files = CWiaSession::Download(transfer);
    std::printf("%d\n", files);
    return files > 0 && manager.TakeFailures().empty() ? 0 : 1;
}

int Flash(const std::string& mount, const std::string& target)
{
    CDeviceManager manager;
    CFlashDiskScanner& scanner = manager.Flash();
    scanner.SetMountLister([mount] { return std::vector<std::string>{mount}; });
    std::vector<DeviceRecord> drives;
    if (scanner.ListDevices(&drives) != S_OK || drives.empty())
        return 1;
    if (scanner.CopyFiles(manager, nullptr, drives[0], target, 0) != S_OK)
        return 1;
    std::printf("%d\n", drives[0].pictureCount);
    return manager.TakeFailures().empty() ? 0 : 1;
}

int Scan(const std::string& target, int dpi)
{
    CDeviceManager manager;
    std::vector<DeviceRecord> scanners;
    if (manager.Twain().ListDevices(&scanners) != S_OK || scanners.empty())
        return 1;
    SScanSettings settings;
    settings.resolution = dpi;
    settings.mode = "Color";
    // The test scanner's bed: A4's width nearly, two thirds of its height.
    settings.width = 200;
    settings.height = 200;
    settings.extra = {{"test-picture", "Color pattern"}};
    std::string error;
    const int pages = manager.Twain().Acquire(scanners[0], target, settings, nullptr, &error);
    if (pages != 1)
        std::fprintf(stderr, "%s\n", error.c_str());
    std::printf("%d\n", pages);
    return pages == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "camera") == 0)
        return Camera(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "flash") == 0)
        return Flash(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "scan") == 0)
        return Scan(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: bench_device_import camera FOLDER TARGET | flash MOUNT TARGET | scan TARGET DPI\n");
    return 2;
}
