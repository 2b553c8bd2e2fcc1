#include "Main/publish/OutputSetupPane.h"

#include "Main/core/util/AppMessages.h"
#include "Main/core/util/AppResources.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/publish/output/OutputLayoutPane.h"
#include "Main/publish/print/PrintSettingsPane.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Main/core/util/MyError.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/MessageBox.h"

#include <cstdio>

namespace {

constexpr int kCloseCommand = 101;
constexpr int kMakeCommand = 102;

const SkinControlDesc kOutputControls[] = {
    {"Upper", eLayoutGroup, 0, 0},
    {"Close", eLayoutButton, kCloseCommand, 0},
    {"Make", eLayoutButton, kMakeCommand, 0},
    {"", 0, 0, 0},
};

constexpr int kLeftWidth = 230;
constexpr unsigned kNoPrinterText = 15067;
constexpr unsigned kCancelledText = 15085;
constexpr unsigned kPrintedText = 15086;
constexpr unsigned kProgressText = 17714;
constexpr unsigned kPdfFilterText = 17716;
constexpr unsigned kNotWrittenText = 17717;

} // namespace

COutputSetupPane::COutputSetupPane() : CGraphPanel("output", kOutputControls) {}

COutputSetupPane::~COutputSetupPane()
{
    for (CWnd* child : {static_cast<CWnd*>(m_layoutPane.get()), static_cast<CWnd*>(m_settings.get())})
        if (child && child->GetSafeHwnd())
            child->DestroyWindow();
    m_layoutPane.reset();
    m_settings.reset();
}

int COutputSetupPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    if (CLayoutGroup* upper = layout.FindGroup("Upper"))
        m_contentTop = upper->height;
    RECT client{};
    GetClientRect(&client);
    int left = 0;
    if (m_kind == 0) {
        m_settings = std::make_unique<CPrintSettingsPane>(m_option);
        m_settings->onRelayout = [this](int mode, int prints) {
            m_option = mode;
            if (m_layoutPane)
                m_layoutPane->Relayout(0, mode, prints);
        };
        m_settings->hasItems = [this] { return m_layoutPane ? m_layoutPane->HasItems() : 1; };
        m_settings->Create(this, RECT{0, m_contentTop, kLeftWidth, client.bottom});
        left = kLeftWidth;
    }
    m_layoutPane = std::make_unique<COutputLayoutPane>();
    m_layoutPane->getGeometry = [this](SPrintGeometry* geometry) { return GetPrintGeometry(geometry); };
    m_layoutPane->getMedia = [this] { return mediaSource ? mediaSource() : std::vector<std::int32_t>{}; };
    m_layoutPane->getTemplates = [] { return g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr; };
    m_layoutPane->onItemsRemoved = [this](const CPageMediaIds*) {
        if (m_settings)
            m_settings->UpdateEnabled();
    };
    m_layoutPane->Create(this, RECT{left, m_contentTop, client.right, client.bottom});
    if (CWnd* make = GetDlgItem(kMakeCommand))
        make->EnableWindow(m_kind == 0);
    return 0;
}

void COutputSetupPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    int left = 0;
    if (m_settings && m_settings->GetSafeHwnd()) {
        m_settings->MoveWindow(0, m_contentTop, kLeftWidth, cy - m_contentTop, TRUE);
        left = kLeftWidth;
    }
    if (m_layoutPane && m_layoutPane->GetSafeHwnd())
        m_layoutPane->MoveWindow(left, m_contentTop, cx - left, cy - m_contentTop, TRUE);
}

void COutputSetupPane::SetPrintSizeKey(int key)
{
    m_printSizeKey = key;
    if (m_kind == 0 && m_settings)
        m_settings->SelectViewMode(key);
}

int COutputSetupPane::GetPageSize(int* w, int* h) const
{
    *w = 800, *h = 640;
    if (m_kind != 0)
        return m_kind == 1 ? 0 : 1;
    if (!m_settings)
        return 0;
    m_settings->GetPrintableSize(w, h);
    return *w > 0 && *h > 0 ? 1 : 0;
}

int COutputSetupPane::GetPrintGeometry(SPrintGeometry* geometry) const
{
    *geometry = SPrintGeometry{};
    if (m_kind != 0 || !m_settings) {
        int w = 0, h = 0;
        if (!GetPageSize(&w, &h))
            return 0;
        geometry->printableWidth = geometry->paperWidth = w;
        geometry->printableHeight = geometry->paperHeight = h;
        return 1;
    }
    int printable[2], paper[2], picture[2], offset[2];
    m_settings->GetPrintSettings(printable, paper, picture, offset);
    *geometry = SPrintGeometry{printable[0], printable[1], paper[0], paper[1], offset[0], offset[1], picture[0], picture[1]};
    return 1;
}

int COutputSetupPane::CheckPrinter()
{
    if (m_kind != 0 || (m_settings && m_settings->Device()->HasPrinter()))
        return 1;
    MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kNoPrinterText), "Tavelor", MB_OK | MB_ICONWARNING);
    return 0;
}

int COutputSetupPane::LayoutMedia(int source, int option)
{
    m_option = option;
    int laid = 0;
    if (m_layoutPane) {
        const int kind = m_kind == 0 ? option : 0;
        laid = m_layoutPane->Relayout(source, kind, m_settings && kind == 1 ? m_settings->GetPrintsPerPicture() : 1);
        if (m_settings)
            m_settings->UpdateEnabled();
    }
    if (!CheckPrinter())
        if (CWnd* frame = GetParent())
            frame->PostMessage(UM_CLOSE_MODE);
    return laid;
}

CAlbumPageCanvas* COutputSetupPane::GetPageCanvas() const { return m_layoutPane ? m_layoutPane->GetCanvas() : nullptr; }

int COutputSetupPane::Print()
{
    if (m_kind != 0 || !m_settings || !m_layoutPane)
        return 0;
    CPrinterDevice* device = m_settings->Device();
    if (!device->HasPrinter()) {
        CheckPrinter();
        return 0;
    }
    // The PDF printer writes a file: the user names it unless a print setup already did.
    if (device->IsFilePrinter() && device->OutputFile().empty()) {
        CFileDialog dialog(FALSE, "pdf", "pages.pdf", OFN_OVERWRITEPROMPT,
                           (std::string(AppResources().LoadUIString(kPdfFilterText)) + " (*.pdf)|*.pdf||").c_str(), this);
        if (dialog.DoModal() != IDOK)
            return 0;
        device->SetOutputFile(dialog.GetPathName());
    }
    std::unique_ptr<CPrintJob> job = device->CreateDC();
    if (!job)
        return 0;
    int w = 0, h = 0;
    m_settings->GetPrintableSize(&w, &h);
    std::unique_ptr<CProgressWindow> progress;
    try {
        progress = std::make_unique<CProgressWindow>(GetSafeHwnd());
        progress->SetTextId(kProgressText, 1);
    } catch (const EMyError&) {
        progress.reset();
    }
    const ePrintResult result = m_layoutPane->Print(job.get(), w, h, m_settings->GetCopies(), m_option == 2 ? 1 : 0,
                                                    [&progress](int done, int total) {
                                                        return progress ? progress->SetPos(static_cast<std::uint32_t>(done),
                                                                                           static_cast<std::uint32_t>(total))
                                                                        : 1;
                                                    });
    progress.reset();
    const unsigned text = result == ePrintDone ? kPrintedText : result == ePrintCancelled ? kCancelledText : kNotWrittenText;
    MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(text), "Tavelor", MB_OK | (result == ePrintDone ? MB_ICONINFORMATION : MB_ICONWARNING));
    return result == ePrintDone ? 1 : 0;
}

BOOL COutputSetupPane::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    if (id == kCloseCommand) {
        if (CWnd* frame = GetParent())
            frame->PostMessage(UM_CLOSE_MODE);
        return TRUE;
    }
    if (id == kMakeCommand) {
        if (m_kind == 0)
            Print();
        return TRUE;
    }
    return FALSE;
}
