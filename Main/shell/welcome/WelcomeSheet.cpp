/*
 * Builds and runs the welcome wizard, then puts its choices into effect. The pages meet in the
 * sheet: the greeting sets customSetup, the last page sets watchDemo, and the option pages all
 * edit the one working copy. The typical choice jumps from the greeting straight to the last page,
 * and Back from there returns the same way. RunFirstLaunch reads the sheet after DoModal and
 * applies, initializes, saves and scans in that order.
 */
#include "Main/shell/welcome/WelcomeSheet.h"

#include "Main/core/io/Trace.h"
#include "Main/shell/app/HTMLViewDlg.h"
#include "Main/shell/app/HelpTopics.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/AppOptions.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/windows/Cursor.h"

#include <string>

namespace {

constexpr UINT kTypicalRadio = 1307;
constexpr UINT kCustomRadio = 1308;
constexpr UINT kWatchDemoBox = 1329;
constexpr UINT kDetectFacesRadio = 1406;
constexpr UINT kNoFacesRadio = 1407;
// The welcome pictures cover the page's width from the top down to this line.
constexpr int kPictureBottom = 230;
// Help topics by the active page; the last page's is the greeting's.
constexpr int kHelpTopics[] = {1000, 2680, 4418, 4419, 4417, 1000};
// The folders chosen wait for the folder scan.

// The application options say from now on that the welcome pages ran (their save writes
// "FirstLaunch" 0), with what the pages changed in them.
void SaveFirstLaunchDone()
{
    if (CAppOptions* options = theApp.appOptions) {
        options->firstLaunch = 0;
        options->Save();
    }
    TraceMessage(0, "Start: welcome pages done\n");
}

void PlacePicture(CPropertyPage& page, CGraphPicture& picture, const char* name)
{
    RECT client;
    page.GetClientRect(&client);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in its low byte, while the value built here has red on top: red 240,
    // green 200, blue 16 turns from 0x10C8F0 into 0xF0C810.
    picture.SetBackColor(static_cast<std::uint32_t>(GetRValue(face)) << 16 | GetGValue(face) << 8 | GetBValue(face));
    picture.Create("", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, RECT{0, 0, client.right, kPictureBottom}, &page);
    picture.SetPictureFile((theApp.uiFolder + "/" + name).c_str(), 1);
}

} // namespace

// ---- CWelcomeDialog -----------------------------------------------------------------------------

CWelcomeDialog::CWelcomeDialog(CWelcomeSheet* sheet) : CPropertyPage(IDD_WELCOME), m_sheet(sheet) {}

BOOL CWelcomeDialog::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    PlacePicture(*this, m_picture, "Welcome.jp");
    CheckDlgButton(kTypicalRadio, BST_CHECKED);
    return TRUE;
}

BOOL CWelcomeDialog::OnSetActive()
{
    if (CPropertySheet* sheet = GetSheet()) {
        // The greeting is the first page, so Back is left out. Cancel is enabled here too because
        // the last page disables it.
        sheet->SetWizardButtons(PSWIZB_NEXT);
        if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL))
            cancel->EnableWindow(TRUE);
    }
    return CPropertyPage::OnSetActive();
}

LRESULT CWelcomeDialog::OnWizardNext()
{
    if (CPropertySheet* sheet = GetSheet())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    // A wizard page answers Next with 0 for the following page or with a dialog id to jump to. The
    // typical set-up therefore skips the four pages in between, and customSetup remembers the
    // route for the way back.
    if (IsDlgButtonChecked(kTypicalRadio)) {
        m_sheet->customSetup = 0;
        return IDD_WATCH_DEMO;
    }
    m_sheet->customSetup = 1;
    return 0;
}

// ---- CWatchDemoDlg ------------------------------------------------------------------------------

CWatchDemoDlg::CWatchDemoDlg(CWelcomeSheet* sheet) : CPropertyPage(IDD_WATCH_DEMO), m_sheet(sheet) {}

BOOL CWatchDemoDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    PlacePicture(*this, m_picture, "Welcome2.jp");
    CheckDlgButton(kWatchDemoBox, BST_CHECKED);
    // CheckDlgButton sends no BN_CLICKED, so the flag is set by hand to match the checked box.
    m_sheet->watchDemo = 1;
    const CAppOptions* options = theApp.appOptions;
    CheckDlgButton(options && options->detectFaceWhileImport ? kDetectFacesRadio : kNoFacesRadio, BST_CHECKED);
    return TRUE;
}

BOOL CWatchDemoDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetSheet()) {
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        // Cancel is unavailable while this page is active; OnWizardBack enables it again before
        // another page appears.
        if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL))
            cancel->EnableWindow(FALSE);
    }
    return CPropertyPage::OnSetActive();
}

LRESULT CWatchDemoDlg::OnWizardBack()
{
    if (CPropertySheet* sheet = GetSheet()) {
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL))
            cancel->EnableWindow(TRUE);
    }
    // 0 goes to the page added before this one, which suits the custom route. The typical route
    // never showed that page, so it goes directly to the greeting.
    return m_sheet->customSetup ? 0 : IDD_WELCOME;
}

BOOL CWatchDemoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kWatchDemoBox: m_sheet->watchDemo = IsDlgButtonChecked(kWatchDemoBox) ? 1 : 0; return TRUE;
        case kDetectFacesRadio:
        case kNoFacesRadio:
            // This choice goes to the application options and not to the working copy, so
            // ApplyOptions plays no part in it; the save in SaveFirstLaunchDone writes it.
            if (CAppOptions* options = theApp.appOptions)
                options->detectFaceWhileImport = IsDlgButtonChecked(kDetectFacesRadio) ? 1 : 0;
            return TRUE;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- CWelcomeSheet ------------------------------------------------------------------------------

CWelcomeSheet::CWelcomeSheet(CWnd* parent, UINT firstPage, CMediaDetectManager* detect, IDetectSetHost* host)
    : CPropertySheet("Tavelor", parent, firstPage),
      m_working(theApp.options ? std::make_unique<COptions>(*theApp.options) : std::make_unique<COptions>())
{
    m_psh.dwFlags |= PSH_HASHELP;
    m_welcome = std::make_unique<CWelcomeDialog>(this);
    // The host keeps a reference to the object m_working points to, so that object must not be
    // replaced while the sheet lives; new options are assigned into it instead. Being declared
    // first, m_working is also destroyed after the host and the pages that use it.
    m_folderHost = std::make_unique<CFolderPageHost>(host, *m_working);
    m_folders = std::make_unique<CDetectSetDlg>(detect, m_folderHost.get());
    m_fileTypes = std::make_unique<CFileTypeOptionPage>();
    m_limits = std::make_unique<CImportLimitOptionPage>();
    m_metaData = std::make_unique<CMetaDataOptionPage>();
    m_demo = std::make_unique<CWatchDemoDlg>(this);
    m_fileTypes->SetOptions(m_working.get());
    m_limits->SetOptions(m_working.get());
    m_metaData->SetOptions(m_working.get());
    // The order of these calls is the order of Next and Back, and it also matches the entries of
    // kHelpTopics. A page added or moved here needs its topic added or moved there.
    AddPage(m_welcome.get());
    AddPage(m_folders.get());
    AddPage(m_fileTypes.get());
    AddPage(m_limits.get());
    AddPage(m_metaData.get());
    AddPage(m_demo.get());
    SetWizardMode();
}

CWelcomeSheet::~CWelcomeSheet()
{
    // The window goes while the page objects still exist, because the members are destroyed only
    // after this body has run.
    if (GetSafeHwnd())
        DestroyWindow();
}

int CWelcomeSheet::CFolderPageHost::RunImportOptions(CWnd* parent)
{
    // With no host there is nothing to run, and the caller gets the same answer as for a cancelled
    // sheet.
    if (!m_host)
        return IDCANCEL;
    const int result = m_host->RunImportOptions(parent);
    // The options sheet applied what the user chose to the global options on OK; cancelled, it
    // changed nothing, and what was chosen on this sheet's pages stays.
    if (result == IDOK && theApp.options)
        m_working = *theApp.options;
    return result;
}

// The leading :: in the body picks the free function; without it the name would find this member.
void CWelcomeSheet::ApplyOptions(IOptionsLibrary* library, IOptionsViews* views) const
{
    ::ApplyOptions(*m_working, library, views);
}

void CWelcomeSheet::OnHelp()
{
    // The bounds check covers an index of -1 as well as a page without a table entry.
    const int page = GetActiveIndex();
    if (page >= 0 && page < static_cast<int>(std::size(kHelpTopics)))
        ShowHelpTopic(kHelpTopics[page]);
}

int RunFirstLaunch(CWnd* frame, CMediaDetectManager& detect, IDetectSetHost* host, IOptionsLibrary* library,
                   IOptionsViews* views, std::unique_ptr<CHTMLViewDlg>& movie)
{
    CResourceHandleScope scope(theApp.languageModule);
    // A movie window the caller already holds is reused. If a new one cannot be created, the
    // pointer is emptied and the wizard runs all the same.
    if (!movie) {
        movie = std::make_unique<CHTMLViewDlg>(frame);
        if (!movie->Create(IDD_WELCOME_MOVIE, frame))
            movie.reset();
    }
    CWelcomeSheet sheet(frame, 0, &detect, host);
    TraceMessage(0, "Start: welcome pages shown\n");
    const int result = sheet.DoModal();
    // A negative result, meaning the sheet could not be run, is treated like Cancel: nothing is
    // applied or scanned, yet the first launch still counts as done.
    if (result == IDCANCEL || result < 0) {
        movie.reset();
        SaveFirstLaunchDone();
        return result;
    }
    // The options become global before the folder monitor is set up, so whatever the later steps
    // read from them is already the user's choice.
    sheet.ApplyOptions(library, views);
    CWaitCursor wait;
    detect.Initialize(sheet.customSetup, 0);
    detect.SaveConfig();
    // Once what the pages set up is on the disk, they are done with, even when the program does
    // not end cleanly.
    SaveFirstLaunchDone();
    detect.StartScan(3);
    if (sheet.watchDemo)
        ShowWelcomeWindow(frame, movie);
    return result;
}
