#pragma once

// The devices a test may meet, and no others: of libgphoto2's drivers only the folder camera
// ("Directory Browse") over the "disk:" port, and of SANE's backends only "test". Real cameras and
// scanners of the machine stay out of reach, and so do the drivers' own lifetime allocations.
// Call before the first camera or scanner is asked for (SANE reads its configuration once).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

inline void UseTestDevices()
{
    static const bool once = [] {
        namespace fs = std::filesystem;
        const fs::path root = fs::temp_directory_path() / ("tavelor-test-devices-" + std::to_string(::getpid()));
        std::error_code error;
        fs::create_directories(root / "camlibs", error);
        fs::create_directories(root / "iolibs", error);
        fs::create_directories(root / "sane", error);
        fs::create_symlink(fs::path(TAVELOR_GPHOTO_CAMLIBS) / "directory.so", root / "camlibs/directory.so", error);
        fs::create_symlink(fs::path(TAVELOR_GPHOTO_IOLIBS) / "disk.so", root / "iolibs/disk.so", error);
        std::ofstream(root / "sane/dll.conf") << "test\n";
        ::setenv("CAMLIBS", (root / "camlibs").c_str(), 1);
        ::setenv("IOLIBS", (root / "iolibs").c_str(), 1);
        ::setenv("SANE_CONFIG_DIR", (root / "sane").c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("tavelor-test-devices-" + std::to_string(::getpid())),
                                        ignored);
        });
        return true;
    }();
    (void)once;
}
