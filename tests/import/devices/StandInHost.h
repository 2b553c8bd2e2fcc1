#pragma once

// A transfer host in place of the device manager: it lets a transfer go on for a number of files,
// lets files leave the device or not, and keeps the failures; a session that reached past the
// host to the manager would not run against it.

#include "Main/import/devices/DeviceEvents.h"

#include <climits>
#include <string>
#include <vector>

class CStandInHost final : public ITransferHost
{
public:
    // Asked once before each file.
    bool WaitWhilePaused() override { return ++asked <= goesOnFor; }
    void ReportFailure(const std::string& reason) override { failures.push_back(reason); }
    bool MayDelete() const override { return mayDelete; }
    SDevicePreview& Preview() override { return preview; }

    SDevicePreview preview;
    int goesOnFor = INT_MAX; // then the user stopped the transfer
    int asked = 0;
    bool mayDelete = true;
    std::vector<std::string> failures;
};
