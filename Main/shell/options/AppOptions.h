#pragma once

// The user-interface options of the program: section "UIConfig" of the data folder's Main.cfg.
// One object per run, owned by the start-up code; every part of the program reads and writes the
// fields directly. Values changed during the run reach the file when Save runs (at a normal exit).
// UI thread only.

#include <string>

class CFont;

class CAppOptions
{
public:
    // Sets the skinned toolkit's menu colours and the menu and layout folders to theApp's UI
    // folder, then reads every key of [UIConfig] from theApp.MainCfgPath(). A missing file or key
    // gives the defaults below; a window width or height of 0 gives the screen size for both.
    CAppOptions();

    // Writes every key but "CompanySite" back; "Version" 0 becomes 1500 (here and in the file) and
    // "FirstLaunch" is always written as 0. Write failures are not reported.
    void Save();
    // Writes "FieldIcons" alone.
    void SaveFieldIcons() const;
    // The thumbnails' field icons kept for a library (its database folder), as IBrowserHost keeps
    // them: a field's number means another field in another library. Main.cfg's section
    // "FieldIcons" pairs "Library<n>" (the folder) with "Icons<n>" (the slots), n from 1. The
    // [UIConfig] "FieldIcons" that earlier runs kept for every library goes to the first library
    // that reads or keeps icons without a pair of its own: that key is emptied as its pair is
    // written.
    std::string FieldIconsOf(const std::string& library);
    // Keeps the slots for the library, written at once.
    void SetFieldIconsOf(const std::string& library, const std::string& slots);

    // The desktop's menu font for panes and dialogs that draw their own texts; the caller owns it.
    static CFont* CreateMenuFont();

    std::string companySite;        // "CompanySite", read only
    int version = 0;                // "Version": above 0 marks a seeded Main.cfg
    int tagEditHeight = 175;        // "TagEditH"
    int menuOn = 1;                 // "MenuOn"
    int infoWindow = 1;             // "InfoWnd"
    int showTagTips = 1;            // "ShowTagTips"
    int askBeforeIndexing = 1;      // "ShowAutoTag2"
    int infoViewMode = 1;           // "InfoViewMode"
    int openStoryBoard = 0;         // "OpenStoryBoard"
    int firstLaunch = 1;            // "FirstLaunch"
    int showAllTagIcon = 1;         // "ShowAllTagIcon"
    int offlineProxySize = 3;       // "OffLineProxySize"
    int copyProxy = 1;              // "CopyProxy"
    int mainWndWidth = 0;           // "MainWndWidth"
    int mainWndHeight = 0;          // "MainWndHeight"
    int sendEmailOption = 2;        // "SendEmailOption"
    int sendEmailQuality = 80;      // "SendEmailQuality"
    int searchFaceOption = 127;     // "SearchFaceOption"
    int detectFaceWhileImport = 0;  // "DetectFaceWhileImport"
    int showAllHideItem = 0;        // "ShowAllHideItem"
    int showHideShowAgain = 1;      // "ShowHideShowAgain"
    int fixIndex = 0;               // "FixIndex"
    int cropSize = 0;               // "CropSize"
    int usedCdLabel = 0;            // "UsedCDLabel"
    int calendarType = 0;           // "CalendarType"
    int searchType = 0;             // "SearchType"
    std::string fieldIcons;         // "FieldIcons": the field icons earlier runs kept for every library
};
