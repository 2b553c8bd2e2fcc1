/*
 * Turns the theme configuration file and a list of user template names into one vector of rows,
 * and answers questions about a row. LoadWebThemes puts the file's themes first and the user rows
 * behind them, so a row's position is also its index into templateWidths. Button places are
 * settled while loading; GetThemeButton later copies them and picks the picture path by the same
 * useStandard flag. No state is kept between calls.
 */
#include "Main/publish/web/WebTheme.h"

#include "Platform/base/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// The layouts of the theme Types 0, 1 and 2.
constexpr eWebLayout kThemeTypeLayouts[] = {eWebLayoutPictureWindow, eWebLayoutSlideShow, eWebLayoutFrames};

} // namespace

// The table is needed because the Type numbers and the enum values differ: Type 0 gives
// eWebLayoutPictureWindow (4), Type 2 gives eWebLayoutFrames (0).
bool WebLayoutOfThemeType(int type, eWebLayout* layout)
{
    if (type < 0 || type >= static_cast<int>(std::size(kThemeTypeLayouts)))
        return false;
    *layout = kThemeTypeLayouts[type];
    return true;
}

std::string ThemeFolderName(const std::string& name)
{
    std::string folder = name;
    for (char& c : folder)
        if (c == ' ')
            c = '-';
    return folder;
}

POINT ParseThemePoint(const std::string& text)
{
    const std::size_t comma = text.find(',');
    POINT p{};
    // Without a comma the count is npos, so substr takes the whole text: "12" becomes (12, 0), the
    // y staying as initialised.
    p.x = std::atoi(text.substr(0, comma).c_str());
    if (comma != std::string::npos)
        p.y = std::atoi(text.substr(comma + 1).c_str());
    return p;
}

POINT StandardButtonPlace(int button, int pageWidth, int previousWidth, int nextWidth)
{
    POINT p{};
    // With both pictures 60 wide on a page of 800, back starts at 630 and ends at 690, and next
    // starts at 700: a gap of 10.
    p.x = button == 0 ? pageWidth - (2 * previousWidth + 50) : pageWidth - (nextWidth + 40);
    p.y = 5;
    return p;
}

std::vector<CWebTheme> LoadWebThemes(const std::string& themeCfg, const std::vector<std::string>& iconNames,
                                     const std::vector<std::string>& userTemplates,
                                     const std::vector<int>& templateWidths, int previousWidth, int nextWidth)
{
    std::vector<CWebTheme> rows;
    const char* file = themeCfg.c_str();
    const int count = GetPrivateProfileInt("Default", "ThemeNumber", 0, file);
    // This return also skips the user rows, so the result is empty even when userTemplates holds
    // names.
    if (count <= 0)
        return rows;
    auto widthOf = [&](std::size_t index) { return index < templateWidths.size() ? templateWidths[index] : 0; };
    for (int a = 0; a < count && a < 1000; ++a) {
        char section[32];
        std::snprintf(section, sizeof section, "Template%d", a);
        CWebTheme row;
        GetPrivateProfileString(section, "Name", "", row.name, file);
        const std::size_t index = static_cast<std::size_t>(a);
        row.defaultAlbumName = index < iconNames.size() && !iconNames[index].empty() ? iconNames[index] : row.name;
        row.type = GetPrivateProfileInt(section, "Type", 0, file);
        row.useStandard = GetPrivateProfileInt(section, "UseStandard", 0, file) != 0;
        row.hasDefTitle = GetPrivateProfileInt(section, "HasDefTitle", 0, file) != 0;
        if (row.useStandard) {
            row.back = StandardButtonPlace(0, widthOf(index), previousWidth, nextWidth);
            row.next = StandardButtonPlace(1, widthOf(index), previousWidth, nextWidth);
        } else {
            std::string value;
            for (auto [key, point] : {std::pair{"Back", &row.back}, std::pair{"Next", &row.next}, std::pair{"Home", &row.home}}) {
                GetPrivateProfileString(section, key, "0,0", value, file);
                *point = ParseThemePoint(value);
            }
        }
        rows.push_back(std::move(row));
    }
    for (std::size_t u = 0; u < userTemplates.size(); ++u) {
        CWebTheme row;
        row.name = row.defaultAlbumName = userTemplates[u];
        row.type = 1;
        row.useStandard = row.hasDefTitle = 1;
        // Counted over the whole vector: with 5 file themes the second user template gets index 6,
        // so templateWidths must list the user widths after the themes' widths.
        const std::size_t index = rows.size();
        row.back = StandardButtonPlace(0, widthOf(index), previousWidth, nextWidth);
        row.next = StandardButtonPlace(1, widthOf(index), previousWidth, nextWidth);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool GetThemeButton(const CWebTheme& theme, const std::string& webTemplateFolder, int n, std::string* path, POINT* place)
{
    if (n < 0 || n > 1 || theme.type >= 2)
        return false;
    if (theme.useStandard) {
        *path = webTemplateFolder + (n == 0 ? "/style_thumb/Common/previous.jpg" : "/style_thumb/Common/next.jpg");
    } else {
        // A theme "Blue Sky" gives "/style_thumb/Blue-Sky/Blue-SkyBack_normal.jpg" for its back
        // button.
        const std::string folder = ThemeFolderName(theme.name);
        *path = webTemplateFolder + "/style_thumb/" + folder + "/" + folder + (n == 0 ? "Back_normal.jpg" : "Next_normal.jpg");
    }
    *place = n == 0 ? theme.back : theme.next;
    return true;
}
