#pragma once

// The welcome wizard of the first launch: a greeting with the choice between the typical set-up
// and a custom one (the watched folders, the file types, the import limits and the metadata), and
// the offer of the welcome movie. The option pages edit a working copy of the program options
// that Finish applies; Cancel leaves the options and the watched folders as they were.
// UI thread only.

#include "Main/import/folders/DetectSetDlg.h"
#include "Main/shell/options/ImportOptionPages.h"
#include "Main/shell/options/Options.h"
#include "Main/ui/controls/GraphPicture.h"

#include <memory>

class CHTMLViewDlg;

constexpr UINT IDD_WELCOME = 1107;
constexpr UINT IDD_WATCH_DEMO = 1109;

class CWelcomeSheet;

// The greeting: the picture "Welcome.jp" and the choice of the typical set-up (1307) or a custom
// one (1308).
class CWelcomeDialog : public CPropertyPage
{
public:
    explicit CWelcomeDialog(CWelcomeSheet* sheet);

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;

private:
    CWelcomeSheet* m_sheet;
    CGraphPicture m_picture;
};

// The last page: the picture "Welcome2.jp", whether to watch the movie (1329), and face detection
// during imports (1406, 1407; changed at once).
class CWatchDemoDlg : public CPropertyPage
{
public:
    explicit CWatchDemoDlg(CWelcomeSheet* sheet);

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CWelcomeSheet* m_sheet;
    CGraphPicture m_picture;
};

class CWelcomeSheet : public CPropertySheet
{
public:
    // The working copy starts as a copy of the global options; the watched-folder page edits the
    // folder monitor's records.
    CWelcomeSheet(CWnd* parent, UINT firstPage, CMediaDetectManager* detect, IDetectSetHost* host);
    ~CWelcomeSheet() override;

    // 1 once the user left the greeting with the typical set-up cleared.
    int customSetup = 0;
    int watchDemo = 1;

    COptions& WorkingCopy() { return *m_working; }
    // After Finish: the working copy becomes the global options (see ::ApplyOptions).
    void ApplyOptions(IOptionsLibrary* library, IOptionsViews* views) const;

protected:
    void OnHelp() override;

private:
    // The folder page's host as the sheet passes it on: the options the user sets through Import
    // options... come into the working copy, so the next pages show them and Finish keeps them.
    class CFolderPageHost final : public IDetectSetHost
    {
    public:
        CFolderPageHost(IDetectSetHost* host, COptions& working) : m_host(host), m_working(working) {}
        int RunImportOptions(CWnd* parent) override;
        std::string FirstMediaFileIn(const std::string& folder) override
        {
            return m_host ? m_host->FirstMediaFileIn(folder) : std::string();
        }

    private:
        IDetectSetHost* m_host;
        COptions& m_working;
    };

    std::unique_ptr<COptions> m_working;
    std::unique_ptr<CFolderPageHost> m_folderHost;
    std::unique_ptr<CWelcomeDialog> m_welcome;
    std::unique_ptr<CDetectSetDlg> m_folders;
    std::unique_ptr<CFileTypeOptionPage> m_fileTypes;
    std::unique_ptr<CImportLimitOptionPage> m_limits;
    std::unique_ptr<CMetaDataOptionPage> m_metaData;
    std::unique_ptr<CWatchDemoDlg> m_demo;
};

// The frame's first launch: the movie window made, the wizard run; after a run that did not end
// with Cancel, the options applied, the watched folders set up (the typical ones or those the
// wizard's page chose), saved and scanned, and the movie shown when wanted; a cancelled run sets up
// nothing and destroys the movie window. Either way the application options are saved once the
// pages are done with, so that the next start, however this run ends, is no first launch. The
// wizard's result.
int RunFirstLaunch(CWnd* frame, CMediaDetectManager& detect, IDetectSetHost* host, IOptionsLibrary* library,
                   IOptionsViews* views, std::unique_ptr<CHTMLViewDlg>& movie);
