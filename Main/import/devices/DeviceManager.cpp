/*
 * Routes each request to the session whose kind matches the device, and keeps the state that a
 * transfer shares between threads: the state word, the running flag, the delete block and the
 * failure list. StartTransfer resets that state, then calls the session directly or on a thread,
 * and the session calls back through WaitWhilePaused, ReportFailure and MayDelete. The atomics and
 * the failure lock exist because those callbacks may come from the transfer thread. Initialize has
 * to run before EnumerateDevices, which fails while the availability mask is 0.
 */
#include "Main/import/devices/DeviceManager.h"

#include "Main/import/devices/DeviceSession.h"
#include "Main/import/devices/FlashDiskScanner.h"
#include "Main/import/devices/TwainBackend.h"
#include "Main/import/devices/VerifiedCopy.h"
#include "Main/import/devices/WiaSession.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/PathAccess.h"
#include "Platform/devices/UdevMonitor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>

using Acquisition::eSourceKind;

CDeviceManager::CDeviceManager()
    : m_wia(std::make_unique<CWiaSession>()), m_twain(std::make_unique<CTwainBackend>()),
      m_flash(std::make_unique<CFlashDiskScanner>())
{
}

CDeviceManager::~CDeviceManager()
{
    // The transfer thread uses this object, its sessions and the preview, so it is joined before
    // anything is torn down. The preview file goes last, once no transfer can still read it.
    EndTransferThread();
    if (m_monitor)
        m_monitor->Stop();
    Reset();
}

HRESULT CDeviceManager::Initialize()
{
    // The bits add up to 1 + 2 + 4 = 7 without asking any back-end. Whether a family can really be
    // listed shows later, in what its ListDevices returns.
    m_available = SourceBit(eSourceKind::Camera) | SourceBit(eSourceKind::Scanner) | SourceBit(eSourceKind::FlashDisk);
    return S_OK;
}

IDeviceSession* CDeviceManager::SessionOf(eSourceKind kind) const
{
    for (IDeviceSession* session : std::initializer_list<IDeviceSession*>{m_wia.get(), m_twain.get(), m_flash.get()})
        if (session->Kind() == kind)
            return session;
    return nullptr;
}

SDeviceCapabilities CDeviceManager::CapabilitiesOf(eSourceKind kind) const
{
    const IDeviceSession* session = SessionOf(kind);
    return session ? session->Capabilities() : SDeviceCapabilities{};
}

HRESULT CDeviceManager::EnumerateDevices(std::vector<DeviceRecord>* list)
{
    if (!list || m_available == 0)
        return E_FAIL;
    list->clear();
    bool any = false;
    std::vector<DeviceRecord> part;
    // A family that fails adds nothing and does not keep the others from being listed.
    auto listFamily = [&](eSourceKind kind) {
        if (m_available & SourceBit(kind) && SessionOf(kind)->ListDevices(&part) == S_OK) {
            any = true;
            list->insert(list->end(), part.begin(), part.end());
        }
    };
    listFamily(eSourceKind::FlashDisk);
    listFamily(eSourceKind::Camera);
    // Largest count first; equal counts keep their order.
    for (std::size_t pass = 0; pass + 1 < list->size(); ++pass)
        for (std::size_t i = 0; i + 1 < list->size() - pass; ++i)
            if ((*list)[i + 1].pictureCount > (*list)[i].pictureCount)
                std::swap((*list)[i], (*list)[i + 1]);
    // Scanners are appended after the sort, so they stay at the end whatever their count.
    listFamily(eSourceKind::Scanner);
    // Two devices of one name could not be told apart in the list.
    for (std::size_t i = 0; i < list->size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (std::strcmp((*list)[i].name, (*list)[j].name) == 0) {
                (*list)[i].SetName(std::string((*list)[i].name) + " " + std::to_string(i + 1));
                // One match is enough, since the entry now has a new name. The number is the place
                // in the list, not a count of namesakes: a third entry that repeats an earlier "X"
                // becomes "X 3".
                break;
            }
    // An empty list is still S_OK when a family answered but had no device.
    return any ? S_OK : E_FAIL;
}

HRESULT CDeviceManager::FindDeviceName(std::string* name, eSourceKind sourceKind, const std::string& source)
{
    IDeviceSession* session = SessionOf(sourceKind);
    return session && session->FindDeviceName(source, name) ? S_OK : E_FAIL;
}

HRESULT CDeviceManager::OpenDevice(const DeviceRecord& record)
{
    // Cleared first, so that a reason found afterwards belongs to this attempt and not to an
    // earlier one.
    lastError.clear();
    IDeviceSession* session = SessionOf(record.kind);
    return session ? session->OpenDevice(*this, record) : E_FAIL;
}

int CDeviceManager::CanAccessDrive(eSourceKind kind, const std::string& path)
{
    if (path.empty())
        return 0;
    if (CapabilitiesOf(kind).readThroughFolder)
        return CanEnterFolder(path.c_str()) ? 1 : 0;
    return 1;
}

bool CDeviceManager::WaitWhilePaused()
{
    // Polled every 50 ms. A stop during a pause changes the word from 2 to 1, which ends the loop
    // and makes the answer below false.
    while (m_transferState.load() == eTransferPause)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return m_transferState.load() == eTransferRun;
}

void CDeviceManager::EndTransferThread()
{
    // A thread that has finished its work stays joinable until it is joined, so this also cleans
    // up after a transfer that ended by itself.
    if (!m_wiaThread.joinable())
        return;
    m_transferState.exchange(eTransferStop);
    m_wiaThread.join();
}

void CDeviceManager::ReportFailure(const std::string& reason)
{
    // Set before the lock is taken; MayDelete reads it without the lock. It stays set until the
    // next StartTransfer, even if TakeFailures empties the list.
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
    // The previous thread may be done but not joined, and assigning to a joinable std::thread
    // would terminate the program.
    EndTransferThread();
    // A stop left over from the previous transfer would otherwise end this one at its first
    // WaitWhilePaused.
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
    IDeviceSession* session = SessionOf(record.kind);
    if (!session)
        return E_FAIL;
    STransferOrder order{record, std::move(events), targetFolder, deleteFromDevice, includeFirst};
    if (!session->TransfersOnItsOwnThread())
        return session->Transfer(*this, order);
    // Set before the thread starts: set afterwards, it could overwrite the false of a transfer
    // that had already finished, and every later start would be refused.
    m_transferRunning = true;
    try {
        // The order is captured by copy, which keeps the events alive while the thread runs. The
        // session's result is dropped here, so S_OK from this path means started, not succeeded.
        m_wiaThread = std::thread([this, session, order] {
            session->Transfer(*this, order);
            m_transferRunning = false;
        });
    } catch (const std::system_error&) {
        m_transferRunning = false;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CDeviceManager::StartTransferFromPath(std::shared_ptr<ITransferEvents> events, eSourceKind sourceKind,
                                              const std::string& source, const std::string& targetFolder,
                                              int deleteFromDevice, int selectAll, int includeFirst)
{
    DeviceRecord record;
    IDeviceSession* session = SessionOf(sourceKind);
    // S_OK here comes without any transfer, so no TransferEnded follows.
    if (!session || !session->RecordForSource(source, &record))
        return S_OK;
    return StartTransfer(std::move(events), record, targetFolder, deleteFromDevice, selectAll, includeFirst);
}

HRESULT CDeviceManager::RegisterWiaEvents(std::shared_ptr<IDeviceArrivals> arrivals)
{
    if (m_registered)
        return 1;
    if (!arrivals)
        return E_FAIL;
    m_arrivals = std::move(arrivals);
    m_monitor = std::make_unique<CUdevMonitor>();
    // The plain pointer stays valid because m_arrivals is held for the manager's lifetime and the
    // destructor stops the monitor first.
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
