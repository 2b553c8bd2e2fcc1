/*
 * Treats each mounted USB drive as a device by walking its folders for supported files. Listing,
 * opening and copying each repeat that walk through CollectFiles, so they see the drive as it is
 * at that moment. OpenDevice copies the first file as the preview and remembers its source, and
 * CopyFiles uses that to avoid importing the file twice. Pausing, failures and permission to
 * delete are all asked of the host.
 */
#include "Main/import/devices/FlashDiskScanner.h"

#include "Main/core/codecs/MediaFormats.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/import/devices/VerifiedCopy.h"
#include "Platform/base/FileCompare.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/FolderWalk.h"
#include "Platform/devices/UsbFlashDisks.h"

#include <algorithm>

namespace {

// Mount points are told apart without regard to ASCII case, as the drive letters and folders they
// stand for were.
bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    // Bytes outside A to Z pass unchanged, so accented letters in UTF-8 must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A mount point given by text without its trailing slashes.
std::string WithoutTrailingSlashes(std::string root)
{
    // The size test keeps the root folder: "/media/x//" becomes "/media/x", while "/" stays "/".
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

// The supported files below the folder, depth first in name order. Links below the drive's own
// folder are not followed and no folder is listed twice, so a link or a bind mount cannot lead the
// walk in circles.
void CollectBelow(CFolderLister& lister, const std::string& folder, bool top, std::vector<std::string>* files)
{
    std::vector<SFolderEntry> entries;
    // A folder that cannot be listed is passed over and the rest of the walk goes on.
    if (!lister.List(folder, top, entries))
        return;
    // The order decides which file is first and so becomes the preview. Files and folders are
    // sorted together, so a folder's contents come at the place of its name.
    std::sort(entries.begin(), entries.end(),
              [](const SFolderEntry& a, const SFolderEntry& b) { return a.name < b.name; });
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const SFolderEntry& entry : entries) {
        const std::string path = prefix + entry.name;
        if (entry.isFolder)
            CollectBelow(lister, path, false, files);
        else if (CFlashDiskScanner::IsSupportedFile(entry.name))
            files->push_back(path);
    }
}

} // namespace

CFlashDiskScanner::CFlashDiskScanner() : m_mounts([] { return ListUsbFlashMounts(); }) {}

bool CFlashDiskScanner::IsSupportedFile(const std::string& name) { return IsCameraMediaFile(name); }

void CFlashDiskScanner::CollectFiles(const std::string& folder, std::vector<std::string>* files) const
{
    // One lister serves the whole recursion, since CollectBelow itself keeps no record of the
    // folders visited. Each walk starts with a new one.
    CFolderLister lister;
    CollectBelow(lister, folder, true, files);
}

HRESULT CFlashDiskScanner::ListDevices(std::vector<DeviceRecord>* out)
{
    out->clear();
    for (const std::string& mount : m_mounts()) {
        DeviceRecord record;
        // "/media/x" gives "/media/x/(FLASHDISK)"; the size test keeps "/" from getting a second
        // slash.
        const std::string name = mount + (mount.size() > 1 ? "/" : "") + "(FLASHDISK)";
        record.SetName(name);
        record.kind = Acquisition::eSourceKind::FlashDisk;
        record.deviceId = mount;
        std::vector<std::string> files;
        CollectFiles(mount, &files);
        record.pictureCount = static_cast<int>(files.size());
        out->push_back(std::move(record));
    }
    return S_OK;
}

HRESULT CFlashDiskScanner::OpenDevice(ITransferHost& host, const DeviceRecord& record)
{
    SDevicePreview& preview = host.Preview();
    preview.Reset();
    std::vector<std::string> files;
    CollectFiles(DriveFolder(record), &files);
    // Set before the empty check, so a drive without files shows a count of 0 along with the
    // failure.
    preview.itemCount = static_cast<int>(files.size());
    if (files.empty())
        return E_FAIL;
    // The name is kept for the import.
    const std::string copy = preview.PreviewFileNamed(FileNameOf(files.front()));
    if (copy.empty())
        return E_FAIL;
    // Clears a leftover of the same name before the copy is made.
    DeleteFileAt(copy.c_str());
    if (!CopyFileVerified(files.front(), copy, &preview.lastError))
        return E_FAIL;
    // Path and source are filled in only after the copy succeeded, so a failed open leaves both
    // empty.
    preview.previewPath = copy;
    preview.previewSource = files.front();
    return S_OK;
}

HRESULT CFlashDiskScanner::Transfer(ITransferHost& host, const STransferOrder& order)
{
    return CopyFiles(host, order.events.get(), order.record, order.targetFolder, order.deleteFromDevice,
                     !order.includeFirst);
}

bool CFlashDiskScanner::FindDeviceName(const std::string& source, std::string* name)
{
    std::vector<DeviceRecord> list;
    ListDevices(&list);
    const std::string root = WithoutTrailingSlashes(source);
    for (const DeviceRecord& record : list)
        if (SameIgnoringCase(record.deviceId, root)) {
            *name = record.name;
            return true;
        }
    return false;
}

bool CFlashDiskScanner::RecordForSource(const std::string& source, DeviceRecord* record)
{
    // Only the kind and mount point are set, and no check is made that the drive is mounted. If
    // its folder cannot be listed, the transfer finds no files and ends with a count of 0.
    record->kind = Acquisition::eSourceKind::FlashDisk;
    record->deviceId = WithoutTrailingSlashes(source);
    return true;
}

HRESULT CFlashDiskScanner::CopyFiles(ITransferHost& host, ITransferEvents* events, const DeviceRecord& record,
                                     const std::string& targetFolder, int move, bool previewWentAhead)
{
    SDevicePreview& preview = host.Preview();
    std::vector<std::string> files;
    CollectFiles(DriveFolder(record), &files);
    const int total = static_cast<int>(files.size());
    preview.itemCount = total;
    int number = 0;
    for (const std::string& file : files) {
        // Runs before the state is checked, so a cancel handled here stops the transfer before the
        // next file is copied.
        if (m_pump)
            m_pump();
        if (!host.WaitWhilePaused())
            break;
        // Before the hand-over the same path is enough to skip the file; afterwards its bytes must
        // also match the handed-on copy, or it is copied like the others.
        if (previewWentAhead && file == preview.previewSource &&
            (!preview.previewHandedOn || SameFileContent(file.c_str(), preview.previewCopy.c_str()))) {
            // The preview already reached the target folder.
            if (move && preview.previewHandedOn && host.MayDelete() && !DeleteFileAt(file.c_str()))
                host.ReportFailure(file + ": cannot remove it from the drive");
            // A skipped file is neither numbered nor reported: of three files with the preview
            // ahead, the other two arrive as 1 and 2 of 3.
            continue;
        }
        // Only the file name is kept, so files from different folders of the drive land side by
        // side and may share a name.
        const std::string target = UniqueTargetName(targetFolder, FileNameOf(file));
        std::string error;
        // A file that leaves the drive is read back from its copy first; one that stays is not.
        const bool copied = move ? CopyFileVerified(file, target, &error) : CopyFileChecked(file, target, &error);
        if (!copied) {
            // The failure also blocks deleting, so later files are still copied but stay on the
            // drive.
            host.ReportFailure(error);
            continue;
        }
        if (move && host.MayDelete() && !DeleteFileAt(file.c_str()))
            host.ReportFailure(file + ": cannot remove it from the drive");
        // By now the file is copied and, when moving, may already be gone from the drive; a
        // refusal only stops the files after it.
        if (events && !events->FileArrived({target, ++number, total}, Acquisition::eSourceKind::FlashDisk))
            break;
    }
    // The total counts the files found, including skipped and failed ones. Failures do not change
    // the S_OK below; they are known only to the host.
    if (events)
        events->TransferEnded(total, Acquisition::eSourceKind::FlashDisk);
    return S_OK;
}
