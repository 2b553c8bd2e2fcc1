#include "Main/import/devices/DeviceManager.h"

#include "Main/import/devices/FlashDiskScanner.h"
#include "Main/import/devices/TwainBackend.h"
#include "Main/import/devices/VerifiedCopy.h"
#include "Main/import/devices/WiaSession.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/PathAccess.h"
#include "Platform/devices/GPhotoCamera.h"
#include "Platform/devices/UdevMonitor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Mount points are told apart without regard to ASCII case, as the drive letters and folders they
// stand for were.
bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

CDeviceManager::CDeviceManager()
    : m_wia(std::make_unique<CWiaSession>()), m_twain(std::make_unique<CTwainBackend>()),
      m_flash(std::make_unique<CFlashDiskScanner>())
{
}

CDeviceManager::~CDeviceManager()
{
    EndTransferThread();
    if (m_monitor)
        m_monitor->Stop();
    if (!previewPath.empty() && !previewHandedOn)
        DeleteFileAt(previewPath.c_str());
}

HRESULT CDeviceManager::Initialize()
{
    m_available = eDeviceCamera | eDeviceScanner | eDeviceFlashDisk;
    return S_OK;
}

HRESULT CDeviceManager::EnumerateDevices(std::vector<DeviceRecord>* list)
{
    if (!list || m_available == 0)
        return E_FAIL;
    list->clear();
    bool any = false;
    std::vector<DeviceRecord> part;
    if (m_available & eDeviceFlashDisk && m_flash->ListDrives(&part) == S_OK) {
        any = true;
        list->insert(list->end(), part.begin(), part.end());
    }
    if (m_available & eDeviceCamera && m_wia->EnumerateDevices(&part) == S_OK) {
        any = true;
        list->insert(list->end(), part.begin(), part.end());
    }
    // Largest count first; equal counts keep their order.
    for (std::size_t pass = 0; pass + 1 < list->size(); ++pass)
        for (std::size_t i = 0; i + 1 < list->size() - pass; ++i)
            if ((*list)[i + 1].pictureCount > (*list)[i].pictureCount)
                std::swap((*list)[i], (*list)[i + 1]);
    if (m_available & eDeviceScanner && m_twain->ListSources(&part) == S_OK) {
        any = true;
        list->insert(list->end(), part.begin(), part.end());
    }
    // Two devices of one name could not be told apart in the list.
    for (std::size_t i = 0; i < list->size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (std::strcmp((*list)[i].name, (*list)[j].name) == 0) {
                (*list)[i].SetName(std::string((*list)[i].name) + " " + std::to_string(i + 1));
                break;
            }
    return any ? S_OK : E_FAIL;
}

HRESULT CDeviceManager::FindDeviceName(std::string* name, int sourceKind, const std::string& source)
{
    std::vector<DeviceRecord> list;
    if (sourceKind == 2) {
        m_wia->EnumerateDevices(&list);
        for (const DeviceRecord& record : list) {
            SCameraPort port;
            if (record.deviceId == source || (ParseCameraId(record.deviceId, &port) && port.port == source)) {
                *name = record.name;
                return S_OK;
            }
        }
    } else if (sourceKind == 4) {
        m_flash->ListDrives(&list);
        std::string root = source;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        for (const DeviceRecord& record : list)
            if (SameIgnoringCase(record.deviceId, root)) {
                *name = record.name;
                return S_OK;
            }
    }
    return E_FAIL;
}

HRESULT CDeviceManager::OpenDevice(const DeviceRecord& record)
{
    lastError.clear();
    switch (record.kind) {
    case eDeviceCamera: return m_wia->PreviewDevice(*this, record);
    case eDeviceFlashDisk: return m_flash->PreviewDrive(*this, record);
    case eDeviceScanner: {
        if (!previewPath.empty() && !previewHandedOn)
            DeleteFileAt(previewPath.c_str());
        previewPath.clear();
        previewHandedOn = false;
        itemCount = 0;
        // A preview scan shows what lies on the bed; the import scans again with its settings.
        const std::string preview = GetTempFolder() + "/Image0.jpg";
        DeleteFileAt(preview.c_str());
        if (!m_twain->Preview(record, preview, &lastError))
            return E_FAIL;
        previewPath = preview;
        return S_OK;
    }
    default: return E_FAIL;
    }
}

int CDeviceManager::CanAccessDrive(int kind, const std::string& path)
{
    if (path.empty())
        return 0;
    if (kind == eDeviceFlashDisk)
        return CanEnterFolder(path.c_str()) ? 1 : 0;
    return 1;
}

bool CDeviceManager::WaitWhilePaused()
{
    while (m_transferState.load() == eTransferPause)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return m_transferState.load() == eTransferRun;
}

void CDeviceManager::EndTransferThread()
{
    if (!m_wiaThread.joinable())
        return;
    m_transferState.exchange(eTransferStop);
    m_wiaThread.join();
}

void CDeviceManager::ReportFailure(const std::string& reason)
{
    m_deleteBlocked = true;
    std::lock_guard<std::mutex> lock(m_failureLock);
    m_failures.push_back(reason);
}

std::vector<std::string> CDeviceManager::TakeFailures()
{
    std::lock_guard<std::mutex> lock(m_failureLock);
    return std::exchange(m_failures, {});
}

HRESULT CDeviceManager::StartTransfer(std::shared_ptr<ITransferEvents> events, const DeviceRecord& record,
                                      const std::string& targetFolder, int deleteFromDevice, int, int includeFirst)
{
    if (m_transferRunning.load())
        return E_FAIL;
    EndTransferThread();
    m_transferState.exchange(eTransferRun);
    m_deleteBlocked = false;
    {
        std::lock_guard<std::mutex> lock(m_failureLock);
        m_failures.clear();
    }
    std::string error;
    if (!CreateFolderPath(targetFolder, &error)) {
        lastError = error;
        return E_FAIL;
    }
    switch (record.kind) {
    case eDeviceCamera: {
        SCameraTransfer transfer{this, record.deviceId, std::move(events), targetFolder, includeFirst,
                                 deleteFromDevice};
        m_transferRunning = true;
        try {
            m_wiaThread = std::thread([this, transfer] {
                CWiaSession::Download(transfer);
                m_transferRunning = false;
            });
        } catch (const std::system_error&) {
            m_transferRunning = false;
            return E_FAIL;
        }
        return S_OK;
    }
    case eDeviceScanner: {
        // The device's own reason for a page it could not finish (a jam, an I/O error, an early
        // end) joins the failures before the end of the transfer shows them.
        class CReportingEvents final : public ITransferEvents
        {
        public:
            CReportingEvents(CDeviceManager& manager, ITransferEvents* next, std::string device)
                : m_manager(manager), m_next(next), m_device(std::move(device))
            {
            }
            bool FileArrived(const AcquiredFileRecord& file, int kind) override
            {
                return !m_next || m_next->FileArrived(file, kind);
            }
            void TransferEnded(int count, int kind) override
            {
                if (!m_manager.lastError.empty())
                    m_manager.ReportFailure(m_device + ": " + m_manager.lastError);
                if (m_next)
                    m_next->TransferEnded(count, kind);
            }

        private:
            CDeviceManager& m_manager;
            ITransferEvents* m_next;
            std::string m_device;
        } reporting(*this, events.get(), record.name[0] ? std::string(record.name) : record.deviceId);
        lastError.clear();
        return m_twain->Acquire(record, targetFolder, scanSettings, &reporting, &lastError) < 0 ? E_FAIL : S_OK;
    }
    case eDeviceFlashDisk: return m_flash->CopyFiles(*this, events.get(), record, targetFolder, deleteFromDevice);
    default: return E_FAIL;
    }
}

HRESULT CDeviceManager::StartTransferFromPath(std::shared_ptr<ITransferEvents> events, int sourceKind,
                                              const std::string& source, const std::string& targetFolder,
                                              int deleteFromDevice, int selectAll, int includeFirst)
{
    DeviceRecord record;
    if (sourceKind == 2) {
        record.kind = eDeviceCamera;
        record.deviceId = source;
        // A camera given by its port alone (a plug-in event) is found among the detected ones.
        SCameraPort port;
        if (!ParseCameraId(source, &port))
            for (const SCameraPort& camera : DetectCameras())
                if (camera.port == source)
                    record.deviceId = CameraId(camera);
        return StartTransfer(std::move(events), record, targetFolder, deleteFromDevice, selectAll, includeFirst);
    }
    if (sourceKind == 4) {
        record.kind = eDeviceFlashDisk;
        record.deviceId = source;
        while (record.deviceId.size() > 1 && record.deviceId.back() == '/')
            record.deviceId.pop_back();
        return StartTransfer(std::move(events), record, targetFolder, deleteFromDevice, selectAll, 0);
    }
    return S_OK;
}

HRESULT CDeviceManager::RegisterWiaEvents(std::shared_ptr<IDeviceArrivals> arrivals)
{
    if (m_registered)
        return 1;
    if (!arrivals)
        return E_FAIL;
    m_arrivals = std::move(arrivals);
    m_monitor = std::make_unique<CUdevMonitor>();
    IDeviceArrivals* told = m_arrivals.get();
    const bool started = m_monitor->Start([told](const std::string& port) { told->CameraArrived(port); });
    // Registered once per run either way: without udev (a container) plugged-in cameras are
    // still reached through the menu.
    m_registered = 1;
    if (!started) {
        m_monitor.reset();
        return E_FAIL;
    }
    return S_OK;
}
