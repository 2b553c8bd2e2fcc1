#include "Main/shell/frame/TipsPanel.h"

#include "Main/browser/panes/LeftPane.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/ui/controls/GraphPicture.h"
#include "Main/ui/controls/GraphStatic.h"
#include "Main/core/util/AppMessages.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr COLORREF kTextColour = RGB(27, 71, 106);
constexpr COLORREF kRuleDark = RGB(143, 166, 191);
constexpr COLORREF kRuleLight = RGB(237, 243, 246);
constexpr UINT kFirstBulletCommand = 801;
constexpr int kPictureSide = 68;

// Texts.
constexpr unsigned kTipsTitle = 11047;
constexpr unsigned kImportTitle = 11045;
constexpr unsigned kImportLine = 11046;
constexpr unsigned kIndexingTitle = 11098;
constexpr unsigned kIndexingLine = 11099;
constexpr unsigned kFilesDoneFormat = 11064;
constexpr unsigned kFoundFormat = 11065;
constexpr unsigned kAddedFormat = 11084;
constexpr unsigned kPercentFormat = 11095;

// The text layout's lines 1 to 11: pairs 16 apart, 24 between pairs.
constexpr int kTextLineTop[12] = {5, 35, 51, 75, 91, 115, 131, 155, 171, 195, 211, 235};
constexpr int kTextLineLeft = 28;
constexpr int kTextLineHeight = 16;
// The tips' sentences wrap at words and are never cut short.
constexpr UINT kWrappedFormat = DT_WORDBREAK | DT_NOPREFIX;

// Places a line at (x, y), as tall as its text needs wrapped at `width`, and answers that height.
int PlaceWrappedLine(CDC& scratch, CGraphStatic* line, int x, int y, int width)
{
    const std::string text = line->GetWindowText();
    // An empty line still counts as one line high, so the lines after it keep their distance.
    int height = kTextLineHeight;
    if (!text.empty()) {
        // DT_CALCRECT draws nothing: it keeps the given width and extends the bottom to what the
        // wrapped text needs.
        RECT need{0, 0, width, 0};
        scratch.DrawText(text.c_str(), -1, &need, DT_CALCRECT | kWrappedFormat);
        height = std::max<int>(height, need.bottom - need.top);
    }
    line->SetText(text.c_str(), kWrappedFormat);
    line->MoveWindow(x, y, width, height);
    return height;
}

} // namespace

// Puts the number in place of the first "%d" and leaves the rest as it stands, so "%d files" with
// 12 gives "12 files". The format comes from the language texts, and plain replacement means that
// one without "%d" is returned unchanged instead of being misread by a printf call. A null format
// gives an empty text.
std::string FormatCountText(const char* format, int number)
{
    const std::string text = format ? format : "";
    const std::size_t at = text.find("%d");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + std::to_string(number) + text.substr(at + 2);
}

CTipsPanel::CTipsPanel(COLORREF background) : m_background(background)
{
    // Made once for the panel's whole life: DeleteControls leaves it alone, since the next page's
    // lines use it again.
    m_textFont.reset(CAppOptions::CreateMenuFont());
}

CTipsPanel::~CTipsPanel() { DeleteControls(); }

BOOL CTipsPanel::Create(CWnd* parent, const RECT& rect)
{
    return CWnd::Create("", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0);
}

int CTipsPanel::OnCreate() { return CWnd::OnCreate(); }

// Stores the panel's height in the options while the window still has a size to ask for. A height
// of 0 is not stored, so a collapsed panel does not overwrite the last useful one.
void CTipsPanel::OnDestroy()
{
    if (theApp.appOptions) {
        RECT client;
        GetClientRect(&client);
        if (client.bottom > 0)
            theApp.appOptions->tagEditHeight = client.bottom;
    }
    DeleteControls();
}

// Brings the panel back to having no controls. Empty slots are skipped, so it may run more than
// once, as it does when the window is destroyed and then the object.
void CTipsPanel::DeleteControls()
{
    auto destroy = [](auto& control) {
        if (control && control->GetSafeHwnd())
            control->DestroyWindow();
        control.reset();
    };
    destroy(m_picture);
    destroy(m_stop);
    for (auto& line : m_lines)
        destroy(line);
    for (auto& bullet : m_bullets)
        destroy(bullet);
    // Released last, because the title line drew with this font until its window was gone.
    m_titleFont.reset();
}

// Creates the line in its slot with the panel's colours and font. A textId of 0 leaves it empty
// for SetLine to fill later.
CGraphStatic* CTipsPanel::MakeLine(int line, const RECT& rect, unsigned textId)
{
    auto control = std::make_unique<CGraphStatic>();
    control->Create("", rect, this);
    control->SetColors(kTextColour, m_background);
    if (m_textFont)
        control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_textFont.get()));
    if (textId)
        control->SetText(UiText(textId).c_str());
    m_lines[static_cast<std::size_t>(line)] = std::move(control);
    return m_lines[static_cast<std::size_t>(line)].get();
}

// Creates the bullets in a column 37 pixels apart, at 35, 72, 109 and 146, with command ids
// counting up from the first. The flow methods move them once the texts are known.
void CTipsPanel::MakeBullets(int count)
{
    for (int i = 0; i < count; ++i) {
        auto bullet = std::make_unique<CGraphButton>(static_cast<int>(kFirstBulletCommand) + i);
        bullet->LoadImages(theApp.uiFolder.c_str(), "BtnTips");
        bullet->CreateAt(this, 8, 35 + 37 * i);
        m_bullets[static_cast<std::size_t>(i)] = std::move(bullet);
    }
}

void CTipsPanel::BuildTextLayout(int bullets)
{
    RECT client;
    GetClientRect(&client);
    const int right = client.right - 12;
    MakeBullets(bullets);
    MakeLine(0, RECT{8, 5, right, 23}, kTipsTitle);
    for (int i = 1; i < 12; ++i)
        MakeLine(i, RECT{28, kTextLineTop[i], right, kTextLineTop[i] + 16}, 0);
}

// Each line of a tips page takes the height its text needs at the panel's width, wrapped at words,
// and the lines below move down by as much; a pair's lines stay together and 8 pixels apart from
// the next pair, and each bullet stays beside the first line of its pair.
void CTipsPanel::FlowTextLines()
{
    RECT client;
    GetClientRect(&client);
    // At least 16 wide: a panel 40 wide would otherwise give 40 - 12 - 28 = 0, and a narrower one
    // a negative width.
    const int width = std::max<int>(client.right - 12 - kTextLineLeft, kTextLineHeight);
    // Serves only to measure text, so one pixel is enough. It needs the same font as the lines, or
    // the heights would not match what they draw.
    CMemoryDC scratch(1, 1);
    if (m_textFont)
        scratch.SelectObject(m_textFont.get());
    int y = kTextLineTop[1];
    for (int i = 1; i < 12; ++i) {
        CGraphStatic* line = m_lines[static_cast<std::size_t>(i)].get();
        if (!line || !line->GetSafeHwnd())
            continue;
        // Odd lines open a pair: 1 and 2, 3 and 4, and so on. The gap added before each later pair
        // is 75 - 51 - 16 = 8.
        const bool firstOfPair = i % 2 == 1;
        if (firstOfPair && i > 1)
            y += kTextLineTop[3] - kTextLineTop[2] - kTextLineHeight;
        const int height = PlaceWrappedLine(scratch, line, kTextLineLeft, y, width);
        const std::size_t pair = static_cast<std::size_t>(i - 1) / 2;
        if (firstOfPair && pair < m_bullets.size() && m_bullets[pair] && m_bullets[pair]->GetSafeHwnd())
            m_bullets[pair]->MoveWindow(8, y + 35 + 37 * static_cast<int>(pair) - kTextLineTop[i], m_bullets[pair]->width,
                                        m_bullets[pair]->height);
        y += height;
    }
}

// The legend's three rows of a mark (its word, its picture, what it means and, below, its name):
// what it means wraps at words beside the picture and its name below it, and a row that grows
// moves the rows under it, their pictures and the last bullet down by as much.
void CTipsPanel::FlowLegendLines()
{
    RECT client;
    GetClientRect(&client);
    // The legend's lines run nearer the edge than the tips' sentences, as they always did.
    const int right = client.right - 4;
    CMemoryDC scratch(1, 1);
    if (m_textFont)
        scratch.SelectObject(m_textFont.get());
    // Answers the height taken, or 0 for a line that does not exist, so a missing line adds
    // nothing to its row.
    const auto place = [&](int index, int x, int y, int width) {
        CGraphStatic* line = m_lines[static_cast<std::size_t>(index)].get();
        if (!line || !line->GetSafeHwnd())
            return 0;
        return PlaceWrappedLine(scratch, line, x, y, std::max(width, kTextLineHeight));
    };
    struct SRow
    {
        int top, word, meaning, name;
    };
    // The numbers after the top are line slots. The second row has no name line, which the -1
    // marks.
    const SRow rows[3] = {{75, 3, 4, 5}, {112, 6, 7, -1}, {144, 8, 9, 10}};
    // Sum of what the rows so far have grown. If the first row's meaning wraps to 32 pixels and
    // its name takes 16, the row is 48 high instead of 32, so the second row moves from 112 to
    // 128.
    int shift = 0;
    for (std::size_t r = 0; r < 3; ++r) {
        const SRow& row = rows[r];
        const int y = row.top + shift;
        // Kept for OnPaint, which draws the row's picture moved by the same amount.
        m_legendShift[r] = shift;
        place(row.word, kTextLineLeft, y, 30);
        const int meaning = place(row.meaning, 82, y, right - 82);
        int height = meaning;
        if (row.name >= 0)
            height += place(row.name, kTextLineLeft, y + meaning, right - kTextLineLeft);
        // The rows stood 16 pixels a line at fixed places: only what a row needs beyond them moves.
        shift += height - (row.name >= 0 ? 2 : 1) * kTextLineHeight;
        // Each row overwrites this, so the last row's bottom remains. With nothing wrapped it is
        // 144 + 32 + 4 = 180.
        m_legendBottom = y + height + 4;
    }
    // The bullets beside the rows, the last one a little lower as it always stood.
    const int bulletTops[3] = {72, 109, 149};
    // The rows use bullets 1 to 3. Bullet 0 stands beside the lines above the rows, which this
    // method does not move.
    for (std::size_t r = 0; r < 3; ++r)
        if (CGraphButton* bullet = m_bullets[r + 1].get(); bullet && bullet->GetSafeHwnd())
            bullet->MoveWindow(8, bulletTops[r] + m_legendShift[r], bullet->width, bullet->height);
    Invalidate(TRUE);
}

LRESULT CTipsPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Tells the sender how much height the legend needs after wrapping; 0 means that the current
    // page asks for none.
    if (message == UM_WANTED_HEIGHT)
        return m_state == eTipsLegend ? m_legendBottom : 0;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CTipsPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A new width changes where the sentences wrap, so they are measured again. The progress pages
    // keep the places they were built with.
    if (m_state == eTipsPage || m_state == eTipsTip)
        FlowTextLines();
    else if (m_state == eTipsLegend)
        FlowLegendLines();
}

void CTipsPanel::BuildProgressLayout(unsigned titleId, unsigned lineId, bool stopButton)
{
    RECT client;
    GetClientRect(&client);
    const int right = client.right - 5;
    m_picture = std::make_unique<CGraphPicture>();
    m_picture->Create("", WS_CHILD | WS_VISIBLE, RECT{39, 82, 39 + kPictureSide, 82 + kPictureSide}, this, 0xFFFF);
    // A COLORREF holds red in its lowest byte, while the picture box is given red in the highest.
    // The shifts swap red and blue, so 0x6A471B would become 0x1B476A.
    m_picture->SetBackColor(((m_background & 0xFF) << 16) | (m_background & 0xFF00) | ((m_background >> 16) & 0xFF));
    MakeLine(0, RECT{8, 3, right, 21}, titleId);
    MakeLine(1, RECT{8, 32, right, 48}, lineId);
    MakeLine(2, RECT{8, 50, right, 66}, 0);
    MakeLine(3, RECT{8, 68, right, 84}, 0);
    MakeLine(4, RECT{8, 154, right, 170}, 0);
    if (stopButton) {
        m_stop = std::make_unique<CGraphButton>(static_cast<int>(kTipsStopCommand));
        m_stop->LoadImages(theApp.uiFolder.c_str(), "BtnstopDetect");
        m_stop->CreateAt(this, 140, 127);
    }
}

// Switches the page. Asking for the current state does nothing, so repeated calls during an import
// keep its controls and its running total. Without a window the state does not change either.
void CTipsPanel::SetState(int state)
{
    if (state == m_state || !GetSafeHwnd())
        return;
    DeleteControls();
    switch (state) {
    case eTipsPage:
        BuildTextLayout(3);
        for (auto [line, id] : {std::pair{1, 11048u}, {2, 11049u}, {3, 11054u}, {4, 11055u}, {5, 11050u}})
            SetLine(line, UiText(id));
        FlowTextLines();
        break;
    case eTipsImport: {
        CMediaDetectManager* detect = theApp.mediaDetectManager;
        // The stop button appears only if a scan is running at the moment of the switch; it is not
        // added later.
        BuildProgressLayout(kImportTitle, kImportLine, detect && detect->IsScanRunning());
        break;
    }
    case eTipsLegend:
        BuildTextLayout(4);
        SetLine(1, UiText(11056));
        SetLine(2, UiText(11057));
        for (auto [line, id] : {std::pair{3, 11058u}, {4, 11059u}, {5, 11060u}, {6, 11058u}, {7, 11061u}, {8, 11058u},
                                {9, 11062u}, {10, 11063u}})
            SetLine(line, UiText(id));
        FlowLegendLines();
        break;
    case eTipsIndexing: BuildProgressLayout(kIndexingTitle, kIndexingLine, true); break;
    case eTipsTip:
        BuildTextLayout(1);
        SetLine(1, UiText(11096));
        SetLine(2, UiText(11097));
        FlowTextLines();
        break;
    default: break;
    }
    // A state without a page leaves no lines, so there is no title to give a font.
    if (m_lines[0]) {
        LOGFONT title{};
        // A negative height asks for characters 12 pixels high, without the font's inner leading.
        title.lfHeight = -12;
        title.lfQuality = 6;
        // The structure was zeroed and the last byte is never copied to, so the name stays
        // terminated.
        std::strncpy(title.lfFaceName, "Tahoma", sizeof title.lfFaceName - 1);
        m_titleFont = std::make_unique<CFont>();
        if (m_titleFont->CreateFontIndirect(&title))
            m_lines[0]->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_titleFont.get()));
    }
    if (state == eTipsImport)
        m_runningTotal = 0;
    // Set only once the page is built, which is why the cases above call the flow methods
    // themselves instead of relying on OnSize.
    m_state = state;
    Invalidate(TRUE);
    UpdateWindow();
}

// Changes the text only, without measuring it again. Slots out of range or without a control are
// ignored, so callers need not know which lines a page has.
void CTipsPanel::SetLine(int line, const std::string& text)
{
    if (line >= 0 && line < 12 && m_lines[static_cast<std::size_t>(line)])
        m_lines[static_cast<std::size_t>(line)]->SetText(text.c_str());
}

std::string CTipsPanel::LineText(int line) const
{
    if (line < 0 || line >= 12 || !m_lines[static_cast<std::size_t>(line)])
        return {};
    return m_lines[static_cast<std::size_t>(line)]->GetWindowText();
}

bool CTipsPanel::HasPicture() const { return m_picture && m_picture->Picture(); }

// Takes one progress report and answers 1, or 0 without touching the panel when no progress page
// is shown. In an import, count is the number found and added is the increase since the last
// report; in indexing, done and total give the percentage.
int CTipsPanel::ShowProgress(int done, int count, int total, const CImageBase* picture, const char* text, int added)
{
    std::string progress;
    if (m_state == eTipsImport) {
        // Reports of 3, 0 and 2 added files show totals of 3, 3 and 5.
        if (added > 0)
            m_runningTotal += added;
        progress = FormatCountText(UiText(kFoundFormat).c_str(), count);
        if (m_runningTotal > 0)
            progress.append(",").append(FormatCountText(UiText(kAddedFormat).c_str(), m_runningTotal));
    } else if (m_state == eTipsIndexing) {
        // Guards the division against a total of 0. The product is taken in 64 bits, since done *
        // 100 passes the int range above about 21 million; 50 of 200 gives 25.
        if (total > 0)
            SetLine(2, FormatCountText(UiText(kPercentFormat).c_str(),
                                       static_cast<int>(static_cast<long long>(done) * 100 / total)));
        progress = FormatCountText(UiText(kAddedFormat).c_str(), count);
    } else {
        return 0;
    }
    // A report without a picture leaves the previous one on show.
    if (m_picture && picture) {
        // The picture box keeps a copy: the report's picture lives only during the call.
        if (std::unique_ptr<CImageBase> copy = ScaleImageToFit(const_cast<CImageBase*>(picture), kPictureSide,
                                                               kPictureSide, false)) {
            m_picture->SetPicture(copy.release(), 1);
            m_picture->Invalidate(FALSE);
        }
    }
    SetLine(3, progress);
    SetLine(4, text ? text : "");
    // An import on the UI thread gives the message loop no turn until it ends: the panel is drawn now.
    RedrawNow();
    return 1;
}

void CTipsPanel::RedrawNow()
{
    // UpdateWindow paints only the window it is called on, so each line and the picture need a
    // call of their own.
    UpdateWindow();
    for (auto& line : m_lines)
        if (line && line->GetSafeHwnd())
            line->UpdateWindow();
    if (m_picture && m_picture->GetSafeHwnd())
        m_picture->UpdateWindow();
}

int CTipsPanel::ShowImportItem(const char* folder, int count)
{
    if (m_state != eTipsImport)
        return 0;
    SetLine(2, FormatCountText(UiText(kFilesDoneFormat).c_str(), count));
    SetLine(1, folder ? folder : "");
    RedrawNow();
    return 1;
}

void CTipsPanel::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_background);
    dc.FillSolidRect(0, 26, client.right, 1, kRuleDark);
    dc.FillSolidRect(0, 27, client.right, 1, kRuleLight);
    // The legend's pictures are painted straight onto the panel, not held in controls, so their
    // places must follow the shifts FlowLegendLines stored.
    if (m_state == eTipsLegend) {
        struct SLegend
        {
            const char* name;
            int x, y;
        };
        for (const SLegend& legend : {SLegend{"TipsCheckBox", 62, 75 + m_legendShift[0]},
                                      {"TipsField", 60, 111 + m_legendShift[1]},
                                      {"TipsTag", 60, 143 + m_legendShift[2]}}) {
            // Caught for each picture, so one that fails to load does not keep the others from
            // being drawn.
            try {
                std::unique_ptr<CRasterImage> picture = theApp.LoadSkinImage(legend.name);
                if (picture)
                    DrawPicture(&dc, picture.get(), legend.x, legend.y);
            } catch (...) {
                // A legend picture the skin lacks draws nothing.
            }
        }
    }
}

void CTipsPanel::OnRButtonDown(UINT, POINT point)
{
    if (!theApp.languageModule)
        return;
    // The lower panel's modes: the tag edit window's four (1-4), picture information, the tips (0).
    struct SModeItem
    {
        unsigned text;
        int command;
    };
    constexpr SModeItem kItems[] = {{15001, kMenuTagsPanel},
                                    {15002, kMenuDetailsPanel},
                                    {15003, kMenuCameraPanel},
                                    {15004, kMenuMusicPanel},
                                    {12013, kMenuExifInfo}};
    CGraphMenuItemList items;
    char text[260];
    for (const SModeItem& item : kItems)
        items.push_back(std::make_unique<CGraphMenuItem>(item.command, theApp.LoadUIString(item.text, text), nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    items.push_back(std::make_unique<CGraphMenuItem>(kMenuTipsPanel, theApp.LoadUIString(15115, text), nullptr));
    const CMainFrame* frame = GetMainFrame();
    const int mode = frame && frame->LeftPane() ? frame->LeftPane()->GetLowerPanelMode() : 0;
    // An index into the list just built: modes 1 to 4 are entries 0 to 3, and any other value
    // checks entry 6, the tips, after the five modes and the entry between.
    const int checked = mode >= 1 && mode <= 4 ? mode - 1 : 6;
    // The click arrives in client coordinates, while the menu is placed on the screen.
    ClientToScreen(&point);
    TrackSkinPopupMenu(this, point.x, point.y, &items, theApp.uiFolder.c_str(), checked, 1, nullptr);
}

BOOL CTipsPanel::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    // The range test relies on the panel commands having consecutive ids from kMenuTipsPanel to
    // kMenuMusicPanel.
    if ((id >= kMenuTipsPanel && id <= kMenuMusicPanel) || id == kMenuExifInfo) {
        // The lower panel's modes are the frame's commands.
        if (CMainFrame* frame = GetMainFrame())
            frame->SendMessage(WM_COMMAND, id);
        return TRUE;
    }
    if (id != kTipsStopCommand)
        return FALSE;
    if (m_stop) {
        m_stop->SetState(eButtonNormal);
        m_stop->Invalidate(FALSE);
    }
    // Both progress pages share one stop command, so the state decides whether the indexing or the
    // folder scan is stopped.
    if (m_state == eTipsIndexing) {
        if (CMainFrame* frame = GetMainFrame())
            frame->StopPictureIndexing();
    } else if (theApp.mediaDetectManager) {
        theApp.mediaDetectManager->StopScan();
    }
    return TRUE;
}
