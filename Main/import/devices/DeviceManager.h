#pragma once

// The program's one entry to cameras, scanners and USB flash disks: it lists the devices of the
// three families in one list, prepares a chosen device's preview (its first picture and its
// number of pictures), starts the transfer of its pictures into a target folder, and carries the
// transfer state word by which the UI thread pauses or stops a running transfer. It also watches
// for cameras plugged in while the program runs, so that plugging one in starts the camera
// import. Each family is driven through its session (DeviceSession.h), to which the manager is
// the transfer host; transfers and plug-ins are reported through the interfaces of DeviceEvents.h.
// Kept by the application object for the whole run; UI thread, except where said.

#include "Main/import/devices/DeviceCapabilities.h"
#include "Main/import/devices/DeviceEvents.h"
#include "Main/import/devices/DeviceRecord.h"
#include "Platform/base/WinTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CWiaSession;
class CTwainBackend;
class CFlashDiskScanner;
class CUdevMonitor;
class IDeviceSession;

// The transfer state word.
enum eTransferState : int
{
    eTransferRun = 0,
    eTransferStop = 1,
    eTransferPause = 2,
};

// The preview the sessions prepare is the manager's own.
class CDeviceManager final : public ITransferHost, public SDevicePreview
{
public:
    CDeviceManager();
    ~CDeviceManager();
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    // Makes the three back-ends; the availability mask (a sum of source kinds) then says which
    // families can be listed (flash disks always; cameras when libgphoto2 answers; scanners when
    // SANE starts). 0.
    HRESULT Initialize();
    int Available() const { return m_available; }

    // Fills the list: flash disks and cameras, ordered by their picture count (largest first,
    // equal counts keep their order), then the scanners. E_FAIL when no family could be listed.
    HRESULT EnumerateDevices(std::vector<DeviceRecord>* list);
    // The name of the listed device that a source given by text stands for: a camera by its id (or
    // its port), a flash disk by its mount point. E_FAIL when none does.
    HRESULT FindDeviceName(std::string* name, Acquisition::eSourceKind sourceKind, const std::string& source);
    // Prepares the device's preview: PreviewPath and ItemCount. The reason of a failure, when one is
    // known, in LastError.
    HRESULT OpenDevice(const DeviceRecord& record);
    // What the family's devices can do; a camera's for a kind without a session.
    SDeviceCapabilities CapabilitiesOf(Acquisition::eSourceKind kind) const;
    // 1 when the drive (a flash disk's mount point) can be read now; cameras always.
    int CanAccessDrive(Acquisition::eSourceKind kind, const std::string& path);
    // Starts a transfer into the target folder (made with its parents), reported to `events`
    // (none: reported to nobody): a camera's on a thread of its own, which keeps the events as long
    // as it runs, a scanner's and a flash disk's on this thread. With includeFirst 0 the first
    // picture went ahead as the preview.
    HRESULT StartTransfer(std::shared_ptr<ITransferEvents> events, const DeviceRecord& record,
                          const std::string& targetFolder, int deleteFromDevice, int selectAll, int includeFirst);
    // As StartTransfer for a source given by text: a camera by its id, a flash disk by its mount
    // point; other kinds start nothing and answer 0.
    HRESULT StartTransferFromPath(std::shared_ptr<ITransferEvents> events, Acquisition::eSourceKind sourceKind,
                                  const std::string& source, const std::string& targetFolder, int deleteFromDevice,
                                  int selectAll, int includeFirst);

    void StopTransfer() { m_transferState.exchange(eTransferStop); }
    void PauseTransfer() { m_transferState.exchange(eTransferPause); }
    void ResumeTransfer() { m_transferState.exchange(eTransferRun); }
    // Any thread: waits while paused; true to go on, false once stopped.
    bool WaitWhilePaused() override;
    int TransferState() const { return m_transferState.load(); }
    // The camera transfer thread runs.
    bool IsTransferRunning() const { return m_transferRunning.load(); }
    // Stops a running camera transfer and joins its thread; safe when none runs.
    void EndTransferThread();

    // Watches for cameras plugged in, each told to `arrivals` (kept until the manager goes). S_OK;
    // 1 when already registered; E_FAIL without arrivals or when udev cannot be reached.
    HRESULT RegisterWiaEvents(std::shared_ptr<IDeviceArrivals> arrivals);
    int WiaEventsRegistered() const { return m_registered; }

    // Any thread. Deleting from a device stops for the rest of the transfer at the first failure.
    void ReportFailure(const std::string& reason) override;
    bool MayDelete() const override { return !m_deleteBlocked.load(); }
    // The failures of the last transfer, and their count cleared.
    std::vector<std::string> TakeFailures();
    SDevicePreview& Preview() override { return *this; }

    CWiaSession& Wia() { return *m_wia; }
    CTwainBackend& Twain() { return *m_twain; }
    CFlashDiskScanner& Flash() { return *m_flash; }

private:
    // The session of the family; null for no family.
    IDeviceSession* SessionOf(Acquisition::eSourceKind kind) const;

    std::unique_ptr<CWiaSession> m_wia;
    std::unique_ptr<CTwainBackend> m_twain;
    std::unique_ptr<CFlashDiskScanner> m_flash;
    std::shared_ptr<IDeviceArrivals> m_arrivals;
    std::unique_ptr<CUdevMonitor> m_monitor;
    std::thread m_wiaThread;
    std::atomic<int> m_transferState{eTransferRun};
    std::atomic<bool> m_transferRunning{false};
    std::atomic<bool> m_deleteBlocked{false};
    std::mutex m_failureLock;
    std::vector<std::string> m_failures;
    int m_available = 0;
    int m_registered = 0;
};
