#pragma once

// The web album settings of Main.cfg (section "WebSetting") and the album's size and download-time
// estimate the settings panel shows. Plain values; any thread.

#include "Main/publish/web/WebTheme.h"

#include <cstdint>
#include <string>
#include <vector>

struct SWebSettings
{
    int quality = 75;
    std::uint32_t backgroundColour = 0x000000; // 0xRRGGBB
    std::uint32_t textColour = 0xFFFFFF;
    std::uint32_t titleColour = 0xFFFFFF;
    std::string outputPath;
    std::vector<int> checkedFields;
};

// The most caption fields a picture shows; a longer stored list is cut here.
constexpr std::size_t kMaxCheckedFields = 16;

// Reads the section; a quality outside 1-100 reads as 75, an output folder that does not exist as
// defaultOutput.
SWebSettings ReadWebSettings(const std::string& mainCfg, const std::string& defaultOutput);
// Writes all but CheckedFields; 1 when every key was stored.
int WriteWebSettings(const std::string& mainCfg, const SWebSettings& settings);
// CheckedFields alone: each id followed by ",", up to the first negative id.
int WriteCheckedFields(const std::string& mainCfg, const std::vector<int>& fields);

// The default output folder: the documents folder's "Tavelor Webs" (the home folder's when there
// is no documents folder).
std::string DefaultWebOutputFolder();

// What an album of the theme holds besides its pictures and thumbnails, in bytes: the files of the
// template set the make copies (their sizes on disk under the program folder's "WebTemplate"), the
// page background as written (backgroundBytes: its file's size, the nearest measure there is before
// the make) and the pages for that many pictures.
double EstimateWebAlbumExtraBytes(const CWebTheme& theme, const std::string& webTemplateFolder, double backgroundBytes,
                                  int pictures);
// The size of the album's pictures for the theme and the page background's size: three quarters of
// the background in a thumbnail-page album with picture windows (Type 0), the whole otherwise.
void WebAlbumImageSize(const CWebTheme& theme, int backgroundWidth, int backgroundHeight, int* w, int* h);

// "%d KB" of (bytes + 500) / 1024.
int EstimateKilobytes(double bytes);
// Seconds to send the kilobytes at the speed (hundredths of a kilobyte a second), at least 1.
int EstimateSeconds(int kilobytes, int speed);
// The time text: the language text's part from its first "%" as the format with minutes and
// seconds, "%d min %d sec" when it has none.
std::string FormatEstimateTime(const std::string& languageText, int seconds);
