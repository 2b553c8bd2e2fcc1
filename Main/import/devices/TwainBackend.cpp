#include "Main/import/devices/TwainBackend.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Main/import/devices/VerifiedCopy.h"
#include "Platform/base/FileSystem.h"
#include "Platform/devices/SaneScanner.h"

#include <cstdio>
#include <utility>

using Acquisition::eSourceKind;

namespace {

constexpr int kJpegQuality = 90;
// Enough to see what lies on the bed, quick even on a slow scanner.
constexpr int kPreviewResolution = 50;

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

HRESULT CTwainBackend::ListDevices(std::vector<DeviceRecord>* out)
{
    out->clear();
    for (const SScannerInfo& scanner : ListScanners()) {
        DeviceRecord record;
        record.SetName(scanner.vendor + " " + scanner.model + " [" + scanner.device + "](TWain)");
        record.kind = eSourceKind::Scanner;
        record.deviceId = scanner.device;
        out->push_back(std::move(record));
    }
    return S_OK;
}

std::vector<std::string> CTwainBackend::Modes(const DeviceRecord& record)
{
    CSaneScanner scanner;
    std::string error;
    return record.kind == eSourceKind::Scanner && scanner.Open(record.deviceId, &error) ? scanner.OptionChoices("mode")
                                                                                 : std::vector<std::string>();
}

namespace {

// A page's lines handed to the encoder in one pass as 8-bit RGB: colour lines as they come, grey
// repeated in all three.
class CRgbRows : public IJpegRowSource
{
public:
    CRgbRows(int width, int channels)
        : m_width(width), m_channels(channels), m_rgb(channels == 1 ? static_cast<std::size_t>(width) * 3 : 0)
    {
    }
    const std::uint8_t* Row(int y) override
    {
        const std::uint8_t* samples = Samples(y);
        if (!samples || m_channels == 3)
            return samples;
        for (int x = 0; x < m_width; ++x)
            m_rgb[3 * x] = m_rgb[3 * x + 1] = m_rgb[3 * x + 2] = samples[x];
        return m_rgb.data();
    }

protected:
    ~CRgbRows() = default;
    // Line y as 8-bit samples; null when it cannot be had.
    virtual const std::uint8_t* Samples(int y) = 0;

private:
    int m_width;
    int m_channels;
    std::vector<std::uint8_t> m_rgb;
};

// The lines of a page read whole.
class CPageRows final : public CRgbRows
{
public:
    explicit CPageRows(const SScanPage& page)
        : CRgbRows(page.width, page.channels), m_page(page),
          m_samples(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.channels))
    {
    }

private:
    const std::uint8_t* Samples(int y) override { return m_page.Row(y, m_samples.data()); }

    const SScanPage& m_page;
    std::vector<std::uint8_t> m_samples;
};

// The lines of the page being scanned, each read from the device as the encoder needs it.
class CScannedRows final : public CRgbRows
{
public:
    CScannedRows(CSaneScanner& scanner, const SScanPage& format, std::string* error)
        : CRgbRows(format.width, format.channels), m_scanner(scanner), m_error(error)
    {
    }

private:
    const std::uint8_t* Samples(int) override { return m_scanner.NextLine(m_error); }

    CSaneScanner& m_scanner;
    std::string* m_error;
};

bool Encode(CRgbRows& rows, int width, int height, const std::string& path)
{
    CJpegCodec codec;
    return codec.Open(path.c_str(), 1, nullptr) && codec.EncodeRgbRows(width, height, rows, kJpegQuality) > 0;
}

bool IsPageFormat(const SScanPage& page)
{
    return page.width > 0 && page.height > 0 && (page.channels == 1 || page.channels == 3) &&
           (page.depth == 1 || page.depth == 8 || page.depth == 16) &&
           static_cast<long long>(page.width) * page.channels * page.depth <= 8LL * page.bytesPerLine;
}

} // namespace

bool CTwainBackend::SavePage(const SScanPage& page, const std::string& path)
{
    if (!IsPageFormat(page) ||
        page.lines.size() < static_cast<std::size_t>(page.height) * static_cast<std::size_t>(page.bytesPerLine))
        return false;
    CPageRows rows(page);
    return Encode(rows, page.width, page.height, path);
}

namespace {

// The started page of the format (StartPage's) read from the scanner and saved as a JPEG file;
// false with the reason in `error`.
bool ScanAndSave(CSaneScanner& scanner, const SScanPage& format, const std::string& path, std::string* error)
{
    std::string failure;
    bool saved = false;
    if (format.height > 0) {
        // The announced lines go from the device through the encoder into the file as they come;
        // a page that ends early leaves no file.
        CScannedRows rows(scanner, format, &failure);
        saved = IsPageFormat(format) && Encode(rows, format.width, format.height, path);
        if (!saved)
            DeleteFileAt(path.c_str());
    } else {
        // A hand scanner tells its length only at the end: the page is read whole first.
        SScanPage page;
        if (!scanner.ReadPage(&page, &failure)) {
            if (error)
                *error = failure.empty() ? "the device sent no whole line" : failure;
            return false;
        }
        saved = CTwainBackend::SavePage(page, path);
    }
    if (!saved && error)
        *error = failure.empty() ? "cannot write " + path : failure;
    return saved;
}

} // namespace

int CTwainBackend::Acquire(const DeviceRecord& record, const std::string& targetFolder,
                           const SScanSettings& settings, ITransferEvents* events, std::string* error)
{
    m_downloaded.clear();
    int saved = -1;
    CSaneScanner scanner;
    if (record.kind == eSourceKind::Scanner && scanner.Open(record.deviceId, error)) {
        scanner.SetOption("mode", settings.mode);
        scanner.SetOption("resolution", std::to_string(settings.resolution));
        if (settings.width > 0 && settings.height > 0) {
            scanner.SetOption("tl-x", Number(settings.left));
            scanner.SetOption("tl-y", Number(settings.top));
            scanner.SetOption("br-x", Number(settings.left + settings.width));
            scanner.SetOption("br-y", Number(settings.top + settings.height));
        }
        for (const auto& [name, value] : settings.extra)
            scanner.SetOption(name, value);
        const std::string source = scanner.GetOption("source");
        const bool feeder = source.find("eeder") != std::string::npos || source.find("ADF") != std::string::npos;
        saved = 0;
        for (;;) {
            SScanPage format;
            const eScanResult result = scanner.StartPage(&format, error);
            if (result != eScanResult::ePage)
                break;
            const std::string name = "Image" + std::to_string(m_downloaded.size());
            const std::string path = UniqueTargetName(targetFolder, name + ".jpg");
            const bool pageSaved = ScanAndSave(scanner, format, path, error);
            scanner.EndPage();
            if (!pageSaved)
                break;
            m_downloaded.push_back(name);
            ++saved;
            if (events &&
                !events->FileArrived({path, static_cast<int>(m_downloaded.size()) - 1, 0}, eSourceKind::Scanner))
                break;
            if (!feeder)
                break;
        }
    }
    if (events)
        events->TransferEnded(0, eSourceKind::Scanner);
    return saved;
}

bool CTwainBackend::Preview(const DeviceRecord& record, const std::string& path, std::string* error)
{
    CSaneScanner scanner;
    if (record.kind != eSourceKind::Scanner || !scanner.Open(record.deviceId, error))
        return false;
    // Devices that know a preview mode scan faster in it; the others take the low resolution.
    scanner.SetOption("preview", "yes");
    scanner.SetOption("mode", "Color");
    scanner.SetOption("resolution", std::to_string(kPreviewResolution));
    SScanPage format;
    if (scanner.StartPage(&format, error) != eScanResult::ePage)
        return false;
    const bool saved = ScanAndSave(scanner, format, path, error);
    scanner.EndPage();
    return saved;
}

HRESULT CTwainBackend::OpenDevice(ITransferHost& host, const DeviceRecord& record)
{
    SDevicePreview& preview = host.Preview();
    preview.Reset();
    // A preview scan shows what lies on the bed; the import scans again with its settings.
    const std::string scan = preview.PreviewFileNamed("Image0.jpg");
    if (scan.empty())
        return E_FAIL;
    DeleteFileAt(scan.c_str());
    if (!Preview(record, scan, &preview.lastError))
        return E_FAIL;
    preview.previewPath = scan;
    return S_OK;
}

namespace {

// The transfer's reports passed on; at the end the device's reason for a page it could not finish
// joins the failures before the end of the transfer shows them.
class CReportingEvents final : public ITransferEvents
{
public:
    CReportingEvents(ITransferHost& host, ITransferEvents* next, std::string device)
        : m_host(host), m_next(next), m_device(std::move(device))
    {
    }
    bool FileArrived(const AcquiredFileRecord& file, eSourceKind kind) override
    {
        return !m_next || m_next->FileArrived(file, kind);
    }
    void TransferEnded(int count, eSourceKind kind) override
    {
        const std::string& reason = m_host.Preview().lastError;
        if (!reason.empty())
            m_host.ReportFailure(m_device + ": " + reason);
        if (m_next)
            m_next->TransferEnded(count, kind);
    }

private:
    ITransferHost& m_host;
    ITransferEvents* m_next;
    std::string m_device;
};

} // namespace

HRESULT CTwainBackend::Transfer(ITransferHost& host, const STransferOrder& order)
{
    const DeviceRecord& record = order.record;
    CReportingEvents reporting(host, order.events.get(), record.name[0] ? std::string(record.name) : record.deviceId);
    std::string& error = host.Preview().lastError;
    error.clear();
    return Acquire(record, order.targetFolder, scanSettings, &reporting, &error) < 0 ? E_FAIL : S_OK;
}
