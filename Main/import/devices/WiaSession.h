#pragma once

// The program's camera client (libgphoto2): lists the cameras with their number of pictures,
// fetches a camera's first picture as the preview, and downloads all its pictures into a target
// folder on a thread of its own, reporting every file as it arrives. The device manager keeps one
// session on the UI thread for listing and previews; every transfer opens the camera anew on its
// own thread.

#include "Main/import/devices/DeviceEvents.h"
#include "Main/import/devices/DeviceRecord.h"
#include "Main/import/devices/DeviceSession.h"
#include "Platform/base/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

// What the download thread is given.
struct SCameraTransfer
{
    ITransferHost* host = nullptr;
    std::string deviceId;
    std::shared_ptr<ITransferEvents> events; // none: the files are reported to nobody
    std::string targetFolder;
    int includeFirst = 1;
    int deleteFromDevice = 0;
};

class CWiaSession final : public IDeviceSession
{
public:
    Acquisition::eSourceKind Kind() const override { return Acquisition::eSourceKind::Camera; }
    SDeviceCapabilities Capabilities() const override { return {}; }
    // One record per camera, named by its model (its port added when two share a model).
    HRESULT ListDevices(std::vector<DeviceRecord>* out) override;
    // The camera's first picture fetched into the temporary folder; S_OK without a preview for a
    // camera without pictures.
    HRESULT OpenDevice(ITransferHost& host, const DeviceRecord& record) override;
    bool TransfersOnItsOwnThread() const override { return true; }
    // Download of the order's camera; any thread, as the session keeps nothing of a transfer.
    HRESULT Transfer(ITransferHost& host, const STransferOrder& order) override;
    // A camera by its id or its port.
    bool FindDeviceName(const std::string& source, std::string* name) override;
    // A camera given by its port alone (a plug-in event) is found among the detected ones.
    bool RecordForSource(const std::string& source, DeviceRecord* record) override;
    // The download (on the transfer thread): every file in the camera's order into the target
    // folder under a free name; each one checked, then deleted from the camera when asked and no
    // failure came before, then reported as arrived. Ends with TransferEnded(number downloaded,
    // Camera), whatever happened. The number downloaded.
    static int Download(const SCameraTransfer& transfer);
    // The camera held by another program: the user is told how to release it.
    static std::string BusyAdvice();
};
