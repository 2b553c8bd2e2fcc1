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

CFont* CAppOptions::CreateMenuFont()
{
    // The desktops here draw menus in their general font.
    LOGFONT logFont{};
    GetMessageFont(&logFont);
    auto* font = new CFont;
    font->CreateFontIndirect(&logFont);
    return font;
}
