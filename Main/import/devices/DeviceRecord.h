#pragma once

// One acquisition device as the device list shows it, and one file a transfer delivered.

#include "Main/import/devices/SourceKind.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

struct DeviceRecord
{
    char name[100] = {}; // the name shown; cut to the field, never mid-character
    Acquisition::eSourceKind kind = Acquisition::eSourceKind::None;
    int pictureCount = 0;
    std::string deviceId; // camera: "model\nport"; scanner: the SANE device; flash disk: its mount point

    void SetName(std::string_view text)
    {
        std::size_t n = std::min(text.size(), sizeof name - 1);
        // A UTF-8 sequence cut in two is dropped whole.
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(name, text.data(), n);
        name[n] = '\0';
    }
};

// One file a transfer delivered.
struct AcquiredFileRecord
{
    std::string path; // the file in the target folder
    int seq = 0;      // 0 for the first file of a transfer, then 1, 2...
    int total = 0;    // the device's item count; 0 for a scanner
};
