#include "Main/publish/output/OutputLayoutPane.h"

#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/core/util/MyError.h"
#include "Main/publish/album/AlbumMenus.h"
#include "Main/publish/output/OutputTemplatePanel.h"
#include "Main/publish/album/ArtAlbumTemplateDlg.h"
#include "Main/publish/output/LayoutPageCanvas.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kCanvasColour = 0xE8EEF5;
constexpr unsigned kDocumentText = 15084;
constexpr int kMaxCaptionLines = 3;

} // namespace

COutputLayoutPane::COutputLayoutPane() = default;

COutputLayoutPane::~COutputLayoutPane()
{
    if (m_panel && m_panel->GetSafeHwnd())
        m_panel->DestroyWindow();
    m_panel.reset();
    if (m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->DestroyWindow();
    m_canvas.reset();
}

BOOL COutputLayoutPane::Create(CWnd* parent, const RECT& rect)
{
    return CWnd::Create("", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0);
}

int COutputLayoutPane::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    // The template chooser of album pages; a skin without it shows the pages alone.
    try {
        auto panel = std::make_unique<COutputTemplatePanel>();
        if (panel->Create(this, WS_CHILD)) {
            RECT r{};
            panel->GetWindowRect(&r);
            m_panelHeight = r.bottom - r.top;
            m_panel = std::move(panel);
        }
    } catch (const EMyError&) {
        m_panel.reset();
    }
    return 0;
}

RECT COutputLayoutPane::CanvasRect()
{
    RECT client{};
    if (GetSafeHwnd())
        GetClientRect(&client);
    if (m_panel && m_canvasKind == 0)
        client.top = std::min(client.bottom, static_cast<LONG>(m_panelHeight));
    return client;
}

SPageRect COutputLayoutPane::ViewBox() const
{
    RECT client = const_cast<COutputLayoutPane*>(this)->CanvasRect();
    // Room for the scroll bar and the page counter above the page.
    return SPageRect{0, 0, static_cast<int>(client.right) - 20, static_cast<int>(client.bottom - client.top) - 24};
}

void COutputLayoutPane::CreateCanvas(int kind)
{
    m_canvasKind = kind;
    if (m_panel && m_panel->GetSafeHwnd()) {
        m_panel->ShowWindow(kind == 0 ? SW_SHOW : SW_HIDE);
        RECT own{};
        m_panel->GetWindowRect(&own);
        m_panel->MoveWindow(0, 0, own.right - own.left, m_panelHeight, TRUE);
    }
    const int wanted = kind == 0 ? 0 : 1;
    const int existing = !m_canvas ? -1 : dynamic_cast<CLayoutPageCanvas*>(m_canvas.get()) ? 1 : 0;
    if (m_canvas && existing == wanted) {
        m_canvas->ResetCells();
        m_canvas->SetModel(&m_pages);
        if (m_canvas->GetSafeHwnd())
            m_canvas->MoveWindow(CanvasRect(), TRUE);
        return;
    }
    if (m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->DestroyWindow();
    if (wanted == 0)
        m_canvas = std::make_unique<CAlbumPageCanvas>(m_backgroundColour, this);
    else
        m_canvas = std::make_unique<CLayoutPageCanvas>(m_backgroundColour, this);
    m_canvas->SetModel(&m_pages);
    // The web album's pages (the pane that places the theme's buttons) are drawn as the written pages show.
    m_canvas->SetWebLook(themeButtons ? 1 : 0);
    if (GetSafeHwnd())
        m_canvas->CreateView(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL, CanvasRect(), this, 0);
}

int COutputLayoutPane::Relayout(int source, int kind, int copies)
{
    SPrintGeometry geometry;
    if (!getGeometry || !getGeometry(&geometry) || geometry.printableWidth <= 0 || geometry.printableHeight <= 0)
        return 0;
    m_pages.ClearMark();
    CreateCanvas(kind);
    const int laid = LayoutPages(source, kind, geometry, copies, ViewBox());
    if (m_canvas && m_canvas->GetSafeHwnd()) {
        // Contact sheets and single pictures turn a picture to its cell's shape.
        m_canvas->SetDrawMode(kind != 0 ? 1 : 0);
        m_canvas->SetDrawOptions(m_crop);
        m_canvas->ResetCells();
        m_canvas->ScrollToTop(1);
        m_canvas->SetFocus();
    }
    return laid;
}

int COutputLayoutPane::LayoutPages(int source, int kind, const SPrintGeometry& geometry, int copies, const SPageRect& box)
{
    std::vector<std::int32_t> ids;
    if (source == 0) {
        if (std::unique_ptr<CPageMediaIds> onPages = m_pages.GetMediaIds(1))
            ids = *onPages;
    } else if (getMedia) {
        ids = getMedia();
    }
    if (ids.empty())
        return 0;
    const SPaperFit fit = FitPaper(geometry, box);
    std::unique_ptr<CAlbumTemplate> tmpl;
    if (kind == 0) {
        CAlbumTemplateSet* set = getTemplates ? getTemplates() : nullptr;
        if (set) {
            if (source == 1)
                set->Reload();
            tmpl = set->currentTemplate < set->userDefineStart || set->userDefineStart < 0
                       ? set->GetPrintTemplate(geometry.printableWidth, geometry.printableHeight)
                       : LoadAlbumTemplate(set, set->currentTemplate);
        }
        // A data folder without the print variants of its templates prints with the program's own.
        if (set && (!tmpl || tmpl->width <= 0 || tmpl->slotList.empty())) {
            const std::string seed = AppResources().LocalizedPath("Config", nullptr) + "/VuzaRud.cfg";
            const std::string variant = PrintVariantFile(seed, geometry.printableWidth, geometry.printableHeight);
            tmpl = std::make_unique<CAlbumTemplate>();
            if (variant.empty() || !tmpl->Read(variant.c_str(), set->currentTemplate) || tmpl->width <= 0)
                tmpl->Read(seed.c_str(), set->currentTemplate);
        }
        // The written pages show the theme's back and next buttons: so does the preview.
        if (tmpl && themeButtons)
            for (CPageOverlay& button : themeButtons())
                tmpl->overlays.push_back(std::move(button));
        if (tmpl && !tmpl->FitToPage(fit.printableWidth, fit.printableHeight))
            tmpl.reset();
    } else {
        tmpl = BuildPrintGrid(kind, geometry, fit, CaptionFields());
    }
    if (!tmpl)
        return 0;
    // The pages keep pointing at the template they were filled from: the old one goes after.
    std::unique_ptr<CAlbumTemplate> old = std::move(m_template);
    m_template = std::move(tmpl);
    m_pages.Fill(ids, m_template.get(), copies);
    // A web album's page is all there is of it, on the album's background colour: no paper beyond
    // it where the view is larger than its template (templates are never enlarged).
    if (kind == 0 && themeButtons)
        m_pages.SetPaper(0, 0, 0, 0);
    else
        m_pages.SetPaper(fit.paperWidth, fit.paperHeight, fit.offsetX, fit.offsetY);
    return 1;
}

ePrintResult COutputLayoutPane::Print(CPrintJob* job, int w, int h, int copies, int itemsOnly, const PrintProgress& progress)
{
    // The canvas' presenter points into the pages: it is made again after printing.
    const ePrintResult result = PrintPageList(m_pages, job, AppResources().LoadUIString(kDocumentText), w, h, copies, itemsOnly,
                                                m_canvasKind != 0 ? 1 : 0, m_crop, nullptr, progress);
    if (m_canvas && m_canvas->GetSafeHwnd()) {
        m_canvas->ResetCells();
        m_canvas->UpdateAndScrollTo(1, 0);
    }
    return result;
}

void COutputLayoutPane::SetBackgroundColour(std::uint32_t rgb)
{
    m_backgroundColour = rgb;
    if (m_canvas) {
        m_canvas->SetBackgroundColour(rgb);
        if (m_canvas->GetSafeHwnd()) {
            m_canvas->ResetCells();
            m_canvas->UpdateAndScrollTo(1, 0);
        }
    }
}

void COutputLayoutPane::SetCropMatch(int crop)
{
    m_crop = crop ? 1 : 0;
    if (m_canvas && m_canvas->GetSafeHwnd()) {
        m_canvas->SetDrawOptions(m_crop);
        m_canvas->ResetCells();
        m_canvas->UpdateAndScrollTo(1, 0);
    }
}

CFieldLines* COutputLayoutPane::CaptionLines()
{
    if (!m_captionsRead) {
        m_captionsRead = 1;
        // The first lines of the program's large-picture layout; a data folder without layouts
        // prints without captions until the user chooses some.
        const std::string file = AppResources().DataPath("layout.cfg");
        if (PathExists(file.c_str())) {
            CThumbLayout layout(file.c_str(), "thumbnail", 1);
            layout.Read();
            for (int i = 0; i < layout.GetLineCount() && static_cast<int>(m_captionLines.size()) < kMaxCaptionLines; ++i)
                if (layout.GetFieldId(i) >= 0) {
                    auto line = std::make_unique<CThumbFieldLayout>();
                    line->fieldId = layout.GetFieldId(i);
                    m_captionLines.push_back(std::move(line));
                }
        }
    }
    return &m_captionLines;
}

std::vector<int> COutputLayoutPane::CaptionFields()
{
    std::vector<int> fields;
    for (const auto& line : *CaptionLines())
        if (line && line->fieldId >= 0 && static_cast<int>(fields.size()) < kMaxCaptionLines)
            fields.push_back(line->fieldId);
    return fields;
}

int COutputLayoutPane::ChooseFields()
{
    CFieldChoiceDlg dialog(this, kMaxCaptionLines, CaptionLines());
    return dialog.DoModal() == IDOK ? 1 : 0;
}

void COutputLayoutPane::ItemsRemoved(const CPageMediaIds* ids)
{
    if (onItemsRemoved)
        onItemsRemoved(ids);
}

void COutputLayoutPane::FocusCanvas()
{
    if (m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->SetFocus();
    else
        SetFocus();
}

void COutputLayoutPane::OnSize(UINT, int, int)
{
    if (m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->MoveWindow(CanvasRect(), TRUE);
}

void COutputLayoutPane::OnPaint()
{
    // Beside the template chooser: the canvas' colour.
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, RGB((kCanvasColour >> 16) & 0xFF, (kCanvasColour >> 8) & 0xFF, kCanvasColour & 0xFF));
}

int COutputLayoutPane::ChooseTemplate(int index)
{
    CAlbumTemplateSet* set = getTemplates ? getTemplates() : nullptr;
    if (!set || !m_canvas || index < 0)
        return 0;
    set->currentTemplate = index;
    return Relayout(0, 0, 1);
}

void COutputLayoutPane::ChooseEdge(int edge)
{
    if (!m_canvas)
        return;
    m_pages.SetEdgeForAllItems(edge);
    m_canvas->ResetCells();
    m_canvas->UpdateAndScrollTo(1, 0);
}

BOOL COutputLayoutPane::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    if (id == kTemplateCommandNew) {
        // A template made in the dialog lays the pages out.
        CArtAlbumTemplateDlg dialog(this, getTemplates ? getTemplates() : nullptr);
        if (dialog.DoModal() == IDOK && dialog.SavedIndex() >= 0)
            ChooseTemplate(dialog.SavedIndex());
        return TRUE;
    }
    if (id >= kTemplateCommandFirst && id < kTemplateCommandNew) {
        ChooseTemplate(id - kTemplateCommandFirst);
        return TRUE;
    }
    if (id >= kEdgeCommandFirst && id <= kEdgeCommandLast) {
        ChooseEdge(id - kEdgeCommandFirst);
        return TRUE;
    }
    return FALSE;
}

void COutputLayoutPane::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // The chooser's Remove: the canvas deletes what is selected.
    if (key == VK_DELETE && m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    else if (key == VK_ESCAPE)
        CWnd::OnKeyDown(key, repeat, flags);
}
