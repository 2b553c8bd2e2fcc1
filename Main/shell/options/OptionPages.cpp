/*
 * Moves settings between option objects and dialog controls for the general option pages, and
 * supplies the mask helpers that other pages share. OnInitDialog shows the stored values and
 * OnCommand stores each change at once; the snapshot folder is the exception, as typed text waits
 * until the page is left. Most pages edit the COptions object given through SetOptions, which has
 * to be set before the page is shown. The category page instead keeps its own bits, taken from the
 * application's options at construction, for its owner to collect.
 */
#include "Main/shell/options/OptionPages.h"

#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/Options.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/dialogs/FolderChooser.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// General page: the boxes in the order of their descriptions (texts 11100-11103).
constexpr UINT kShowHiddenBox = 1411;
constexpr UINT kShowAllIconsBox = 1412;
constexpr UINT kPlaybackContinueBox = 1303;
constexpr UINT kPlaybackFunBox = 1285;
constexpr UINT kDescriptionText = 1413;
// The index ties three things together: kGeneralBoxes[i], the button object m_boxes[i] and the
// description text kFirstDescription + i. Reordering one means reordering the others.
constexpr UINT kGeneralBoxes[4] = {kShowHiddenBox, kShowAllIconsBox, kPlaybackContinueBox, kPlaybackFunBox};
constexpr UINT kFirstDescription = 11100;

// Scene page.
constexpr UINT kAutoSplitRadio = 1353;
constexpr UINT kManualSplitRadio = 1354;
constexpr UINT kSplitSecondsEdit = 1229;
constexpr UINT kKeepSizeRadio = 1270;
constexpr UINT kOwnSizeRadio = 1280;
constexpr UINT kSnapWidthEdit = 1269;
constexpr UINT kSnapHeightEdit = 1282;
constexpr UINT kSavePathEdit = 1267;
constexpr UINT kBrowseButton = 1223;
// Control ids need to be unique only within a dialog: 1285 is also a box on the general page and
// on the category page, and each page looks it up among its own controls.
constexpr UINT kScenePlaybackFunBox = 1285;

// Picture-fix page: FixType 1 overwrite, 0 a "_fixed" copy, 2 save as.
constexpr UINT kOverwriteRadio = 3202;
constexpr UINT kFixedCopyRadio = 3204;
constexpr UINT kSaveAsRadio = 3203;

// Automatic-category page: the boxes and their bits of SearchFaceOption.
constexpr UINT kCategoryBoxes[] = {1289, 1290, 1285, 1287, 1286, 1288, 1284};
// Bit i belongs to box i of kCategoryBoxes. The ids are not in ascending order, so a bit can't be
// worked out from an id: 1285 is at index 2 and has 0x04, while 1286 is at index 4 and has 0x10.
constexpr int kCategoryBits[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40};
// Bounds the loops over both arrays, so it must match their length.
constexpr int kCategoryCount = 7;

// An edit's text as a number the way the system's conversion reads it: a text that does not start
// with a number gives 0.
int EditNumber(const CDialog& page, UINT id)
{
    std::string text = page.GetDlgItemText(id);
    text.resize(std::min<std::size_t>(text.size(), 31));
    return std::atoi(text.c_str());
}

void SetEditNumber(CDialog& page, UINT id, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    page.SetDlgItemText(id, text);
}

void Enable(const CDialog& page, UINT id, BOOL enable)
{
    // A control absent from the dialog is passed over.
    if (CWnd* control = page.GetDlgItem(id))
        control->EnableWindow(enable);
}

} // namespace

// ---- CMoveButton --------------------------------------------------------------------------------

BOOL CMoveButton::CreateFromTemplate(const SDialogItem& item, const RECT& rect, CWnd* parent)
{
    // The control takes over the template's id, so lookups by id such as IsDlgButtonChecked find
    // this object's window.
    if (!Create(item.kind, item.text.c_str(), item.style, rect, parent, item.id, GetSysColor(COLOR_BTNFACE)))
        return FALSE;
    TrackMouseMoves();
    return TRUE;
}

void CMoveButton::OnMouseMove(UINT flags, POINT point)
{
    CDialogControl::OnMouseMove(flags, point);
    // Mouse moves over a child window don't reach the page's own OnMouseMove, hence the message.
    // It is posted, so the page handles it after this handler has returned; the pointer travels
    // only to tell which button it was.
    if (CWnd* parent = GetParent())
        parent->PostMessage(UM_MOVE_BUTTON_HOVER, reinterpret_cast<WPARAM>(this), 0);
}

// ---- COptionPage --------------------------------------------------------------------------------

void COptionPage::ShowBits(const UINT* boxes, const int* bits, int count, int mask)
{
    // A box is ticked when its entry shares at least one bit with the mask, so an entry of several
    // bits needs just one of them set.
    for (int i = 0; i < count; ++i)
        CheckDlgButton(boxes[i], (mask & bits[i]) ? BST_CHECKED : BST_UNCHECKED);
}

int COptionPage::ApplyBox(UINT id, const UINT* boxes, const int* bits, int count, int mask) const
{
    // Only the matching box's bits change. With mask 0x05 and a box of bit 0x02, ticking gives
    // 0x07 and unticking gives 0x05 again.
    for (int i = 0; i < count; ++i)
        if (boxes[i] == id)
            return IsDlgButtonChecked(id) ? (mask | bits[i]) : (mask & ~bits[i]);
    return mask;
}

// ---- CGeneralOptionPage -------------------------------------------------------------------------

CGeneralOptionPage::CGeneralOptionPage() : COptionPage(IDD_GENERAL_OPTIONS)
{
    for (int i = 0; i < 4; ++i) {
        CMoveButton* box = &m_boxes[i];
        // The lambda runs later, when the template's control is made, so it captures the button's
        // address by value. The address stays good because the buttons are members of the page,
        // which can't be copied out from under it while its window exists.
        BindControl(kGeneralBoxes[i], [this, box](const SDialogItem& item, const RECT& rect) {
            return box->CreateFromTemplate(item, rect, this);
        });
    }
}

// Members are destroyed before the base class destructor runs, so leaving the window to the base
// would let it outlive the button objects attached to its children.
CGeneralOptionPage::~CGeneralOptionPage()
{
    // The boxes are children of the page's window: it goes first.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CGeneralOptionPage::OnInitDialog()
{
    COptionPage::OnInitDialog();
    if (m_options) {
        CheckDlgButton(kPlaybackContinueBox, m_options->playbackContinue ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(kShowAllIconsBox, m_options->showAllTagIcon ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(kShowHiddenBox, m_options->showAllHideItem ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(kPlaybackFunBox, m_options->playbackFun ? BST_CHECKED : BST_UNCHECKED);
    }
    if (CWnd* first = GetDlgItem(kShowHiddenBox))
        first->SetFocus();
    // Text and index are set together: m_shown 0 stands for the first box, whose description this
    // is.
    SetDlgItemText(kDescriptionText, theApp.LoadUIString(kFirstDescription));
    m_shown = 0;
    // FALSE tells the dialog manager that the focus has been set here; TRUE would let it choose
    // the control itself.
    return FALSE;
}

void CGeneralOptionPage::ShowDescriptionOf(UINT id)
{
    // Called for each mouse move, so the test against m_shown keeps the same text from being
    // loaded and set again and again. Id 1303 is at index 2 and loads text 11102; an id that is
    // not one of the four boxes leaves the text alone.
    for (int i = 0; i < 4; ++i)
        if (kGeneralBoxes[i] == id && m_shown != i) {
            m_shown = i;
            SetDlgItemText(kDescriptionText, theApp.LoadUIString(kFirstDescription + static_cast<UINT>(i)));
        }
}

BOOL CGeneralOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return COptionPage::OnCommand(wParam, lParam);
    // Read before the id is known to be one of the boxes; for other ids the default case drops the
    // value and passes the command on.
    const int checked = IsDlgButtonChecked(id) ? 1 : 0;
    switch (id) {
    case kShowHiddenBox:
        if (m_options)
            m_options->showAllHideItem = checked;
        break;
    case kShowAllIconsBox:
        if (m_options)
            m_options->showAllTagIcon = checked;
        break;
    case kPlaybackContinueBox:
        if (m_options)
            m_options->playbackContinue = checked;
        break;
    case kPlaybackFunBox:
        if (m_options)
            m_options->playbackFun = checked;
        break;
    default: return COptionPage::OnCommand(wParam, lParam);
    }
    // The description shows again even when it is the one shown.
    m_shown = -1;
    // With m_shown at -1 no index matches it, so the text is set whichever box was clicked.
    ShowDescriptionOf(id);
    return TRUE;
}

LRESULT CGeneralOptionPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // wParam is compared with the address of each button before anything is called through it. The
    // window test covers a message that was posted earlier and arrives once the button's window is
    // gone.
    if (message == UM_MOVE_BUTTON_HOVER) {
        for (CMoveButton& box : m_boxes)
            if (reinterpret_cast<WPARAM>(&box) == wParam && box.GetSafeHwnd())
                ShowDescriptionOf(box.GetDlgCtrlID());
        return 0;
    }
    return COptionPage::WindowProc(message, wParam, lParam);
}

void CGeneralOptionPage::OnMouseMove(UINT flags, POINT point)
{
    COptionPage::OnMouseMove(flags, point);
    // Over the page's own area the description goes back to the box that has the focus. The parent
    // test keeps out a focused control elsewhere, whose id might equal one of these.
    if (CWnd* focus = CWnd::GetFocus())
        if (focus->GetParent() == this)
            ShowDescriptionOf(focus->GetDlgCtrlID());
}

// ---- CSceneOptionPage ---------------------------------------------------------------------------

BOOL CSceneOptionPage::OnInitDialog()
{
    COptionPage::OnInitDialog();
    if (!m_options)
        return TRUE;
    CheckDlgButton(m_options->autoSplit ? kAutoSplitRadio : kManualSplitRadio, BST_CHECKED);
    if (GetDlgItem(kScenePlaybackFunBox))
        CheckDlgButton(kScenePlaybackFunBox, m_options->playbackFun ? BST_CHECKED : BST_UNCHECKED);
    SetEditNumber(*this, kSplitSecondsEdit, m_options->splitSeconds);
    // Only 1 means keep the size; 0 and other values select the own-size radio. EnableEdits makes
    // the same test, so radio and edits agree.
    CheckDlgButton(m_options->keepSize == 1 ? kKeepSizeRadio : kOwnSizeRadio, BST_CHECKED);
    SetDlgItemText(kSavePathEdit, m_options->savePath.c_str());
    SetEditNumber(*this, kSnapWidthEdit, m_options->snapWidth);
    SetEditNumber(*this, kSnapHeightEdit, m_options->snapHeight);
    EnableEdits();
    return TRUE;
}

BOOL CSceneOptionPage::OnKillActive()
{
    // The folder is taken as typed once the user leaves the page (OK leaves it too), and only
    // when it exists: taken at every keystroke, each folder on the way to a new one that does not
    // exist yet would have become the snapshot folder.
    if (m_options) {
        const std::string path = GetDlgItemText(kSavePathEdit);
        if (!path.empty() && path != m_options->savePath && IsFolder(path.c_str()))
            m_options->savePath = path;
    }
    // A folder that doesn't exist is no reason to hold the user here: the option keeps its earlier
    // value and the base class decides whether the page may be left.
    return COptionPage::OnKillActive();
}

// Follows the option values and not the radios, so it must run after they change. It uses
// m_options without a test; both callers have checked it.
void CSceneOptionPage::EnableEdits()
{
    Enable(*this, kSplitSecondsEdit, !m_options->autoSplit);
    Enable(*this, kSnapWidthEdit, m_options->keepSize != 1);
    Enable(*this, kSnapHeightEdit, m_options->keepSize != 1);
}

BOOL CSceneOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (!m_options)
        return COptionPage::OnCommand(wParam, lParam);
    if (code == EN_CHANGE) {
        switch (id) {
        // Each change is stored at once, so an edit that is empty for a moment stores 0 until a
        // digit is typed.
        case kSplitSecondsEdit: m_options->splitSeconds = EditNumber(*this, id); return TRUE;
        case kSnapWidthEdit: m_options->snapWidth = EditNumber(*this, id); return TRUE;
        case kSnapHeightEdit: m_options->snapHeight = EditNumber(*this, id); return TRUE;
        default: break;
        }
        return COptionPage::OnCommand(wParam, lParam);
    }
    if (code != BN_CLICKED)
        return COptionPage::OnCommand(wParam, lParam);
    switch (id) {
    // The four radio cases break out of the switch to reach EnableEdits below; the other cases
    // return, as they don't affect which edits are enabled.
    case kAutoSplitRadio: m_options->autoSplit = 1; break;
    case kManualSplitRadio: m_options->autoSplit = 0; break;
    case kKeepSizeRadio: m_options->keepSize = 1; break;
    case kOwnSizeRadio: m_options->keepSize = 0; break;
    case kScenePlaybackFunBox: m_options->playbackFun = IsDlgButtonChecked(id) ? 1 : 0; return TRUE;
    case kBrowseButton: {
        BrowseFolderRequest request;
        request.owner = GetSafeHwnd();
        request.title = "Open a folder.";
        request.flags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
        // Points into savePath's own buffer, so savePath must not change while the request is in
        // use. The result therefore goes to a separate string first.
        request.initialFolder = m_options->savePath.c_str();
        std::string chosen;
        // A cancelled dialog or a result that is not a folder leaves both the option and the edit
        // as they were.
        if (BrowseForFolder(request, chosen) && IsFolder(chosen.c_str())) {
            m_options->savePath = chosen;
            SetDlgItemText(kSavePathEdit, chosen.c_str());
        }
        return TRUE;
    }
    default: return COptionPage::OnCommand(wParam, lParam);
    }
    EnableEdits();
    return TRUE;
}

// ---- CImagefixOptionPage ------------------------------------------------------------------------

BOOL CImagefixOptionPage::OnInitDialog()
{
    COptionPage::OnInitDialog();
    if (!m_options)
        return TRUE;
    if (m_options->fixType == 0) {
        CheckDlgButton(kFixedCopyRadio, BST_CHECKED);
    } else if (m_options->fixType == 1) {
        CheckDlgButton(kOverwriteRadio, BST_CHECKED);
    } else {
        CheckDlgButton(kSaveAsRadio, BST_CHECKED);
        // Values other than 0 and 1 are shown as save as and stored as 2, so a 7 becomes 2 even
        // when no radio is clicked.
        m_options->fixType = 2;
    }
    return TRUE;
}

BOOL CImagefixOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED || !m_options)
        return COptionPage::OnCommand(wParam, lParam);
    const UINT id = LOWORD(wParam);
    // Turns the id into its FixType value; -1 marks a button that is not one of the three and goes
    // to the base class.
    const int value = id == kOverwriteRadio ? 1 : id == kFixedCopyRadio ? 0 : id == kSaveAsRadio ? 2 : -1;
    if (value < 0)
        return COptionPage::OnCommand(wParam, lParam);
    // Sets all three by hand, so exactly the clicked radio ends up ticked however the template
    // groups them.
    for (UINT radio : {kOverwriteRadio, kFixedCopyRadio, kSaveAsRadio})
        CheckDlgButton(radio, radio == id ? BST_CHECKED : BST_UNCHECKED);
    m_options->fixType = value;
    return TRUE;
}

// ---- CAutoTagTypeDlg ----------------------------------------------------------------------------

CAutoTagTypeDlg::CAutoTagTypeDlg()
    : CPropertyPage(IDD_AUTO_TAG_TYPE), m_bits(theApp.appOptions ? theApp.appOptions->searchFaceOption : 0)
{
}

BOOL CAutoTagTypeDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Shows m_bits, which the constructor copied; a later change to the application's options
    // doesn't reach this page.
    for (int i = 0; i < kCategoryCount; ++i)
        CheckDlgButton(kCategoryBoxes[i], (m_bits & kCategoryBits[i]) ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL CAutoTagTypeDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
        for (int i = 0; i < kCategoryCount; ++i)
            if (kCategoryBoxes[i] == LOWORD(wParam)) {
                // Changes just this box's bit, so bits without a box survive. From 0x85, ticking
                // 1290 gives 0x87 and then unticking 1289 gives 0x86.
                if (IsDlgButtonChecked(kCategoryBoxes[i]))
                    m_bits |= kCategoryBits[i];
                else
                    m_bits &= ~kCategoryBits[i];
                return TRUE;
            }
    return CPropertyPage::OnCommand(wParam, lParam);
}
