#include "Main/import/TwainBackend.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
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

bool CTwainBackend::SavePage(const SScanPage& page, const std::string& path)
{
    if (page.width <= 0 || page.height <= 0 || (page.channels != 1 && page.channels != 3))
        return false;
    CRasterImage image(page.width, page.height, 32);
    std::uint8_t* bits = nullptr;
    std::int32_t pitch = 0;
    if (image.Lock(&bits) != S_OK || !bits || image.GetPitch(&pitch) != S_OK)
        return false;
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* in = page.pixels.data() + static_cast<std::size_t>(y) * page.width * page.channels;
        std::uint8_t* out = bits + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < page.width; ++x, in += page.channels, out += 4) {
            out[0] = in[page.channels == 3 ? 2 : 0];
            out[1] = in[page.channels == 3 ? 1 : 0];
            out[2] = in[0];
            out[3] = 0;
        }
    }
    image.Unlock();
    return SaveJpeg(&image, path.c_str(), kJpegQuality) == 1;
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
