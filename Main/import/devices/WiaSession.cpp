/*
 * Lists attached cameras, previews the first picture of one and downloads its pictures into a
 * folder, deleting them from the camera when that is ordered and permitted. The device id made
 * while listing is parsed back into a port each time a camera is opened. OpenDevice leaves the
 * preview's camera path in the host's SDevicePreview, and Download reads it there to avoid
 * importing that picture twice. A picture that fails is reported to the host and the loop goes on
 * with the next.
 */
#include "Main/import/devices/WiaSession.h"

#include "Main/import/devices/VerifiedCopy.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/RuntimeFile.h"
#include "Platform/devices/GPhotoCamera.h"

#include <cerrno>
#include <cstring>

namespace {

// The camera's file into a new file. Its copy checked as it is written (every write, the size the
// camera lists, the close) when the camera keeps its file; before the camera's file is deleted it
// waits in memory until its copy is on the disk and reads back as the camera sent it.
bool CopyFromCamera(CGPhotoCamera& camera, const SCameraFile& file, const std::string& target, bool deleting,
                    std::string* error)
{
    const std::string name = file.folder + "/" + file.name;
    // With deletion to follow, the picture is fetched once into a memory file, which then serves
    // as the source for both the copy and the read-back comparison.
    if (deleting) {
        const int memory = camera.GetFileInMemory(file);
        if (memory < 0) {
            *error = name + ": cannot read it from the camera";
            return false;
        }
        const bool copied = CopyOpenFile(memory, name, target, true, error);
        RuntimeClose(memory);
        return copied;
    }
    const int fd = RuntimeOpen(target.c_str(), kRtWriteOnly | kRtCreate | kRtExclusive, 0644);
    if (fd < 0) {
        *error = "cannot create " + target + ": " + std::strerror(errno);
        return false;
    }
    const bool came = camera.GetFile(file, fd);
    // The close comes first in the condition, so the descriptor is released even when the transfer
    // failed; either failure removes the partial file.
    if (RuntimeClose(fd) != 0 || !came) {
        *error = name + ": cannot copy it from the camera to " + target;
        DeleteFileAt(target.c_str());
        return false;
    }
    return true;
}

// The camera's file is the preview handed on: the same name, and the same bytes (another card may
// sit in the camera by now, its first picture of the same name never copied).
bool IsHandedOnPreview(CGPhotoCamera& camera, const SCameraFile& file, const SDevicePreview& preview)
{
    std::string bytes;
    std::string copy;
    // The path is compared first, which spares fetching the picture when it already differs. A
    // failed read counts as "not the preview", so the picture is imported again rather than
    // skipped.
    return preview.previewSource == file.folder + "/" + file.name && camera.GetFile(file, &bytes) &&
           ReadWholeFile(preview.previewCopy.c_str(), copy, bytes.size()) && copy == bytes;
}

} // namespace

HRESULT CWiaSession::ListDevices(std::vector<DeviceRecord>* out)
{
    out->clear();
    const std::vector<SCameraPort> cameras = DetectCameras();
    for (const SCameraPort& camera : cameras) {
        DeviceRecord record;
        // Each camera counts itself too, so 1 means the model is unique. Two of the same model
        // both get their port added to the name.
        int sameModel = 0;
        for (const SCameraPort& other : cameras)
            sameModel += other.model == camera.model;
        record.SetName(sameModel > 1 ? camera.model + " (" + camera.port + ")" : camera.model);
        record.kind = Acquisition::eSourceKind::Camera;
        record.deviceId = CameraId(camera);
        CGPhotoCamera session;
        std::string error;
        // The camera is opened just to count its pictures; one that cannot be opened is still
        // listed, without a count.
        if (session.Open(camera, &error))
            record.pictureCount = static_cast<int>(session.ListFiles().size());
        out->push_back(std::move(record));
    }
    return S_OK;
}

std::string CWiaSession::BusyAdvice()
{
    return "The desktop's camera mount holds it: unmount the camera in the file manager, or run "
           "\"gio mount -s gphoto2\", then choose it again.";
}

HRESULT CWiaSession::OpenDevice(ITransferHost& host, const DeviceRecord& record)
{
    SDevicePreview& preview = host.Preview();
    preview.Reset();
    SCameraPort port;
    CGPhotoCamera camera;
    bool busy = false;
    if (!ParseCameraId(record.deviceId, &port) || !camera.Open(port, &preview.lastError, &busy)) {
        // A busy camera gets advice the user can act on in place of the library's message.
        if (busy)
            preview.lastError = BusyAdvice();
        return E_FAIL;
    }
    const std::vector<SCameraFile> files = camera.ListFiles();
    preview.itemCount = static_cast<int>(files.size());
    // A camera without pictures opens successfully, with no preview set.
    if (files.empty())
        return S_OK;
    std::string bytes;
    if (!camera.GetFile(files.front(), &bytes)) {
        preview.lastError = "cannot read " + files.front().name;
        return E_FAIL;
    }
    const std::string copy = preview.PreviewFileNamed(SafeFileName(files.front().name));
    if (copy.empty())
        return E_FAIL;
    // WriteFileVerified refuses an existing file, so a preview left under the same name has to go
    // first.
    DeleteFileAt(copy.c_str());
    if (!WriteFileVerified(copy, bytes, &preview.lastError))
        return E_FAIL;
    preview.previewPath = copy;
    preview.previewSource = files.front().folder + "/" + files.front().name;
    return S_OK;
}

HRESULT CWiaSession::Transfer(ITransferHost& host, const STransferOrder& order)
{
    // The count is dropped and S_OK returned even if nothing came over; failures reach the user
    // through the host's ReportFailure.
    Download({&host, order.record.deviceId, order.events, order.targetFolder, order.includeFirst,
              order.deleteFromDevice});
    return S_OK;
}

bool CWiaSession::FindDeviceName(const std::string& source, std::string* name)
{
    std::vector<DeviceRecord> list;
    ListDevices(&list);
    for (const DeviceRecord& record : list) {
        SCameraPort port;
        // The source may be a full device id or a bare port, so both forms are tried.
        if (record.deviceId == source || (ParseCameraId(record.deviceId, &port) && port.port == source)) {
            *name = record.name;
            return true;
        }
    }
    return false;
}

bool CWiaSession::RecordForSource(const std::string& source, DeviceRecord* record)
{
    record->kind = Acquisition::eSourceKind::Camera;
    record->deviceId = source;
    SCameraPort port;
    // A source that parses as an id is kept as it is. Otherwise it is taken for a port and
    // replaced by the id of the camera found there; with no match it stays unchanged.
    if (!ParseCameraId(source, &port))
        for (const SCameraPort& camera : DetectCameras())
            if (camera.port == source)
                record->deviceId = CameraId(camera);
    return true;
}

int CWiaSession::Download(const SCameraTransfer& transfer)
{
    ITransferHost& host = *transfer.host;
    SDevicePreview& preview = host.Preview();
    int downloaded = 0;
    SCameraPort port;
    CGPhotoCamera camera;
    std::string error;
    if (ParseCameraId(transfer.deviceId, &port) && camera.Open(port, &error)) {
        const std::vector<SCameraFile> files = camera.ListFiles();
        preview.itemCount = static_cast<int>(files.size());
        std::size_t first = 0;
        // The preview went ahead as the first of the import.
        int number = transfer.includeFirst ? 0 : 1;
        // Without includeFirst, a preview that was not handed on is skipped without comparison.
        // One that was handed on must match the camera's first picture; if it does not, first
        // stays 0 and that picture is imported too.
        if (!transfer.includeFirst && !files.empty() &&
            (!preview.previewHandedOn || IsHandedOnPreview(camera, files.front(), preview))) {
            // The first picture went ahead as the preview; it leaves the camera only when its copy
            // was handed on.
            first = 1;
            if (transfer.deleteFromDevice && preview.previewHandedOn && host.MayDelete() &&
                !camera.DeleteFile(files.front()))
                host.ReportFailure(files.front().name + ": cannot delete it from the camera");
        }
        for (std::size_t i = first; i < files.size(); ++i) {
            if (!host.WaitWhilePaused())
                break;
            // Pictures of the same name in different camera folders do not collide: the second
            // IMG_0001.jpg is saved as IMG_0001_1.jpg.
            const std::string target = UniqueTargetName(transfer.targetFolder, SafeFileName(files[i].name));
            // Fixed before the copy because it also selects the verified path in CopyFromCamera. A
            // picture copied without verification is therefore not deleted, even if permission
            // arrives meanwhile.
            const bool deleting = transfer.deleteFromDevice && host.MayDelete();
            if (!CopyFromCamera(camera, files[i], target, deleting, &error)) {
                host.ReportFailure(error);
                continue;
            }
            ++downloaded;
            // Permission is asked again, so one withdrawn during the copy keeps the picture on the
            // camera. A failed deletion is reported, but the copy still counts as downloaded.
            if (deleting && host.MayDelete() && !camera.DeleteFile(files[i]))
                host.ReportFailure(files[i].name + ": cannot delete it from the camera");
            // The number advances for saved pictures alone, so a failed one leaves no gap. By now
            // the camera's file may be gone and the target the remaining copy.
            const AcquiredFileRecord arrived{target, number++, preview.itemCount.load()};
            // Returns once the receiver has added the file to the library.
            if (transfer.events && !transfer.events->FileArrived(arrived, Acquisition::eSourceKind::Camera))
                break;
        }
    } else {
        host.ReportFailure(error.empty() ? "the camera cannot be opened" : error);
    }
    // Sent after a failed open or an early stop as well, so the receiver learns of the end in each
    // case; the count leaves out a skipped preview.
    if (transfer.events)
        transfer.events->TransferEnded(downloaded, Acquisition::eSourceKind::Camera);
    return downloaded;
}
