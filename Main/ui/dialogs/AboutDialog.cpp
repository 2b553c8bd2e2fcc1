/*
 * Shows the About box as a picture with text painted over it. The dialog template is text built
 * into the program, which GetProgramResourceModule loads on first use. OnInitDialog loads the
 * picture and fits the window to it, and OnPaint then draws it with the version line and, for
 * language 0, the legal notice. The text sits at fixed pixel positions, so a picture of another
 * size needs new ones. A left click in the window closes it.
 */
#include "Main/ui/dialogs/AboutDialog.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResources.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

const char* const kProgramVersion = "1.5.4";

namespace {

// The template stays with the program so that the About box opens whatever module is loaded.
constexpr char kProgramResources[] = R"(# The program's own resources.
[Dialog 2100]
style = popup
position = 0, 0
size = 249, 155
font = 9, MS Shell Dlg
)";

constexpr char kLegalNotice[] = "Copyright (C) Dravisk. All rights reserved.";

struct ModuleDeleter
{
    void operator()(LanguageModule* module) const { FreeLanguageModule(module); }
};

} // namespace

// The static is built once, on the first call, and keeps ownership until the program ends, so
// callers must not free the module.
HLANGMODULE GetProgramResourceModule()
{
    static const std::unique_ptr<LanguageModule, ModuleDeleter> module = [] {
        // It is read with its dialog template however early it is first asked for.
        InstallTemplateReader();
        return std::unique_ptr<LanguageModule, ModuleDeleter>(
            LoadLanguageModuleFromText(kProgramResources, "program resources"));
    }();
    return module.get();
}

CAboutDialog::CAboutDialog() : CBaseDialog(IDD_ABOUT, nullptr) {}

CAboutDialog::~CAboutDialog() = default;

BOOL CAboutDialog::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    std::string path = AppResources().GetUIFolder();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += "About.jp";
    m_picture = LoadImageFile(path.c_str(), -1, -1, 0, 32, 0);
    if (!m_picture)
        return result; // the window keeps its template's size and place, and paints nothing
    const int w = m_picture->width, h = m_picture->height;
    int x, y;
    CWnd* main = AfxGetMainWnd();
    if (main && main->GetSafeHwnd()) {
        RECT r;
        main->GetWindowRect(&r);
        // Centres on the main window: with edges at 100 and 1100 and a picture 400 wide, x = 100 +
        // (1100 - 400 - 100) / 2 = 400.
        x = r.left + (r.right - w - r.left) / 2;
        y = r.top + (r.bottom - h - r.top) / 2;
    } else {
        x = (GetSystemMetrics(SM_CXSCREEN) - w) >> 1;
        y = (GetSystemMetrics(SM_CYSCREEN) - h) >> 1;
    }
    MoveWindow(x, y, w, h);
    ShowWindow(SW_SHOW);
    return result;
}

void CAboutDialog::OnPaint()
{
    // Constructed before the picture test because it validates the window's update region; without
    // it, Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (!m_picture)
        return;
    DrawPicture(&dc, m_picture.get(), 0, 0);
    LOGFONT lf;
    InitLogFont(&lf, -12, 0, 0, 0, 0, 6, 0, "Tahoma");
    CFont font;
    const bool made = font.CreateFontIndirect(&lf);
    CFont* old = made ? dc.SelectObject(&font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    char label[260];
    char version[300];
    std::snprintf(version, sizeof version, "%s%s", AppResources().LoadUIString(kVersionTextId, label), kProgramVersion);
    RECT line{AppResources().GetLanguageNumber() == 1 ? 364 : 354, 32, 424, 47};
    dc.DrawText(version, -1, &line, DT_VCENTER);
    if (AppResources().GetLanguageNumber() == 0) {
        // The notice ends at the picture's right margin and starts as far left as its font needs.
        const SIZE extent = dc.GetTextExtent(kLegalNotice, -1);
        // A notice 150 wide starts at min(230, 278) = 230 and one 300 wide at 128; one 500 wide
        // would start at -72 and is held at 4.
        RECT notice{std::max<int>(std::min<int>(230, 430 - extent.cx - 2), 4), 217, 430, 238};
        dc.DrawText(kLegalNotice, -1, &notice, DT_VCENTER | DT_RIGHT);
    }
    if (made)
        dc.SelectObject(old);
}

void CAboutDialog::OnLButtonDown(UINT, POINT) { EndDialog(IDOK); }
