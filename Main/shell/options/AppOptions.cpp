#include "Main/shell/options/AppOptions.h"

#include "Main/core/io/IniFunctions.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/SystemSettings.h"

namespace {

constexpr const char* kSection = "UIConfig";
// The version a saved Main.cfg carries; any value above 0 marks the file as seeded.
constexpr int kSavedVersion = 1500;
constexpr const char* kFieldIconsSection = "FieldIcons";
// Pairs looked for; far more libraries than anyone keeps.
constexpr int kMostFieldIconLibraries = 10000;

// The number of the library's pair, or of the first free one when it has none (0 when all are taken).
int FieldIconsPair(const char* file, const std::string& library, bool* found)
{
    *found = false;
    for (int n = 1; n <= kMostFieldIconLibraries; ++n) {
        std::string folder;
        if (!ReadIniString(file, kFieldIconsSection, ("Library" + std::to_string(n)).c_str(), "", folder))
            return n;
        if (folder == library) {
            *found = true;
            return n;
        }
    }
    return 0;
}

} // namespace

CAppOptions::CAppOptions()
{
    SetMenuColors(0, RGB(151, 181, 206), RGB(249, 251, 251), RGB(255, 255, 255));
    SetMenuSkinFolder(theApp.uiFolder.c_str());
    SetSkinLayoutFolder(theApp.uiFolder.c_str());

    const std::string path = theApp.MainCfgPath();
    const char* file = path.c_str();
    ReadIniString(file, kSection, "CompanySite", "", companySite);
    version = ReadIniInt(file, kSection, "Version", 0);
    tagEditHeight = ReadIniInt(file, kSection, "TagEditH", 175);
    menuOn = ReadIniBool(file, kSection, "MenuOn", 1);
    infoWindow = ReadIniBool(file, kSection, "InfoWnd", 1);
    showTagTips = ReadIniBool(file, kSection, "ShowTagTips", 1);
    askBeforeIndexing = ReadIniBool(file, kSection, "ShowAutoTag2", 1);
    infoViewMode = ReadIniInt(file, kSection, "InfoViewMode", 1);
    openStoryBoard = ReadIniBool(file, kSection, "OpenStoryBoard", 0);
    firstLaunch = ReadIniBool(file, kSection, "FirstLaunch", 1);
    showAllTagIcon = ReadIniBool(file, kSection, "ShowAllTagIcon", 1);
    offlineProxySize = ReadIniInt(file, kSection, "OffLineProxySize", 3);
    copyProxy = ReadIniBool(file, kSection, "CopyProxy", 1);
    mainWndWidth = ReadIniInt(file, kSection, "MainWndWidth", 0);
    mainWndHeight = ReadIniInt(file, kSection, "MainWndHeight", 0);
    sendEmailOption = ReadIniInt(file, kSection, "SendEmailOption", 2);
    sendEmailQuality = ReadIniInt(file, kSection, "SendEmailQuality", 80);
    searchFaceOption = ReadIniInt(file, kSection, "SearchFaceOption", 127);
    detectFaceWhileImport = ReadIniBool(file, kSection, "DetectFaceWhileImport", 0);
    showAllHideItem = ReadIniBool(file, kSection, "ShowAllHideItem", 0);
    showHideShowAgain = ReadIniBool(file, kSection, "ShowHideShowAgain", 1);
    fixIndex = ReadIniInt(file, kSection, "FixIndex", 0);
    cropSize = ReadIniInt(file, kSection, "CropSize", 0);
    usedCdLabel = ReadIniBool(file, kSection, "UsedCDLabel", 0);
    calendarType = ReadIniInt(file, kSection, "CalendarType", 0);
    searchType = ReadIniBool(file, kSection, "SearchType", 0);
    ReadIniString(file, kSection, "FieldIcons", "", fieldIcons);

    if (mainWndWidth == 0 || mainWndHeight == 0) {
        mainWndWidth = GetSystemMetrics(SM_CXSCREEN);
        mainWndHeight = GetSystemMetrics(SM_CYSCREEN);
    }
}

void CAppOptions::Save()
{
    const std::string path = theApp.MainCfgPath();
    const char* file = path.c_str();
    if (version == 0)
        version = kSavedVersion;
    WriteIniInt(file, kSection, "Version", version);
    WriteIniInt(file, kSection, "TagEditH", tagEditHeight);
    WriteIniBool(file, kSection, "MenuOn", menuOn);
    WriteIniBool(file, kSection, "OpenStoryBoard", openStoryBoard);
    WriteIniBool(file, kSection, "InfoWnd", infoWindow);
    WriteIniBool(file, kSection, "ShowTagTips", showTagTips);
    WriteIniInt(file, kSection, "InfoViewMode", infoViewMode);
    // The welcome pages run once: whatever the run did, the next start is not a first launch.
    WriteIniBool(file, kSection, "FirstLaunch", 0);
    WriteIniBool(file, kSection, "ShowAllTagIcon", showAllTagIcon);
    WriteIniInt(file, kSection, "OffLineProxySize", offlineProxySize);
    WriteIniInt(file, kSection, "CopyProxy", copyProxy);
    WriteIniInt(file, kSection, "FixIndex", fixIndex);
    WriteIniInt(file, kSection, "CropSize", cropSize);
    WriteIniInt(file, kSection, "ShowAutoTag2", askBeforeIndexing);
    WriteIniInt(file, kSection, "MainWndWidth", mainWndWidth);
    WriteIniInt(file, kSection, "MainWndHeight", mainWndHeight);
    WriteIniInt(file, kSection, "SendEmailOption", sendEmailOption);
    WriteIniInt(file, kSection, "SendEmailQuality", sendEmailQuality);
    WriteIniBool(file, kSection, "ShowAllHideItem", showAllHideItem);
    WriteIniBool(file, kSection, "ShowHideShowAgain", showHideShowAgain);
    WriteIniInt(file, kSection, "SearchFaceOption", searchFaceOption);
    WriteIniBool(file, kSection, "DetectFaceWhileImport", detectFaceWhileImport);
    WriteIniInt(file, kSection, "CalendarType", calendarType);
    WriteIniBool(file, kSection, "UsedCDLabel", usedCdLabel);
    WriteIniBool(file, kSection, "SearchType", searchType);
    SaveFieldIcons();
}

void CAppOptions::SaveFieldIcons() const
{
    const std::string path = theApp.MainCfgPath();
    WriteIniString(path.c_str(), kSection, "FieldIcons", fieldIcons.c_str());
}

std::string CAppOptions::FieldIconsOf(const std::string& library)
{
    if (library.empty())
        return {};
    const std::string path = theApp.MainCfgPath();
    bool found = false;
    const int n = FieldIconsPair(path.c_str(), library, &found);
    if (found) {
        std::string slots;
        ReadIniString(path.c_str(), kFieldIconsSection, ("Icons" + std::to_string(n)).c_str(), "", slots);
        return slots;
    }
    // The icons of an earlier run, kept for whichever library was open: the library of this start,
    // which it opens first, is the one they were shown in.
    const std::string slots = fieldIcons;
    if (!slots.empty())
        SetFieldIconsOf(library, slots);
    return slots;
}

void CAppOptions::SetFieldIconsOf(const std::string& library, const std::string& slots)
{
    if (library.empty())
        return;
    const std::string path = theApp.MainCfgPath();
    bool found = false;
    const int n = FieldIconsPair(path.c_str(), library, &found);
    if (n == 0)
        return;
    const std::string number = std::to_string(n);
    if (found) {
        std::string kept;
        ReadIniString(path.c_str(), kFieldIconsSection, ("Icons" + number).c_str(), "", kept);
        if (kept == slots)
            return;
    }
    // The slots first: a pair whose folder is written names its library's icons.
    WriteIniString(path.c_str(), kFieldIconsSection, ("Icons" + number).c_str(), slots.c_str());
    if (found)
        return;
    WriteIniString(path.c_str(), kFieldIconsSection, ("Library" + number).c_str(), library.c_str());
    // The icons an earlier run kept for every library were this start's library's, which has its
    // own now: no other library takes them.
    if (!fieldIcons.empty()) {
        fieldIcons.clear();
        SaveFieldIcons();
    }
}

CFont* CAppOptions::CreateMenuFont()
{
    // The desktops here draw menus in their general font.
    LOGFONT logFont{};
    GetMessageFont(&logFont);
    auto* font = new CFont;
    font->CreateFontIndirect(&logFont);
    return font;
}
