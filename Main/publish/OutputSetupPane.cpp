/*
 * Runs the output workspace: a settings column on the left and a preview of the laid out pages
 * beside it. The kind picks the settings: 0 prints, 1 makes a web album, 2 and 3 show picture
 * sizes. Callbacks set in OnCreate tie the settings and the preview together, so that a choice in
 * one updates the other. Printing runs to its end inside the command, while a web album is
 * gathered on the window's thread and then written by a worker. A timer polls that worker, and its
 * end comes back as a posted message carrying the make's serial.
 */
#include "Main/publish/OutputSetupPane.h"

#include "Main/core/util/AppMessages.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/output/OutputLayoutPane.h"
#include "Main/publish/output/OutputLeftPane.h"
#include "Main/publish/output/SizeSettingsPanes.h"
#include "Main/publish/print/PrintProgress.h"
#include "Main/publish/print/PrintSettingsPane.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/publish/album/ArtAlbumTemplateDlg.h"
#include "Main/publish/album/PagePresenter.h"
#include "Main/publish/output/AlbumPageCanvas.h"
#include "Main/publish/web/WebAlbumMaker.h"
#include "Main/publish/web/WebAlbumProgress.h"
#include "Main/publish/web/WebSettingsPane.h"
#include "Main/publish/web/WebTheme.h"
#include "Main/pages/AlbumTemplate.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/image/ImageBase.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/mediafiles/DisplayPictures.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/burn/ExportTarget.h"
#include "Platform/shell/ShellOpen.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Screen.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Main/core/util/MyError.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/MessageBox.h"

#include <cstdio>

namespace {

constexpr int kCloseCommand = 101;
constexpr int kMakeCommand = 102;

// The command numbers come back in OnCommand, and OnCreate finds the Make button by the same
// number.
const SkinControlDesc kOutputControls[] = {
    {"Upper", eLayoutGroup, 0, 0},
    {"Close", eLayoutButton, kCloseCommand, 0},
    {"Make", eLayoutButton, kMakeCommand, 0},
    {"", 0, 0, 0},
};

// The print settings take at most this height of the left column.
constexpr int kSettingsMaxHeight = 480;
constexpr unsigned kNoPrinterText = 15067;
constexpr unsigned kCancelledText = 15085;
constexpr unsigned kPrintedText = 15086;
constexpr unsigned kPrintedToFileText = 15089;
constexpr unsigned kPdfFilterText = 17716;
// The common button's size, for a theme button picture that cannot be read.
constexpr int kThemeButtonWidth = 97;
constexpr int kThemeButtonHeight = 42;
constexpr unsigned kNotWrittenText = 17717;
constexpr unsigned kSavePdfTitleText = 17715;
constexpr unsigned kNoPdfFolderText = 17718;
constexpr unsigned kWebProgressText = 15087;
constexpr unsigned kPreparingText = 15090;
constexpr unsigned kCopyingText = 15091;
constexpr unsigned kBadTitleText = 17911;
constexpr unsigned kForeignFolderText = 17912;
constexpr unsigned kWebFailedText = 17913;
constexpr unsigned kWebCancelledText = 17914;
constexpr unsigned kNoFolderText = 17915;
constexpr UINT_PTR kProgressTimer = 1;

} // namespace

// Where a make's worker reports its end: a message to the pane with the make's serial, so that the
// result of a make already taken back is told apart.
class COutputSetupPane::CMakeReports : public IWebAlbumReports
{
public:
    CMakeReports(HWND pane, WPARAM serial)
        : m_pane(pane)
        , m_serial(serial)
    {
    }
    // Posting does not wait for the pane. A sent message could lock up, because the window's
    // thread may itself be waiting for the worker to end.
    void WebAlbumEnded(int result) override { ::PostMessage(m_pane, UM_WEB_ALBUM_DONE, m_serial, result); }

private:
    HWND m_pane;
    WPARAM m_serial;
};

COutputSetupPane::COutputSetupPane() : CGraphPanel("output", kOutputControls) {}

// The writer goes first because it was given a bare pointer to m_makeReports, which is freed with
// the members after this body. Each pane's window is destroyed while its object still exists.
COutputSetupPane::~COutputSetupPane()
{
    // A running make stops first: the worker is cancelled and joined, its late result ignored.
    m_writer.reset();
    m_progress.reset();
    if (m_web && m_web->GetSafeHwnd())
        m_web->DestroyWindow();
    m_web.reset();
    for (CWnd* child : {static_cast<CWnd*>(m_layoutPane.get()), static_cast<CWnd*>(m_settings.get()),
                        static_cast<CWnd*>(m_sizes.get())})
        if (child && child->GetSafeHwnd())
            child->DestroyWindow();
    m_layoutPane.reset();
    m_settings.reset();
    m_sizes.reset();
    // The column is the parent window of the settings panes, so it goes after them.
    if (m_left && m_left->GetSafeHwnd())
        m_left->DestroyWindow();
    m_left.reset();
}

// The settings are built before the preview, because the preview's left edge depends on whether a
// settings pane came up. The callbacks given to the settings therefore test m_layoutPane, which is
// still empty at that point.
int COutputSetupPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    if (CLayoutGroup* upper = layout.FindGroup("Upper"))
        m_contentTop = upper->height;
    RECT client{};
    GetClientRect(&client);
    // Stays 0 when no settings pane can be made, and the preview then takes the whole width.
    int left = 0;
    m_leftWidth = 230;
    {
        // A skin without the column puts the settings straight on the workspace.
        try {
            m_left = std::make_unique<COutputLeftPane>();
            // The column's own width replaces 230 as soon as the object exists, and is kept even
            // if its window cannot be created.
            m_leftWidth = m_left->ColumnWidth();
            if (!m_left->Create(this, RECT{0, m_contentTop, m_leftWidth, client.bottom}))
                m_left.reset();
        } catch (const EMyError&) {
            m_left.reset();
        }
    }
    // The coordinates are those of the parent. With a client height of 700 and a top of 60, a pane
    // inside the column gets 0..640, one directly on the workspace 60..700.
    const RECT column = m_left ? RECT{0, 0, m_leftWidth, client.bottom - m_contentTop}
                               : RECT{0, m_contentTop, m_leftWidth, client.bottom};
    CWnd* host = m_left ? static_cast<CWnd*>(m_left.get()) : this;
    if (m_kind == 0) {
        m_settings = std::make_unique<CPrintSettingsPane>(m_option);
        // The mode is stored as well as passed on, because Print and a later layout read m_option.
        m_settings->onRelayout = [this](int mode, int prints) {
            m_option = mode;
            if (m_layoutPane)
                m_layoutPane->Relayout(0, mode, prints);
        };
        // Without a preview the print settings are told that there are items, whereas the web
        // settings below are told that there are none.
        m_settings->hasItems = [this] { return m_layoutPane ? m_layoutPane->HasItems() : 1; };
        m_settings->onCropChanged = [this](int crop) {
            if (m_layoutPane)
                m_layoutPane->SetCropMatch(crop);
        };
        m_settings->onChooseCaptions = [this] { return m_layoutPane ? m_layoutPane->ChooseFields() : 0; };
        m_settings->Create(host, column);
        if (m_left)
            m_left->SetPanel(m_settings.get(), kSettingsMaxHeight);
        left = m_leftWidth;
    } else if (m_kind == 1) {
        m_web = std::make_unique<CWebSettingsPane>();
        m_web->hasItems = [this] { return m_layoutPane ? m_layoutPane->HasItems() : 0; };
        // The ids are copied out, since the list GetMediaIds hands over is freed when the
        // condition's scope ends.
        m_web->mediaIds = [this] {
            std::vector<std::int32_t> ids;
            if (m_layoutPane)
                if (std::unique_ptr<CPageMediaIds> onPages = m_layoutPane->Pages()->GetMediaIds(0))
                    ids.assign(onPages->begin(), onPages->end());
            return ids;
        };
        // Without a library or a template set the answer is -1; templateSize answers 0 x 0 in that
        // case.
        m_web->currentTemplate = [] {
            CAlbumTemplateSet* set = g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr;
            return set ? set->currentTemplate : -1;
        };
        m_web->templateSize = [](int* w, int* h) {
            CAlbumTemplateSet* set = g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr;
            const CAlbumTemplate* t = set ? set->GetAt(set->currentTemplate) : nullptr;
            *w = t ? t->width : 0, *h = t ? t->height : 0;
        };
        // Title, colours and any chosen captions are put on the pages again once the preview has
        // accepted the new template.
        m_web->onThemeChosen = [this](int row) {
            if (m_layoutPane && m_layoutPane->ChooseTemplate(row))
                ApplyWebCaptions();
        };
        // On 0 the caller's list is left untouched. On success the list is passed on by pointer,
        // so that even an empty choice reaches the pages.
        m_web->chooseCaptions = [this](std::vector<int>* fields) {
            if (!m_layoutPane || !m_layoutPane->ChooseFields())
                return 0;
            *fields = m_layoutPane->CaptionFields();
            ApplyWebCaptions(fields);
            return 1;
        };
        m_web->editTemplate = [this] {
            CArtAlbumTemplateDlg dialog(this, g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr);
            return dialog.DoModal() == IDOK ? dialog.SavedIndex() : -1;
        };
        m_web->onTitle = [this](const std::string& title) {
            if (!m_layoutPane || !m_web)
                return;
            const SWebSettings& s = m_web->Settings();
            // The settings hold red in the high byte, a COLORREF holds it in the low one: 0x336699
            // becomes 0x00996633.
            auto colour = [](std::uint32_t rgb) { return RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); };
            m_layoutPane->Pages()->SetPageCaptions(colour(s.textColour), colour(s.titleColour), title.c_str());
            if (CAlbumPageCanvas* canvas = m_layoutPane->GetCanvas()) {
                canvas->ResetCells();
                canvas->UpdateAndScrollTo(1, 0);
            }
        };
        m_web->onColour = [this](int which, std::uint32_t rgb) {
            if (!m_layoutPane)
                return;
            // The background goes on in the settings' own byte order; the other colours are turned
            // into a COLORREF first.
            if (which == 2) {
                m_layoutPane->SetBackgroundColour(rgb);
                return;
            }
            m_layoutPane->Pages()->SetColour(RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255), which);
            if (CAlbumPageCanvas* canvas = m_layoutPane->GetCanvas()) {
                canvas->ResetCells();
                canvas->UpdateAndScrollTo(1, 0);
            }
        };
        // A pane that fails to come up is dropped, so later tests of m_web also leave out the
        // theme buttons and keep Make disabled.
        if (m_web->Create(host, column)) {
            if (m_left)
                m_left->SetPanel(m_web.get(), 0);
            left = m_leftWidth;
        } else {
            m_web.reset();
        }
    } else if (m_kind == 2 || m_kind == 3) {
        // Batch output and e-mail show the picture sizes; a skin without their layout shows none.
        bool made = false;
        // An exception from the constructor or from Create and a plain FALSE all end the same way:
        // no size pane, and a preview across the full width.
        try {
            if (m_kind == 2)
                m_sizes = std::make_unique<CBatchSettingsPane>();
            else
                m_sizes = std::make_unique<CEmailSettingsPane>();
            made = m_sizes->Create(host, column) != FALSE;
        } catch (const EMyError&) {
            made = false;
        }
        if (made) {
            if (m_left)
                m_left->SetPanel(m_sizes.get(), kSettingsMaxHeight);
            left = m_leftWidth;
        } else {
            m_sizes.reset();
        }
    }
    // The callbacks capture this pane, so the preview must not outlive it; the destructor frees it
    // explicitly.
    m_layoutPane = std::make_unique<COutputLayoutPane>();
    m_layoutPane->getGeometry = [this](SPrintGeometry* geometry) { return GetPrintGeometry(geometry); };
    m_layoutPane->getMedia = [this] { return mediaSource ? mediaSource() : std::vector<std::int32_t>{}; };
    m_layoutPane->getTemplates = [] { return g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr; };
    if (m_web)
        m_layoutPane->themeButtons = [this] { return WebThemeButtons(); };
    // The list of removed ids is not needed here: the settings ask the preview again whether items
    // are left, and the web estimate is worked out afresh.
    m_layoutPane->onItemsRemoved = [this](const CPageMediaIds*) {
        if (m_settings)
            m_settings->UpdateEnabled();
        if (m_web) {
            m_web->UpdateEnabled();
            m_web->UpdateEstimate();
        }
    };
    m_layoutPane->Create(this, RECT{left, m_contentTop, client.right, client.bottom});
    if (CWnd* make = GetDlgItem(kMakeCommand)) {
        // Kinds 2 and 3 keep the button disabled, in step with OnCommand, which does nothing for
        // them.
        make->EnableWindow(m_kind == 0 || (m_kind == 1 && m_web));
        // The same button makes the web album; it says so.
        if (auto* button = dynamic_cast<CGraphButton*>(make); button && m_kind == 1)
            button->LoadImages(AppResources().GetUIFolder().c_str(), "btn_make_web");
    }
    return 0;
}

// A size message can come while OnCreate has not made the children yet, hence the tests for each
// object and its window.
void COutputSetupPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    int left = 0;
    // With a column in place just the column is moved here, not the settings pane inside it.
    if (m_left && m_left->GetSafeHwnd() && (m_settings || m_web || m_sizes)) {
        m_left->MoveWindow(0, m_contentTop, m_leftWidth, cy - m_contentTop, TRUE);
        left = m_leftWidth;
    } else {
        // Without a column the settings pane sits directly on the workspace. One kind makes one
        // pane, so at most one of the three is moved.
        for (CWnd* pane : {static_cast<CWnd*>(m_settings.get()), static_cast<CWnd*>(m_web.get()),
                           static_cast<CWnd*>(m_sizes.get())})
            if (pane && pane->GetSafeHwnd()) {
                pane->MoveWindow(0, m_contentTop, m_leftWidth, cy - m_contentTop, TRUE);
                left = m_leftWidth;
            }
    }
    // The preview takes what is left: a client width of 1000 with a column of 230 leaves it 770.
    if (m_layoutPane && m_layoutPane->GetSafeHwnd())
        m_layoutPane->MoveWindow(left, m_contentTop, cx - left, cy - m_contentTop, TRUE);
}

void COutputSetupPane::SetPrintSizeKey(int key)
{
    m_printSizeKey = key;
    if (m_kind == 0 && m_settings)
        m_settings->SelectViewMode(key);
}

// Gives the size the pages are laid out on. It starts from 800 x 640, which stays for kinds 2 and
// 3 and for a web album without a usable template. Just the print kind can fail: it returns 0
// without its settings or when the printable area is empty.
int COutputSetupPane::GetPageSize(int* w, int* h) const
{
    *w = 800, *h = 640;
    if (m_kind == 1) {
        // A web album's pages are its template's: the page keeps the template's shape, and the
        // theme's buttons and the background fall where the template has them. A data folder
        // without templates lays the pages out on the program's own.
        CAlbumTemplateSet* set = g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr;
        const CAlbumTemplate* current = set ? set->GetAt(set->currentTemplate) : nullptr;
        // Declared outside the condition because current may point at it until the size has been
        // copied.
        CAlbumTemplate seed;
        // The file is read when there is a set but its current template is missing or has no
        // usable size; without a set the default size stays.
        if (set && (!current || current->width <= 0 || current->height <= 0) &&
            seed.Read((AppResources().LocalizedPath("Config", nullptr) + "/VuzaRud.cfg").c_str(), set->currentTemplate))
            current = &seed;
        if (current && current->width > 0 && current->height > 0)
            *w = current->width, *h = current->height;
        return 1;
    }
    if (m_kind != 0)
        return 1;
    if (!m_settings)
        return 0;
    m_settings->GetPrintableSize(w, h);
    return *w > 0 && *h > 0 ? 1 : 0;
}

// For the kinds without a printer the paper equals the printable area, and offsets and picture
// size stay zero. On 0 the geometry has been reset to its defaults, so nothing from an earlier
// call remains in it.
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
    // Mind the order: GetPrintSettings fills the picture size before the offset, while the
    // structure takes the offset before the picture size. Each pair is horizontal first, then
    // vertical.
    int printable[2], paper[2], picture[2], offset[2];
    m_settings->GetPrintSettings(printable, paper, picture, offset);
    *geometry = SPrintGeometry{printable[0], printable[1], paper[0], paper[1], offset[0], offset[1], picture[0], picture[1]};
    return 1;
}

// The other kinds need no printer and pass at once. For printing, a missing settings pane counts
// as no printer, and the user is told before 0 is returned.
int COutputSetupPane::CheckPrinter()
{
    if (m_kind != 0 || (m_settings && m_settings->Device()->HasPrinter()))
        return 1;
    MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kNoPrinterText), "Tavelor", MB_OK | MB_ICONWARNING);
    return 0;
}

// The preview draws these as overlays. They are worked out anew on each call, so they follow the
// theme chosen at that moment.
std::vector<CPageOverlay> COutputSetupPane::WebThemeButtons() const
{
    std::vector<CPageOverlay> buttons;
    const CWebTheme* theme = m_web ? m_web->GetCurrentTheme() : nullptr;
    if (!theme)
        return buttons;
    // A theme may lack either button. It is then skipped, so a position in the result does not
    // tell which button it is.
    for (int n : {0, 1}) {
        std::string path;
        POINT place{};
        if (!GetThemeButton(*theme, GetProgramFolder() + "/WebTemplate", n, &path, &place))
            continue;
        // The picture's own size; a picture that cannot be read keeps the common button's.
        int w = kThemeButtonWidth, h = kThemeButtonHeight;
        if (std::unique_ptr<CImageBase> picture = LoadImageFile(path.c_str(), -1, -1, 0, 32, 0))
            w = picture->width, h = picture->height;
        // With the common size a button placed at (20, 10) covers 20..117 by 10..52.
        buttons.push_back(CPageOverlay{path, SPageRect{place.x, place.y, place.x + w, place.y + h}});
    }
    return buttons;
}

// Puts the web settings' captions, text colours, title and background on the preview's pages.
// Without an argument the stored field choice is used.
void COutputSetupPane::ApplyWebCaptions(const std::vector<int>* chosen)
{
    if (!m_layoutPane || !m_web)
        return;
    const SWebSettings& s = m_web->Settings();
    // A choice just made holds even when empty (no captions); the stored one only when it names
    // fields, the template's own captions standing otherwise.
    const std::vector<int>* fields = chosen ? chosen : s.checkedFields.empty() ? nullptr : &s.checkedFields;
    // The same line list goes to each page. An empty choice made just now passes an empty list,
    // whereas an empty stored choice skips this block.
    if (fields) {
        std::vector<SGridField> grid;
        for (int field : *fields) {
            SGridField line;
            line.fieldId = field;
            grid.push_back(line);
        }
        for (int i = 0; i < m_layoutPane->Pages()->GetSize(); ++i)
            if (CPageLayout* page = m_layoutPane->Pages()->GetPage(i))
                page->SetFieldList(grid);
    }
    auto colour = [](std::uint32_t rgb) { return RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); };
    m_layoutPane->Pages()->SetPageCaptions(colour(s.textColour), colour(s.titleColour), m_web->GetTitle().c_str());
    // The written pages stand on the background colour: the preview's pages too.
    m_layoutPane->SetBackgroundColour(s.backgroundColour);
    // The canvas is refreshed last, once the pages carry all the changes.
    if (CAlbumPageCanvas* canvas = m_layoutPane->GetCanvas()) {
        canvas->ResetCells();
        canvas->UpdateAndScrollTo(1, 0);
    }
}

// Lays the media out and returns what the preview reports. The settings are updated after the
// layout because they ask the preview whether it has items.
int COutputSetupPane::LayoutMedia(int source, int option)
{
    m_option = option;
    int laid = 0;
    if (m_layoutPane) {
        // The option is a layout mode for printing alone, so the other kinds pass 0. The number of
        // prints per picture counts in mode 1 and is 1 otherwise.
        const int kind = m_kind == 0 ? option : 0;
        laid = m_layoutPane->Relayout(source, kind, m_settings && kind == 1 ? m_settings->GetPrintsPerPicture() : 1);
        if (m_settings)
            m_settings->UpdateEnabled();
        if (m_web) {
            m_web->UpdateEnabled();
            m_web->UpdateEstimate();
            if (m_layoutPane->HasItems())
                ApplyWebCaptions();
        }
    }
    // Checked after the layout. The request to close is posted, so this call returns to its caller
    // before the frame acts on it.
    if (!CheckPrinter())
        if (CWnd* frame = GetParent())
            frame->PostMessage(UM_CLOSE_MODE);
    return laid;
}

CAlbumPageCanvas* COutputSetupPane::GetPageCanvas() const { return m_layoutPane ? m_layoutPane->GetCanvas() : nullptr; }

namespace {

// The folder a file would be written into is there (a bare name's is the current folder).
bool FolderOfFileThere(const std::string& file)
{
    // The empty folder of a bare name is replaced by a dot before the test.
    const std::string folder = FolderOf(file);
    return IsFolder(folder.empty() ? "." : folder.c_str());
}

} // namespace

void COutputSetupPane::SayNoPdfFolder(const std::string& file)
{
    MessageBoxA(GetSafeHwnd(), FormatUiText(kNoPdfFolderText, FolderOf(file)).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
}

// Asks for the file to print into and stores it on the device. False means the user cancelled, and
// the device keeps the name it had.
bool COutputSetupPane::ChoosePdfFile(CPrinterDevice* device)
{
    std::string documents;
    // The temporary folder stands in when the system names no documents folder.
    if (!GetShellFolder(eShellDocuments, documents, false))
        documents = GetTempFolder();
    // A name in a folder that is gone is offered in the documents folder.
    std::string last = device->OutputFile();
    // Three cases: no earlier name offers pages.pdf in the documents folder, a name whose folder
    // is gone keeps its file name there, and any other is kept whole.
    if (last.empty() || !FolderOfFileThere(last))
        last = documents + "/" + (last.empty() ? std::string("pages.pdf") : FileNameOf(last));
    // The next free name of the series: "pages.pdf", "pages_1.pdf", "pages_2.pdf", ...
    const std::size_t dot = last.rfind('.');
    // The cut is where the extension starts. A dot before the last slash belongs to a folder: in
    // /a.b/pages_1 the cut is the end of the text.
    std::size_t cut = dot == std::string::npos || dot < last.rfind('/') ? last.size() : dot;
    std::size_t digits = cut;
    while (digits > 0 && last[digits - 1] >= '0' && last[digits - 1] <= '9')
        --digits;
    // A number from an earlier offer is taken off, so /d/pages_2.pdf becomes /d/pages.pdf and the
    // series does not grow into pages_2_1. 2024.pdf keeps its digits for want of an underscore,
    // and _3.pdf because nothing would be left of the name.
    if (digits < cut && digits > 0 && last[digits - 1] == '_' && digits - 1 > last.rfind('/') + 1)
        last.erase(digits - 1, cut - digits + 1);
    std::string offered = UniqueExportPath(last);
    const std::string filter = std::string(AppResources().LoadUIString(kPdfFilterText)) + " (*.pdf)|*.pdf||";
    // Repeats until the chosen folder exists or the user cancels. After a missing folder the typed
    // file name is offered again in the documents folder.
    for (;;) {
        const std::size_t slash = offered.rfind('/');
        CFileDialog dialog(FALSE, "pdf", offered.substr(slash + 1).c_str(), OFN_OVERWRITEPROMPT, filter.c_str(), this);
        dialog.m_ofn.initialDir = offered.substr(0, slash);
        dialog.m_ofn.title = UiText(kSavePdfTitleText);
        if (dialog.DoModal() != IDOK)
            return false;
        const std::string chosen = dialog.GetPathName();
        if (FolderOfFileThere(chosen)) {
            device->SetOutputFile(chosen);
            return true;
        }
        SayNoPdfFolder(chosen);
        offered = documents + "/" + FileNameOf(chosen);
    }
}

// Prints the pages and reports the outcome. The file name is settled before the job is created,
// and cancelling that choice ends the call without a message. Returns 1 when the print was
// completed, 0 in all other cases.
int COutputSetupPane::Print()
{
    if (m_kind != 0 || !m_settings || !m_layoutPane)
        return 0;
    CPrinterDevice* device = m_settings->Device();
    if (!device->HasPrinter()) {
        CheckPrinter();
        return 0;
    }
    // The PDF printer writes a file. A name the print setup gave that is not taken yet is used as it
    // is; otherwise (the second print among them) the user names the file, offered a free name, and
    // the dialog asks before a file is replaced. A file can only be written into a folder that is
    // there: a name in one that is not is said, and asked for again.
    if (device->IsFilePrinter()) {
        const std::string given = device->OutputFile();
        bool ask = given.empty() || PathExists(given.c_str());
        if (!ask && !FolderOfFileThere(given)) {
            SayNoPdfFolder(given);
            ask = true;
        }
        if (ask && !ChoosePdfFile(device))
            return 0;
    }
    // The job is owned here and lent to the preview for the length of the call.
    std::unique_ptr<CPrintJob> job = device->CreateDC();
    if (!job)
        return 0;
    int w = 0, h = 0;
    m_settings->GetPrintableSize(&w, &h);
    std::unique_ptr<CPrintProgress> progress;
    // The progress window is optional: when it cannot be made, printing goes on without it.
    try {
        progress = std::make_unique<CPrintProgress>(GetSafeHwnd());
        progress->SetText(nullptr, 1);
    } catch (const EMyError&) {
        progress.reset();
    }
    const ePrintResult result = m_layoutPane->Print(job.get(), w, h, m_settings->GetCopies(), m_option == 2 ? 1 : 0,
                                                    [&progress](int done, int total) {
                                                        // The window's answer is handed back to the printing
                                                        // loop. Without a window it is 1 each time, so there
                                                        // is nothing to cancel with.
                                                        return progress ? progress->SetPos(static_cast<std::uint32_t>(done),
                                                                                           static_cast<std::uint32_t>(total))
                                                                        : 1;
                                                    });
    // The progress window goes before the result is shown, so the two are not on the screen
    // together.
    progress.reset();
    // Any result other than done or cancelled is told as not written.
    const unsigned text = result == ePrintDone ? kPrintedText : result == ePrintCancelled ? kCancelledText : kNotWrittenText;
    // Pages printed to a file are looked for: the file is named.
    const std::string said = result == ePrintDone && device->IsFilePrinter()
                                 ? FormatUiText(kPrintedToFileText, device->OutputFile())
                                 : std::string(AppResources().LoadUIString(text));
    MessageBoxA(GetSafeHwnd(), said.c_str(), "Tavelor", MB_OK | (result == ePrintDone ? MB_ICONINFORMATION : MB_ICONWARNING));
    return result == ePrintDone ? 1 : 0;
}

// Handles the two buttons of the upper bar; other commands return FALSE. Closing is posted to the
// frame, so this handler has returned before the frame starts to close the mode.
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
        else if (m_kind == 1)
            MakeWebAlbum();
        return TRUE;
    }
    return FALSE;
}

// Starts a web album and returns 1 once the worker is running, not when the album is finished. The
// order is: set up the writer, check the folder, prepare it, gather the pages, then start the
// worker and the timer.
int COutputSetupPane::MakeWebAlbum()
{
    // A writer in m_writer means that a make is still running, so a second click does nothing.
    if (!m_web || !m_layoutPane || m_layoutPane->Pages()->GetSize() == 0 || m_writer)
        return 0;
    const CWebTheme* theme = m_web->GetCurrentTheme();
    if (!theme)
        return 0;
    const SWebSettings& settings = m_web->Settings();
    // The writer stays local until the start. Each early return below frees it and leaves m_writer
    // empty, so that Make can be pressed again.
    std::unique_ptr<CWebAlbumWriter> writer = CreateWebAlbumWriter(*theme);
    writer->SetOutputFolder(settings.outputPath);
    writer->SetTemplateFolder(GetProgramFolder() + "/WebTemplate");
    writer->SetPageColor(settings.backgroundColour);
    writer->SetQuality(settings.quality);
    writer->SetTitle(m_web->GetTitle(), SWebFont{18, 0, "Tahoma"}, settings.titleColour);
    writer->SetTextFont(SWebFont{10, 0, "Tahoma"}, settings.textColour);
    writer->SetScreenWidth(GetSystemMetrics(SM_CXSCREEN));
    const HWND owner = GetSafeHwnd();
    // The folder is checked before PrepareFolders is called. A bad name ends the make, a foreign
    // folder needs the user's yes, and a new one goes straight on.
    switch (writer->CheckAlbumFolder()) {
    case eAlbumFolderBadName:
        MessageBoxA(owner, AppResources().LoadUIString(kBadTitleText), "Tavelor", MB_OK | MB_ICONWARNING);
        return 0;
    case eAlbumFolderForeign: {
        std::string folder;
        writer->AlbumFolder(&folder);
        if (MessageBoxA(owner, FormatUiText(kForeignFolderText, folder).c_str(), "Tavelor", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
        break;
    }
    case eAlbumFolderNew: break;
    }
    if (!writer->PrepareFolders()) {
        std::string folder;
        writer->AlbumFolder(&folder);
        MessageBoxA(owner, FormatUiText(kNoFolderText, folder).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        return 0;
    }
    int pageW = 800, pageH = 640;
    GetPageSize(&pageW, &pageH);
    {
        CWaitCursor wait;
        // Paths and captions come from a presenter of each page; files that are no pictures (videos)
        // get their picture here, where the library may be asked.
        std::unique_ptr<CPagePresenter> presenter;
        // Remembers which page the presenter belongs to, so that it is built once for a run of
        // items on the same page and not for each item.
        CPageLayout* presented = nullptr;
        CWebAlbumWriter* target = writer.get();
        SWebAlbumSources sources;
        // These callbacks hold references to locals of this block, so they must not be called
        // after FillWebAlbum has returned. An item without a path returns false before any
        // captions are read.
        sources.describeItem = [&](CPageLayout& page, int item, CWebAlbumPicture* record) {
            if (presented != &page) {
                presenter = std::make_unique<CPagePresenter>(&page, 0);
                presented = &page;
            }
            record->path = presenter->GetItemPath(item);
            if (record->path.empty())
                return false;
            // Empty lines are left out, so the record may hold fewer captions than the item has
            // fields.
            for (int line = 0; line < static_cast<int>(page.items[static_cast<std::size_t>(item)]->fields.size()); ++line) {
                SWebCaption caption;
                presenter->GetItemCaption(item, line, &caption.rect, &caption.text);
                if (!caption.text.empty())
                    record->captions.push_back(std::move(caption));
            }
            if (GetImageFileType(record->path.c_str()) == eImageFileUnknown) {
                // The picture is asked for at the writer's own image size.
                int w = 0, h = 0;
                target->GetImageSize(&w, &h);
                record->picture = LoadMediaPicture(record->path.c_str(), record->mediaId, w, h);
            }
            return true;
        };
        sources.pageDone = [&] {
            presenter.reset();
            presented = nullptr;
        };
        sources.background = [](CPageLayout& page) {
            CPagePresenter first(&page, 0);
            return first.LoadBackgroundPicture();
        };
        FillWebAlbum(writer.get(), *m_layoutPane->Pages(), pageW, pageH, sources);
        presenter.reset();
    }
    try {
        m_progress = std::make_unique<CWebAlbumProgress>(owner);
        m_progress->SetTextId(kWebProgressText, 1);
    } catch (const EMyError&) {
        m_progress.reset();
    }
    // Differs from the stages 0 and 1 that OnTimer tests, so the first tick with either of them
    // sets its text.
    m_progressStage = -1;
    // The new serial tells this make's message from any earlier one. Replacing the old report
    // object is possible here because m_writer is empty, so no writer still points to it.
    m_makeReports = std::make_unique<CMakeReports>(owner, ++m_makeSerial);
    m_writer = std::move(writer);
    // The writer gets a bare pointer, so m_makeReports must stay until the writer has been freed.
    m_writer->Start(m_makeReports.get());
    SetTimer(kProgressTimer, 100);
    return 1;
}

// Carries the worker's progress to its window ten times a second. The polling keeps the window
// calls on the thread that owns the window.
void COutputSetupPane::OnTimer(UINT_PTR id)
{
    if (id != kProgressTimer || !m_writer)
        return;
    const CWebAlbumWriter::SProgress progress = m_writer->Progress();
    // Without a progress window there is nothing to show and no way to cancel from here; the make
    // runs on to its message.
    if (!m_progress)
        return;
    // The text is set when the stage changes, not on each tick.
    if (progress.stage != m_progressStage) {
        m_progressStage = progress.stage;
        m_progress->SetTextId(static_cast<int>(progress.stage == 1 ? kCopyingText : progress.stage == 0 ? kPreparingText : kWebProgressText), 1);
    }
    // A zero from the window asks the worker to stop. The writer is kept, since the end still
    // arrives as a message and is handled in OnWebAlbumDone.
    if (!m_progress->SetPos(static_cast<std::uint32_t>(progress.done), static_cast<std::uint32_t>(progress.total)))
        m_writer->Cancel();
}

// Ends a make: stops the timer, closes the progress window, joins the worker, then opens the album
// or tells why there is none.
void COutputSetupPane::OnWebAlbumDone(int result)
{
    KillTimer(kProgressTimer);
    m_progress.reset();
    std::string start, failure;
    if (m_writer) {
        // The worker posted its message before it had fully ended, so it is waited for. Start page
        // and failure text are copied because the writer is freed next.
        m_writer->Wait();
        start = m_writer->GetStartPage();
        failure = m_writer->FailureReason();
    }
    // Freed before any message box opens: a box runs its own message loop, and a timer tick or
    // result message handled there must find no writer.
    m_writer.reset();
    const HWND owner = GetSafeHwnd();
    if (result == eWebAlbumDone)
        ShellOpen(start.c_str());
    else if (result == eWebAlbumCancelled)
        MessageBoxA(owner, AppResources().LoadUIString(kWebCancelledText), "Tavelor", MB_OK | MB_ICONINFORMATION);
    else {
        // The file that could not be written and the system's reason (a full disk) follow the text.
        std::string text = AppResources().LoadUIString(kWebFailedText);
        // The reason is added after a blank line, and left out when the writer has none.
        if (!failure.empty())
            text += "\n\n" + failure;
        MessageBoxA(owner, text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
    }
}

void COutputSetupPane::OnDestroy()
{
    // Closing the workspace stops a running make before the window goes.
    KillTimer(kProgressTimer);
    // With the writer gone, a result message that still gets through fails the test in WindowProc.
    m_writer.reset();
    m_progress.reset();
    CGraphPanel::OnDestroy();
}

LRESULT COutputSetupPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Escape on the print page goes back as its Library button does; the other kinds hold typed
    // settings that a stray Escape must not throw away.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE && m_kind == 0) {
        if (CWnd* frame = GetParent())
            frame->PostMessage(UM_CLOSE_MODE);
        return 0;
    }
    // The serial travels in wParam and the result in lParam. While make 4 runs, a message with
    // serial 3 is dropped, as is any message when there is no writer.
    if (message == UM_WEB_ALBUM_DONE) {
        // Only the running make's result counts; an earlier one was already taken back.
        if (m_writer && wParam == m_makeSerial)
            OnWebAlbumDone(static_cast<int>(lParam));
        return 0;
    }
    return CGraphPanel::WindowProc(message, wParam, lParam);
}
