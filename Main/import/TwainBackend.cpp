#include "Main/import/TwainBackend.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/VerifiedCopy.h"
#include "Platform/devices/SaneScanner.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstdio>

namespace {

constexpr int kJpegQuality = 90;

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

HRESULT CTwainBackend::ListSources(std::vector<DeviceRecord>* out)
{
    out->clear();
    for (const SScannerInfo& scanner : ListScanners()) {
        DeviceRecord record;
        record.SetName(scanner.vendor + " " + scanner.model + " [" + scanner.device + "](TWain)");
        record.kind = eDeviceScanner;
        record.deviceId = scanner.device;
        out->push_back(std::move(record));
    }
    return S_OK;
}

std::vector<std::string> CTwainBackend::Modes(const DeviceRecord& record)
{
    CSaneScanner scanner;
    std::string error;
    return record.kind == eDeviceScanner && scanner.Open(record.deviceId, &error) ? scanner.OptionChoices("mode")
                                                                                 : std::vector<std::string>();
}

namespace {

// The page's lines handed to the encoder in one pass: 8-bit colour lines as they are, others turned
// into 8-bit RGB on the way (grey repeated in all three).
class CPageRows : public IJpegRowSource
{
public:
    explicit CPageRows(const SScanPage& page)
        : m_page(page), m_samples(static_cast<std::size_t>(page.width) * page.channels), m_rgb(page.channels == 1 ? page.width * std::size_t{3} : 0)
    {
    }
    const std::uint8_t* Row(int y) override
    {
        const std::uint8_t* row = m_page.Row(y, m_samples.data());
        if (m_page.channels == 3)
            return row;
        for (int x = 0; x < m_page.width; ++x)
            m_rgb[3 * x] = m_rgb[3 * x + 1] = m_rgb[3 * x + 2] = row[x];
        return m_rgb.data();
    }

private:
    const SScanPage& m_page;
    std::vector<std::uint8_t> m_samples;
    std::vector<std::uint8_t> m_rgb;
};

} // namespace

bool CTwainBackend::SavePage(const SScanPage& page, const std::string& path)
{
    if (page.width <= 0 || page.height <= 0 || (page.channels != 1 && page.channels != 3) ||
        page.lines.size() < static_cast<std::size_t>(page.height) * static_cast<std::size_t>(page.bytesPerLine))
        return false;
    CPageRows rows(page);
    CJpegCodec codec;
    return codec.Open(path.c_str(), 1, nullptr) && codec.EncodeRgbRows(page.width, page.height, rows, kJpegQuality) > 0;
}

int CTwainBackend::Acquire(const DeviceRecord& record, const std::string& targetFolder,
                           const SScanSettings& settings, HWND__* window, std::string* error)
{
    m_downloaded.clear();
    int saved = -1;
    CSaneScanner scanner;
    if (record.kind == eDeviceScanner && scanner.Open(record.deviceId, error)) {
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
            SScanPage page;
            const eScanResult result = scanner.ScanPage(&page, error);
            if (result != eScanResult::ePage)
                break;
            const std::string name = "Image" + std::to_string(m_downloaded.size());
            const std::string path = UniqueTargetName(targetFolder, name + ".jpg");
            if (!SavePage(page, path)) {
                if (error)
                    *error = "cannot write " + path;
                break;
            }
            m_downloaded.push_back(name);
            ++saved;
            auto* item = new AcquiredFileRecord{path, static_cast<int>(m_downloaded.size()) - 1, 0};
            if (!::PostMessage(window, UM_ACQUIRE_ITEM, reinterpret_cast<WPARAM>(item), eDeviceScanner))
                delete item;
            if (!feeder)
                break;
        }
    }
    ::PostMessage(window, UM_ACQUIRE_DONE, 0, eDeviceScanner);
    return saved;
}
