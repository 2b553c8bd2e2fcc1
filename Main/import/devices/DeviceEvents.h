#pragma once

// What the device back-ends report while they work: each file a transfer delivered and the end of
// the transfer, and a camera plugged in. The receiver (the main window's side of the import)
// implements them; the back-ends know nothing of windows. Also what a back-end needs of the one
// that runs its transfers: the transfer host.

#include "Main/import/devices/DevicePreview.h"
#include "Main/import/devices/DeviceRecord.h"

#include <string>

// The reports of one transfer. A camera reports on its transfer thread, a scanner and a flash
// disk on the thread that started the transfer.
class ITransferEvents
{
public:
    // The file is in the target folder, checked. Returns once the receiver took it; false when
    // nobody receives files any more, and the transfer stops there.
    virtual bool FileArrived(const AcquiredFileRecord& file, Acquisition::eSourceKind kind) = 0;
    // The transfer ended, whatever happened, with the count of its kind: a camera's files
    // downloaded, a flash disk's files found, 0 for a scanner.
    virtual void TransferEnded(int count, Acquisition::eSourceKind kind) = 0;

protected:
    ~ITransferEvents() = default;
};

// Cameras plugged in while the program runs; called on the device watcher's thread.
class IDeviceArrivals
{
public:
    // The camera's port ("usb:001,004").
    virtual void CameraArrived(const std::string& port) = 0;

protected:
    ~IDeviceArrivals() = default;
};

// What a back-end needs of the one that runs its transfers (the device manager): the user's pause
// and stop, the failures, after the first of which nothing more leaves the device, and the chosen
// device's preview. Any thread; the preview's texts change only while no transfer runs.
class ITransferHost
{
public:
    // Waits while paused; true to go on, false once stopped.
    virtual bool WaitWhilePaused() = 0;
    // Deleting from a device stops for the rest of the transfer at the first failure.
    virtual void ReportFailure(const std::string& reason) = 0;
    virtual bool MayDelete() const = 0;
    virtual SDevicePreview& Preview() = 0;

protected:
    ~ITransferHost() = default;
};
