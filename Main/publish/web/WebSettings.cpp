#include "Main/publish/web/WebSettings.h"

#include "Platform/base/Folders.h"
#include "Platform/base/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kSection = "WebSetting";

std::uint32_t ReadColour(const char* key, std::uint32_t fallback, const char* file)
{
    std::string text;
    GetPrivateProfileString(kSection, key, "", text, file);
    int r = 0, g = 0, b = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d", &r, &g, &b) != 3)
        return fallback;
    auto byte = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

int WriteColour(const char* key, std::uint32_t colour, const char* file)
{
    char text[40];
    std::snprintf(text, sizeof text, "%u,%u,%u", (colour >> 16) & 255, (colour >> 8) & 255, colour & 255);
    return WritePrivateProfileString(kSection, key, text, file);
}

// "3,7,12,": the numbers up to the end or the first thing that is none.
std::vector<int> ParseFieldList(const std::string& text, std::size_t most)
{
    std::vector<int> ids;
    const char* p = text.c_str();
    while (*p && ids.size() < most) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < -2147483647L || v > 2147483647L)
            break;
        ids.push_back(static_cast<int>(v));
        p = *end == ',' ? end + 1 : end;
        if (*end != ',')
            break;
    }
    return ids;
}

// A format of the language module is taken only when it holds nothing but two "%d".
bool IsTwoNumberFormat(const std::string& format)
{
    int numbers = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        if (i + 1 >= format.size() || format[i + 1] != 'd')
            return false;
        ++numbers;
    }
    return numbers == 2;
}

} // namespace

SWebSettings ReadWebSettings(const std::string& mainCfg, const std::string& defaultOutput)
{
    const char* file = mainCfg.c_str();
    SWebSettings s;
    s.quality = GetPrivateProfileInt(kSection, "ImgQuality", 75, file);
    if (s.quality < 1 || s.quality > 100)
        s.quality = 75;
    s.backgroundColour = ReadColour("BackgroundColor", 0x000000, file);
    s.textColour = ReadColour("TextColor", 0xFFFFFF, file);
    s.titleColour = ReadColour("TitleColor", 0xFFFFFF, file);
    GetPrivateProfileString(kSection, "OutputPath", "", s.outputPath, file);
    std::error_code error;
    if (s.outputPath.empty() || !std::filesystem::is_directory(s.outputPath, error))
        s.outputPath = defaultOutput;
    std::string fields;
    GetPrivateProfileString(kSection, "CheckedFields", "", fields, file);
    s.checkedFields = ParseFieldList(fields, kMaxCheckedFields);
    if (s.checkedFields.size() > kMaxCheckedFields)
        s.checkedFields.resize(kMaxCheckedFields);
    return s;
}

int WriteWebSettings(const std::string& mainCfg, const SWebSettings& s)
{
    const char* file = mainCfg.c_str();
    int ok = WritePrivateProfileString(kSection, "ImgQuality", std::to_string(s.quality).c_str(), file);
    ok &= WriteColour("BackgroundColor", s.backgroundColour, file);
    ok &= WriteColour("TextColor", s.textColour, file);
    ok &= WriteColour("TitleColor", s.titleColour, file);
    ok &= WritePrivateProfileString(kSection, "OutputPath", s.outputPath.c_str(), file);
    return ok;
}

int WriteCheckedFields(const std::string& mainCfg, const std::vector<int>& fields)
{
    std::string text;
    for (int id : fields) {
        if (id < 0)
            break;
        text += std::to_string(id) + ",";
    }
    return WritePrivateProfileString(kSection, "CheckedFields", text.c_str(), mainCfg.c_str());
}

std::string DefaultWebOutputFolder()
{
    std::string documents;
    if (!GetShellFolder(eShellDocuments, documents, false) || documents.empty())
        documents = ".";
    return documents + "/Tavelor Webs";
}

double EstimateWebAlbumExtraBytes(const CWebTheme& theme, const std::string& webTemplateFolder, double backgroundBytes,
                                  int pictures)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> sets;
    if (theme.type < 2) {
        sets.push_back(fs::path(webTemplateFolder) / "style_thumb" / "Common");
        if (!theme.useStandard)
            sets.push_back(fs::path(webTemplateFolder) / "style_thumb" / ThemeFolderName(theme.name));
    } else {
        sets.push_back(fs::path(webTemplateFolder) / "style_film");
    }
    double bytes = std::max(0.0, backgroundBytes);
    std::error_code error;
    for (const fs::path& set : sets)
        for (fs::directory_iterator it(set, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error))
                bytes += static_cast<double>(it->file_size(error));
    // The pages as the writers lay them out (measured on made albums): a picture page with its place
    // on a thumbnail page about 3.2 KB; a strip album's page about 1.3 KB with the strip's 170 bytes
    // an entry, the whole strip on each page and the first page twice (index.html).
    const double n = std::max(0, pictures);
    if (theme.type < 2)
        bytes += n * 3200.0 + 1000.0;
    else
        bytes += (n + 1) * (1300.0 + n * 170.0);
    return bytes;
}

void WebAlbumImageSize(const CWebTheme& theme, int backgroundWidth, int backgroundHeight, int* w, int* h)
{
    *w = backgroundWidth > 0 ? backgroundWidth : 800;
    *h = backgroundHeight > 0 ? backgroundHeight : 640;
    eWebLayout layout = eWebLayoutFrames;
    if (WebLayoutOfThemeType(theme.type, &layout) && layout == eWebLayoutPictureWindow)
        *w = *w * 3 / 4, *h = *h * 3 / 4;
}

int EstimateKilobytes(double bytes)
{
    if (bytes < 0)
        bytes = 0;
    return static_cast<int>((bytes + 500.0) / 1024.0);
}

int EstimateSeconds(int kilobytes, int speed)
{
    if (speed <= 0)
        return 1;
    const double seconds = static_cast<double>(kilobytes) / speed * 100.0;
    return seconds < 1.0 ? 1 : static_cast<int>(seconds);
}

std::string FormatEstimateTime(const std::string& languageText, int seconds)
{
    const std::size_t percent = languageText.find('%');
    std::string format = percent == std::string::npos ? std::string() : languageText.substr(percent);
    if (!IsTwoNumberFormat(format))
        format = "%d min %d sec";
    char text[260];
    std::snprintf(text, sizeof text, format.c_str(), seconds / 60, seconds % 60);
    return text;
}
