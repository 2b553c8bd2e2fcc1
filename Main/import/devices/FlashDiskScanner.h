#pragma once

// USB flash disks (sticks, card readers, cameras that show themselves as drives) as acquisition
// devices: the mounted removable USB drives, the picture and video files on each, the first file
// copied to the temporary folder as the device's preview, and all of them copied or moved into a
// target folder, each file reported as it arrives. Runs on the UI thread; the copy keeps the
// window's messages flowing between files.

#include "Main/import/devices/DeviceEvents.h"
#include "Main/import/devices/DeviceRecord.h"
#include "Main/import/devices/DeviceSession.h"
#include "Platform/base/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class CFlashDiskScanner final : public IDeviceSession
{
public:
    CFlashDiskScanner();

    Acquisition::eSourceKind Kind() const override { return Acquisition::eSourceKind::FlashDisk; }
    SDeviceCapabilities Capabilities() const override { return {.readThroughFolder = true}; }
    // The drive records, each named "<mount point>/(FLASHDISK)" and counting its supported files.
    HRESULT ListDevices(std::vector<DeviceRecord>* out) override;
    // Appends the supported files below the folder, depth first, in name order (links below the
    // folder are not followed).
    void CollectFiles(const std::string& folder, std::vector<std::string>* files) const;
    // The drive's first file copied to the temporary folder; E_FAIL for a drive without files.
    HRESULT OpenDevice(ITransferHost& host, const DeviceRecord& record) override;
    bool TransfersOnItsOwnThread() const override { return false; }
    // CopyFiles, moving with the order's deleteFromDevice.
    HRESULT Transfer(ITransferHost& host, const STransferOrder& order) override;
    // A drive by its mount point (trailing slashes aside, ASCII case ignored).
    bool FindDeviceName(const std::string& source, std::string* name) override;
    bool RecordForSource(const std::string& source, DeviceRecord* record) override;
    // Copies (or, with move, moves) every supported file into the target folder. When the preview
    // went ahead, the file it came from is not copied again; with move it leaves the drive only
    // once the preview was handed on. A file leaves the drive only after its copy was checked, and
    // none after the first failure. Each copy is reported to `events` (when given) as arrived; ends
    // with TransferEnded(number of files, FlashDisk), also after a stop.
    HRESULT CopyFiles(ITransferHost& host, ITransferEvents* events, const DeviceRecord& record,
                      const std::string& targetFolder, int move, bool previewWentAhead = true);

    // The picture and video formats of the program's format table (MediaFormats.h), ".DAT" aside.
    static bool IsSupportedFile(const std::string& name);
    // The mount point of a drive record.
    static std::string DriveFolder(const DeviceRecord& record) { return record.deviceId; }
    // Tests: the mount points answered instead of the system's USB flash disks.
    void SetMountLister(std::function<std::vector<std::string>()> lister) { m_mounts = std::move(lister); }
    // Between files: handles the window's waiting messages (the progress popup's cancel).
    void SetPump(std::function<void()> pump) { m_pump = std::move(pump); }

private:
    std::function<std::vector<std::string>()> m_mounts;
    std::function<void()> m_pump;
};
