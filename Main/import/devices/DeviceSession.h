#pragma once

// One family of acquisition devices (cameras, scanners, USB flash disks) as the device manager
// drives it: list the family's devices, open one for its preview, transfer its files into a
// target folder. The family's devices are opened anew for each of these and closed before it
// returns. What the session needs of the manager comes through ITransferHost.

#include "Main/import/devices/DeviceCapabilities.h"
#include "Main/import/devices/DeviceEvents.h"
#include "Main/import/devices/DeviceRecord.h"
#include "Platform/base/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

// What a transfer is given.
struct STransferOrder
{
    DeviceRecord record;
    std::shared_ptr<ITransferEvents> events; // none: the files are reported to nobody
    std::string targetFolder;                // made before the transfer starts
    int deleteFromDevice = 0;
    int includeFirst = 1; // 0: the first file went ahead as the preview
};

class IDeviceSession
{
public:
    virtual ~IDeviceSession() = default;

    virtual Acquisition::eSourceKind Kind() const = 0;
    virtual SDeviceCapabilities Capabilities() const = 0;
    // The family's devices, the list emptied first. S_OK when the family could be listed.
    virtual HRESULT ListDevices(std::vector<DeviceRecord>* out) = 0;
    // Prepares the device's preview in the host's: the previous preview file goes, the new one and
    // the device's item count come in. The reason of a failure, when one is known, in lastError.
    virtual HRESULT OpenDevice(ITransferHost& host, const DeviceRecord& record) = 0;
    // A camera's transfer runs on a thread of its own, which the host starts; the others on the
    // thread that starts them.
    virtual bool TransfersOnItsOwnThread() const = 0;
    // Every file of the device into the target folder, each reported to the order's events as it
    // arrives, then the end, whatever happened.
    virtual HRESULT Transfer(ITransferHost& host, const STransferOrder& order) = 0;
    // The name of the listed device that a source given by text stands for; false when none does
    // (and for a family never given by text).
    virtual bool FindDeviceName(const std::string& /*source*/, std::string* /*name*/) { return false; }
    // The record of the device a source given by text stands for, for a transfer; false for a
    // family never given by text.
    virtual bool RecordForSource(const std::string& /*source*/, DeviceRecord* /*record*/) { return false; }
};
