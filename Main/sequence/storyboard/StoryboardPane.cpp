/*
 * Joins the buttons of the storyboard's skin bar to the storyboard view that the pane owns. A
 * click arrives in OnCommand and runs at once in RunCommand, but the output buttons come round a
 * second time as a posted message and end in RunOutput. The view reports changes through
 * stateChanged, and UpdateButtons then works out again which buttons are enabled, from the
 * timeline and the host's callbacks. The editor can borrow the view, so placing and focusing it
 * depend on this pane being its parent; AdoptStoryboardView takes it back. SetHost needs an
 * existing view, so it belongs after OnCreate.
 */
#include "Main/sequence/storyboard/StoryboardPane.h"

#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/ui/controls/GraphButton.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

namespace {

constexpr int kDeleteCommand = 101;
constexpr int kOpenCommand = 102;
constexpr int kSaveCommand = 103;
constexpr int kPrintCommand = 104;
constexpr int kMailCommand = 105;
constexpr int kEditorCommand = 106;
constexpr int kWebCommand = 108;
constexpr int kBatchCommand = 109;
constexpr int kAddCommand = 110;
constexpr int kExportCommand = 111;
// The output kinds the frame opens (print, web album, e-mail of the storyboard's media).
constexpr int kPrintOutput = 0;
constexpr int kWebOutput = 1;
constexpr int kMailOutput = 3;
// The output buttons act once their click is over (the output hides this pane, the e-mail dialog
// is modal): the pane posts their command to itself with this notification code.
constexpr WORD kClickOver = 0x7FFF;
constexpr unsigned kSaveChangesText = 14133;
constexpr unsigned kSaveFailedText = 17020;

// The command numbers are the cases of RunCommand. StoryRect has none: it only marks the place
// where OnCreate puts the view.
const SkinControlDesc kStoryboardControls[] = {
    {"Command", eLayoutGroup, 0, 0},
    {"Add", eLayoutButton, kAddCommand, 16973},
    {"Open", eLayoutButton, kOpenCommand, 16974},
    {"Save", eLayoutButton, kSaveCommand, 16975},
    {"Del", eLayoutButton, kDeleteCommand, 16976},
    {"Editor", eLayoutButton, kEditorCommand, 16977},
    {"Print", eLayoutButton, kPrintCommand, 0},
    {"Web", eLayoutButton, kWebCommand, 0},
    {"Mail", eLayoutButton, kMailCommand, 0},
    {"Batch", eLayoutButton, kBatchCommand, 0},
    {"Export", eLayoutButton, kExportCommand, 0},
    {"StoryRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

// The print view mode the print workspace was left in ("Main.cfg" [Print] PrintViewMode, 0-2).
int PrintViewMode()
{
    // Without a data folder, without the entry, or with a number outside 0 to 2, the answer is 1;
    // a stored 7 thus counts as 1.
    const std::string& data = AppResources().GetDataFolder();
    const int mode = data.empty() ? 1 : GetPrivateProfileInt("Print", "PrintViewMode", 1, AppResources().DataPath("Main.cfg").c_str());
    return mode < 0 || mode > 2 ? 1 : mode;
}

} // namespace

int ChooseStoryProjectFile(CWnd* owner, int save, std::string& path)
{
    // Cleared first, so a cancelled dialog leaves an empty path and not the caller's old one.
    path.clear();
    const std::string name = UiText(14046);
    // A filter is label, bar, pattern, with a double bar at the end; the fixed label stands in
    // when text 14046 is empty.
    const std::string filter = (name.empty() ? std::string("Storyboard project") : name) + " (*.hws)|*.hws||";
    // Saving takes new names and asks before an old file is replaced.
    const DWORD flags = save ? OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT
                             : OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    CFileDialog dialog(save ? FALSE : TRUE, "hws", nullptr, flags, filter.c_str(), owner);
    if (dialog.DoModal() != IDOK)
        return 0;
    path = dialog.GetPathName();
    return path.empty() ? 0 : 1;
}

void ReportProjectFailure(CWnd* owner, int save, const std::string& path, const std::string& reason)
{
    // The file is named: a damaged or unreadable project must be found to be put right or removed.
    std::string text = UiText(save ? 16971 : 16970) + ":\n" + path;
    if (!reason.empty())
        text += "\n\n" + reason;
    MessageBoxA(owner ? owner->GetSafeHwnd() : nullptr, text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
}

CStoryboardPane::CStoryboardPane() : CGraphPanel("storyboard", kStoryboardControls) {}

CStoryboardPane::~CStoryboardPane()
{
    // The window goes while the view object is still whole, so the view's own OnDestroy runs and
    // can revoke the drop target, save the settings and unhook the timeline's watcher. Once the
    // view's destructor has handed over to the base class, that override is no longer reached.
    if (m_view && m_view->GetSafeHwnd())
        m_view->DestroyWindow();
    m_view.reset();
}

int CStoryboardPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    std::uint32_t colour = 0;
    // A skin without StoryRect leaves no place for the view; creation then ends with an exception
    // and not with -1.
    if (!layout.GetRect("StoryRect", &m_place, &colour))
        throw EMyUIError();
    m_view = std::make_unique<CStoryboardView>();
    m_view->CreateView(this, m_place);
    m_view->stateChanged = [this] { UpdateButtons(); };
    UpdateButtons();
    return 0;
}

void CStoryboardPane::SetHost(const SStoryboardHost& host, std::function<void()> openEditor)
{
    // The host is kept only in the view, so one set before OnCreate would be lost; openEditor is
    // kept in the pane.
    if (m_view)
        m_view->SetHost(host);
    m_openEditor = std::move(openEditor);
    m_addEnabled = host.browserSelection && !host.browserSelection().empty();
    UpdateButtons();
}

void CStoryboardPane::PlaceView(int cx, int cy)
{
    // While the editor has the view, a resize of this pane must not move it inside the editor's
    // window.
    if (!m_view || !m_view->GetSafeHwnd() || m_view->GetParent() != this)
        return;
    // The view keeps the skin's margins to the right and bottom edges: with a layout 800 wide and
    // a place ending at 780, a pane 1000 wide puts the right edge at 980. Where the pane is too
    // small for that, width and height stop at 1.
    const int right = cx - (layout.width - m_place.right);
    const int bottom = cy - (layout.height - m_place.bottom);
    m_view->MoveWindow(m_place.left, m_place.top, std::max<int>(right - m_place.left, 1),
                       std::max<int>(bottom - m_place.top, 1));
}

void CStoryboardPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    PlaceView(cx, cy);
}

void CStoryboardPane::UpdateButtons()
{
    auto enable = [&](const char* name, bool on) {
        if (CLayoutElement* button = layout.FindElement(name))
            button->Enable(on ? 1 : 0, 1);
    };
    // GetClipCount is -1 without a view, so this is false then as well.
    const bool clips = GetClipCount() > 0;
    enable("Save", GetDuration() > 0);
    enable("Del", m_view && m_view->GetTimeline()->GetSelection(nullptr) > 0);
    enable("Editor", clips && m_openEditor != nullptr);
    const bool output = m_view && m_view->host.openOutput != nullptr;
    for (const char* name : {"Print", "Web", "Mail"})
        enable(name, clips && output);
    const bool exports = m_view && m_view->host.exportMedia != nullptr;
    for (const char* name : {"Batch", "Export"})
        enable(name, clips && exports);
    enable("Add", m_addEnabled && m_view && m_view->host.browserSelection != nullptr);
}

void CStoryboardPane::EnableAddButton(bool on)
{
    if (m_addEnabled == on)
        return;
    m_addEnabled = on;
    UpdateButtons();
}

int CStoryboardPane::AskSaveChanges()
{
    // IDNO tells the caller to go on without saving: there is no view, no duration or no change.
    if (!HasView() || GetDuration() <= 0 || !IsModified())
        return IDNO;
    const int answer = MessageBoxA(GetSafeHwnd(), UiText(kSaveChangesText).c_str(), "Tavelor",
                                   MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer != IDYES)
        return answer == IDNO ? IDNO : IDCANCEL;
    std::string path;
    // A cancelled file dialog and a failed write both end as IDCANCEL, so that the caller keeps a
    // storyboard whose edits are not on disk.
    if (!ChooseProjectFile(1, path))
        return IDCANCEL;
    if (!SaveProject(path.c_str())) {
        MessageBoxA(GetSafeHwnd(), UiText(kSaveFailedText).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        return IDCANCEL;
    }
    return IDYES;
}

int CStoryboardPane::GetDuration() const
{
    return m_view ? static_cast<int>(m_view->GetTimeline()->GetDuration()) : 0;
}

int CStoryboardPane::HasEdits() const { return m_view && m_view->GetTimeline()->HasEdits() ? 1 : 0; }

int CStoryboardPane::IsModified() const { return m_view && m_view->GetTimeline()->modified ? 1 : 0; }

int CStoryboardPane::HasVideoClips() const { return m_view && m_view->GetTimeline()->HasVideoClips() ? 1 : 0; }

int CStoryboardPane::ChooseProjectFile(int save, std::string& path) { return ChooseStoryProjectFile(this, save, path); }

int CStoryboardPane::SaveProject(const char* path)
{
    std::string error;
    return m_view && m_view->SaveProject(path, &error) ? 1 : 0;
}

void CStoryboardPane::ClearAll()
{
    if (m_view)
        m_view->ClearAll();
}

void CStoryboardPane::AdoptStoryboardView()
{
    if (!m_view || !m_view->GetSafeHwnd())
        return;
    // The editor's player lets go of the timeline before the view leaves it.
    if (m_view->stopPlayer)
        m_view->stopPlayer();
    // PlaceView ignores a view with another parent, so the view must be back here before the call
    // below.
    m_view->SetParent(this);
    // These callbacks and the command sink serve the window that borrowed the view; they are
    // emptied so that the view no longer calls into it.
    m_view->stopPlayer = nullptr;
    m_view->showClipInfo = nullptr;
    m_view->seekPlayer = nullptr;
    m_view->durationChanged = nullptr;
    m_view->stateChanged = [this] { UpdateButtons(); };
    m_view->GetTimeline()->commandSink = nullptr;
    // Back to the strip's plain cells; with clips present this also resets the editor's selection
    // and selects clip 0.
    m_view->SetMode(1);
    RECT client;
    GetClientRect(&client);
    PlaceView(client.right, client.bottom);
    m_view->ShowWindow(SW_SHOW);
    UpdateButtons();
}

void CStoryboardPane::ResyncScroll()
{
    if (m_view) {
        m_view->UpdateScrollRange();
        m_view->ResyncScroll();
    }
}

BOOL CStoryboardPane::OnCommand(WPARAM wParam, LPARAM)
{
    // The high word is the notification code. Print, 104, arrives first from its button, is posted
    // again with 0x7FFF in the high word, and only that second message reaches RunOutput.
    if (HIWORD(wParam) == kClickOver)
        return RunOutput(LOWORD(wParam));
    return RunCommand(LOWORD(wParam));
}

BOOL CStoryboardPane::RunOutput(UINT id)
{
    if (!m_view || !m_view->host.openOutput)
        return FALSE;
    switch (id) {
    case kPrintCommand: m_view->host.openOutput(kPrintOutput, PrintViewMode()); return TRUE;
    case kWebCommand: m_view->host.openOutput(kWebOutput, 0); return TRUE;
    case kMailCommand: m_view->host.openOutput(kMailOutput, 0); return TRUE;
    default: return FALSE;
    }
}

BOOL CStoryboardPane::RunCommand(UINT id)
{
    if (!m_view)
        return FALSE;
    CWaitCursor wait;
    switch (id) {
    case kDeleteCommand: m_view->DeleteSelection(); break;
    case kOpenCommand: {
        // The storyboard on show is replaced: its unsaved edits are offered for saving first.
        std::string path, error;
        // IDNO and IDYES both go on to the file dialog; on IDCANCEL the test stops before the
        // dialog is shown.
        if (AskSaveChanges() == IDCANCEL || !ChooseProjectFile(0, path))
            break;
        if (!m_view->LoadProject(path.c_str(), &error))
            ReportProjectFailure(this, 0, path, error);
        break;
    }
    case kSaveCommand: {
        std::string path, error;
        if (GetDuration() <= 0 || !ChooseProjectFile(1, path))
            break;
        if (!m_view->SaveProject(path.c_str(), &error))
            ReportProjectFailure(this, 1, path, error);
        break;
    }
    // Returns without the steps after the switch, since the editor may have taken the view by now.
    case kEditorCommand:
        if (m_openEditor)
            m_openEditor();
        return TRUE;
    case kPrintCommand:
    case kWebCommand:
    case kMailCommand:
        PostMessage(WM_COMMAND, MAKEWPARAM(id, kClickOver), 0);
        return TRUE;
    // Batch output copies the storyboard's media, pictures at a chosen size, as the export does:
    // the export dialog is where that is done.
    case kBatchCommand:
    case kExportCommand:
        if (m_view->host.exportMedia)
            m_view->host.exportMedia();
        return TRUE;
    case kAddCommand:
        if (m_view->host.browserSelection)
            m_view->AppendMediaIds(m_view->host.browserSelection());
        break;
    default: return FALSE;
    }
    UpdateButtons();
    // Commands that broke out of the switch give the keyboard back to the view, unless another
    // window is its parent now.
    if (m_view->GetParent() == this)
        m_view->SetFocus();
    return TRUE;
}
