#pragma once

// Scanners (SANE): lists the scanners, scans the pages of one with the resolution, mode and area
// chosen in the program's own scan settings (SANE devices bring no window of their own), and saves
// each page as "Image<n>.jpg" (quality 90) in the target folder, reporting it as arrived, then
// TransferEnded(0, Scanner) at the end. A flatbed gives one page; a document feeder every page it
// holds. UI thread.

#include "Main/import/devices/DeviceEvents.h"
#include "Main/import/devices/DeviceRecord.h"
#include "Main/import/devices/DeviceSession.h"
#include "Platform/base/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

struct SScanPage;

struct SScanSettings
{
    int resolution = 150;       // dots per inch
    std::string mode = "Color"; // the device's word: "Color", "Gray", "Lineart"...
    // The area in millimetres from the top-left corner; a width or height of 0 takes the whole bed.
    double left = 0, top = 0, width = 0, height = 0;
    // Further device options by name, set after the ones above ("depth", "source"...).
    std::vector<std::pair<std::string, std::string>> extra;
};

class CTwainBackend final : public IDeviceSession
{
public:
    Acquisition::eSourceKind Kind() const override { return Acquisition::eSourceKind::Scanner; }
    // A scanner counts nothing, deletes nothing and scans with the settings asked for; its pages
    // arrive unshown.
    SDeviceCapabilities Capabilities() const override
    {
        return {.previewsAndCounts = false, .deletesFromDevice = false, .asksScanSettings = true, .showsArrivals = false};
    }
    // One record per scanner, named "<vendor> <model> [<device>](TWain)".
    HRESULT ListDevices(std::vector<DeviceRecord>* out) override;
    // A preview scan (Preview) as the temporary folder's "Image0.jpg"; the item count 0.
    HRESULT OpenDevice(ITransferHost& host, const DeviceRecord& record) override;
    bool TransfersOnItsOwnThread() const override { return false; }
    // Acquire with scanSettings; the reason of a page the scanner could not finish (a jam, an I/O
    // error, an early end) joins the host's failures, named after the scanner. E_FAIL when the
    // scanner could not be opened or set.
    HRESULT Transfer(ITransferHost& host, const STransferOrder& order) override;

    // Scans into the folder, each page reported to `events` when given; the number of pages saved,
    // -1 when the scanner could not be opened or set (the reason in `error`). Ends with
    // TransferEnded(0, Scanner) in every case.
    int Acquire(const DeviceRecord& record, const std::string& targetFolder, const SScanSettings& settings,
                ITransferEvents* events, std::string* error);
    // A preview scan of the whole bed, coarse and in colour, saved as the JPEG file at `path`;
    // false with the reason in `error`. Nothing is reported as arrived.
    bool Preview(const DeviceRecord& record, const std::string& path, std::string* error);
    // The colour modes the scanner offers, in its own words; empty when it cannot be asked.
    std::vector<std::string> Modes(const DeviceRecord& record);
    // The pages saved by the last acquisition, "Image0"...
    const std::vector<std::string>& Downloaded() const { return m_downloaded; }

    // What the next transfer scans with (the scan settings dialog chose it).
    SScanSettings scanSettings;

    // The page as a JPEG file: false when it could not be written.
    static bool SavePage(const SScanPage& page, const std::string& path);

private:
    std::vector<std::string> m_downloaded;
};
