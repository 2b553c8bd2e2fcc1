#pragma once

// The web album themes: one row per theme of "WebTemplate/Theme.cfg" in the program folder, then
// one row per user album template. A row says which album the generator makes and in which layout
// (eWebLayout), whether the common buttons are used and where the theme's own buttons stand on a
// thumbnail page. Plain values; any thread.

#include "Platform/base/WinTypes.h"

#include <string>
#include <vector>

class CAlbumTemplateSet;

// How an album's pages show its pictures.
enum eWebLayout : int
{
    eWebLayoutFrames = 0,        // the strip album: each picture beside a strip of every thumbnail
    eWebLayoutSlideShow = 3,     // thumbnail pages; a picture opens in a slide show window
    eWebLayoutPictureWindow = 4, // thumbnail pages; a picture opens in a window over the background
};

struct CWebTheme
{
    std::string name;            // the theme's Name, or the user template's name
    std::string defaultAlbumName; // shown in the list; the album folder when the title is empty
    int type = 0;                 // as Theme.cfg counts it (WebLayoutOfThemeType); 2 and above frames
    int useStandard = 0;
    int hasDefTitle = 0;
    POINT back{};
    POINT next{};
    POINT home{};
};

// The layout of a theme's Type: 0 the picture window, 1 the slide show, 2 the frames album; false,
// with nothing written, for any other Type.
bool WebLayoutOfThemeType(int type, eWebLayout* layout);

// The theme's folder in "style_thumb": the name with every blank made "-".
std::string ThemeFolderName(const std::string& name);

// "x,y": the text before and after the first comma as decimal integers; a value without a comma
// gives (x, 0), an empty one (0, 0).
POINT ParseThemePoint(const std::string& text);

// Where the common back (0) and next (1) buttons stand on a page of the width: x = width - (2 *
// previous width + 50) for back, width - (next width + 40) for next; y = 5.
POINT StandardButtonPlace(int button, int pageWidth, int previousWidth, int nextWidth);

// Reads the rows: the themes of the file (empty when ThemeNumber is 0 or the file is missing), the
// display name of theme a taken from iconNames[a] when there is one; then a user row (Type 1,
// UseStandard, HasDefTitle) for every template name in userTemplates. Standard places are measured
// on the template widths (templateWidths[a], 0 when absent) with the common button sizes.
std::vector<CWebTheme> LoadWebThemes(const std::string& themeCfg, const std::vector<std::string>& iconNames,
                                     const std::vector<std::string>& userTemplates,
                                     const std::vector<int>& templateWidths, int previousWidth, int nextWidth);

// The picture of button n (0 back, 1 next) a pages album shows for the theme, under the program
// folder's "WebTemplate", and its place; false for another n or a frames album.
bool GetThemeButton(const CWebTheme& theme, const std::string& webTemplateFolder, int n, std::string* path,
                    POINT* place);
