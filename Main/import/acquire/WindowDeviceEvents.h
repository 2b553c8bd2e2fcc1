#pragma once

// The device reports as messages to the main window, which hands them to the acquire manager:
// a file that arrived as UM_ACQUIRE_ITEM (a heap copy of its record, which the window deletes),
// sent, so that the transfer waits until the window took the file; the end as UM_ACQUIRE_DONE
// (count, kind) and a camera plugged in as UM_IMPORT_FROM_PATH (a malloc'd copy of its port, kind
// 2), both posted. Any thread; the window may be set again while a transfer runs.

#include "Main/import/devices/DeviceEvents.h"

#include <atomic>

struct HWND__;

class CWindowDeviceEvents final : public ITransferEvents, public IDeviceArrivals
{
public:
    explicit CWindowDeviceEvents(HWND__* window = nullptr) : m_window(window) {}

    void SetWindow(HWND__* window) { m_window.store(window); }

    // False once the window is gone. Without a window every file is taken and told to nobody.
    bool FileArrived(const AcquiredFileRecord& file, int kind) override;
    void TransferEnded(int count, int kind) override;
    void CameraArrived(const std::string& port) override;

private:
    std::atomic<HWND__*> m_window;
};
